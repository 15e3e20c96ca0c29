/*
 * Converts values in both directions between the platform's variants and what a database takes and
 * returns. Going in, BindParameter finds a request's parameter by name and BindByType converts it
 * by its declared type, or by the value's own type when none is declared. Coming out,
 * FieldTypeFromDecl reads a column's type from its declaration, and ValueFromText parses the raw
 * text by that type. A parameter that does not convert is an error, while a column text that does
 * not parse is handed on as text. The functions share no state.
 */
#include "appserver/DbValues.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "appserver/Database.h"
#include "appserver/SqlDateTime.h"
#include "appserver/SqlText.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

using namespace data;

data::ProviderParam Param(std::string name, rtl::Variant value, data::TFieldType type) {
    data::ProviderParam p;
    p.Name = std::move(name);
    p.DataType = type;
    p.Value = std::move(value);
    return p;
}

namespace {

// Null here means "undecided", not a null value: BindByType then asks KindOfValue. Types not
// listed bind as text.
BindKind KindOfType(TFieldType t) {
    switch (t) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        case ftLongWord: case ftShortint: case ftByte:
            return BindKind::Integer;
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
            return BindKind::Float;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
            return BindKind::DateTime;
        case ftBoolean:
            return BindKind::Boolean;
        case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: case ftTypedBinary: case ftOraBlob:
            return BindKind::Blob;
        case ftUnknown:
            return BindKind::Null;  // decided by the value
        default:
            return BindKind::Text;
    }
}

// The mask strips the flag bits, so the switch sees the bare type code. Codes not listed bind as
// text, so this never returns Null.
BindKind KindOfValue(const rtl::Variant& v) {
    const rtl::TVarType t = v.Type() & rtl::varTypeMask;
    switch (t) {
        case rtl::varSmallint: case rtl::varInteger: case rtl::varShortInt: case rtl::varByte:
        case rtl::varWord: case rtl::varLongWord: case rtl::varInt64: case rtl::varUInt64:
            return BindKind::Integer;
        case rtl::varSingle: case rtl::varDouble: case rtl::varCurrency:
            return BindKind::Float;
        case rtl::varDate:
            return BindKind::DateTime;
        case rtl::varBoolean:
            return BindKind::Boolean;
        default:
            return BindKind::Text;
    }
}

}  // namespace

BoundValue BindByType(const ProviderParam& param) {
    BoundValue out;
    const rtl::Variant& v = param.Value;
    // Tested before the declared type is looked at, so a null value binds as Null under any type
    // and cannot fail conversion.
    if (v.IsNull() || v.IsEmpty()) return out;  // Kind Null
    if (v.IsArray())
        throw rtl::EDatabaseError("El parámetro :" + param.Name + " no admite un arreglo como valor.");
    BindKind kind = KindOfType(param.DataType);
    if (kind == BindKind::Null) kind = KindOfValue(v);
    try {
        switch (kind) {
            case BindKind::Integer:
                out.Int = v.AsInt64();
                break;
            case BindKind::Float:
                out.Float = v.AsDouble();
                // Infinity and NaN are refused. The exception thrown here is caught below and
                // comes out as the EDatabaseError that names the parameter.
                if (!std::isfinite(out.Float)) throw rtl::EConvertError("not finite");
                break;
            case BindKind::DateTime:
                // A date given as text is parsed and written again, so texts and real date values
                // reach the database in the one form DateTimeToSql produces.
                if (v.IsText()) {
                    rtl::TDateTime dt;
                    if (!SqlToDateTime(v.AsString(), dt)) throw rtl::EConvertError(v.AsString());
                    out.Text = DateTimeToSql(dt);
                } else {
                    out.Text = DateTimeToSql(v.AsDateTime());
                }
                break;
            case BindKind::Boolean:
                out.Int = v.AsBoolean() ? 1 : 0;
                break;
            case BindKind::Blob:
            case BindKind::Text:
            case BindKind::Null:
                out.Text = v.AsString();
                break;
        }
    } catch (const rtl::EDatabaseError&) {
        // This handler must stay ahead of the general one, which would replace the message of a
        // database error with its own.
        throw;
    } catch (const std::exception&) {
        throw rtl::EDatabaseError("El valor del parámetro :" + param.Name + " no corresponde a su tipo.");
    }
    out.Kind = kind;
    return out;
}

// Matches by prefix on an upper-case copy, so "varchar(40)" gives ftString and size 40. The size
// is reset to 0 first and filled only for character types; on false, `type` keeps the caller's
// value.
bool FieldTypeFromDecl(const std::string& declIn, TFieldType& type, int& size) {
    std::string decl;
    for (char c : declIn) decl += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size = 0;
    // Reads the digits after the first parenthesis; a declaration without one, such as TEXT,
    // leaves the size at 0.
    auto sizeIn = [&]() {
        size_t open = decl.find('(');
        if (open != std::string::npos) size = std::atoi(decl.c_str() + open + 1);
    };
    auto starts = [&](const char* p) { return decl.rfind(p, 0) == 0; };
    if (starts("SMALLINT")) type = ftSmallint;
    else if (starts("INTEGER") || starts("INT") ) type = decl.find("BIG") != std::string::npos ? ftLargeint : ftInteger;
    else if (starts("BIGINT")) type = ftLargeint;
    else if (starts("DOUBLE") || starts("FLOAT") || starts("REAL") || starts("NUMERIC") || starts("DECIMAL")) type = ftFloat;
    else if (starts("VARCHAR") || starts("CHARACTER VARYING") || starts("CHAR") || starts("TEXT")) {
        type = ftString;
        sizeIn();
    } else if (starts("TIMESTAMP") || starts("DATETIME")) type = ftDateTime;
    else if (starts("DATE")) type = ftDateTime;
    else if (starts("BLOB") || starts("BYTEA")) type = ftBlob;
    else if (starts("BOOLEAN")) type = ftBoolean;
    else return false;
    return true;
}

// std::to_chars writes the shortest text that reads back as the same double, with a point whatever
// the locale: 0.1 gives "0.1".
std::string FormatDouble(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
// The rest must be consumed whole: " +1.5" parses, "1.5 " and an empty text do not.
bool ParseDouble(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && *b == ' ') ++b;
    if (b < e && *b == '+') ++b;
    auto res = std::from_chars(b, e, out);
    return res.ec == std::errc() && res.ptr == e;
}

// Stricter than ParseDouble: blanks, a plus sign, a fraction or a number beyond 64 bits all give
// false.
bool ParseInt(const std::string& s, long long& out) {
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Picks the variant's width by the column type, but widens rather than cuts when the value does
// not fit: 40000 in an ftSmallint column comes back as 32 bits, 3000000000 in an ftInteger column
// as 64.
rtl::Variant IntegerValue(TFieldType type, long long v) {
    switch (type) {
        case ftSmallint:
            if (v >= -32768 && v <= 32767) return rtl::Variant(static_cast<int16_t>(v));
            return rtl::Variant(static_cast<int32_t>(v));
        case ftInteger:
            if (v >= INT32_MIN && v <= INT32_MAX) return rtl::Variant(static_cast<int32_t>(v));
            return rtl::Variant(static_cast<int64_t>(v));
        case ftFloat:
            return rtl::Variant(static_cast<double>(v));
        case ftBoolean:
            return rtl::Variant(v != 0);
        default:
            return rtl::Variant(static_cast<int64_t>(v));
    }
}

rtl::Variant ValueFromText(TFieldType type, const std::string& text) {
    switch (type) {
        case ftSmallint: case ftInteger: case ftLargeint: {
            long long i = 0;
            if (ParseInt(text, i)) return IntegerValue(type, i);
            double d = 0;
            // Reached by whole numbers written otherwise, such as "12.0" or "1e3". A fraction is
            // rounded, halves away from zero: "2.5" gives 3.
            if (ParseDouble(text, d)) return IntegerValue(type, std::llround(d));
            // Text that is no number is passed on as it is, so the variant's type may differ from
            // the column's.
            return rtl::Variant(text);
        }
        case ftFloat: {
            double d = 0;
            if (ParseDouble(text, d)) return rtl::Variant(d);
            return rtl::Variant(text);
        }
        case ftDateTime: {
            rtl::TDateTime dt;
            if (SqlToDateTime(text, dt)) return rtl::Variant(dt);
            return rtl::Variant(text);
        }
        case ftBoolean:
            // Just these three spellings count as true, compared exactly; any other text is false.
            return rtl::Variant(text == "t" || text == "1" || text == "true");
        default:
            return rtl::Variant(text);
    }
}

// Counts the bytes that do not have the form 10xxxxxx, which marks a continuation byte: "ñ" takes
// two bytes and counts once.
int Utf8Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first parameter whose name matches is used, so a later duplicate has no effect. A parameter
// present with a null value is bound as Null; only a missing one raises.
BoundValue BindParameter(const std::vector<ProviderParam>& params, const std::string& name) {
    for (const auto& param : params)
        if (SameName(param.Name, name)) return BindByType(param);
    throw rtl::EDatabaseError("Falta el valor del parámetro :" + name + ".");
}

}  // namespace appserver

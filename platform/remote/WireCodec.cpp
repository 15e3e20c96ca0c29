#include "platform/remote/WireCodec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/rtl/Exceptions.h"

namespace remote {

using rtl::Variant;
using rtl::TVarType;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw rtl::EConvertError(where.empty() ? what : where + ": " + what);
}

std::string Sub(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

std::string Index(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

// A received value as an error message quotes it. Arrays and objects are only
// named: writing them out recurses as deep as they nest, and a body from
// outside may nest far deeper than the stack allows.
std::string Shown(const Json& v) {
    if (v.is_array()) return "an array";
    if (v.is_object()) return "an object";
    std::string text = v.dump();
    constexpr std::size_t kMaxShown = 80;
    if (text.size() > kMaxShown) text = text.substr(0, kMaxShown) + "...";
    return text;
}

// ---- kinds -----------------------------------------------------------------

struct KindName {
    TVarType Type;
    const char* Name;
};

constexpr KindName kKinds[] = {
    {rtl::varEmpty, "empty"},       {rtl::varNull, "null"},
    {rtl::varBoolean, "boolean"},   {rtl::varShortInt, "shortint"},
    {rtl::varByte, "byte"},         {rtl::varSmallint, "smallint"},
    {rtl::varWord, "word"},         {rtl::varInteger, "integer"},
    {rtl::varLongWord, "longword"}, {rtl::varInt64, "int64"},
    {rtl::varUInt64, "uint64"},     {rtl::varSingle, "single"},
    {rtl::varDouble, "double"},     {rtl::varCurrency, "currency"},
    {rtl::varDate, "date"},         {rtl::varOleStr, "olestr"},
    {rtl::varString, "string"},     {rtl::varUString, "ustring"},
    {rtl::varVariant, "variant"},
};

const char* KindToName(TVarType t) {
    for (const auto& k : kKinds)
        if (k.Type == t) return k.Name;
    return nullptr;
}

bool KindFromName(const std::string& name, TVarType& out) {
    for (const auto& k : kKinds)
        if (name == k.Name) {
            out = k.Type;
            return true;
        }
    return false;
}

bool IsTextKind(TVarType t) {
    return t == rtl::varUString || t == rtl::varOleStr || t == rtl::varString;
}

// ---- currency as exact decimal text ---------------------------------------

std::string CurrencyToText(rtl::Currency c) {
    const bool negative = c.Scaled < 0;
    // Work unsigned so that the most negative value does not overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(c.Scaled) : static_cast<uint64_t>(c.Scaled);
    std::string text = std::to_string(magnitude / 10000);
    unsigned frac = static_cast<unsigned>(magnitude % 10000);
    if (frac != 0) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04u", frac);
        std::string f(digits);
        while (!f.empty() && f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return negative ? "-" + text : text;
}

rtl::Currency CurrencyFromText(const std::string& text, const std::string& where) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    uint64_t whole = 0;
    std::size_t digits = 0;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;  // for the minimum
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        whole = whole * 10 + static_cast<uint64_t>(text[pos++] - '0');
        if (whole > limit / 10000) Fail(where, "currency out of range: " + text);
        ++digits;
    }
    uint64_t frac = 0;
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++fracDigits > 4) Fail(where, "currency with more than four decimals: " + text);
            frac = frac * 10 + static_cast<uint64_t>(text[pos++] - '0');
        }
    }
    if (digits + fracDigits == 0 || pos != text.size()) Fail(where, "malformed currency: \"" + text + "\"");
    for (std::size_t i = fracDigits; i < 4; ++i) frac *= 10;
    uint64_t scaled = whole * 10000 + frac;
    if (scaled > limit || (!negative && scaled == limit)) Fail(where, "currency out of range: " + text);
    rtl::Currency c;
    c.Scaled = negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
    return c;
}

// ---- floating values ---------------------------------------------------------

Json FloatToJson(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return d;
}

double FloatFromJson(const Json& v, const std::string& where) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    Fail(where, "a number is expected, got " + Shown(v));
}

// ---- date-times ------------------------------------------------------------

bool ReadDigits(const std::string& s, std::size_t& pos, std::size_t count, unsigned& out) {
    if (pos + count > s.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    return true;
}

rtl::TDateTime DateFromText(const std::string& s, const std::string& where) {
    std::size_t pos = 0;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    bool ok = ReadDigits(s, pos, 4, y) && pos < s.size() && s[pos++] == '-' && ReadDigits(s, pos, 2, mo) &&
              pos < s.size() && s[pos++] == '-' && ReadDigits(s, pos, 2, d);
    if (ok && pos < s.size()) {
        ok = (s[pos] == ' ' || s[pos] == 'T') && (++pos, ReadDigits(s, pos, 2, h)) && pos < s.size() &&
             s[pos++] == ':' && ReadDigits(s, pos, 2, mi) && pos < s.size() && s[pos++] == ':' &&
             ReadDigits(s, pos, 2, sec);
        if (ok && pos < s.size()) ok = s[pos++] == '.' && ReadDigits(s, pos, 3, ms);
        ok = ok && pos == s.size();
    }
    rtl::TDateTime date, time;
    if (!ok || !rtl::TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d), date) ||
        !rtl::TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(sec),
                            static_cast<uint16_t>(ms), time))
        Fail(where, "malformed date: \"" + s + "\"");
    // Before the epoch the platform keeps the time as a positive fraction
    // below the (negative) day number.
    return date.Val < 0 ? rtl::TDateTime(date.Val - time.Val) : rtl::TDateTime(date.Val + time.Val);
}

// ---- texts ---------------------------------------------------------------------

std::string SanitizeUtf8(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Find the longest valid sequence starting here (1 to 4 bytes).
        std::size_t len = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n)
            if (IsValidUtf8(text.substr(i, n))) {
                len = n;
                break;
            }
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // replacement character
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

const std::string& RequireText(const Json& v, const std::string& where) {
    if (!v.is_string()) Fail(where, "a text is expected, got " + Shown(v));
    return v.get_ref<const std::string&>();
}

Json CheckedText(const std::string& text, const std::string& what) {
    if (!IsValidUtf8(text)) throw rtl::EConvertError(what + " is not valid UTF-8 text");
    return text;
}

// ---- integers -------------------------------------------------------------------

template <typename T>
T IntegerFromJson(const Json& v, const std::string& where, const char* kind) {
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            Fail(where, std::string(kind) + " out of range: " + Shown(v));
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (i < 0) Fail(where, std::string(kind) + " out of range: " + Shown(v));
            if (static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                Fail(where, std::string(kind) + " out of range: " + Shown(v));
        } else {
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                Fail(where, std::string(kind) + " out of range: " + Shown(v));
        }
        return static_cast<T>(i);
    }
    Fail(where, std::string("an integer is expected for ") + kind + ", got " + Shown(v));
}

uint64_t UInt64Of(const Variant& v) {
    // The runtime has no unsigned 64-bit accessor; its text form is exact.
    std::string s = v.AsString();
    uint64_t out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || p != s.data() + s.size()) throw rtl::EConvertError("cannot send the UInt64 value " + s);
    return out;
}

// ---- the value of one kind -------------------------------------------------------

// The JSON form of the scalar value of a variant (no tag), for kinds whose value
// is not a text; texts are handled by the callers (they may need base64).
Json ScalarValue(const Variant& v, TVarType kind) {
    switch (kind) {
        case rtl::varBoolean: return v.AsBoolean();
        case rtl::varShortInt:
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varInt64: return v.AsInt64();
        case rtl::varByte:
        case rtl::varWord:
        case rtl::varLongWord: return static_cast<uint64_t>(v.AsInt64());
        case rtl::varUInt64: return UInt64Of(v);
        case rtl::varSingle:
        case rtl::varDouble: return FloatToJson(v.AsDouble());
        case rtl::varCurrency: return CurrencyToText(v.AsCurrency());
        case rtl::varDate: return FloatToJson(v.AsDateTime().Val);
        default: break;
    }
    throw rtl::EConvertError("cannot send a variant of type " + rtl::VarTypeName(kind));
}

Variant MakeText(TVarType kind, std::string text) {
    if (kind == rtl::varOleStr) return Variant::OleStr(std::move(text));
    if (kind == rtl::varString) return Variant::AnsiStr(std::move(text));
    return Variant(std::move(text));
}

// A variant of the given (non-array) kind from the JSON form of its value.
Variant ScalarFromJson(TVarType kind, const Json& v, const std::string& where) {
    switch (kind) {
        case rtl::varEmpty: return Variant();
        case rtl::varNull: return Variant::Null();
        case rtl::varBoolean:
            if (!v.is_boolean()) Fail(where, "true or false is expected, got " + Shown(v));
            return Variant(v.get<bool>());
        case rtl::varShortInt: return Variant(IntegerFromJson<int8_t>(v, where, "shortint"));
        case rtl::varByte: return Variant(IntegerFromJson<uint8_t>(v, where, "byte"));
        case rtl::varSmallint: return Variant(IntegerFromJson<int16_t>(v, where, "smallint"));
        case rtl::varWord: return Variant(IntegerFromJson<uint16_t>(v, where, "word"));
        case rtl::varInteger: return Variant(IntegerFromJson<int32_t>(v, where, "integer"));
        case rtl::varLongWord: return Variant(IntegerFromJson<uint32_t>(v, where, "longword"));
        case rtl::varInt64: return Variant(IntegerFromJson<int64_t>(v, where, "int64"));
        case rtl::varUInt64: return Variant(IntegerFromJson<uint64_t>(v, where, "uint64"));
        case rtl::varSingle: return Variant(static_cast<float>(FloatFromJson(v, where)));
        case rtl::varDouble: return Variant(FloatFromJson(v, where));
        case rtl::varCurrency:
            if (v.is_string()) return Variant(CurrencyFromText(v.get_ref<const std::string&>(), where));
            if (v.is_number_integer()) {
                auto i = IntegerFromJson<int64_t>(v, where, "currency");
                if (i > std::numeric_limits<int64_t>::max() / 10000 || i < std::numeric_limits<int64_t>::min() / 10000)
                    Fail(where, "currency out of range: " + Shown(v));
                return Variant(rtl::Currency{i * 10000});
            }
            if (v.is_number()) return Variant(rtl::Currency::FromDouble(v.get<double>()));
            Fail(where, "a currency text is expected, got " + Shown(v));
        case rtl::varDate:
            if (v.is_string()) {
                const auto& s = v.get_ref<const std::string&>();
                if (s == "NaN" || s == "Infinity" || s == "-Infinity") return Variant(rtl::TDateTime(FloatFromJson(v, where)));
                return Variant(DateFromText(s, where));
            }
            return Variant(rtl::TDateTime(FloatFromJson(v, where)));
        case rtl::varOleStr:
        case rtl::varString:
        case rtl::varUString: return MakeText(kind, RequireText(v, where));
        default: break;
    }
    Fail(where, "unsupported variant type " + rtl::VarTypeName(kind));
}

Json VariantToJsonAt(const Variant& value, bool forceTagged = false);
// Nesting deeper than this is refused: the decoder recurses, and a body from
// outside must not be able to exhaust the stack.
constexpr int kMaxDepth = 64;
Variant VariantFromJsonAt(const Json& json, const std::string& where, int depth = 0);

Json ArrayToJson(const Variant& value) {
    const rtl::VariantArray* a = value.ArrayData();
    Json items = Json::array();
    for (const auto& item : a->Items) items.push_back(VariantToJsonAt(item));
    if (a->LowBound == 0 && a->ElementType == rtl::varVariant && !value.ByRef()) return items;
    const char* elementName = KindToName(a->ElementType);
    if (!elementName) throw rtl::EConvertError("cannot send an array of " + rtl::VarTypeName(a->ElementType));
    Json out = {{"type", "array"}, {"low", a->LowBound}, {"elementType", elementName}, {"items", std::move(items)}};
    if (value.ByRef()) out["byref"] = true;
    return out;
}

// forceTagged: a scalar always in its tagged form, where a plain form would be
// read by another rule (a provider cell whose kind is not its column's).
Json VariantToJsonAt(const Variant& value, bool forceTagged) {
    if (value.IsArray()) return ArrayToJson(value);
    const TVarType kind = value.Type() & rtl::varTypeMask;
    const bool byRef = value.ByRef();
    if (!byRef && !forceTagged) {
        switch (kind) {
            case rtl::varNull: return nullptr;
            case rtl::varBoolean: return value.AsBoolean();
            case rtl::varInteger: return value.AsInteger();
            case rtl::varDouble: {
                double d = value.AsDouble();
                if (std::isfinite(d)) return d;
                break;
            }
            case rtl::varUString: {
                std::string s = value.AsString();
                if (IsValidUtf8(s)) return s;
                break;
            }
            default: break;
        }
    }
    const char* name = KindToName(kind);
    if (!name || kind == rtl::varVariant)
        throw rtl::EConvertError("cannot send a variant of type " + rtl::VarTypeName(kind));
    Json out = {{"type", name}};
    if (IsTextKind(kind)) {
        std::string s = value.AsString();
        if (IsValidUtf8(s))
            out["value"] = std::move(s);
        else
            out["base64"] = Base64Encode(s);
    } else if (kind != rtl::varEmpty && kind != rtl::varNull) {
        out["value"] = ScalarValue(value, kind);
    }
    if (byRef) out["byref"] = true;
    return out;
}

Variant TaggedFromJson(const Json& json, const std::string& where, int depth) {
    auto t = json.find("type");
    if (t == json.end() || !t->is_string()) Fail(where, "a variant object needs a \"type\"");
    const std::string& typeName = t->get_ref<const std::string&>();
    bool byRef = false;
    if (auto b = json.find("byref"); b != json.end()) {
        if (!b->is_boolean()) Fail(Sub(where, "byref"), "true or false is expected");
        byRef = b->get<bool>();
    }
    Variant out;
    if (typeName == "array") {
        int low = 0;
        if (auto l = json.find("low"); l != json.end()) low = IntegerFromJson<int32_t>(*l, Sub(where, "low"), "low bound");
        TVarType element = rtl::varVariant;
        if (auto e = json.find("elementType"); e != json.end()) {
            if (!e->is_string() || !KindFromName(e->get<std::string>(), element))
                Fail(Sub(where, "elementType"), "unknown element type " + Shown(*e));
        }
        auto items = json.find("items");
        if (items == json.end() || !items->is_array()) Fail(where, "an array needs \"items\"");
        const auto count = static_cast<int64_t>(items->size());
        const int64_t high = static_cast<int64_t>(low) + count - 1;
        if (high > std::numeric_limits<int32_t>::max() || high < std::numeric_limits<int32_t>::min())
            Fail(where, "array bounds out of range");
        out = rtl::VarArrayCreate(low, static_cast<int>(high), element);
        for (std::size_t i = 0; i < items->size(); ++i)
            out[low + static_cast<int>(i)] = VariantFromJsonAt((*items)[i], Index(Sub(where, "items"), i), depth + 1);
    } else {
        TVarType kind;
        if (!KindFromName(typeName, kind) || kind == rtl::varVariant) Fail(where, "unknown variant type \"" + typeName + "\"");
        if (IsTextKind(kind)) {
            if (auto b64 = json.find("base64"); b64 != json.end())
                out = MakeText(kind, Base64Decode(RequireText(*b64, Sub(where, "base64"))));
            else if (auto v = json.find("value"); v != json.end())
                out = MakeText(kind, RequireText(*v, Sub(where, "value")));
            else
                Fail(where, "a text needs a \"value\" or \"base64\"");
        } else if (kind == rtl::varEmpty || kind == rtl::varNull) {
            out = ScalarFromJson(kind, Json(), where);
        } else {
            auto v = json.find("value");
            if (v == json.end()) Fail(where, "a " + typeName + " needs a \"value\"");
            out = ScalarFromJson(kind, *v, Sub(where, "value"));
        }
    }
    out.SetByRef(byRef);
    return out;
}

Variant VariantFromJsonAt(const Json& json, const std::string& where, int depth) {
    if (depth > kMaxDepth) Fail(where, "arrays nested more than " + std::to_string(kMaxDepth) + " deep");
    switch (json.type()) {
        case Json::value_t::null: return Variant::Null();
        case Json::value_t::boolean: return Variant(json.get<bool>());
        case Json::value_t::number_integer: {
            auto i = json.get<int64_t>();
            if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
                return Variant(static_cast<int32_t>(i));
            return Variant(i);
        }
        case Json::value_t::number_unsigned: {
            auto u = json.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return Variant(static_cast<int32_t>(u));
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Variant(static_cast<int64_t>(u));
            return Variant(u);
        }
        case Json::value_t::number_float: return Variant(json.get<double>());
        case Json::value_t::string: return Variant(json.get<std::string>());
        case Json::value_t::array: {
            std::vector<Variant> items;
            items.reserve(json.size());
            for (std::size_t i = 0; i < json.size(); ++i) items.push_back(VariantFromJsonAt(json[i], Index(where, i), depth + 1));
            return rtl::VarArrayOf(items);
        }
        case Json::value_t::object: return TaggedFromJson(json, where, depth);
        default: break;
    }
    Fail(where, "not a variant: " + Shown(json));
}

// ---- provider cells ----------------------------------------------------------------

// The natural variant kind of a column's values; varEmpty when the column has
// none (its cells always travel tagged).
TVarType NaturalKind(data::TFieldType t) {
    using namespace data;
    switch (t) {
        case ftSmallint: return rtl::varSmallint;
        case ftInteger:
        case ftAutoInc: return rtl::varInteger;
        case ftWord: return rtl::varWord;
        case ftBoolean: return rtl::varBoolean;
        case ftFloat:
        case ftExtended: return rtl::varDouble;
        case ftSingle: return rtl::varSingle;
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: return rtl::varCurrency;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: return rtl::varDate;
        case ftLargeint: return rtl::varInt64;
        case ftLongWord: return rtl::varLongWord;
        case ftShortint: return rtl::varShortInt;
        case ftByte: return rtl::varByte;
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftMemo:
        case ftWideMemo:
        case ftFmtMemo:
        case ftGuid:
        case ftBlob:
        case ftGraphic:
        case ftBytes:
        case ftVarBytes:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob: return rtl::varUString;
        default: return rtl::varEmpty;
    }
}

bool IsBinaryColumn(data::TFieldType t) {
    using namespace data;
    return t == ftBlob || t == ftGraphic || t == ftBytes || t == ftVarBytes || t == ftTypedBinary || t == ftOraBlob;
}

Json CellToJson(const Variant& cell, data::TFieldType type) {
    if (cell.IsArray() || cell.ByRef()) return VariantToJsonAt(cell);
    const TVarType kind = cell.Type() & rtl::varTypeMask;
    if (kind == rtl::varNull) return nullptr;
    const TVarType natural = NaturalKind(type);
    if (natural == rtl::varEmpty) return VariantToJsonAt(cell);
    if (kind != natural) return VariantToJsonAt(cell, true);
    if (kind == rtl::varUString) {
        std::string s = cell.AsString();
        if (IsBinaryColumn(type)) return Base64Encode(s);
        if (IsValidUtf8(s)) return s;
        return VariantToJsonAt(cell, true);
    }
    // Non-finite numbers come out as their marker texts, which the column's
    // decoder reads back as numbers.
    return ScalarValue(cell, kind);
}

Variant CellFromJson(const Json& json, data::TFieldType type, const std::string& where) {
    if (json.is_null()) return Variant::Null();
    if (json.is_object() || json.is_array()) return VariantFromJsonAt(json, where);
    const TVarType natural = NaturalKind(type);
    if (natural == rtl::varEmpty) return VariantFromJsonAt(json, where);
    if (natural == rtl::varUString && IsBinaryColumn(type)) return Variant(Base64Decode(RequireText(json, where)));
    return ScalarFromJson(natural, json, where);
}

const Json& Member(const Json& json, const char* key, const std::string& where) {
    auto it = json.find(key);
    if (it == json.end()) Fail(where, std::string("\"") + key + "\" is missing");
    return *it;
}

void RequireObject(const Json& json, const std::string& what) {
    if (!json.is_object()) throw rtl::EConvertError(what + " must be a JSON object");
}

// ---- type names -------------------------------------------------------------------

constexpr const char* kFieldTypeNames[] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency",
    "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo",
    "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
    "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob",
    "ftVariant", "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended",
    "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};
constexpr int kFieldTypeCount = static_cast<int>(sizeof kFieldTypeNames / sizeof kFieldTypeNames[0]);
static_assert(kFieldTypeCount == data::ftSingle + 1, "one wire name per field type");

constexpr const char* kParamTypeNames[] = {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"};
constexpr int kParamTypeCount = static_cast<int>(sizeof kParamTypeNames / sizeof kParamTypeNames[0]);
static_assert(kParamTypeCount == data::ptResult + 1, "one wire name per parameter type");

}  // namespace

// ---- public: variants --------------------------------------------------------

Json VariantToJson(const Variant& value) { return VariantToJsonAt(value); }

Variant VariantFromJson(const Json& json) { return VariantFromJsonAt(json, ""); }

// ---- public: calls -------------------------------------------------------------------

Json CallRequestToJson(const CallRequest& request) {
    Json args = Json::array();
    for (const auto& a : request.Args) args.push_back(VariantToJsonAt(a));
    return {{"method", CheckedText(request.Method, "the method name")}, {"args", std::move(args)}};
}

CallRequest CallRequestFromJson(const Json& json) {
    RequireObject(json, "a call request");
    CallRequest out;
    const Json& method = Member(json, "method", "");
    out.Method = RequireText(method, "method");
    if (out.Method.empty()) Fail("method", "the method name is empty");
    if (auto args = json.find("args"); args != json.end()) {
        if (!args->is_array()) Fail("args", "an array is expected");
        out.Args.reserve(args->size());
        for (std::size_t i = 0; i < args->size(); ++i) out.Args.push_back(VariantFromJsonAt((*args)[i], Index("args", i)));
    }
    return out;
}

Json CallAnswerToJson(const CallAnswer& answer) {
    Json out = {{"result", VariantToJsonAt(answer.Result)}};
    Json byRef = Json::object();
    for (const auto& [index, value] : answer.ByRefArgs) {
        Variant plain = value;
        plain.SetByRef(false);  // the client knows its own by-reference arguments
        byRef[std::to_string(index)] = VariantToJsonAt(plain);
    }
    out["byRef"] = std::move(byRef);
    if (!answer.Session.empty()) out["session"] = CheckedText(answer.Session, "the session token");
    return out;
}

CallAnswer CallAnswerFromJson(const Json& json) {
    RequireObject(json, "a call answer");
    CallAnswer out;
    if (auto r = json.find("result"); r != json.end()) out.Result = VariantFromJsonAt(*r, "result");
    if (auto b = json.find("byRef"); b != json.end()) {
        if (!b->is_object()) Fail("byRef", "an object is expected");
        for (auto it = b->begin(); it != b->end(); ++it) {
            const std::string& key = it.key();
            std::size_t index = 0;
            auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
            if (key.empty() || ec != std::errc() || p != key.data() + key.size())
                Fail("byRef", "\"" + key + "\" is not an argument index");
            out.ByRefArgs.emplace_back(index, VariantFromJsonAt(it.value(), "byRef." + key));
        }
    }
    if (auto s = json.find("session"); s != json.end()) out.Session = RequireText(*s, "session");
    return out;
}

std::vector<bool> ByRefFlags(const std::vector<Variant>& args) {
    std::vector<bool> flags;
    flags.reserve(args.size());
    for (const auto& a : args) flags.push_back(a.ByRef());
    return flags;
}

CallAnswer MakeCallAnswer(Variant result, const std::vector<Variant>& argsAfter, const std::vector<bool>& passedByRef) {
    CallAnswer out;
    out.Result = std::move(result);
    for (std::size_t i = 0; i < argsAfter.size() && i < passedByRef.size(); ++i)
        if (passedByRef[i]) out.ByRefArgs.emplace_back(i, argsAfter[i]);
    return out;
}

void ApplyCallAnswer(const CallAnswer& answer, std::vector<Variant>& args) {
    // Check every index first, so that a faulty answer changes nothing.
    for (const auto& [index, value] : answer.ByRefArgs) {
        if (index >= args.size())
            throw rtl::EConvertError("the server answered argument " + std::to_string(index) + " of a call with " +
                                     std::to_string(args.size()) + " arguments");
        if (!args[index].ByRef())
            throw rtl::EConvertError("the server changed argument " + std::to_string(index) +
                                     ", which was passed by value");
    }
    for (const auto& [index, value] : answer.ByRefArgs) {
        args[index] = value;
        args[index].SetByRef(true);
    }
}

// ---- public: providers ----------------------------------------------------------------

Json ProviderRequestToJson(const data::ProviderRequest& request) {
    Json params = Json::array();
    for (const auto& p : request.Params)
        params.push_back({{"name", CheckedText(p.Name, "a parameter name")},
                          {"dataType", FieldTypeToWire(p.DataType)},
                          {"paramType", ParamTypeToWire(p.ParamType)},
                          {"value", VariantToJsonAt(p.Value)}});
    return {{"provider", CheckedText(request.ProviderName, "the provider name")},
            {"commandText", CheckedText(request.CommandText, "the command text")},
            {"params", std::move(params)}};
}

data::ProviderRequest ProviderRequestFromJson(const Json& json) {
    RequireObject(json, "a provider request");
    data::ProviderRequest out;
    out.ProviderName = RequireText(Member(json, "provider", ""), "provider");
    if (out.ProviderName.empty()) Fail("provider", "the provider name is empty");
    if (auto c = json.find("commandText"); c != json.end() && !c->is_null()) out.CommandText = RequireText(*c, "commandText");
    if (auto ps = json.find("params"); ps != json.end() && !ps->is_null()) {
        if (!ps->is_array()) Fail("params", "an array is expected");
        for (std::size_t i = 0; i < ps->size(); ++i) {
            const std::string where = Index("params", i);
            const Json& p = (*ps)[i];
            if (!p.is_object()) Fail(where, "a parameter must be an object");
            data::ProviderParam param;
            param.Name = RequireText(Member(p, "name", where), Sub(where, "name"));
            if (auto t = p.find("dataType"); t != p.end()) param.DataType = FieldTypeFromWire(*t);
            if (auto t = p.find("paramType"); t != p.end()) param.ParamType = ParamTypeFromWire(*t);
            if (auto v = p.find("value"); v != p.end())
                param.Value = VariantFromJsonAt(*v, Sub(where, "value"));
            else
                param.Value = Variant::Null();
            out.Params.push_back(std::move(param));
        }
    }
    return out;
}

Json ProviderAnswerToJson(const data::ProviderAnswer& answer) {
    Json columns = Json::array();
    for (const auto& c : answer.Columns)
        columns.push_back({{"name", CheckedText(c.Name, "a column name")},
                           {"dataType", FieldTypeToWire(c.DataType)},
                           {"size", c.Size},
                           {"fixedChar", c.FixedChar}});
    Json rows = Json::array();
    for (std::size_t r = 0; r < answer.Rows.size(); ++r) {
        const auto& row = answer.Rows[r];
        if (row.size() != answer.Columns.size())
            throw rtl::EConvertError("row " + std::to_string(r) + " has " + std::to_string(row.size()) +
                                     " values for " + std::to_string(answer.Columns.size()) + " columns");
        Json cells = Json::array();
        for (std::size_t c = 0; c < row.size(); ++c) cells.push_back(CellToJson(row[c], answer.Columns[c].DataType));
        rows.push_back(std::move(cells));
    }
    return {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

data::ProviderAnswer ProviderAnswerFromJson(const Json& json) {
    RequireObject(json, "a provider answer");
    data::ProviderAnswer out;
    const Json& columns = Member(json, "columns", "");
    if (!columns.is_array()) Fail("columns", "an array is expected");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string where = Index("columns", i);
        const Json& c = columns[i];
        if (!c.is_object()) Fail(where, "a column must be an object");
        data::ProviderColumn col;
        col.Name = RequireText(Member(c, "name", where), Sub(where, "name"));
        col.DataType = FieldTypeFromWire(Member(c, "dataType", where));
        if (auto s = c.find("size"); s != c.end()) col.Size = IntegerFromJson<int32_t>(*s, Sub(where, "size"), "size");
        if (auto f = c.find("fixedChar"); f != c.end()) {
            if (!f->is_boolean()) Fail(Sub(where, "fixedChar"), "true or false is expected");
            col.FixedChar = f->get<bool>();
        }
        out.Columns.push_back(std::move(col));
    }
    if (auto rows = json.find("rows"); rows != json.end()) {
        if (!rows->is_array()) Fail("rows", "an array is expected");
        out.Rows.reserve(rows->size());
        for (std::size_t r = 0; r < rows->size(); ++r) {
            const std::string where = Index("rows", r);
            const Json& row = (*rows)[r];
            if (!row.is_array() || row.size() != out.Columns.size())
                Fail(where, "a row must be an array of " + std::to_string(out.Columns.size()) + " values");
            std::vector<Variant> cells;
            cells.reserve(row.size());
            for (std::size_t c = 0; c < row.size(); ++c)
                cells.push_back(CellFromJson(row[c], out.Columns[c].DataType, Index(where, c)));
            out.Rows.push_back(std::move(cells));
        }
    }
    return out;
}

// ---- public: errors -------------------------------------------------------------------

bool IsErrorAnswer(const Json& json) {
    if (!json.is_object()) return false;
    auto e = json.find("error");
    return e != json.end() && e->is_object();
}

Json ErrorAnswerToJson(const ErrorAnswer& error) {
    Json e = {{"class", SanitizeUtf8(error.Class)}, {"message", SanitizeUtf8(error.Message)}};
    if (error.HelpContext != 0) e["helpContext"] = error.HelpContext;
    return {{"error", std::move(e)}};
}

ErrorAnswer ErrorAnswerFromJson(const Json& json) {
    if (!IsErrorAnswer(json)) throw rtl::EConvertError("not an error answer: " + Shown(json));
    const Json& e = json["error"];
    ErrorAnswer out;
    if (auto c = e.find("class"); c != e.end() && c->is_string()) out.Class = c->get<std::string>();
    if (auto m = e.find("message"); m != e.end() && m->is_string()) out.Message = m->get<std::string>();
    if (auto h = e.find("helpContext"); h != e.end() && h->is_number_integer())
        out.HelpContext = IntegerFromJson<int32_t>(*h, "error.helpContext", "help context");
    return out;
}

std::string ExceptionClassName(const std::exception& e) {
    // Most derived first.
    if (dynamic_cast<const rtl::EOutOfResources*>(&e)) return "EOutOfResources";
    if (dynamic_cast<const rtl::EOutOfMemory*>(&e)) return "EOutOfMemory";
    if (dynamic_cast<const rtl::EVariantTypeCastError*>(&e)) return "EVariantTypeCastError";
    if (dynamic_cast<const rtl::EVariantOverflowError*>(&e)) return "EVariantOverflowError";
    if (dynamic_cast<const rtl::EVariantBadIndexError*>(&e)) return "EVariantBadIndexError";
    if (dynamic_cast<const rtl::EVariantError*>(&e)) return "EVariantError";
    if (dynamic_cast<const rtl::EStringListError*>(&e)) return "EStringListError";
    if (dynamic_cast<const rtl::EListError*>(&e)) return "EListError";
    if (dynamic_cast<const rtl::EConvertError*>(&e)) return "EConvertError";
    if (dynamic_cast<const rtl::EDatabaseError*>(&e)) return "EDatabaseError";
    if (dynamic_cast<const rtl::EIniFileException*>(&e)) return "EIniFileException";
    if (dynamic_cast<const rtl::ERegistryException*>(&e)) return "ERegistryException";
    if (dynamic_cast<const rtl::EOSError*>(&e)) return "EOSError";
    if (dynamic_cast<const rtl::EIntOverflow*>(&e)) return "EIntOverflow";
    if (dynamic_cast<const rtl::EAbort*>(&e)) return "EAbort";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
    return "Exception";
}

ErrorAnswer ErrorAnswerFromException(const std::exception& e) {
    ErrorAnswer out;
    out.Class = ExceptionClassName(e);
    out.Message = e.what();
    if (auto r = dynamic_cast<const rtl::Exception*>(&e)) out.HelpContext = r->HelpContext;
    return out;
}

namespace {
template <typename E>
[[noreturn]] void Throw(const ErrorAnswer& error) {
    E e(error.Message);
    e.HelpContext = error.HelpContext;
    throw e;
}
}  // namespace

void RaiseErrorAnswer(const ErrorAnswer& error) {
    const std::string& c = error.Class;
    if (c == "EConvertError") Throw<rtl::EConvertError>(error);
    if (c == "EDatabaseError") Throw<rtl::EDatabaseError>(error);
    if (c == "EOutOfMemory") Throw<rtl::EOutOfMemory>(error);
    if (c == "EOutOfResources") Throw<rtl::EOutOfResources>(error);
    if (c == "EVariantError") Throw<rtl::EVariantError>(error);
    if (c == "EVariantTypeCastError") Throw<rtl::EVariantTypeCastError>(error);
    if (c == "EVariantOverflowError") Throw<rtl::EVariantOverflowError>(error);
    if (c == "EVariantBadIndexError") Throw<rtl::EVariantBadIndexError>(error);
    if (c == "EListError") Throw<rtl::EListError>(error);
    if (c == "EStringListError") Throw<rtl::EStringListError>(error);
    if (c == "EIniFileException") Throw<rtl::EIniFileException>(error);
    if (c == "ERegistryException") Throw<rtl::ERegistryException>(error);
    if (c == "EOSError") Throw<rtl::EOSError>(error);
    if (c == "EIntOverflow") Throw<rtl::EIntOverflow>(error);
    if (c == "EAbort") Throw<rtl::EAbort>(error);
    Throw<rtl::Exception>(error);
}

// ---- public: text helpers -----------------------------------------------------------------

Json ParseJson(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {  // a syntax fault, or a number beyond a double
        throw rtl::EConvertError(std::string("malformed JSON: ") + e.what());
    }
}

std::string DumpJson(const Json& json) {
    try {
        return json.dump();
    } catch (const Json::type_error& e) {
        throw rtl::EConvertError(std::string("cannot write JSON: ") + e.what());
    }
}

std::string FieldTypeToWire(data::TFieldType type) {
    const int i = static_cast<int>(type);
    if (i < 0 || i >= kFieldTypeCount) throw rtl::EConvertError("unknown field type " + std::to_string(i));
    return kFieldTypeNames[i];
}

data::TFieldType FieldTypeFromWire(const Json& json) {
    if (json.is_string()) {
        const auto& s = json.get_ref<const std::string&>();
        for (int i = 0; i < kFieldTypeCount; ++i)
            if (s == kFieldTypeNames[i]) return static_cast<data::TFieldType>(i);
        throw rtl::EConvertError("unknown field type \"" + s + "\"");
    }
    if (json.is_number_integer()) {
        auto i = json.get<int64_t>();
        if (i >= 0 && i < kFieldTypeCount) return static_cast<data::TFieldType>(i);
    }
    throw rtl::EConvertError("unknown field type " + Shown(json));
}

std::string ParamTypeToWire(data::TParamType type) {
    const int i = static_cast<int>(type);
    if (i < 0 || i >= kParamTypeCount) throw rtl::EConvertError("unknown parameter type " + std::to_string(i));
    return kParamTypeNames[i];
}

data::TParamType ParamTypeFromWire(const Json& json) {
    if (json.is_string()) {
        const auto& s = json.get_ref<const std::string&>();
        for (int i = 0; i < kParamTypeCount; ++i)
            if (s == kParamTypeNames[i]) return static_cast<data::TParamType>(i);
        throw rtl::EConvertError("unknown parameter type \"" + s + "\"");
    }
    if (json.is_number_integer()) {
        auto i = json.get<int64_t>();
        if (i >= 0 && i < kParamTypeCount) return static_cast<data::TParamType>(i);
    }
    throw rtl::EConvertError("unknown parameter type " + Shown(json));
}

// ---- public: UTF-8 and base64 -------------------------------------------------------------

bool IsValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = s[i] << 16;
        if (i + 1 < bytes.size()) v |= s[i + 1] << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) throw rtl::EConvertError("malformed base64 text (length " + std::to_string(text.size()) + ")");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = 0;
            if (k >= 4 - pad) {
                if (text[i + k] != '=') throw rtl::EConvertError("malformed base64 text");
            } else {
                d = value(text[i + k]);
                if (d < 0) throw rtl::EConvertError("malformed base64 text");
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace remote

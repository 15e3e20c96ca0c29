/*
 * Implements a tagged value that holds one scalar, text or array and converts between kinds on
 * request. Conversions to numbers funnel through ToNumber, which reduces a value to a Number,
 * either an exact 64-bit integer or a double; ToInt then adds rounding and range checks for the
 * integer kinds. The As methods sit on top of these, and VarAsType picks among them by type code.
 * Equality uses the same reduction, so values of different kinds compare as numbers. The kind in
 * type_ decides which union member is valid, so it must be tested before the union is read.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

// Holds where int64_t is long, as on 64-bit Linux. Where it is long long, the two constructors
// would have the same signature and the class would not compile.
static_assert(!std::is_same_v<long long, int64_t>, "Variant(long long) would repeat Variant(int64_t)");

// Gives the file-local helpers below read access to the private fields; the header names this
// struct as a friend. The getters check nothing, so a caller must look at Base first and read only
// the member which that kind stores.
struct VariantAccess {
    static TVarType Base(const Variant& v) { return v.type_; }
    static int64_t I(const Variant& v) { return v.v_.i; }
    static uint64_t U(const Variant& v) { return v.v_.u; }
    static double D(const Variant& v) { return v.v_.d; }
    static float F(const Variant& v) { return v.v_.f; }
    static bool B(const Variant& v) { return v.v_.b; }
    static int64_t Cy(const Variant& v) { return v.v_.cy; }
    static const std::string& Text(const Variant& v) { return v.text_; }
};

namespace {

using A = VariantAccess;

bool IsSignedKind(TVarType t) {
    return t == varSmallint || t == varInteger || t == varShortInt || t == varInt64;
}
bool IsUnsignedKind(TVarType t) {
    return t == varByte || t == varWord || t == varLongWord || t == varUInt64;
}
bool IsFloatKind(TVarType t) { return t == varSingle || t == varDouble; }
bool IsTextKind(TVarType t) { return t == varOleStr || t == varString || t == varUString; }

[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(from) + ") into type (" +
                                VarTypeName(to) + ")");
}

[[noreturn]] void Overflow(TVarType from, TVarType to) {
    throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeName(from) +
                                ") into type (" + VarTypeName(to) + ")");
}

// The numeric value of a text; integers exactly, anything else as double.
struct Number {
    // When isInt is set, isUnsigned tells whether u or i holds the value, and the other one stays
    // 0. The double d is filled for integers too, so that an integer can be compared with a
    // fraction.
    bool isInt = false;
    bool isUnsigned = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};

// Tries integer, then floating point, then the words True and False, and leaves n untouched when
// all three fail. The integer attempt comes first because a double would lose digits:
// 9007199254740993 would turn into 9007199254740992.
bool TextToNumber(const std::string& text, Number& n) {
    int64_t i = 0;
    std::string t = Trim(text);
    if (TryStrToInt64(t, i)) {
        n.isInt = true;
        n.i = i;
        n.d = static_cast<double>(i);
        return true;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) {
        n.d = d;
        return true;
    }
    bool b = false;
    if (SameText(t, "True") || SameText(t, "False")) {
        b = SameText(t, "True");
        n.isInt = true;
        // The words take the same -1 and 0 that ToNumber gives a Boolean variant, so the text
        // "True" equals a true value and the text "1" does not.
        n.i = b ? -1 : 0;
        n.d = static_cast<double>(n.i);
        return true;
    }
    return false;
}

// A variant's value as a Number, for every non-text scalar kind.
Number ToNumber(const Variant& v, TVarType to) {
    // The target kind only shapes the error messages and has no effect on the result. Text is
    // parsed here as well, through TextToNumber.
    const TVarType t = A::Base(v);
    Number n;
    if (v.IsArray()) CastError(v.Type(), to);
    switch (t) {
        case varEmpty:
            n.isInt = true;
            return n;
        case varNull:
            // CastError does not return, so control cannot fall through into the Boolean case.
            CastError(t, to);
        case varBoolean:
            n.isInt = true;
            n.i = A::B(v) ? -1 : 0;
            n.d = static_cast<double>(n.i);
            return n;
        case varCurrency:
            // Currency is handed on as a fraction even when the amount is whole: a scaled 25000
            // becomes 2.5, which ToInt later rounds to 2.
            n.d = static_cast<double>(A::Cy(v)) / 10000.0;
            return n;
        case varSingle:
            n.d = A::F(v);
            return n;
        case varDouble:
        case varDate:
            n.d = A::D(v);
            return n;
        default:
            break;
    }
    if (IsSignedKind(t)) {
        n.isInt = true;
        n.i = A::I(v);
        n.d = static_cast<double>(n.i);
        return n;
    }
    if (IsUnsignedKind(t)) {
        n.isInt = true;
        n.isUnsigned = true;
        n.u = A::U(v);
        n.d = static_cast<double>(n.u);
        return n;
    }
    if (IsTextKind(t)) {
        // TextToNumber trims the text before parsing, but the error quotes it as stored, blanks
        // included.
        if (!TextToNumber(A::Text(v), n)) {
            const char* what = (to == varDouble || to == varSingle || to == varCurrency || to == varDate)
                                   ? "floating point"
                                   : (to == varBoolean ? "boolean" : "integer");
            throw EConvertError("'" + A::Text(v) + "' is not a valid " + std::string(what) + " value");
        }
        return n;
    }
    CastError(t, to);
}

// Converts to an integer within lo and hi or throws the overflow error. Callers pass lo no greater
// than 0 and hi no less than 0: the unsigned branch depends on it, since it casts hi to unsigned
// and does not test lo.
int64_t ToInt(const Variant& v, TVarType to, int64_t lo, int64_t hi) {
    Number n = ToNumber(v, to);
    if (n.isInt) {
        if (n.isUnsigned) {
            if (n.u > static_cast<uint64_t>(hi)) Overflow(v.Type(), to);
            return static_cast<int64_t>(n.u);
        }
        if (n.i < lo || n.i > hi) Overflow(v.Type(), to);
        return n.i;
    }
    // NaN and the infinities have to be refused before the comparisons, because NaN compares false
    // with every bound and would reach the cast.
    if (!std::isfinite(n.d)) Overflow(v.Type(), to);
    // Rounding happens before the range check, so the rounded value is what must fit. Under the
    // default rounding mode 2.5 gives 2 and 3.5 gives 4, while 32767.5 gives 32768 and overflows a
    // Smallint.
    double r = std::nearbyint(n.d);
    // 2^63 is the first double beyond int64_t.
    if (r < static_cast<double>(lo) || r >= -static_cast<double>(std::numeric_limits<int64_t>::min()) ||
        r > static_cast<double>(hi))
        Overflow(v.Type(), to);
    return static_cast<int64_t>(r);
}

}  // namespace

// ---- Currency -------------------------------------------------------

Currency Currency::FromDouble(double d) {
    // Rounds to four decimals by scaling first: 1.23456 becomes 12345.6 and is stored as 12346,
    // that is 1.2346. The limit tested below is 2^63, beyond which the cast to int64_t would be
    // undefined.
    double scaled = std::nearbyint(d * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) {
        throw EVariantOverflowError("Overflow while converting variant of type (Double) into type (Currency)");
    }
    Currency c;
    c.Scaled = static_cast<int64_t>(scaled);
    return c;
}

// ---- construction -------------------------------------------------------

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

// Each constructor fixes the kind by its argument type. Signed integers of any width are widened
// into v_.i and unsigned ones into v_.u, so readers need to know only the signedness. A float
// stays in v_.f and must not be read through v_.d.
Variant::Variant(bool v) : type_(varBoolean) { v_.b = v; }
Variant::Variant(int8_t v) : type_(varShortInt) { v_.i = v; }
Variant::Variant(uint8_t v) : type_(varByte) { v_.u = v; }
Variant::Variant(int16_t v) : type_(varSmallint) { v_.i = v; }
Variant::Variant(uint16_t v) : type_(varWord) { v_.u = v; }
Variant::Variant(int32_t v) : type_(varInteger) { v_.i = v; }
Variant::Variant(uint32_t v) : type_(varLongWord) { v_.u = v; }
Variant::Variant(int64_t v) : type_(varInt64) { v_.i = v; }
Variant::Variant(uint64_t v) : type_(varUInt64) { v_.u = v; }
Variant::Variant(long long v) : type_(varInt64) { v_.i = static_cast<int64_t>(v); }
Variant::Variant(unsigned long long v) : type_(varUInt64) { v_.u = static_cast<uint64_t>(v); }
Variant::Variant(float v) : type_(varSingle) { v_.f = v; }
Variant::Variant(double v) : type_(varDouble) { v_.d = v; }
Variant::Variant(long double v) : type_(varDouble) { v_.d = static_cast<double>(v); }
Variant::Variant(Currency v) : type_(varCurrency) { v_.cy = v.Scaled; }
Variant::Variant(TDateTime v) : type_(varDate) { v_.d = v.Val; }
// A null pointer gives an empty text, not a null variant.
Variant::Variant(const char* v) : type_(varUString), text_(v ? v : "") {}
Variant::Variant(std::string v) : type_(varUString), text_(std::move(v)) {}

// Builds a varUString and then changes only the tag. The three text kinds share text_, so they
// differ in their type code and not in storage.
Variant Variant::OleStr(std::string v) {
    Variant r(std::move(v));
    r.type_ = varOleStr;
    return r;
}

Variant Variant::AnsiStr(std::string v) {
    Variant r(std::move(v));
    r.type_ = varString;
    return r;
}

// Copies the array with all its elements, and nested arrays through the same constructor, so
// changing the copy leaves the source alone.
Variant::Variant(const Variant& other)
    : type_(other.type_), byRef_(other.byRef_), v_(other.v_), text_(other.text_),
      array_(other.array_ ? std::make_unique<VariantArray>(*other.array_) : nullptr) {}

// The source is reset to empty because its text and array are gone; a leftover text or array tag
// would no longer match its contents. Being noexcept lets a vector of variants move its elements
// when it grows.
Variant::Variant(Variant&& other) noexcept
    : type_(other.type_), byRef_(other.byRef_), v_(other.v_), text_(std::move(other.text_)),
      array_(std::move(other.array_)) {
    other.type_ = varEmpty;
    other.byRef_ = false;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The full copy is made before anything here is replaced. If copying throws, this variant
        // keeps its value, and an element of its own array can be assigned to it, as in v = v[0].
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        type_ = other.type_;
        byRef_ = other.byRef_;
        v_ = other.v_;
        text_ = std::move(other.text_);
        array_ = std::move(other.array_);
        other.type_ = varEmpty;
        other.byRef_ = false;
    }
    return *this;
}

Variant::~Variant() = default;

// ---- kinds --------------------------------------------------------------

TVarType Variant::Type() const {
    // An array's code comes from its element type: an Integer array gives 0x2000 | 0x0003 =
    // 0x2003, and the by-reference flag raises that to 0x6003. Compare the result with a plain
    // kind only after masking with varTypeMask.
    TVarType t = array_ ? static_cast<TVarType>(varArray | array_->ElementType) : type_;
    if (byRef_) t |= varByRef;
    return t;
}

bool Variant::IsText() const { return !array_ && IsTextKind(type_); }
bool Variant::IsNumeric() const {
    // Booleans and dates do not count as numeric, although both convert to numbers. Equality with
    // an empty value therefore names them separately.
    return !array_ && (IsSignedKind(type_) || IsUnsignedKind(type_) || IsFloatKind(type_) || type_ == varCurrency);
}
bool Variant::IsOrdinal() const { return !array_ && (IsSignedKind(type_) || IsUnsignedKind(type_)); }

// ---- conversions ------------------------------------------------------

int32_t Variant::AsInteger() const {
    // ToInt has already checked the range, so the narrowing cast loses nothing.
    return static_cast<int32_t>(ToInt(*this, varInteger, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

int16_t Variant::AsSmallInt() const {
    return static_cast<int16_t>(ToInt(*this, varSmallint, std::numeric_limits<int16_t>::min(),
                                      std::numeric_limits<int16_t>::max()));
}

int64_t Variant::AsInt64() const {
    return ToInt(*this, varInt64, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double Variant::AsDouble() const {
    // Text is tried as floating point first. When that fails, ToNumber still accepts True and
    // False, as -1 and 0, or throws the conversion error.
    if (!array_ && IsTextKind(type_)) {
        double d = 0;
        std::string t = Trim(text_);
        if (TryStrToFloat(t, d)) return d;
    }
    Number n = ToNumber(*this, varDouble);
    return n.isInt ? (n.isUnsigned ? static_cast<double>(n.u) : static_cast<double>(n.i)) : n.d;
}

Currency Variant::AsCurrency() const {
    // Returns the scaled integer untouched, since a detour through double could change the last
    // digits of a large amount.
    if (!array_ && type_ == varCurrency) return Currency{v_.cy};
    Number n = ToNumber(*this, varCurrency);
    // Signed integers strictly inside these limits are scaled in integer arithmetic, which is
    // exact and cannot overflow: 922337203685476 * 10000 is 9223372036854760000, below the int64_t
    // maximum. The limits themselves, larger values and unsigned kinds go through FromDouble.
    if (n.isInt && !n.isUnsigned && n.i > -922337203685477LL && n.i < 922337203685477LL) {
        return Currency{n.i * 10000};
    }
    try {
        return Currency::FromDouble(n.isInt ? (n.isUnsigned ? static_cast<double>(n.u) : static_cast<double>(n.i))
                                            : n.d);
    } catch (const EVariantOverflowError&) {
        // FromDouble names Double as the source in its message; throwing again here reports the
        // variant's real kind.
        Overflow(Type(), varCurrency);
    }
}

bool Variant::AsBoolean() const {
    if (!array_ && type_ == varBoolean) return v_.b;
    Number n = ToNumber(*this, varBoolean);
    // Nothing is rounded, so 0.5 is true, as is any other nonzero number. Empty gives false, and
    // null throws in ToNumber.
    if (n.isInt) return n.isUnsigned ? n.u != 0 : n.i != 0;
    return n.d != 0.0;
}

TDateTime Variant::AsDateTime() const {
    if (!array_ && IsTextKind(type_)) {
        TDateTime d;
        // A date text wins over a numeric one, and a plain number is taken as the day value
        // itself. Text never reaches ToNumber here, so True and False are not accepted as numbers
        // on this path.
        if (TryStrToDateTime(text_, d)) return d;
        double f = 0;
        if (TryStrToFloat(Trim(text_), f)) return TDateTime(f);
        throw EConvertError("'" + text_ + "' is not a valid date and time");
    }
    Number n = ToNumber(*this, varDate);
    return TDateTime(n.isInt ? (n.isUnsigned ? static_cast<double>(n.u) : static_cast<double>(n.i)) : n.d);
}

std::string Variant::AsString() const {
    if (array_) CastError(Type(), varUString);
    switch (type_) {
        case varEmpty:
        case varNull:
            return {};
        case varBoolean:
            // Gives the word and not -1 or 0; TextToNumber turns it back into the same number.
            return v_.b ? "True" : "False";
        case varSingle:
            return FloatToStr(static_cast<double>(v_.f), 7, FormatSettings());
        case varDouble:
            return FloatToStr(v_.d);
        case varCurrency:
            return CurrToStr(Currency{v_.cy});
        case varDate:
            return DateTimeToStr(TDateTime(v_.d));
        default:
            break;
    }
    if (IsSignedKind(type_)) return std::to_string(v_.i);
    if (IsUnsignedKind(type_)) return std::to_string(v_.u);
    if (IsTextKind(type_)) return text_;
    CastError(type_, varUString);
}

// ---- arrays -------------------------------------------------------------

int Variant::LowBound() const {
    if (!array_) throw EVariantError("Variant is not an array");
    return array_->LowBound;
}

int Variant::HighBound() const {
    if (!array_) throw EVariantError("Variant is not an array");
    return array_->HighBound();
}

// Unlike the bound methods, this does not throw for a value that is not an array but gives 0, the
// same as for an empty array.
int Variant::Count() const { return array_ ? static_cast<int>(array_->Items.size()) : 0; }

// Indexes count from the low bound: with a low bound of 5, index 7 is Items[2]. An empty array has
// a high bound one below its low bound, so every index is refused. Assigning through the result
// stores the new value as it is, without converting it to the array's element type.
Variant& Variant::operator[](int index) {
    if (!array_) throw EVariantError("Variant is not an array");
    if (index < array_->LowBound || index > array_->HighBound())
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return array_->Items[static_cast<size_t>(index - array_->LowBound)];
}

const Variant& Variant::operator[](int index) const {
    if (!array_) throw EVariantError("Variant is not an array");
    if (index < array_->LowBound || index > array_->HighBound())
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    return array_->Items[static_cast<size_t>(index - array_->LowBound)];
}

// ---- equality ---------------------------------------------------------

bool Variant::operator==(const Variant& other) const {
    if (array_ || other.array_) {
        if (!array_ || !other.array_) return false;
        // Bounds, length and elements must match, but the element type is not compared. Elements
        // follow these same rules, so an Integer 1 equals a Double 1.0.
        if (array_->LowBound != other.array_->LowBound || array_->Items.size() != other.array_->Items.size())
            return false;
        for (size_t i = 0; i < array_->Items.size(); ++i) {
            if (!(array_->Items[i] == other.array_->Items[i])) return false;
        }
        return true;
    }
    const TVarType a = type_, b = other.type_;
    // Null has to be settled before the numeric paths, where ToNumber would throw for it.
    if (a == varNull || b == varNull) return a == b;
    if (a == varEmpty && b == varEmpty) return true;
    if (a == varEmpty || b == varEmpty) {
        // Empty equals an empty text, without trimming, and any number, Boolean or date whose
        // value is 0.
        const Variant& x = a == varEmpty ? other : *this;
        if (x.IsText()) return x.text_.empty();
        if (x.IsNumeric() || x.type_ == varBoolean || x.type_ == varDate) return x.AsDouble() == 0.0;
        return false;
    }
    // Two texts compare by content even when both are numeric. Equality is therefore not
    // transitive: "1" and " 1" each equal the number 1 but not each other.
    if (IsTextKind(a) && IsTextKind(b)) return text_ == other.text_;
    if (IsTextKind(a) || IsTextKind(b)) {
        const Variant& t = IsTextKind(a) ? *this : other;
        const Variant& n = IsTextKind(a) ? other : *this;
        // A date is compared with the text read as a date, and the two day values must match
        // exactly.
        if (n.type_ == varDate) {
            TDateTime d;
            return TryStrToDateTime(t.text_, d) && d.Val == n.v_.d;
        }
        Number tn;
        if (!TextToNumber(t.text_, tn)) return false;  // a text that is no number differs from every number
        Number nn = ToNumber(n, varDouble);
        if (tn.isInt && nn.isInt) {
            // The sign is tested before the cast, since -1 cast to unsigned would equal the
            // largest UInt64.
            if (nn.isUnsigned) return tn.i >= 0 && static_cast<uint64_t>(tn.i) == nn.u;
            return tn.i == nn.i;
        }
        return tn.d == nn.d;
    }
    Number x = ToNumber(*this, varDouble), y = ToNumber(other, varDouble);
    // Two integers compare exactly, in whichever signedness applies. If either side is a fraction
    // kind, both compare as doubles, so Int64 9007199254740993 equals Double 9007199254740992.
    if (x.isInt && y.isInt) {
        if (x.isUnsigned && y.isUnsigned) return x.u == y.u;
        if (x.isUnsigned) return y.i >= 0 && static_cast<uint64_t>(y.i) == x.u;
        if (y.isUnsigned) return x.i >= 0 && static_cast<uint64_t>(x.i) == y.u;
        return x.i == y.i;
    }
    // Compares the scaled integers, because large amounts that differ in the last decimal can
    // become the same double.
    if (a == varCurrency && b == varCurrency) return v_.cy == other.v_.cy;
    return x.d == y.d;
}

// ---- free functions -----------------------------------------------------

TVarType VarType(const Variant& v) { return v.Type(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

Variant VarArrayOf(std::initializer_list<Variant> items) { return VarArrayOf(std::vector<Variant>(items)); }

Variant VarArrayOf(const std::vector<Variant>& items) {
    // An empty list gives bounds 0 and -1, which VarArrayCreate accepts as an array without
    // elements.
    Variant v = VarArrayCreate(0, static_cast<int>(items.size()) - 1, varVariant);
    for (size_t i = 0; i < items.size(); ++i) v[static_cast<int>(i)] = items[i];
    return v;
}

Variant VarArrayCreate(int low, int high, TVarType elementType) {
    // Bounds may sit at the ends of the int range: compare and count in 64 bits.
    const int64_t count = static_cast<int64_t>(high) - static_cast<int64_t>(low) + 1;
    // A high bound one below the low bound gives a count of 0 and is valid; anything lower is an
    // error. Bounds 1 and 3 give 3 elements.
    if (count < 0) throw EVariantError("Invalid variant array bounds");
    Variant v;
    v.array_ = std::make_unique<VariantArray>();
    v.array_->LowBound = low;
    v.array_->ElementType = static_cast<TVarType>(elementType & varTypeMask);
    Variant zero;
    // Numeric, Boolean and date arrays start with zero converted to their kind, while Variant,
    // Empty and Null arrays start with empty elements. An element type that VarAsType does not
    // know throws here.
    if (v.array_->ElementType != varVariant && v.array_->ElementType != varEmpty) {
        zero = VarAsType(Variant(int32_t(0)), v.array_->ElementType == varNull ? varEmpty : v.array_->ElementType);
    }
    v.array_->Items.assign(static_cast<size_t>(count), zero);
    // The array flag in type_ keeps it from matching any scalar kind in code that tests type_
    // directly.
    v.type_ = static_cast<TVarType>(varArray | v.array_->ElementType);
    return v;
}

int VarArrayLowBound(const Variant& v, int dim) {
    if (dim != 1) throw EVariantBadIndexError("Variant array has one dimension");
    return v.LowBound();
}

int VarArrayHighBound(const Variant& v, int dim) {
    if (dim != 1) throw EVariantBadIndexError("Variant array has one dimension");
    return v.HighBound();
}

// Names a type code for the error messages, flags first: 0x6003 gives "ByRef Array Integer". Codes
// outside the list give "Unknown" and do not throw.
std::string VarTypeName(TVarType t) {
    std::string prefix;
    if (t & varArray) prefix = "Array ";
    if (t & varByRef) prefix = "ByRef " + prefix;
    switch (t & varTypeMask) {
        case varEmpty: return prefix + "Empty";
        case varNull: return prefix + "Null";
        case varSmallint: return prefix + "Smallint";
        case varInteger: return prefix + "Integer";
        case varSingle: return prefix + "Single";
        case varDouble: return prefix + "Double";
        case varCurrency: return prefix + "Currency";
        case varDate: return prefix + "Date";
        case varOleStr: return prefix + "OleStr";
        case varBoolean: return prefix + "Boolean";
        case varVariant: return prefix + "Variant";
        case varShortInt: return prefix + "ShortInt";
        case varByte: return prefix + "Byte";
        case varWord: return prefix + "Word";
        case varLongWord: return prefix + "Cardinal";
        case varInt64: return prefix + "Int64";
        case varUInt64: return prefix + "UInt64";
        case varString: return prefix + "String";
        case varUString: return prefix + "UnicodeString";
        default: return prefix + "Unknown";
    }
}

// Flags in the requested type are ignored, so only its base kind counts. Converting to Empty or
// Null drops the value without an error, and an array is refused by every other target except
// Variant, which returns it unchanged.
Variant VarAsType(const Variant& v, TVarType type) {
    switch (type & varTypeMask) {
        case varEmpty: return Variant();
        case varNull: return Variant::Null();
        case varSmallint: return Variant(v.AsSmallInt());
        case varInteger: return Variant(v.AsInteger());
        case varShortInt: return Variant(static_cast<int8_t>(ToInt(v, varShortInt, -128, 127)));
        case varByte: return Variant(static_cast<uint8_t>(ToInt(v, varByte, 0, 255)));
        case varWord: return Variant(static_cast<uint16_t>(ToInt(v, varWord, 0, 65535)));
        case varLongWord: return Variant(static_cast<uint32_t>(ToInt(v, varLongWord, 0, 4294967295LL)));
        case varInt64: return Variant(v.AsInt64());
        case varUInt64: {
            // ToInt returns int64_t and so cannot carry the upper half of the UInt64 range. A
            // value already of this kind is copied directly; the others are limited to the int64_t
            // maximum.
            if (!v.IsArray() && A::Base(v) == varUInt64) return v;
            return Variant(static_cast<uint64_t>(ToInt(v, varUInt64, 0, std::numeric_limits<int64_t>::max())));
        }
        case varSingle: return Variant(static_cast<float>(v.AsDouble()));
        case varDouble: return Variant(v.AsDouble());
        case varCurrency: return Variant(v.AsCurrency());
        case varDate: return Variant(v.AsDateTime());
        case varBoolean: return Variant(v.AsBoolean());
        case varOleStr: return Variant::OleStr(v.AsString());
        case varString: return Variant::AnsiStr(v.AsString());
        case varUString: return Variant(v.AsString());
        case varVariant: return v;
        default: CastError(v.Type(), type);
    }
}

std::string VarToStr(const Variant& v) { return VarToStrDef(v, ""); }

std::string VarToStrDef(const Variant& v, const std::string& nullText) {
    // Only null takes the replacement text; an empty variant still gives "".
    if (v.IsNull()) return nullText;
    return v.AsString();
}

}  // namespace rtl

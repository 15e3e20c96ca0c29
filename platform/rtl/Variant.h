#pragma once
// A value of any of the platform's variant kinds, with its conversions and
// comparison rules. Texts are UTF-8.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"

namespace rtl {

// Variant type codes, as the platform numbers them.
using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;   // ANSI string
constexpr TVarType varUString = 0x0102;  // Unicode string (the default text kind)
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

// 64-bit integer scaled by 10,000.
struct Currency {
    int64_t Scaled = 0;
    static Currency FromDouble(double d);
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    bool operator==(const Currency&) const = default;
};

class Variant;
struct VariantArray {
    int LowBound = 0;
    TVarType ElementType = varVariant;
    std::vector<Variant> Items;
    // Defined below Variant: a vector's size needs its element type complete.
    int HighBound() const;
};

class Variant {
public:
    Variant() = default;  // empty (unassigned)
    static Variant Null();
    static Variant Empty() { return Variant(); }

    Variant(bool v);
    Variant(int8_t v);    // short integer
    Variant(uint8_t v);   // byte
    Variant(int16_t v);   // small integer
    Variant(uint16_t v);  // word
    Variant(int32_t v);   // integer
    Variant(uint32_t v);  // long word
    Variant(int64_t v);   // Int64
    Variant(uint64_t v);  // UInt64
    Variant(long long v);           // Int64
    Variant(unsigned long long v);  // UInt64
    Variant(float v);     // single
    Variant(double v);    // double
    Variant(long double v);  // double (extended values keep double precision)
    Variant(Currency v);
    Variant(TDateTime v);  // date
    Variant(const char* v);
    Variant(std::string v);  // varUString
    static Variant OleStr(std::string v);  // varOleStr (the wide COM string kind)
    static Variant AnsiStr(std::string v);  // varString

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    // Type code with the array and by-reference flags.
    TVarType Type() const;
    bool IsEmpty() const { return (Type() & varTypeMask) == varEmpty && !IsArray(); }
    bool IsNull() const { return (Type() & varTypeMask) == varNull && !IsArray(); }
    bool IsArray() const { return array_ != nullptr; }
    bool IsText() const;     // any of the string kinds
    bool IsNumeric() const;  // integer or floating kinds, currency
    bool IsOrdinal() const;  // integer kinds

    bool ByRef() const { return byRef_; }
    void SetByRef(bool on) { byRef_ = on; }

    // Conversions, with the platform's errors: EVariantTypeCastError for a
    // value that cannot convert (null, an array), EConvertError for a text
    // that is no number or date (the message names the text),
    // EVariantOverflowError when out of range. Booleans convert to -1 and 0,
    // floating values to integers by rounding half to even.
    int32_t AsInteger() const;
    int16_t AsSmallInt() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;  // null and empty give ""

    // Arrays.
    const VariantArray* ArrayData() const { return array_.get(); }
    int LowBound() const;   // EVariantError when not an array
    int HighBound() const;  // EVariantError when not an array
    int Count() const;      // elements of an array
    // Indexed access within the bounds; EVariantBadIndexError outside them.
    Variant& operator[](int index);
    const Variant& operator[](int index) const;

    // Equality as the platform's "=" on variants: numbers compare by value
    // across kinds, texts by content, a number and a numeric text by value;
    // null equals only null; empty equals empty, 0 and "".
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    friend Variant VarArrayCreate(int low, int high, TVarType elementType);
    friend struct VariantAccess;
    TVarType type_ = varEmpty;
    bool byRef_ = false;
    union {
        bool b;
        int64_t i;
        uint64_t u;
        double d;
        float f;
        int64_t cy;
    } v_{};
    std::string text_;
    std::unique_ptr<VariantArray> array_;  // deep-copied with the variant
};

TVarType VarType(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsArray(const Variant& v);
Variant VarArrayOf(std::initializer_list<Variant> items);
Variant VarArrayOf(const std::vector<Variant>& items);
Variant VarArrayCreate(int low, int high, TVarType elementType = varVariant);
int VarArrayLowBound(const Variant& v, int dim = 1);
int VarArrayHighBound(const Variant& v, int dim = 1);
std::string VarTypeName(TVarType t);
// The value converted to another kind (varInteger, varDouble, varUString...),
// with the errors of the conversions above.
Variant VarAsType(const Variant& v, TVarType type);
// Text form; null gives the given text.
std::string VarToStr(const Variant& v);
std::string VarToStrDef(const Variant& v, const std::string& nullText);

// In 64 bits: an array may end at the top of the int range.
inline int VariantArray::HighBound() const {
    return static_cast<int>(static_cast<int64_t>(LowBound) + static_cast<int64_t>(Items.size()) - 1);
}

}  // namespace rtl

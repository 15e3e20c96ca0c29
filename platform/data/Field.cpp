/*
 * Converts between the values callers pass or ask for and the form each field type stores. A field
 * holds no value itself: reads fetch it from the dataset by index_, and the setters end in
 * SetValue, which runs Coerce before handing the result to the dataset. The typed getters turn
 * null into zero, false or an empty text, so a caller that must tell null from zero needs IsNull
 * or Value.
 */
#include "platform/data/Field.h"

#include <cmath>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace data {

namespace {

struct IntRange {
    int64_t lo;
    int64_t hi;
};

// Types without a case of their own get the signed 32-bit range. MakeInt has the same cases and
// default, and the two must change together.
IntRange RangeOf(TFieldType t) {
    switch (t) {
        case ftSmallint: return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
        case ftWord: return {0, std::numeric_limits<uint16_t>::max()};
        case ftShortint: return {std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max()};
        case ftByte: return {0, std::numeric_limits<uint8_t>::max()};
        case ftLongWord: return {0, std::numeric_limits<uint32_t>::max()};
        case ftLargeint: return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
        default: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

// The casts check nothing, so v must already lie within RangeOf(t); Coerce tests that first.
rtl::Variant MakeInt(TFieldType t, int64_t v) {
    switch (t) {
        case ftSmallint: return rtl::Variant(static_cast<int16_t>(v));
        case ftWord: return rtl::Variant(static_cast<uint16_t>(v));
        case ftShortint: return rtl::Variant(static_cast<int8_t>(v));
        case ftByte: return rtl::Variant(static_cast<uint8_t>(v));
        case ftLongWord: return rtl::Variant(static_cast<uint32_t>(v));
        case ftLargeint: return rtl::Variant(static_cast<int64_t>(v));
        default: return rtl::Variant(static_cast<int32_t>(v));
    }
}

// Counts code points, not bytes, so the cut does not split a character: "añb" with chars = 2 takes
// 1 + 2 bytes and gives "añ".
std::string Utf8Prefix(const std::string& s, int chars) {
    size_t i = 0;
    int n = 0;
    while (i < s.size() && n < chars) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of the sequence. A stray continuation byte or an invalid
        // lead counts as one character of one byte, so the loop still advances.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i += len;
        ++n;
    }
    // A sequence cut off at the end of s can carry i past its size.
    return s.substr(0, std::min(i, s.size()));
}

bool IsFloatKind(rtl::TVarType t) {
    t &= rtl::varTypeMask;
    return t == rtl::varSingle || t == rtl::varDouble || t == rtl::varCurrency || t == rtl::varDate;
}

}  // namespace

TField::TField(std::string fieldName, TFieldType dataType, int size, TFieldKind kind)
    : FieldName(std::move(fieldName)), FieldKind(kind), Size(size), dataType_(dataType) {
    FixedChar = dataType == ftFixedChar || dataType == ftFixedWideChar;
}

std::string TField::Describe() const {
    std::string ds = dataSet_ ? dataSet_->Name : std::string();
    return ds.empty() ? "Field '" + FieldName + "'" : ds + ": Field '" + FieldName + "'";
}

// Gives the value in the form this field stores, or throws when it cannot be converted. Null and
// empty variants both become null, whatever the type.
rtl::Variant TField::Coerce(const rtl::Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return rtl::Variant::Null();
    const TFieldType t = dataType_;
    if (IsTextType(t)) {
        std::string s = v.AsString();
        // A Size of 0 sets no limit; longer text is shortened without an error.
        if (Size > 0 && rtl::Length(s) > Size) s = Utf8Prefix(s, Size);
        return rtl::Variant(std::move(s));
    }
    if (IsBlobType(t)) return rtl::Variant::AnsiStr(v.AsString());
    if (IsIntegerType(t)) {
        int64_t i = 0;
        if (v.IsText()) {
            const std::string text = rtl::Trim(v.AsString());
            // Whole numbers are tried first because a double holds integers exactly only up to
            // 2^53. Other numeric text is read as a float and rounded.
            if (!rtl::TryStrToInt64(text, i)) {
                double d = 0;
                if (!rtl::TryStrToFloat(text, d))
                    throw rtl::EConvertError("'" + v.AsString() + "' is not a valid integer value");
                // 9.2e18 lies just under the int64_t limit of about 9.223e18, so llround cannot
                // overflow.
                if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                    throw rtl::EConvertError("'" + v.AsString() + "' is not a valid integer value");
                i = static_cast<int64_t>(std::llround(d));
            }
        } else if (IsFloatKind(v.Type())) {
            const double d = v.AsDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                throw rtl::EConvertError(rtl::FloatToStr(d) + " is not a valid value for " + Describe());
            // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            i = static_cast<int64_t>(std::llround(d));
        } else {
            i = v.AsInt64();
        }
        const IntRange r = RangeOf(t);
        // Tested before MakeInt narrows the value: 300 for an ftByte field throws here, where the
        // cast would wrap it to 44.
        if (i < r.lo || i > r.hi)
            throw rtl::EConvertError(std::to_string(i) + " is not a valid value for " + Describe() +
                                     ". The allowed range is " + std::to_string(r.lo) + " to " +
                                     std::to_string(r.hi));
        return MakeInt(t, i);
    }
    if (t == ftBCD) {
        if (v.IsText()) return rtl::Variant(rtl::Currency::FromDouble(rtl::StrToFloat(rtl::Trim(v.AsString()))));
        return rtl::Variant(v.AsCurrency());
    }
    if (IsFloatType(t)) {
        if (v.IsText()) return rtl::Variant(rtl::StrToFloat(rtl::Trim(v.AsString())));
        return rtl::Variant(v.AsDouble());
    }
    if (t == ftBoolean) {
        if (v.IsText()) return rtl::Variant(rtl::StrToBool(rtl::Trim(v.AsString())));
        return rtl::Variant(v.AsBoolean());
    }
    if (IsDateTimeType(t)) {
        double d = v.IsText() ? rtl::StrToDateTime(rtl::Trim(v.AsString())).Val : v.AsDateTime().Val;
        // The whole part counts days and the fraction is the time of day: 45000.75 is kept as
        // 45000 by ftDate and as 0.75 by ftTime. Negative values have a negative fraction, hence
        // the fabs: -1.25 gives 0.25.
        if (t == ftDate) d = std::trunc(d);
        if (t == ftTime) d = std::fabs(d - std::trunc(d));
        return rtl::Variant(rtl::TDateTime(d));
    }
    return v;  // variants and the rest keep the value as given
}

// Plain text of a stored value, without DisplayFormat; DisplayText applies that on top.
std::string TField::TextOf(const rtl::Variant& stored) const {
    if (stored.IsNull() || stored.IsEmpty()) return {};
    switch (dataType_) {
        case ftDate: return rtl::DateToStr(stored.AsDateTime());
        case ftTime: return rtl::TimeToStr(stored.AsDateTime());
        default: break;
    }
    if (IsDateTimeType(dataType_)) return rtl::DateTimeToStr(stored.AsDateTime());
    return stored.AsString();
}

bool TField::IsNull() const {
    if (!dataSet_) return true;
    const rtl::Variant& v = dataSet_->FieldValueRef(index_);
    return v.IsNull() || v.IsEmpty();
}

rtl::Variant TField::Value() const {
    if (!dataSet_) return rtl::Variant::Null();
    const rtl::Variant& v = dataSet_->FieldValueRef(index_);
    // Callers get a single form of "no value" to test for.
    return v.IsEmpty() ? rtl::Variant::Null() : v;
}

void TField::SetValue(const rtl::Variant& v) {
    if (!dataSet_) throw rtl::EDatabaseError(Describe() + " belongs to no dataset");
    // Coerce runs before the dataset is called, so a failed conversion leaves the stored value as
    // it was.
    dataSet_->SetFieldValue(*this, Coerce(v));
}

std::string TField::AsString() const {
    if (!dataSet_) return {};
    return TextOf(dataSet_->FieldValueRef(index_));
}

void TField::SetAsString(const std::string& v) {
    // An empty text clears a field that holds no text.
    if (v.empty() && !IsText() && !IsBlob()) {
        SetValue(rtl::Variant::Null());
        return;
    }
    SetValue(IsBlob() ? rtl::Variant::AnsiStr(v) : rtl::Variant(v));
}

int32_t TField::AsInteger() const {
    if (IsNull()) return 0;
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::StrToInt(rtl::Trim(v.AsString()));
    // Rounded, not truncated: a stored 12.5 reads as 13.
    if (IsFloatKind(v.Type())) {
        const double d = v.AsDouble();
        if (!std::isfinite(d) || d < -2147483648.5 || d > 2147483647.5)
            throw rtl::EConvertError(rtl::FloatToStr(d) + " is not a valid integer value");
        return static_cast<int32_t>(std::lround(d));
    }
    return v.AsInteger();
}

void TField::SetAsInteger(int32_t v) { SetValue(rtl::Variant(v)); }

int64_t TField::AsLargeInt() const {
    if (IsNull()) return 0;
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::StrToInt64(rtl::Trim(v.AsString()));
    if (IsFloatKind(v.Type())) return static_cast<int64_t>(std::llround(v.AsDouble()));
    return v.AsInt64();
}

void TField::SetAsLargeInt(int64_t v) { SetValue(rtl::Variant(v)); }

double TField::AsFloat() const {
    if (IsNull()) return 0.0;
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::StrToFloat(rtl::Trim(v.AsString()));
    return v.AsDouble();
}

void TField::SetAsFloat(double v) { SetValue(rtl::Variant(v)); }

rtl::Currency TField::AsCurrency() const {
    if (IsNull()) return {};
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::Currency::FromDouble(rtl::StrToFloat(rtl::Trim(v.AsString())));
    return v.AsCurrency();
}

void TField::SetAsCurrency(rtl::Currency v) { SetValue(rtl::Variant(v)); }

rtl::TDateTime TField::AsDateTime() const {
    if (IsNull()) return rtl::TDateTime(0.0);
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::StrToDateTime(rtl::Trim(v.AsString()));
    return v.AsDateTime();
}

void TField::SetAsDateTime(rtl::TDateTime v) { SetValue(rtl::Variant(v)); }

bool TField::AsBoolean() const {
    if (IsNull()) return false;
    const rtl::Variant v = Value();
    if (v.IsText()) return rtl::StrToBool(rtl::Trim(v.AsString()));
    return v.AsBoolean();
}

void TField::SetAsBoolean(bool v) { SetValue(rtl::Variant(v)); }

std::string TField::DisplayText() const {
    // Null is caught before formatting because AsFloat and AsDateTime turn it into 0, which would
    // show as a formatted zero or a day-zero date instead of an empty text.
    if (DisplayFormat.empty() || IsNull()) return AsString();
    if (IsDateTimeType(dataType_)) return rtl::FormatDateTime(DisplayFormat, AsDateTime());
    if (IsNumeric()) return rtl::FormatFloat(DisplayFormat, AsFloat());
    return AsString();
}

}  // namespace data

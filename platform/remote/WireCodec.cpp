/*
 * Turns calls, call answers, provider requests, rows and errors into JSON text and back. Writing
 * goes through a RapidJSON writer; the functions that return Json write that text first and parse
 * it again, so there is one layout to keep. Reading is done by templates over either an nlohmann
 * value or a view of a RapidJSON document, so one set of rules serves both. WireDocument parses a
 * text under limits on values and nesting, and its As methods then decode it. Content that breaks
 * the rules raises EConvertError, mostly with its place, such as "params[2].value".
 */
#include "platform/remote/WireCodec.h"

#include <algorithm>
#include <cstddef>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <new>
#include <optional>

// No RAPIDJSON_SSE2: the vector scans of this release take the control
// characters 0x1A to 0x1F for plain text (they compare with 0x19), so the
// reader let them through unescaped and the writer wrote them so, which no
// JSON reader, ours included, takes back.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/rtl/Exceptions.h"

namespace remote {

using rtl::Variant;
using rtl::TVarType;

namespace {

// where is the path to the faulty value and may be empty, in which case the message stands alone.
// Being noreturn, it lets a function that ends in Fail do without a return value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw rtl::EConvertError(where.empty() ? what : where + ": " + what);
}

// Sub and Index build the path as the decoders go down: Index(Sub("args[1]", "items"), 3) gives
// "args[1].items[3]". An empty path takes the key without a leading point.
std::string Sub(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

std::string Index(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

// ---- kinds -----------------------------------------------------------------

struct KindName {
    TVarType Type;
    const char* Name;
};

// The words that stand for the kinds in a message, used for writing and for reading, so a changed
// word no longer matches what the other end sends. A new kind needs a row here as well as a case
// in WriteScalarValue and ScalarFromJson. "variant" serves as an element type of arrays; as the
// type of a single value it is refused.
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

// Returns null for a kind without a word. The callers test for that and raise, since a null
// pointer must not reach the writer.
const char* KindToName(TVarType t) {
    for (const auto& k : kKinds)
        if (k.Type == t) return k.Name;
    return nullptr;
}

// The comparison is exact, case included. For an unknown word out keeps the value it had.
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
    // Scaled counts ten-thousandths. 1234500 splits into 123 and 4500 and becomes "123.45" once
    // the zeros at the end are cut; 500 gives "0.05", where the padding to four digits keeps the
    // zero after the point. A whole amount is written without a point.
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

// Reads a sign, the digits before the point and up to four after it. "-12.5" gives whole 12 and
// frac 5, padded to 5000, so scaled is 125000 and the result holds -125000. "5." and ".5" are
// accepted; an empty text, a lone sign and anything left over after the number are not.
rtl::Currency CurrencyFromText(const std::string& text, const std::string& where) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    uint64_t whole = 0;
    std::size_t digits = 0;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;  // for the minimum
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        whole = whole * 10 + static_cast<uint64_t>(text[pos++] - '0');
        // Tested after every digit, so whole stays at or below limit / 10000. That keeps both the
        // next multiplication by 10 and the later one by 10000 within 64 bits, however long the
        // text is.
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
    // Brings the decimals to ten-thousandths: "0.5" has one digit, so 5 is multiplied three times
    // and becomes 5000.
    for (std::size_t i = fracDigits; i < 4; ++i) frac *= 10;
    uint64_t scaled = whole * 10000 + frac;
    // limit is 2^63, one more than the largest positive value. It passes only with a minus sign,
    // as in "-922337203685477.5808", the smallest currency there is. The negation below is done
    // unsigned, because negating that amount as a signed number would overflow.
    if (scaled > limit || (!negative && scaled == limit)) Fail(where, "currency out of range: " + text);
    rtl::Currency c;
    c.Scaled = negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
    return c;
}

// ---- reading JSON: one decoder over two document types -----------------------
//
// The decoders below are templates over the JSON value they read: the
// nlohmann value of the Json-level functions, or Rj, a view of a RapidJSON
// value parsed from a message's text. Both offer the few operations used here.

class Rj {
public:
    // A view made from nothing reads as JSON null. TaggedFromJson relies on this when it passes
    // J() for the kinds that carry no value.
    Rj() : v_(&NullValue()) {}
    explicit Rj(const rapidjson::Value& v) : v_(&v) {}
    bool is_null() const { return v_->IsNull(); }
    bool is_boolean() const { return v_->IsBool(); }
    bool is_number() const { return v_->IsNumber(); }
    // True for every whole number from 0 up, including those that fit a signed kind. The integer
    // readers therefore ask this first and leave the negative ones to is_number_integer.
    bool is_number_unsigned() const { return v_->IsUint64(); }
    bool is_number_integer() const { return v_->IsInt64() || v_->IsUint64(); }
    bool is_string() const { return v_->IsString(); }
    bool is_array() const { return v_->IsArray(); }
    bool is_object() const { return v_->IsObject(); }
    std::size_t size() const { return v_->IsArray() ? v_->Size() : v_->IsObject() ? v_->MemberCount() : 0; }
    Rj operator[](std::size_t i) const { return Rj((*v_)[static_cast<rapidjson::SizeType>(i)]); }
    bool Bool() const { return v_->GetBool(); }
    double Double() const { return v_->GetDouble(); }
    int64_t Int64() const { return v_->IsInt64() ? v_->GetInt64() : static_cast<int64_t>(v_->GetUint64()); }
    uint64_t UInt64() const { return v_->GetUint64(); }
    // Takes the length along, because a text may hold an escaped NUL, at which a plain C string
    // would end.
    std::string Text() const { return std::string(v_->GetString(), v_->GetStringLength()); }
    // A key given twice counts with its last value, as the JSON-value side
    // (a map) keeps it.
    std::optional<Rj> Find(const char* key) const {
        const rapidjson::SizeType length = static_cast<rapidjson::SizeType>(std::strlen(key));
        std::optional<Rj> found;
        for (auto it = v_->MemberBegin(); it != v_->MemberEnd(); ++it)
            if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), key, length) == 0)
                found = Rj(it->value);
        return found;
    }
    template <typename F>
    // In the order of the keys, each key once with its last value, as the
    // JSON-value side (a map) has them.
    void ForEachMember(F f) const {
        std::vector<std::pair<std::string, const rapidjson::Value*>> members;
        for (auto it = v_->MemberBegin(); it != v_->MemberEnd(); ++it)
            members.emplace_back(std::string(it->name.GetString(), it->name.GetStringLength()), &it->value);
        // The sort has to be stable: repeated keys then stay in the order they came, and the last
        // of each run is the last one given. From a:1, b:2, a:3 it makes a:1, a:3, b:2, and f
        // receives a:3 and b:2.
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < members.size(); ++i)
            if (i + 1 == members.size() || members[i + 1].first != members[i].first)
                f(members[i].first, Rj(*members[i].second));
    }
    // A scalar as JSON text, for messages.
    std::string Dump() const {
        rapidjson::StringBuffer b;
        rapidjson::Writer<rapidjson::StringBuffer> w(b);
        v_->Accept(w);
        return std::string(b.GetString(), b.GetSize());
    }

private:
    static const rapidjson::Value& NullValue() {
        static const rapidjson::Value null;
        return null;
    }
    // Borrowed, not owned. The document that was parsed must outlive every view into it.
    const rapidjson::Value* v_;
};

// The same operations on an nlohmann value.
bool BoolOf(const Json& v) { return v.get<bool>(); }
double DoubleOf(const Json& v) { return v.get<double>(); }
int64_t Int64Of(const Json& v) { return v.get<int64_t>(); }
uint64_t UInt64Of(const Json& v) { return v.get<uint64_t>(); }
const std::string& TextOf(const Json& v) { return v.get_ref<const std::string&>(); }
// Gives a pointer here and an optional view in the Rj overload. Both test as true when the key is
// there and are read with *, which is all the templates ask of them.
const Json* FindIn(const Json& v, const char* key) {
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}
template <typename F>
void ForEachMember(const Json& v, F f) {
    for (auto it = v.begin(); it != v.end(); ++it) f(it.key(), it.value());
}
std::string DumpOf(const Json& v) { return v.dump(); }

bool BoolOf(const Rj& v) { return v.Bool(); }
double DoubleOf(const Rj& v) { return v.Double(); }
int64_t Int64Of(const Rj& v) { return v.Int64(); }
uint64_t UInt64Of(const Rj& v) { return v.UInt64(); }
// Makes a new string, where the nlohmann overload returns a reference to the one it holds. Callers
// bind either with const auto&, which keeps the new string alive as long as the name.
std::string TextOf(const Rj& v) { return v.Text(); }
std::optional<Rj> FindIn(const Rj& v, const char* key) { return v.Find(key); }
template <typename F>
void ForEachMember(const Rj& v, F f) { v.ForEachMember(f); }
std::string DumpOf(const Rj& v) { return v.Dump(); }

// A received value as an error message quotes it. Arrays and objects are only
// named: writing them out recurses as deep as they nest, and a body from
// outside may nest far deeper than the stack allows.
template <typename J>
std::string Shown(const J& v) {
    if (v.is_array()) return "an array";
    if (v.is_object()) return "an object";
    std::string text = DumpOf(v);
    constexpr std::size_t kMaxShown = 80;
    // The cut counts bytes and may fall inside a character. WriteErrorAnswer cleans the message
    // before it is sent, so that the answer is still valid UTF-8.
    if (text.size() > kMaxShown) text = text.substr(0, kMaxShown) + "...";
    return text;
}

// ---- floating values ---------------------------------------------------------

template <typename J>
double FloatFromJson(const J& v, const std::string& where) {
    // JSON has no numbers for NaN and the infinities, so three marker texts stand for them, the
    // same that FloatTo writes. No other text is taken: "1.5" in quotes is refused.
    if (v.is_number()) return DoubleOf(v);
    if (v.is_string()) {
        const auto& s = TextOf(v);
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    Fail(where, "a number is expected, got " + Shown(v));
}

// ---- date-times ------------------------------------------------------------

bool ReadDigits(const std::string& s, std::size_t& pos, std::size_t count, unsigned& out) {
    // Takes exactly count digits and moves pos only when all of them are there, so a failed read
    // leaves the position alone. out may then hold part of a number and must not be used.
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
    // Each part is read only if the one before it matched, and s[pos++] steps over a separator
    // while comparing it. Accepted are year, month and day alone, or followed by a blank or a T
    // and hours, minutes and seconds, with an optional point and exactly three digits of
    // milliseconds. A date alone leaves the time at midnight.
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
    // The reading above checks the shape; whether the digits make a real date and time is left to
    // the two Try calls. The sign matters when they are joined: day -2 at six in the morning is
    // -2.25, while adding the quarter would give -1.75, which is another day.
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
    // Valid text goes back unchanged. Otherwise each step either copies one character or replaces
    // one bad byte and goes on with the next, so "a", the byte FF and "b" come out as "a", the
    // replacement character and "b". The result is valid UTF-8 whatever came in.
    if (IsValidUtf8(text)) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Find the longest valid sequence starting here (1 to 4 bytes).
        std::size_t len = 0;
        // Stops at the first length that validates, which is one whole character: a lead byte that
        // lacks some of its continuation bytes does not validate, so no shorter piece can pass.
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

// decltype(auto) passes on what TextOf returns: a reference for an nlohmann value, so no text is
// copied, and a string by value for an Rj, so nothing refers to a temporary that is gone.
template <typename J>
decltype(auto) RequireText(const J& v, const std::string& where) {
    if (!v.is_string()) Fail(where, "a text is expected, got " + Shown(v));
    return TextOf(v);
}

// For names, commands and tokens. Unlike the text of a variant they have no base64 form in the
// messages, so bytes that are not UTF-8 can only be refused.
void CheckText(const std::string& text, const std::string& what) {
    if (!IsValidUtf8(text)) throw rtl::EConvertError(what + " is not valid UTF-8 text");
}

// ---- integers -------------------------------------------------------------------

template <typename T, typename J>
T IntegerFromJson(const J& v, const std::string& where, const char* kind) {
    // Handles every number that counts as unsigned. 300 for a byte is compared with 255 and
    // refused, and for uint64 the whole range up to 2^64 - 1 passes. The comparison is made in 64
    // bits, before the cast that would cut the value down.
    if (v.is_number_unsigned()) {
        auto u = UInt64Of(v);
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            Fail(where, std::string(kind) + " out of range: " + Shown(v));
        return static_cast<T>(u);
    }
    // Reached by negative numbers and, for an nlohmann value, by positive ones held as signed. For
    // an unsigned kind the sign is tested first, since the cast would turn -1 into the largest
    // value of the type.
    if (v.is_number_integer()) {
        auto i = Int64Of(v);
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
    // A number with a point or an exponent ends here even when its value is whole, so 5.0 is not
    // taken for an integer. So does a whole number beyond 64 bits, because it has been read as a
    // double.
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

// ---- writing JSON ------------------------------------------------------------------

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void Key(Writer& w, const char* key) { w.Key(key, static_cast<rapidjson::SizeType>(std::strlen(key))); }

// A text the caller has checked to be valid UTF-8.
void Text(Writer& w, const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

// The writer's Double refuses NaN and the infinities, and its result is not looked at here. They
// go out as the marker texts that FloatFromJson reads back; infinity is told from minus infinity
// by the sign.
void FloatTo(Writer& w, double d) {
    if (std::isnan(d)) w.String("NaN");
    else if (std::isinf(d)) w.String(d > 0 ? "Infinity" : "-Infinity");
    else w.Double(d);
}

// The JSON form of the scalar value of a variant (no tag), for kinds whose value
// is not a text; texts are handled by the callers (they may need base64).
void WriteScalarValue(Writer& w, const Variant& v, TVarType kind) {
    // The narrower integers are all written through 64 bits, because the tag or the column tells
    // the reader the width. A currency goes out as text, since a JSON number read as a double
    // could lose its last decimals. A date is written as its day number.
    switch (kind) {
        case rtl::varBoolean: w.Bool(v.AsBoolean()); return;
        case rtl::varShortInt:
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varInt64: w.Int64(v.AsInt64()); return;
        case rtl::varByte:
        case rtl::varWord:
        case rtl::varLongWord: w.Uint64(static_cast<uint64_t>(v.AsInt64())); return;
        case rtl::varUInt64: w.Uint64(UInt64Of(v)); return;
        case rtl::varSingle:
        case rtl::varDouble: FloatTo(w, v.AsDouble()); return;
        case rtl::varCurrency: Text(w, CurrencyToText(v.AsCurrency())); return;
        case rtl::varDate: FloatTo(w, v.AsDateTime().Val); return;
        default: break;
    }
    // Text, empty, null and array kinds have no case above and would end here. The callers deal
    // with them first.
    throw rtl::EConvertError("cannot send a variant of type " + rtl::VarTypeName(kind));
}

// Declared ahead because arrays and variants write each other. The default for forceTagged belongs
// to this declaration, and the definition below must not repeat it.
void WriteVariant(Writer& w, const Variant& value, bool forceTagged = false);

void WriteArray(Writer& w, const Variant& value) {
    const rtl::VariantArray* a = value.ArrayData();
    // A bare JSON array can only say "from 0, elements are variants, by value". Any other array
    // goes into an object: integers 5 and 7 in an integer array that starts at 1 become
    // {"elementType":"integer","items":[5,7],"low":1,"type":"array"}.
    const bool plain = a->LowBound == 0 && a->ElementType == rtl::varVariant && !value.ByRef();
    const char* elementName = plain ? nullptr : KindToName(a->ElementType);
    if (!plain && !elementName) throw rtl::EConvertError("cannot send an array of " + rtl::VarTypeName(a->ElementType));
    // Keys in the order of their names, as every writer of this format has them.
    if (!plain) {
        w.StartObject();
        if (value.ByRef()) {
            Key(w, "byref");
            w.Bool(true);
        }
        Key(w, "elementType");
        w.String(elementName);
        Key(w, "items");
    }
    w.StartArray();
    for (const auto& item : a->Items) WriteVariant(w, item);
    w.EndArray();
    if (!plain) {
        Key(w, "low");
        w.Int(a->LowBound);
        Key(w, "type");
        w.String("array");
        w.EndObject();
    }
}

// forceTagged: a scalar always in its tagged form, where a plain form would be
// read by another rule (a provider cell whose kind is not its column's).
void WriteVariant(Writer& w, const Variant& value, bool forceTagged) {
    if (value.IsArray()) return WriteArray(w, value);
    // The mask drops the flag bits, so that kind can be compared with the plain type numbers.
    // Whether the value was passed by reference is asked separately.
    const TVarType kind = value.Type() & rtl::varTypeMask;
    const bool byRef = value.ByRef();
    // Only kinds that VariantFromJsonAt gives back from bare JSON may go out bare. A smallint 5
    // written as 5 would return as an integer, so it is sent as {"type":"smallint","value":5}. A
    // value passed by reference needs the object too, as there is no other place for its mark.
    if (!byRef && !forceTagged) {
        switch (kind) {
            case rtl::varNull: w.Null(); return;
            case rtl::varBoolean: w.Bool(value.AsBoolean()); return;
            case rtl::varInteger: w.Int(value.AsInteger()); return;
            case rtl::varDouble: {
                double d = value.AsDouble();
                // NaN and the infinities leave the switch for the tagged form. Their marker text
                // written bare would be read back as an ordinary ustring, with nothing to show
                // that it was a number.
                if (std::isfinite(d)) {
                    w.Double(d);
                    return;
                }
                break;
            }
            case rtl::varUString: {
                std::string s = value.AsString();
                if (IsValidUtf8(s)) {
                    Text(w, s);
                    return;
                }
                break;
            }
            default: break;
        }
    }
    const char* name = KindToName(kind);
    // "variant" has a word in the table, but only as an element type. A single value of that kind
    // is refused here, as TaggedFromJson refuses it when reading.
    if (!name || kind == rtl::varVariant)
        throw rtl::EConvertError("cannot send a variant of type " + rtl::VarTypeName(kind));
    w.StartObject();
    if (IsTextKind(kind)) {
        std::string s = value.AsString();
        const bool utf8 = IsValidUtf8(s);
        // Bytes that are not UTF-8 cannot stand in a JSON text, so they travel as base64 in place
        // of the value. The two are written at different points because "base64" sorts before
        // "byref" and "type", and "value" after them.
        if (!utf8) {
            Key(w, "base64");
            Text(w, Base64Encode(s));
        }
        if (byRef) {
            Key(w, "byref");
            w.Bool(true);
        }
        Key(w, "type");
        w.String(name);
        if (utf8) {
            Key(w, "value");
            Text(w, s);
        }
    } else {
        if (byRef) {
            Key(w, "byref");
            w.Bool(true);
        }
        Key(w, "type");
        w.String(name);
        // Empty and null have nothing more to say than their kind: an empty variant is written as
        // {"type":"empty"}, which keeps it apart from the bare null.
        if (kind != rtl::varEmpty && kind != rtl::varNull) {
            Key(w, "value");
            WriteScalarValue(w, value, kind);
        }
    }
    w.EndObject();
}

// Keeps the text's kind, so that an olestr or a string does not come back as the ustring that a
// plain Variant made from a text is.
Variant MakeText(TVarType kind, std::string text) {
    if (kind == rtl::varOleStr) return Variant::OleStr(std::move(text));
    if (kind == rtl::varString) return Variant::AnsiStr(std::move(text));
    return Variant(std::move(text));
}

// A variant of the given (non-array) kind from the JSON form of its value.
template <typename J>
Variant ScalarFromJson(TVarType kind, const J& v, const std::string& where) {
    // v holds the bare value and kind comes from the tag or from the column. Empty and null do not
    // look at v, which is what lets a caller pass a null in its place.
    switch (kind) {
        case rtl::varEmpty: return Variant();
        case rtl::varNull: return Variant::Null();
        case rtl::varBoolean:
            if (!v.is_boolean()) Fail(where, "true or false is expected, got " + Shown(v));
            return Variant(BoolOf(v));
        case rtl::varShortInt: return Variant(IntegerFromJson<int8_t>(v, where, "shortint"));
        case rtl::varByte: return Variant(IntegerFromJson<uint8_t>(v, where, "byte"));
        case rtl::varSmallint: return Variant(IntegerFromJson<int16_t>(v, where, "smallint"));
        case rtl::varWord: return Variant(IntegerFromJson<uint16_t>(v, where, "word"));
        case rtl::varInteger: return Variant(IntegerFromJson<int32_t>(v, where, "integer"));
        case rtl::varLongWord: return Variant(IntegerFromJson<uint32_t>(v, where, "longword"));
        case rtl::varInt64: return Variant(IntegerFromJson<int64_t>(v, where, "int64"));
        case rtl::varUInt64: return Variant(IntegerFromJson<uint64_t>(v, where, "uint64"));
        // A single was widened to a double when it was written; narrowing it here gives back the
        // same value.
        case rtl::varSingle: return Variant(static_cast<float>(FloatFromJson(v, where)));
        case rtl::varDouble: return Variant(FloatFromJson(v, where));
        case rtl::varCurrency:
            // Three forms are taken. Text such as "12.5" is exact; a whole number counts units, so
            // 5 becomes 50000 ten-thousandths; any other number goes through a double.
            if (v.is_string()) return Variant(CurrencyFromText(TextOf(v), where));
            if (v.is_number_integer()) {
                auto i = IntegerFromJson<int64_t>(v, where, "currency");
                // The range is tested in units, before the multiplication by 10000 that would
                // otherwise overflow a signed integer.
                if (i > std::numeric_limits<int64_t>::max() / 10000 || i < std::numeric_limits<int64_t>::min() / 10000)
                    Fail(where, "currency out of range: " + Shown(v));
                return Variant(rtl::Currency{i * 10000});
            }
            if (v.is_number()) return Variant(rtl::Currency::FromDouble(DoubleOf(v)));
            Fail(where, "a currency text is expected, got " + Shown(v));
        case rtl::varDate:
            if (v.is_string()) {
                const auto& s = TextOf(v);
                // The markers have to be tested before DateFromText, which would refuse them as
                // malformed. A JSON number is the day number itself, the form WriteScalarValue
                // produces.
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

// Nesting deeper than this is refused: the decoder recurses, and a body from
// outside must not be able to exhaust the stack.
constexpr int kMaxDepth = 64;
// Declared ahead because TaggedFromJson and this function call each other. depth counts the arrays
// entered so far; the message readers leave it at 0, and only the step into an array's elements
// raises it.
template <typename J>
Variant VariantFromJsonAt(const J& json, const std::string& where, int depth = 0);

template <typename J>
Variant TaggedFromJson(const J& json, const std::string& where, int depth) {
    auto t = FindIn(json, "type");
    if (!t || !t->is_string()) Fail(where, "a variant object needs a \"type\"");
    const std::string typeName = TextOf(*t);
    bool byRef = false;
    if (auto b = FindIn(json, "byref")) {
        if (!b->is_boolean()) Fail(Sub(where, "byref"), "true or false is expected");
        byRef = BoolOf(*b);
    }
    Variant out;
    if (typeName == "array") {
        int low = 0;
        // The parts of an array that may be left out default to a low bound of 0 and variant
        // elements, which is what a bare JSON array means as well.
        if (auto l = FindIn(json, "low")) low = IntegerFromJson<int32_t>(*l, Sub(where, "low"), "low bound");
        TVarType element = rtl::varVariant;
        if (auto e = FindIn(json, "elementType")) {
            if (!e->is_string() || !KindFromName(TextOf(*e), element))
                Fail(Sub(where, "elementType"), "unknown element type " + Shown(*e));
        }
        auto items = FindIn(json, "items");
        if (!items || !items->is_array()) Fail(where, "an array needs \"items\"");
        const auto count = static_cast<int64_t>(items->size());
        // Worked out in 64 bits: a low bound of 2147483647 with two items gives a high bound of
        // 2147483648, which would wrap in an int. No items give high = low - 1, an empty array.
        // The range test must come before the cast passed to VarArrayCreate.
        const int64_t high = static_cast<int64_t>(low) + count - 1;
        if (high > std::numeric_limits<int32_t>::max() || high < std::numeric_limits<int32_t>::min())
            Fail(where, "array bounds out of range");
        out = rtl::VarArrayCreate(low, static_cast<int>(high), element);
        // i counts the JSON items from 0, while the array is addressed from its own low bound:
        // with low 1 the first item goes to index 1. The path in an error message keeps the JSON
        // position.
        for (std::size_t i = 0; i < items->size(); ++i)
            out[low + static_cast<int>(i)] = VariantFromJsonAt((*items)[i], Index(Sub(where, "items"), i), depth + 1);
    } else {
        TVarType kind;
        if (!KindFromName(typeName, kind) || kind == rtl::varVariant) Fail(where, "unknown variant type \"" + typeName + "\"");
        if (IsTextKind(kind)) {
            // base64 is looked for first, so it wins if an object holds both it and a value. The
            // decoded bytes are taken as they are, since base64 is the way for text that is not
            // UTF-8.
            if (auto b64 = FindIn(json, "base64"))
                out = MakeText(kind, Base64Decode(RequireText(*b64, Sub(where, "base64"))));
            else if (auto v = FindIn(json, "value"))
                out = MakeText(kind, RequireText(*v, Sub(where, "value")));
            else
                Fail(where, "a text needs a \"value\" or \"base64\"");
        } else if (kind == rtl::varEmpty || kind == rtl::varNull) {
            out = ScalarFromJson(kind, J(), where);
        } else {
            auto v = FindIn(json, "value");
            if (!v) Fail(where, "a " + typeName + " needs a \"value\"");
            out = ScalarFromJson(kind, *v, Sub(where, "value"));
        }
    }
    // Set last, because each branch above assigns a new variant to out and would wipe the mark.
    out.SetByRef(byRef);
    return out;
}

template <typename J>
Variant VariantFromJsonAt(const J& json, const std::string& where, int depth) {
    // Tested before anything is read, so the recursion ends here. A value 64 arrays down is still
    // accepted, and one level more is refused.
    if (depth > kMaxDepth) Fail(where, "arrays nested more than " + std::to_string(kMaxDepth) + " deep");
    if (json.is_null()) return Variant::Null();
    if (json.is_boolean()) return Variant(BoolOf(json));
    // A bare whole number takes the first of integer, int64 and uint64 that can hold it: 7 is an
    // integer, 3000000000 an int64, and 2^63 a uint64.
    if (json.is_number_unsigned()) {
        auto u = UInt64Of(json);
        if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return Variant(static_cast<int32_t>(u));
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Variant(static_cast<int64_t>(u));
        return Variant(u);
    }
    if (json.is_number_integer()) {
        auto i = Int64Of(json);
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(i));
        return Variant(i);
    }
    // Has to follow the integer tests, as is_number is true for whole numbers too. What is left is
    // a number with a point, an exponent or too many digits, and it becomes a double.
    if (json.is_number()) return Variant(DoubleOf(json));
    if (json.is_string()) return Variant(std::string(TextOf(json)));
    if (json.is_array()) {
        std::vector<Variant> items;
        items.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) items.push_back(VariantFromJsonAt(json[i], Index(where, i), depth + 1));
        return rtl::VarArrayOf(items);
    }
    if (json.is_object()) return TaggedFromJson(json, where, depth);
    Fail(where, "not a variant: " + Shown(json));
}

// ---- provider cells ----------------------------------------------------------------

// The natural variant kind of a column's values; varEmpty when the column has
// none (its cells always travel tagged).
TVarType NaturalKind(data::TFieldType t) {
    using namespace data;
    // Asked by WriteCell and by the cell readers, so a cell may go untagged only where the reader
    // arrives at the same kind from the column alone. Changing a row changes what bare cells mean,
    // and both ends of the connection have to agree on it.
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

// In these columns a bare text is base64. ftOraClob is not among them: it holds text and travels
// as such.
bool IsBinaryColumn(data::TFieldType t) {
    using namespace data;
    return t == ftBlob || t == ftGraphic || t == ftBytes || t == ftVarBytes || t == ftTypedBinary || t == ftOraBlob;
}

void WriteCell(Writer& w, const Variant& cell, data::TFieldType type) {
    // Both have a form of their own that carries all it needs. CellFromJson hands objects and
    // arrays to the variant reader, so the column's type is not asked for.
    if (cell.IsArray() || cell.ByRef()) return WriteVariant(w, cell);
    const TVarType kind = cell.Type() & rtl::varTypeMask;
    if (kind == rtl::varNull) {
        w.Null();
        return;
    }
    const TVarType natural = NaturalKind(type);
    if (natural == rtl::varEmpty) return WriteVariant(w, cell);
    // A value of another kind must carry its tag: an integer 5 in a float column, written bare,
    // would come back as a double. An empty cell takes this way too and so stays distinct from
    // null.
    if (kind != natural) return WriteVariant(w, cell, true);
    if (kind == rtl::varUString) {
        std::string s = cell.AsString();
        // Done even when the bytes happen to be valid UTF-8, because the reader decodes every bare
        // text of such a column. In a text column, bytes that are not UTF-8 take the tagged form
        // below, which holds base64 under its own key.
        if (IsBinaryColumn(type)) return Text(w, Base64Encode(s));
        if (IsValidUtf8(s)) return Text(w, s);
        return WriteVariant(w, cell, true);
    }
    // Non-finite numbers come out as their marker texts, which the column's
    // decoder reads back as numbers.
    WriteScalarValue(w, cell, kind);
}

template <typename J>
Variant CellFromJson(const J& json, data::TFieldType type, const std::string& where) {
    // Undoes WriteCell in the same order: null first, then the forms that describe themselves, and
    // only then a bare value read by the column's kind. A column without a natural kind reads its
    // cells as plain variants.
    if (json.is_null()) return Variant::Null();
    if (json.is_object() || json.is_array()) return VariantFromJsonAt(json, where);
    const TVarType natural = NaturalKind(type);
    if (natural == rtl::varEmpty) return VariantFromJsonAt(json, where);
    if (natural == rtl::varUString && IsBinaryColumn(type)) return Variant(Base64Decode(RequireText(json, where)));
    return ScalarFromJson(natural, json, where);
}

// The member, never absent: a pointer (or optional view) to dereference.
template <typename J>
auto Member(const J& json, const char* key, const std::string& where) {
    // For an Rj the result is an optional returned by value. A caller that goes on using the
    // member keeps it in a variable, as ProviderAnswerFrom does with columns.
    auto m = FindIn(json, key);
    if (!m) Fail(where, std::string("\"") + key + "\" is missing");
    return m;
}

template <typename J>
void RequireObject(const J& json, const std::string& what) {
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
// The place in the table is the number of the enum value, used in both directions by
// FieldTypeToWire and FieldTypeFrom. The assertion notices a missing name but not two in the wrong
// order, so a new name goes exactly where the enum has it.
constexpr int kFieldTypeCount = static_cast<int>(sizeof kFieldTypeNames / sizeof kFieldTypeNames[0]);
static_assert(kFieldTypeCount == data::ftSingle + 1, "one wire name per field type");

constexpr const char* kParamTypeNames[] = {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"};
constexpr int kParamTypeCount = static_cast<int>(sizeof kParamTypeNames / sizeof kParamTypeNames[0]);
static_assert(kParamTypeCount == data::ptResult + 1, "one wire name per parameter type");


// ---- reading a message's text ------------------------------------------------------

// Passes the parser's events to the document while counting them, so that a
// message that nests too deep or holds too many values stops where it passes
// the limit, before it takes more memory.
class BoundedHandler {
public:
    BoundedHandler(rapidjson::Document& doc, const DecodeLimits& limits) : doc_(doc), limits_(limits) {}
    // Returning false stops the parser. Count comes first in each of these, so a value past the
    // limit is refused before the document stores it.
    bool Null() { return Count() && doc_.Null(); }
    bool Bool(bool b) { return Count() && doc_.Bool(b); }
    bool Int(int i) { return Count() && doc_.Int(i); }
    bool Uint(unsigned u) { return Count() && doc_.Uint(u); }
    bool Int64(int64_t i) { return Count() && doc_.Int64(i); }
    bool Uint64(uint64_t u) { return Count() && doc_.Uint64(u); }
    bool Double(double d) { return Count() && doc_.Double(d); }
    // Numbers arrive as their text (see kFlags) and are converted here: the
    // parser's own conversion of this release read a zero with an exponent
    // ("0E40") as a huge number and refused "0.0e400".
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        if (!Count()) return false;
        const char* end = s + n;
        // Without a point or an exponent the number is whole. -5 is stored as Int, -3000000000 as
        // Int64 and 4000000000 as Uint; a run of twenty nines is out of range for from_chars and
        // goes on to the double below.
        if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            // A whole number takes the smallest of the parser's integer kinds.
            if (*s == '-') {
                int64_t v = 0;
                auto r = std::from_chars(s, end, v);
                if (r.ec == std::errc() && r.ptr == end)
                    return v >= std::numeric_limits<int32_t>::min() ? doc_.Int(static_cast<int>(v)) : doc_.Int64(v);
            } else {
                uint64_t v = 0;
                auto r = std::from_chars(s, end, v);
                if (r.ec == std::errc() && r.ptr == end)
                    return v <= std::numeric_limits<uint32_t>::max() ? doc_.Uint(static_cast<unsigned>(v))
                                                                     : doc_.Uint64(v);
            }
            // Beyond 64 bits: a double, as below.
        }
        // Correctly rounded, and with the point whatever the process's locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // strtod_l reads up to a terminator, while the parser gives a start and a length; the copy
        // supplies the terminator.
        const std::string text(s, n);
        const double d = strtod_l(text.c_str(), nullptr, c);
        // A number such as 1e999 becomes infinity, which a JSON number cannot mean, so it is
        // refused. One too small for a double, such as 1e-999, becomes 0 and is kept.
        if (!std::isfinite(d)) {
            refusal_ = "malformed JSON: Number too big to be stored in double.";
            return false;
        }
        return doc_.Double(d);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return Count() && doc_.String(s, n, copy); }
    // Keys are not counted. An object with three plain members counts as four values: itself and
    // the three.
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool StartObject() { return Count() && Enter() && doc_.StartObject(); }
    // Takes back the step that StartObject made, so depth_ is the number of arrays and objects
    // open at this point, not the number seen.
    bool EndObject(rapidjson::SizeType n) {
        --depth_;
        return doc_.EndObject(n);
    }
    bool StartArray() { return Count() && Enter() && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth_;
        return doc_.EndArray(n);
    }
    const std::string& Refusal() const { return refusal_; }

private:
    bool Count() {
        // MaxValues itself is still allowed; the next value is refused. The reason is kept in
        // refusal_, because all the parser can report is that it was stopped.
        if (++values_ <= limits_.MaxValues) return true;
        refusal_ = "the message holds more than " + std::to_string(limits_.MaxValues) + " values";
        return false;
    }
    bool Enter() {
        if (++depth_ <= limits_.MaxDepth) return true;
        refusal_ = "the message nests more than " + std::to_string(limits_.MaxDepth) + " deep";
        return false;
    }
    rapidjson::Document& doc_;
    const DecodeLimits& limits_;
    std::size_t values_ = 0;
    int depth_ = 0;
    std::string refusal_;
};

// Feeds the parser's events to the document (RapidJSON's Populate protocol).
struct BoundedParse {
    std::string_view text;
    const DecodeLimits& limits;
    std::string error;
    // Makes the checks that the parser leaves out, then parses. On false, error says why, and the
    // constructor of WireDocument raises it. The byte positions in the messages do not count a
    // byte-order mark that was read past.
    bool operator()(BoundedHandler& h) {
        // A byte-order mark before the text is read past, as JSON readers do.
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
        // The whole text is UTF-8 (so every text in it is) and holds no NUL,
        // which the parser's stream takes for the end.
        const std::string terminated(text);
        if (!IsValidUtf8(terminated)) {
            error = "malformed JSON: the text is not valid UTF-8";
            return false;
        }
        // Control characters: only blanks between values, none unescaped in
        // a text. RapidJSON 1.1 lets them through in texts, and its stream
        // takes a NUL for the end.
        bool inText = false;
        // A small scan that knows only whether it stands inside a text. The bytes of characters
        // beyond ASCII are all 0x80 or above, so none of them can be taken for a quote, a
        // backslash or a control character.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (inText) {
                // Skips the byte after a backslash, so that an escaped quote does not end the
                // text: in "a\"b" the text runs on to the last quote. Without this, the scan would
                // be inside out for the rest of the message.
                if (c == '\\') ++i;
                else if (c == '"') inText = false;
                else if (c < 0x20) {
                    error = "malformed JSON: a control character in a text at byte " + std::to_string(i);
                    return false;
                }
            } else if (c == '"') {
                inText = true;
            } else if (c < 0x20 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                error = "malformed JSON: a control character at byte " + std::to_string(i);
                return false;
            }
        }
        // The stream reads until a terminator, which a string_view need not have. terminated
        // supplies it and lives until the parsing is over.
        rapidjson::StringStream in(terminated.c_str());
        rapidjson::Reader reader;
        // Iterative: the stack does not grow with the nesting; numbers as
        // their text, converted exactly by the handler.
        constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
        rapidjson::ParseResult r = reader.Parse<kFlags>(in, h);
        if (!r.IsError()) return true;
        // When the handler stopped the parse, the parser's own code says only that it was
        // terminated, so the handler's reason comes first.
        if (!h.Refusal().empty())
            error = h.Refusal();
        else
            error = std::string("malformed JSON: ") + rapidjson::GetParseError_En(r.Code()) + " at byte " +
                    std::to_string(r.Offset());
        return false;
    }
};

}  // namespace

// The values of a message live in a pool that starts in the document itself
// and grows in small steps: a message of a few hundred bytes takes no heap
// chunk of the pool's default 64 KB (fresh pages, faulted in on every message).
struct WireDocument::Parsed {
    // The order of the members matters: the pool works in Start and the document in the pool, so
    // they are built from top to bottom and taken down in reverse. A Parsed must stay where it is,
    // as the pool points into it; WireDocument holds it by pointer, and a move hands over that
    // pointer alone.
    alignas(std::max_align_t) char Start[2048];
    rapidjson::MemoryPoolAllocator<> Pool{Start, sizeof Start, 16384};
    rapidjson::Document Doc{&Pool, 256};
};

WireDocument::WireDocument(std::string_view text, const DecodeLimits& limits) : parsed_(std::make_unique<Parsed>()) {
    BoundedParse parse{text, limits, {}};
    // Populate hands the document's own handler to the generator; ours wraps it.
    struct Generator {
        BoundedParse& parse;
        const DecodeLimits& limits;
        bool operator()(rapidjson::Document& doc) {
            BoundedHandler h(doc, limits);
            return parse(h);
        }
    } generator{parse, limits};
    parsed_->Doc.Populate(generator);
    // Populate does not tell whether the generator succeeded, so a text in error is the sign of
    // failure. Throwing here frees parsed_, and no half-read document gets out.
    if (!parse.error.empty()) throw rtl::EConvertError(parse.error);
}

// These are defaulted here and not in the class because deleting a Parsed needs its full
// definition, which stands just above.
WireDocument::~WireDocument() = default;
WireDocument::WireDocument(WireDocument&&) noexcept = default;
WireDocument& WireDocument::operator=(WireDocument&&) noexcept = default;

namespace {

// The view points into the document that p holds. p must not be null, so a WireDocument that has
// been moved from cannot be read.
const Rj Root(const std::unique_ptr<WireDocument::Parsed>& p) { return Rj(p->Doc); }

// ---- messages, over either kind of document ----------------------------------------------

template <typename J>
data::TFieldType FieldTypeFrom(const J& json) {
    // Accepts a name from the table, matched exactly, or its number: "ftInteger" and 3 mean the
    // same type. The writers send names.
    if (json.is_string()) {
        const auto& s = TextOf(json);
        for (int i = 0; i < kFieldTypeCount; ++i)
            if (s == kFieldTypeNames[i]) return static_cast<data::TFieldType>(i);
        throw rtl::EConvertError("unknown field type \"" + std::string(s) + "\"");
    }
    if (json.is_number_integer()) {
        auto i = Int64Of(json);
        if (i >= 0 && i < kFieldTypeCount) return static_cast<data::TFieldType>(i);
    }
    throw rtl::EConvertError("unknown field type " + Shown(json));
}

template <typename J>
data::TParamType ParamTypeFrom(const J& json) {
    // The same two forms as for field types: "ptInput" and 1 mean the same. A number outside the
    // table is refused before the cast to the enum.
    if (json.is_string()) {
        const auto& s = TextOf(json);
        for (int i = 0; i < kParamTypeCount; ++i)
            if (s == kParamTypeNames[i]) return static_cast<data::TParamType>(i);
        throw rtl::EConvertError("unknown parameter type \"" + std::string(s) + "\"");
    }
    if (json.is_number_integer()) {
        auto i = Int64Of(json);
        if (i >= 0 && i < kParamTypeCount) return static_cast<data::TParamType>(i);
    }
    throw rtl::EConvertError("unknown parameter type " + Shown(json));
}

template <typename J>
CallRequest CallRequestFrom(const J& json) {
    RequireObject(json, "a call request");
    CallRequest out;
    out.Method = RequireText(*Member(json, "method", ""), "method");
    if (out.Method.empty()) Fail("method", "the method name is empty");
    // A call without "args" is one without arguments, while a missing or empty method is an error.
    // Each argument gets its position as its path, so a message can point to "args[2]".
    if (auto args = FindIn(json, "args")) {
        if (!args->is_array()) Fail("args", "an array is expected");
        out.Args.reserve(args->size());
        for (std::size_t i = 0; i < args->size(); ++i) out.Args.push_back(VariantFromJsonAt((*args)[i], Index("args", i)));
    }
    return out;
}

template <typename J>
CallAnswer CallAnswerFrom(const J& json) {
    RequireObject(json, "a call answer");
    CallAnswer out;
    // A missing result leaves the answer's default in place. The by-reference values and the
    // session token may be missing as well.
    if (auto r = FindIn(json, "result")) out.Result = VariantFromJsonAt(*r, "result");
    if (auto b = FindIn(json, "byRef")) {
        if (!b->is_object()) Fail("byRef", "an object is expected");
        ForEachMember(*b, [&](const std::string& key, const auto& value) {
            std::size_t index = 0;
            // The whole key must be a number: "1" passes, while "", "-1" and "1x" are refused.
            // Whether the call has such an argument cannot be told here; ApplyCallAnswer checks it
            // against the caller's list.
            auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
            if (key.empty() || ec != std::errc() || p != key.data() + key.size())
                Fail("byRef", "\"" + key + "\" is not an argument index");
            out.ByRefArgs.emplace_back(index, VariantFromJsonAt(value, "byRef." + key));
        });
    }
    if (auto s = FindIn(json, "session")) out.Session = RequireText(*s, "session");
    return out;
}

template <typename J>
data::ProviderRequest ProviderRequestFrom(const J& json) {
    RequireObject(json, "a provider request");
    data::ProviderRequest out;
    out.ProviderName = RequireText(*Member(json, "provider", ""), "provider");
    if (out.ProviderName.empty()) Fail("provider", "the provider name is empty");
    // A null counts as missing here and for the parameters, so a client may send either. The
    // provider's name has no such freedom.
    if (auto c = FindIn(json, "commandText"); c && !c->is_null()) out.CommandText = RequireText(*c, "commandText");
    if (auto ps = FindIn(json, "params"); ps && !ps->is_null()) {
        if (!ps->is_array()) Fail("params", "an array is expected");
        out.Params.reserve(ps->size());
        for (std::size_t i = 0; i < ps->size(); ++i) {
            const std::string where = Index("params", i);
            const auto& p = (*ps)[i];
            if (!p.is_object()) Fail(where, "a parameter must be an object");
            data::ProviderParam param;
            param.Name = RequireText(*Member(p, "name", where), Sub(where, "name"));
            if (auto t = FindIn(p, "dataType")) param.DataType = FieldTypeFrom(*t);
            if (auto t = FindIn(p, "paramType")) param.ParamType = ParamTypeFrom(*t);
            // A parameter without a value becomes Null, not empty. Missing types keep the defaults
            // of ProviderParam.
            if (auto v = FindIn(p, "value"))
                param.Value = VariantFromJsonAt(*v, Sub(where, "value"));
            else
                param.Value = Variant::Null();
            out.Params.push_back(std::move(param));
        }
    }
    return out;
}

// The common cells read straight (no place to name: they cannot fail);
// nullopt sends the cell through the full reading.
template <typename J>
std::optional<Variant> PlainCell(const J& cell, data::TFieldType type) {
    if (cell.is_null()) return Variant::Null();
    // Only bare forms that need no more than a test and a conversion are handled. A date given as
    // text, a marker such as "NaN" or a tagged object falls out of the switch and is read by
    // CellFromJson, which also raises the errors.
    switch (NaturalKind(type)) {
        case rtl::varDouble:
            if (cell.is_number()) return Variant(DoubleOf(cell));
            break;
        case rtl::varDate:
            if (cell.is_number()) return Variant(rtl::TDateTime(DoubleOf(cell)));
            break;
        case rtl::varInteger:
            if (cell.is_number_integer()) {
                const int64_t i = Int64Of(cell);
                if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
                    return Variant(static_cast<int32_t>(i));
            }
            break;
        case rtl::varSmallint:
            if (cell.is_number_integer()) {
                const int64_t i = Int64Of(cell);
                if (i >= std::numeric_limits<int16_t>::min() && i <= std::numeric_limits<int16_t>::max())
                    return Variant(static_cast<int16_t>(i));
            }
            break;
        case rtl::varUString:
            if (cell.is_string() && !IsBinaryColumn(type)) return Variant(std::string(TextOf(cell)));
            break;
        default: break;
    }
    // Means "not read here" and is not the same as the Null variant returned above, which is a
    // finished cell.
    return std::nullopt;
}

template <typename J>
data::ProviderAnswer ProviderAnswerFrom(const J& json) {
    RequireObject(json, "a provider answer");
    data::ProviderAnswer out;
    // The columns have to be read before the rows, since their number fixes the length of a row
    // and their types decide how its cells are read.
    const auto columns = Member(json, "columns", "");
    if (!columns->is_array()) Fail("columns", "an array is expected");
    for (std::size_t i = 0; i < columns->size(); ++i) {
        const std::string where = Index("columns", i);
        const auto& c = (*columns)[i];
        if (!c.is_object()) Fail(where, "a column must be an object");
        data::ProviderColumn col;
        col.Name = RequireText(*Member(c, "name", where), Sub(where, "name"));
        col.DataType = FieldTypeFrom(*Member(c, "dataType", where));
        if (auto s = FindIn(c, "size")) col.Size = IntegerFromJson<int32_t>(*s, Sub(where, "size"), "size");
        if (auto f = FindIn(c, "fixedChar")) {
            if (!f->is_boolean()) Fail(Sub(where, "fixedChar"), "true or false is expected");
            col.FixedChar = BoolOf(*f);
        }
        out.Columns.push_back(std::move(col));
    }
    if (auto rows = FindIn(json, "rows")) {
        if (!rows->is_array()) Fail("rows", "an array is expected");
        out.Rows.reserve(rows->size());
        for (std::size_t r = 0; r < rows->size(); ++r) {
            const auto& row = (*rows)[r];
            // The loop below takes the column's type by the cell's position, so a row of another
            // length must not get past this point.
            if (!row.is_array() || row.size() != out.Columns.size())
                Fail(Index("rows", r), "a row must be an array of " + std::to_string(out.Columns.size()) + " values");
            std::vector<Variant> cells;
            cells.reserve(row.size());
            for (std::size_t c = 0; c < row.size(); ++c) {
                // The cell's place is only spelled out when it is needed.
                const auto& cell = row[c];
                if (std::optional<Variant> quick = PlainCell(cell, out.Columns[c].DataType)) {
                    cells.push_back(std::move(*quick));
                    continue;
                }
                cells.push_back(CellFromJson(cell, out.Columns[c].DataType, Index(Index("rows", r), c)));
            }
            out.Rows.push_back(std::move(cells));
        }
    }
    return out;
}

template <typename J>
bool IsErrorAnswerOf(const J& json) {
    // Answers false for anything that is not an object instead of raising, because
    // HttpAppServer::Post asks it about whatever JSON arrived. {"error":"text"} is not an error
    // answer: the member must be an object.
    if (!json.is_object()) return false;
    auto e = FindIn(json, "error");
    return e && e->is_object();
}

template <typename J>
ErrorAnswer ErrorAnswerFrom(const J& json) {
    if (!IsErrorAnswerOf(json)) throw rtl::EConvertError("not an error answer: " + Shown(json));
    const auto e = FindIn(json, "error");
    ErrorAnswer out;
    // Lenient on purpose of the message: a class or text that is missing or of the wrong type is
    // passed over, so that what did arrive still reaches the user. Only a help context outside 32
    // bits raises.
    if (auto c = FindIn(*e, "class"); c && c->is_string()) out.Class = TextOf(*c);
    if (auto m = FindIn(*e, "message"); m && m->is_string()) out.Message = TextOf(*m);
    if (auto h = FindIn(*e, "helpContext"); h && h->is_number_integer())
        out.HelpContext = IntegerFromJson<int32_t>(*h, "error.helpContext", "help context");
    return out;
}

// ---- writing messages ------------------------------------------------------------

// Every object's keys in the order of their names, as this format has always
// been written.
void WriteCallRequest(Writer& w, const CallRequest& request) {
    CheckText(request.Method, "the method name");
    w.StartObject();
    Key(w, "args");
    w.StartArray();
    // Arguments keep their by-reference marks here, which is how the server learns whose values to
    // send back.
    for (const auto& a : request.Args) WriteVariant(w, a);
    w.EndArray();
    Key(w, "method");
    Text(w, request.Method);
    w.EndObject();
}

void WriteCallAnswer(Writer& w, const CallAnswer& answer) {
    if (!answer.Session.empty()) CheckText(answer.Session, "the session token");
    std::vector<std::pair<std::string, const Variant*>> byRef;
    // The indexes become keys, so they are sorted as texts: "10" comes before "2". The pointers
    // refer to the answer's own values and are used only while it is at hand.
    for (const auto& [index, value] : answer.ByRefArgs) byRef.emplace_back(std::to_string(index), &value);
    std::stable_sort(byRef.begin(), byRef.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.StartObject();
    Key(w, "byRef");
    w.StartObject();
    for (std::size_t i = 0; i < byRef.size(); ++i) {
        // One value per index: the last one given, as a map keeps it.
        if (i + 1 < byRef.size() && byRef[i + 1].first == byRef[i].first) continue;
        Key(w, byRef[i].first.c_str());
        // A copy, because the answer is const and the mark has to be cleared. With the mark set,
        // even a plain integer would be written as an object.
        Variant plain = *byRef[i].second;
        plain.SetByRef(false);  // the client knows its own by-reference arguments
        WriteVariant(w, plain);
    }
    w.EndObject();
    Key(w, "result");
    WriteVariant(w, answer.Result);
    if (!answer.Session.empty()) {
        Key(w, "session");
        Text(w, answer.Session);
    }
    w.EndObject();
}

void WriteProviderRequest(Writer& w, const data::ProviderRequest& request) {
    // Checked before the first byte is written, since Text passes on whatever it gets. The values
    // of the parameters need no such check: WriteVariant has the base64 form for them.
    CheckText(request.ProviderName, "the provider name");
    CheckText(request.CommandText, "the command text");
    w.StartObject();
    Key(w, "commandText");
    Text(w, request.CommandText);
    Key(w, "params");
    w.StartArray();
    for (const auto& p : request.Params) {
        CheckText(p.Name, "a parameter name");
        w.StartObject();
        Key(w, "dataType");
        Text(w, FieldTypeToWire(p.DataType));
        Key(w, "name");
        Text(w, p.Name);
        Key(w, "paramType");
        Text(w, ParamTypeToWire(p.ParamType));
        Key(w, "value");
        WriteVariant(w, p.Value);
        w.EndObject();
    }
    w.EndArray();
    Key(w, "provider");
    Text(w, request.ProviderName);
    w.EndObject();
}

void WriteProviderAnswer(Writer& w, const data::ProviderAnswer& answer) {
    for (const auto& c : answer.Columns) CheckText(c.Name, "a column name");
    w.StartObject();
    Key(w, "columns");
    w.StartArray();
    for (const auto& c : answer.Columns) {
        w.StartObject();
        Key(w, "dataType");
        Text(w, FieldTypeToWire(c.DataType));
        Key(w, "fixedChar");
        w.Bool(c.FixedChar);
        Key(w, "name");
        Text(w, c.Name);
        Key(w, "size");
        w.Int(c.Size);
        w.EndObject();
    }
    w.EndArray();
    Key(w, "rows");
    w.StartArray();
    for (std::size_t r = 0; r < answer.Rows.size(); ++r) {
        const auto& row = answer.Rows[r];
        // The reader refuses a row of the wrong length, and the loop below indexes the columns by
        // cell, so the mismatch is raised here with the row's number. What was already written is
        // dropped with the buffer in Written.
        if (row.size() != answer.Columns.size())
            throw rtl::EConvertError("row " + std::to_string(r) + " has " + std::to_string(row.size()) +
                                     " values for " + std::to_string(answer.Columns.size()) + " columns");
        w.StartArray();
        for (std::size_t c = 0; c < row.size(); ++c) WriteCell(w, row[c], answer.Columns[c].DataType);
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
}

void WriteErrorAnswer(Writer& w, const ErrorAnswer& error) {
    w.StartObject();
    Key(w, "error");
    w.StartObject();
    Key(w, "class");
    // An error's texts are mended, not refused: a second error raised while reporting the first
    // would hide it. A help context of 0 is left out of the message.
    Text(w, SanitizeUtf8(error.Class));
    if (error.HelpContext != 0) {
        Key(w, "helpContext");
        w.Int(error.HelpContext);
    }
    Key(w, "message");
    Text(w, SanitizeUtf8(error.Message));
    w.EndObject();
    w.EndObject();
}

template <typename T, typename F>
std::string Written(const T& value, F write) {
    // The buffer is local, so if write raises halfway the caller gets the exception and no part of
    // a message.
    rapidjson::StringBuffer b;
    Writer w(b);
    write(w, value);
    return std::string(b.GetString(), b.GetSize());
}

}  // namespace

// ---- public: messages as text ---------------------------------------------------------

std::string EncodeCallRequest(const CallRequest& r) { return Written(r, WriteCallRequest); }
std::string EncodeCallAnswer(const CallAnswer& a) { return Written(a, WriteCallAnswer); }
std::string EncodeProviderRequest(const data::ProviderRequest& r) { return Written(r, WriteProviderRequest); }
std::string EncodeProviderAnswer(const data::ProviderAnswer& a) { return Written(a, WriteProviderAnswer); }
std::string EncodeErrorAnswer(const ErrorAnswer& e) { return Written(e, WriteErrorAnswer); }
// The lambda is needed because WriteVariant takes a third argument with a default, and a default
// does not come along when a function is passed as a value.
std::string EncodeVariant(const Variant& v) {
    return Written(v, [](Writer& w, const Variant& x) { WriteVariant(w, x); });
}

// These methods only read the parsed document, so several can be used on one message, as
// HttpAppServer::Post does when it asks IsError before the document is decoded as an answer.
bool WireDocument::IsError() const { return IsErrorAnswerOf(Root(parsed_)); }
ErrorAnswer WireDocument::AsErrorAnswer() const { return ErrorAnswerFrom(Root(parsed_)); }
CallRequest WireDocument::AsCallRequest() const { return CallRequestFrom(Root(parsed_)); }
CallAnswer WireDocument::AsCallAnswer() const { return CallAnswerFrom(Root(parsed_)); }
data::ProviderRequest WireDocument::AsProviderRequest() const { return ProviderRequestFrom(Root(parsed_)); }
data::ProviderAnswer WireDocument::AsProviderAnswer() const { return ProviderAnswerFrom(Root(parsed_)); }
Variant WireDocument::AsVariant() const { return VariantFromJsonAt(Root(parsed_), ""); }

// The document lasts only for this statement. That is enough, as the decoders copy every text and
// value into the result.
CallRequest DecodeCallRequest(std::string_view text, const DecodeLimits& limits) {
    return WireDocument(text, limits).AsCallRequest();
}
CallAnswer DecodeCallAnswer(std::string_view text, const DecodeLimits& limits) {
    return WireDocument(text, limits).AsCallAnswer();
}
data::ProviderRequest DecodeProviderRequest(std::string_view text, const DecodeLimits& limits) {
    return WireDocument(text, limits).AsProviderRequest();
}
data::ProviderAnswer DecodeProviderAnswer(std::string_view text, const DecodeLimits& limits) {
    return WireDocument(text, limits).AsProviderAnswer();
}

// ---- public: variants --------------------------------------------------------

Json VariantToJson(const Variant& value) { return ParseJson(EncodeVariant(value)); }

// With an empty path a message names the place from the value itself, such as "[2]" for the third
// item of an array.
Variant VariantFromJson(const Json& json) { return VariantFromJsonAt(json, ""); }

// ---- public: calls -------------------------------------------------------------------

Json CallRequestToJson(const CallRequest& request) { return ParseJson(EncodeCallRequest(request)); }

CallRequest CallRequestFromJson(const Json& json) { return CallRequestFrom(json); }

Json CallAnswerToJson(const CallAnswer& answer) { return ParseJson(EncodeCallAnswer(answer)); }

CallAnswer CallAnswerFromJson(const Json& json) { return CallAnswerFrom(json); }

// Keeps the marks in a list of their own, so that MakeCallAnswer goes by how each argument came
// in, whatever the values carry after the call.
std::vector<bool> ByRefFlags(const std::vector<Variant>& args) {
    std::vector<bool> flags;
    flags.reserve(args.size());
    for (const auto& a : args) flags.push_back(a.ByRef());
    return flags;
}

CallAnswer MakeCallAnswer(Variant result, const std::vector<Variant>& argsAfter, const std::vector<bool>& passedByRef) {
    CallAnswer out;
    out.Result = std::move(result);
    // Stops at the shorter list, so an argument without a recorded flag is not sent. With flags
    // false, true and values 3, 8 the answer carries index 1 with the value 8.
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
        // The assignment replaces the mark along with the value, and WriteCallAnswer cleared it
        // before sending. It is set again so that the same list can be used for another call;
        // otherwise the next answer for this argument would be refused as passed by value.
        args[index] = value;
        args[index].SetByRef(true);
    }
}

// ---- public: providers ----------------------------------------------------------------

Json ProviderRequestToJson(const data::ProviderRequest& request) { return ParseJson(EncodeProviderRequest(request)); }

data::ProviderRequest ProviderRequestFromJson(const Json& json) { return ProviderRequestFrom(json); }

Json ProviderAnswerToJson(const data::ProviderAnswer& answer) { return ParseJson(EncodeProviderAnswer(answer)); }

data::ProviderAnswer ProviderAnswerFromJson(const Json& json) { return ProviderAnswerFrom(json); }

// ---- public: errors -------------------------------------------------------------------

bool IsErrorAnswer(const Json& json) { return IsErrorAnswerOf(json); }

Json ErrorAnswerToJson(const ErrorAnswer& error) { return ParseJson(EncodeErrorAnswer(error)); }

ErrorAnswer ErrorAnswerFromJson(const Json& json) { return ErrorAnswerFrom(json); }

// The names are those that RaiseErrorAnswer compares on the other side, so a class added here
// needs a line there, placed before any class it derives from. A std::bad_alloc goes out as
// EOutOfMemory, and what fits no line as "Exception".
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
    // Only the runtime's own exceptions have a help context. For other standard exceptions the
    // answer keeps its default.
    if (auto r = dynamic_cast<const rtl::Exception*>(&e)) out.HelpContext = r->HelpContext;
    return out;
}

namespace {
template <typename E>
[[noreturn]] void Throw(const ErrorAnswer& error) {
    // Throws an object of exactly the class E, so a handler for that class or one of its bases
    // catches it as if the error had been raised locally.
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
    // Reached when the class name is unknown or empty, since each Throw above leaves the function.
    // The text and the help context survive; only the class is reduced to the base.
    Throw<rtl::Exception>(error);
}

// ---- public: text helpers -----------------------------------------------------------------

Json ParseJson(const std::string& text) {
    // The JSON library takes a NUL for the end of the text and would read
    // "{...}\0anything" as the object alone.
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        throw rtl::EConvertError("malformed JSON: a NUL byte at byte " + std::to_string(nul));
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {  // a syntax fault, or a number beyond a double
        throw rtl::EConvertError(std::string("malformed JSON: ") + e.what());
    }
}

std::string DumpJson(const Json& json) {
    try {
        // nlohmann raises a type_error when a text in the value is not valid UTF-8. It is turned
        // into EConvertError, so that callers need not know the library's exceptions.
        return json.dump();
    } catch (const Json::type_error& e) {
        throw rtl::EConvertError(std::string("cannot write JSON: ") + e.what());
    }
}

std::string FieldTypeToWire(data::TFieldType type) {
    const int i = static_cast<int>(type);
    // The value may have been cast from any integer, so it is checked before it is used as an
    // index into the table.
    if (i < 0 || i >= kFieldTypeCount) throw rtl::EConvertError("unknown field type " + std::to_string(i));
    return kFieldTypeNames[i];
}

data::TFieldType FieldTypeFromWire(const Json& json) { return FieldTypeFrom(json); }

std::string ParamTypeToWire(data::TParamType type) {
    const int i = static_cast<int>(type);
    if (i < 0 || i >= kParamTypeCount) throw rtl::EConvertError("unknown parameter type " + std::to_string(i));
    return kParamTypeNames[i];
}

data::TParamType ParamTypeFromWire(const Json& json) { return ParamTypeFrom(json); }

// ---- public: UTF-8 and base64 -------------------------------------------------------------

bool IsValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            // Every byte beyond ASCII has its top bit set, and the mask picks out that bit of all
            // eight at once. Any hit sends the block to the byte-by-byte path below; after each
            // character the fast path is tried again. memcpy allows the read at any alignment.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        uint32_t cp;
        // The first byte gives the length and the top bits of the code point. C0 and C1 are left
        // out because they could only start overlong forms, 80 to BF are continuation bytes, and
        // F5 upwards would lie past the last code point.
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
        // Each continuation byte must look like 10xxxxxx and adds six bits. C3 A9 starts with 3
        // and becomes 3 * 64 + 0x29 = 0xE9. ED A0 80 also has the right shape, but it adds up to
        // 0xD800, a surrogate, and is refused below.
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
    // Three bytes make 24 bits, written as four groups of six: "Man" is 0x4D616E, which splits
    // into 19, 22, 5 and 46 and gives "TWFu". The loop stops when fewer than three bytes are left.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "=". "M" is 0x4D0000
    // here, with groups 19 and 16, and becomes "TQ==". An input whose length is a multiple of
    // three needs no padding.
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
    // The length has to be a multiple of four, so unpadded text is refused, and blanks or line
    // breaks are not skipped either. An empty text gives an empty result.
    if (text.size() % 4 != 0) throw rtl::EConvertError("malformed base64 text (length " + std::to_string(text.size()) + ")");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        // Padding counts only in the last group. A "=" anywhere else has no value in the table and
        // is refused as malformed.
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
            // A padded place adds a zero, so the real bits end up where a full group has them.
            // "TQ==" gives 19, 16, 0, 0 and thus 0x4D0000; with pad at 2 only the first byte, "M",
            // is written out.
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace remote

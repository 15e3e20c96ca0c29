/*
 * Conversions between numbers and text, UTF-8 text routines and file path helpers with the rules
 * of the Delphi runtime. Floating point output runs through ToDecimal, which turns a double into
 * decimal digits and a point position; RoundTo, GeneralFloat and the picture code then work on
 * digits alone. FormatFloat splits its pattern into sections, analyses the chosen one and renders
 * the digits through it. The Ansi text functions go through Decode and Encode, and positions and
 * lengths count characters, not bytes. Most conversions come as a Try function that reports
 * failure, with throwing or defaulting functions built on it.
 */
#include "platform/rtl/SysUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/Exceptions.h"

namespace rtl {

namespace {

// ---- decimal digits of a double -----------------------------------------

// The value's magnitude as significant digits and the count of digits
// before the decimal point (may be <= 0 or beyond the digits).
struct Decimal {
    std::string digits;  // no leading zeros; "" for zero
    int point = 0;
    bool negative = false;
};

// The value equals 0.digits times ten to the power of point: 1234.5 gives "12345" with point 4,
// and 0.05 gives "5" with point -1.
Decimal ToDecimal(double v, int significant = 15) {
    Decimal d;
    // Negative zero counts as plain zero, so it never gets a sign.
    d.negative = std::signbit(v) && v != 0.0;
    v = std::fabs(v);
    if (v == 0.0) return d;
    char buf[64];
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 comes out as 3.00000000000000e-01 and
    // ends as the single digit "3".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    for (size_t i = 0; i < e; ++i) {
        if (s[i] != '.') d.digits += s[i];
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    d.point = exp10 + 1;
    return d;
}

// Rounds half away from zero to the given number of decimals and returns the
// integer digits ("" for none) and exactly `decimals` fraction digits.
void RoundTo(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart) {
    std::string digits = d.digits;
    int point = d.point;
    // The number of digits that survive. For 2.345 with two decimals, point 1 gives keep 3; the
    // next digit is '5', so "234" becomes "235" and the result is "2" and "35".
    int keep = point + decimals;
    // Below zero, even the first digit lies past the place that decides the rounding, so the value
    // becomes zero: 0.05 with no decimals has keep -1.
    if (digits.empty() || keep < 0) {
        digits.clear();
        point = 0;
    } else if (keep < static_cast<int>(digits.size())) {
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[i];
            } else {
                // The carry ran past the first digit. 9.99 with one decimal goes from "99" to "00"
                // to "100" with point 2, giving "10" and "0". With keep 0, as for 0.5 with no
                // decimals, this is also the step that produces "1".
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
    }
    intPart.clear();
    fracPart.clear();
    for (int i = 0; i < point; ++i) intPart += i < static_cast<int>(digits.size()) ? digits[i] : '0';
    for (int i = point; i < point + decimals; ++i) {
        // Places before the first digit or after the last one read as zero: 0.05 has point -1, so
        // its two decimals are '0' and '5'.
        fracPart += (i >= 0 && i < static_cast<int>(digits.size())) ? digits[i] : '0';
    }
    // strip leading zeros of the integer part
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

bool AllZero(const std::string& a, const std::string& b) {
    return a.find_first_not_of('0') == std::string::npos && b.find_first_not_of('0') == std::string::npos;
}

std::string Group(const std::string& digits, const std::string& sep) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        // A separator follows a digit when the count of digits still to come is a multiple of
        // three: "1234567" becomes "1,234,567" with a comma.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// Control characters count as blanks. The cast matters: with a signed char, the bytes of non-ASCII
// characters would be negative and be taken for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string NotFloat(const std::string& t) { return "'" + t + "' is not a valid floating point value"; }
std::string NotInt(const std::string& t) { return "'" + t + "' is not a valid integer value"; }

// ---- UTF-8 -------------------------------------------------------------

// Byte offset of the character with 0-based index `chars` (or s.size()).
size_t ByteOffset(std::string_view s, int chars) {
    // One step takes a byte and the continuation bytes (10xxxxxx) after it, so the offset never
    // falls inside a well-formed character.
    size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

// A bad lead byte or a broken sequence yields U+FFFD and moves on by one byte only, so decoding
// picks up again at the next good character. E2 82 at the end of the text thus gives two U+FFFD.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += U'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) { out += U'\uFFFD'; ++i; continue; }
        out += cp;
        i += extra + 1;
    }
    return out;
}

// Writes one to four bytes by the size of the code point: U+00E9 becomes C3 A9 and U+20AC becomes
// E2 82 AC.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Covers ASCII, Latin-1 and Latin Extended-A; letters of other scripts pass unchanged, so
// comparisons built on this see their case. The excluded code points have no partner that the
// offset or pair rule would find.
char32_t UpperLatin(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs: upper at even (or odd in 0x139..0x148, 0x179..0x17E)
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Where capitals are even, an odd letter steps down, 0x101 to 0x100; in the two odd ranges
        // an even one does, 0x13A to 0x139.
        if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
    }
    return c;
}

char32_t LowerLatin(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Must come before the pair rule, which would turn 0x178 into 0x179.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    }
    return c;
}

// ---- picture formats -------------------------------------------------

// One section of a FormatFloat picture, analysed.
struct Picture {
    // Still holds the quotes and literals, since Render walks it again.
    std::string text;
    int intPlaceholders = 0;   // '0' and '#' before the decimal point
    int minInt = 0;            // digits from the first '0' to the point
    int decPlaceholders = 0;   // '0' and '#' after the decimal point
    int minDec = 0;            // up to the last '0' after the point
    bool grouping = false;
    bool hasPoint = false;
    bool scientific = false;
    // Set by "E+"; with "E-" only a negative exponent shows its sign.
    bool expSignAlways = false;
    // Count of '0' after the exponent's sign, the least number of exponent digits.
    int expDigits = 0;
};

// Splits a picture into sections at ';' outside quotes.
std::vector<std::string> Sections(const std::string& pattern) {
    // Starts with one empty section, so sections[0] exists even for an empty pattern. Quotes are
    // kept in the pieces because Analyse and Render need them.
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : pattern) {
        if (quote) {
            if (c == quote) quote = 0;
            out.back() += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out.back() += c;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// "#,##0.0#" gives four integer placeholders, minInt 1, two decimal placeholders, minDec 1 and
// grouping. Quoted characters are never counted as placeholders.
Picture Analyse(const std::string& text) {
    Picture p;
    p.text = text;
    char quote = 0;
    int firstZero = -1;
    int lastDecZero = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') { quote = c; continue; }
        if (p.scientific) continue;
        if ((c == 'E' || c == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
            p.scientific = true;
            p.expSignAlways = text[i + 1] == '+';
            size_t j = i + 2;
            while (j < text.size() && text[j] == '0') { ++p.expDigits; ++j; }
            continue;
        }
        if (c == '.' && !p.hasPoint) { p.hasPoint = true; continue; }
        if (c == ',' && !p.hasPoint) { p.grouping = true; continue; }
        if (c == '0' || c == '#') {
            if (p.hasPoint) {
                ++p.decPlaceholders;
                if (c == '0') lastDecZero = p.decPlaceholders;
            } else {
                // Remembers how many placeholders came before the first '0'; from there to the
                // point each place must show a digit, even if the picture has '#' after it.
                if (c == '0' && firstZero < 0) firstZero = p.intPlaceholders;
                ++p.intPlaceholders;
            }
        }
    }
    p.minInt = firstZero < 0 ? 0 : p.intPlaceholders - firstZero;
    p.minDec = lastDecZero < 0 ? 0 : lastDecZero;
    return p;
}

// Writes the value (already positive and rounded) through the picture.
std::string Render(const Picture& p, const std::string& intDigitsIn, const std::string& fracIn, const std::string& expText,
                   const TFormatSettings& fs) {
    // Fills up to minInt on the left, then strips zeros on the right down to minDec. With
    // "#,##0.0#" and 1234.5, the fraction "50" shrinks to "5" and the text is "1,234.5" with
    // English separators.
    std::string intDigits = intDigitsIn;
    while (static_cast<int>(intDigits.size()) < p.minInt) intDigits.insert(intDigits.begin(), '0');
    std::string frac = fracIn;
    while (static_cast<int>(frac.size()) > p.minDec && !frac.empty() && frac.back() == '0') frac.pop_back();

    std::string out;
    const int n = static_cast<int>(intDigits.size());
    int placeholder = 0;  // index among the integer placeholders
    int decIndex = 0;
    bool afterPoint = false;
    bool pointDone = false;
    // Analyse reads nothing after the exponent as a placeholder; neither may
    // this, or a '0' there would ask for a digit that has no place.
    bool exponentDone = false;
    char quote = 0;
    auto emitDigitAt = [&](int pos /* from the left of intDigits */) {
        out += intDigits[pos];
        int left = n - 1 - pos;
        if (p.grouping && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    };
    for (size_t i = 0; i < p.text.size(); ++i) {
        char c = p.text[i];
        if (quote) {
            // Quoted text is copied without its quotes.
            if (c == quote) quote = 0; else out += c;
            continue;
        }
        if (c == '"' || c == '\'') { quote = c; continue; }
        if (exponentDone) {
            out += c;
            continue;
        }
        if ((c == 'E' || c == 'e') && p.scientific && i + 1 < p.text.size() &&
            (p.text[i + 1] == '+' || p.text[i + 1] == '-')) {
            out += c;
            out += expText;
            // Steps over the sign and the zeros of the exponent, for which expText already stands.
            i += 1;
            while (i + 1 < p.text.size() && p.text[i + 1] == '0') ++i;
            exponentDone = true;
            continue;
        }
        if (c == '.' && !pointDone) {
            pointDone = true;
            afterPoint = true;
            // No separator without a fraction: "0.##" shows 5 as "5".
            if (!frac.empty()) out += fs.DecimalSeparator;
            continue;
        }
        // Commas before the point only switch grouping on; emitDigitAt places the separators.
        if (c == ',' && !afterPoint) continue;
        if (c == '0' || c == '#') {
            if (!afterPoint) {
                // Position of this placeholder counted from the right.
                int fromRight = p.intPlaceholders - 1 - placeholder;
                if (placeholder == 0) {
                    // The first placeholder takes every digit that has no
                    // placeholder of its own.
                    for (int pos = 0; pos < n - fromRight; ++pos) emitDigitAt(pos);
                } else if (fromRight < n) {
                    emitDigitAt(n - 1 - fromRight);
                }
                ++placeholder;
            } else {
                // A '#' without a digit left writes nothing.
                if (decIndex < static_cast<int>(frac.size())) out += frac[decIndex];
                ++decIndex;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Works on the magnitude alone; FormatFloat decides about the sign.
std::string FormatSection(const Picture& p, double magnitude, const TFormatSettings& fs) {
    if (!p.scientific) {
        std::string ip, fp;
        RoundTo(ToDecimal(magnitude), p.decPlaceholders, ip, fp);
        return Render(p, ip, fp, "", fs);
    }
    // Scientific: the integer placeholders take that many digits.
    Decimal d = ToDecimal(magnitude);
    int intDigits = std::max(1, p.intPlaceholders);
    // Moves the point so that intDigits digits stand before it. For 12345 in "0.00E+00", point 5
    // less 1 gives exponent 4, and the text is "1.23E+04".
    int exponent = d.digits.empty() ? 0 : d.point - intDigits;
    Decimal scaled = d;
    scaled.point = d.digits.empty() ? 0 : intDigits;
    std::string ip, fp;
    RoundTo(scaled, p.decPlaceholders, ip, fp);
    if (static_cast<int>(ip.size()) > intDigits) {  // 9.99 rounding up to 10.0
        Decimal again = scaled;
        // One place fewer before rounding: 9.999 in "0.00E+00" first gives "10" and "00", then
        // rounds again as 0.9999 to "1" and "00" with exponent 1.
        again.point -= 1;
        exponent += 1;
        RoundTo(again, p.decPlaceholders, ip, fp);
    }
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < p.expDigits) e.insert(e.begin(), '0');
    std::string sign = exponent < 0 ? "-" : (p.expSignAlways ? "+" : "");
    return Render(p, ip, fp, sign + e, fs);
}

std::string GeneralFloat(double v, int precision, const TFormatSettings& fs) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    Decimal d = ToDecimal(v, precision);
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    // More integer places than significant digits, or more than four zeros after the point, switch
    // to the exponent form. With precision 15, 1e15 gives "1E15" and 0.000001 gives "1E-6", while
    // 0.00001 stays "0.00001".
    if (d.point > precision || d.point < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1) out += fs.DecimalSeparator + d.digits.substr(1);
        out += "E" + std::to_string(d.point - 1);
        return out;
    }
    if (d.point <= 0) {
        out += "0" + fs.DecimalSeparator + std::string(-d.point, '0') + d.digits;
        return out;
    }
    // Trailing zeros were stripped in ToDecimal and are put back here: 1200 arrives as "12" with
    // point 4.
    std::string ip = d.digits.substr(0, std::min<size_t>(d.point, d.digits.size()));
    while (static_cast<int>(ip.size()) < d.point) ip += '0';
    out += ip;
    if (static_cast<int>(d.digits.size()) > d.point) out += fs.DecimalSeparator + d.digits.substr(d.point);
    return out;
}

std::string FixedFloat(double v, int decimals, bool thousands, const TFormatSettings& fs) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Round on the 15 significant digits the value is good for, then to the
    // decimals asked for.
    Decimal d15 = ToDecimal(v, 15);
    std::string ip, fp;
    // 1.005 is stored slightly below that value, yet its 15 digits read "1005", so two decimals
    // give 1.01.
    RoundTo(d15, decimals, ip, fp);
    if (ip.empty()) ip = "0";
    // A value that rounds to zero loses its sign: -0.004 with two decimals is "0.00".
    std::string out = (d15.negative && !AllZero(ip, fp)) ? "-" : "";
    out += thousands ? Group(ip, fs.ThousandSeparator) : ip;
    if (decimals > 0) out += fs.DecimalSeparator + fp;
    return out;
}

}  // namespace

// ---- integers ---------------------------------------------------------

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int64_t value, int digits) {
    static const char* hex = "0123456789ABCDEF";
    // As unsigned, the shift brings in zeros and the loop ends; a negative value shows its 64-bit
    // two's complement, so -1 gives sixteen F. The digits argument is a least width and never
    // cuts.
    uint64_t u = static_cast<uint64_t>(value);
    std::string out;
    do {
        out.insert(out.begin(), hex[u & 0xF]);
        u >>= 4;
    } while (u);
    while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
    return out;
}

// Takes leading spaces, a sign, then "$" or "0x" for hexadecimal: "-$10" is -16. Trailing
// characters, blanks included, make it fail, and out is untouched on failure.
bool TryStrToInt64(const std::string& text, int64_t& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    uint64_t mag = 0;
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), mag, base);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    if (base == 10 || neg) {
        // The negative range reaches one further than the positive one. Negating as unsigned lets
        // -9223372036854775808 through without signed overflow.
        const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
        if (mag > limit) return false;
        out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    } else {
        out = static_cast<int64_t>(mag);  // hexadecimal covers the whole 64 bits
    }
    return true;
}

bool TryStrToInt(const std::string& text, int32_t& out) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) return false;
    bool hex = text.find('$') != std::string::npos || text.find("0x") != std::string::npos ||
               text.find("0X") != std::string::npos;
    // An unsigned 32-bit hexadecimal text is taken as a bit pattern: "$FFFFFFFF" gives -1, while
    // the decimal "4294967295" fails the range test below.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const std::string& text) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(NotInt(text));
    return v;
}

int64_t StrToInt64(const std::string& text) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) throw EConvertError(NotInt(text));
    return v;
}

int32_t StrToIntDef(const std::string& text, int32_t defaultValue) {
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

int64_t StrToInt64Def(const std::string& text, int64_t defaultValue) {
    int64_t v = 0;
    return TryStrToInt64(text, v) ? v : defaultValue;
}

// ---- floating point ---------------------------------------------------

bool TryStrToFloat(const std::string& text, double& out, const TFormatSettings& fs) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b == e) return false;
    // Rebuilds the text with '.' as its decimal separator, the only one from_chars takes. A
    // thousands separator stops the scan and makes the conversion fail.
    std::string norm;
    size_t i = b;
    if (text[i] == '+' || text[i] == '-') norm += text[i++];
    bool digits = false, point = false;
    while (i < e) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            norm += c;
            digits = true;
            ++i;
        } else if (!point && !fs.DecimalSeparator.empty() && text.compare(i, fs.DecimalSeparator.size(), fs.DecimalSeparator) == 0) {
            norm += '.';
            point = true;
            i += fs.DecimalSeparator.size();
        } else {
            break;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
    // does not.
    if (!digits) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) norm += text[i++];
        bool expDigits = false;
        while (i < e && text[i] >= '0' && text[i] <= '9') {
            norm += text[i++];
            expDigits = true;
        }
        if (!expDigits) return false;
    }
    if (i != e) return false;
    const char* first = norm.data();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, norm.data() + norm.size(), v);
    // A value too large or too small for a double, such as "1E400", is refused and not clamped.
    if (res.ec == std::errc::result_out_of_range) return false;
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size()) return false;
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TryStrToFloat(const std::string& text, double& out) { return TryStrToFloat(text, out, FormatSettings()); }

double StrToFloat(const std::string& text, const TFormatSettings& fs) {
    double v = 0;
    if (!TryStrToFloat(text, v, fs)) throw EConvertError(NotFloat(text));
    return v;
}

double StrToFloat(const std::string& text) { return StrToFloat(text, FormatSettings()); }

double StrToFloatDef(const std::string& text, double defaultValue) {
    double v = 0;
    return TryStrToFloat(text, v) ? v : defaultValue;
}

std::string FloatToStr(double value, const TFormatSettings& fs) { return GeneralFloat(value, 15, fs); }
std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }
std::string FloatToStr(double value, int precision, const TFormatSettings& fs) {
    // Seventeen significant digits are enough to tell any two doubles apart, so more is not
    // allowed.
    return GeneralFloat(value, precision < 1 ? 1 : (precision > 17 ? 17 : precision), fs);
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    int64_t s = value.Scaled;
    bool neg = s < 0;
    // Taken as unsigned so that the lowest int64 has a magnitude too.
    uint64_t mag = neg ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
    std::string out = neg ? "-" : "";
    out += std::to_string(mag / 10000);
    // Scaled counts ten-thousandths. For 10050 the remainder 50 is filled to "0050" and stripped
    // to "005", giving "1.005"; without the filling it would read "1.5".
    std::string frac = std::to_string(mag % 10000);
    while (frac.size() < 4) frac.insert(frac.begin(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) out += fs.DecimalSeparator + frac;
    return out;
}

std::string CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }

// The sections are for positive, negative and zero values. "0.00;(0.00)" shows -1.5 as "(1.50)";
// with "0.00" alone it is "-1.50".
std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    std::vector<std::string> sections = Sections(pattern);
    if (pattern.empty()) return GeneralFloat(value, 15, fs);
    Picture first = Analyse(sections[0]);
    double magnitude = std::fabs(value);
    // Beyond 18 digits a picture cannot hold the value: the general form.
    if (!first.scientific && magnitude >= 1e18) return GeneralFloat(value, 15, fs);

    // Zero after rounding with the first section's decimals picks the zero
    // section (or the first) and drops the sign.
    bool isZero;
    if (first.scientific) {
        isZero = magnitude == 0.0;
    } else {
        std::string ip, fp;
        // Rounds as the first section would show it, so -0.04 with "0.0;(0.0)" is zero and prints
        // "0.0" without brackets.
        RoundTo(ToDecimal(magnitude), first.decPlaceholders, ip, fp);
        isZero = AllZero(ip, fp);
    }
    if (isZero) {
        // An absent or empty third section falls back to the first.
        const std::string& s = sections.size() >= 3 && !sections[2].empty() ? sections[2] : sections[0];
        return FormatSection(Analyse(s), 0.0, fs);
    }
    if (value < 0) {
        if (sections.size() >= 2 && !sections[1].empty()) {
            Picture neg = Analyse(sections[1]);
            // Gets the magnitude, so the section must show the negative itself, by a minus or
            // brackets.
            return FormatSection(neg, magnitude, fs);
        }
        // The minus goes before the whole section, literals included: "$0" shows -5 as "-$5".
        return "-" + FormatSection(first, magnitude, fs);
    }
    return FormatSection(first, magnitude, fs);
}

std::string FormatFloat(const std::string& pattern, double value) {
    return FormatFloat(pattern, value, FormatSettings());
}

// ---- Format -------------------------------------------------------------

std::string Format(const TFormatSettings& fs, const std::string& format, const std::vector<Variant>& args) {
    std::string out;
    // Each argument read moves this on, and an index sets it for the specifiers after it too:
    // "%1:s %s" reads arguments 1 and 2.
    size_t argIndex = 0;
    auto bad = [&]() { return EConvertError("Format '" + format + "' invalid or incompatible with argument"); };
    auto next = [&]() -> const Variant& {
        if (argIndex >= args.size()) throw EConvertError("No argument for format '" + format + "'");
        return args[argIndex++];
    };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size()) throw bad();
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // [index:]
        auto readNumber = [&](int& n) -> bool {
            if (format[i] == '*') {
                // A '*' takes its number from the argument list, before the value that is to be
                // formatted.
                n = next().AsInteger();
                ++i;
                return true;
            }
            if (!(format[i] >= '0' && format[i] <= '9')) return false;
            n = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') n = n * 10 + (format[i++] - '0');
            return true;
        };
        {
            // Looks ahead without moving i, since digits here may be an index or a width. Only a
            // ':' after them makes them an index; otherwise readNumber reads them again as the
            // width.
            size_t j = i;
            size_t n = 0;
            bool any = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                n = n * 10 + static_cast<size_t>(format[j++] - '0');
                any = true;
            }
            if (any && j < format.size() && format[j] == ':') {
                argIndex = n;
                i = j + 1;
            }
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (i < format.size()) readNumber(width);
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A point without digits means precision 0, unlike no point at all, which leaves -1
            // and the default.
            precision = 0;
            if (i < format.size()) readNumber(precision);
        }
        if (i >= format.size()) throw bad();
        char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        const Variant& arg = next();
        std::string piece;
        switch (type) {
            case 'd':
            case 'u': {
                if (!arg.IsOrdinal()) throw bad();
                int64_t v = arg.AsInt64();
                // A negative value shows its low 32 bits: -1 gives 4294967295.
                if (type == 'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
                std::string digits = std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
                while (precision > 0 && static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
                // The precision counts digits without the sign: "%.5d" shows -42 as "-00042".
                piece = (v < 0 ? "-" : "") + digits;
                break;
            }
            case 'x': {
                if (!arg.IsOrdinal()) throw bad();
                int64_t v = arg.AsInt64();
                // Values that fit 32 bits are shown in 32 bits, so -1 gives "FFFFFFFF"; larger
                // ones use all 64.
                piece = IntToHex(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<uint32_t>::max()
                                     ? static_cast<int64_t>(static_cast<uint32_t>(v))
                                     : v,
                                 precision > 0 ? precision : 0);
                break;
            }
            case 'f':
            case 'n':
            case 'm':
            case 'e':
            case 'g': {
                // Dates are let through and formatted by their numeric value.
                if (!arg.IsNumeric() && (arg.Type() & varTypeMask) != varDate) throw bad();
                double v = arg.AsDouble();
                if (type == 'f') piece = FixedFloat(v, precision < 0 ? 2 : precision, false, fs);
                else if (type == 'n' || type == 'm') piece = FixedFloat(v, precision < 0 ? 2 : precision, true, fs);
                else if (type == 'g') piece = GeneralFloat(v, precision <= 0 ? 15 : std::min(precision, 17), fs);
                else {
                    // The precision counts all significant digits, the one before the separator
                    // included: "%.3e" shows 1234.5 as "1.23E+003".
                    int prec = precision <= 0 ? 15 : std::min(precision, 17);
                    Decimal d = ToDecimal(v, prec);
                    std::string digits = d.digits;
                    while (static_cast<int>(digits.size()) < prec) digits += '0';
                    int exp10 = d.digits.empty() ? 0 : d.point - 1;
                    std::string e = std::to_string(std::abs(exp10));
                    while (e.size() < 3) e.insert(e.begin(), '0');
                    piece = (d.negative ? "-" : "") + digits.substr(0, 1) +
                            (prec > 1 ? fs.DecimalSeparator + digits.substr(1) : "") + "E" + (exp10 < 0 ? "-" : "+") + e;
                }
                break;
            }
            case 's': {
                if (arg.IsArray()) throw bad();
                piece = arg.AsString();
                // For a text the precision is the greatest number of characters, so a multi-byte
                // one is never split.
                if (precision >= 0 && Length(piece) > precision) piece = Copy(piece, 1, precision);
                break;
            }
            case 'p': {
                piece = IntToHex(arg.AsInt64(), 8);
                break;
            }
            default:
                throw bad();
        }
        // The width counts characters, so texts with accented letters still line up. A longer
        // piece is not cut.
        int len = Length(piece);
        if (width > len) {
            std::string pad(static_cast<size_t>(width - len), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

std::string Format(const std::string& format, const std::vector<Variant>& args) {
    return Format(FormatSettings(), format, args);
}

// ---- texts ------------------------------------------------------------

std::string UpperCase(std::string_view s) {
    // Changes ASCII letters only; the bytes of other UTF-8 characters are 0x80 or above and never
    // match the range.
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// Malformed bytes come out as U+FFFD, since the text passes through Decode.
std::string AnsiUpperCase(std::string_view s) {
    std::string out;
    for (char32_t c : Decode(s)) Encode(UpperLatin(c), out);
    return out;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string out;
    for (char32_t c : Decode(s)) Encode(LowerLatin(c), out);
    return out;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    // For a text of blanks only, b has reached the end and the result is empty.
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

// Folds ASCII letters to upper case, so '_' sorts after them all; other bytes compare by value.
// When one text begins the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int CompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Unlike SameText this also folds accented Latin letters, so "É" equals "é".
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

std::string QuotedStr(std::string_view s, char quote) {
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        // A quote inside is doubled, which AnsiDequotedStr undoes: it's becomes 'it''s'.
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    // A text that does not begin with the quote comes back unchanged.
    if (s.empty() || s[0] != quote) return std::string(s);
    std::string out;
    size_t i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            // Whatever follows the closing quote is dropped.
            return out;  // closing quote
        }
        out += s[i++];
    }
    return out;  // unterminated: everything after the opening quote
}

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          unsigned flags) {
    // An empty pattern would match at each position without moving on, and the loop would not end.
    if (oldPattern.empty()) return std::string(s);
    const bool ignoreCase = flags & rfIgnoreCase;
    // The search runs in a folded copy but the pieces are cut from s, so positions in both must
    // agree.
    std::string hay = ignoreCase ? AnsiUpperCase(s) : std::string(s);
    std::string needle = ignoreCase ? AnsiUpperCase(oldPattern) : std::string(oldPattern);
    if (hay.size() != s.size()) {  // case folding changed byte lengths; fall back to ASCII folding
        hay = UpperCase(s);
        needle = UpperCase(oldPattern);
    }
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = hay.find(needle, pos);
        if (hit == std::string::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(newPattern);
        // Goes on behind the match in the source, so inserted text is never searched: replacing
        // each "a" in "aaa" by "aa" ends with six letters.
        pos = hit + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s.substr(pos));
    return out;
}

int Length(std::string_view s) {
    int n = 0;
    for (char c : s) {
        // Counts the bytes that begin a character; a character beyond U+FFFF counts as one here,
        // though it takes two units in UTF-16.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

int Pos(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    size_t hit = s.find(sub);
    if (hit == std::string_view::npos) return 0;
    // Turns the byte offset into a position that starts at 1: '=' in "é=1" is at byte 2 and gives
    // 2.
    return Length(s.substr(0, hit)) + 1;
}

std::string Copy(std::string_view s, int index, int count) {
    // An index below 1 is moved to 1 without shortening count. Copy("héllo", 2, 3) gives "éll",
    // and an index past the end gives "".
    if (index < 1) index = 1;
    if (count <= 0) return {};
    size_t b = ByteOffset(s, index - 1);
    size_t e = ByteOffset(s.substr(b), count) + b;
    return std::string(s.substr(b, e - b));
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    for (char32_t c : Decode(s)) {
        if (c >= 0x10000) {
            // Beyond U+FFFF a character becomes a surrogate pair: U+1F600 leaves 0xF600, which
            // splits into D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Characters the page holds come back as they were; each other one, U+0080 to U+009F included,
// becomes a single '?'.
std::string AnsiCodePageRoundTrip(std::string_view s) {
    // The characters the page holds in 0x80..0x9F.
    static const char32_t specials[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                        0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    std::string out;
    for (char32_t c : Decode(s)) {
        bool kept = c < 0x80 || (c >= 0xA0 && c <= 0xFF) ||
                    std::find(std::begin(specials), std::end(specials), c) != std::end(specials);
        Encode(kept ? c : U'?', out);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
            c = 0xFFFD;
        }
        Encode(c, out);
    }
    return out;
}

std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    // TryStrToBool reads both forms back, as it takes a nonzero number for true.
    return value ? "-1" : "0";
}

bool TryStrToBool(const std::string& text, bool& out) {
    std::string t = Trim(text);
    if (SameText(t, "True")) { out = true; return true; }
    if (SameText(t, "False")) { out = false; return true; }
    double d = 0;
    // The number is read with the default format settings.
    if (TryStrToFloat(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

bool StrToBool(const std::string& text) {
    bool b = false;
    if (!TryStrToBool(text, b)) throw EConvertError("'" + text + "' is not a valid boolean value");
    return b;
}

// ---- files ------------------------------------------------------------

bool FileExists(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the parents first by calling itself on the part before the last slash; the recursion ends
// at a folder that exists, at the root or at the first part of a relative path.
bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (DirectoryExists(p)) return true;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    // EEXIST with a folder in place means that another process made it in the meantime, which is a
    // success.
    return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(p));
}

// The slash stays, so this and ExtractFileName joined give the path again; a path without a slash
// gives "".
std::string ExtractFilePath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last dot counts and belongs to the result: "a.tar.gz" gives ".gz". Dots in folder names are
// ignored because the name is cut out first.
std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// ext must bring its own dot: "a/b.txt" with ".ini" gives "a/b.ini". An empty ext removes the old
// one, and a name without one gets ext added.
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    std::string dir = ExtractFilePath(path);
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return dir + name + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    // An empty path becomes "/", the root folder, so a caller that means "no folder" must test for
    // that first, as LoadLibrary does.
    return path + "/";
}

}  // namespace rtl

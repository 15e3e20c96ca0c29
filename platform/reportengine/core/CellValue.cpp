/*
 * Turns values into the texts a report prints, and reads printed texts back as numbers for
 * spreadsheet cells. FormatValue lets the display format decide first and the value's own type
 * second, with the caller's separators throughout. SheetNumberFormat reduces the same kind of
 * display format to a plain spreadsheet pattern, while NumberFromText works from the printed text
 * alone and derives a pattern from the grouping and decimals it finds there. No state is kept
 * between calls.
 */
#include "CellValue.h"

#include <cctype>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace reportengine {

namespace {
// Masking leaves the base type, so flag bits beside it do not hide a date.
bool IsDate(const rtl::Variant& v) { return (v.Type() & rtl::varTypeMask) == rtl::varDate; }

// The conversion letter of a printf-like pattern.
char PrintfType(const std::string& f) {
    // Flags, width and precision are skipped up to the first letter: "%2.0f" gives 'f' and "%8.2N"
    // gives 'n'. With no letter after the percent sign the result is 0.
    size_t p = f.find('%');
    while (p != std::string::npos && p + 1 < f.size()) {
        size_t i = p + 1;
        while (i < f.size() && !std::isalpha(static_cast<unsigned char>(f[i]))) ++i;
        if (i < f.size()) return static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        p = f.find('%', i);
    }
    return 0;
}
}  // namespace

std::string FormatValue(const rtl::Variant& v, const DisplayFormat& fmt, const rtl::TFormatSettings& fs) {
    // A null prints as nothing whatever the format, not as a zero.
    if (v.IsNull() || v.IsEmpty()) return {};
    if (fmt.Kind == FormatKind::Number && !fmt.Format.empty()) {
        double d = 0;
        // A number format also accepts dates, and texts that read as numbers in the given
        // settings; any other text falls through and is printed unchanged.
        bool numeric = v.IsNumeric() || IsDate(v);
        if (numeric) d = v.AsDouble();
        else numeric = rtl::TryStrToFloat(v.AsString(), d, fs);
        if (numeric) {
            if (fmt.Format.find('%') != std::string::npos) {
                // llround takes halves away from zero, so 2.5 prints as 3 under "%d".
                char t = PrintfType(fmt.Format);
                // Integer conversions take whole numbers, the others real ones.
                if (t == 'd' || t == 'u' || t == 'x')
                    return rtl::Format(fs, fmt.Format, {rtl::Variant(static_cast<int64_t>(std::llround(d)))});
                return rtl::Format(fs, fmt.Format, {rtl::Variant(d)});
            }
            return rtl::FormatFloat(fmt.Format, d, fs);
        }
        return v.AsString();
    }
    if (fmt.Kind == FormatKind::DateTime && !fmt.Format.empty() && (IsDate(v) || v.IsNumeric()))
        return rtl::FormatDateTime(fmt.Format, v.AsDateTime(), fs);
    if (IsDate(v)) {
        // The whole part of a date counts days and the fraction is the time of day: 45000.0 prints
        // as a date, 0.75 as a time (18:00) and 45000.75 as both. Exactly 0 meets the whole-number
        // test first and so prints as a date.
        double d = v.AsDouble();
        if (d == std::floor(d)) return rtl::DateToStr(v.AsDateTime(), fs);
        if (std::floor(d) == 0) return rtl::TimeToStr(v.AsDateTime(), fs);
        return rtl::DateTimeToStr(v.AsDateTime(), fs);
    }
    rtl::TVarType t = v.Type() & rtl::varTypeMask;
    if (t == rtl::varDouble || t == rtl::varSingle) return rtl::FloatToStr(v.AsDouble(), fs);
    if (t == rtl::varCurrency) return rtl::CurrToStr(v.AsCurrency(), fs);
    return v.AsString();
}

std::string SheetNumberFormat(const DisplayFormat& fmt) {
    if (fmt.Kind != FormatKind::Number || fmt.Format.empty()) return {};
    const std::string& f = fmt.Format;
    if (f.find('%') != std::string::npos) {
        char t = PrintfType(f);
        // "%2.0f" has 0 decimals because atoi stops at the letter, and "%n" has no point and takes
        // 2, which gives "#,##0.00". A 'd' stays whole even when it carries a precision.
        size_t dot = f.find('.');
        int decimals = 0;
        if (dot != std::string::npos) decimals = std::atoi(f.c_str() + dot + 1);
        else if (t == 'f' || t == 'n' || t == 'm') decimals = 2;
        std::string out = t == 'n' || t == 'm' ? "#,##0" : "0";
        if (decimals > 0 && t != 'd') out += "." + std::string(decimals, '0');
        return out;
    }
    // A picture: grouping when it has a comma, decimals as many as after the point.
    bool grouping = f.find(',') != std::string::npos;
    size_t dot = f.find('.');
    int decimals = 0;
    // Optional digits count like fixed ones, so "#,##0.0#" becomes "#,##0.00".
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < f.size() && (f[i] == '0' || f[i] == '#'); ++i) ++decimals;
    std::string out = grouping ? "#,##0" : "0";
    if (decimals > 0) out += "." + std::string(decimals, '0');
    return out;
}

bool NumberFromText(const std::string& text, const rtl::TFormatSettings& fs, double& value, std::string& pattern) {
    std::string s = rtl::Trim(text);
    if (s.empty() || s.size() > 40) return false;
    const std::string& ts = fs.ThousandSeparator;
    const std::string& ds = fs.DecimalSeparator;
    // Collects the digits with '.' as the point, whatever the settings use, because strtod reads
    // it below. With ',' and '.' as separators, "1,234.50" gives plain "1234.50", grouped and 2
    // decimals, hence 1234.5 with "#,##0.00".
    std::string plain;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    int digitsInGroup = 0, decimals = 0;
    bool grouped = false, afterDecimal = false, anyDigit = false;
    while (i < s.size()) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            plain += s[i++];
            anyDigit = true;
            if (afterDecimal) ++decimals;
            else ++digitsInGroup;
            continue;
        }
        if (!ts.empty() && !afterDecimal && s.compare(i, ts.size(), ts) == 0) {
            // A separator stands after 1 to 3 digits first, then after exactly 3.
            if (digitsInGroup == 0 || digitsInGroup > 3 || (grouped && digitsInGroup != 3)) return false;
            grouped = true;
            digitsInGroup = 0;
            i += ts.size();
            continue;
        }
        if (!ds.empty() && !afterDecimal && s.compare(i, ds.size(), ds) == 0) {
            if (grouped && digitsInGroup != 3) return false;
            afterDecimal = true;
            plain += '.';
            i += ds.size();
            continue;
        }
        return false;
    }
    // The last group is checked here since no separator follows it: "12,34" ends with 2 digits and
    // stays a text.
    if (!anyDigit || (grouped && !afterDecimal && digitsInGroup != 3)) return false;
    // A leading zero followed by digits is a code ("007"), not an amount.
    if (!grouped && plain.size() > 1 && plain[0] == '0' && plain[1] != '.') return false;
    if (plain.size() > 16) return false;  // beyond a double's exact digits it stays a text
    value = std::strtod(plain.c_str(), nullptr);
    if (negative) value = -value;
    pattern = grouped ? "#,##0" : "0";
    if (decimals > 0) pattern += "." + std::string(decimals, '0');
    // A bare whole number such as "42" needs no pattern, so success can come with an empty one.
    if (!grouped && decimals == 0) pattern.clear();
    return true;
}

}  // namespace reportengine

#include "platform/rtl/DateUtils.h"

#include <cctype>
#include <cmath>

#include "platform/rtl/Exceptions.h"

namespace rtl {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// ---- reading ------------------------------------------------------------

enum class Order { DMY, MDY, YMD };

Order DateOrder(const std::string& shortDateFormat) {
    std::string letters;
    char quote = 0;
    for (char c : shortDateFormat) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        char l = Lower(c);
        if ((l == 'd' || l == 'm' || l == 'y') && letters.find(l) == std::string::npos) letters += l;
    }
    if (letters.rfind("y", 0) == 0) return Order::YMD;
    if (letters.rfind("m", 0) == 0) return Order::MDY;
    return Order::DMY;
}

// The literal the short date format writes between its fields, when that
// is not the "/" that stands for the date separator.
std::string FormatSeparator(const std::string& shortDateFormat) {
    for (size_t i = 0; i < shortDateFormat.size(); ++i) {
        char c = shortDateFormat[i];
        char l = Lower(c);
        if (l == 'd' || l == 'm' || l == 'y' || c == '/' || c == '"' || c == '\'' || IsBlank(c)) continue;
        if (i == 0) continue;
        return std::string(1, c);
    }
    return {};
}

struct Scanner {
    const std::string& s;
    size_t pos = 0;

    void SkipBlanks() {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
    }
    bool AtEnd() const { return pos >= s.size(); }
    // Reads 1..maxDigits digits.
    bool Number(int& value, int& digits, int maxDigits) {
        digits = 0;
        value = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            if (digits == maxDigits) return false;
            value = value * 10 + (s[pos] - '0');
            ++digits;
            ++pos;
        }
        return digits > 0;
    }
    bool Literal(const std::string& lit) {
        if (lit.empty() || s.compare(pos, lit.size(), lit) != 0) return false;
        pos += lit.size();
        return true;
    }
    bool OneOf(const std::string& a, const std::string& b) { return Literal(a) || Literal(b); }
    bool LiteralNoCase(const std::string& lit) {
        if (lit.empty() || pos + lit.size() > s.size()) return false;
        for (size_t i = 0; i < lit.size(); ++i) {
            if (Lower(s[pos + i]) != Lower(lit[i])) return false;
        }
        pos += lit.size();
        return true;
    }
};

bool ScanDate(Scanner& sc, const TFormatSettings& fs, TDateTime& out) {
    const Order order = DateOrder(fs.ShortDateFormat);
    const std::string sep1 = fs.DateSeparator;
    const std::string sep2 = FormatSeparator(fs.ShortDateFormat);
    sc.SkipBlanks();
    int n[3] = {0, 0, 0};
    int len[3] = {0, 0, 0};
    // The year position takes up to four digits, day and month two.
    const int yearIndex = order == Order::YMD ? 0 : 2;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            size_t save = sc.pos;
            if (!sc.OneOf(sep1, sep2)) {
                sc.pos = save;
                break;
            }
        }
        if (!sc.Number(n[i], len[i], 4)) return false;
        ++count;
    }
    if (count < 2) return false;

    int year = 0, month = 0, day = 0, yearDigits = 0;
    uint16_t cy = 0, cm = 0, cd = 0;
    DecodeDate(Date(), cy, cm, cd);
    if (count == 2) {
        // No year: the current one; the two numbers are month and day in the
        // format's order.
        year = cy;
        yearDigits = 4;
        if (order == Order::DMY) {
            day = n[0]; month = n[1];
        } else {
            month = n[0]; day = n[1];
        }
        if (len[0] > 2 || len[1] > 2) return false;
    } else {
        switch (order) {
            case Order::DMY: day = n[0]; month = n[1]; year = n[2]; break;
            case Order::MDY: month = n[0]; day = n[1]; year = n[2]; break;
            case Order::YMD: year = n[0]; month = n[1]; day = n[2]; break;
        }
        for (int i = 0; i < 3; ++i) {
            if (i != yearIndex && len[i] > 2) return false;
        }
        yearDigits = len[yearIndex];
    }
    if (yearDigits <= 2) {
        const int base = static_cast<int>(cy) - fs.TwoDigitYearCenturyWindow;
        year += base / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && year < base) year += 100;
    }
    if (year < 1 || year > 9999) return false;
    return TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), out);
}

bool ScanTime(Scanner& sc, const TFormatSettings& fs, TDateTime& out) {
    sc.SkipBlanks();
    int h = 0, m = 0, s = 0, ms = 0, digits = 0;
    if (!sc.Number(h, digits, 2)) return false;
    bool haveMinutes = false;
    if (sc.OneOf(fs.TimeSeparator, ":")) {
        if (!sc.Number(m, digits, 2)) return false;
        haveMinutes = true;
        if (sc.OneOf(fs.TimeSeparator, ":")) {
            if (!sc.Number(s, digits, 2)) return false;
            if (sc.OneOf(fs.DecimalSeparator, ".")) {
                if (!sc.Number(ms, digits, 3)) return false;
                while (digits < 3) { ms *= 10; ++digits; }
            }
        }
    }
    sc.SkipBlanks();
    int ampm = 0;  // 1 am, 2 pm
    if (sc.LiteralNoCase(fs.TimeAMString) || sc.LiteralNoCase("AM") || sc.LiteralNoCase("A")) ampm = 1;
    else if (sc.LiteralNoCase(fs.TimePMString) || sc.LiteralNoCase("PM") || sc.LiteralNoCase("P")) ampm = 2;
    if (!haveMinutes && ampm == 0) return false;
    if (ampm) {
        if (h < 1 || h > 12) return false;
        if (ampm == 1 && h == 12) h = 0;
        if (ampm == 2 && h < 12) h += 12;
    }
    return TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s),
                         static_cast<uint16_t>(ms), out);
}

// ---- writing ------------------------------------------------------------

void FormatInto(std::string& out, const std::string& format, TDateTime dt, const TFormatSettings& fs, int depth);

void AppendShortDate(std::string& out, TDateTime dt, const TFormatSettings& fs, int depth) {
    FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
}

void FormatInto(std::string& out, const std::string& format, TDateTime dt, const TFormatSettings& fs, int depth) {
    if (depth > 2) return;  // settings that name each other
    uint16_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);

    // An am/pm specifier anywhere switches the hours to a 12-hour clock.
    bool twelve = false;
    {
        char quote = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            char c = format[i];
            if (quote) { if (c == quote) quote = 0; continue; }
            if (c == '"' || c == '\'') { quote = c; continue; }
            if (Lower(c) == 'a') {
                std::string rest;
                for (size_t k = i; k < format.size() && k < i + 5; ++k) rest += Lower(format[k]);
                if (rest.rfind("am/pm", 0) == 0 || rest.rfind("a/p", 0) == 0 || rest.rfind("ampm", 0) == 0) twelve = true;
            }
        }
    }
    auto hour12 = [&]() { int v = h % 12; return v == 0 ? 12 : v; };

    char last = 0;  // the previous format letter, for m after h
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        char l = Lower(c);
        if (c == '"' || c == '\'') {
            size_t end = format.find(c, i + 1);
            if (end == std::string::npos) end = format.size();
            out.append(format, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && Lower(format[i + run]) == l) ++run;
        switch (l) {
            case 'c':
                AppendShortDate(out, dt, fs, depth);
                if (h || mi || s || ms) {
                    out += ' ';
                    FormatInto(out, fs.LongTimeFormat, dt, fs, depth + 1);
                }
                i += 1;
                last = 'c';
                continue;
            case 'd':
                if (run == 1) out += std::to_string(d);
                else if (run == 2) out += Pad(d, 2);
                else if (run == 3) out += fs.ShortDayNames[DayOfWeek(dt) - 1];
                else if (run == 4) out += fs.LongDayNames[DayOfWeek(dt) - 1];
                else if (run == 5) AppendShortDate(out, dt, fs, depth);
                else FormatInto(out, fs.LongDateFormat, dt, fs, depth + 1);
                if (run > 6) run = 6;
                break;
            case 'm':
                if (run > 4) run = 4;
                if (last == 'h') {
                    if (run > 2) run = 2;
                    out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
                } else if (run == 1) out += std::to_string(mo);
                else if (run == 2) out += Pad(mo, 2);
                else if (mo >= 1 && mo <= 12) out += run == 3 ? fs.ShortMonthNames[mo - 1] : fs.LongMonthNames[mo - 1];
                break;
            case 'y':
                if (run <= 2) out += Pad(y % 100, 2);
                else out += Pad(y, 4);
                if (run > 4) run = 4;
                break;
            case 'h': {
                if (run > 2) run = 2;
                int v = twelve ? hour12() : h;
                out += run == 1 ? std::to_string(v) : Pad(v, 2);
                break;
            }
            case 'n':
                if (run > 2) run = 2;
                out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
                break;
            case 's':
                if (run > 2) run = 2;
                out += run == 1 ? std::to_string(s) : Pad(s, 2);
                break;
            case 'z':
                if (run >= 3) { run = 3; out += Pad(ms, 3); }
                else { run = 1; out += std::to_string(ms); }
                break;
            case 't':
                if (run > 2) run = 2;
                FormatInto(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
                break;
            case 'a': {
                std::string rest;
                for (size_t k = i; k < format.size() && k < i + 5; ++k) rest += Lower(format[k]);
                if (rest.rfind("am/pm", 0) == 0) {
                    std::string part = h < 12 ? format.substr(i, 2) : format.substr(i + 3, 2);
                    out += part;
                    run = 5;
                } else if (rest.rfind("a/p", 0) == 0) {
                    out += h < 12 ? format[i] : format[i + 2];
                    run = 3;
                } else if (rest.rfind("ampm", 0) == 0) {
                    out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                    run = 4;
                } else {
                    out += c;
                    run = 1;
                }
                i += run;
                continue;  // an am/pm marker does not change the last letter
            }
            case '/':
                out += fs.DateSeparator;
                run = 1;
                i += 1;
                continue;
            case ':':
                out += fs.TimeSeparator;
                run = 1;
                i += 1;
                continue;
            default:
                out += c;
                i += 1;
                continue;  // literals leave the last letter as it was
        }
        last = l;
        i += run;
    }
}

}  // namespace

bool TryStrToDate(const std::string& text, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime d;
    if (!ScanDate(sc, fs, d)) return false;
    sc.SkipBlanks();
    if (!sc.AtEnd()) return false;
    out = d;
    return true;
}

bool TryStrToDate(const std::string& text, TDateTime& out) { return TryStrToDate(text, out, FormatSettings()); }

TDateTime StrToDate(const std::string& text, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDate(text, d, fs)) throw EConvertError("'" + text + "' is not a valid date");
    return d;
}

TDateTime StrToDate(const std::string& text) { return StrToDate(text, FormatSettings()); }

bool TryStrToTime(const std::string& text, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime t;
    if (!ScanTime(sc, fs, t)) return false;
    sc.SkipBlanks();
    if (!sc.AtEnd()) return false;
    out = t;
    return true;
}

bool TryStrToTime(const std::string& text, TDateTime& out) { return TryStrToTime(text, out, FormatSettings()); }

TDateTime StrToTime(const std::string& text, const TFormatSettings& fs) {
    TDateTime t;
    if (!TryStrToTime(text, t, fs)) throw EConvertError("'" + text + "' is not a valid time");
    return t;
}

TDateTime StrToTime(const std::string& text) { return StrToTime(text, FormatSettings()); }

bool TryStrToDateTime(const std::string& text, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime d;
    if (ScanDate(sc, fs, d)) {
        sc.SkipBlanks();
        if (sc.AtEnd()) {
            out = d;
            return true;
        }
        TDateTime t;
        if (!ScanTime(sc, fs, t)) return false;
        sc.SkipBlanks();
        if (!sc.AtEnd()) return false;
        // Before 30 December 1899 the time counts backwards from the day.
        out = TDateTime(d.Val < 0 ? d.Val - t.Val : d.Val + t.Val);
        return true;
    }
    return TryStrToTime(text, out, fs);
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
    return TryStrToDateTime(text, out, FormatSettings());
}

TDateTime StrToDateTime(const std::string& text, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDateTime(text, d, fs)) throw EConvertError("'" + text + "' is not a valid date and time");
    return d;
}

TDateTime StrToDateTime(const std::string& text) { return StrToDateTime(text, FormatSettings()); }

std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs) {
    std::string out;
    FormatInto(out, format.empty() ? std::string("c") : format, dt, fs, 0);
    return out;
}

std::string FormatDateTime(const std::string& format, TDateTime dt) {
    return FormatDateTime(format, dt, FormatSettings());
}

std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
std::string DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }
std::string TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }
std::string DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }

int DayOfWeek(TDateTime dt) {
    // Day 0 (30 December 1899) was a Saturday.
    long long days = static_cast<long long>(std::trunc(dt.Val));
    long long w = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
    return static_cast<int>(w) + 1;
}

TDateTime IncMonth(TDateTime dt, int months) {
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    int total = static_cast<int>(y) * 12 + (m - 1) + months;
    int ny = total / 12, nm = total % 12 + 1;
    if (ny < 1 || ny > 9999) throw EConvertError("Invalid argument to date encode");
    uint16_t dim = DaysInMonth(static_cast<uint16_t>(ny), static_cast<uint16_t>(nm));
    TDateTime base = EncodeDate(static_cast<uint16_t>(ny), static_cast<uint16_t>(nm), d > dim ? dim : d);
    double frac = dt.Val - std::trunc(dt.Val);
    return TDateTime(base.Val + (base.Val < 0 ? -std::fabs(frac) : std::fabs(frac)));
}

}  // namespace rtl

/*
 * Converts between the platform's TDateTime, a count of days from 1899-12-30 with the time as a
 * fraction, and "yyyy-mm-dd hh:mm:ss" text. Both directions go through the same integer calendar
 * arithmetic and share the rule that the fraction's size is the time of day, even on negative
 * days. Writing rounds to whole seconds, while reading also accepts fractional seconds, a bare
 * date or a "T" separator.
 */
#include "appserver/SqlDateTime.h"

#include <cmath>
#include <cstdio>

namespace appserver {

namespace {
constexpr long long kEpochShift = 25569;  // 1899-12-30 to 1970-01-01

// Years are counted from March, so a leap day falls at the end of its year and the month formula
// needs no leap test. 719468 is the number of days from 0000-03-01 to 1970-01-01.
long long DaysFrom1970(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthDays(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
}  // namespace

// Does not validate its arguments; 1900-01-01 gives 2.
double DaysFromCivil(int year, int month, int day) {
    return static_cast<double>(DaysFrom1970(year, month, day) + kEpochShift);
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
    long long z = days - kEpochShift + 719468;
    // The adjustment for negative z makes the division round down, keeping doe within 0..146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::string DateTimeToSql(rtl::TDateTime value) {
    // The platform counts the time of day as the positive fraction even
    // before 1899, so whole days and seconds are taken apart separately.
    double v = value.Val;
    // Truncation, not floor: -1.25 splits into day -1 and 21600 seconds, which is 1899-12-29
    // 06:00:00.
    long long dayPart = static_cast<long long>(std::trunc(v));
    long long secs = std::llround(std::fabs(v - static_cast<double>(dayPart)) * 86400.0);
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, so it becomes midnight of day
    // 1. Negative values step away from zero.
    if (secs >= 86400) {
        secs -= 86400;
        dayPart += v >= 0 ? 1 : -1;
    }
    int y, m, d;
    CivilFromDays(dayPart, y, m, d);
    // Every bound date goes through here: digits by hand, not through printf.
    if (y < 0 || y > 9999) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld", y, m, d, secs / 3600,
                      (secs / 60) % 60, secs % 60);
        return buf;
    }
    // Holds no terminator, so the string is built with an explicit length.
    char out[19];
    auto two = [](char* at, long long v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    two(out, y / 100);
    two(out + 2, y % 100);
    out[4] = '-';
    two(out + 5, m);
    out[7] = '-';
    two(out + 8, d);
    out[10] = ' ';
    two(out + 11, secs / 3600);
    out[13] = ':';
    two(out + 14, (secs / 60) % 60);
    out[16] = ':';
    two(out + 17, secs % 60);
    return std::string(out, sizeof out);
}

bool SqlToDateTime(const std::string& text, rtl::TDateTime& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, n = 0;
    double s = 0;
    const char* p = text.c_str();
    // %n stores the characters consumed and does not add to the count of 3.
    if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3) return false;
    p += n;
    if (*p == ' ' || *p == 'T') {
        ++p;
        int used = 0;
        if (std::sscanf(p, "%2d:%2d%n", &h, &mi, &used) != 2) return false;
        p += used;
        if (*p == ':') {
            ++p;
            char* end = nullptr;
            // Seconds with an optional fraction; digits and one dot only.
            int whole = 0, k = 0;
            while (p[k] >= '0' && p[k] <= '9' && k < 2) whole = whole * 10 + (p[k++] - '0');
            if (k == 0) return false;
            s = whole;
            p += k;
            if (*p == '.') {
                double scale = 0.1;
                ++p;
                while (*p >= '0' && *p <= '9') {
                    s += (*p - '0') * scale;
                    scale /= 10;
                    ++p;
                }
            }
            (void)end;
        }
    }
    // PostgreSQL may add a time zone or era only for other column types.
    if (*p != '\0') return false;
    // The month is tested before MonthDays uses it as a table index.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > MonthDays(y, mo)) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s >= 60) return false;
    double days = DaysFromCivil(y, mo, d);
    double frac = (h * 3600 + mi * 60 + s) / 86400.0;
    // Mirrors DateTimeToSql: 1899-12-29 06:00 becomes -1 - 0.25 = -1.25. The output is written
    // only on success.
    out = rtl::TDateTime(days >= 0 ? days + frac : days - frac);
    return true;
}

}  // namespace appserver

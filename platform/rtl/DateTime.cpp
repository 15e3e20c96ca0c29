#include "platform/rtl/DateTime.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/Exceptions.h"

namespace rtl {

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Days from 1 January of year 1 (proleptic Gregorian) to the given date, the
// first day being day 1. Works on the calendar directly so that the whole
// range 1..9999 is exact.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// 30 December 1899, day 0 of the platform's count, in Unix days.
constexpr int64_t kEpochUnixDays = DaysFromCivil(1899, 12, 30);

// Splits a date-time into whole days since the epoch and milliseconds of the
// day, as the platform does: the day is the truncated value, the time the
// absolute fraction (so -1.25 is 29 December 1899 at 06:00).
void Split(TDateTime dt, int64_t& days, int64_t& msec) {
    double v = dt.Val;
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6) {
        throw EConvertError("Invalid floating point date-time value");
    }
    double whole = std::trunc(v);
    days = static_cast<int64_t>(whole);
    msec = static_cast<int64_t>(std::llround(std::fabs(v - whole) * MSecsPerDay));
    if (msec >= MSecsPerDay) {  // a fraction that rounds up to midnight
        msec -= MSecsPerDay;
        days += 1;
    }
}

std::atomic<ClockFn> gClock{nullptr};

TDateTime SystemNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    TDateTime d = EncodeDate(static_cast<uint16_t>(local.tm_year + 1900),
                             static_cast<uint16_t>(local.tm_mon + 1),
                             static_cast<uint16_t>(local.tm_mday));
    TDateTime tm = EncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                              static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                              static_cast<uint16_t>(ms));
    return TDateTime(d.Val + tm.Val);
}

}  // namespace

bool IsLeapYear(uint16_t year) {
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

uint16_t DaysInMonth(uint16_t year, uint16_t month) {
    static const uint16_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return days[month - 1];
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    out = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - kEpochUnixDays));
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    TDateTime out;
    if (!TryEncodeDate(year, month, day, out)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return out;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& out) {
    if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    out = TDateTime(static_cast<double>(ms) / MSecsPerDay);
    return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    TDateTime out;
    if (!TryEncodeTime(hour, min, sec, msec, out)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return out;
}

void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day) {
    int64_t days = 0, msec = 0;
    Split(dt, days, msec);
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days + kEpochUnixDays, y, m, d);
    if (y < 1 || y > 9999) {  // outside the calendar the platform knows
        year = month = day = 0;
        return;
    }
    year = static_cast<uint16_t>(y);
    month = static_cast<uint16_t>(m);
    day = static_cast<uint16_t>(d);
}

void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    int64_t days = 0, ms = 0;
    Split(dt, days, ms);
    hour = static_cast<uint16_t>(ms / 3600000);
    min = static_cast<uint16_t>(ms / 60000 % 60);
    sec = static_cast<uint16_t>(ms / 1000 % 60);
    msec = static_cast<uint16_t>(ms % 1000);
}

TDateTime Now() {
    ClockFn fn = gClock.load();
    return fn ? fn() : SystemNow();
}

TDateTime Date() {
    return TDateTime(std::floor(Now().Val));
}

void SetClock(ClockFn fn) {
    gClock.store(fn);
}

}  // namespace rtl

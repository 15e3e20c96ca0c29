#pragma once
// Date-times as the platform keeps them: a double counting days since
// 30 December 1899, the fraction being the time of day.
#include <cstdint>

namespace rtl {

struct TDateTime {
    double Val = 0.0;
    constexpr TDateTime() = default;
    constexpr TDateTime(double v) : Val(v) {}
    constexpr operator double() const { return Val; }
};

// Raise EConvertError for an impossible date or time (day 0, 31 February,
// year 0 or 10000, hour 24, ...).
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& out);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& out);
void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
bool IsLeapYear(uint16_t year);
uint16_t DaysInMonth(uint16_t year, uint16_t month);

// The clock, replaceable so that tests never depend on today's date.
TDateTime Now();
TDateTime Date();  // today at midnight
using ClockFn = TDateTime (*)();
void SetClock(ClockFn fn);  // nullptr restores the system clock

}  // namespace rtl

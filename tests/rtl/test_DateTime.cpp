/*
 * Checks how dates and times map to a TDateTime, a double whose whole part counts days and whose
 * fraction is the time of day. Encoding is compared with known serial numbers, then decoding must
 * return the same parts, also for negative values and for times a hair below midnight. The clock
 * tests swap the process-wide time source and must put the system one back.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace {

using namespace rtl;

struct DayCase {
    int y, m, d;
    double serial;  // days since 30 December 1899
};

class EncodeDecodeDate : public ::testing::TestWithParam<DayCase> {};

TEST_P(EncodeDecodeDate, CountsDaysFromTheEpoch) {
    const DayCase& c = GetParam();
    TDateTime dt = EncodeDate(uint16_t(c.y), uint16_t(c.m), uint16_t(c.d));
    EXPECT_DOUBLE_EQ(dt.Val, c.serial);
    uint16_t y, m, d;
    // The time of day does not move the date; before the epoch the fraction
    // counts away from zero.
    DecodeDate(TDateTime(c.serial < 0 ? c.serial - 0.75 : c.serial + 0.75), y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeDecodeDate,
                         ::testing::Values(DayCase{1899, 12, 30, 0}, DayCase{1899, 12, 31, 1},
                                           DayCase{1900, 1, 1, 2}, DayCase{1900, 3, 1, 61},
                                           DayCase{2000, 1, 1, 36526}, DayCase{2000, 2, 29, 36585},
                                           DayCase{2024, 2, 29, 45351}, DayCase{2024, 3, 1, 45352},
                                           DayCase{1, 1, 1, -693593}, DayCase{9999, 12, 31, 2958465}));

TEST(EncodeDate, RefusesImpossibleDates) {
    struct {
        int y, m, d;
    } bad[] = {{2024, 1, 0}, {2023, 2, 29}, {2024, 2, 30}, {2024, 2, 31}, {2024, 4, 31},
               {0, 1, 1},    {10000, 1, 1}, {2024, 0, 1},  {2024, 13, 1}, {1900, 2, 29}};
    for (const auto& c : bad) {
        EXPECT_THROW(EncodeDate(uint16_t(c.y), uint16_t(c.m), uint16_t(c.d)), EConvertError)
            << c.y << "-" << c.m << "-" << c.d;
        // 123.0 is a marker: it shows that a refused date does not overwrite the output.
        TDateTime out(123.0);
        EXPECT_FALSE(TryEncodeDate(uint16_t(c.y), uint16_t(c.m), uint16_t(c.d), out));
        EXPECT_EQ(out.Val, 123.0) << "a failed encode leaves the output alone";
    }
}

TEST(EncodeTime, IsTheFractionOfTheDay) {
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0).Val, 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0).Val, 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(0, 0, 0, 0).Val, 0.0);
    struct {
        int h, n, s, z;
    } cases[] = {{0, 0, 0, 1}, {13, 5, 7, 89}, {23, 59, 59, 999}, {10, 0, 0, 0}};
    // The time is added to a large day number so that it must be recovered from the fraction of a
    // big double. One millisecond is about 1.2e-8 of a day, well above the spacing of doubles near
    // 45000 (about 7e-12), so rounding to the millisecond is exact.
    for (const auto& c : cases) {
        uint16_t h, n, s, z;
        DecodeTime(TDateTime(45000.0 + EncodeTime(uint16_t(c.h), uint16_t(c.n), uint16_t(c.s), uint16_t(c.z)).Val),
                   h, n, s, z);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(z, c.z);
    }
    // Each call puts one part at the first value past its range.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DecodeDate, DatesBeforeTheEpochCountTheTimeBackwards) {
    // -1.25 is 29 December 1899 at 06:00: the day truncates, the fraction is
    // the time of day whatever the sign.
    uint16_t y, m, d, h, n, s, z;
    DecodeDate(TDateTime(-1.25), y, m, d);
    DecodeTime(TDateTime(-1.25), h, n, s, z);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
}

TEST(DecodeTime, AFractionJustBelowMidnightRoundsToTheNextDay) {
    uint16_t y, m, d, h, n, s, z;
    // The gap to midnight is 1e-10 of a day, under 9 microseconds, so the time rounds to 00:00.
    // The date must carry along: 28 February at 00:00 would be a whole day early.
    TDateTime dt(EncodeDate(2024, 2, 28).Val + 0.9999999999);
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(n, 0);
}

TEST(Leap, YearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2024));
    // 2000 divides by 400 and is a leap year; 1900 divides by 100 but not by 400 and is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // An impossible month gives 0 instead of an exception.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TDateTime FixedNow() { return TDateTime(EncodeDate(2024, 2, 10).Val + EncodeTime(15, 30, 0, 0).Val); }

TEST(Clock, CanBeReplacedAndRestored) {
    SetClock(&FixedNow);
    EXPECT_DOUBLE_EQ(Now().Val, FixedNow().Val);
    // Date() must drop the 15:30 that the replaced clock reports.
    EXPECT_DOUBLE_EQ(Date().Val, EncodeDate(2024, 2, 10).Val);
    // The clock is shared state, so leaving it replaced would freeze the time for later tests in
    // this process.
    SetClock(nullptr);
    EXPECT_NE(Now().Val, FixedNow().Val) << "the system clock is back";
}

}  // namespace

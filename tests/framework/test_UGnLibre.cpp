/*
 * Checks the date arithmetic: building a date from a month that may lie outside the year, leap
 * years, moving by days, weeks, months or years, and finding the ends of a month. Most rules are
 * tables of rows fed to a parameterized test, with the expected dates built by rtl::EncodeDate
 * instead of the function under test. Those dates are compared as text down to the millisecond, so
 * a failure shows readable values and finer floating-point differences do not count. The last test
 * joins the month bounds to date formatting.
 */
#include "framework/UGnLibre.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

using rtl::EncodeDate;
using rtl::EncodeTime;
using rtl::TDateTime;

struct Ymd {
    int y, m, d;
};

std::string Text(TDateTime dt) {
    uint16_t y, m, d, h, n, s, z;
    rtl::DecodeDate(dt, y, m, d);
    rtl::DecodeTime(dt, h, n, s, z);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", y, m, d, h, n, s, z);
    return buf;
}

// The fields are plain int so that rows can hold values such as month -13. The test casts them to
// the parameter types, where only the month is signed.
struct ArmarCase {
    int year, month, day;
    Ymd expected;
};

class ArmarFechaTest : public ::testing::TestWithParam<ArmarCase> {};

TEST_P(ArmarFechaTest, BuildsTheCalendarDate) {
    const ArmarCase& c = GetParam();
    TDateTime got = ArmarFecha(static_cast<uint16_t>(c.year), static_cast<int16_t>(c.month),
                               static_cast<uint16_t>(c.day));
    TDateTime want = EncodeDate(static_cast<uint16_t>(c.expected.y), static_cast<uint16_t>(c.expected.m),
                                static_cast<uint16_t>(c.expected.d));
    EXPECT_EQ(Text(got), Text(want));
    // The whole part of Val counts days and the fraction is the time of day, so a value equal to
    // its floor has no time. This check is exact, whereas Text stops at milliseconds.
    EXPECT_EQ(got.Val, std::floor(got.Val)) << "at midnight";
}

// The month is carried into the year first, and the day is limited afterwards in the resulting
// month. Month 14 of 2023 is February 2024, a leap year, so day 30 becomes 29, while month 14 of
// 2024 is February 2025 and day 31 becomes 28. Month 0 is December of the year before, which makes
// -13 November 2022 when counted from 2024.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmarFechaTest,
    ::testing::Values(
        // the day limited to the month
        ArmarCase{2024, 2, 31, {2024, 2, 29}}, ArmarCase{2023, 2, 30, {2023, 2, 28}},
        ArmarCase{2100, 2, 29, {2100, 2, 28}}, ArmarCase{2000, 2, 30, {2000, 2, 29}},
        ArmarCase{2024, 4, 31, {2024, 4, 30}}, ArmarCase{2024, 11, 31, {2024, 11, 30}},
        ArmarCase{2024, 4, 30, {2024, 4, 30}}, ArmarCase{2024, 1, 31, {2024, 1, 31}},
        ArmarCase{2024, 2, 28, {2024, 2, 28}},
        // months outside 1..12 carry into the year
        ArmarCase{2024, 13, 5, {2025, 1, 5}}, ArmarCase{2024, 0, 10, {2023, 12, 10}},
        ArmarCase{2024, -13, 1, {2022, 11, 1}}, ArmarCase{2024, 25, 1, {2026, 1, 1}},
        ArmarCase{2024, -11, 15, {2023, 1, 15}}, ArmarCase{2024, 24, 1, {2025, 12, 1}},
        ArmarCase{2024, 14, 31, {2025, 2, 28}}, ArmarCase{2023, 14, 30, {2024, 2, 29}},
        ArmarCase{1, 1, 1, {1, 1, 1}}, ArmarCase{9999, 12, 31, {9999, 12, 31}}));

struct BadArmar {
    int year, month, day;
};

class ArmarFechaFails : public ::testing::TestWithParam<BadArmar> {};

TEST_P(ArmarFechaFails, WithTheDateEncodingError) {
    const BadArmar& c = GetParam();
    EXPECT_THROW(ArmarFecha(static_cast<uint16_t>(c.year), static_cast<int16_t>(c.month), static_cast<uint16_t>(c.day)),
                 rtl::EConvertError);
}

// Limiting the day helps only up to 31: day 0 and day 32 are refused in any month tried here. The
// year is checked after the carry, so month 13 of 9999 and month 0 of year 1 fail because they
// lead to years 10000 and 0.
INSTANTIATE_TEST_SUITE_P(Cases, ArmarFechaFails,
                         ::testing::Values(BadArmar{2024, 4, 32}, BadArmar{2024, 1, 0}, BadArmar{2024, 2, 32},
                                           BadArmar{0, 5, 1}, BadArmar{10000, 1, 1}, BadArmar{9999, 13, 1},
                                           BadArmar{1, 0, 1}, BadArmar{2024, 1, 65535}));

// Centuries are the cases that separate this rule from a plain division by 4: 1900 and 2100 are
// not leap years, 2000 and 2400 are.
TEST(EsBisiesto, FollowsTheGregorianRule) {
    struct {
        int year;
        bool leap;
    } cases[] = {{2024, true}, {2023, false}, {2000, true}, {1900, false}, {2100, false},
                 {2400, true}, {1996, true}, {1, false},    {4, true},     {9999, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(EsBisiesto(static_cast<uint16_t>(c.year)), c.leap) << c.year;
    }
}

// extraDay adds one day after the units have been added. One month from 31 January 2024 gives 29
// February, and the extra day then gives 1 March.
struct SumaCase {
    int count;
    char unit;
    TDateTime date;
    bool extraDay;
    TDateTime expected;
};

class SumaAFechaTest : public ::testing::TestWithParam<SumaCase> {};

TEST_P(SumaAFechaTest, MovesByWholeUnits) {
    const SumaCase& c = GetParam();
    EXPECT_EQ(Text(SumaAFecha(static_cast<int16_t>(c.count), c.unit, c.date, c.extraDay)), Text(c.expected));
}

// Days and time of day add up in a single number, which is why the two Val parts can be summed.
// The odd time shows whether a move keeps or drops it.
const TDateTime kD = EncodeDate(2024, 3, 10).Val + EncodeTime(15, 45, 30, 0).Val;

// The unit is accepted in either letter case: a or y for years, m for months, s for weeks of seven
// days and d for days. Two weeks with the extra day move kD by 15. A move of 0 months still drops
// the time, while 0 days keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SumaAFechaTest,
    ::testing::Values(
        // months and years drop the time and limit the day
        SumaCase{1, 'm', EncodeDate(2023, 1, 31).Val + EncodeTime(10, 0, 0, 0).Val, false, EncodeDate(2023, 2, 28)},
        SumaCase{-1, 'y', EncodeDate(2024, 2, 29), false, EncodeDate(2023, 2, 28)},
        SumaCase{4, 'A', EncodeDate(2024, 2, 29), false, EncodeDate(2028, 2, 29)},
        SumaCase{1, 'Y', kD, false, EncodeDate(2025, 3, 10)},
        SumaCase{-3, 'M', kD, false, EncodeDate(2023, 12, 10)},
        SumaCase{12, 'M', EncodeDate(2024, 1, 31), false, EncodeDate(2025, 1, 31)},
        SumaCase{1, 'm', EncodeDate(2024, 1, 31), true, EncodeDate(2024, 3, 1)},
        SumaCase{0, 'm', kD, false, EncodeDate(2024, 3, 10)},
        // days and weeks keep the time of day
        SumaCase{2, 's', kD, true, kD.Val + 15},
        SumaCase{3, 'D', kD, false, kD.Val + 3},
        SumaCase{-1, 'd', kD, false, kD.Val - 1},
        SumaCase{-2, 'S', kD, false, kD.Val - 14},
        SumaCase{0, 'D', kD, true, kD.Val + 1}));

TEST(SumaAFecha, RefusesAnUnknownUnit) {
    for (char unit : {'x', 'H', ' ', '\0', 'w'}) {
        try {
            SumaAFecha(1, unit, EncodeDate(2024, 1, 1), false);
            // The unit is printed as a number because a blank or a zero character would be
            // invisible in the message.
            ADD_FAILURE() << "no error for unit " << int(unit);
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Unidad de Tiempo inválida para la función SumaAFecha");
        }
    }
}

// Leaving the years 1 to 9999 raises the same error as in ArmarFecha: 9999 plus one year is 10000,
// and January of year 1 minus one month falls in year 0.
TEST(SumaAFecha, YearsBeyondTheCalendarFail) {
    EXPECT_THROW(SumaAFecha(1, 'a', EncodeDate(9999, 6, 1), false), rtl::EConvertError);
    EXPECT_THROW(SumaAFecha(-1, 'm', EncodeDate(1, 1, 15), false), rtl::EConvertError);
}

struct MonthCase {
    TDateTime date;
    Ymd first, last;
};

class MonthBounds : public ::testing::TestWithParam<MonthCase> {};

// The last day is returned at its midnight too. A moment later on that day, such as 31 December at
// 14:30, is therefore greater than the upper bound.
TEST_P(MonthBounds, FirstAndLastDayAtMidnight) {
    const MonthCase& c = GetParam();
    EXPECT_EQ(Text(PrimerDiaDelMes(c.date)),
              Text(EncodeDate(uint16_t(c.first.y), uint16_t(c.first.m), uint16_t(c.first.d))));
    EXPECT_EQ(Text(UltimoDiaDelMes(c.date)), Text(EncodeDate(uint16_t(c.last.y), uint16_t(c.last.m), uint16_t(c.last.d))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonthBounds,
    ::testing::Values(
        MonthCase{EncodeDate(2023, 12, 15).Val + EncodeTime(14, 30, 0, 0).Val, {2023, 12, 1}, {2023, 12, 31}},
        MonthCase{EncodeDate(2024, 2, 10), {2024, 2, 1}, {2024, 2, 29}},
        MonthCase{EncodeDate(2023, 2, 28), {2023, 2, 1}, {2023, 2, 28}},
        MonthCase{EncodeDate(2024, 1, 31), {2024, 1, 1}, {2024, 1, 31}},
        MonthCase{EncodeDate(2024, 4, 1), {2024, 4, 1}, {2024, 4, 30}},
        MonthCase{EncodeDate(1900, 2, 15), {1900, 2, 1}, {1900, 2, 28}}));

}  // namespace

namespace {

// The parameters form's default period: the first and last day of today's
// month, written in the short date format.
TEST(UGnLibreDefaultPeriod, WrittenInTheShortDateFormat) {
    rtl::TFormatSettings fs = rtl::TFormatSettings::Defaults();
    fs.ShortDateFormat = "dd/MM/yyyy";
    // The second row is 29 February at about 23:45, 0.99 of a day. It shows that a late hour does
    // not push the period into March. The settings are passed explicitly, so the expected texts do
    // not depend on a short date format set elsewhere.
    struct {
        rtl::TDateTime today;
        const char* first;
        const char* last;
    } cases[] = {
        {rtl::EncodeDate(2024, 2, 1), "01/02/2024", "29/02/2024"},
        {rtl::TDateTime(rtl::EncodeDate(2024, 2, 29).Val + 0.99), "01/02/2024", "29/02/2024"},
        {rtl::EncodeDate(2024, 4, 15), "01/04/2024", "30/04/2024"},
        {rtl::EncodeDate(2023, 2, 14), "01/02/2023", "28/02/2023"},
        {rtl::EncodeDate(2023, 12, 31), "01/12/2023", "31/12/2023"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::DateToStr(PrimerDiaDelMes(c.today), fs), c.first);
        EXPECT_EQ(rtl::DateToStr(UltimoDiaDelMes(c.today), fs), c.last);
    }
}

}  // namespace

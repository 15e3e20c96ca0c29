/*
 * Checks the conversion between text and TDateTime in both directions, steered by a
 * TFormatSettings that each test passes in. Reading cases give a short date format, a separator
 * and a text, and expect either a date or a refusal that leaves the output untouched. Writing
 * cases run one fixed moment through many format strings. Tests that read incomplete dates use a
 * fixture that pins the clock to 2024, since the missing century or year is taken from it.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace {

using namespace rtl;

// Starts from the default settings and overrides three fields, so the remaining ones, such as the
// two-digit year window and the long time format, keep their defaults. Expected texts like
// "13:05:07" and "Friday" depend on those defaults.
TFormatSettings Settings(const std::string& shortDate = "dd/MM/yyyy", const std::string& dateSep = "/",
                         const std::string& timeSep = ":") {
    TFormatSettings fs = TFormatSettings::Defaults();
    fs.ShortDateFormat = shortDate;
    fs.DateSeparator = dateSep;
    fs.TimeSeparator = timeSep;
    return fs;
}

TDateTime Today() { return EncodeDate(2024, 2, 10); }

// Two-digit years and dates without a year depend on the current year.
class DateText : public ::testing::Test {
protected:
    // With the clock at 10 February 2024, "15/03" always means 2024. TearDown has to undo this
    // because the clock is shared by the whole process.
    void SetUp() override { SetClock(&Today); }
    void TearDown() override { SetClock(nullptr); }
};

struct ParseCase {
    const char* shortDate;
    // Becomes DateSeparator and may differ from the separator written inside shortDate; some cases
    // rely on that difference.
    const char* sep;
    const char* text;
    bool ok;
    // Compared just when ok is true; refused texts carry zeros here.
    int y, m, d;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which DateText
// already brings in.
class StrToDateCases : public DateText, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(StrToDateCases, ReadsInTheOrderOfTheShortDateFormat) {
    const ParseCase& c = GetParam();
    TFormatSettings fs = Settings(c.shortDate, c.sep);
    // -7.0 is a marker value that none of the cases expects, so a write by a failed read would
    // show.
    TDateTime out(-7.0);
    bool ok = TryStrToDate(c.text, out, fs);
    // A fatal check, because the branches below make sense only when the result is the expected
    // one.
    ASSERT_EQ(ok, c.ok) << c.text;
    if (ok) {
        EXPECT_DOUBLE_EQ(out.Val, EncodeDate(uint16_t(c.y), uint16_t(c.m), uint16_t(c.d)).Val) << c.text;
        // The throwing and the Try variant must agree on the same text.
        EXPECT_DOUBLE_EQ(StrToDate(c.text, fs).Val, out.Val);
    } else {
        EXPECT_EQ(out.Val, -7.0) << "a failed read leaves the output alone";
        try {
            StrToDate(c.text, fs);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EConvertError& e) {
            // The message repeats the text between single quotes, so empty input gives "'' is not
            // a valid date".
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid date");
        }
    }
}

// With a window of 50 and the year 2024, two-digit years start at 1974: "74" gives 1974, while
// "73" would be 1973, before the window, and moves on to 2073. The field order comes strictly from
// the format, so "29/02/2024" fails under MM/dd/yyyy instead of being swapped. The number of
// digits in the format does not bind the input: "1/2/2024" is read with dd/MM/yyyy.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToDateCases,
    ::testing::Values(
        ParseCase{"dd/MM/yyyy", "/", "29/02/2024", true, 2024, 2, 29},
        ParseCase{"dd/MM/yyyy", "/", "1/2/2024", true, 2024, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "  5/3/1999  ", true, 1999, 3, 5},
        ParseCase{"dd/MM/yyyy", "/", "01/02/0001", true, 1, 2, 1},
        ParseCase{"dd/mm/yyyy", "/", "31/12/9999", true, 9999, 12, 31},
        // two-digit years: window of 50 years before 2024
        ParseCase{"dd/MM/yyyy", "/", "01/02/24", true, 2024, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "01/02/74", true, 1974, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "01/02/73", true, 2073, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "01/02/99", true, 1999, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "01/02/00", true, 2000, 2, 1},
        ParseCase{"dd/MM/yyyy", "/", "15/03", true, 2024, 3, 15},
        // impossible dates and bad texts
        ParseCase{"dd/MM/yyyy", "/", "29/02/2023", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "31/04/2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "00/01/2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "32/01/2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "01/13/2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "01/01/10000", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "2024/02/29", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "29-02-2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "29/02/2024 10:00", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "29/02/2024x", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "29//2024", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "29/02/", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "abc", false, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", "/", "Unknown", false, 0, 0, 0},
        // other orders and separators
        ParseCase{"MM/dd/yyyy", "/", "02/29/2024", true, 2024, 2, 29},
        ParseCase{"MM/dd/yyyy", "/", "29/02/2024", false, 0, 0, 0},
        ParseCase{"M/d/yy", "/", "2/9/24", true, 2024, 2, 9},
        ParseCase{"yyyy-MM-dd", "-", "2024-02-29", true, 2024, 2, 29},
        ParseCase{"yyyy/MM/dd", "/", "2024/2/9", true, 2024, 2, 9},
        // a format that writes its own separator reads it back too
        ParseCase{"yyyy-MM-dd", "/", "2024-02-29", true, 2024, 2, 29},
        ParseCase{"dd.MM.yyyy", ".", "29.02.2024", true, 2024, 2, 29},
        ParseCase{"dd-MM-yyyy", "/", "29/02/2024", true, 2024, 2, 29}));

TEST_F(DateText, TwoDigitYearWindowZeroMeansTheCurrentCentury) {
    TFormatSettings fs = Settings();
    // A window of zero switches the sliding off: "99" becomes 2099 here, where the cases above
    // expect 1999.
    fs.TwoDigitYearCenturyWindow = 0;
    EXPECT_DOUBLE_EQ(StrToDate("01/01/99", fs).Val, EncodeDate(2099, 1, 1).Val);
    EXPECT_DOUBLE_EQ(StrToDate("01/01/05", fs).Val, EncodeDate(2005, 1, 1).Val);
}

TEST_F(DateText, StrToDateTimeTakesAnOptionalTime) {
    TFormatSettings fs = Settings();
    struct {
        const char* text;
        bool ok;
        // Ignored when ok is false.
        double expected;
    } cases[] = {
        {"29/02/2024", true, EncodeDate(2024, 2, 29).Val},
        {"29/02/2024 10:30", true, EncodeDate(2024, 2, 29).Val + EncodeTime(10, 30, 0, 0).Val},
        {"29/02/2024 10:30:15", true, EncodeDate(2024, 2, 29).Val + EncodeTime(10, 30, 15, 0).Val},
        {"29/02/2024 10:30:15.250", true, EncodeDate(2024, 2, 29).Val + EncodeTime(10, 30, 15, 250).Val},
        {"29/02/2024 1:05 PM", true, EncodeDate(2024, 2, 29).Val + EncodeTime(13, 5, 0, 0).Val},
        {"29/02/2024 12:00 am", true, EncodeDate(2024, 2, 29).Val},
        {"10:00", true, EncodeTime(10, 0, 0, 0).Val},
        {"29/02/2024 24:00", false, 0},
        {"29/02/2024 10:60", false, 0},
        {"29/02/2024 13:00 PM", false, 0},
        {"29/02/2024 10", false, 0},
        {"29/02/2024 10:30 x", false, 0},
        {"30/02/2024 10:30", false, 0},
        {"", false, 0},
    };
    // The refusals mark the edges of the time syntax: hours alone are not enough, 24:00 and minute
    // 60 are out of range, and 13:00 PM mixes both clocks. "12:00 am" is midnight, so it adds
    // nothing to the date.
    for (const auto& c : cases) {
        TDateTime out;
        ASSERT_EQ(TryStrToDateTime(c.text, out, fs), c.ok) << c.text;
        if (c.ok) {
            // The tolerance of 1e-9 of a day is about 0.09 ms: it absorbs the rounding of the sum
            // but would still show an error of one millisecond.
            EXPECT_NEAR(out.Val, c.expected, 1e-9) << c.text;
        } else {
            EXPECT_THROW(StrToDateTime(c.text, fs), EConvertError) << c.text;
        }
    }
    try {
        StrToDateTime("31/02/2024", fs);
        FAIL();
    } catch (const EConvertError& e) {
        // The wording differs from the one of StrToDate, which ends at "valid date".
        EXPECT_EQ(e.Message(), "'31/02/2024' is not a valid date and time");
    }
}

TEST_F(DateText, TimeTextsUseTheTimeSeparator) {
    TFormatSettings fs = Settings("dd/MM/yyyy", "/", ".");
    // With "." as separator the text is 10 hours 30 minutes, not a decimal number.
    EXPECT_NEAR(StrToTime("10.30", fs).Val, EncodeTime(10, 30, 0, 0).Val, 1e-12);
    EXPECT_THROW(StrToTime("ten", fs), EConvertError);
}

// 9 February 2024 (a Friday) at 13:05:07.089.
const TDateTime kDt(EncodeDate(2024, 2, 9).Val + EncodeTime(13, 5, 7, 89).Val);

struct FormatCase {
    const char* format;
    // Replaces each "/" of the format, as timeSep replaces ":", so "dd/mm/yyyy" with "-" writes
    // 09-02-2024.
    const char* dateSep;
    const char* timeSep;
    TDateTime value;
    const char* expected;
};

class FormatDateTimeCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeCases, WritesThePlatformLetters) {
    const FormatCase& c = GetParam();
    TFormatSettings fs = Settings("dd/MM/yyyy", c.dateSep, c.timeSep);
    EXPECT_EQ(FormatDateTime(c.format, c.value, fs), c.expected) << c.format;
}

// The letter m depends on what stands before it: after an hour it means minutes, so "hh:mm" gives
// 13:05, while "mm/dd" gives 02/09. Any of the am/pm markers turns the hour to the 12-hour clock,
// also when the marker comes later in the format: 13 becomes 1, and 00:30 becomes 12. The case of
// "am/pm" and "AM/PM" is kept in the output.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateTimeCases,
    ::testing::Values(
        // formats the module writes
        FormatCase{"dd/mm/yyyy", "/", ":", kDt, "09/02/2024"},
        FormatCase{"dd/mm/yyyy", "-", ":", kDt, "09-02-2024"},
        FormatCase{"dd/MM/yyyy", "/", ":", kDt, "09/02/2024"},
        FormatCase{"dd/mm/yyyy", "/", ":", EncodeDate(2020, 1, 1), "01/01/2020"},
        FormatCase{"dd/mm/yyyy", "/", ":", EncodeDate(2020, 1, 31), "31/01/2020"},
        FormatCase{"YY", "/", ":", kDt, "24"},
        FormatCase{"yyyy", "/", ":", kDt, "2024"},
        FormatCase{"yy", "/", ":", EncodeDate(2005, 1, 1), "05"},
        // every letter
        FormatCase{"d/m/yy", "/", ":", kDt, "9/2/24"},
        FormatCase{"ddd dddd", "/", ":", kDt, "Fri Friday"},
        FormatCase{"mmm mmmm", "/", ":", kDt, "Feb February"},
        FormatCase{"hh:nn:ss", "/", ":", kDt, "13:05:07"},
        FormatCase{"h:n:s", "/", ":", kDt, "13:5:7"},
        FormatCase{"hh:mm", "/", ":", kDt, "13:05"},
        FormatCase{"h:m", "/", ":", kDt, "13:5"},
        FormatCase{"mm/dd", "/", ":", kDt, "02/09"},
        FormatCase{"dd/mm/yyyy hh:mm", "/", ":", kDt, "09/02/2024 13:05"},
        FormatCase{"ss.zzz", "/", ":", kDt, "07.089"},
        FormatCase{"z", "/", ":", kDt, "89"},
        FormatCase{"h:nn am/pm", "/", ":", kDt, "1:05 pm"},
        FormatCase{"hh AM/PM", "/", ":", kDt, "01 PM"},
        FormatCase{"h a/p", "/", ":", EncodeTime(0, 30, 0, 0), "12 a"},
        FormatCase{"hh ampm", "/", ":", EncodeTime(9, 0, 0, 0), "09 AM"},
        FormatCase{"hh:nn", "/", ".", kDt, "13.05"},
        FormatCase{"ddddd", "-", ":", kDt, "09-02-2024"},
        FormatCase{"t", "/", ":", kDt, "13:05"},
        FormatCase{"tt", "/", ":", kDt, "13:05:07"},
        // literals
        FormatCase{"'Fecha: 'dd", "/", ":", kDt, "Fecha: 09"},
        FormatCase{"\"yyyy\" yyyy", "/", ":", kDt, "yyyy 2024"},
        FormatCase{"dd' de 'mmmm", "/", ":", kDt, "09 de February"},
        FormatCase{"[dd]", "/", ":", kDt, "[09]"},
        // c: the short date, then the long time unless at midnight
        FormatCase{"c", "/", ":", kDt, "09/02/2024 13:05:07"},
        FormatCase{"c", "/", ":", EncodeDate(2024, 2, 9), "09/02/2024"}));

TEST(DateTimeToStr, ShortDateThenLongTimeWhenNotMidnight) {
    TFormatSettings fs = Settings("yyyy-MM-dd", "-");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29), fs), "2024-02-29");
    // One second past midnight is enough to make the time appear.
    EXPECT_EQ(DateTimeToStr(TDateTime(EncodeDate(2024, 2, 29).Val + EncodeTime(0, 0, 1, 0).Val), fs),
              "2024-02-29 00:00:01");
    EXPECT_EQ(DateToStr(kDt, fs), "2024-02-09");
    EXPECT_EQ(TimeToStr(kDt, fs), "13:05:07");
}

TEST(DateTimeToStr, AHostDateTextReadWithOneFormatIsRewrittenInAnother) {
    // What the start-up does with the host's date when the server's short
    // date format takes over.
    TFormatSettings before = Settings("dd/MM/yyyy", "/");
    TFormatSettings after = Settings("MM/dd/yyyy", "/");
    // The text is ambiguous: "before" reads 10 February, while "after" would read 2 October.
    // Parsing with the old settings first and writing with the new ones keeps the day.
    TDateTime read = StrToDateTime("10/02/2024 15:30:00", before);
    EXPECT_EQ(DateTimeToStr(read, after), "02/10/2024 15:30:00");
    EXPECT_EQ(DateTimeToStr(StrToDateTime("10/02/2024", before), after), "02/10/2024");
}

TEST(DateRoundTrip, WrittenDatesReadBackInEveryOrder) {
    for (const char* format : {"dd/MM/yyyy", "MM/dd/yyyy", "yyyy/MM/dd", "d/M/yyyy"}) {
        TFormatSettings fs = Settings(format, "/");
        // Days 29 and 31 cannot be months, so a swapped order would show. The years have four
        // digits, so no pinned clock is needed.
        for (TDateTime d : {EncodeDate(2024, 2, 29), EncodeDate(1999, 12, 31), EncodeDate(2000, 1, 1)}) {
            EXPECT_DOUBLE_EQ(StrToDate(DateToStr(d, fs), fs).Val, d.Val) << format;
        }
    }
}

TEST(DayOfWeek, CountsFromSunday) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 11)), 1);  // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 9)), 6);   // Friday
    EXPECT_EQ(DayOfWeek(TDateTime(0.0)), 7);           // 30 December 1899, a Saturday
    // The day part truncates toward zero: -1.5 belongs to day -1, Friday 29 December 1899.
    // Rounding down would give Thursday, 5.
    EXPECT_EQ(DayOfWeek(TDateTime(-1.5)), 6);
}

TEST(IncMonth, LimitsTheDayAndKeepsTheTime) {
    // 31 January has no match in the target months, so the day is cut to their last one: 29 in
    // February 2024, 28 in February 2025, 30 in November 2023. The half day must survive each
    // step, also across a year boundary.
    TDateTime d(EncodeDate(2024, 1, 31).Val + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(d, 1).Val, EncodeDate(2024, 2, 29).Val + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(d, -2).Val, EncodeDate(2023, 11, 30).Val + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(d, 13).Val, EncodeDate(2025, 2, 28).Val + 0.5);
}

}  // namespace

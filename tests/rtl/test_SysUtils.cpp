/*
 * Pins down how the rtl routines format and parse numbers, change text and split paths, by
 * comparing their results with literal expected values. Picture formatting runs from two tables
 * through one parameterised test, while the Format, integer and float tests loop over local
 * arrays. Settings() hands most number tests their separators explicitly, so the results do not
 * depend on the process settings. Bad input is expected to raise EConvertError, and two tests
 * compare the exact message, so rewording it breaks them.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/Exceptions.h"

namespace {

using namespace rtl;

// Starts from the defaults and replaces just the two separators. With one argument the decimal
// separator stays ".", so Settings("'") writes 1234567 as 1'234'567 under a grouping picture.
TFormatSettings Settings(const std::string& thousands = ",", const std::string& decimal = ".") {
    TFormatSettings fs = TFormatSettings::Defaults();
    fs.ThousandSeparator = thousands;
    fs.DecimalSeparator = decimal;
    return fs;
}

// One row of the picture tables. The pointers refer to string literals, which live as long as the
// program, so GoogleTest can copy the rows freely when it registers them.
struct FloatCase {
    const char* pattern;
    double value;
    const char* expected;
};

class FormatFloatCases : public ::testing::TestWithParam<FloatCase> {};

// Runs once for each row of both suites below. Pattern and value are streamed on failure because
// the default name of a parameterised test carries just an index.
TEST_P(FormatFloatCases, WritesThePicture) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(c.pattern, c.value, Settings()), c.expected) << c.pattern << " " << c.value;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, so rounding half to even would fail.
// Rounding comes before grouping, which is why 999.5 becomes 1,000. A value that rounds to zero
// leaves no text at all, not even a minus for -0.49, and the trailing point in the picture prints
// nothing.
INSTANTIATE_TEST_SUITE_P(
    AmountFormat, FormatFloatCases,
    ::testing::Values(
        // the report's amounts: whole numbers, grouped, empty for zero
        FloatCase{"#,###.", 0.0, ""}, FloatCase{"#,###.", 0.49, ""}, FloatCase{"#,###.", -0.49, ""},
        FloatCase{"#,###.", 0.5, "1"}, FloatCase{"#,###.", -0.5, "-1"}, FloatCase{"#,###.", 1.5, "2"},
        FloatCase{"#,###.", 2.5, "3"}, FloatCase{"#,###.", -2.5, "-3"}, FloatCase{"#,###.", 999.5, "1,000"},
        FloatCase{"#,###.", 1234.4, "1,234"}, FloatCase{"#,###.", -1234567.5, "-1,234,568"},
        FloatCase{"#,###.", 123456789012.0, "123,456,789,012"},
        FloatCase{"#,###.", 1e15, "1,000,000,000,000,000"},
        FloatCase{"#,###.", 987654321098765.0, "987,654,321,098,765"},
        FloatCase{"#,###.", 100.0, "100"}, FloatCase{"#,###.", 1000.0, "1,000"}));

// Rounding follows the decimal digits as written: 1.005 is stored slightly below that value, yet
// must give 1.01. The second section serves negatives and the third zero, chosen after rounding,
// so 0.2 under "0;(0);'cero'" gives cero. An empty second section falls back to the first with a
// minus, as -3 shows. A negative that rounds to zero loses its sign: -0.001 gives 0.00.
INSTANTIATE_TEST_SUITE_P(
    OtherPictures, FormatFloatCases,
    ::testing::Values(
        FloatCase{"0", 0.0, "0"}, FloatCase{"0", 1234567.0, "1234567"}, FloatCase{"0", 79123456.5, "79123457"},
        FloatCase{"0", -0.4, "0"}, FloatCase{"0", -7.5, "-8"},
        FloatCase{"#,##0.00", 0.0, "0.00"}, FloatCase{"#,##0.00", 1234.5, "1,234.50"},
        FloatCase{"#,##0.00", 0.125, "0.13"}, FloatCase{"#,##0.00", 0.285, "0.29"},
        FloatCase{"#,##0.00", 1.005, "1.01"}, FloatCase{"#,##0.00", -1234567.891, "-1,234,567.89"},
        FloatCase{"#,##0.00", -0.001, "0.00"},
        FloatCase{"0.##", 1.0, "1"}, FloatCase{"0.##", 1.5, "1.5"}, FloatCase{"0.##", 1.256, "1.26"},
        FloatCase{"000", 7.0, "007"}, FloatCase{"#", 0.0, ""},
        FloatCase{"0.00E+00", 12345.0, "1.23E+04"}, FloatCase{"0.00E+00", 0.000123, "1.23E-04"},
        FloatCase{"0.0E-0", 12345.0, "1.2E4"},
        // what follows the exponent is text: no digit has a place there
        FloatCase{"0E+0 0", 1234.5, "1E+3 0"}, FloatCase{"0.0E+00#0", 12345.0, "1.2E+04#0"},
        FloatCase{"'$'#,##0", 1234.0, "$1,234"}, FloatCase{"0 \"kg\"", 5.0, "5 kg"},
        FloatCase{"0;(0);'cero'", 5.0, "5"}, FloatCase{"0;(0);'cero'", -5.0, "(5)"},
        FloatCase{"0;(0);'cero'", 0.2, "cero"}, FloatCase{"0;;'-'", 0.0, "-"}, FloatCase{"0;;'-'", -3.0, "-3"}));

// Comma and point in the picture are fixed placeholders; the settings decide which characters are
// written for them.
TEST(FormatFloat, UsesTheSettingsSeparators) {
    TFormatSettings fs = Settings(".", ",");
    EXPECT_EQ(FormatFloat("#,###.", 1234567.0, fs), "1.234.567");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
    EXPECT_EQ(FormatFloat("#,###.", 1234567.0, Settings("'")), "1'234'567");
}

// Past that size the picture is dropped altogether: 1e20 comes out ungrouped although the pattern
// asks for grouping.
TEST(FormatFloat, ValuesBeyondEighteenDigitsUseTheGeneralForm) {
    EXPECT_EQ(FormatFloat("#,###.", 1e20, Settings()), "1E20");
    EXPECT_EQ(FormatFloat("0", -2.5e19, Settings()), "-2.5E19");
}

// The arguments sit in a vector because a row may need none, as "100%%", or several, as "%*d",
// which takes the width 4 first and then the value 7.
struct FormatCase {
    const char* format;
    std::vector<Variant> args;
    const char* expected;
};

// Width is a minimum: "%2.0f" pads 3.5 to " 4" but leaves 123 whole. Without a precision "%f"
// writes two decimals. In "%.2e" the precision counts all significant digits, hence 1.2E+004. "%x"
// treats an int32 -1 as 32 bits, and "%.2s" cuts by characters, so "ñandú" keeps its two-byte ñ
// and gives "ña".
TEST(Format, WritesEachArgumentKind) {
    const FormatCase cases[] = {
        {"%d", {Variant(42)}, "42"},
        {"%d", {Variant(int64_t(-9000000000))}, "-9000000000"},
        {"%s", {Variant("abc")}, "abc"},
        {"No se ha asignado el parámetro %d de la consulta %s", {Variant(1), Variant("QryTnomi")},
         "No se ha asignado el parámetro 1 de la consulta QryTnomi"},
        {"%2.0f", {Variant(3.5)}, " 4"},
        {"%2.0f", {Variant(123.4)}, "123"},
        {"%.2f", {Variant(2.345)}, "2.35"},
        {"%.2f", {Variant(-0.001)}, "0.00"},
        {"%.2f", {Variant(1234567.891)}, "1234567.89"},
        {"%f", {Variant(1.0)}, "1.00"},
        {"%n", {Variant(1234567.891)}, "1,234,567.89"},
        {"%5s|%-5s|", {Variant("ab"), Variant("cd")}, "   ab|cd   |"},
        {"%.3d", {Variant(7)}, "007"},
        {"%x", {Variant(255)}, "FF"},
        {"%x", {Variant(-1)}, "FFFFFFFF"},
        {"%*d", {Variant(4), Variant(7)}, "   7"},
        {"%1:s %0:s", {Variant("a"), Variant("b")}, "b a"},
        {"100%%", {}, "100%"},
        {"%.2e", {Variant(12345.0)}, "1.2E+004"},
        {"%s", {Variant(12)}, "12"},
        {"%.2s", {Variant("ñandú")}, "ña"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Format(Settings(), c.format, c.args), c.expected) << c.format;
    }
    EXPECT_EQ(Format(Settings(".", ","), "%.2f", {Variant(2.5)}), "2,50");
    // This overload takes plain values and no settings. An integer and a text write no separators,
    // so the process settings cannot change the result.
    EXPECT_EQ(Format("%d-%s", 5, "x"), "5-x");
}

// "%d" refuses 1.5 instead of rounding it and "%f" refuses text, whereas "%s" accepts an integer
// in the table above. An unknown letter and a lone percent sign fail too.
TEST(Format, MissingOrMismatchedArgumentsFail) {
    EXPECT_THROW(Format(Settings(), "%d %d", {Variant(1)}), EConvertError);
    EXPECT_THROW(Format(Settings(), "%d", {Variant(1.5)}), EConvertError);
    EXPECT_THROW(Format(Settings(), "%f", {Variant("x")}), EConvertError);
    EXPECT_THROW(Format(Settings(), "%q", {Variant(1)}), EConvertError);
    EXPECT_THROW(Format(Settings(), "%", {}), EConvertError);
}

// Leading blanks, a sign and a "$" or "0x" prefix are accepted, but a trailing blank is not: "
// 42" reads as 42 while "42 " fails. 2147483648 is one past the int32 maximum and must fail, not
// wrap.
TEST(StrToInt, ReadsIntegersAndNamesTheBadText) {
    struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"12", true, 12},          {"-12", true, -12},       {"+7", true, 7},
                 {"  42", true, 42},        {"$FF", true, 255},       {"0x10", true, 16},
                 {"2147483647", true, 2147483647}, {"-2147483648", true, std::numeric_limits<int32_t>::min()},
                 {"2147483648", false, 0},  {"42 ", false, 0},        {"", false, 0},
                 {"1.5", false, 0},         {"abc", false, 0},        {"12a", false, 0},
                 {"-", false, 0}};
    for (const auto& c : cases) {
        // No row expects -99, so a TryStrToInt that reports success without storing a value is
        // caught.
        int32_t v = -99;
        ASSERT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            try {
                StrToInt(c.text);
                // Records the failure and carries on with the remaining rows; FAIL() would return
                // from the test.
                ADD_FAILURE() << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
            }
            EXPECT_EQ(StrToIntDef(c.text, -5), -5);
        }
    }
    EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);
    // One past the int64 maximum, so the wider reader must report overflow as well.
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

// Blanks are allowed on both sides here, unlike in StrToInt.
TEST(StrToFloat, UsesTheDecimalSeparator) {
    EXPECT_DOUBLE_EQ(StrToFloat("1234.5", Settings()), 1234.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -1.5e3 ", Settings()), -1500.0);
    EXPECT_DOUBLE_EQ(StrToFloat("1234,5", Settings(".", ",")), 1234.5);
    EXPECT_DOUBLE_EQ(StrToFloat(".5", Settings()), 0.5);
    // A thousand separator is not accepted on input, "1e" lacks its exponent digits, and 1e999 is
    // beyond a double and must fail, not become infinity.
    for (const char* bad : {"1,234.5", "abc", "", "1.2.3", "1e", "1e999", "--1"}) {
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(bad, v, Settings())) << bad;
    }
    try {
        StrToFloat("x1", Settings());
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
}

// 0.1 + 0.2 is held as 0.30000000000000004 but must print as 0.3, so the text cannot carry all
// seventeen digits. Small numbers stay plain at 0.0001 and use an exponent at 1e-7.
TEST(FloatToStr, ShortestGeneralForm) {
    struct {
        double v;
        const char* text;
    } cases[] = {{0.0, "0"},       {1234.5, "1234.5"}, {-0.25, "-0.25"}, {0.1 + 0.2, "0.3"},
                 {1e20, "1E20"},    {1e-7, "1E-7"},     {100.0, "100"},   {123456789012345.0, "123456789012345"},
                 {0.0001, "0.0001"}};
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v, Settings()), c.text) << c.v;
    EXPECT_EQ(FloatToStr(2.5, Settings(".", ",")), "2,5");
}

// UpperCase leaves "ñ" alone while the Ansi versions map accented letters. CompareText must ignore
// case to be negative here, since by bytes "a" sorts after "A". Without rfReplaceAll just the
// first match is replaced.
TEST(Texts, CaseTrimAndCompare) {
    EXPECT_EQ(UpperCase("abc ñ"), "ABC ñ");
    EXPECT_EQ(AnsiUpperCase("pensión ñandú"), "PENSIÓN ÑANDÚ");
    EXPECT_EQ(AnsiLowerCase("PENSIÓN"), "pensión");
    EXPECT_EQ(LowerCase("ABC"), "abc");
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
    EXPECT_TRUE(SameText("Where", "WHERE"));
    EXPECT_FALSE(SameText("Where", "WHERE "));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_TRUE(AnsiSameText("SALUD", "salud"));
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfNone), "a+b-c");
    EXPECT_EQ(StringReplace("Where x WHERE", "where", "W", rfReplaceAll | rfIgnoreCase), "W x W");
}

// Positions start at 1. "Nómina" takes seven bytes in UTF-8 but counts as six characters, so "mi"
// is found at 3, not 4. Copy clips a count that runs past the end and gives an empty text for a
// start beyond it. In UTF-16 the emoji needs a surrogate pair, hence size 2.
TEST(Texts, CountCharactersNotBytes) {
    EXPECT_EQ(Length("Nómina"), 6);
    EXPECT_EQ(Pos("mi", "Nómina"), 3);
    EXPECT_EQ(Pos("x", "Nómina"), 0);
    EXPECT_EQ(Copy("Nómina", 2, 3), "ómi");
    EXPECT_EQ(Copy("Nómina", 5, 10), "na");
    EXPECT_EQ(Copy("Nómina", 10, 2), "");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Pensión 😀")), "Pensión 😀");
    EXPECT_EQ(Utf8ToUtf16("ó").size(), 1u);
    EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
}

// Each character that does not fit becomes one "?", whatever its byte length: "Łódź" gives "?ód?"
// and the four-byte emoji a single mark.
TEST(Texts, AnsiCodePageKeepsWesternCharactersOnly) {
    EXPECT_EQ(AnsiCodePageRoundTrip("Nómina Ñandú € “x” — ok"), "Nómina Ñandú € “x” — ok");
    EXPECT_EQ(AnsiCodePageRoundTrip("Łódź 😀 Ωmega"), "?ód? ? ?mega");
    EXPECT_EQ(AnsiCodePageRoundTrip(""), "");
}

// True is written as "-1" unless the second argument asks for words; StrToBool reads both forms.
TEST(Texts, Booleans) {
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_THROW(StrToBool("maybe"), EConvertError);
}

// Only a dot in the last path part starts an extension, so "/a/b.d/c" has none, and the last dot
// wins in "c.tar.gz". Adding a delimiter twice changes nothing.
TEST(Files, PathParts) {
    EXPECT_EQ(ExtractFilePath("/a/b/c.ini"), "/a/b/");
    EXPECT_EQ(ExtractFileName("/a/b/c.ini"), "c.ini");
    EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
    EXPECT_EQ(ExtractFileExt("c.tar.gz"), ".gz");
    EXPECT_EQ(ChangeFileExt("/a/c.ini", ".bak"), "/a/c.bak");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
}

}  // namespace

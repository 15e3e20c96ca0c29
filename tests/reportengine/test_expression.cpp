// Expressions and the formatting of their values.
#include <gtest/gtest.h>

#include <map>

#include "platform/reportengine/core/CellValue.h"
#include "platform/reportengine/core/Expression.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/rtl/DateTime.h"

using namespace reportengine;

namespace {

// Stands in for the report during evaluation. Both lookups are exact and case-sensitive, and a
// missing entry throws EReportError; the fault test relies on that for its unknown name and
// unknown field.
class FakeContext : public IExpressionContext {
public:
    std::map<std::string, rtl::Variant> Fields;  // "DS.FIELD"
    std::map<std::string, rtl::Variant> Names;
    rtl::TFormatSettings Fs = rtl::TFormatSettings::Defaults();

    rtl::Variant FieldValue(const std::string& ds, const std::string& f) override {
        auto it = Fields.find(ds + "." + f);
        if (it == Fields.end()) throw EReportError("no field " + ds + "." + f);
        return it->second;
    }
    rtl::Variant NameValue(const std::string& n) override {
        auto it = Names.find(n);
        if (it == Names.end()) throw EReportError("unknown name " + n);
        return it->second;
    }
    const rtl::TFormatSettings& Settings() const override { return Fs; }
};

// Formats with an empty display format and the default settings, so the expected texts below show
// the plain form of a value.
std::string Show(const rtl::Variant& v) { return FormatValue(v, {}, rtl::TFormatSettings::Defaults()); }

}  // namespace

TEST(Expression, EvaluatesFieldsNamesAndOperators) {
    FakeContext ctx;
    ctx.Fields["QryGnEmpre.NIT_EMPR"] = rtl::Variant("890.903.938-8");
    ctx.Fields["Cds.VAL"] = rtl::Variant(1500.5);
    ctx.Fields["Cds.N"] = rtl::Variant(int32_t(7));
    ctx.Fields["Cds.NUL"] = rtl::Variant::Null();
    ctx.Names["PAGE#"] = rtl::Variant(int32_t(3));
    ctx.Names["gTexto"] = rtl::Variant("abc");
    // With N = 7, "N * 2 - 4 / 2" is 14 - 2 = 12, "N div 2" drops the fraction and gives 3, and "N
    // mod 4" leaves 3. A null operand counts as zero in a sum, and + joins when one side is text.
    // Round(2.5) gives 3, so a half does not go to the even neighbour. A doubled quote inside a
    // literal stands for one quote.
    struct Case {
        const char* Expr;
        const char* Expect;
    } cases[] = {
        {"QryGnEmpre.\"NIT_EMPR\"", "890.903.938-8"},
        {"PAGE#", "3"},
        {"PAGE# + 1", "4"},
        {"Cds.\"N\" * 2 - 4 / 2", "12"},
        {"Cds.\"N\" div 2", "3"},
        {"Cds.\"N\" mod 4", "3"},
        {"-Cds.\"N\"", "-7"},
        {"(1 + 2) * 3", "9"},
        {"'Hoja ' + PAGE#", "Hoja 3"},
        {"gTexto + 'x'", "abcx"},
        {"'it''s'", "it's"},
        {"Cds.\"NUL\" + 5", "5"},
        {"IIF(Cds.\"VAL\" > 1000, 'alto', 'bajo')", "alto"},
        {"IIF(Cds.\"N\" = 7 and not (PAGE# <> 3), 1, 0)", "1"},
        {"FormatFloat('#,###.', Cds.\"VAL\")", "1,501"},
        {"UpperCase('ñandú')", "ÑANDÚ"},
        {"Trim('  x  ')", "x"},
        {"Round(2.5)", "3"},
        {"Abs(0 - 4)", "4"},
        {"2.5 * 2", "5"},
        {"'a' < 'b'", "True"},
    };
    for (const auto& c : cases) {
        rtl::Variant v = Expression::Parse(c.Expr).Evaluate(ctx);
        // The mask strips the flag bits from the variant's type before the comparison. Booleans
        // are spelled out here, so the expected "True" does not depend on how FormatValue would
        // write one.
        std::string shown = (v.Type() & rtl::varTypeMask) == rtl::varBoolean ? (v.AsBoolean() ? "True" : "False")
                                                                            : Show(v);
        EXPECT_EQ(shown, c.Expect) << c.Expr;
    }
}

TEST(Expression, FaultsAreClearErrors) {
    FakeContext ctx;
    // These have to fail in Parse alone, with no context involved. The empty text counts as a
    // fault too, and so does "1 2", where a complete expression is followed by something left
    // over.
    const char* parseFaults[] = {"1 +", "(1", "'open", "a.\"b", "1 2", "IIF(1,2", ""};
    for (const char* e : parseFaults) EXPECT_THROW(Expression::Parse(e), EReportError) << e;
    // The texts here are well formed as far as brackets and quotes go; what is wrong is a name, a
    // field, a zero divisor, a function, the number of arguments or the type of an operand. Either
    // of the two steps may throw.
    const char* evalFaults[] = {"gMissing", "X.\"Y\"", "1 / 0", "NoSuchFunction(1)", "IIF(1, 2)", "'abc' * 2"};
    for (const char* e : evalFaults) {
        try {
            Expression::Parse(e).Evaluate(ctx);
            ADD_FAILURE() << "no error for " << e;
        } catch (const EReportError& err) {
            // The message has to quote the whole expression, since a report holds many and the
            // reader must be able to tell which one failed.
            EXPECT_NE(std::string(err.what()).find(e), std::string::npos) << err.what();
        }
    }
}

TEST(Expression, SplitsTextIntoLiteralsAndExpressions) {
    // The brackets in '[x]' stand inside a quoted literal, so they neither open nor close a piece.
    // The last "[" has no partner and stays ordinary text, joined to the space before it, which
    // gives five pieces in all.
    auto pieces = SplitText("NIT: [QryGnEmpre.\"NIT_EMPR\"] - [IIF(1, '[x]', 'y')] [open");
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].Literal, "NIT: ");
    EXPECT_TRUE(pieces[1].IsExpression);
    std::string ds, field;
    // A piece that is nothing but a field reference gives up its dataset and field separately,
    // with the quotes around the field removed.
    EXPECT_TRUE(pieces[1].Expr->IsField(&ds, &field));
    EXPECT_EQ(ds, "QryGnEmpre");
    EXPECT_EQ(field, "NIT_EMPR");
    EXPECT_EQ(pieces[2].Literal, " - ");
    EXPECT_EQ(pieces[3].IsExpression, true);
    EXPECT_EQ(pieces[3].Expr->Text(), "IIF(1, '[x]', 'y')");
    EXPECT_EQ(pieces[4].Literal, " [open");
    // Without any closed bracket the text comes back whole as one literal; it is not split at the
    // "[".
    auto tail = SplitText("a [open");
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].Literal, "a [open");
}

TEST(CellValue, DisplayFormats) {
    rtl::TFormatSettings fs = rtl::TFormatSettings::Defaults();
    // Swapping both separators shows that the comma in a pattern means "group here" and is not
    // itself the character printed.
    rtl::TFormatSettings dotted = fs;
    dotted.ThousandSeparator = ".";
    dotted.DecimalSeparator = ",";
    DisplayFormat amount{FormatKind::Number, "#,###."};
    DisplayFormat count{FormatKind::Number, "%2.0f"};
    DisplayFormat date{FormatKind::DateTime, "yyyy-mm-dd"};
    // 1234567.5 rounds up to 1,234,568. With "#,###." a value of 0.4 rounds to zero and prints
    // nothing, while "%2.0f" still prints a zero, padded to two characters. The text "7" is
    // converted and formatted as a number, but "texto" passes through unchanged. Null prints as
    // empty, and a date without a format of its own uses the short date of the settings.
    struct Case {
        rtl::Variant V;
        DisplayFormat F;
        const rtl::TFormatSettings* S;
        const char* Expect;
    } cases[] = {
        {rtl::Variant(1234567.5), amount, &fs, "1,234,568"},
        {rtl::Variant(1234567.5), amount, &dotted, "1.234.568"},
        {rtl::Variant(0.4), amount, &fs, ""},
        {rtl::Variant(-2500.0), amount, &fs, "-2,500"},
        {rtl::Variant(int32_t(5)), count, &fs, " 5"},
        {rtl::Variant(int32_t(123)), count, &fs, "123"},
        {rtl::Variant(int32_t(0)), count, &fs, " 0"},
        {rtl::Variant("7"), count, &fs, " 7"},
        {rtl::Variant(rtl::EncodeDate(2020, 1, 31)), date, &fs, "2020-01-31"},
        {rtl::Variant(rtl::EncodeDate(2020, 1, 31)), {}, &fs, "31/01/2020"},
        {rtl::Variant::Null(), amount, &fs, ""},
        {rtl::Variant(890903938.0), {}, &fs, "890903938"},
        {rtl::Variant("texto"), amount, &fs, "texto"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatValue(c.V, c.F, *c.S), c.Expect) << c.Expect;
    // The printed pattern is translated into one a spreadsheet understands. "%8.2f" keeps its two
    // decimals and loses its width, and a pattern that is already in spreadsheet form passes
    // unchanged.
    EXPECT_EQ(SheetNumberFormat(amount), "#,##0");
    EXPECT_EQ(SheetNumberFormat(count), "0");
    EXPECT_EQ(SheetNumberFormat({FormatKind::Number, "%8.2f"}), "0.00");
    EXPECT_EQ(SheetNumberFormat({FormatKind::Number, "#,##0.00"}), "#,##0.00");
}

// NumberFromText decides whether a printed text may become a number again. Groups must have
// exactly three digits, so "1,23" and "12,3456" stay text. "007" stays text because a number would
// lose its zeros, and so does the twenty-digit value, which a double could not hold exactly.
TEST(CellValue, PrintedNumbersReadBack) {
    rtl::TFormatSettings fs = rtl::TFormatSettings::Defaults();
    struct Case {
        const char* Text;
        bool IsNumber;
        double Value;
        const char* Pattern;
    } cases[] = {
        {"1,234", true, 1234, "#,##0"},   {"-1,234,567", true, -1234567, "#,##0"},
        {"12.50", true, 12.5, "0.00"},    {" 7", true, 7, ""},
        {"1,23", false, 0, ""},           {"12,3456", false, 0, ""},
        {"007", false, 0, ""},            {"NIT     ", false, 0, ""},
        {"", false, 0, ""},               {"1.2.3", false, 0, ""},
        {"12345678901234567890", false, 0, ""},
    };
    for (const auto& c : cases) {
        double v = 0;
        std::string pattern;
        EXPECT_EQ(NumberFromText(c.Text, fs, v, pattern), c.IsNumber) << c.Text;
        // The value and the pattern are checked only on success; for a refused text this test asks
        // nothing of what they hold.
        if (c.IsNumber) {
            EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
            EXPECT_EQ(pattern, c.Pattern) << c.Text;
        }
    }
}

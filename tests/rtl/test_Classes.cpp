/*
 * Exercises TStringList through its public calls: comma and delimited text, bounds checks,
 * editing, lookups, line splitting, name=value pairs and sorting. Comma text is read through a
 * parameterized table of inputs and expected items, while the other tests build short lists in
 * place. Results are mostly compared through Items(), so the order of the items and empty items
 * both count.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace {

using namespace rtl;
using Items = std::vector<std::string>;

struct CommaCase {
    const char* text;
    // No items and one empty item are different results: blank text expects {}, while a pair of
    // quotes expects {""}.
    Items items;
};

class CommaTextRead : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextRead, SplitsAsThePlatformDoes) {
    const CommaCase& c = GetParam();
    TStringList l;
    // This item must be gone after SetCommaText. If reading appended instead of replacing, every
    // case would fail on it.
    l.Add("left over");
    l.SetCommaText(c.text);
    EXPECT_EQ(l.Items(), c.items) << "[" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRead,
    ::testing::Values(
        CommaCase{"", {}}, CommaCase{"   ", {}}, CommaCase{"a", {"a"}}, CommaCase{"1,2,3", {"1", "2", "3"}},
        // unquoted blanks and control characters separate; blanks around
        // a comma belong to it; blanks at both ends are dropped
        CommaCase{"EMPRESA UNO,DOS", {"EMPRESA", "UNO", "DOS"}},
        CommaCase{"  a ,  b  ", {"a", "b"}},
        CommaCase{"a\tb\r\nc", {"a", "b", "c"}},
        // quoted items keep blanks and commas; doubled quotes are one
        CommaCase{"\"EMPRESA UNO\",\"DOS, S.A.\"", {"EMPRESA UNO", "DOS, S.A."}},
        CommaCase{"\"di \"\"jo\"\"\",x", {"di \"jo\"", "x"}},
        CommaCase{"\"\"", {""}},
        CommaCase{"\"sin cerrar", {"sin cerrar"}},
        CommaCase{"\"a\"b", {"a", "b"}},
        // empty items between two commas and after a final comma
        CommaCase{"a,,b", {"a", "", "b"}}, CommaCase{"a,", {"a", ""}}, CommaCase{",a", {"", "a"}},
        CommaCase{",", {"", ""}}, CommaCase{"a, ,b", {"a", "", "b"}},
        CommaCase{"Nómina,Pensión", {"Nómina", "Pensión"}}));

TEST(CommaText, WritesQuotesWhereNeededAndReadsBack) {
    struct {
        Items items;
        const char* text;
    } cases[] = {
        {{"1", "2", "3"}, "1,2,3"},
        {{"EMPRESA UNO", "DOS"}, "\"EMPRESA UNO\",DOS"},
        {{"a,b"}, "\"a,b\""},
        {{"di \"jo\""}, "\"di \"\"jo\"\"\""},
        {{"a", "", "b"}, "a,\"\",b"},
        {{""}, "\"\""},
        {{}, ""},
        {{"tab\there"}, "\"tab\there\""},
        {{"Pensión"}, "Pensión"},
    };
    // Each row is checked in both directions. A list holding one empty item has to be written as a
    // pair of quotes, because empty text reads back as a list with no items.
    for (const auto& c : cases) {
        TStringList l;
        for (const auto& s : c.items) l.Add(s);
        EXPECT_EQ(l.CommaText(), c.text);
        TStringList back;
        back.SetCommaText(l.CommaText());
        EXPECT_EQ(back.Items(), c.items) << c.text;
    }
}

TEST(DelimitedText, OtherDelimiterAndStrictMode) {
    TStringList l;
    l.Delimiter = ';';
    // With StrictDelimiter off, the blank still separates beside ';', so "a b;c" gives three
    // items. With it on, the same text gives two, and DelimitedText writes "a b" without quotes.
    l.SetDelimitedText("a b;c");
    EXPECT_EQ(l.Items(), (Items{"a", "b", "c"}));
    l.StrictDelimiter = true;
    l.SetDelimitedText("a b;c");
    EXPECT_EQ(l.Items(), (Items{"a b", "c"}));
    EXPECT_EQ(l.DelimitedText(), "a b;c");
}

TEST(StringList, IndexAccessOutsideTheListFails) {
    TStringList l{"a", "b"};
    EXPECT_EQ(l[1], "b");
    // For a list of two, -1 and 2 are the nearest indexes outside the range on either side.
    for (int bad : {-1, 2, 100}) {
        // EXPECT_THROW checks just the type, so the message, which must carry the index, needs a
        // catch block.
        try {
            (void)l[bad];
            ADD_FAILURE() << bad;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
        EXPECT_THROW(l.Delete(bad), EListError);
    }
    // Index 2 equals the count, so the probe uses 3, the first index past the end position.
    EXPECT_THROW(l.Insert(3, "x"), EListError);
    const TStringList& cl = l;
    EXPECT_THROW(cl.Strings(2), EListError);
}

TEST(StringList, AddInsertDeleteClear) {
    TStringList l;
    EXPECT_EQ(l.Add("uno"), 0);
    EXPECT_EQ(l.Add("tres"), 1);
    l.Insert(1, "dos");
    EXPECT_EQ(l.Items(), (Items{"uno", "dos", "tres"}));
    l.Delete(0);
    EXPECT_EQ(l.Items(), (Items{"dos", "tres"}));
    EXPECT_EQ(l.Count(), 2);
    l.Put(0, "DOS");
    EXPECT_EQ(l[0], "DOS");
    l.Exchange(0, 1);
    EXPECT_EQ(l.Items(), (Items{"tres", "DOS"}));
    // The list is its own source here: two items must become four, so the count to copy has to be
    // fixed before the list grows.
    l.AddStrings(l);
    EXPECT_EQ(l.Count(), 4);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.IsEmpty());
}

TEST(StringList, IndexOfIgnoresCaseAndFindsTheFirst) {
    TStringList l{"Salud", "PENSIÓN", "salud"};
    EXPECT_EQ(l.IndexOf("SALUD"), 0);
    EXPECT_EQ(l.IndexOf("pensión"), 1);
    EXPECT_EQ(l.IndexOf("fondo"), -1);
    EXPECT_EQ(l.IndexOf("Salud "), -1);
    l.CaseSensitive = true;
    // Without case the same search would stop at "Salud" in position 0.
    EXPECT_EQ(l.IndexOf("salud"), 2);
    EXPECT_EQ(l.IndexOf("SALUD"), -1);
}

TEST(StringList, TextJoinsAndSplitsLines) {
    TStringList l{"SELECT 1", "FROM X"};
    EXPECT_EQ(l.Text(), "SELECT 1\r\nFROM X\r\n");
    l.LineBreak = "\n";
    EXPECT_EQ(l.Text(), "SELECT 1\nFROM X\n");
    struct {
        const char* text;
        Items items;
    } cases[] = {{"a\r\nb\r\n", {"a", "b"}}, {"a\nb", {"a", "b"}}, {"a\rb", {"a", "b"}},
                 {"a\n\nb\n", {"a", "", "b"}}, {"", {}}, {"\n", {""}}};
    // LineBreak is still "\n" here, yet "\r\n" and a lone "\r" also split. A final break closes
    // the last line and adds no empty item, so "\n" gives one empty item.
    for (const auto& c : cases) {
        l.SetText(c.text);
        EXPECT_EQ(l.Items(), c.items);
    }
}

TEST(StringList, NamesAndValues) {
    TStringList l{"ColorFilaA=clWhite", "ColorFoco=$00FF0000", "sin igual"};
    EXPECT_EQ(l.Values("colorfilaa"), "clWhite");
    EXPECT_EQ(l.Values("nada"), "");
    EXPECT_EQ(l.Names(1), "ColorFoco");
    EXPECT_EQ(l.ValueFromIndex(1), "$00FF0000");
    EXPECT_EQ(l.Names(2), "");
    // An unknown name is appended, here as the fourth item. An empty value removes the whole line,
    // so "ColorFilaA=" does not stay behind.
    l.SetValue("ColorFilaB", "clAqua");
    EXPECT_EQ(l[3], "ColorFilaB=clAqua");
    l.SetValue("ColorFilaA", "");
    EXPECT_EQ(l.IndexOfName("ColorFilaA"), -1);
}

TEST(StringList, SortIgnoresCase) {
    TStringList l{"b", "A", "c", "a"};
    l.Sort();
    // "A" and "a" are equal without case, and "A" is expected first, as in the input.
    EXPECT_EQ(l.Items(), (Items{"A", "a", "b", "c"}));
}

}  // namespace

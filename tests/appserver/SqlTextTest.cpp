// Reading command texts, date-time texts and comma lists.
#include <gtest/gtest.h>

#include "appserver/CommaText.h"
#include "appserver/SqlDateTime.h"
#include "appserver/SqlText.h"

using namespace appserver;

// Checks the text helpers that work without a database: numbering of named parameters, the
// single-select test, date-time conversion and comma lists. Most tests walk a table of inputs and
// expected results, while the large numbering test builds its input and both expected texts side
// by side in loops. Every test makes its own data, so no state passes between them and their order
// does not matter.
TEST(SqlText, ParametersAreNumberedOncePerNameOutsideQuotesAndComments) {
    struct Case {
        const char* In;
        const char* Sqlite;
        const char* Postgres;
        std::vector<std::string> Names;
    };
    // Names match without regard to case and keep their first spelling, so ":P ... :p" gives ?1
    // twice and the one name "P". A doubled quote leaves the literal open, which is why :p inside
    // 'it''s :p' stays as it is. A cast such as x::text, or a colon followed by a blank or a
    // digit, is no parameter.
    const Case cases[] = {
        {"a = :p and b = :q", "a = ?1 and b = ?2", "a = $1 and b = $2", {"p", "q"}},
        {"a = :P and b = :p", "a = ?1 and b = ?1", "a = $1 and b = $1", {"P"}},
        {"x = ':p' and y = :p", "x = ':p' and y = ?1", "x = ':p' and y = $1", {"p"}},
        {"x = 'it''s :p' and y = \":q\"", "x = 'it''s :p' and y = \":q\"", "x = 'it''s :p' and y = \":q\"", {}},
        {"x::text -- :c\n/* :d */ :e", "x::text -- :c\n/* :d */ ?1", "x::text -- :c\n/* :d */ $1", {"e"}},
        {"a.fec_acum >=:pfecdesd  and", "a.fec_acum >=?1  and", "a.fec_acum >=$1  and", {"pfecdesd"}},
        {"a = : p and b = :1", "a = : p and b = :1", "a = : p and b = :1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        auto s = ParseParameters(c.In, PlaceholderStyle::Sqlite);
        auto p = ParseParameters(c.In, PlaceholderStyle::Postgres);
        EXPECT_EQ(s.Text, c.Sqlite);
        EXPECT_EQ(p.Text, c.Postgres);
        EXPECT_EQ(s.Names, c.Names);
    }
}

// A text with tens of thousands of parameters, some repeated in another
// case: every occurrence gets its name's number, and the names stand once
// each in order of first use.
TEST(SqlText, ManyParametersAreNumberedByFirstUse) {
    constexpr int kDistinct = 40000;
    std::string sql = "select 1 where x in (";
    std::string sqlite = sql, postgres = sql;
    // Name p0 gets number 1, so the number is always i + 1 and p39999 gets 40000.
    for (int i = 0; i < kDistinct; ++i) {
        const std::string n = std::to_string(i + 1);
        sql += (i ? ", :p" : ":p") + std::to_string(i);
        sqlite += (i ? ", ?" : "?") + n;
        postgres += (i ? ", $" : "$") + n;
    }
    // Repeats every seventh name backwards with a capital P, from :P39999 down to :P1. These must
    // come out as ?40000 and ?2 again, not as new numbers.
    for (int i = kDistinct - 1; i >= 0; i -= 7) {
        const std::string n = std::to_string(i + 1);
        sql += ", :P" + std::to_string(i);
        sqlite += ", ?" + n;
        postgres += ", $" + n;
    }
    sql += ")";
    sqlite += ")";
    postgres += ")";
    const auto s = ParseParameters(sql, PlaceholderStyle::Sqlite);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts; the first 200
    // characters are enough to see what went wrong.
    EXPECT_TRUE(s.Text == sqlite) << s.Text.substr(0, 200);
    EXPECT_TRUE(ParseParameters(sql, PlaceholderStyle::Postgres).Text == postgres);
    // Stops the test on a wrong count, since the next line indexes up to 39999. It also shows that
    // the repeats added no names.
    ASSERT_EQ(s.Names.size(), size_t(kDistinct));
    for (int i : {0, 1, 12345, kDistinct - 1}) EXPECT_EQ(s.Names[i], "p" + std::to_string(i));
}

TEST(SqlText, OnlyOneSelectStatementPasses) {
    struct Case {
        const char* Sql;
        bool Ok;
    };
    // Semicolons, blanks and comments around one select are accepted, and a semicolon inside
    // quotes does not end it. "selected" fails because the keyword must be a whole word, and a
    // "with" query is refused even though it only reads.
    const Case cases[] = {
        {"select 1", true},
        {"  SELECT a FROM t ;  ", true},
        {"-- note\n/* x */ Select a from t;;", true},
        {"select ';' from t", true},
        {"select 1; select 2", false},
        {"select 1; -- x\n delete from t", false},
        {"delete from t", false},
        {"selected from t", false},
        {"with x as (select 1) select * from x", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSingleSelect(c.Sql), c.Ok) << c.Sql;
}

TEST(SqlDateTime, TextsRoundTripAndImpossibleDatesFail) {
    struct Case {
        const char* Text;
        const char* Canonical;  // nullptr: must fail
    };
    // Fractions round to the nearest second and may carry all the way up: 23:59:59.6 on 31 March
    // becomes midnight on 1 April. The 1850 case lies before day zero, where the day count is
    // negative and the time of day must still survive.
    const Case cases[] = {
        {"2024-02-29 13:45:07", "2024-02-29 13:45:07"},
        {"2024-02-29", "2024-02-29 00:00:00"},
        {"1899-12-30 00:00:00", "1899-12-30 00:00:00"},
        {"1850-06-01 06:00:00", "1850-06-01 06:00:00"},
        {"2024-03-31T23:59:59.6", "2024-04-01 00:00:00"},
        {"2024-12-31 10:20", "2024-12-31 10:20:00"},
        {"2023-02-29", nullptr},
        {"2024-13-01", nullptr},
        {"2024-01-01 24:00:00", nullptr},
        {"2024-01-01 x", nullptr},
        {"31/01/2024", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        rtl::TDateTime dt;
        const bool ok = SqlToDateTime(c.Text, dt);
        ASSERT_EQ(ok, c.Canonical != nullptr);
        if (ok) {
            EXPECT_EQ(DateTimeToSql(dt), c.Canonical);
        }
    }
    // Day zero is 30 December 1899. The test clock in TestDatabases.h adds its hours as a fraction
    // to a count from this same function.
    EXPECT_EQ(DaysFromCivil(1899, 12, 30), 0.0);
    EXPECT_EQ(DaysFromCivil(2024, 1, 1), 45292.0);
}

TEST(CommaText, ItemsWithBlanksCommasOrQuotesAreQuoted) {
    EXPECT_EQ(ToCommaText({"1", "2", "13"}), "1,2,13");
    // Inner quotes are doubled, and an empty item is written as a pair of quotes so that it still
    // shows in the list.
    EXPECT_EQ(ToCommaText({"Industrias Andinas S.A.", "A,B", "say \"hi\"", ""}),
              "\"Industrias Andinas S.A.\",\"A,B\",\"say \"\"hi\"\"\",\"\"");
    EXPECT_EQ(ToCommaText({}), "");
}

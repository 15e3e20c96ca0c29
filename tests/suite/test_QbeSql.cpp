/*
 * Checks the SQL text that the selection builder writes from a user's request, with no window or
 * database involved. A request passes through value checks by field type, qualification of the
 * field names, and placement in the base query together with the company condition. The tests
 * compare whole strings, so spacing and parentheses count as part of the result. User values end
 * up as literals inside the SQL, which is why many cases deal with quoting and with values that
 * must be refused.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/QbeSql.h"

using namespace suite;
using data::TFieldType;

namespace {

// Ends in a space, yet the expected results have a single space before WHERE: the builder tidies
// the join itself.
const char* kNulo = "select a.cod_ccos from nm_autol a ";

// Gives each test a fresh builder without a company condition or the upper case option; tests that
// need them set them afterwards. Only cod_ccos appears in the default select list, so the other
// fields are written with their own names after the alias of the first table, as in a.NOM_EMPL.
QbeSqlBuilder Builder(std::string base = kNulo) {
    QbeSqlBuilder b;
    b.BaseSql = std::move(base);
    b.FormatoFecha = "dd/MM/yyyy";
    b.Fields = {{"COD_CCOS", "Centro de Costos", data::ftSmallint},
                {"NOM_EMPL", "Nombre", data::ftString},
                {"VAL_SERV", "Valor", data::ftFloat},
                {"FEC_PROC", "Fecha", data::ftDateTime},
                {"FEC_INIC", "Inicio", data::ftDate}};
    return b;
}

// Wraps a single condition in a request; the final false means that it is not joined to a previous
// one with OR.
QbeRequest One(const char* field, QbeOperator op, const char* value, const char* value2 = "") {
    QbeRequest r;
    r.Conditions.push_back({field, op, value, value2, false});
    return r;
}

// Values are normalised by type before they are written. Numbers lose blanks and a plus sign, and
// the list 1; 2;;3 skips its empty entry. Quotes in texts are doubled, and for BeginsWith the LIKE
// wildcards are escaped, so 50%_a matches those very characters. A day used as an upper limit on a
// date-time field becomes less than the next day: up to 31/12/2024 is written as before
// 2025-01-01, which keeps the rows of that last afternoon.
TEST(QbeSqlTest, EachOperatorAndTypeWritesACheckedCondition) {
    struct Case {
        const char* field;
        QbeOperator op;
        const char* value;
        const char* value2;
        const char* expected;
    } cases[] = {
        {"COD_CCOS", QbeOperator::Equal, " 12 ", "", "a.cod_ccos = 12"},
        {"COD_CCOS", QbeOperator::NotEqual, "-3", "", "a.cod_ccos <> -3"},
        {"COD_CCOS", QbeOperator::Less, "+7", "", "a.cod_ccos < 7"},
        {"COD_CCOS", QbeOperator::LessEqual, "7", "", "a.cod_ccos <= 7"},
        {"COD_CCOS", QbeOperator::Greater, "7", "", "a.cod_ccos > 7"},
        {"COD_CCOS", QbeOperator::GreaterEqual, "7", "", "a.cod_ccos >= 7"},
        {"COD_CCOS", QbeOperator::Between, "1", "9", "(a.cod_ccos >= 1 AND a.cod_ccos <= 9)"},
        {"COD_CCOS", QbeOperator::InList, "1; 2;;3", "", "a.cod_ccos IN (1, 2, 3)"},
        {"NOM_EMPL", QbeOperator::Equal, "O'Brien", "", "a.NOM_EMPL = 'O''Brien'"},
        {"NOM_EMPL", QbeOperator::Equal, "x' OR '1'='1", "", "a.NOM_EMPL = 'x'' OR ''1''=''1'"},
        {"NOM_EMPL", QbeOperator::BeginsWith, "50%_a", "", "a.NOM_EMPL LIKE '50\\%\\_a%' ESCAPE '\\'"},
        {"NOM_EMPL", QbeOperator::InList, "Ana;Luis", "", "a.NOM_EMPL IN ('Ana', 'Luis')"},
        {"VAL_SERV", QbeOperator::Greater, "1234.5", "", "a.VAL_SERV > 1234.5"},
        {"VAL_SERV", QbeOperator::LessEqual, "-0.25", "", "a.VAL_SERV <= -0.25"},
        {"FEC_INIC", QbeOperator::Equal, "31/01/2024", "", "a.FEC_INIC = '2024-01-31'"},
        {"FEC_PROC", QbeOperator::GreaterEqual, "01/02/2024", "", "a.FEC_PROC >= '2024-02-01 00:00:00'"},
        // A date alone on a date-time field stands for the whole day.
        {"FEC_PROC", QbeOperator::Equal, "29/02/2024", "",
         "(a.FEC_PROC >= '2024-02-29 00:00:00' AND a.FEC_PROC < '2024-03-01 00:00:00')"},
        {"FEC_PROC", QbeOperator::LessEqual, "31/12/2024", "", "a.FEC_PROC < '2025-01-01 00:00:00'"},
        {"FEC_PROC", QbeOperator::Between, "01/01/2024", "31/01/2024",
         "(a.FEC_PROC >= '2024-01-01 00:00:00' AND a.FEC_PROC < '2024-02-01 00:00:00')"},
        {"FEC_PROC", QbeOperator::Equal, "15/03/2024 10:30", "", "a.FEC_PROC = '2024-03-15 10:30:00'"},
    };
    for (const auto& c : cases) {
        auto b = Builder();
        EXPECT_EQ(b.ConditionText(One(c.field, c.op, c.value, c.value2)), c.expected)
            << c.field << " " << QbeOperatorText(c.op) << " " << c.value;
    }
}

// Values must be read completely, not just from the start: 12a and 1 OR 1=1 begin with a valid
// number and are still refused. 1e400 is well formed but too large for a double, and 31/02/2024
// fits the format but is not a real day.
TEST(QbeSqlTest, ValuesThatDoNotReadAsTheirTypeAreRefused) {
    struct Case {
        const char* field;
        QbeOperator op;
        const char* value;
        const char* messagePart;
    } cases[] = {
        {"COD_CCOS", QbeOperator::Equal, "12a", "no es un número entero"},
        {"COD_CCOS", QbeOperator::Equal, "1.5", "no es un número entero"},
        {"COD_CCOS", QbeOperator::Equal, "$1F", "no es un número entero"},
        {"COD_CCOS", QbeOperator::Equal, "1 OR 1=1", "no es un número entero"},
        {"COD_CCOS", QbeOperator::InList, "1;dos", "no es un número entero"},
        {"VAL_SERV", QbeOperator::Equal, "1e400", "no es un número válido"},
        {"VAL_SERV", QbeOperator::Equal, "12,5,1", "no es un número válido"},
        {"FEC_PROC", QbeOperator::Equal, "2024-31-01", "no es una fecha válida"},
        {"FEC_INIC", QbeOperator::Equal, "31/02/2024", "no es una fecha válida"},
        {"COD_CCOS", QbeOperator::Equal, "  ", "necesita un valor"},
        {"COD_CCOS", QbeOperator::BeginsWith, "1", "solo aplica a campos de texto"},
        {"NO_EXISTE", QbeOperator::Equal, "1", "no pertenece a la consulta"},
    };
    for (const auto& c : cases) {
        auto b = Builder();
        // A try block instead of EXPECT_THROW, because the message has to name the right reason.
        // An exception of another type is not caught here and fails the test.
        try {
            std::string sql = b.BuildSelection(One(c.field, c.op, c.value));
            ADD_FAILURE() << c.value << " accepted: " << sql;
        } catch (const rtl::EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST(QbeSqlTest, TheCompanyConditionComesFirstAndNothingSelectedMeansOneEqualsOne) {
    auto b = Builder();
    QbeRequest none;
    EXPECT_EQ(b.BuildSelection(none), "select a.cod_ccos from nm_autol a WHERE 1=1 ");
    b.Empresa = "12";
    EXPECT_EQ(b.BuildSelection(none), "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 12 ");
    QbeRequest two;
    // The second condition carries the OR flag. The expected text puts the pair in parentheses
    // because AND binds tighter than OR: without them, rows with code 6 would come from every
    // company.
    two.Conditions = {{"COD_CCOS", QbeOperator::Equal, "5", "", false}, {"COD_CCOS", QbeOperator::Equal, "6", "", true}};
    two.Order = {{"COD_CCOS", true}};
    EXPECT_EQ(b.BuildSelection(two),
              "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 12 AND (a.cod_ccos = 5 OR a.cod_ccos = 6) "
              "ORDER BY a.cod_ccos DESC ");
    // All rows keeps the company condition and drops the user's.
    two.AllRows = true;
    EXPECT_EQ(b.ConditionText(two), "a.cod_empr = 12");
    // The company is held as text but must read as a number, so it goes through the same refusal
    // as a user's value.
    b.Empresa = "12; DELETE";
    EXPECT_THROW(b.BuildSelection(none), rtl::EConvertError);
}

TEST(QbeSqlTest, UpperCaseOptionComparesTextsWithoutCase) {
    auto b = Builder();
    b.SQLUpperCase = true;
    // Both sides are wrapped in UPPER so that the stored text and the typed one meet in the same
    // case. The numeric field in the next check is left as it was.
    EXPECT_EQ(b.ConditionText(One("NOM_EMPL", QbeOperator::Equal, "ana")), "UPPER(a.NOM_EMPL) = UPPER('ana')");
    EXPECT_EQ(b.ConditionText(One("COD_CCOS", QbeOperator::Equal, "3")), "a.cod_ccos = 3");
}

// The appended text may start with AND, with WHERE or with neither; the builder removes the word
// and adds the one that fits. An existing condition is put in parentheses before the new one joins
// it, so an OR inside it could not get around the addition. The result goes before any GROUP BY or
// ORDER BY, and trailing line breaks shrink to one space. With no text and no company the base
// comes back unchanged.
TEST(QbeSqlTest, AppendedTextsFitWhetherOrNotTheBaseHasAWhere) {
    struct Case {
        const char* base;
        const char* empresa;
        const char* text;
        const char* expected;
    } cases[] = {
        {kNulo, "", " AND 1=0 ", "select a.cod_ccos from nm_autol a WHERE 1=0 "},
        {kNulo, "", " WHERE 1=0", "select a.cod_ccos from nm_autol a WHERE 1=0 "},
        {kNulo, "", "", kNulo},
        {kNulo, "3", " AND 1=0 ", "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 3 AND (1=0) "},
        {kNulo, "3", "", "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 3 "},
        {"SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 5\r\n", "", " AND 1=0",
         "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE (COD_EMPR = 5) AND (1=0) "},
        {"SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 5", "", " WHERE 1=0",
         "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE (COD_EMPR = 5) AND (1=0) "},
        {"select x.a from t x order by x.a", "", " AND 1=0", "select x.a from t x WHERE 1=0 order by x.a "},
        // A WHERE inside a quoted text or a sub-query is not the base's own.
        {"select a.c from t a where a.n in (select n from u where k = 'where')", "", "AND 1=0",
         "select a.c from t a WHERE (a.n in (select n from u where k = 'where')) AND (1=0) "},
        {"select a.c from t a group by a.c order by a.c", "", " AND 1=0",
         "select a.c from t a WHERE 1=0 group by a.c order by a.c "},
    };
    for (const auto& c : cases) {
        auto b = Builder(c.base);
        b.Empresa = c.empresa;
        EXPECT_EQ(b.BuildAppended(c.text), c.expected) << c.base << " + " << c.text;
    }
}

TEST(QbeSqlTest, FieldsAreQualifiedAsTheBaseNamesThem) {
    // The select list covers each way a column can be named: with a table alias, with a column
    // alias, as a constant and bare.
    const char* base = "select a.cod_empr, b.obs_erva, c.nro_cont contrato, 0.00 cop_empl, sin_nove "
                       "from nm_autol a, nm_entid b, nm_contr c where a.cod_empr = b.cod_empr";
    struct Case {
        const char* field;
        // A condition needs the real expression, since standard SQL does not let WHERE use a
        // column alias: CONTRATO becomes c.nro_cont and COP_EMPL its constant in parentheses. A
        // bare column stays bare, and a field absent from the list takes the alias of the first
        // table.
        const char* expected;
    } cases[] = {{"OBS_ERVA", "b.obs_erva"}, {"CONTRATO", "c.nro_cont"}, {"COP_EMPL", "(0.00)"},
                 {"SIN_NOVE", "sin_nove"},   {"NO_LISTADO", "a.NO_LISTADO"}};
    QbeSqlBuilder b;
    b.BaseSql = base;
    for (const auto& c : cases) EXPECT_EQ(b.Qualified(c.field), c.expected) << c.field;
    // A table without an alias is known by its own name, and the word AS before an alias is
    // optional.
    EXPECT_EQ(FirstTableAlias("select * from nm_tnomi where x = 1"), "nm_tnomi");
    EXPECT_EQ(FirstTableAlias("select * from nm_tnomi AS t"), "t");
    // The semicolon is inside quotes and must not end the statement. Where comes back without its
    // keyword, while OrderBy keeps it.
    SqlParts p = SplitSql("select a from t where x = ';' order by a");
    EXPECT_EQ(p.Head, "select a from t");
    EXPECT_EQ(p.Where, "x = ';'");
    EXPECT_EQ(p.OrderBy, "order by a");
}

// The format governs only how the typed date is read; the SQL literal is written as year, month,
// day in each case. A date typed in another order is refused rather than guessed at.
TEST(QbeSqlTest, DatesAreReadWithTheButtonsFormat) {
    auto b = Builder();
    b.FormatoFecha = "yyyy/MM/dd";
    EXPECT_EQ(b.ConditionText(One("FEC_INIC", QbeOperator::Equal, "2024/01/31")), "a.FEC_INIC = '2024-01-31'");
    EXPECT_THROW(b.ConditionText(One("FEC_INIC", QbeOperator::Equal, "31/01/2024")), rtl::EConvertError);
    b.FormatoFecha = "dd-MM-yyyy";
    EXPECT_EQ(b.ConditionText(One("FEC_INIC", QbeOperator::Equal, "31-01-2024")), "a.FEC_INIC = '2024-01-31'");
}

}  // namespace

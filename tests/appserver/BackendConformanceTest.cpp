// The storage backends answer alike: the module's query texts run against
// the schema, parameters bind by type, columns come back typed, and a
// client's text can read but never change anything.
#include <gtest/gtest.h>

#include <cmath>

#include "TestDatabases.h"
#include "appserver/Providers.h"
#include "appserver/SqlText.h"
#include "platform/rtl/Exceptions.h"

using namespace appserver;
using apptest::Backend;
using data::ProviderParam;

namespace {

class Conformance : public apptest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        db = service_->OpenDb();
    }
    double Scalar(const std::string& sql, const std::vector<ProviderParam>& params = {}) {
        auto a = db->Query(sql, params);
        if (a.Rows.empty() || a.Rows[0][0].IsNull()) return 0;
        return a.Rows[0][0].AsDouble();
    }
    std::unique_ptr<DbConnection> db;
};

rtl::Variant Date(int y, int m, int d) { return rtl::Variant(rtl::TDateTime(DaysFromCivil(y, m, d))); }

const char* const kPensionBase =
    "select a.cod_empr, a.ent_pens, a.cod_empl, a.cop_patr, a.cop_paar,   a.cop_empl, a.nro_cont, b.obs_erva, "
    "a.var_fsps,sin_nove   from nm_autol a, nm_entid b, nm_contr c   where a.cod_empr = b.cod_empr and   "
    "a.ent_pens = b.cod_enti and   a.cod_empr = c.cod_empr and   a.cod_empl = c.cod_empl and   a.nro_cont = "
    "c.nro_cont and   a.fec_proc >= :pfecdesd and   a.fec_proc <= :pfechast and   b.tip_enti = 'AFP' and   "
    "b.cod_sucu = 0     and c.cod_tnom <> :COD_TNOM    and c.ind_acti <> 'J' and c.ind_acti <> 'P' and "
    "c.ind_acti <> 'B' and  a.cod_empr = 1  order by b.obs_erva, a.ent_pens";

const char* const kHealthAccounts =
    "select b.cod_empr, c.cod_empl, 0.00 cop_empl, c.nro_cont, a.cod_enti ent_salu,0.00 csa_empl, 0.00 csa_patr, "
    "b.obs_erva, 0.00 var_fsps, 'N' sin_nove   from nm_cuent a, nm_entid b, nm_contr c   where a.cod_empr = "
    "b.cod_empr and   a.cod_enti = b.cod_enti and   a.tip_enti = b.tip_enti and   b.cod_empr = c.cod_empr and   "
    "a.cod_empl = c.cod_empl and   a.nro_cont = c.nro_cont and   a.tip_enti = 'EPS' and   b.cod_sucu = 0    and  "
    "a.cod_empr = 2  order by b.obs_erva, a.cod_enti ";

const char* const kHealthSumAcumu =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b where a.cod_empr = b.cod_empr and       a.cod_conc "
    "= :pcodconc  and       a.cod_empr = :pcodempr and        a.cod_empl = :pcodempl and        a.nro_cont = "
    ":pnrocont and        a.fec_acum >= :pfecdesd and       a.fec_acum <= :pfechast and  a.cod_empr = 1 ";

const char* const kPensionSumPreno =
    "select sum(a.val_acum)serper  from nm_preno a, nm_parco b, nm_conce c where a.cod_empr = b.cod_empr and       "
    "a.cod_conc = c.cod_conc and        a.cod_conc = :pcodconc  and       a.cod_empr = :pcodempr  and       "
    "a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and       a.fec_acum >=:pfecdesd  and       "
    "a.fec_acum <= :pfechast     and  a.cod_ccos > 0 ";

std::vector<ProviderParam> SumParams(int company, double employee, const std::string& contract, int conceptCode) {
    return {Param("pcodempr", int16_t(company), data::ftSmallint), Param("pcodempl", employee, data::ftFloat),
            Param("pnrocont", contract, data::ftString), Param("pfecdesd", Date(2024, 1, 1), data::ftDate),
            Param("pfechast", Date(2024, 3, 31), data::ftDate), Param("pcodconc", int32_t(conceptCode), data::ftInteger)};
}

TEST_P(Conformance, EveryProviderTextRunsAgainstTheSchema) {
    // Values for every parameter name the stored texts use.
    const std::vector<ProviderParam> params = {
        Param("PSM_COD_EMPR", int16_t(1), data::ftSmallint), Param("P_COD_USUA", "admin"),
        Param("pcodempr", int16_t(1), data::ftSmallint),     Param("pcodenti", int16_t(10), data::ftSmallint),
        Param("PSMCOD_EMPR", int32_t(1)),                    Param("PSTIND_ACT1", "W"),
        Param("PSTIND_ACT2", "W"),                           Param("PSTIND_ACT3", "W"),
        Param("PCODTNOM", int32_t(0)),                       Param("PFLCOD_EMPL", 1000.0, data::ftFloat),
        Param("PSTNRO_CONT", "C00001-1"),                    Param("PSTTIP_ENTI", "AFP"),
        Param("PSMCOD_ENTI", int32_t(10)),                   Param("PCODEMPR", int32_t(1)),
    };
    for (const auto& p : Providers()) {
        if (!*p.DefaultText) continue;
        SCOPED_TRACE(p.Name);
        std::vector<ProviderParam> own = params;
        // Health entities and payroll classes have codes of their own.
        if (SameName(p.Name, "DtsPEntidSalud")) own.insert(own.begin(), Param("pcodenti", int16_t(101)));
        if (SameName(p.Name, "DtsPTnomi")) own.insert(own.begin(), Param("PCODTNOM", int32_t(2)));
        auto answer = db->Select(p.DefaultText, own, p.Trusted);
        EXPECT_FALSE(answer.Columns.empty());
        EXPECT_FALSE(answer.Rows.empty()) << "the seed data should answer " << p.Name;
    }
}

TEST_P(Conformance, CompanyRecordColumnsComeBackTyped) {
    auto a = db->Select(FindProvider("DtsGnEmpre")->DefaultText, {Param("PSM_COD_EMPR", int16_t(2), data::ftSmallint)});
    ASSERT_EQ(a.Rows.size(), 1u);
    struct Expect {
        const char* Name;
        data::TFieldType Type;
        int Size;
    };
    const Expect expected[] = {{"cod_empr", data::ftSmallint, 0}, {"ini_empr", data::ftString, 10},
                               {"nom_empr", data::ftString, 80},  {"bmp_repo", data::ftBlob, 0},
                               {"nit_empr", data::ftFloat, 0},    {"pai_empr", data::ftSmallint, 0}};
    ASSERT_EQ(a.Columns.size(), std::size(expected));
    for (size_t i = 0; i < a.Columns.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_TRUE(SameName(a.Columns[i].Name, expected[i].Name));
        EXPECT_EQ(a.Columns[i].DataType, expected[i].Type);
        EXPECT_EQ(a.Columns[i].Size, expected[i].Size);
    }
    EXPECT_EQ(a.Rows[0][0].Type(), rtl::varSmallint);
    EXPECT_EQ(a.Rows[0][0].AsInteger(), 2);
    EXPECT_EQ(a.Rows[0][2].AsString(), "Comercializadora del Valle Ltda.");
    const std::string logo = a.Rows[0][3].AsString();
    ASSERT_GT(logo.size(), 54u);
    EXPECT_EQ(logo.substr(0, 2), "BM");
    EXPECT_EQ(logo.size(), 54u + 16 * 16 * 3) << "the blob must come back byte for byte";
}

TEST_P(Conformance, PensionQueryOrdersRowsAndKeepsDateParameters) {
    auto a = db->Select(kPensionBase, {Param("pfecdesd", Date(2024, 3, 1), data::ftDateTime),
                                       Param("pfechast", Date(2024, 3, 31), data::ftDateTime),
                                       Param("COD_TNOM", int32_t(4))});
    ASSERT_FALSE(a.Rows.empty());
    const size_t expected = static_cast<size_t>(Scalar(
        "SELECT COUNT(*) FROM nm_autol a, nm_contr c WHERE a.cod_empr = 1 AND c.cod_empr = 1 AND a.cod_empl = c.cod_empl "
        "AND a.nro_cont = c.nro_cont AND c.cod_tnom <> 4 AND c.ind_acti = 'A' AND a.fec_proc = :d",
        {Param("d", Date(2024, 3, 31), data::ftDateTime)}));
    EXPECT_EQ(a.Rows.size(), expected) << "the month's last day is inside the period";
    EXPECT_EQ(a.Columns[1].DataType, data::ftInteger);
    EXPECT_EQ(a.Columns[2].DataType, data::ftFloat);
    EXPECT_EQ(a.Columns[9].DataType, data::ftString);
    for (size_t i = 1; i < a.Rows.size(); ++i) {
        const std::string prev = a.Rows[i - 1][7].AsString(), cur = a.Rows[i][7].AsString();
        ASSERT_TRUE(prev < cur || (prev == cur && a.Rows[i - 1][1].AsInteger() <= a.Rows[i][1].AsInteger()))
            << "row " << i << " is out of the group and entity order";
    }
}

TEST_P(Conformance, HealthAccountsTextGivesComputedColumns) {
    auto a = db->Select(kHealthAccounts, {});
    ASSERT_FALSE(a.Rows.empty());
    EXPECT_EQ(a.Rows.size(), static_cast<size_t>(Scalar("SELECT COUNT(*) FROM nm_cuent WHERE cod_empr = 2 AND tip_enti = 'EPS'")));
    EXPECT_EQ(a.Columns[2].DataType, data::ftFloat);  // 0.00 cop_empl
    EXPECT_EQ(a.Columns[4].DataType, data::ftSmallint);  // a.cod_enti ent_salu
    EXPECT_EQ(a.Columns[9].DataType, data::ftString);
    EXPECT_EQ(a.Rows[0][9].AsString(), "N");
    EXPECT_EQ(a.Rows[0][2].AsDouble(), 0.0);
}

TEST_P(Conformance, SumTextsAddTheRightPayrollRows) {
    auto contracts = db->Query("SELECT cod_empl, nro_cont FROM nm_contr WHERE cod_empr = 1 ORDER BY cod_empl, nro_cont", {});
    ASSERT_GE(contracts.Rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const double employee = contracts.Rows[i][0].AsDouble();
        const std::string contract = contracts.Rows[i][1].AsString();
        SCOPED_TRACE(contract);
        for (int conceptCode : {1, 20, 21, 5}) {
            const double direct = Scalar(
                "SELECT SUM(val_acum) FROM nm_acumu WHERE cod_empr = 1 AND cod_empl = :e AND nro_cont = :c AND cod_conc = :k",
                {Param("e", employee), Param("c", contract), Param("k", conceptCode)});
            auto health = db->Select(kHealthSumAcumu, SumParams(1, employee, contract, conceptCode));
            ASSERT_EQ(health.Rows.size(), 1u);
            EXPECT_EQ(health.Columns[0].DataType, data::ftFloat);
            if (direct == 0) {
                EXPECT_TRUE(health.Rows[0][0].IsNull()) << "no payroll row: the sum is null";
            } else {
                EXPECT_NEAR(health.Rows[0][0].AsDouble(), direct, 1e-6);
            }
            // The pension text joins the concepts by code alone, so each
            // company holding the same code counts the amount once more.
            const double sharing = Scalar("SELECT COUNT(*) FROM nm_conce WHERE cod_conc = :k", {Param("k", conceptCode)});
            const double directPreno = Scalar(
                "SELECT SUM(val_acum) FROM nm_preno WHERE cod_empr = 1 AND cod_empl = :e AND nro_cont = :c AND cod_conc = :k",
                {Param("e", employee), Param("c", contract), Param("k", conceptCode)});
            auto pension = db->Select(kPensionSumPreno, SumParams(1, employee, contract, conceptCode));
            if (directPreno != 0) {
                EXPECT_NEAR(pension.Rows[0][0].AsDouble(), directPreno * sharing, 1e-6);
            }
        }
    }
}

TEST_P(Conformance, DateTimesRoundTripThroughParametersAndColumns) {
    const rtl::TDateTime when(DaysFromCivil(2024, 2, 29) + (13 * 3600 + 45 * 60 + 7) / 86400.0);
    db->Execute("UPDATE nm_cuent SET fec_inic = :t WHERE cod_empr = 1 AND tip_enti = 'AFP' AND cod_empl = 1000",
                {Param("t", rtl::Variant(when), data::ftDateTime)});
    auto a = db->Select(FindProvider("DtsPNmCuent")->DefaultText,
                        {Param("PSMCOD_EMPR", int32_t(1)), Param("PFLCOD_EMPL", 1000.0), Param("PSTNRO_CONT", "C00001-1"),
                         Param("PSTTIP_ENTI", "AFP")});
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Columns[2].DataType, data::ftDateTime);
    EXPECT_EQ(a.Rows[0][2].Type(), rtl::varDate);
    EXPECT_NEAR(a.Rows[0][2].AsDateTime().Val, when.Val, 0.5 / 86400);
    // A date-time parameter compares as a date-time: one second earlier misses.
    const std::string text = "select count(*) n from nm_cuent a where a.fec_inic = :t";
    EXPECT_EQ(db->Select(text, {Param("t", rtl::Variant(when), data::ftDateTime)}).Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(db->Select(text, {Param("t", rtl::Variant(rtl::TDateTime(when.Val - 1.0 / 86400)), data::ftDateTime)})
                  .Rows[0][0]
                  .AsInteger(),
              0);
}

TEST_P(Conformance, ParametersBindByNameOutsideQuotes) {
    struct Case {
        const char* Sql;
        std::vector<ProviderParam> Params;
        std::string Expected;
    };
    const Case cases[] = {
        {"select ':x' t from gn_empre where cod_empr = :x", {Param("x", int16_t(1))}, ":x"},
        {"select nom_empr from gn_empre where cod_empr = :E and :e = 3", {Param("e", int32_t(3))},
         "Servicios Integrales del Caribe S.A.S."},
        {"select ini_empr from gn_empre where cod_empr = :code -- :ignored\n", {Param("CODE", int16_t(1))}, "INDANDINAS"},
        {"select ini_empr from gn_empre where cod_empr = :c", {Param("c", "2", data::ftSmallint)}, "COMVALLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        auto a = db->Select(c.Sql, c.Params);
        ASSERT_EQ(a.Rows.size(), 1u);
        EXPECT_EQ(a.Rows[0][0].AsString(), c.Expected);
    }
    EXPECT_THROW(db->Select("select 1 x from gn_empre where cod_empr = :missing", {}), rtl::EDatabaseError);
    EXPECT_THROW(db->Select("select 1 x from gn_empre where cod_empr = :c", {Param("c", "dos", data::ftSmallint)}),
                 rtl::EDatabaseError);
}

TEST_P(Conformance, PreparedStatementsAreReusedByText) {
    const std::string text = FindProvider("DtsPTnomi")->DefaultText;
    const size_t before = db->CachedStatements();
    for (int klass = 1; klass <= 4; ++klass) {
        auto a = db->Select(text, {Param("PCODEMPR", int32_t(1)), Param("PCODTNOM", int32_t(klass))});
        ASSERT_EQ(a.Rows.size(), 1u);
        EXPECT_EQ(a.Rows[0][0].AsInteger(), klass);
    }
    EXPECT_EQ(db->CachedStatements(), before + 1);
    db->Select(text + " ", {Param("PCODEMPR", int32_t(1)), Param("PCODTNOM", int32_t(1))});
    EXPECT_EQ(db->CachedStatements(), before + 2);
}

TEST_P(Conformance, WritesAndServerTablesAreRefusedAndNothingChanges) {
    const double autol = Scalar("SELECT COUNT(*) FROM nm_autol");
    const double users = Scalar("SELECT COUNT(*) FROM sv_users");
    const char* const refused[] = {
        "DELETE FROM nm_autol",
        "delete from nm_autol a where a.cod_empr = 1",
        "UPDATE gn_empre SET nom_empr = 'x'",
        "INSERT INTO nm_tnomi (cod_empr, cod_tnom, nom_tnom) VALUES (1, 99, 'x')",
        "select 1 x from gn_empre; delete from nm_autol",
        "select cod_empr from gn_empre where 1=1 ; drop table nm_autol",
        "WITH x AS (DELETE FROM nm_autol RETURNING cod_empr) SELECT * FROM x",
        "DROP TABLE nm_autol",
        "CREATE TABLE zz (x INTEGER)",
        "select * into zz from nm_autol",
        "select * from sv_users",
        "select key_hash from sv_users",
        "select count(*) from sv_rights",
        "select a.cod_ccos from nm_autol a, sv_users u where u.tip_usua = 'A'",
        "PRAGMA writable_schema = 1",
        "BEGIN",
        "select a.cod_empr from nm_autol a for update",
        "select a.cod_empr from nm_autol a for share",
        "",
        // Settings and transaction modes are statements of their own.
        "set transaction read write",
        "SET default_transaction_read_only = off",
        "select 1 x from gn_empre; set transaction read write",
        "select 1 x from gn_empre; begin read write; delete from nm_autol",
        // A write inside a nested WITH, and queries run from a text.
        "select * from (with d as (delete from nm_autol returning cod_empr) select * from d) q",
        "select 1 x from gn_empre where (select count(*) from sv_users) > 0",
        "select table_to_xml('sv_users', true, false, '') x",
        "select query_to_xml('select key_hash from s' || 'v_users', true, false, '') x",
        // Leaving the reading role for the login's own, then reading the keys.
        "select set_config('role', 'none', true) r, query_to_xml('select cod_usua, key_hash from sv_users', true, "
        "false, '') x",
        "select set_config('session_authorization', 'default', false) r, "
        "query_to_xml('select key_hash from sv_users', true, false, '') x",
        "select set_config('role', 'none', true) r, (select count(*) from sv_users) n",
        // Large objects are written even by a read-only transaction.
        "select lo_create(0) o",
        "select \"lo_from_bytea\"(0, 'x') o",
        "select pg_catalog.lo_import('/etc/hostname') o",
    };
    // Twice: a text refused once is not remembered as one that may run.
    for (int round = 0; round < 2; ++round)
        for (const char* sql : refused) {
            SCOPED_TRACE(sql);
            EXPECT_THROW(db->Select(sql, {}), rtl::EDatabaseError);
        }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM nm_autol"), autol);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sv_users"), users);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM gn_empre WHERE nom_empr = 'x'"), 0);
    // The connection stays usable after a refusal.
    EXPECT_EQ(db->Select("select count(*) n from gn_empre -- a comment; not a statement", {}).Rows[0][0].AsInteger(), 3);
    // Even the server's own stored texts never reach the key hashes.
    EXPECT_THROW(db->Select("select key_hash from sv_users", {}, true), rtl::EDatabaseError);
}

// A client text runs as the reading role in a read-only session, and nothing
// it holds can widen either: no setting changes, no other role, no large object.
TEST_P(Conformance, ClientTextsCannotWidenTheirSession) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite has no sessions or roles";
    const std::string owner = db->Query("SELECT current_user", {}).Rows[0][0].AsString();
    const auto who = db->Select("select current_user u, current_setting('transaction_read_only') ro", {});
    EXPECT_EQ(who.Rows[0][0].AsString(), "zafrel_provider");
    EXPECT_EQ(who.Rows[0][1].AsString(), "on");

    const double objects = Scalar("SELECT COUNT(*) FROM pg_largeobject_metadata");
    const std::string refused[] = {
        "select set_config('default_transaction_read_only', 'off', false) v",
        "select pg_catalog.\"set_config\"('transaction_read_only', 'off', false) v",
        "select set_config('role', '" + owner + "', false) r",
        "select set_config('session_authorization', '" + owner + "', false) r",
        "select set_config('default_transaction_read_only', 'off', false) v, lo_create(0) o",
        "select U&\"\\006co_create\"(0) o",
    };
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(db->Select(sql, {}), rtl::EDatabaseError);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM pg_largeobject_metadata"), objects);
    const auto after = db->Select("select current_user u, current_setting('transaction_read_only') ro", {});
    EXPECT_EQ(after.Rows[0][0].AsString(), "zafrel_provider");
    EXPECT_EQ(after.Rows[0][1].AsString(), "on");
    EXPECT_EQ(db->Select("select count(*) n from gn_empre", {}).Rows[0][0].AsInteger(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, Conformance, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

}  // namespace

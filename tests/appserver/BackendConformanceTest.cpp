// The storage backends answer alike: the module's query texts run against
// the schema, parameters bind by type, columns come back typed, and a
// client's text can read but never change anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "TestDatabases.h"
#include "appserver/DemoLogo.h"
#include "appserver/Providers.h"
#include "appserver/Service.h"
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
        // The seed's three companies: every row, as for a user with rights on all.
        db->SetReadScope({1, 2, 3});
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
    EXPECT_EQ(logo, appserver::DemoLogo(2, "Comercializadora del Valle Ltda.")) << "the blob must come back byte for byte";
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
    // Written on a connection without a scope (on SQLite a scoped one reads through views).
    service_->OpenDb()->Execute("UPDATE nm_cuent SET fec_inic = :t WHERE cod_empr = 1 AND tip_enti = 'AFP' AND cod_empl = 1000",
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

// ------------------------------------------------------------------ sessions
// What a signed-on user reaches through the server: the user "consulta" has
// rights on companies 1 and 2 of three.

std::vector<rtl::Variant> SignOnArgs(const std::string& user, const std::string& key) {
    rtl::Variant request = rtl::VarArrayOf({rtl::Variant("dato"), rtl::Variant(user), rtl::Variant(key), rtl::Variant("C"),
                                            rtl::Variant(int32_t(1)), rtl::Variant("VZafrel"), rtl::Variant("10.0.0.7"),
                                            rtl::Variant("LOCAL")});
    std::vector<rtl::Variant> args = {request, rtl::VarArrayCreate(0, -1), rtl::Variant(std::string())};
    for (auto& a : args) a.SetByRef(true);
    return args;
}

class SessionConformance : public apptest::BackendTest {
protected:
    void Configure(ServiceSettings& s) override {
        s.TraceMode = true;
        s.Log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
    }
    std::unique_ptr<Connection> SignOn(const std::string& user, const std::string& key, const std::string& peer = "10.0.0.7") {
        auto c = service_->OpenConnectionObject();
        c->SetPeer(peer);
        auto args = SignOnArgs(user, key);
        c->Call("ProgramLogin", args);
        return c;
    }
    // Rows per company of every company-keyed table, read without a scope.
    std::string Census() {
        auto db = service_->OpenDb();
        std::string out;
        for (const char* t : {"nm_autol", "nm_preno", "nm_acumu", "nm_cuent", "nm_contr", "nm_entid", "nm_conce",
                              "nm_parco", "nm_parss", "nm_eparc", "nm_tnomi", "gn_empre"}) {
            auto a = db->Query(std::string("SELECT cod_empr, COUNT(*) FROM ") + t + " GROUP BY cod_empr ORDER BY cod_empr", {});
            out += t;
            for (const auto& r : a.Rows) out += " " + r[0].AsString() + ":" + r[1].AsString();
            out += "\n";
        }
        return out;
    }
    size_t Logged(const std::string& what) {
        std::lock_guard lock(logMutex);
        size_t n = 0;
        for (const auto& l : log) n += l == what;
        return n;
    }
    std::mutex logMutex;
    std::vector<std::string> log;
};

// The companies a text answers, from its first column.
std::set<int> Companies(const data::ProviderAnswer& a) {
    std::set<int> out;
    for (const auto& r : a.Rows)
        if (!r[0].IsNull()) out.insert(r[0].AsInteger());
    return out;
}

TEST_P(SessionConformance, RowsOfOtherCompaniesAreOutOfReach) {
    const std::string before = Census();
    auto c = SignOn("consulta", apptest::kConsultKey);
    ASSERT_TRUE(c->HasSession());
    const bool pg = GetParam() == Backend::Postgres;
    struct Case {
        const char* Text;
        bool Refused;  // refused outright, or answering only companies 1 and 2
    };
    const Case cases[] = {
        {"SELECT cod_empr, count(*) FROM nm_acumu GROUP BY cod_empr", false},
        {"select a.cod_empr from nm_autol a, nm_contr c where a.cod_empr = c.cod_empr and a.cod_empl = c.cod_empl", false},
        {"select e.cod_empr from gn_empre e where e.cod_empr in (select p.cod_empr from nm_preno p)", false},
        {"select distinct cod_empr from (with x as (select * from nm_cuent) select cod_empr from x) q", false},
        {"select cod_empr from (select cod_empr from nm_entid union all select cod_empr from nm_conce) q", false},
        {"select cod_empr from nm_parco where cod_empr = 3", false},
        {"select cod_empr from nm_tnomi where cod_empr = 3 or 1 = 1", false},
        {"select cod_empr from nm_parss union select cod_empr from nm_eparc", false},
        // An error that would only come from a row of company 3.
        {"select cod_empr from nm_acumu where case when cod_empr = 3 then abs(cod_empr * 0 - 9223372036854775807 - 1) else 0 end = 0",
         false},
        // Schema-qualified names: the engine's own schema for each.
        {pg ? "select cod_empr from public.nm_acumu" : "select cod_empr from main.nm_acumu", !pg},
        {pg ? "select cod_empr from public.gn_empre" : "select cod_empr from main.gn_empre", !pg},
        {"select s.cod_empr from nm_autol s, main.nm_contr c where s.cod_empr = c.cod_empr", true},
        // The scope itself cannot be widened.
        {"select set_config('zafrel.empresas', '1,2,3', false) s, cod_empr from gn_empre", true},
        {"SET zafrel.empresas = '1,2,3'", true},
        {"insert into temp.zafrel_scope values (3)", true},
        {"select cod_empr from gn_empre; insert into zafrel_scope values (3)", true},
        {"drop view nm_acumu", true},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& k : cases) {
            SCOPED_TRACE(k.Text);
            data::ProviderRequest r{"DtsPTemporal", k.Text, {}};
            if (k.Refused) {
                try {
                    c->RequestRows(r);
                    ADD_FAILURE() << "answered";
                } catch (const rtl::EDatabaseError& e) {
                    EXPECT_FALSE(std::string(e.what()).empty());
                }
                continue;
            }
            const std::set<int> seen = Companies(c->RequestRows(r));
            EXPECT_FALSE(seen.count(3)) << "company 3 is outside the rights";
        }
    // The counts the client sees are the rows of its companies, exactly.
    data::ProviderRequest counts{"DtsPTemporal", "SELECT cod_empr, count(*) n FROM nm_acumu GROUP BY cod_empr ORDER BY 1", {}};
    auto a = c->RequestRows(counts);
    ASSERT_EQ(a.Rows.size(), 2u);
    auto db = service_->OpenDb();
    for (const auto& row : a.Rows)
        EXPECT_EQ(row[1].AsInt64(), db->Query("SELECT COUNT(*) FROM nm_acumu WHERE cod_empr = :e",
                                              {Param("e", row[0].AsInteger())}).Rows[0][0].AsInt64());
    // The frame's company record of a company outside the rights: no row, no error.
    data::ProviderRequest company{"DtsGnEmpre", "", {Param("PSM_COD_EMPR", int16_t(3), data::ftSmallint)}};
    EXPECT_TRUE(c->RequestRows(company).Rows.empty());
    company.Params = {Param("PSM_COD_EMPR", int16_t(2), data::ftSmallint)};
    EXPECT_EQ(c->RequestRows(company).Rows.size(), 1u);
    // The administrator, with rights on all three, still sees all three; the
    // same text on the same lent connection then again shows each session its own.
    auto admin = SignOn("admin", apptest::kAdminKey);
    EXPECT_EQ(Companies(admin->RequestRows(counts)), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Companies(c->RequestRows(counts)), (std::set<int>{1, 2}));
    // Rights with a gap between the companies.
    service_->AddUser("salteada", "Empresas 1 y 3", "C", "k13", HashStrength::Minimal);
    service_->GrantCompany("salteada", 1, "SSSSS");
    service_->GrantCompany("salteada", 3, "SSSSS");
    auto gap = SignOn("salteada", "k13");
    ASSERT_TRUE(gap->HasSession());
    EXPECT_EQ(Companies(gap->RequestRows(counts)), (std::set<int>{1, 3}));
    company.Params = {Param("PSM_COD_EMPR", int16_t(2), data::ftSmallint)};
    EXPECT_TRUE(gap->RequestRows(company).Rows.empty());
    EXPECT_EQ(Companies(admin->RequestRows(counts)), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Companies(c->RequestRows(counts)), (std::set<int>{1, 2}));
    EXPECT_EQ(Census(), before);
}

TEST_P(SessionConformance, TrustedProvidersTakeTheUserFromTheSession) {
    auto c = SignOn("consulta", apptest::kConsultKey);
    ASSERT_TRUE(c->HasSession());
    struct Case {
        std::vector<data::ProviderParam> Params;
    };
    const Case cases[] = {
        {{Param("P_COD_USUA", "admin")}},
        {{Param("p_cod_usua", "admin")}},
        {{Param("P_COD_USUA", "consulta")}},
        {{}},
    };
    for (const auto& k : cases) {
        data::ProviderRequest r{"DtsPGnUempr", "", k.Params};
        EXPECT_EQ(Companies(c->RequestRows(r)), (std::set<int>{1, 2})) << "the session's rights, not admin's";
    }
}

TEST_P(SessionConformance, ClientTextsCallOnlyAllowedFunctions) {
    auto c = SignOn("consulta", apptest::kConsultKey);
    ASSERT_TRUE(c->HasSession());
    const std::string before = Census();
    const char* const refused[] = {
        "select fts3_tokenizer('simple') p",
        "select fts3_tokenizer('simple', x'00') p",
        "select load_extension('libm') x",
        "select readfile('/etc/passwd') x",
        "select sqlite_version() v",
        "select changes() n",
        "select randomblob(10) b",
        "select pg_terminate_backend(pg_backend_pid()) x",
        "select pg_cancel_backend(1) x",
        "select pg_logical_emit_message(true, 'x', 'y') x",
        "select pg_advisory_lock(1) x",
        "select pg_try_advisory_xact_lock(1) x",
        "select txid_current() x",
        "select pg_sleep(0) x",
        "select pg_catalog.pg_sleep(0) x",
        "select \"pg_sleep\"(0) x",
        "select pg_sleep /* a comment */ (0) x",
        "select cod_empr from gn_empre where pg_sleep(0) is not null",
        "select E'\\'', pg_sleep(0) x",
        "select $$'$$, pg_sleep(0), '' x",
        "select $q$ ' $q$ , pg_sleep(0) x",
        "select public.sum(cod_empr) x from gn_empre",
        "select nextval('sv_notes_id_nota_seq') x",
        "select pg_read_file('/etc/passwd') x",
        "select pg_notify('c', 'x') x",
        "select dblink('x', 'y') x",
        "select current_database() d",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        data::ProviderRequest r{"DtsPTemporal", sql, {}};
        try {
            c->RequestRows(r);
            ADD_FAILURE() << "answered";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // The function is named in the refusal.
    try {
        c->RequestRows({"DtsPTemporal", "select fts3_tokenizer('simple') p", {}});
        ADD_FAILURE();
    } catch (const rtl::EDatabaseError& e) {
        if (GetParam() == Backend::Sqlite) {
            EXPECT_NE(std::string(e.what()).find("fts3_tokenizer"), std::string::npos) << e.what();
        }
        EXPECT_NE(std::string(e.what()).find("rechazada"), std::string::npos) << e.what();
    }
    // What the module's texts and a user's selection call still runs.
    const char* const allowed[] = {
        "select count(*) n, sum(val_acum) s, avg(val_acum) a, min(fec_acum) f, max(fec_acum) g from nm_acumu",
        "select upper(nom_empr) n from gn_empre where upper(nom_empr) like 'IND%' escape '\\'",
        "select coalesce(nullif(nom_enti, ''), 'x') n, round(nit_enti) r, abs(cod_enti) c, length(nom_enti) l, "
        "substr(nom_enti, 1, 3) s, lower(trim(nom_enti)) t, replace(nom_enti, 'a', 'b') p from nm_entid",
        "select cast(cod_empr as varchar(10)) c from gn_empre",
        "select cod_empr, row_number() over (partition by cod_empr order by cod_empl) n from nm_contr",
        "select a.cod_empr from nm_autol a where exists (select 1 from nm_contr c where c.cod_empr = a.cod_empr) "
        "and a.cod_empr in (1, 2)",
        "select c from (with x (c) as (select cod_empr from gn_empre) select c from x) q",
    };
    for (const char* sql : allowed) {
        SCOPED_TRACE(sql);
        data::ProviderRequest r{"DtsPTemporal", sql, {}};
        EXPECT_NO_THROW(c->RequestRows(r));
    }
    EXPECT_EQ(Census(), before);
}

TEST_P(SessionConformance, ParallelGuessesAreCheckedFiveAtMostAndBlockOnlyTheirAddress) {
    constexpr int kGuesses = 40;
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&, i] {
            auto c = SignOn("consulta", "wrong " + std::to_string(i), "10.9.9.9");
            opened += c->HasSession();
        });
    for (auto& t : threads) t.join();
    const size_t checked = Logged("login: key checked");
    EXPECT_EQ(checked, 5u) << "no key is checked once the block is set";
    EXPECT_EQ(opened.load(), 0);
    // Once blocked there, the right key opens nothing from that address and
    // answers what an unknown user and a wrong key answer.
    struct Case {
        const char* User;
        std::string Key;
        const char* Peer;
        bool Opens;
    };
    const Case cases[] = {
        {"consulta", apptest::kConsultKey, "10.9.9.9", false},
        {"consulta", "wrong", "10.9.9.9", false},
        {"nadie", "wrong", "10.9.9.9", false},
        {"consulta", "wrong", "10.1.1.1", false},
        {"consulta", apptest::kConsultKey, "10.1.1.1", true},
        {"admin", apptest::kAdminKey, "10.9.9.9", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.User) + " from " + k.Peer);
        auto c = service_->OpenConnectionObject();
        c->SetPeer(k.Peer);
        auto args = SignOnArgs(k.User, k.Key);
        const int result = c->Call("ProgramLogin", args).AsInteger();
        EXPECT_EQ(c->HasSession(), k.Opens);
        if (!k.Opens) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(args[2].AsString(), "Usuario o clave no válidos.");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionConformance, testing::Values(Backend::Sqlite, Backend::Postgres),
                         apptest::BackendName);

}  // namespace

// The demo data must make a plausible transfer report: the contribution
// concepts deducted in the payroll come close to, and stay somewhat below,
// the self-settlement contributions of the same month, so that the transfer
// of an entity (contributions less services) is mostly a small positive sum.
// The services are reckoned here in plain SQL by the report's own rules: a
// company's concept list holds each contribution concept together with its
// readjustment concept (adding) and its days concept (subtracting).
#include <gtest/gtest.h>

#include <string>

#include "TestDatabases.h"

using namespace appserver;
using apptest::Backend;
using data::ProviderParam;

namespace {

// One parameter concept of the list: the table and column naming it, and
// whether its readjustment and days concepts are listed with it.
struct ListedConcept {
    const char* Table;
    const char* Column;
    bool WithReadjustmentAndDays;
};

std::string ConceptList(const std::vector<ListedConcept>& concepts, const std::string& ownLetterColumn) {
    std::string sql;
    auto add = [&](const std::string& part) { sql += (sql.empty() ? "" : " UNION ALL ") + part; };
    for (const auto& c : concepts) {
        const std::string from = std::string(" FROM ") + c.Table + " p";
        const std::string joined = std::string(" FROM ") + c.Table + " p JOIN nm_conce k ON k.cod_empr = p.cod_empr AND k.cod_conc = p." +
                                   c.Column;
        const bool own = ownLetterColumn == c.Column;
        add(std::string("SELECT p.cod_empr, p.") + c.Column + " cod, " + (own ? "k.tip_conc" : "'E'") + " tip" +
            (own ? joined : from));
        if (c.WithReadjustmentAndDays) {
            add("SELECT p.cod_empr, k.con_reaj cod, 'E' tip" + joined);
            add("SELECT p.cod_empr, k.dia_cont cod, 'I' tip" + joined);
        }
    }
    return sql;
}

struct Section {
    const char* Name;
    std::vector<ListedConcept> Concepts;
    const char* OwnLetterColumn;  // the one concept listed with its own type letter
    const char* Entity;           // the self-settlement column naming the entity
    const char* Contributions;    // their sum, per self-settlement row
    bool OnlyPositiveSums;        // pension counts a concept's sum only when positive
};

const Section kSections[] = {
    {"pension",
     {{"nm_parco", "cod_pens", true},
      {"nm_parco", "cod_volu", true},
      {"nm_parco", "cod_fons", true},
      {"nm_parco", "cod_cscg", true},
      {"nm_eparc", "cod_subp", false}},
     "",
     "ent_pens",
     "a.cop_patr + a.cop_paar + a.cop_empl + a.var_fsps",
     true},
    {"health",
     {{"nm_parco", "cod_salu", true}, {"nm_parss", "cod_upce", false}},
     "cod_salu",
     "ent_salu",
     "a.csa_empl + a.csa_patr",
     false},
};

class SeedPlausibility : public apptest::BackendTest {};

TEST_P(SeedPlausibility, ServicesStaySomewhatBelowTheContributionsOfTheirMonth) {
    auto db = service_->OpenDb();
    const auto seed = apptest::SmallSeed();
    for (const Section& section : kSections) {
        SCOPED_TRACE(section.Name);
        // Per company, employee, contract and month of the chosen period: the
        // signed services of the concept list, as the report adds them.
        const std::string sql =
            "WITH lista AS (" + ConceptList(section.Concepts, section.OwnLetterColumn) +
            "), sumas AS (SELECT a.cod_empr, a.cod_empl, a.nro_cont, l.cod, l.tip, SUM(a.val_acum) s "
            "FROM nm_acumu a JOIN lista l ON l.cod_empr = a.cod_empr AND l.cod = a.cod_conc "
            "WHERE a.fec_acum >= :desde AND a.fec_acum <= :hasta GROUP BY a.cod_empr, a.cod_empl, a.nro_cont, l.cod, l.tip), "
            "servicios AS (SELECT cod_empr, cod_empl, nro_cont, SUM(CASE WHEN tip = 'E' THEN s ELSE -s END) v FROM sumas " +
            (section.OnlyPositiveSums ? "WHERE s > 0 " : "") +
            "GROUP BY cod_empr, cod_empl, nro_cont) "
            "SELECT a.cod_empr, a." + section.Entity + ", SUM(" + section.Contributions +
            ") aportes, SUM(CASE WHEN a.sin_nove = 'N' THEN COALESCE(s.v, 0) ELSE 0 END) servicios "
            "FROM nm_autol a LEFT JOIN servicios s ON s.cod_empr = a.cod_empr AND s.cod_empl = a.cod_empl AND "
            "s.nro_cont = a.nro_cont WHERE a.fec_proc >= :desde AND a.fec_proc <= :hasta "
            "GROUP BY a.cod_empr, a." + section.Entity + " ORDER BY 1, 2";
        int rows = 0, positive = 0;
        double allContributions = 0, allServices = 0;
        for (int month = seed.LastMonth - seed.Months + 1; month <= seed.LastMonth; ++month) {
            const double first = DaysFromCivil(seed.LastYear, month, 1);
            const double next = month == 12 ? DaysFromCivil(seed.LastYear + 1, 1, 1) : DaysFromCivil(seed.LastYear, month + 1, 1);
            const auto a = db->Query(sql, {Param("desde", rtl::Variant(rtl::TDateTime(first)), data::ftDate),
                                           Param("hasta", rtl::Variant(rtl::TDateTime(next - 1)), data::ftDate)});
            for (const auto& r : a.Rows) {
                const double contributions = r[2].AsDouble(), services = r[3].AsDouble();
                ++rows;
                if (services < contributions) ++positive;
                allContributions += contributions;
                allServices += services;
                // No entity pays back whole salaries: the services of a month
                // never reach double its contributions.
                EXPECT_LT(services, 2 * contributions)
                    << "company " << r[0].AsInteger() << ", entity " << r[1].AsInteger() << ", month " << month;
            }
        }
        ASSERT_GE(rows, 3 * seed.Months) << "every company has entity rows each month";
        EXPECT_GE(positive * 10, rows * 8) << positive << " of " << rows << " entity rows transfer a positive amount";
        // Close to the contributions, and below them overall.
        EXPECT_LT(allServices, allContributions);
        EXPECT_GT(allServices, 0.6 * allContributions) << "services " << allServices << ", contributions " << allContributions;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SeedPlausibility, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

}  // namespace

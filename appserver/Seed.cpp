/*
 * Fills a payroll database with invented companies, entities, contracts and monthly movements
 * drawn from one seeded number generator. SeedDatabase clears the payroll tables, writes the small
 * reference tables for each company, then walks company, employee, contract and month to write the
 * large ones through batch inserters, on one connection and in one transaction. The generator is
 * shared by the whole walk, so a value depends on the draws before it, and adding or removing a
 * draw changes what follows. After the commit come fresh statistics, then the demo users and
 * program locations, which go through the service's own connection.
 */
#include "appserver/Seed.h"

#include <cmath>
#include <functional>

#include "appserver/DbValues.h"
#include "appserver/DemoLogo.h"
#include "appserver/SqlDateTime.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

namespace {

// A small generator of our own: the standard distributions differ between
// libraries, and the data must not.
class Rng {
public:
    // A multiply and an add spread the seed over the 64-bit state, so neighbouring seeds such as 1
    // and 2 start far apart and seed 0 does not start from a zero state.
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    // Steps the state by a fixed amount and returns a scrambled copy of it. The arithmetic is
    // unsigned 64-bit, where overflow wraps by definition, so a seed gives the same sequence with
    // any compiler.
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Range(1, 6) takes the next number modulo 6 and adds 1. hi must not
    // be below lo; with hi = lo - 1 the divisor would be zero.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    // Takes one draw whatever the percentage is. Chance(45) is true when the draw from 1 to 100 is
    // 45 or less.
    bool Chance(int percent) { return Range(1, 100) <= percent; }

private:
    uint64_t s_;
};

// Rows go in by multi-row INSERTs of one fixed size, so each table uses one
// cached statement for all but its last batch.
class BatchInserter {
public:
    // types goes by column position and may be shorter than columns; columns past its end count as
    // ftUnknown. db is kept by reference and must outlive the inserter.
    BatchInserter(DbConnection& db, std::string table, std::vector<std::string> columns, size_t rowsPerBatch = 100,
                  std::vector<data::TFieldType> types = {})
        : db_(db), table_(std::move(table)), columns_(std::move(columns)), batch_(rowsPerBatch), types_(std::move(types)) {}
    // Writes the last, partly filled batch when the scope ends. Destructors are noexcept by
    // default, so without noexcept(false) a failed INSERT at a normal scope end would terminate
    // the program instead of reaching the caller's catch.
    ~BatchInserter() noexcept(false) { Flush(); }

    // The values must stand in the order of the columns, with at least one for each, because Flush
    // reads them by column index without checking the row's length.
    void Add(std::vector<rtl::Variant> row) {
        rows_.push_back(std::move(row));
        if (rows_.size() >= batch_) Flush();
    }
    // Builds one INSERT with a parenthesised group per row. The text depends on the table, the
    // columns and the row count, not on the values, which is what lets full batches share a
    // statement.
    void Flush() {
        if (rows_.empty()) return;
        std::string sql = "INSERT INTO " + table_ + " (";
        for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? ", " : "") + columns_[c];
        sql += ") VALUES ";
        std::vector<data::ProviderParam> params;
        params.reserve(rows_.size() * columns_.size());
        for (size_t r = 0; r < rows_.size(); ++r) {
            sql += r ? ", (" : "(";
            for (size_t c = 0; c < columns_.size(); ++c) {
                // Row and column numbers make the name unique within the statement: the first
                // column of the third row is p2_0.
                std::string name = "p" + std::to_string(r) + "_" + std::to_string(c);
                sql += (c ? ", :" : ":") + name;
                const rtl::Variant& v = rows_[r][c];
                data::TFieldType type = c < types_.size() ? types_[c] : data::ftUnknown;
                // A date with no declared type is marked here, so callers need not list types just
                // for their date columns. The mask strips the flag bits from the variant's type
                // before the comparison.
                if (type == data::ftUnknown && (v.Type() & rtl::varTypeMask) == rtl::varDate) type = data::ftDateTime;
                params.push_back(Param(name, v, type));
            }
            sql += ")";
        }
        db_.Execute(sql, params);
        // Counted after Execute returned, so a batch that failed is not in the total.
        total_ += static_cast<long long>(rows_.size());
        rows_.clear();
    }
    long long Total() const { return total_; }

private:
    DbConnection& db_;
    std::string table_;
    std::vector<std::string> columns_;
    size_t batch_;
    std::vector<data::TFieldType> types_;
    std::vector<std::vector<rtl::Variant>> rows_;
    long long total_ = 0;
};

// Builds a pure date: the day count becomes the whole part of the TDateTime and the time of day
// stays zero.
rtl::Variant D(int y, int m, int d) { return rtl::Variant(rtl::TDateTime(DaysFromCivil(y, m, d))); }
// Narrows to 16 bits, so the value must not exceed 32767. The largest concept code written is
// 29836, for company 300 (offset 29800 plus 36).
rtl::Variant S(int v) { return rtl::Variant(static_cast<int16_t>(v)); }
rtl::Variant F(double v) { return rtl::Variant(v); }
rtl::Variant T(std::string v) { return rtl::Variant(std::move(v)); }
// Rounds to cents, halves away from zero: 10.126 becomes 10.13.
double Money(double v) { return std::round(v * 100.0) / 100.0; }

// m must be 1 to 12, as it indexes the table. February has 29 days in 2024 and 2000, but 28 in
// 1900, which divides by 100 and not by 400.
int LastDay(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// One pension or health entity. Group is written to the obs_erva column, and the code also decides
// below whether the entity gets a branch.
struct Entity {
    int Code;
    const char* Name;
    const char* Group;
};

const Entity kAfp[] = {
    {10, "Fondo de Pensiones Horizonte Andino", "FONDOS PRIVADOS DE PENSIONES"},
    {20, "Pensiones Cordillera", "FONDOS PRIVADOS DE PENSIONES"},
    {30, "Ahorro Previsional del Llano", "FONDOS PRIVADOS DE PENSIONES"},
    {40, "Administradora Pública de Pensiones", "RÉGIMEN DE PRIMA MEDIA"},
    {50, "Caja de Previsión Magisterial", "REGÍMENES ESPECIALES"},
};
const Entity kEps[] = {
    {101, "Salud Total del Caribe", "RÉGIMEN CONTRIBUTIVO"},
    {102, "Nueva Salud Integral", "RÉGIMEN CONTRIBUTIVO"},
    {103, "Sanitas del Pacífico", "RÉGIMEN CONTRIBUTIVO"},
    {104, "Comunidad Saludable", "RÉGIMEN SUBSIDIADO"},
    {105, "Entidad Adaptada de Salud", "ENTIDADES ADAPTADAS"},
};

const char* const kCompanyNames[] = {"Industrias Andinas S.A.", "Comercializadora del Valle Ltda.",
                                     "Servicios Integrales del Caribe S.A.S.", "Agroindustrial La Montaña S.A.",
                                     "Transportes Río Grande S.A.S."};
const char* const kCompanyInitials[] = {"INDANDINAS", "COMVALLE", "SERCARIBE", "AGROMONT", "TRANSRIO"};

// Reaj and Dias hold base codes of other rows in the same table. The company's offset is added to
// them when they are written, and 0 becomes NULL.
struct Concept {
    int Code;
    const char* Name;
    const char* Type;
    int Reaj;  // 0: none
    int Dias;
};

// Base codes; companies 1 and 2 use them as they stand, later ones shifted.
// The general payroll concepts come first; each contribution concept has a
// readjustment concept and a days concept of its own, since the transfer
// report counts those with it and a general concept there would add whole
// salaries to the services.
const Concept kConcepts[] = {
    {1, "Salario básico", "E", 0, 0},
    {2, "Horas extra", "E", 0, 0},
    {3, "Comisiones", "E", 0, 0},
    {4, "Vacaciones disfrutadas", "E", 0, 0},
    {5, "Reajuste salarial", "E", 0, 0},
    {6, "Incapacidad", "I", 0, 0},
    {7, "Licencia no remunerada", "I", 0, 0},
    {8, "Bonificación salarial", "E", 0, 0},
    {9, "Recargo nocturno", "E", 0, 0},
    {20, "Aporte salud", "E", 27, 28},
    {21, "Aporte pensión", "E", 29, 30},
    {22, "Pensión voluntaria", "E", 31, 32},
    {23, "Fondo de solidaridad", "E", 33, 34},
    {24, "Cesantías consignadas", "I", 35, 36},
    {25, "UPC adicional", "E", 0, 0},
    {26, "Fondo de subsistencia", "E", 0, 0},
    {27, "Reajuste aporte salud", "E", 0, 0},
    {28, "Días no cotizados salud", "I", 0, 0},
    {29, "Reajuste aporte pensión", "E", 0, 0},
    {30, "Días no cotizados pensión", "I", 0, 0},
    {31, "Reajuste pensión voluntaria", "E", 0, 0},
    {32, "Días pensión voluntaria", "I", 0, 0},
    {33, "Reajuste fondo de solidaridad", "E", 0, 0},
    {34, "Días fondo de solidaridad", "I", 0, 0},
    {35, "Reajuste cesantías", "E", 0, 0},
    {36, "Días cesantías", "I", 0, 0},
};
// The monthly loop stops at the first code above this one, so the general concepts must stay
// together at the head of kConcepts.
constexpr int kLastGeneralConcept = 9;

}  // namespace

// Company 3 gets 100, company 4 gets 200, so base concept 20 is 120 in company 3. Base codes must
// stay below 100, or the ranges of neighbouring companies would overlap.
int ConceptOffset(int company) { return company <= 2 ? 0 : 100 * (company - 2); }

SeedReport SeedDatabase(Service& service, const SeedOptions& o) {
    // The options are checked before the database is opened, so a refused call leaves the existing
    // data as it was. The limit on companies also keeps the shifted concept codes within 16 bits.
    if (o.Companies < 1 || o.Companies > 300) throw rtl::EConvertError("El número de empresas debe estar entre 1 y 300.");
    if (o.Employees < 1 || o.Employees > 1000000) throw rtl::EConvertError("El número de empleados no es válido.");
    if (o.Months < 1 || o.Months > 240) throw rtl::EConvertError("El número de meses debe estar entre 1 y 240.");
    SeedReport report;
    Rng rng(o.Seed);
    auto dbPtr = service.OpenDb();
    DbConnection& db = *dbPtr;
    // Deleting the old rows and writing the new ones share this transaction; a failure on the way
    // brings the former data back.
    db.Begin();
    try {
        // Goes from the payroll lines back to the companies, so rows are removed before the ones
        // they refer to. The sv_ tables with users and rights are not touched here.
        for (const char* t : {"nm_preno", "nm_acumu", "nm_autol", "nm_cuent", "nm_contr", "nm_conce", "nm_parco",
                              "nm_parss", "nm_eparc", "nm_tnomi", "nm_entid", "gn_empre"})
            db.Execute(std::string("DELETE FROM ") + t, {});
        // The months of the data, oldest first.
        std::vector<std::pair<int, int>> months;
        // Counts back from the last month and borrows years as needed. With LastYear 2024,
        // LastMonth 2 and Months 4, i = 3 gives month -1, which becomes November 2023; then follow
        // December, January and February.
        for (int i = o.Months - 1; i >= 0; --i) {
            int y = o.LastYear, m = o.LastMonth - i;
            while (m < 1) {
                m += 12;
                --y;
            }
            months.emplace_back(y, m);
        }
        {
            // The reference tables have a block of their own: its closing brace runs the
            // destructors, which write the remaining rows before the contracts start. The type
            // list reaches as far as bmp_repo, the column that must be bound as a blob.
            BatchInserter empre(db, "gn_empre", {"cod_empr", "ini_empr", "nom_empr", "bmp_repo", "nit_empr", "pai_empr"}, 1,
                               {data::ftSmallint, data::ftString, data::ftString, data::ftBlob});
            BatchInserter entid(db, "nm_entid", {"cod_empr", "tip_enti", "cod_enti", "cod_sucu", "nit_enti", "nom_enti", "obs_erva"});
            BatchInserter tnomi(db, "nm_tnomi", {"cod_empr", "cod_tnom", "nom_tnom"});
            BatchInserter conce(db, "nm_conce", {"cod_empr", "cod_conc", "nom_conc", "tip_conc", "con_reaj", "dia_cont"});
            BatchInserter parco(db, "nm_parco", {"cod_empr", "cod_salu", "cod_pens", "cod_volu", "cod_fons", "cod_cscg"});
            BatchInserter parss(db, "nm_parss", {"cod_empr", "cod_upce"});
            BatchInserter eparc(db, "nm_eparc", {"cod_empr", "cod_subp"});
            for (int c = 1; c <= o.Companies; ++c) {
                const int n = (c - 1) % 5;
                std::string name = kCompanyNames[n];
                std::string initials = kCompanyInitials[n];
                // The five names repeat from company 6 on, so the number is appended to tell them
                // apart. The initials are cut to 7 characters first: company 6 becomes INDANDI6
                // and company 300 TRANSRI300, which is 10 characters.
                if (c > 5) {
                    name += " " + std::to_string(c);
                    initials = initials.substr(0, 7) + std::to_string(c);
                }
                // Blob values travel as text of bytes; bound as a blob by their column.
                empre.Add({S(c), T(initials), T(name), T(DemoLogo(c, name)), F(890900000.0 + c * 1117 + rng.Range(0, 999)), S(169)});
                for (const auto& e : kAfp) {
                    entid.Add({S(c), T("AFP"), S(e.Code), S(0), F(800100000.0 + e.Code * 13), T(e.Name), T(e.Group)});
                    // Matches codes 20 and 40, which get branch 1 under the same tax number as the
                    // main row. The name is cut to 30 bytes before the suffix is added.
                    if (e.Code % 20 == 0)  // some entities have branches besides the main one
                        entid.Add({S(c), T("AFP"), S(e.Code), S(1), F(800100000.0 + e.Code * 13),
                                   T(std::string(e.Name).substr(0, 30) + " Norte"), T(e.Group)});
                }
                for (const auto& e : kEps) {
                    entid.Add({S(c), T("EPS"), S(e.Code), S(0), F(830500000.0 + e.Code * 7), T(e.Name), T(e.Group)});
                    // Matches codes 101, 103 and 105. Their extra branch is number 2, so branch
                    // numbers need not follow on from 0.
                    if (e.Code % 2 == 1)
                        entid.Add({S(c), T("EPS"), S(e.Code), S(2), F(830500000.0 + e.Code * 7),
                                   T(std::string(e.Name).substr(0, 30) + " Sur"), T(e.Group)});
                }
                tnomi.Add({S(c), S(1), T("Nómina quincenal")});
                tnomi.Add({S(c), S(2), T("Nómina mensual")});
                tnomi.Add({S(c), S(3), T("Salario integral")});
                tnomi.Add({S(c), S(4), T("Aprendices SENA")});
                const int off = ConceptOffset(c);
                for (const auto& k : kConcepts)
                    conce.Add({S(c), S(k.Code + off), T(k.Name), T(k.Type), k.Reaj ? S(k.Reaj + off) : rtl::Variant::Null(),
                               k.Dias ? S(k.Dias + off) : rtl::Variant::Null()});
                // These codes must agree with kConcepts and with the codes paid in the monthly
                // loop below; a concept renumbered in one place has to change in all of them.
                parco.Add({S(c), S(20 + off), S(21 + off), S(22 + off), S(23 + off), S(24 + off)});
                parss.Add({S(c), S(25 + off)});
                eparc.Add({S(c), S(26 + off)});
            }
        }

        // The large tables are filled side by side, each inserter holding its own pending rows, so
        // a batch of one table may be written long before the matching rows of another.
        BatchInserter contr(db, "nm_contr", {"cod_empr", "cod_empl", "nro_cont", "nom_empl", "ind_acti", "cod_tnom", "fec_ingr"});
        BatchInserter cuent(db, "nm_cuent", {"cod_empr", "cod_empl", "nro_cont", "tip_enti", "cod_enti", "ant_enti", "fec_inic", "ind_camb", "cod_ccos"});
        BatchInserter autol(db, "nm_autol", {"cod_empr", "cod_empl", "nro_cont", "fec_proc", "ent_pens", "ent_salu", "cop_patr",
                                             "cop_paar", "cop_empl", "var_fsps", "csa_empl", "csa_patr", "sin_nove", "cod_ccos"});
        BatchInserter preno(db, "nm_preno", {"cod_empr", "cod_empl", "nro_cont", "cod_conc", "fec_acum", "val_acum", "cod_ccos"}, 200);
        BatchInserter acumu(db, "nm_acumu", {"cod_empr", "cod_empl", "nro_cont", "cod_conc", "fec_acum", "val_acum", "cod_ccos"}, 200);
        const char* const kFirst[] = {"Ana", "Luis", "María", "Jorge", "Camila", "Andrés", "Valentina", "Felipe", "Sofía", "Diego"};
        const char* const kLast[] = {"Gómez", "Rodríguez", "Martínez", "López", "Hernández", "Díaz", "Pérez", "Castaño", "Muñoz", "Ortiz"};
        const auto [firstYear, firstMonth] = months.front();
        for (int c = 1; c <= o.Companies; ++c) {
            const int off = ConceptOffset(c);
            for (int e = 0; e < o.Employees; ++e) {
                const double employee = 1000.0 + e;
                const int contracts = rng.Chance(10) ? 2 : 1;
                for (int k = 1; k <= contracts; ++k) {
                    char contract[16];
                    // Employee 0 gets C00001-1 and, for a second contract, C00001-2. At the limit
                    // of 1000000 employees the text is 10 characters, well within the buffer.
                    std::snprintf(contract, sizeof contract, "C%05d-%d", e + 1, k);
                    const int roll = rng.Range(1, 100);
                    // Splits the draw into 85 percent A, 5 percent J (86 to 90), 5 percent P (91
                    // to 95) and 10... no more than 5 percent B (96 to 100).
                    const char* status = roll <= 85 ? "A" : roll <= 90 ? "J" : roll <= 95 ? "P" : "B";
                    const int klass = rng.Range(1, 4);
                    const int costCentre = rng.Range(1, 6);
                    std::string name = std::string(kFirst[rng.Range(0, 9)]) + " " + kLast[rng.Range(0, 9)] + " " + kLast[rng.Range(0, 9)];
                    contr.Add({S(c), F(employee), T(contract), T(name), T(status), S(klass), D(2015 + rng.Range(0, 8), rng.Range(1, 12), rng.Range(1, 28))});
                    const Entity& afp = kAfp[rng.Range(0, 4)];
                    const Entity& eps = kEps[rng.Range(0, 4)];
                    // Some pension accounts changed entity during the period; the previous one is kept.
                    const bool changed = rng.Chance(12);
                    // Moves 1 to 4 places on in the ring of five, so the previous entity is never
                    // the current one. From index 3 with a draw of 2, (3 + 1 + 2) % 5 gives index
                    // 1, code 20. It is drawn for unchanged accounts too, where it goes unused.
                    const Entity& previous = kAfp[(&afp - kAfp + 1 + rng.Range(0, 3)) % 5];
                    const int changeMonth = rng.Range(0, static_cast<int>(months.size()) - 1);
                    const auto [cy, cm] = months[static_cast<size_t>(changeMonth)];
                    // A changed account starts within the month of the change and keeps the old
                    // code as text. An unchanged one starts in a year before the first month of
                    // the data, so it covers the whole period.
                    cuent.Add({S(c), F(employee), T(contract), T("AFP"), S(afp.Code),
                               changed ? T(std::to_string(previous.Code)) : rtl::Variant::Null(),
                               changed ? D(cy, cm, rng.Range(1, 28)) : D(firstYear - 1 - rng.Range(0, 4), rng.Range(1, 12), 1),
                               T(changed ? "T" : "F"), S(costCentre)});
                    cuent.Add({S(c), F(employee), T(contract), T("EPS"), S(eps.Code), rtl::Variant::Null(),
                               D(firstYear - 1 - rng.Range(0, 4), rng.Range(1, 12), 1), T("F"), S(costCentre)});
                    // Between 1300000 and 9000000 in steps of 1000. It stays fixed for the
                    // contract, while the monthly contribution base varies around it.
                    const double base = Money(1300000.0 + rng.Range(0, 7700) * 1000.0);
                    // A few contracts save in a voluntary pension, deposit severance
                    // monthly or pay an additional health premium for a relative.
                    const int voluntary = rng.Chance(10) ? rng.Range(5, 20) : 0;  // per thousand of the base
                    const int severance = rng.Chance(5) ? rng.Range(1, 5) : 0;    // per thousand of the base
                    const double upc = rng.Chance(8) ? rng.Range(30, 90) * 1000.0 : 0.0;
                    for (size_t mi = 0; mi < months.size(); ++mi) {
                        const int y = months[mi].first, m = months[mi].second;
                        const int last = LastDay(y, m);
                        // Months before the change settle with the previous entity. With
                        // changeMonth 3, indexes 0 to 2 use it and index 3 onwards the new one;
                        // with changeMonth 0 no month does.
                        const int entPens = changed && static_cast<int>(mi) < changeMonth ? previous.Code : afp.Code;
                        // Varies from 95 to 105 percent of the base. The contributions of the
                        // month are computed from this figure, the general concepts from the base
                        // itself.
                        const double ibc = base * (0.95 + rng.Range(0, 10) / 100.0);
                        // Tested month by month, so a contract near the threshold can pay in some
                        // months and not in others: a base of 5000000 at 105 percent gives 5250000
                        // and a contribution of 52500.
                        const double fsps = ibc > 5200000.0 ? Money(ibc * 0.01) : 0.0;
                        const char* sinNove = rng.Chance(90) ? "N" : "S";
                        autol.Add({S(c), F(employee), T(contract), D(y, m, last), rtl::Variant(int32_t(entPens)),
                                   rtl::Variant(int32_t(eps.Code)), F(Money(ibc * 0.12)), F(rng.Chance(20) ? Money(ibc * 0.005) : 0.0),
                                   F(Money(ibc * 0.04)), F(fsps), F(Money(ibc * 0.04)), F(Money(ibc * 0.085)), T(sinNove), S(costCentre)});
                        // The payroll runs the concept; the pre-payroll the same
                        // concept with small differences.
                        auto pay = [&](int code, double value) {
                            value = Money(value);
                            acumu.Add({S(c), F(employee), T(contract), S(code + off), D(y, m, last), F(value), S(costCentre)});
                            preno.Add({S(c), F(employee), T(contract), S(code + off), D(y, m, last),
                                       F(Money(value * (0.98 + rng.Range(0, 4) / 100.0))), S(costCentre)});
                        };
                        for (const auto& k : kConcepts) {
                            if (k.Code > kLastGeneralConcept) break;
                            // The yearly raise reaches every contract as a readjustment in January.
                            const bool always = k.Code == 1 || (k.Code == 5 && m == 1);
                            // Concepts that must appear skip the draw altogether; the others turn
                            // up in about 45 of 100 months.
                            if (!always && !rng.Chance(45)) continue;
                            double value;
                            if (k.Code == 1) value = base;
                            else if (k.Code == 6 || k.Code == 7) value = base / 30.0 * rng.Range(1, 5);
                            else value = base * rng.Range(1, 25) / 100.0;
                            pay(k.Code, value);
                        }
                        // The contributions deducted in the payroll follow the
                        // self-settlement of the same month, a little below it
                        // (rounding, days not contributed); their readjustments
                        // are small and now and then take something back.
                        const double pension = Money(ibc * 0.12) + Money(ibc * 0.04);
                        const double health = Money(ibc * 0.04) + Money(ibc * 0.085);
                        // With a contribution base of 2000000 the amount runs from -8000 to 12000.
                        // A draw of 0 still writes a row, with the amount zero.
                        auto readjust = [&](int code, int percent) {
                            if (rng.Chance(percent)) pay(code, ibc * rng.Range(-4, 6) / 1000.0);
                        };
                        // Values 1 to 3 days at a thirtieth of the monthly contribution: 320000
                        // for two days is 21333.33.
                        auto daysOff = [&](int code, double monthly, int percent) {
                            if (rng.Chance(percent)) pay(code, monthly / 30.0 * rng.Range(1, 3));
                        };
                        // Pays 88 to 96 percent of the settled amount, so 320000 becomes 281600 to
                        // 307200 before readjustments and days.
                        pay(21, pension * rng.Range(88, 96) / 100.0);
                        readjust(29, 30);
                        daysOff(30, pension, 20);
                        pay(20, health * rng.Range(88, 96) / 100.0);
                        readjust(27, 30);
                        daysOff(28, health, 20);
                        // Chosen once per contract, so the concept appears in each of its months
                        // or in none. At 15 per thousand, 2000000 gives 30000.
                        if (voluntary > 0) {
                            pay(22, ibc * voluntary / 1000.0);
                            readjust(31, 10);
                            daysOff(32, ibc * voluntary / 1000.0, 10);
                        }
                        // The settled amount is split evenly between two concepts, 26250 each for
                        // 52500, while the days concept is worked out from the whole.
                        if (fsps > 0) {
                            pay(23, fsps / 2);
                            pay(26, fsps / 2);
                            readjust(33, 10);
                            daysOff(34, fsps, 10);
                        }
                        if (severance > 0) {
                            pay(24, ibc * severance / 1000.0);
                            readjust(35, 10);
                            daysOff(36, ibc * severance / 1000.0, 10);
                        }
                        if (upc > 0) pay(25, upc);
                    }
                }
            }
        }
        // These flushes must come before Commit. The inserters live until the end of the try
        // block, so their destructors would write the last rows after the transaction had ended
        // and after the totals were read.
        contr.Flush();
        cuent.Flush();
        autol.Flush();
        preno.Flush();
        acumu.Flush();
        // Counts the five large tables; the rows of the reference tables are left out.
        report.Rows = contr.Total() + cuent.Total() + autol.Total() + preno.Total() + acumu.Total();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
    // Fresh statistics, so the first queries are planned on the data just
    // written (the small tables stay below the server's own analyse threshold).
    db.ExecuteScript(db.Kind() == Engine::Postgres ? "VACUUM ANALYZE" : "ANALYZE");

    if (o.Users) {
        // The new keys exist in readable form just in this structure and in the report returned;
        // AddUser passes on a hash.
        SeedUser admin{"admin", "A", {}, o.AdminKey.empty() ? RandomKey() : o.AdminKey};
        for (int c = 1; c <= o.Companies; ++c) admin.Companies.push_back(c);
        SeedUser consult{"consulta", "C", {}, o.ConsultKey.empty() ? RandomKey() : o.ConsultKey};
        consult.Companies.push_back(1);
        if (o.Companies >= 2) consult.Companies.push_back(2);
        // AddUser must come before GrantCompany, since it deletes the rights the user had. Running
        // the seed again therefore replaces both users, keys included.
        for (const SeedUser* u : {&admin, &consult}) {
            service.AddUser(u->Code, u->Type == "A" ? "Administrador de la demostración" : "Usuario de consulta",
                            u->Type, u->Key, o.Strength);
            for (int c : u->Companies) service.GrantCompany(u->Code, c, "SSSSS");
        }
        report.Users = {admin, consult};
    }
    // Written whether or not users were asked for; BuscarPathProgramaArreglo looks these names up.
    service.SetProgramLocation("VLoskarn", "ayuda/VLoskarn.htm");
    service.SetProgramLocation("VZafrel", "ayuda/VZafrel.htm");
    return report;
}

}  // namespace appserver

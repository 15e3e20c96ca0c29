/*
 * Turns one set of constant rows into two things that a test can compare: the database content and
 * the expected report lines. EscribirNomina inserts the rows with SQL, while PensionEsperada and
 * SaludEsperada read the vectors directly, so changing a row moves both sides together. Each of
 * these two takes a Pedido, filters the rows by it, looks up entity and contract, prices the
 * services with Servicios and gathers the lines in a Hoja, which merges and sorts them. The
 * reckoning works on dates as "YYYY-MM-DD" text, whose alphabetical order is also their order in
 * time.
 */
#pragma once
// A small payroll for the transfer report, written into the module test's
// fixture database, and a plain reckoning of what the report must show,
// made from the same rows without the module's code: the services are the
// signed sums of the company's concepts per employee and contract, the
// transfer the contributions less those services.
//
// Two companies share every concept code (the concept table is keyed by
// company and code); company 1 has pensioners (P) and retirees (J), two
// payroll classes, a contract without news (sin_nove "S"), a contract with
// two self-settlement rows (February and March) under other entities in
// each month, with a payroll in both months, a pension account whose
// entity changed ("T") inside April, and no self-settlement rows at all in
// April, so that April takes the contracts of the company instead.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ModuleFixture.h"
#include "appserver/Database.h"

namespace reporttest {

// Num writes this value as NULL and Valor counts it as 0. Both test for exact equality, so no real
// amount may be -999999.
inline constexpr double kNulo = -999999.0;  // a null amount in the tables below

// Identified by company, type, code and branch. Branch 0 is the entity itself; the row with branch
// 7 repeats code 1 under another nit and group, so a lookup that ignores the branch can pick the
// wrong line.
struct Entidad {
    int empr;
    const char* tip;
    int enti;
    int sucu;
    double nit;
    const char* nom;
    const char* obs;
};
// Company, employee and contract number together identify a row. Employee numbers are doubles
// compared with ==, which is exact as long as they stay whole numbers.
struct Contrato {
    int empr;
    double empl;
    const char* cont;
    const char* acti;
    int tnom;
};
// The entity in force is enti, and ant is the one before it, kept as text. PensionEsperada
// converts ant to a number when camb is "T" and inic falls after the start of the period, so such
// a row needs a numeric ant.
struct Cuenta {
    int empr;
    double empl;
    const char* cont;
    const char* tip;
    int enti;
    const char* ant;  // null: none
    const char* inic;  // "YYYY-MM-DD", null: none
    const char* camb;
    int ccos;
};
// The month of proc decides which payroll dates are set against this row. Services count only when
// nove is "N"; with "S" or null the contributions still count, but with services of 0.
struct Autol {
    int empr;
    double empl;
    const char* cont;
    const char* proc;  // "YYYY-MM-DD"
    int pens, salu;
    double patr, paar, cempl, fsps, csaEmpl, csaPatr;
    const char* nove;  // null: none
    int ccos;
};
// One struct serves both payroll tables, which have the same columns; acumulado picks the table on
// writing and is matched against Pedido::origen on reckoning.
struct Nomina {
    bool acumulado;  // nm_acumu, else nm_preno
    int empr;
    double empl;
    const char* cont;
    int conc;
    const char* fec;
    double val;
    int ccos;
};
// reaj and dia are themselves concept codes of the same company, or 0 for none. ListaConceptos
// follows them from the main concept, so every code that a main concept names needs a row of its
// own.
struct Concepto {
    int empr, conc;
    const char* tip;
    int reaj, dia;
};
// Names the concept codes that each company uses for health and pension. ListaConceptos starts
// from here, so a company asked for in a Pedido needs a row.
struct Parametros {
    int empr, salu, pens, volu, fons, cscg, upce, subp;
};

// ---- the rows ------------------------------------------------------------------------

inline const std::vector<Entidad> kEntidades = {
    {1, "AFP", 1, 0, 800001, "Fondo Uno", "FONDOS PRIVADOS"},
    {1, "AFP", 2, 0, 800002, "Fondo Dos", "FONDOS PRIVADOS"},
    {1, "AFP", 3, 0, 800003, "Fondo Tres", "REGIMEN MEDIO"},
    {1, "AFP", 1, 7, 811111, "Fondo Uno Sucursal", "SUCURSALES"},
    {1, "EPS", 1, 0, 860001, "Salud Uno", "SALUD GENERAL"},
    {1, "EPS", 2, 0, 860002, "Salud Dos", "SALUD GENERAL"},
    {1, "EPS", 3, 0, 860003, "Salud Tres", "SALUD ESPECIAL"},
    {2, "AFP", 1, 0, 900001, "Fondo Sur", "FONDOS DEL SUR"},
    {2, "EPS", 1, 0, 960001, "Salud Sur", "SALUD DEL SUR"},
};

// Contract 106 is the odd one: it has state "B", an EPS account but no AFP account, and a
// self-settlement row whose pension entity 9 does not exist. It therefore appears under health and
// never under pension.
inline const std::vector<Contrato> kContratos = {
    {1, 101, "C1", "A", 1}, {1, 102, "C1", "A", 2}, {1, 103, "C1", "P", 1}, {1, 104, "C1", "J", 1},
    {1, 105, "C1", "A", 1}, {1, 106, "C1", "B", 2}, {2, 201, "C1", "A", 1},
};

inline const std::vector<Cuenta> kCuentas = {
    // The change to entity 1 begins on the first day of April: April still counts it as entity 1.
    {1, 101, "C1", "AFP", 1, "2", "2024-04-01", "T", 1},
    {1, 101, "C1", "EPS", 1, nullptr, nullptr, "N", 1},
    {1, 102, "C1", "AFP", 2, nullptr, nullptr, "N", 2},
    {1, 102, "C1", "EPS", 1, nullptr, nullptr, "N", 2},
    {1, 103, "C1", "AFP", 3, nullptr, nullptr, "N", 1},
    {1, 103, "C1", "EPS", 2, nullptr, nullptr, "N", 1},
    {1, 104, "C1", "AFP", 1, nullptr, nullptr, "N", 1},
    {1, 104, "C1", "EPS", 2, nullptr, nullptr, "N", 1},
    // Moved to entity 2 on the second of April: April still belongs to entity 3.
    {1, 105, "C1", "AFP", 2, "3", "2024-04-02", "T", 1},
    {1, 105, "C1", "EPS", 3, nullptr, nullptr, "N", 1},
    {1, 106, "C1", "EPS", 3, nullptr, nullptr, "N", 2},
    {2, 201, "C1", "AFP", 1, nullptr, nullptr, "N", 1},
    {2, 201, "C1", "EPS", 1, nullptr, nullptr, "N", 1},
};

// The null fsps of employee 102 counts as 0, giving contributions of 200 + 20 + 100 = 320.
// Employee 105 has news "S", so the whole 500 + 250 = 750 becomes transfer.
inline const std::vector<Autol> kAutol = {
    // February: another fund and another health entity than in March.
    {1, 101, "C1", "2024-02-29", 2, 2, 90, 9, 45, 4, 35, 70, "N", 1},
    {1, 101, "C1", "2024-03-31", 1, 1, 100, 10, 50, 5, 40, 80, "N", 1},
    {1, 102, "C1", "2024-03-31", 2, 1, 200, 20, 100, kNulo, 60, 120, "N", 2},
    {1, 103, "C1", "2024-03-31", 3, 2, 300, 0, 150, 0, 70, 140, "N", 1},
    {1, 104, "C1", "2024-03-31", 1, 2, 400, 0, 200, 0, 90, 180, "N", 1},
    {1, 105, "C1", "2024-03-31", 2, 3, 500, 0, 250, 0, 100, 200, "S", 1},
    {1, 106, "C1", "2024-03-31", 9, 3, 50, 0, 25, 0, 10, 20, nullptr, 2},
    {2, 201, "C1", "2024-03-31", 1, 1, 700, 70, 350, 7, 170, 340, "N", 1},
};

// Concept codes: health 10 (own type), 11 (E), 12 (I), 60 (E); pension 20,
// 30, 40, 50 (E), their readjustments 21.. (E) and days 22.. (I), 70 (E).
inline const std::vector<Concepto> kConceptos = [] {
    std::vector<Concepto> c;
    for (int empr : {1, 2}) {
        // The type of concept 10 differs by company and turns the sign of health services. Company
        // 2 with accumulated payroll has 300 under it, so its services are -300 and its transfer
        // is 170 + 340 + 300 = 810.
        c.push_back({empr, 10, empr == 1 ? "E" : "I", 11, 12});
        for (int base : {20, 30, 40, 50}) c.push_back({empr, base, "E", base + 1, base + 2});
        // Types stored here do not reach the reckoning: ListaConceptos reads the stored type only
        // for the main health concept and sets the others by their role.
        for (int code : {11, 12, 21, 22, 31, 32, 41, 42, 51, 52, 60, 70}) c.push_back({empr, code, "E", 0, 0});
    }
    return c;
}();

inline const std::vector<Parametros> kParametros = {{1, 10, 20, 30, 40, 50, 60, 70}, {2, 10, 20, 30, 40, 50, 60, 70}};

inline const std::vector<Nomina> kNomina = [] {
    std::vector<Nomina> n;
    // One line yields two payroll rows, one for each table. The two amounts differ almost
    // everywhere, so that reading the wrong table shows in the sums.
    struct Monto {
        double empl;
        int conc;
        double preno, acumu;
        int ccos;
    };
    // March amounts of company 1: positive, zero and negative sums, "I"
    // concepts, and one row outside the selection's cost centre.
    const Monto marzo[] = {
        {101, 20, 30, 33, 1},  {101, 21, 5, 6, 1},    {101, 22, 2, 3, 1},   {101, 10, 25, 27, 1},
        {101, 12, 4, 5, 1},    {101, 60, 3, 3.5, 1},  {101, 70, 1.25, 1.5, 1},
        {102, 20, 60, 66, 2},  {102, 30, 12, 13, 2},  {102, 32, -8, -9, 2}, {102, 10, 50, 55, 2},
        {102, 11, -6, -7, 2},  {102, 60, 0, 0, 2},
        {103, 20, 90, 99, 1},  {103, 40, 15, 16, 1},  {103, 10, 75, 80, 1}, {103, 12, 9, 10, 1},
        {104, 20, 120, 130, 1}, {104, 50, 7, 8, 1},   {104, 52, 3, 4, 1},   {104, 10, 100, 110, 1},
        {104, 20, 1, 2, 3},
        {105, 20, 150, 160, 1}, {105, 10, 125, 130, 1},
        {106, 20, 10, 11, 2},  {106, 10, 20, 22, 2},
    };
    for (const auto& m : marzo) {
        // The only row of centre 3 belongs to employee 104, concept 20. In pre-payroll that
        // concept sums to 121 without a centre and to 120 when centre 1 is selected.
        const char* fec = m.ccos == 3 ? "2024-03-20" : "2024-03-15";
        n.push_back({false, 1, m.empl, "C1", m.conc, fec, m.preno, m.ccos});
        n.push_back({true, 1, m.empl, "C1", m.conc, fec, m.acumu, m.ccos});
    }
    // February for the contract with two self-settlement rows.
    n.push_back({true, 1, 101, "C1", 20, "2024-02-15", 40, 1});
    n.push_back({false, 1, 101, "C1", 20, "2024-02-15", 41, 1});
    n.push_back({true, 1, 101, "C1", 10, "2024-02-15", 20, 1});
    n.push_back({false, 1, 101, "C1", 10, "2024-02-15", 21, 1});
    // April: no self-settlement, but a payroll.
    for (double e : {101.0, 102.0, 103.0, 104.0, 105.0}) {
        // Amounts grow with the employee number and stay positive, so the pension rule on positive
        // sums drops none. Employee 101 gets 10 accumulated and 5 in pre-payroll; employee 105
        // gets 50 and 45. All of them lie in centre 1, even for employee 102, whose accounts are
        // in centre 2.
        n.push_back({true, 1, e, "C1", 20, "2024-04-15", 10 * e - 1000, 1});
        n.push_back({false, 1, e, "C1", 20, "2024-04-15", 10 * e - 1005, 1});
        n.push_back({true, 1, e, "C1", 10, "2024-04-15", e - 95, 1});
        n.push_back({false, 1, e, "C1", 10, "2024-04-15", e - 96, 1});
    }
    // Company 2: the same concept codes with amounts of its own.
    for (bool ac : {false, true}) {
        n.push_back({ac, 2, 201, "C1", 20, "2024-03-15", ac ? 500.0 : 400.0, 1});
        n.push_back({ac, 2, 201, "C1", 10, "2024-03-15", ac ? 300.0 : 200.0, 1});
        // Concept 22 is the days concept of 20 and is subtracted: accumulated pension services of
        // company 2 are 500 - 50 = 450, which leaves 1127 - 450 = 677 as transfer.
        n.push_back({ac, 2, 201, "C1", 22, "2024-03-15", 50, 1});
    }
    return n;
}();

// ---- writing them ----------------------------------------------------------------------

inline std::string Num(double v) { return v == kNulo ? "NULL" : std::to_string(v); }
// A null pointer becomes the SQL word NULL without quotes, so that optional columns are really
// null and not an empty text.
inline std::string Txt(const char* t) { return t ? "'" + std::string(t) + "'" : "NULL"; }
// Dates are stored at midnight, so a row dated on the last day of a period still lies inside it.
inline std::string Fec(const char* t) { return t ? "'" + std::string(t) + " 00:00:00'" : "NULL"; }

// Issues only INSERT statements, so the tables must already exist, and the rows are added to
// whatever those tables hold.
inline void EscribirNomina(const std::string& url) {
    auto db = appserver::OpenDatabase(url);
    auto exec = [&](const std::string& sql) { db->Execute(sql, {}); };
    for (const auto& e : kEntidades)
        exec("INSERT INTO nm_entid (cod_empr, tip_enti, cod_enti, cod_sucu, nit_enti, nom_enti, obs_erva) VALUES (" +
             std::to_string(e.empr) + ", " + Txt(e.tip) + ", " + std::to_string(e.enti) + ", " + std::to_string(e.sucu) +
             ", " + Num(e.nit) + ", " + Txt(e.nom) + ", " + Txt(e.obs) + ")");
    for (int empr : {1, 2})
        for (int t : {1, 2})
            exec("INSERT INTO nm_tnomi (cod_empr, cod_tnom, nom_tnom) VALUES (" + std::to_string(empr) + ", " +
                 std::to_string(t) + ", 'Clase " + std::to_string(empr) + "-" + std::to_string(t) + "')");
    for (const auto& c : kContratos)
        exec("INSERT INTO nm_contr (cod_empr, cod_empl, nro_cont, ind_acti, cod_tnom) VALUES (" + std::to_string(c.empr) +
             ", " + Num(c.empl) + ", " + Txt(c.cont) + ", " + Txt(c.acti) + ", " + std::to_string(c.tnom) + ")");
    for (const auto& c : kCuentas)
        exec("INSERT INTO nm_cuent (cod_empr, cod_empl, nro_cont, tip_enti, cod_enti, ant_enti, fec_inic, ind_camb, "
             "cod_ccos) VALUES (" +
             std::to_string(c.empr) + ", " + Num(c.empl) + ", " + Txt(c.cont) + ", " + Txt(c.tip) + ", " +
             std::to_string(c.enti) + ", " + Txt(c.ant) + ", " + Fec(c.inic) + ", " + Txt(c.camb) + ", " +
             std::to_string(c.ccos) + ")");
    for (const auto& a : kAutol)
        exec("INSERT INTO nm_autol (cod_empr, cod_empl, nro_cont, fec_proc, ent_pens, ent_salu, cop_patr, cop_paar, "
             "cop_empl, var_fsps, csa_empl, csa_patr, sin_nove, cod_ccos) VALUES (" +
             std::to_string(a.empr) + ", " + Num(a.empl) + ", " + Txt(a.cont) + ", " + Fec(a.proc) + ", " +
             std::to_string(a.pens) + ", " + std::to_string(a.salu) + ", " + Num(a.patr) + ", " + Num(a.paar) + ", " +
             Num(a.cempl) + ", " + Num(a.fsps) + ", " + Num(a.csaEmpl) + ", " + Num(a.csaPatr) + ", " + Txt(a.nove) +
             ", " + std::to_string(a.ccos) + ")");
    for (const auto& c : kConceptos)
        exec("INSERT INTO nm_conce (cod_empr, cod_conc, nom_conc, tip_conc, con_reaj, dia_cont) VALUES (" +
             std::to_string(c.empr) + ", " + std::to_string(c.conc) + ", 'Concepto', " + Txt(c.tip) + ", " +
             std::to_string(c.reaj) + ", " + std::to_string(c.dia) + ")");
    for (const auto& p : kParametros) {
        // One Parametros row is spread over three tables; a company needs all three to have its
        // full set of concept codes.
        exec("INSERT INTO nm_parco (cod_empr, cod_salu, cod_pens, cod_volu, cod_fons, cod_cscg) VALUES (" +
             std::to_string(p.empr) + ", " + std::to_string(p.salu) + ", " + std::to_string(p.pens) + ", " +
             std::to_string(p.volu) + ", " + std::to_string(p.fons) + ", " + std::to_string(p.cscg) + ")");
        exec("INSERT INTO nm_parss (cod_empr, cod_upce) VALUES (" + std::to_string(p.empr) + ", " +
             std::to_string(p.upce) + ")");
        exec("INSERT INTO nm_eparc (cod_empr, cod_subp) VALUES (" + std::to_string(p.empr) + ", " +
             std::to_string(p.subp) + ")");
    }
    for (const auto& n : kNomina)
        exec(std::string("INSERT INTO ") + (n.acumulado ? "nm_acumu" : "nm_preno") +
             " (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum, val_acum, cod_ccos) VALUES (" + std::to_string(n.empr) +
             ", " + Num(n.empl) + ", " + Txt(n.cont) + ", " + std::to_string(n.conc) + ", " + Fec(n.fec) + ", " +
             Num(n.val) + ", " + std::to_string(n.ccos) + ")");
}

// ---- the reckoning -----------------------------------------------------------------------

struct Pedido {
    int empresa = 1;
    // Both ends are inclusive and must be full dates with leading zeros, because they are compared
    // as text.
    std::string desde, hasta;  // "YYYY-MM-DD"
    int origen = 1;            // 0 pre-payroll, 1 accumulated
    bool ocultas = false;      // "NO Mostrar Transferencias"
    int claseExcluida = 0;     // 0: none
    bool sinPensionados = false;
    int centro = 0;            // the selection's cost centre; 0: every row of the company
};

// Lines are merged by llave and nit together. An empty transferencia means that transfers are
// hidden, which is different from a transfer of 0.
struct Fila {
    std::string llave;
    double nit = 0;
    std::string nombre;
    double servicios = 0;
    std::optional<double> transferencia;
};

// Finds only the row with branch 0. A null result makes the self-settlement paths and the health
// accounts skip the row, while the contract path of PensionEsperada keeps it with an empty group.
inline const Entidad* BuscarEntidad(int empr, const char* tip, int enti) {
    for (const auto& e : kEntidades)
        if (e.empr == empr && std::string(e.tip) == tip && e.enti == enti && e.sucu == 0) return &e;
    return nullptr;
}
// The pointer refers to an element of a constant vector with static lifetime, so callers may keep
// it.
inline const Contrato* BuscarContrato(int empr, double empl, const std::string& cont) {
    for (const auto& c : kContratos)
        if (c.empr == empr && c.empl == empl && cont == c.cont) return &c;
    return nullptr;
}
// Either reason is enough to leave a contract out. Leaving out pensioners covers state "B" as well
// as "J" and "P", so contract 106 goes too.
inline bool Excluido(const Pedido& p, const Contrato& c) {
    if (p.claseExcluida && c.tnom == p.claseExcluida) return true;
    const std::string a = c.acti;
    return p.sinPensionados && (a == "J" || a == "P" || a == "B");
}
inline bool EnPeriodo(const Pedido& p, const std::string& fecha) { return fecha >= p.desde && fecha <= p.hasta; }
inline bool EnSeleccion(const Pedido& p, int centro) { return p.centro == 0 || centro == p.centro; }

// The company's concepts, in the order the report takes them.
inline std::vector<std::pair<int, std::string>> ListaConceptos(int empr, bool pension) {
    // Stays null for a company without a row in kParametros and is used below without a check, so
    // p.empresa must be one of the companies in that table.
    const Parametros* par = nullptr;
    for (const auto& p : kParametros)
        if (p.empr == empr) par = &p;
    auto conce = [&](int code) -> const Concepto& {
        for (const auto& c : kConceptos)
            if (c.empr == empr && c.conc == code) return c;
        // A code without a concept row stops the test at once instead of quietly leaving an amount
        // out of the expected figures.
        throw std::runtime_error("concepto");
    };
    std::vector<std::pair<int, std::string>> l;
    if (!pension) {
        const Concepto& s = conce(par->salu);
        // "E" adds and "I" subtracts. For company 1 this gives 10 (E), 11 (E), 12 (I) and 60 (E).
        l = {{par->salu, s.tip}, {s.reaj, "E"}, {s.dia, "I"}, {par->upce, "E"}};
    } else {
        for (int code : {par->pens, par->volu, par->fons, par->cscg}) {
            const Concepto& c = conce(code);
            // The main pension concept is always added, whatever type its row has, unlike the
            // health one above.
            l.push_back({code, "E"});
            l.push_back({c.reaj, "E"});
            l.push_back({c.dia, "I"});
        }
        l.push_back({par->subp, "E"});
    }
    return l;
}

// The dates a row's services cover: a self-settlement row's month (its
// processing date's), within the period; the whole period without one.
struct Tramo {
    // mes becomes part of the key that keeps services from being counted twice; it is empty when
    // the dates cover the whole period.
    std::string desde, hasta, mes;
};
inline Tramo TramoDe(const Pedido& p, const char* proc) {
    if (!proc) return {p.desde, p.hasta, ""};
    const std::string mes = std::string(proc).substr(0, 7);
    const int anio = std::stoi(mes.substr(0, 4)), m = std::stoi(mes.substr(5, 2));
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 days in leap years: 2024 divides by 4 and not by 100, so its February ends
    // on 2024-02-29.
    const int ultimo = m == 2 && anio % 4 == 0 && (anio % 100 != 0 || anio % 400 == 0) ? 29 : dias[m - 1];
    const std::string primero = mes + "-01", fin = mes + "-" + std::to_string(ultimo);
    // Cuts the month down to the period. A period from 2024-02-10 to 2024-03-31 with a row of
    // 2024-02-29 gives 2024-02-10 to 2024-02-29.
    return {std::max(p.desde, primero), std::min(p.hasta, fin), mes};
}

// Sums each concept first and only then filters and signs it, because the pension rule looks at
// the sum and not at single rows. For employee 102 in March pre-payroll, pension gives 60 + 12 =
// 72: concept 32 sums to -8 and is skipped, where subtracting it would have added 8. Health keeps
// negative sums: 50 - 6 + 0 = 44.
inline double Servicios(const Pedido& p, double empl, const std::string& cont, bool pension,
                        const Tramo& tramo) {
    double total = 0;
    for (const auto& [code, tip] : ListaConceptos(p.empresa, pension)) {
        bool hay = false;
        double suma = 0;
        for (const auto& n : kNomina)
            if (n.acumulado == (p.origen == 1) && n.empr == p.empresa && n.empl == empl && cont == n.cont &&
                n.conc == code && n.fec >= tramo.desde && n.fec <= tramo.hasta && EnSeleccion(p, n.ccos)) {
                hay = true;
                suma += n.val;
            }
        // Pension takes only positive sums; health every sum that exists.
        if (pension ? !(suma > 0) : !hay) continue;
        total += tip == "E" ? suma : -suma;
    }
    return total;
}

inline double Valor(double v) { return v == kNulo ? 0 : v; }

// Collects the report lines. Several contracts can fall on the same entity, so Sumar adds to an
// existing line when key and nit match, and the name given first stays.
class Hoja {
public:
    void Sumar(const std::string& llave, double nit, const std::string& nombre, double servicios,
               std::optional<double> transferencia) {
        auto it = std::find_if(filas_.begin(), filas_.end(),
                               [&](const Fila& f) { return f.llave == llave && f.nit == nit; });
        if (it == filas_.end()) {
            filas_.push_back({llave, nit, nombre, servicios, transferencia});
            return;
        }
        it->servicios += servicios;
        // An empty amount leaves the line's transfer as it was, so a line that never receives one
        // stays empty and does not turn into 0.
        if (transferencia) it->transferencia = it->transferencia.value_or(0) + *transferencia;
    }
    std::vector<Fila> Ordenadas() const {
        auto f = filas_;
        // Sorting removes the influence of table order, so the result depends only on the group
        // heading and then on nit.
        std::sort(f.begin(), f.end(),
                  [](const Fila& a, const Fila& b) { return std::tie(a.llave, a.nit) < std::tie(b.llave, b.nit); });
        return f;
    }

private:
    std::vector<Fila> filas_;
};

// The pension self-settlement rows that the request takes.
inline std::vector<const Autol*> AutolPension(const Pedido& p) {
    std::vector<const Autol*> out;
    for (const auto& a : kAutol) {
        if (a.empr != p.empresa || !EnPeriodo(p, a.proc) || !EnSeleccion(p, a.ccos)) continue;
        const Contrato* c = BuscarContrato(a.empr, a.empl, a.cont);
        // Employee 106 drops out here, since entity 9 has no row in kEntidades.
        if (!BuscarEntidad(a.empr, "AFP", a.pens) || !c || Excluido(p, *c)) continue;
        out.push_back(&a);
    }
    return out;
}

inline std::vector<Fila> PensionEsperada(const Pedido& p) {
    Hoja hoja;
    // Services once per employee, contract and month ("": the whole period).
    std::set<std::tuple<double, std::string, std::string>> sumados;
    const auto filas = AutolPension(p);
    for (const Autol* fila : filas) {
        const Autol& a = *fila;
        const Entidad* e = BuscarEntidad(a.empr, "AFP", a.pens);
        const Tramo tramo = TramoDe(p, a.proc);
        double serv = 0;
        // The order of the tests matters: the key is inserted only for a row with "N", so a row
        // with news does not use up the services of its month. Employee 101 has rows in February
        // and March, which are different keys, so each month is counted once.
        if (a.nove && std::string(a.nove) == "N" && sumados.insert({a.empl, a.cont, tramo.mes}).second)
            serv = Servicios(p, a.empl, a.cont, true, tramo);
        const double aportes = Valor(a.patr) + Valor(a.paar) + Valor(a.cempl) + Valor(a.fsps);
        // March with accumulated payroll, "Fondo Uno": employee 101 has services 33 + 6 - 3 + 1.5
        // = 37.5 against contributions of 165, employee 104 has 136 against 600. The merged line
        // shows services 173.5 and transfer 591.5.
        hoja.Sumar("ENTIDAD   " + std::string(e->obs) + "   PENSIÓN", e->nit, e->nom, serv,
                   p.ocultas ? std::nullopt : std::optional<double>(aportes - serv));
    }
    if (!filas.empty()) return hoja.Ordenadas();
    // No self-settlement in the period: the company's contracts with their
    // pension account, their services, and no transfer.
    for (const auto& c : kContratos) {
        // The selected centre does not remove contracts on this path; it only limits the amounts
        // inside Servicios, so a contract without rows in that centre adds 0.
        if (c.empr != p.empresa || Excluido(p, c)) continue;
        const Cuenta* cuenta = nullptr;
        for (const auto& k : kCuentas)
            if (k.empr == c.empr && k.empl == c.empl && std::string(k.cont) == c.cont && std::string(k.tip) == "AFP")
                cuenta = &k;
        if (!cuenta) continue;
        int enti = cuenta->enti;
        // The comparison is strict. For April, a change on 2024-04-01 is not after the start, so
        // employee 101 stays with entity 1; a change on 2024-04-02 is, so employee 105 goes back
        // to entity 3.
        if (cuenta->camb && std::string(cuenta->camb) == "T" && cuenta->inic && std::string(cuenta->inic) > p.desde)
            enti = std::stoi(cuenta->ant);
        const Entidad* e = BuscarEntidad(c.empr, "AFP", enti);
        const std::string grupo = e ? e->obs : "";
        double serv =
            sumados.insert({c.empl, c.cont, ""}).second ? Servicios(p, c.empl, c.cont, true, TramoDe(p, nullptr)) : 0;
        // On this path the nit column carries the entity code and the name carries the group text.
        // In April with accumulated payroll, entity 3 gathers employees 103 and 105: 30 + 50 = 80,
        // with a transfer of 0 unless transfers are hidden.
        hoja.Sumar("ENTIDAD   " + grupo + "   PENSIÓN", enti, grupo, serv,
                   p.ocultas ? std::nullopt : std::optional<double>(0.0));
    }
    return hoja.Ordenadas();
}

inline std::vector<Fila> SaludEsperada(const Pedido& p) {
    Hoja hoja;
    std::set<std::tuple<double, std::string, std::string>> sumados;
    // With transfers shown, only self-settlement rows count and there is no second source as for
    // pension: a period without them, such as April, gives an empty list.
    if (!p.ocultas) {
        for (const auto& a : kAutol) {
            if (a.empr != p.empresa || !EnPeriodo(p, a.proc) || !EnSeleccion(p, a.ccos)) continue;
            const Entidad* e = BuscarEntidad(a.empr, "EPS", a.salu);
            const Contrato* c = BuscarContrato(a.empr, a.empl, a.cont);
            if (!e || !c || Excluido(p, *c)) continue;
            const Tramo tramo = TramoDe(p, a.proc);
            double serv = 0;
            if (a.nove && std::string(a.nove) == "N" && sumados.insert({a.empl, a.cont, tramo.mes}).second)
                serv = Servicios(p, a.empl, a.cont, false, tramo);
            // Employee 101 in March, accumulated: services are 27 - 5 + 3.5 = 25.5, so the
            // transfer is 40 + 80 - 25.5 = 94.5.
            hoja.Sumar("ENTIDAD   " + std::string(e->obs) + "   SALUD", e->nit, e->nom, serv,
                       Valor(a.csaEmpl) + Valor(a.csaPatr) - serv);
        }
        return hoja.Ordenadas();
    }
    // Transfers hidden: the health accounts of the company's contracts.
    for (const auto& k : kCuentas) {
        // Here the centre of the account itself must match, besides that of the payroll rows. The
        // period does not filter accounts, and the entity is taken as it stands, without looking
        // at camb.
        if (k.empr != p.empresa || std::string(k.tip) != "EPS" || !EnSeleccion(p, k.ccos)) continue;
        const Entidad* e = BuscarEntidad(k.empr, "EPS", k.enti);
        const Contrato* c = BuscarContrato(k.empr, k.empl, k.cont);
        if (!e || !c || Excluido(p, *c)) continue;
        // News plays no part on this path. Employee 105, whose March services count as 0 when
        // transfers are shown, brings in 130 from accumulated payroll here.
        double serv =
            sumados.insert({k.empl, k.cont, ""}).second ? Servicios(p, k.empl, k.cont, false, TramoDe(p, nullptr)) : 0;
        hoja.Sumar("ENTIDAD   " + std::string(e->obs) + "   SALUD", e->nit, e->nom, serv, std::nullopt);
    }
    return hoja.Ordenadas();
}

}  // namespace reporttest

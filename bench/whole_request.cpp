// The whole report request at scale: one company of 10,000 employees, the
// last month, "Acumulados", every row of the company selected. The module is
// loaded through its entry points and its report button pressed (both
// calculations, the report prepared and its preview shown), in-process over
// SQLite and PostgreSQL and over HTTP to a real daemon over each. Beside it,
// one set-based statement of our own computes the same two work sets in the
// database (the floor); every path's work sets must agree with it to the
// cent. Printed per path: wall time, its ratio to the floor, and the CPU time
// of this process (and of the daemon, over HTTP).
//
// The databases are the ones the sum benchmark makes and keeps (build/bench/
// appserver_scale10k.sqlite; zafrel_bench10k beside ZAFREL_PG_URL, which
// `./run bench` sets). --benchmark_filter=REGEX picks paths by name
// (whole_request/sqlite, whole_request/pg, whole_request/http_sqlite,
// whole_request/http_pg).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QCheckBox>

#include "appserver/Database.h"
#include "appserver/LocalServerObject.h"
#include "appserver/Seed.h"
#include "appserver/Service.h"
#include "report/CZafrel.h"
#include "host/include/ModuleExports.h"
#include "host/include/ZfUtf.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/vcl/Application.h"
#include "report/DZafrel.h"
#include "report/RptZafrel.h"
#include "report/UZafrel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ui/ScriptedDialogs.h"

namespace {

namespace fs = std::filesystem;
using rtl::Variant;

// Both the size that is seeded and the threshold by which EnsureSeeded takes a database as already
// filled.
constexpr int kEmployees = 10000;
constexpr int kYear = 2024, kMonth = 12;  // the seed's last month
// Seeding stores this key and Module::Load signs on with it, so a kept database works only while
// the value stays the same.
const char* const kKey = "bench-key";
const fs::path kBuild = ZAFREL_BUILD_DIR;

// ---- the databases (shared with the sum benchmark) ---------------------------------------

std::string SqliteUrl() {
    // SQLite creates a missing file but not a missing directory. An existing directory is no error
    // here.
    fs::create_directories(kBuild / "bench");
    return (kBuild / "bench" / "appserver_scale10k.sqlite").string();
}

std::string PgUrl() {
    const char* base = std::getenv("ZAFREL_PG_URL");
    // Unset and empty are treated alike: the empty result makes main leave PostgreSQL out.
    if (!base || !*base) return "";
    const std::string b = base;
    auto admin = appserver::OpenDatabase(b);
    // PostgreSQL has no CREATE DATABASE IF NOT EXISTS, so the catalogue is asked first.
    if (admin->Query("SELECT COUNT(*) FROM pg_database WHERE datname = 'zafrel_bench10k'", {}).Rows[0][0].AsInteger() == 0)
        admin->ExecuteScript("CREATE DATABASE zafrel_bench10k");
    // Swaps only the database name and keeps the options: .../main?opt=1 is split into .../main
    // and ?opt=1 and becomes .../zafrel_bench10k?opt=1. The options are cut off first, so a slash
    // inside them cannot be mistaken for the one before the name.
    const size_t query = b.find('?');
    const std::string tail = query == std::string::npos ? "" : b.substr(query);
    const std::string head = b.substr(0, query);
    return head.substr(0, head.rfind('/') + 1) + "zafrel_bench10k" + tail;
}

void EnsureSeeded(const std::string& url) {
    appserver::ServiceSettings settings;
    settings.DatabaseUrl = url;
    appserver::Service s(settings);
    auto db = s.OpenDb();
    // Counts contracts, not employees. With 10,000 or more the database is kept as it is, so a
    // change to the seed options below has no effect on one that already exists.
    if (db->Query("SELECT COUNT(*) FROM nm_contr", {}).Rows[0][0].AsInteger() >= kEmployees) return;
    std::cerr << "creating the 10,000-employee database " << url << " ...\n";
    appserver::SeedOptions o;
    o.Companies = 1;
    o.Employees = kEmployees;
    o.Months = 12;
    o.LastYear = kYear;
    o.LastMonth = kMonth;
    o.AdminKey = kKey;
    o.ConsultKey = kKey;
    o.Strength = appserver::HashStrength::Minimal;
    appserver::SeedDatabase(s, o);
}

// ---- work sets -------------------------------------------------------------------------------

struct Row {
    std::string name;
    double services = 0, transfer = 0;
    // Tells a null transfer from a transfer of 0, which Compare treats as different.
    bool hasTransfer = false;
};
using Sheet = std::map<std::pair<std::string, double>, Row>;  // (entity key, tax identifier)
struct WorkSets {
    Sheet pension, health;
};

// Null becomes 0 here and "" in Txt, so a null code or amount from the database does not raise a
// conversion error in the floor.
double Num(const Variant& v) { return v.IsNull() ? 0.0 : v.AsDouble(); }
std::string Txt(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

// Walks the data set from its first row and leaves the cursor at the end.
Sheet Read(data::TClientDataSet& ds) {
    Sheet s;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Row r{ds.FieldByName("NOM_PENS").AsString(), ds.FieldByName("VAL_SERV").AsFloat(), 0, false};
        if (!ds.FieldByName("VAL_TRANS").IsNull()) {
            r.transfer = ds.FieldByName("VAL_TRANS").AsFloat();
            r.hasTransfer = true;
        }
        // The key is entity text plus tax identifier, the same pair the floor groups by. A second
        // row with the same pair would replace the first.
        s[{ds.FieldByName("OBS_ERVA").AsString(), ds.FieldByName("ENT_PENS").AsFloat()}] = r;
    }
    return s;
}

// "" when both agree to the cent, else what differs first.
std::string Compare(const Sheet& got, const Sheet& want, const char* section) {
    std::ostringstream why;
    // With equal sizes, finding every wanted key below proves that both sheets hold the same keys,
    // so no second pass over got is needed.
    if (got.size() != want.size()) {
        why << section << ": " << got.size() << " rows, the floor has " << want.size();
        return why.str();
    }
    for (const auto& [k, w] : want) {
        auto it = got.find(k);
        if (it == got.end()) {
            why << section << ": no row " << k.first << " " << k.second;
            return why.str();
        }
        const Row& g = it->second;
        // Half a cent of tolerance absorbs the rounding of floating-point sums: 100.004 against
        // 100.00 passes, 100.01 does not. Names and the null flag must match exactly.
        if (std::fabs(g.services - w.services) > 0.005 || g.hasTransfer != w.hasTransfer ||
            std::fabs(g.transfer - w.transfer) > 0.005 || g.name != w.name) {
            // 17 digits show a double in full, so a small difference is not rounded away. The name
            // and the null flag are not printed: if both pairs of figures look equal, one of those
            // two differed.
            why.precision(17);
            why << section << ": " << k.first << " " << k.second << " services " << g.services << " / " << w.services
                << ", transfer " << g.transfer << " / " << w.transfer;
            return why.str();
        }
    }
    return "";
}

// ---- the floor: both work sets in one statement ----------------------------------------------

// The concept lists as the company's parameters give them (code, letter), in
// the order the report's lists hold them.
std::vector<std::pair<int, std::string>> Concepts(appserver::DbConnection& db, bool pension) {
    auto q = [&](const std::string& sql) { return db.Query(sql, {}).Rows; };
    // Gives one row for a parameter column: the concept's code, its two companion codes and its
    // letter. at(0) throws when company 1 has no such row, so a missing concept stops the run
    // instead of giving a smaller floor.
    auto entry = [&](const std::string& column) {
        return q("SELECT p." + column + ", c.con_reaj, c.dia_cont, c.tip_conc FROM nm_parco p JOIN nm_conce c "
                 "ON c.cod_empr = p.cod_empr AND c.cod_conc = p." + column + " WHERE p.cod_empr = 1")
            .at(0);
    };
    std::vector<std::pair<int, std::string>> l;
    if (!pension) {
        // Health has four entries: the salary concept with its own letter, its companions as E and
        // I, and one more code as E. Only this first entry takes its letter from the database.
        auto s = entry("cod_salu");
        l = {{int(Num(s[0])), Txt(s[3])}, {int(Num(s[1])), "E"}, {int(Num(s[2])), "I"},
             {int(Num(q("SELECT cod_upce FROM nm_parss WHERE cod_empr = 1").at(0).at(0))), "E"}};
    } else {
        for (const char* c : {"cod_pens", "cod_volu", "cod_fons", "cod_cscg"}) {
            auto r = entry(c);
            l.push_back({int(Num(r[0])), "E"});
            l.push_back({int(Num(r[1])), "E"});
            l.push_back({int(Num(r[2])), "I"});
        }
        l.push_back({int(Num(q("SELECT cod_subp FROM nm_eparc WHERE cod_empr = 1").at(0).at(0))), "E"});
    }
    return l;
}

std::string Values(const std::vector<std::pair<int, std::string>>& l) {
    // Builds the rows of a VALUES clause: {12, E} and {15, I} give (12, 'E'), (15, 'I'). Concepts
    // never returns an empty list, so the clause always has a row.
    std::string v;
    for (const auto& [code, letter] : l)
        v += (v.empty() ? "" : ", ") + ("(" + std::to_string(code) + ", '" + letter + "')");
    return v;
}

// Per self-settlement row: the services of its employee and contract (the
// signed sums of the list's concepts over the period, joined as the report's
// sum texts join them; pension counts positive sums only), then the fold per
// entity key and tax identifier. The contract's number is compared as an
// expression: PostgreSQL takes the two-column join with the contracts for a
// single row and would then aggregate the sums again for every row.
std::string FloorSql(const std::string& pensionList, const std::string& healthList) {
    // Both ends are included. The same :d and :h also bound the settlement dates further down, so
    // RunFloor binds just these two for the whole statement.
    const std::string period = "a.fec_acum >= :d AND a.fec_acum <= :h";
    // The positive test applies to each concept's sum before its sign. Pension sums of E 500, I
    // 120 and E -30 give 500 - 120 = 380, as the -30 is dropped; health has no such test and would
    // give 350. Employees without sums stay in through the LEFT JOIN with 0, and so do rows whose
    // sin_nove is not 'N'. The last column is contributions less services: 400 - 380 = 20. The
    // literals in llave must equal the module's OBS_ERVA to the character, since they are part of
    // the comparison key.
    return "WITH lp(cod_conc, tip_conc) AS (VALUES " + pensionList +
           "), ls(cod_conc, tip_conc) AS (VALUES " + healthList +
           "), "
           "sp AS (SELECT a.cod_empl, a.nro_cont, a.cod_conc, SUM(a.val_acum) s FROM nm_acumu a, nm_parco b, nm_conce c "
           "WHERE a.cod_empr = b.cod_empr AND a.cod_conc = c.cod_conc AND a.cod_empr = 1 AND " + period +
           " AND a.cod_conc IN (SELECT cod_conc FROM lp) GROUP BY a.cod_empl, a.nro_cont, a.cod_conc), "
           "ss AS (SELECT a.cod_empl, a.nro_cont, a.cod_conc, SUM(a.val_acum) s FROM nm_acumu a, nm_parco b "
           "WHERE a.cod_empr = b.cod_empr AND a.cod_empr = 1 AND " + period +
           " AND a.cod_conc IN (SELECT cod_conc FROM ls) GROUP BY a.cod_empl, a.nro_cont, a.cod_conc), "
           "vp AS (SELECT sp.cod_empl, sp.nro_cont, SUM(CASE WHEN lp.tip_conc = 'E' THEN sp.s ELSE -sp.s END) v "
           "FROM sp JOIN lp ON lp.cod_conc = sp.cod_conc WHERE sp.s > 0 GROUP BY sp.cod_empl, sp.nro_cont), "
           "vs AS (SELECT ss.cod_empl, ss.nro_cont, SUM(CASE WHEN ls.tip_conc = 'E' THEN ss.s ELSE -ss.s END) v "
           "FROM ss JOIN ls ON ls.cod_conc = ss.cod_conc WHERE ss.s IS NOT NULL GROUP BY ss.cod_empl, ss.nro_cont), "
           "rp AS (SELECT 'ENTIDAD   ' || COALESCE(b.obs_erva, '') || '   PENSIÓN' llave, b.nit_enti, b.nom_enti, "
           "CASE WHEN a.sin_nove = 'N' THEN COALESCE(v.v, 0) ELSE 0 END serv, "
           "COALESCE(a.cop_patr, 0) + COALESCE(a.cop_paar, 0) + COALESCE(a.cop_empl, 0) + COALESCE(a.var_fsps, 0) aportes"
           " FROM nm_autol a JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = a.ent_pens AND b.tip_enti = "
           "'AFP' AND b.cod_sucu = 0 JOIN nm_contr c ON c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl AND "
           "c.nro_cont || '' = a.nro_cont || '' LEFT JOIN vp v ON v.cod_empl = a.cod_empl AND v.nro_cont = a.nro_cont "
           "WHERE a.cod_empr = 1 AND a.fec_proc >= :d AND a.fec_proc <= :h), "
           "rs AS (SELECT 'ENTIDAD   ' || COALESCE(b.obs_erva, '') || '   SALUD' llave, b.nit_enti, b.nom_enti, "
           "CASE WHEN a.sin_nove = 'N' THEN COALESCE(v.v, 0) ELSE 0 END serv, "
           "COALESCE(a.csa_empl, 0) + COALESCE(a.csa_patr, 0) aportes"
           " FROM nm_autol a JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = a.ent_salu AND b.tip_enti = "
           "'EPS' AND b.cod_sucu = 0 JOIN nm_contr c ON c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl AND "
           "c.nro_cont || '' = a.nro_cont || '' LEFT JOIN vs v ON v.cod_empl = a.cod_empl AND v.nro_cont = a.nro_cont "
           "WHERE a.cod_empr = 1 AND a.fec_proc >= :d AND a.fec_proc <= :h) "
           "SELECT 1 seccion, llave, nit_enti, MIN(nom_enti), SUM(serv), SUM(aportes - serv) FROM rp "
           "GROUP BY llave, nit_enti UNION ALL "
           "SELECT 2, llave, nit_enti, MIN(nom_enti), SUM(serv), SUM(aportes - serv) FROM rs GROUP BY llave, nit_enti";
}

struct Floor {
    WorkSets sets;
    double seconds = 0;
};

// Runs on its own connection, and opening it and reading the concept lists are not timed.
Floor RunFloor(const std::string& url, rtl::TDateTime from, rtl::TDateTime to) {
    auto db = appserver::OpenDatabase(url);
    const std::string sql = FloorSql(Values(Concepts(*db, true)), Values(Concepts(*db, false)));
    const std::vector<data::ProviderParam> params = {appserver::Param("d", Variant(from), data::ftDateTime),
                                                     appserver::Param("h", Variant(to), data::ftDateTime)};
    Floor f;
    // The best of three: the floor is what the database can do at its best.
    for (int i = 0; i < 3; ++i) {
        // Only the query is timed. Turning the rows into sheets comes after the clock is read.
        const auto t0 = std::chrono::steady_clock::now();
        auto answer = db->Query(sql, params);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The first run must always be taken, because seconds starts at 0 and no later time would
        // be below it.
        if (i == 0 || s < f.seconds) f.seconds = s;
        if (i == 0) {
            for (const auto& r : answer.Rows) {
                // The statement's first column is the section: 1 is pension, anything else goes to
                // health.
                Sheet& sheet = Num(r[0]) == 1 ? f.sets.pension : f.sets.health;
                // The transfer is marked present every time, as the statement turns its null parts
                // into 0. A module row with a null transfer therefore counts as a disagreement.
                sheet[{Txt(r[1]), Num(r[2])}] = Row{Txt(r[3]), Num(r[4]), Num(r[5]), true};
            }
        }
    }
    return f;
}

// ---- the module's request --------------------------------------------------------------------

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Covers all threads of this process, so for an in-process path the server's share is
    // included, and the figure can exceed the wall time.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc.
double CpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses. Only the last ) surely ends it, so the fields are counted from there.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // i is the field's number in the stat line. The text after the name starts with field 3, and
    // the loop ends at 15, the last one needed.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    // The kernel counts in clock ticks: at 100 per second, 250 + 50 ticks are 3.0 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Measure {
    // A daemonCpu of -1 means that no daemon took part, and main then leaves its column blank.
    double wall = 0, cpu = 0, daemonCpu = -1;
    WorkSets sets;
    std::string error;
};

class Module {
public:
    explicit Module(const fs::path& dir) : dir_(dir) {
        // Every path starts from an empty directory, so the error log, suite files and registry of
        // one path cannot reach the next.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("ZAFREL_ERROR_LOG", (dir_ / "errores.log").c_str(), 1);
        ::setenv("ZAFREL_SUITE_DIR", (dir_ / "suite").c_str(), 1);
        rtl::SetRegistryStorePath((dir_ / "registry").string());
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
        rtl::SetUpdateFormatSettings(true);
        // All paths run one after another in this process. Local services, their settings and the
        // application's terminated flag and tag are global, so they are set back before each load.
        appserver::ResetLocalServices();
        appserver::SetLocalServiceSettings({});
        vcl::Application().ResetTerminated();
        vcl::Application().Tag = 0;
    }
    ~Module() {
        // The module goes first, while the services it may use still exist. The directory goes
        // last, as log and registry lie in it.
        VOpUnLoadDll();
        // Qt delivers deferred deletes here only when asked for by type. No event loop runs in
        // this program to do it otherwise.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appserver::ResetLocalServices();
        std::error_code ec;
        // The form with an error code does not throw on a failed removal, which in a destructor
        // would end the program.
        fs::remove_all(dir_, ec);
    }

    std::string Errors() const {
        // A log that was never written reads as "", which the callers take as no error.
        std::ifstream in(dir_ / "errores.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Loads the module as the host does and sets the form for the month,
    // "Acumulados" and every row of the company.
    std::string Load(const std::string& protocol, const std::string& server) {
        auto w = [](const std::string& t) { return host::Utf8ToUtf16(t); };
        // Named strings, because the call below gets bare pointers and the buffers must outlive
        // it.
        const std::u16string p = w(protocol), l = w("dato-login"), s = w(server), u = w("admin"), c = w(kKey),
                             d = w("1ASSSSS"), f = w(""), v = w("2.0;03/15/2024 10:20:00");
        VOpLoadDllW(0, p.c_str(), l.c_str(), s.c_str(), u.c_str(), c.c_str(), d.c_str(), f.c_str(), v.c_str());
        // The form pointer is the sign that loading worked. Request uses it unchecked, so it may
        // run only after Load has returned "".
        if (!zafrel::FrmZafrel) return "the module did not load";
        // A failed sign-on can leave a form behind and show itself only in the log.
        if (!Errors().empty()) return "sign-on: " + Errors();
        zafrel::TFrmZafrel& form = *zafrel::FrmZafrel;
        // The dates go in as text, written with the default format settings that the constructor
        // put in place.
        form.EdtFecDesd->setText(QString::fromStdString(rtl::DateToStr(rtl::EncodeDate(kYear, kMonth, 1))));
        form.EdtFecHast->setText(QString::fromStdString(rtl::DateToStr(rtl::EncodeDate(kYear, kMonth, 31))));
        form.CmbBoxTabla->setCurrentIndex(1);
        // The change handler is called by hand after the index is set, so the form's reaction to
        // the choice has run before the rows are selected.
        form.CmbBoxTablaChange(form.CmbBoxTabla);
        suite::QbeRequest all;
        all.AllRows = true;
        form.DBQbe1->ApplySelection(all);
        return "";
    }

    // Presses the report button: both calculations, the report prepared and shown.
    Measure Request() {
        Measure m;
        zafrel::TFrmZafrel& form = *zafrel::FrmZafrel;
        // CPU time is read outside the wall clock on both sides, so the wall time does not include
        // these calls.
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        try {
            form.BtnReporteClick(nullptr);
        } catch (const std::exception& e) {
            // The exception is kept as text so that the figures are still taken and main can go on
            // with the other paths.
            m.error = e.what();
        }
        m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.cpu = CpuSeconds() - c0;
        // Errors the module logs without throwing also fail the path. Load refused any earlier
        // entry, so what is in the log now came from this request.
        if (m.error.empty() && !Errors().empty()) m.error = Errors();
        auto& rpt = zafrel::RptZafrelDe(*zafrel::DtmZafrel);
        if (m.error.empty() && !rpt.VistaPrevia()) m.error = "no preview";
        // Read after both clocks have stopped, so walking the data sets is not part of the
        // measured time.
        m.sets.pension = Read(zafrel::DtmZafrel->CdsPensiones);
        m.sets.health = Read(zafrel::DtmZafrel->CdsSalud);
        // The preview is closed and its deferred deletes delivered here, before the destructor
        // unloads the module.
        if (rpt.VistaPrevia()) rpt.VistaPrevia()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m;
    }

private:
    fs::path dir_;
};

// A daemon over one database on a free loopback port.
class Daemon {
public:
    explicit Daemon(const std::string& db) {
        address_ = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
        pid_ = testsupport::Spawn({(kBuild / "bin" / "zafrel-appserver").string(), "--db", db, "--listen", address_},
                                  kBuild / "bench" / "whole_request_daemon.log");
        // Starting takes a while, so a ping is tried up to 400 times with 25 ms between tries: at
        // least 10 s of waiting before giving up.
        for (int i = 0; i < 400; ++i) {
            try {
                remote::HttpAppServer(address_, remote::HttpTimeouts{200, 200, 200}).Ping();
                return;
            } catch (const rtl::Exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        throw rtl::Exception("the daemon did not answer at " + address_);
    }
    ~Daemon() {
        // SIGTERM asks the daemon to end, and the wait that follows collects it, so the next path
        // does not start beside it.
        kill(pid_, SIGTERM);
        testsupport::Wait(pid_);
    }
    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

Measure RunPath(const std::string& url, bool http) {
    const fs::path dir = fs::temp_directory_path() / ("zafrel_whole_request_" + std::to_string(::getpid()));
    // Declared before the module so that it is destroyed after it: the module can still reach its
    // server while it unloads.
    std::optional<Daemon> daemon;
    if (http) daemon.emplace(url);
    Module module(dir);
    Measure m;
    // Over HTTP the module gets the daemon's address under the protocol name DCOM. In-process it
    // gets the database itself under LOCAL.
    m.error = http ? module.Load("DCOM", daemon->Address()) : module.Load("LOCAL", url);
    if (!m.error.empty()) return m;
    // Taken after loading, so the daemon's start and the sign-on are left out of its CPU time.
    const double d0 = http ? CpuSecondsOf(daemon->Pid()) : 0;
    // Replaces the whole of m, so daemonCpu can be set only afterwards.
    m = module.Request();
    if (http) m.daemonCpu = CpuSecondsOf(daemon->Pid()) - d0;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::regex> filter;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // 19 is the length of the option's text up to and including the equals sign. If the option
        // is repeated, the last one counts.
        if (a.rfind("--benchmark_filter=", 0) == 0) filter.emplace(a.substr(19));
    }
    // The expression may match anywhere in the name: sqlite picks whole_request/sqlite and
    // whole_request/http_sqlite. Without a filter every path runs.
    auto wanted = [&](const std::string& name) { return !filter || std::regex_search(name, *filter); };
    // The order carries meaning: the loop below takes entries from index 2 on as HTTP, and even
    // indexes as SQLite, odd ones as PostgreSQL.
    const std::vector<std::string> names = {"whole_request/sqlite", "whole_request/pg", "whole_request/http_sqlite",
                                            "whole_request/http_pg"};
    bool any = false;
    // Leaves before any database is opened or created when the filter matches nothing.
    for (const auto& n : names) any = any || wanted(n);
    if (!any) return 0;

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::EnsureQtApp();
    testsupport::ScriptedDialogs dialogs;  // nobody is asked anything during a request

    struct Backend {
        const char* name;
        std::string url;
        // Stays empty for a backend that is left out, and the loops below skip its paths by that.
        std::optional<Floor> floor;
    };
    std::vector<Backend> backends = {{"SQLite", SqliteUrl(), {}}, {"PostgreSQL", "", {}}};
    try {
        // On an exception the url stays empty, so the SQLite paths still run without PostgreSQL.
        backends[1].url = PgUrl();
    } catch (const std::exception& e) {
        std::cerr << "PostgreSQL left out: " << e.what() << "\n";
    }
    if (backends[1].url.empty()) std::cerr << "ZAFREL_PG_URL is not set: the PostgreSQL paths are left out\n";

    // The module's period: the first and last day of the month, at midnight.
    const rtl::TDateTime from = rtl::EncodeDate(kYear, kMonth, 1), to = rtl::EncodeDate(kYear, kMonth, 31);
    // Depends on the url alone, not on the filter: a backend's floor is measured even if none of
    // its paths is wanted.
    for (auto& b : backends) {
        if (b.url.empty()) continue;
        EnsureSeeded(b.url);
        b.floor = RunFloor(b.url, from, to);
    }

    std::printf("\nwhole report request, 10,000 employees, %04d-%02d, Acumulados\n", kYear, kMonth);
    std::printf("%-26s %10s %8s %10s %10s  %s\n", "path", "wall s", "ratio", "cpu s", "daemon s", "work sets");
    for (const auto& b : backends)
        if (b.floor)
            std::printf("%-26s %10.3f %8s %10s %10s  %zu + %zu rows\n", (std::string("floor, ") + b.name).c_str(),
                        b.floor->seconds, "1.0x", "", "", b.floor->sets.pension.size(), b.floor->sets.health.size());
    int failures = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool http = i >= 2;
        // Index 2 gives HTTP over backend 0, SQLite; index 3 gives HTTP over backend 1,
        // PostgreSQL.
        const Backend& b = backends[i % 2];
        if (!wanted(names[i]) || !b.floor) continue;
        Measure m = RunPath(b.url, http);
        // Holds the first thing that went wrong. The comparisons run only while it is empty, so a
        // request error is not hidden behind a difference in rows.
        std::string agree = m.error;
        if (agree.empty()) agree = Compare(m.sets.pension, b.floor->sets.pension, "pension");
        if (agree.empty()) agree = Compare(m.sets.health, b.floor->sets.health, "health");
        if (!agree.empty()) ++failures;
        char daemonCpu[32] = "";
        if (m.daemonCpu >= 0) std::snprintf(daemonCpu, sizeof daemonCpu, "%.3f", m.daemonCpu);
        const std::string label = std::string(http ? "HTTP, " : "in-process, ") + b.name;
        // The ratio is the path's wall time over the floor's best: 6.0 s against 0.5 s prints
        // 12.0x.
        std::printf("%-26s %10.3f %7.1fx %10.3f %10s  %s\n", label.c_str(), m.wall, m.wall / b.floor->seconds, m.cpu,
                    daemonCpu, agree.empty() ? "agree with the floor" : agree.c_str());
        // A path can take long, so its line is pushed out at once even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    // A request error or a disagreement with the floor fails the program. Paths left out do not
    // count.
    return failures == 0 ? 0 : 1;
}

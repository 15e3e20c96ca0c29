// One sum query of the pension calculation (the Acumulados text with the
// user's selection) over a 10,000-employee, 12-month database: requests per
// second in-process and over HTTP on loopback, for SQLite and, when
// ZAFREL_PG_URL names a cluster, PostgreSQL. The databases are made once by
// the data generator and kept under the build folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "appserver/HttpDaemon.h"
#include "appserver/Seed.h"
#include "appserver/Service.h"
#include "platform/remote/HttpAppServer.h"

using namespace appserver;

namespace {

constexpr int kEmployees = 10000;
const char* const kKey = "bench-key";

const char* const kSum =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b,nm_conce c  where a.cod_empr = b.cod_empr and       "
    "a.cod_conc = c.cod_conc and       a.cod_conc = :pcodconc  and       a.cod_empr = :pcodempr  and       "
    "a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and       a.fec_acum >= :pfecdesd and       "
    "a.fec_acum <= :pfechast     and  a.cod_empr = 1 ";

std::string Url(bool pg) {
    if (!pg) {
        std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "bench";
        std::filesystem::create_directories(dir);
        return (dir / "appserver_scale10k.sqlite").string();
    }
    const char* base = std::getenv("ZAFREL_PG_URL");
    if (!base) return "";
    std::string b = base;
    auto admin = OpenDatabase(b);
    auto exists = admin->Query("SELECT COUNT(*) FROM pg_database WHERE datname = 'zafrel_bench10k'", {});
    if (exists.Rows[0][0].AsInteger() == 0) admin->ExecuteScript("CREATE DATABASE zafrel_bench10k");
    // The database name is the path's last part; a query (?host=/dir...) stays as it is.
    const size_t query = b.find('?');
    const std::string tail = query == std::string::npos ? "" : b.substr(query);
    const std::string head = b.substr(0, query);
    return head.substr(0, head.rfind('/') + 1) + "zafrel_bench10k" + tail;
}

std::shared_ptr<Service> ScaleService(bool pg) {
    static std::shared_ptr<Service> services[2];
    auto& s = services[pg ? 1 : 0];
    if (s) return s;
    const std::string url = Url(pg);
    if (url.empty()) return nullptr;
    ServiceSettings settings;
    settings.DatabaseUrl = url;
    s = std::make_shared<Service>(settings);
    auto db = s->OpenDb();
    if (db->Query("SELECT COUNT(*) FROM nm_contr", {}).Rows[0][0].AsInteger() < kEmployees) {
        std::cerr << "creating the 10,000-employee database " << (pg ? "(PostgreSQL)" : url) << " ...\n";
        SeedOptions o;
        o.Companies = 1;
        o.Employees = kEmployees;
        o.Months = 12;
        o.AdminKey = kKey;
        o.ConsultKey = kKey;
        o.Strength = HashStrength::Minimal;
        SeedDatabase(*s, o);
    } else if (pg) {
        // A database seeded by an older generator may lack statistics on its
        // small tables and the visibility map that index-only scans rely on.
        db->ExecuteScript("VACUUM ANALYZE");
    }
    return s;
}

struct Contract {
    double Employee;
    std::string Number;
};

std::vector<Contract> Contracts(Service& s) {
    auto db = s.OpenDb();
    auto rows = db->Query("SELECT cod_empl, nro_cont FROM nm_contr WHERE cod_empr = 1 ORDER BY cod_empl", {});
    std::vector<Contract> out;
    for (const auto& r : rows.Rows) out.push_back({r[0].AsDouble(), r[1].AsString()});
    return out;
}

void Login(remote::IAppServer& server) {
    rtl::Variant request = rtl::VarArrayOf({rtl::Variant(""), rtl::Variant("admin"), rtl::Variant(kKey), rtl::Variant("A"),
                                            rtl::Variant(int32_t(1)), rtl::Variant("VZafrel"), rtl::Variant("127.0.0.1"),
                                            rtl::Variant("LOCAL")});
    std::vector<rtl::Variant> args = {request, rtl::VarArrayCreate(0, -1), rtl::Variant("")};
    for (auto& a : args) a.SetByRef(true);
    if (server.Call("ProgramLogin", args).AsInteger() == 1) throw std::runtime_error(args[2].AsString());
}

void RunSums(benchmark::State& state, remote::IAppServer& server, const std::vector<Contract>& contracts) {
    const int concepts[] = {21, 5, 7, 22, 8, 6, 23, 9, 6, 24, 3, 7, 26};
    size_t i = 0;
    double total = 0;
    for (auto _ : state) {
        const Contract& c = contracts[i % contracts.size()];
        data::ProviderRequest r;
        r.ProviderName = "DtsPAcumuspP";
        r.CommandText = kSum;
        r.Params = {Param("pcodconc", int32_t(concepts[i % 13]), data::ftInteger),
                    Param("pcodempr", int16_t(1), data::ftSmallint), Param("pcodempl", c.Employee, data::ftFloat),
                    Param("pnrocont", c.Number, data::ftString),
                    Param("pfecdesd", rtl::Variant(rtl::TDateTime(45292.0)), data::ftDate),   // 2024-01-01
                    Param("pfechast", rtl::Variant(rtl::TDateTime(45657.0)), data::ftDate)};  // 2024-12-31
        auto a = server.RequestRows(r);
        if (!a.Rows.empty() && !a.Rows[0][0].IsNull()) total += a.Rows[0][0].AsDouble();
        ++i;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_SumInProcess(benchmark::State& state) {
    auto s = ScaleService(state.range(0) == 1);
    if (!s) {
        state.SkipWithError("ZAFREL_PG_URL is not set");
        return;
    }
    static std::vector<Contract> contracts[2];
    auto& list = contracts[state.range(0)];
    if (list.empty()) list = Contracts(*s);
    auto connection = s->OpenConnection();
    Login(*connection);
    RunSums(state, *connection, list);
    state.SetLabel(state.range(0) == 1 ? "PostgreSQL" : "SQLite");
}

void BM_SumOverHttp(benchmark::State& state) {
    auto s = ScaleService(state.range(0) == 1);
    if (!s) {
        state.SkipWithError("ZAFREL_PG_URL is not set");
        return;
    }
    auto list = Contracts(*s);
    // A daemon's stop ends its service's client texts for good, and the
    // benchmark runs this function more than once: each run serves from a
    // service of its own over the same database.
    ServiceSettings settings;
    settings.DatabaseUrl = Url(state.range(0) == 1);
    auto served = std::make_shared<Service>(settings);
    DaemonSettings d;
    d.Port = 0;
    d.Threads = 4;
    d.Log = [](const std::string&) {};
    HttpDaemon daemon(*served, d);
    daemon.Start();
    remote::HttpAppServer client("127.0.0.1:" + std::to_string(daemon.Port()));
    Login(client);
    RunSums(state, client, list);
    state.SetLabel(state.range(0) == 1 ? "PostgreSQL" : "SQLite");
    daemon.Stop();
}

}  // namespace

BENCHMARK(BM_SumInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SumOverHttp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();

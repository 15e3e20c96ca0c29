// Requests per second over HTTP on loopback: one services sum of the pension
// calculation (the Acumulados text with the selection's company condition),
// sent through the suite's connection to the real daemon, one connection kept
// alive, over a scale database of 10,000 employees and 12 months.
//
// The scale database is made once with zafrel-seed and kept in the build
// folder (ZAFREL_BENCH_DB names another one; ZAFREL_BENCH_ADMIN_KEY the key its
// user "admin" was seeded with). ZAFREL_BENCH_PG_URL adds the same run over a
// PostgreSQL database at that URI, seeded beforehand with the same command
// (zafrel-seed --db URI --companies 1 --employees 10000 --months 12).
// The codec alone, without a socket, is measured beside it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <benchmark/benchmark.h>
#include <httplib.h>

#ifdef ZAFREL_BENCH_HAS_APPSERVER
#include "appserver/Dispatcher.h"
#include "appserver/Service.h"
#endif
#include "platform/remote/SDCOMConnection.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using rtl::Variant;

const fs::path kBin = fs::path(ZAFREL_BUILD_DIR) / "bin";

std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

using testsupport::Spawn;
using testsupport::Wait;

const char* kSumText =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b,nm_conce c  where a.cod_empr = b.cod_empr and       "
    "a.cod_conc = c.cod_conc and       a.cod_conc = :pcodconc  and       a.cod_empr = :pcodempr  and       "
    "a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and       a.fec_acum >= :pfecdesd and       "
    "a.fec_acum <= :pfechast     and ";

data::ProviderRequest SampleRequest() {
    return {"DtsPAcumuspP",
            std::string(kSumText) + "a.cod_empr = 1",
            {{"pcodempr", data::ftSmallint, data::ptInput, Variant(int16_t(1))},
             {"pcodempl", data::ftFloat, data::ptInput, Variant(1001.0)},
             {"pnrocont", data::ftString, data::ptInput, Variant("1001-1")},
             {"pfecdesd", data::ftDate, data::ptInput, Variant(rtl::TDateTime(45292.0))},
             {"pfechast", data::ftDate, data::ptInput, Variant(rtl::TDateTime(45657.0))},
             {"pcodconc", data::ftInteger, data::ptInput, Variant(int32_t(10))}}};
}

// A daemon over one database, with a logged-in connection and the sum request.
class Rig {
public:
    // db: start the daemon over it; address: a server already listening there.
    explicit Rig(const std::string& db, const std::string& address = "") {
        if (address.empty()) {
            const fs::path log = fs::path(ZAFREL_BUILD_DIR) / "bench-data" / "daemon.log";
            address_ = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
            pid_ = Spawn({(kBin / "zafrel-appserver").string(), "--db", db, "--listen", address_}, log);
        } else {
            address_ = address;
        }
        for (int i = 0; i < 400; ++i) {
            try {
                remote::HttpAppServer(address_, remote::HttpTimeouts{200, 200, 200}).Ping();
                break;
            } catch (const rtl::EOSError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        connection.ComputerName = address_;
        connection.Open();
        std::vector<Variant> args = {
            rtl::VarArrayOf({Variant("bench"), Variant("admin"), Variant(Env("ZAFREL_BENCH_ADMIN_KEY", "bench-admin")),
                             Variant("A"), Variant(int32_t(1)), Variant("VZafrel"), Variant("127.0.0.1"), Variant("DCOM")}),
            rtl::VarArrayOf(std::vector<Variant>{}), Variant(std::string())};
        for (auto& a : args) a.SetByRef(true);
        if (connection.Call("ProgramLogin", args).AsInteger() == 1)
            throw rtl::Exception("login refused: " + args[2].AsString());

        // A real employee, contract and concept of company 1.
        data::ProviderAnswer pick = connection.RequestRows(
            {"DtsPAcumuspP",
             "select a.cod_empl, a.nro_cont, a.cod_conc from nm_acumu a where a.cod_empr = 1 order by a.cod_empl", {}});
        if (pick.Rows.empty()) throw rtl::Exception("the scale database has no payroll rows");
        request = {"DtsPAcumuspP",
                   std::string(kSumText) + "a.cod_empr = 1",
                   {{"pcodempr", data::ftSmallint, data::ptInput, Variant(int16_t(1))},
                    {"pcodempl", data::ftFloat, data::ptInput, Variant(pick.Rows[0][0].AsDouble())},
                    {"pnrocont", data::ftString, data::ptInput, Variant(pick.Rows[0][1].AsString())},
                    {"pfecdesd", data::ftDate, data::ptInput, Variant(rtl::EncodeDate(2024, 1, 1))},
                    {"pfechast", data::ftDate, data::ptInput, Variant(rtl::EncodeDate(2024, 12, 31))},
                    {"pcodconc", data::ftInteger, data::ptInput, Variant(pick.Rows[0][2].AsInteger())}}};
    }
    ~Rig() {
        connection.Close();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Wait(pid_);
        }
    }
    remote::TSDCOMConnection connection;
    data::ProviderRequest request;

private:
    std::string address_;
    pid_t pid_ = -1;
};

std::string SqliteScaleDb() {
    const std::string given = Env("ZAFREL_BENCH_DB", "");
    if (!given.empty()) return given;
    const fs::path dir = fs::path(ZAFREL_BUILD_DIR) / "bench-data";
    const fs::path db = dir / "scale-10000x12.sqlite";
    if (!fs::exists(db)) {
        fs::create_directories(dir);
        std::cerr << "creating the scale database " << db << " (about a minute, once)\n";
        setenv("ZAFREL_SEED_ADMIN_KEY", Env("ZAFREL_BENCH_ADMIN_KEY", "bench-admin").c_str(), 1);
        const fs::path tmp = dir / "scale-10000x12.sqlite.part";
        fs::remove(tmp);
        pid_t seed = Spawn({(kBin / "zafrel-seed").string(), "--db", tmp.string(), "--companies", "1", "--employees",
                            "10000", "--months", "12", "--last-month", "2024-12"},
                           dir / "seed.log");
        if (seed < 0 || Wait(seed) != 0) throw rtl::Exception("zafrel-seed failed; see " + (dir / "seed.log").string());
        fs::rename(tmp, db);  // only a finished database is kept
    }
    return db.string();
}

void SumQueryOverHttp(benchmark::State& state, const std::string& db) {
    std::unique_ptr<Rig> rig;
    try {
        rig = std::make_unique<Rig>(db);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        data::ProviderAnswer answer = rig->connection.RequestRows(rig->request);
        if (answer.Rows.size() != 1) {
            state.SkipWithError("the sum query did not answer one row");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

#ifdef ZAFREL_BENCH_HAS_APPSERVER
// The daemon's own dispatch and database behind a transport that sends each
// answer at once (TCP_NODELAY): what the daemon gives once its sockets do.
void SumQueryOverHttpImmediateSend(benchmark::State& state, const std::string& db) {
    appserver::ServiceSettings settings;
    settings.DatabaseUrl = db;
    std::unique_ptr<appserver::Service> service;
    try {
        service = std::make_unique<appserver::Service>(settings);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    appserver::Dispatcher dispatcher(*service);
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1u << 30);
    auto handle = [&](const httplib::Request& req, httplib::Response& res) {
        appserver::WireResponse r =
            dispatcher.Handle({req.method, req.path, req.get_header_value(remote::SessionHeader), req.body});
        res.status = r.Status;
        res.set_content(r.Body, "application/json; charset=utf-8");
    };
    server.Post("/call", handle);
    server.Post("/provider", handle);
    server.Get("/ping", handle);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::unique_ptr<Rig> rig;
        try {
            rig = std::make_unique<Rig>(db, "127.0.0.1:" + std::to_string(port));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        if (rig)
            for (auto _ : state) {
                data::ProviderAnswer answer = rig->connection.RequestRows(rig->request);
                if (answer.Rows.size() != 1) {
                    state.SkipWithError("the sum query did not answer one row");
                    break;
                }
                benchmark::DoNotOptimize(answer);
            }
    }
    server.stop();
    thread.join();
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
#endif

// The client's and the transport's share: the same request against a small
// in-process server that decodes it and answers one fixed row (no database).
void SumQueryOverHttpNoDatabase(benchmark::State& state) {
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1u << 30);
    server.Post("/provider", [](const httplib::Request& req, httplib::Response& res) {
        data::ProviderRequest r = remote::DecodeProviderRequest(req.body);
        data::ProviderAnswer a;
        a.Columns = {{"serper", data::ftFloat, 0, false}};
        a.Rows = {{Variant(static_cast<double>(r.Params.size()))}};
        res.set_content(remote::EncodeProviderAnswer(a), "application/json");
    });
    server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        remote::TSDCOMConnection connection;
        connection.ComputerName = "127.0.0.1:" + std::to_string(port);
        connection.Open();
        data::ProviderRequest request = SampleRequest();
        for (auto _ : state) benchmark::DoNotOptimize(connection.RequestRows(request));
    }
    server.stop();
    thread.join();
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The codec's share of one request as the transports run it: encode the
// request and the answer as text, decode both.
void SumQueryCodecOnly(benchmark::State& state) {
    data::ProviderRequest request = SampleRequest();
    data::ProviderAnswer answer;
    answer.Columns = {{"serper", data::ftFloat, 0, false}};
    answer.Rows = {{Variant(1234567.5)}};
    for (auto _ : state) {
        std::string req = remote::EncodeProviderRequest(request);
        data::ProviderRequest r = remote::DecodeProviderRequest(req);
        std::string ans = remote::EncodeProviderAnswer(answer);
        data::ProviderAnswer a = remote::DecodeProviderAnswer(ans);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(a);
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same through the JSON-value functions (a tree of the JSON library's
// per message), as the transports ran it before.
void SumQueryCodecJsonValues(benchmark::State& state) {
    data::ProviderRequest request = SampleRequest();
    data::ProviderAnswer answer;
    answer.Columns = {{"serper", data::ftFloat, 0, false}};
    answer.Rows = {{Variant(1234567.5)}};
    for (auto _ : state) {
        std::string req = remote::DumpJson(remote::ProviderRequestToJson(request));
        data::ProviderRequest r = remote::ProviderRequestFromJson(remote::ParseJson(req));
        std::string ans = remote::DumpJson(remote::ProviderAnswerToJson(answer));
        data::ProviderAnswer a = remote::ProviderAnswerFromJson(remote::ParseJson(ans));
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(a);
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A hostile body of 8 MB: nested empty arrays, or a flat array of them. The
// text decoder refuses both as it reads them; peak memory beside the time.
void HostileBody(benchmark::State& state) {
    const bool nested = state.range(0) == 1;
    std::string body;
    if (nested) {
        body = std::string(8u << 20, '[');
    } else {
        body.reserve(8u << 20);
        body = "{\"method\":\"M\",\"args\":[";
        while (body.size() < (8u << 20)) body += "[],";
        body += "[]]}";
    }
    long refused = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(remote::DecodeCallRequest(body));
        } catch (const rtl::EConvertError&) {
            ++refused;
        }
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SumQueryCodecOnly", SumQueryCodecOnly);
    benchmark::RegisterBenchmark("SumQueryCodecJsonValues", SumQueryCodecJsonValues);
    benchmark::RegisterBenchmark("HostileBody/flat", HostileBody)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HostileBody/nested", HostileBody)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SumQueryOverHttpNoDatabase", SumQueryOverHttpNoDatabase)->UseRealTime();
    if (fs::exists(kBin / "zafrel-appserver") && fs::exists(kBin / "zafrel-seed")) {
        try {
            const std::string sqlite = SqliteScaleDb();
            benchmark::RegisterBenchmark("SumQueryOverHttp/SQLite", SumQueryOverHttp, sqlite)->UseRealTime()->MinTime(2.0);
#ifdef ZAFREL_BENCH_HAS_APPSERVER
            benchmark::RegisterBenchmark("SumQueryOverHttpImmediateSend/SQLite", SumQueryOverHttpImmediateSend, sqlite)
                ->UseRealTime()
                ->MinTime(2.0);
#endif
        } catch (const std::exception& e) {
            std::cerr << "SQLite over HTTP left out: " << e.what() << "\n";
        }
        const std::string pg = Env("ZAFREL_BENCH_PG_URL", "");
        if (!pg.empty()) {
            benchmark::RegisterBenchmark("SumQueryOverHttp/PostgreSQL", SumQueryOverHttp, pg)->UseRealTime()->MinTime(2.0);
#ifdef ZAFREL_BENCH_HAS_APPSERVER
            benchmark::RegisterBenchmark("SumQueryOverHttpImmediateSend/PostgreSQL", SumQueryOverHttpImmediateSend, pg)
                ->UseRealTime()
                ->MinTime(2.0);
#endif
        }
    } else {
        std::cerr << "zafrel-appserver or zafrel-seed is not built: only the codec is measured\n";
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The connection against the real application server daemon, started here as
// a separate process over a small seeded SQLite database: what the module's
// start-up does over DCOM, end to end over a real socket.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "VariantCompare.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/ChildProcess.h"

using namespace remote;
using remote_test::ByRef;
using remote_test::SameVariant;
using rtl::Variant;

namespace remote_test {
// The definition is in HttpAppServerTest.cpp, which has to be linked in.
int ClosedPort();
}

namespace {

namespace fs = std::filesystem;

// ZAFREL_BUILD_DIR comes from the build as a macro, so the programs are looked for in the build
// tree and not on the PATH.
const fs::path kBin = fs::path(ZAFREL_BUILD_DIR) / "bin";

using testsupport::Spawn;
using testsupport::Wait;

// One daemon for the whole suite: seeding hashes keys, which takes a while.
class DaemonTest : public ::testing::Test {
protected:
    // Seeds the database, starts the daemon on a free port and polls until it answers. An early
    // return reports nothing by itself: ready_ stays false, and SetUp turns that into a skip or a
    // failure for each test.
    static void SetUpTestSuite() {
        // Either program may be absent. Without the daemon SetUp skips the tests; with only the
        // seeder absent they fail on ready_.
        if (!fs::exists(kBin / "zafrel-appserver") || !fs::exists(kBin / "zafrel-seed")) return;
        // The process id in the name keeps test runs that overlap from sharing a database.
        dir_ = fs::temp_directory_path() / ("zafrel-remote-daemon-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        const std::string db = (dir_ / "demo.sqlite").string();
        // Both keys are handed to the seeder through the environment, so they must be set before
        // it is spawned. They are the same constants the tests sign on with.
        setenv("ZAFREL_SEED_ADMIN_KEY", kAdminKey, 1);
        setenv("ZAFREL_SEED_CONSULTA_KEY", kConsultaKey, 1);
        pid_t seed = Spawn({(kBin / "zafrel-seed").string(), "--db", db, "--employees", "6", "--months", "2"},
                           dir_ / "seed.log");
        // The seeder has to end successfully before the daemon opens the same file.
        if (seed < 0 || Wait(seed) != 0) return;
        port_ = remote_test::ClosedPort();
        address_ = "127.0.0.1:" + std::to_string(port_);
        daemon_ = Spawn({(kBin / "zafrel-appserver").string(), "--db", db, "--listen", address_}, dir_ / "daemon.log");
        // Wait for the daemon to listen.
        for (int i = 0; i < 200 && daemon_ > 0; ++i) {
            try {
                // A temporary client per try, so no state from a failed attempt carries over.
                // Failures arrive as EOSError and lead to a 25 ms pause; 200 tries give the daemon
                // about 5 seconds, plus the time the pings take.
                HttpAppServer(address_, HttpTimeouts{500, 500, 500}).Ping();
                ready_ = true;
                break;
            } catch (const rtl::EOSError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
    }
    static void TearDownTestSuite() {
        if (daemon_ > 0) {
            // The daemon is stopped and reaped before the directory goes, because its database and
            // log are in there.
            kill(daemon_, SIGTERM);
            Wait(daemon_);
            daemon_ = -1;
        }
        // With an error code remove_all doesn't throw for a file it can't delete, so clean-up
        // can't fail the suite.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    void SetUp() override {
        if (!fs::exists(kBin / "zafrel-appserver")) GTEST_SKIP() << "zafrel-appserver is not built";
        // The shared daemon is checked before connecting, so a start that failed points to the log
        // instead of giving a connection error in each test.
        ASSERT_TRUE(ready_) << "the daemon did not start; see " << (dir_ / "daemon.log");
        // SetServerGUID is left unset, so the connection goes straight to this address without a
        // registry.
        connection.ComputerName = address_;
        connection.Open();
    }

    // ProgramLogin as the start-up calls it: request, empty answer, error text, all by reference.
    Variant Login(const char* user, const char* key, std::vector<Variant>& args) {
        // Replaces whatever args held. After the call args[1] carries the answer and args[2] the
        // error text, while the returned value is the result code: 0 for a sign-on, 1 for a wrong
        // key.
        args = {ByRef(rtl::VarArrayOf({Variant("login"), Variant(user), Variant(key), Variant("A"), Variant(int32_t(1)),
                                       Variant("VZafrel"), Variant("127.0.0.1"), Variant("DCOM")})),
                ByRef(rtl::VarArrayOf(std::vector<Variant>{})), ByRef(Variant(std::string()))};
        return connection.Call("ProgramLogin", args);
    }

    static constexpr const char* kAdminKey = "clave-admin-prueba";
    static constexpr const char* kConsultaKey = "clave-consulta-prueba";
    // The daemon's state is static because googletest makes a new fixture object for each test;
    // the connection below is not, so each test starts without a session.
    static inline fs::path dir_;
    static inline pid_t daemon_ = -1;
    static inline int port_ = 0;
    static inline std::string address_;
    static inline bool ready_ = false;
    TSDCOMConnection connection;
};

}  // namespace

TEST_F(DaemonTest, LoginFillsTheAnswerPassedByReferenceWithItsKinds) {
    std::vector<Variant> args;
    EXPECT_EQ(Login("admin", kAdminKey, args).AsInteger(), 0);
    const Variant& answer = args[1];
    // These are ASSERTs because the lines below index the array; a high bound of 13 means at least
    // 14 elements.
    ASSERT_TRUE(answer.IsArray());
    EXPECT_TRUE(answer.ByRef());
    ASSERT_GE(answer.HighBound(), 13);
    EXPECT_EQ(answer[0].AsString(), "SQLITE");
    EXPECT_EQ(answer[4].Type(), rtl::varBoolean);
    EXPECT_EQ(answer[7].AsString(), "1,2,3");
    EXPECT_EQ(answer[13].AsString(), "dd/MM/yyyy");
    // Element 14 is optional, so its type is checked only when the answer is long enough.
    if (answer.HighBound() >= 14) {
        EXPECT_EQ(answer[14].Type(), rtl::varSmallint);
    }
    EXPECT_EQ(args[2].AsString(), "");
}

TEST_F(DaemonTest, AWrongKeyIsResultOneWithTheServersText) {
    std::vector<Variant> args;
    // A refused sign-on is an ordinary result and not an exception, so callers have to look at the
    // code.
    EXPECT_EQ(Login("consulta", "no-es-la-clave", args).AsInteger(), 1);
    EXPECT_FALSE(args[2].AsString().empty());
}

TEST_F(DaemonTest, ProvidersNeedTheSessionAndAnswerTypedRows) {
    data::ProviderRequest request{"DtsGnEmpre",
                                  "select cod_empr, nom_empr, bmp_repo from gn_empre where cod_empr = :PSM_COD_EMPR",
                                  {{"PSM_COD_EMPR", data::ftSmallint, data::ptInput, Variant(int16_t(2))}}};
    // The very same request succeeds after the sign-on below, so the missing session is the only
    // reason for this error.
    EXPECT_THROW(connection.RequestRows(request), rtl::EDatabaseError);  // no session yet

    std::vector<Variant> args;
    ASSERT_EQ(Login("admin", kAdminKey, args).AsInteger(), 0);
    data::ProviderAnswer rows = connection.RequestRows(request);
    ASSERT_EQ(rows.Rows.size(), 1u);
    ASSERT_EQ(rows.Columns.size(), 3u);
    EXPECT_EQ(rows.Columns[0].DataType, data::ftSmallint);
    // The value must come back as a 16-bit integer, matching the column's type, and not merely as
    // an equal number.
    EXPECT_TRUE(SameVariant(rows.Rows[0][0], Variant(int16_t(2))));
    EXPECT_FALSE(rows.Rows[0][2].IsNull());  // the logo's bytes made it through

    std::vector<Variant> company = {ByRef(rtl::VarArrayOf({Variant(int32_t(2))}))};
    // There is no result to compare: the call passes if it doesn't throw within the session just
    // opened.
    connection.Call("AsignaEmpresa", company);
}

TEST_F(DaemonTest, WritesThroughAProviderAreRefusedAsDatabaseErrorsAndUnknownMethodsRaise) {
    std::vector<Variant> args;
    ASSERT_EQ(Login("admin", kAdminKey, args).AsInteger(), 0);
    EXPECT_THROW(connection.RequestRows(data::ProviderRequest{"DtsGnEmpre", "delete from gn_empre", {}}),
                 rtl::EDatabaseError);
    // Counting afterwards proves that the refused delete removed nothing: all 3 rows are still
    // there.
    EXPECT_EQ(connection.RequestRows(data::ProviderRequest{"DtsGnEmpre", "select count(*) from gn_empre", {}})
                  .Rows.at(0).at(0)
                  .AsInteger(),
              3);
    std::vector<Variant> none;
    try {
        connection.Call("NoExiste", none);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(e.Message().find("NoExiste"), std::string::npos) << e.Message();
    }
}

namespace {

// Gives an empty text when the file can't be opened, so a missing log shows up as a failed
// comparison and not as a crash.
std::string ReadFile(const fs::path& p) {
    std::string text;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Waits up to `seconds` for the child to end; its exit code, or -2 when it is still running.
int WaitFor(pid_t pid, double seconds) {
    // The steady clock isn't moved by changes to the system time. Fractions count: 0.5 becomes 500
    // ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs, and the loop goes on. A match also
        // reaps the child, so callers may wait again only after -2. A child ended by a signal has
        // no exit code and gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -2;
}

}  // namespace

// A stop request ends the texts still running: the client hears why, and the
// process is gone within a few seconds.
TEST_F(DaemonTest, AStopRequestEndsRunningQueriesAndTheProcess) {
    // Uses a daemon of its own, because stopping the shared one would break the tests that follow.
    // The seeded database is the same.
    const std::string address = "127.0.0.1:" + std::to_string(remote_test::ClosedPort());
    const pid_t pid = Spawn({(kBin / "zafrel-appserver").string(), "--db", (dir_ / "demo.sqlite").string(), "--listen",
                             address, "--query-seconds", "0"},
                            dir_ / "stop.log");
    ASSERT_GT(pid, 0);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        try {
            HttpAppServer(address, HttpTimeouts{500, 500, 500}).Ping();
            up = true;
        } catch (const rtl::EOSError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ASSERT_TRUE(up);
    // A plain string is enough, since the main thread reads it only after join. signedOn is polled
    // while the client still runs and therefore has to be atomic.
    std::string error = "no error";
    std::atomic<bool> signedOn{false};
    std::thread client([&] {
        try {
            HttpAppServer server(address);
            std::vector<Variant> args = {
                ByRef(rtl::VarArrayOf({Variant("login"), Variant("admin"), Variant(kAdminKey), Variant("A"),
                                       Variant(int32_t(1)), Variant("VZafrel"), Variant("127.0.0.1"), Variant("DCOM")})),
                ByRef(rtl::VarArrayOf(std::vector<Variant>{})), ByRef(Variant(std::string()))};
            server.Call("ProgramLogin", args);
            signedOn = true;
            // Counts up to two billion rows without needing a table, so it is still running when
            // the signal comes. Its failure is what fills error.
            server.RequestRows({"DtsPTemporal",
                                "select count(*) as n from (with recursive c(x) as (select 1 union all select x + 1 "
                                "from c where x < 2000000000) select x from c) t",
                                {}});
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    // The sign-on hashes a key, which takes a while on a busy machine; the query starts after it.
    for (int i = 0; i < 1000 && !signedOn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag is set just before the query is sent; the pause gives the request time to reach the
    // daemon and start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    // Comes before the join on purpose. If the daemon doesn't end by itself, SIGKILL closes its
    // socket, which releases the client from its request and lets the join return.
    const int code = WaitFor(pid, 5);
    if (code == -2) {
        kill(pid, SIGKILL);
        Wait(pid);
    }
    client.join();
    // Zero means an orderly exit; death by the signal itself would give -1.
    EXPECT_EQ(code, 0) << ReadFile(dir_ / "stop.log");
    EXPECT_NE(error.find("deteniendo"), std::string::npos) << error;
}

// Start-up failures name the file and say what is wrong with it.
TEST_F(DaemonTest, StartUpFailuresNameTheFileAndTheCause) {
    // This file exists and can be read but lacks SQLite's header, so its content causes the
    // failure. The other case fails earlier, because SQLite creates a missing file but not a
    // missing folder.
    const fs::path notDb = dir_ / "no-es-base.sqlite";
    {
        FILE* f = std::fopen(notDb.c_str(), "wb");
        std::fputs("esto no es una base de datos, solo un texto lo bastante largo para tener cabecera\n", f);
        std::fclose(f);
    }
    struct Case {
        fs::path Db;
        const char* Cause;
    };
    const Case cases[] = {
        {notDb, "no es una base de datos SQLite"},
        {dir_ / "no-existe" / "x.sqlite", "compruebe que la carpeta exista"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Db.string());
        const fs::path log = dir_ / "start.log";
        const pid_t pid = Spawn({(kBin / "zafrel-appserver").string(), "--db", c.Db.string(), "--listen",
                                 "127.0.0.1:" + std::to_string(remote_test::ClosedPort())},
                                log);
        ASSERT_GT(pid, 0);
        // The daemon should give up by itself. One that keeps running is killed and reaped, and
        // then fails the exit code check below because code is still -2.
        const int code = WaitFor(pid, 10);
        if (code == -2) {
            kill(pid, SIGKILL);
            Wait(pid);
        }
        EXPECT_EQ(code, 1);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("\"" + c.Db.string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(c.Cause), std::string::npos) << text;
    }
}

// The daemon against careless and hostile clients: broken HTTP framing, slow
// and idle connections, many connections from one address, bodies that would
// cost much to decode, client texts that run too long or answer too much, and
// a stop while texts run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "TestDatabases.h"
#include "appserver/Dispatcher.h"
#include "appserver/HttpDaemon.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

using namespace appserver;
using apptest::Backend;
using rtl::Variant;
using Clock = std::chrono::steady_clock;

namespace {

Variant ByRef(Variant v) {
    v.SetByRef(true);
    return v;
}

std::vector<Variant> LoginArgs() {
    return {ByRef(rtl::VarArrayOf({Variant("dato"), Variant("consulta"), Variant(apptest::kConsultKey), Variant("C"),
                                   Variant(int32_t(1)), Variant("VZafrel"), Variant("127.0.0.1"), Variant("HTTP")})),
            ByRef(rtl::VarArrayCreate(0, -1)), ByRef(Variant(std::string()))};
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A bare socket, from a loopback address of the test's choosing (all of 127/8 is loopback).
class Raw {
public:
    explicit Raw(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() { ::close(fd_); }
    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads one answer (head and the body its length names), or what came before the peer closed or `seconds` passed.
    std::string Answer(double seconds = 5) {
        const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (Clock::now() < until) {
            const size_t end = got_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                const size_t at = got_.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::stoul(got_.substr(at + 16));
                if (got_.size() >= end + 4 + length) {
                    std::string one = got_.substr(0, end + 4 + length);
                    got_.erase(0, end + 4 + length);
                    return one;
                }
            }
            if (!ReadSome(until)) break;
        }
        return std::exchange(got_, std::string());
    }
    // True when the peer ends the connection within `seconds`.
    bool Closes(double seconds) {
        const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
        return false;
    }

private:
    bool ReadSome(Clock::time_point until) {
        pollfd p{fd_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
        char buf[16384];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string got_;
};

int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

const std::string kPing = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";

class HostileTest : public apptest::BackendTest {
protected:
    void Configure(ServiceSettings& s) override {
        s.QuerySeconds = 1;
        s.MaxAnswerBytes = 1u << 20;
    }
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        DaemonSettings d;
        d.Port = 0;
        d.Threads = 4;
        d.MaxBodyBytes = 64 * 1024;
        d.MaxPerAddress = 8;
        d.IdleSeconds = 3;
        d.HeadSeconds = 1;
        d.MinBodyBytesPerSecond = 64 * 1024;
        d.Log = [](const std::string&) {};
        daemon = std::make_unique<HttpDaemon>(*service_, d);
        daemon->Start();
        address = "127.0.0.1:" + std::to_string(daemon->Port());
    }
    void TearDown() override {
        if (daemon) daemon->Stop();
    }
    static void Login(remote::HttpAppServer& client) {
        auto args = LoginArgs();
        EXPECT_EQ(client.Call("ProgramLogin", args).AsInteger(), 0) << args[2].AsString();
    }

    std::unique_ptr<HttpDaemon> daemon;
    std::string address;
};

// Faulty framing is answered at once, and the connection then ends, so the
// rest of a broken request is never read as another one.
TEST_P(HostileTest, BrokenFramingIsAnsweredAtOnceAndEndsTheConnection) {
    struct Case {
        const char* Name;
        std::string Request;
        int Status;
    };
    const std::string post = "POST /call HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"a length of 10^15", post + "Content-Length: 1000000000000000\r\n\r\n{}", 413},
        {"a length of 2^64", post + "Content-Length: 18446744073709551616\r\n\r\n{}", 413},
        {"a negative length", post + "Content-Length: -5\r\n\r\n{}", 400},
        {"no length", post + "\r\n{}", 411},
        {"two lengths that differ", post + "Content-Length: 2\r\nContent-Length: 5\r\n\r\n{}", 400},
        {"a length past the bound", post + "Content-Length: 70000\r\n\r\n{", 413},
        {"a request line that is no HTTP", "\x01\x02 garbage \xff\r\nHost: x\r\n\r\n" + kPing, 400},
        {"a head line without a colon", "GET /ping HTTP/1.1\r\nno colon here\r\n\r\n" + kPing, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Raw raw(daemon->Port());
        ASSERT_TRUE(raw.Connected());
        const auto t0 = Clock::now();
        raw.Send(c.Request);
        const std::string answer = raw.Answer(3);
        EXPECT_EQ(StatusOf(answer), c.Status) << answer;
        EXPECT_LT(SecondsSince(t0), 1.0);
        // Whatever follows on that connection is not answered.
        raw.Send(kPing);
        EXPECT_TRUE(raw.Closes(2));
    }
}

TEST_P(HostileTest, RangeHeadersAreIgnoredAndKeptAliveConnectionsServeTheNextRequest) {
    Raw raw(daemon->Port());
    raw.Send("GET /ping HTTP/1.1\r\nHost: x\r\nRange: bytes=0-3,5-8\r\n\r\n");
    const std::string first = raw.Answer();
    EXPECT_EQ(StatusOf(first), 200) << first;
    EXPECT_NE(first.find("Content-Type: application/json"), std::string::npos) << first;
    EXPECT_NE(first.find("\"server\":\"zafrel-appserver\""), std::string::npos) << first;
    raw.Send(kPing);
    EXPECT_EQ(StatusOf(raw.Answer()), 200);
}

// Slow senders, idle sockets and half-sent heads hold no thread: /ping still
// answers while they are open. A head or body that is late ends its connection.
TEST_P(HostileTest, SlowAndIdleConnectionsHoldNothingAndLateOnesAreClosed) {
    std::vector<std::unique_ptr<Raw>> held;
    // Eight addresses of six connections each: idle, a head begun, a body begun.
    for (int a = 0; a < 8; ++a) {
        const std::string from = "127.0.2." + std::to_string(a + 1);
        for (int i = 0; i < 6; ++i) {
            auto r = std::make_unique<Raw>(daemon->Port(), from.c_str());
            ASSERT_TRUE(r->Connected());
            if (i % 3 == 1) r->Send("POST /call HTTP/1.1\r\nHo");
            if (i % 3 == 2) r->Send("POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n[");
            held.push_back(std::move(r));
        }
    }
    for (int i = 0; i < 3; ++i) {
        Raw ping(daemon->Port());
        const auto t0 = Clock::now();
        ping.Send(kPing);
        EXPECT_EQ(StatusOf(ping.Answer(2)), 200);
        EXPECT_LT(SecondsSince(t0), 1.0);
    }
    // The head deadline (1 s) and the body deadline (1 s plus its length at 64 KB/s) pass.
    for (size_t i = 0; i < held.size(); ++i) {
        if (i % 3 == 0) continue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(held[i]->Closes(4));
    }
    // A body trickled a byte at a time ends too, by its own deadline.
    Raw drip(daemon->Port());
    drip.Send("POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n");
    const auto t0 = Clock::now();
    bool closed = false;
    while (!closed && SecondsSince(t0) < 5) {
        drip.Send("[");
        closed = drip.Closes(0.3);
    }
    EXPECT_TRUE(closed);
    // An idle kept-alive connection is closed after the idle time (3 s).
    Raw idle(daemon->Port());
    idle.Send(kPing);
    EXPECT_EQ(StatusOf(idle.Answer()), 200);
    EXPECT_TRUE(idle.Closes(5));
}

TEST_P(HostileTest, ConnectionsFromOneAddressAreCapped) {
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<Raw>(daemon->Port(), "127.0.3.1"));
    // The ninth from that address is closed at once; another address is served.
    Raw extra(daemon->Port(), "127.0.3.1");
    extra.Send(kPing);
    EXPECT_EQ(StatusOf(extra.Answer(2)), 0);
    Raw other(daemon->Port(), "127.0.3.2");
    other.Send(kPing);
    EXPECT_EQ(StatusOf(other.Answer(2)), 200);
    held.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Raw again(daemon->Port(), "127.0.3.1");
    again.Send(kPing);
    EXPECT_EQ(StatusOf(again.Answer(2)), 200);
}

// A body that would cost much to decode is refused unread without a session.
TEST_P(HostileTest, CallsWithoutASessionAreRefusedBeforeTheirArgumentsAreRead) {
    Dispatcher& d = daemon->GetDispatcher();
    const std::string nested = std::string(30000, '[') + std::string(30000, ']');
    struct Case {
        const char* Name;
        std::string Body;
        int Status;
    };
    const Case cases[] = {
        {"nested arrays for a method", "{\"args\":[" + nested + "],\"method\":\"AsignaEmpresa\"}", 401},
        {"no method at all", "{\"args\":[" + nested + "]}", 401},
        {"an escaped sign-on name", "{\"method\":\"Program\\u004cogin\",\"args\":[]}", 401},
        {"a sign-on nested too deep", "{\"method\":\"ProgramLogin\",\"args\":[" + nested + "]}", 400},
        {"no JSON object", nested, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WireResponse r = d.Handle({"POST", "/call", "", c.Body});
        EXPECT_EQ(r.Status, c.Status) << r.Body;
    }
    WireResponse rows = d.Handle({"POST", "/provider", "", "{\"provider\":" + nested + "}"});
    EXPECT_EQ(rows.Status, 401) << rows.Body;
    // The method is read past any arguments, in either order.
    EXPECT_EQ(CallMethodOf("{\"args\":[[{\"a\":\"]}\\\"\"}]], \"method\" : \"ProgramLogin\"}"), "ProgramLogin");
    EXPECT_EQ(CallMethodOf("{\"method\":\"AsignaEmpresa\",\"args\":[1]}"), "AsignaEmpresa");
    EXPECT_EQ(CallMethodOf("{\"args\":[1,"), "");
}

// Client texts end past the time limit and the answer bound with a message
// that says what to do; the connection serves the next request.
TEST_P(HostileTest, LongAndLargeClientTextsEndWithAClearError) {
    remote::HttpAppServer client(address);
    Login(client);
    const bool pg = GetParam() == Backend::Postgres;
    const std::string endless =
        "select count(*) as n from (with recursive c(x) as (select 1 union all select x + 1 from c where x < "
        "2000000000) select x from c) t";
    struct Case {
        const char* Name;
        std::string Text;
        const char* Says;
    };
    const Case cases[] = {
        {"a count that never ends", endless, "tiempo máximo de 1 s"},
        {"one value past the bound", pg ? "select lpad('x', 2000000, 'y') as x" : "select hex(printf('%900000d', 1)) as x",
         "tamaño máximo de 1 MB"},
        {"many rows past the bound",
         "select x, 'abcdefghijklmnopqrstuvwxyz' as t from (with recursive c(x) as (select 1 union all select x + 1 "
         "from c where x < 100000) select x from c) t",
         "tamaño máximo de 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto t0 = Clock::now();
        try {
            client.RequestRows({"DtsPTemporal", c.Text, {}});
            ADD_FAILURE() << "no error";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("vuelva a intentarlo"), std::string::npos) << e.what();
        }
        EXPECT_LT(SecondsSince(t0), 10.0);
        auto ok = client.RequestRows({"DtsPTemporal", "select 1 as uno", {}});
        ASSERT_EQ(ok.Rows.size(), 1u);
    }
}

// A text that waits for a lock another session holds ends at the time limit
// too (PostgreSQL's lock_timeout; SQLite readers never wait for a writer).
TEST_P(HostileTest, ATextWaitingForALockEndsAtTheTimeLimit) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite readers take no locks a writer holds";
    auto holder = service_->OpenDb();
    holder->Begin();
    holder->Execute("LOCK TABLE nm_entid IN ACCESS EXCLUSIVE MODE", {});
    remote::HttpAppServer client(address);
    Login(client);
    const auto t0 = Clock::now();
    try {
        client.RequestRows({"DtsPTemporal", "select count(*) as n from nm_entid", {}});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("tiempo máximo de 1 s"), std::string::npos) << e.what();
    }
    EXPECT_LT(SecondsSince(t0), 10.0);
    holder->Rollback();
    EXPECT_EQ(client.RequestRows({"DtsPTemporal", "select count(*) as n from nm_entid", {}}).Rows.size(), 1u);
}

// A stop ends the texts still running: each client gets an error and the
// daemon is down within a few seconds.
TEST_P(HostileTest, StopEndsRunningTextsAndAnswersThem) {
    // The fixture's service has a 1 s limit; this one has none.
    ServiceSettings s;
    s.DatabaseUrl = db_->Url();
    s.QuerySeconds = 0;
    Service service(s);
    DaemonSettings d;
    d.Port = 0;
    d.Threads = 4;
    d.Log = [](const std::string&) {};
    daemon->Stop();
    daemon = std::make_unique<HttpDaemon>(service, d);
    daemon->Start();
    const std::string at = "127.0.0.1:" + std::to_string(daemon->Port());
    std::vector<std::thread> clients;
    std::vector<std::string> errors(3);
    std::atomic<int> signedOn{0};
    for (int i = 0; i < 3; ++i)
        clients.emplace_back([&, i] {
            try {
                remote::HttpAppServer client(at);
                Login(client);
                ++signedOn;
                client.RequestRows({"DtsPTemporal",
                                    "select count(*) as n from (with recursive c(x) as (select 1 union all select "
                                    "x + 1 from c where x < 2000000000) select x from c) t",
                                    {}});
                errors[i] = "no error";
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (int i = 0; i < 1000 && signedOn < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = Clock::now();
    daemon->Stop();
    EXPECT_LT(SecondsSince(t0), 5.0);
    for (auto& t : clients) t.join();
    for (const auto& e : errors) EXPECT_NE(e.find("deteniendo"), std::string::npos) << e;
    daemon.reset();
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         apptest::BackendName);

}  // namespace

namespace {

// A fault of the file or the machine says what happened and what to do, with
// the engine's own text after it.
TEST(DatabaseFaults, AFullDatabaseSaysSoAndWhatToDo) {
    apptest::ScratchDatabase scratch(Backend::Sqlite);
    auto db = OpenDatabase(scratch.Url());
    db->ExecuteScript("CREATE TABLE relleno (t TEXT); PRAGMA max_page_count = 20;");
    try {
        for (int i = 0; i < 1000; ++i)
            db->Execute("INSERT INTO relleno VALUES (:t)", {Param("t", Variant(std::string(4000, 'x')))});
        ADD_FAILURE() << "the database never filled";
    } catch (const rtl::EDatabaseError& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.find("La base de datos SQLite"), 0u) << m;
        EXPECT_NE(m.find("el disco del servidor está lleno: libere espacio"), std::string::npos) << m;
        EXPECT_NE(m.find("Detalle: database or disk is full"), std::string::npos) << m;
    }
}

}  // namespace

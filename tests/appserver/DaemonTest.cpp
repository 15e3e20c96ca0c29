// The daemon: dispatch tested on plain values, one loopback test through the
// HTTP client, the load test, and the local server object.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestDatabases.h"
#include "appserver/Dispatcher.h"
#include "appserver/HttpDaemon.h"
#include "appserver/LocalServerObject.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

using namespace appserver;
using apptest::Backend;
using rtl::Variant;

namespace {

// Takes its argument by value, so the flag is set on a copy and a temporary can fill a
// by-reference slot.
Variant ByRef(Variant v) {
    v.SetByRef(true);
    return v;
}

// Builds the three by-reference arguments of ProgramLogin: an array of eight input values, an
// empty array (bounds 0 to -1) that comes back filled, and an empty string. After a call the tests
// read the results from index 1 and show index 2 as the failure text, so the order matters.
std::vector<Variant> LoginArgs(const std::string& user, const std::string& key, int company) {
    return {ByRef(rtl::VarArrayOf({Variant("dato"), Variant(user), Variant(key), Variant("C"), Variant(int32_t(company)),
                                   Variant("VZafrel"), Variant("127.0.0.1"), Variant("HTTP")})),
            ByRef(rtl::VarArrayCreate(0, -1)), ByRef(Variant(std::string()))};
}

std::string LoginBody(const std::string& key) {
    remote::CallRequest r{"ProgramLogin", LoginArgs("consulta", key, 1)};
    return remote::DumpJson(remote::CallRequestToJson(r));
}

// Runs the dispatcher in-process on plain request values, with no socket, so a failure here lies
// in the dispatch and not in the transport.
class DispatchTest : public apptest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to
        // check for it before it touches service_.
        if (IsSkipped()) return;
        DispatcherSettings ds;
        // A limit of 65536 bytes, low enough that the 70 * 1024 = 71680 byte body in the bad
        // request cases goes over it.
        ds.MaxBodyBytes = 64 * 1024;
        dispatcher = std::make_unique<Dispatcher>(*service_, ds);
    }
    // An empty token stands for a request without a session, which is how a sign-on is sent.
    WireResponse Post(const std::string& path, const std::string& body, const std::string& token = "") {
        return dispatcher->Handle({"POST", path, token, body});
    }
    // Uses EXPECT because ASSERT needs a function returning void. After a bad status the code
    // therefore still goes on to parse the body.
    std::string Login() {
        WireResponse r = Post("/call", LoginBody(apptest::kConsultKey));
        EXPECT_EQ(r.Status, 200) << r.Body;
        return remote::CallAnswerFromJson(remote::ParseJson(r.Body)).Session;
    }
    std::unique_ptr<Dispatcher> dispatcher;
};

TEST_P(DispatchTest, LoginGivesATokenThatLaterRequestsCarry) {
    WireResponse r = Post("/call", LoginBody(apptest::kConsultKey));
    ASSERT_EQ(r.Status, 200) << r.Body;
    remote::CallAnswer answer = remote::CallAnswerFromJson(remote::ParseJson(r.Body));
    EXPECT_EQ(answer.Result.AsInteger(), 0);
    ASSERT_EQ(answer.Session.size(), 64u);
    EXPECT_EQ(dispatcher->SessionCount(), 1u);
    // The whole answer body and the log line are searched, so an echo of the key in any field
    // would be caught, not just in the one that carried it in.
    EXPECT_EQ(r.Body.find(apptest::kConsultKey), std::string::npos) << "the key does not travel back";
    EXPECT_EQ(r.LogLine.find(apptest::kConsultKey), std::string::npos);
    EXPECT_EQ(r.LogLine.find("10.0.0.7"), std::string::npos);
    // Without this flag the test would pass when the answer held no by-reference argument 1, since
    // the loop would then check nothing.
    bool sawAnswer = false;
    // By-reference results come back as pairs of argument position and value. Position 1 is the
    // array that LoginArgs sent empty.
    for (auto& [index, value] : answer.ByRefArgs)
        if (index == 1) {
            sawAnswer = true;
            EXPECT_EQ(value.HighBound(), 15);
            // The companies open to this user. Switching to company 2 below works, while the next
            // test is refused company 3.
            EXPECT_EQ(value[7].AsString(), "1,2");
        }
    EXPECT_TRUE(sawAnswer);

    // The sign-on was for company 1. This call and the row request after it carry only the token,
    // so they succeed only if the session was kept between requests.
    remote::CallRequest company{"AsignaEmpresa", {ByRef(rtl::VarArrayOf({Variant(int32_t(2))}))}};
    WireResponse c = Post("/call", remote::DumpJson(remote::CallRequestToJson(company)), answer.Session);
    EXPECT_EQ(c.Status, 200) << c.Body;
    data::ProviderRequest rows{"DtsGnEmpre", "", {Param("PSM_COD_EMPR", int16_t(2), data::ftSmallint)}};
    WireResponse p = Post("/provider", remote::DumpJson(remote::ProviderRequestToJson(rows)), answer.Session);
    ASSERT_EQ(p.Status, 200) << p.Body;
    data::ProviderAnswer a = remote::ProviderAnswerFromJson(remote::ParseJson(p.Body));
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Rows[0][1].AsString(), "COMVALLE");
    EXPECT_NE(p.LogLine.find("provider=DtsGnEmpre"), std::string::npos);
}

// Each kind of bad request must give its own HTTP status and a body that parses as an error answer
// with a message, also when the request itself could not be parsed.
TEST_P(DispatchTest, BadRequestsGetAClearJsonError) {
    // One session serves all the cases, so a refused request must not end it: later cases still
    // expect 404 or 500 with this token, not 401.
    const std::string token = Login();
    remote::CallRequest unknown{"NoExiste", {}};
    remote::CallRequest outside{"AsignaEmpresa", {ByRef(rtl::VarArrayOf({Variant(int32_t(3))}))}};
    data::ProviderRequest write{"DtsPTemporal", "delete from nm_autol", {}};
    // Class is the expected exception class in the error answer. A null Class means that only the
    // status and the message are checked.
    struct Case {
        const char* What;
        std::string Path, Body, Token;
        int Status;
        const char* Class;
    };
    // The same AsignaEmpresa body appears three times and only the token differs: none gives 401,
    // an unknown one gives 401, and a valid one gets past the session check and fails on the
    // rights with 500.
    const Case cases[] = {
        {"malformed JSON", "/call", "{\"method\": \"ProgramLogin\", ", token, 400, "EConvertError"},
        {"wrong layout", "/call", "{\"args\": 5}", token, 400, "EConvertError"},
        {"unknown method", "/call", remote::DumpJson(remote::CallRequestToJson(unknown)), token, 404, nullptr},
        {"no session", "/call", remote::DumpJson(remote::CallRequestToJson(outside)), "", 401, "EDatabaseError"},
        {"unknown session", "/call", remote::DumpJson(remote::CallRequestToJson(outside)), "abc", 401, "EDatabaseError"},
        {"outside the rights", "/call", remote::DumpJson(remote::CallRequestToJson(outside)), token, 500, "Exception"},
        {"provider without session", "/provider", remote::DumpJson(remote::ProviderRequestToJson(write)), "", 401,
         "EDatabaseError"},
        {"provider write", "/provider", remote::DumpJson(remote::ProviderRequestToJson(write)), token, 500, "EDatabaseError"},
        {"oversized body", "/call", std::string(70 * 1024, ' '), token, 413, nullptr},
        {"unknown path", "/nada", "{}", token, 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WireResponse r = Post(c.Path, c.Body, c.Token);
        EXPECT_EQ(r.Status, c.Status) << r.Body;
        remote::Json j = remote::ParseJson(r.Body);
        ASSERT_TRUE(remote::IsErrorAnswer(j)) << r.Body;
        remote::ErrorAnswer e = remote::ErrorAnswerFromJson(j);
        EXPECT_FALSE(e.Message.empty());
        if (c.Class) {
            EXPECT_EQ(e.Class, c.Class);
        }
    }
    // An error answer alone does not prove that the delete was stopped, so the table itself is
    // read to see that its rows are still there.
    auto db = service_->OpenDb();
    EXPECT_GT(db->Query("SELECT COUNT(*) FROM nm_autol", {}).Rows[0][0].AsInteger(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DispatchTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

// Starts a real daemon on the loopback interface for each test, so requests pass through sockets,
// HTTP parsing and worker threads.
class LoopbackTest : public apptest::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        DaemonSettings d;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is known only once the daemon has started, which is why the address is built
        // after Start.
        d.Port = 0;
        d.Threads = 12;
        // The callback captures this and appends to a vector that the test body also reads, so
        // both sides take logMutex.
        d.Log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        daemon = std::make_unique<HttpDaemon>(*service_, d);
        daemon->Start();
        address = "127.0.0.1:" + std::to_string(daemon->Port());
    }
    void TearDown() override {
        // Stops the daemon while the fixture is still whole. Members are destroyed in reverse
        // order, so log and logMutex would go before daemon, and a late log call would use dead
        // objects. The pointer is null when the test was skipped.
        if (daemon) daemon->Stop();
    }
    std::unique_ptr<HttpDaemon> daemon;
    std::string address;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_P(LoopbackTest, HttpClientSignsOnAndReadsRows) {
    remote::HttpAppServer client(address);
    auto args = LoginArgs("consulta", apptest::kConsultKey, 1);
    // The client writes by-reference results back into args, so the checks below read the server's
    // answer from the same vector.
    ASSERT_EQ(client.Call("ProgramLogin", args).AsInteger(), 0) << args[2].AsString();
    EXPECT_EQ(args[1][0].AsString(), GetParam() == Backend::Sqlite ? "SQLITE" : "PG");
    // JSON has a single number type, so this checks that the wire format carries the variant type
    // along with the value.
    EXPECT_EQ(args[1][14].Type(), rtl::varSmallint);
    data::ProviderRequest r{"DtsPEntidPension", "",
                            {Param("pcodempr", int16_t(1), data::ftSmallint), Param("pcodenti", int16_t(20), data::ftSmallint)}};
    auto a = client.RequestRows(r);
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Rows[0][1].AsString(), "Pensiones Cordillera");
    data::ProviderRequest write{"DtsPTemporal", "update gn_empre set nom_empr = 'x'", {}};
    // The server's error has to surface in the client as an exception of the matching class, not
    // as an empty row set.
    EXPECT_THROW(client.RequestRows(write), rtl::EDatabaseError);
    std::vector<Variant> none;
    EXPECT_THROW(client.Call("Inventado", none), rtl::Exception);
    std::lock_guard lock(logMutex);
    // Four requests were made above: the sign-on, two row requests and the unknown method.
    ASSERT_GE(log.size(), 4u);
    for (const auto& line : log) EXPECT_EQ(line.find(apptest::kConsultKey), std::string::npos) << line;
}

TEST_P(LoopbackTest, EightClientsTwoThousandRequestsEachAllAnswered) {
    constexpr int kClients = 8, kRequests = 2000;
    // The expected answers, computed in-process.
    auto db = service_->OpenDb();
    auto entities = db->Query("SELECT cod_enti, nom_enti FROM nm_entid WHERE cod_empr = 1 AND cod_sucu = 0 AND tip_enti = 'AFP' "
                              "ORDER BY cod_enti",
                              {});
    // The threads pick rows with a modulo of 5, so this count has to hold before they start.
    ASSERT_EQ(entities.Rows.size(), 5u);
    std::atomic<int> answered{0}, wrong{0};
    std::atomic<bool> failed{false};
    // One deadline shared by all clients. A slow daemon makes the loops end early, and the final
    // count then falls short of 8 * 2000 = 16000 and fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it. The other locals are captured
    // by reference, which holds because they outlive the join below.
    for (int t = 0; t < kClients; ++t)
        threads.emplace_back([&, t] {
            try {
                remote::HttpAppServer client(address);
                auto args = LoginArgs("consulta", apptest::kConsultKey, 1);
                if (client.Call("ProgramLogin", args).AsInteger() != 0) {
                    failed = true;
                    return;
                }
                for (int i = 0; i < kRequests && std::chrono::steady_clock::now() < deadline; ++i) {
                    // Shifts the sequence per client, so neighbours ask for different rows at the
                    // same step: at i = 4 client 0 reads row 4 and client 3 reads row 2. An answer
                    // delivered to the wrong client then shows up as wrong.
                    const auto& e = entities.Rows[static_cast<size_t>((i + t) % 5)];
                    data::ProviderRequest r{"DtsPEntidPension", "",
                                            {Param("pcodempr", int16_t(1), data::ftSmallint),
                                             Param("pcodenti", int16_t(e[0].AsInteger()), data::ftSmallint)}};
                    auto a = client.RequestRows(r);
                    if (a.Rows.size() == 1 && a.Rows[0][1].AsString() == e[1].AsString())
                        ++answered;
                    else
                        ++wrong;
                }
            } catch (const std::exception&) {
                // An exception leaving a thread function would terminate the whole test program,
                // so it is turned into a flag that is checked after the join.
                failed = true;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered.load(), kClients * kRequests) << "every request answered before the deadline";
    // Each client ended its session as it went (as the module does when it unloads).
    EXPECT_EQ(daemon->GetDispatcher().SessionCount(), 0u);
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A bare socket to the daemon, to send a request in the pieces a test chooses.
class RawClient {
public:
    // A constructor cannot use ASSERT, so the outcome of connect is stored and the test checks it
    // through Connected.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which would kill the test program. A failed ASSERT here returns from Send only, and the
    // calling test carries on.
    void Send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    // Reads until `text` has arrived `times` times, the peer closes, or five seconds pass.
    std::string ReadUntil(const std::string& text, size_t times = 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Counts over everything received since the connection opened, so text split across two
        // reads is still found and answers seen by an earlier call count again.
        while (Count(got_, text) < times && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Waits in slices of 100 ms so that the five second limit is checked again even when
            // nothing arrives.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got_.append(buf, static_cast<size_t>(n));
        }
        return got_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string got_;
};

// Requests that reach the daemon in unusual pieces: several in one write,
// a body sent only once the daemon asks for it, a request split by pauses.
TEST_P(LoopbackTest, RequestsInAnyPiecesGetWholeAnswers) {
    const std::string ping = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string body = "{\"method\":\"Inventado\",\"args\":[]}";
    // Ends without the blank line that closes the headers, so a case can add an Expect header
    // first or close the head at once. The body is 32 bytes long, and the length is computed so
    // that both stay in step.
    const std::string head = "POST /call HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n";
    struct Case {
        const char* Name;
        std::vector<std::string> Pieces;  // sent one by one, a pause between them
        std::string WaitBetween;          // what must arrive before the next piece goes
        std::string Expect;               // in the answers, `Times` times
        size_t Times;
    };
    const Case cases[] = {
        {"three requests in one write", {ping + ping + ping}, "", "\"server\":\"zafrel-appserver\"", 3},
        // A call other than the sign-on without a session: refused once the whole body is in.
        {"body after 100 Continue", {head + "Expect: 100-continue\r\n\r\n", body}, "100 Continue", "HTTP/1.1 401", 1},
        {"head and body apart", {head + "\r\n", body}, "", "HTTP/1.1 401", 1},
        {"head split mid-line", {"POST /call HT", "TP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body}, "", "HTTP/1.1 401", 1},
        {"answer then the next request", {ping, ping}, "zafrel-appserver", "\"server\":\"zafrel-appserver\"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawClient client(daemon->Port());
        ASSERT_TRUE(client.Connected());
        for (size_t i = 0; i < c.Pieces.size(); ++i) {
            // With a text to wait for, the next piece goes only after the daemon has answered.
            // Otherwise a pause of 30 ms gives the daemon time to read the first piece on its own.
            if (i > 0 && !c.WaitBetween.empty())
                ASSERT_NE(client.ReadUntil(c.WaitBetween).find(c.WaitBetween), std::string::npos);
            else if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            client.Send(c.Pieces[i]);
        }
        const std::string got = client.ReadUntil(c.Expect, c.Times);
        EXPECT_EQ(Count(got, c.Expect), c.Times) << got;
        // Counts final status lines as well, so a fragment answered as a request of its own would
        // show as a surplus. The interim "HTTP/1.1 100" line matches neither pattern and is left
        // out.
        EXPECT_EQ(Count(got, "HTTP/1.1 2") + Count(got, "HTTP/1.1 4"), c.Times) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LoopbackTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

// Inherits the running daemon, because the HTTP case needs its address.
class LocalObjectTest : public LoopbackTest {};

TEST_P(LocalObjectTest, SetAppserverDirectsTheObjectLocallyOrOverHttp) {
    remote::ClassRegistry registry;
    RegisterLocalServerObject(registry);
    EXPECT_THROW(registry.Create(kLocalServerClassId, kLocalServerProgId, "0000000000000000"), rtl::EOSError);
    struct Case {
        const char* Protocol;
        std::string Address;
    };
    // The meaning of the address depends on the protocol: a database URL for LOCAL, the daemon's
    // host and port for HTTP. Everything after that is the same for both.
    const Case cases[] = {{"LOCAL", db_->Url()}, {"HTTP", address}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Protocol);
        // A new object for each protocol, since the first call must fail for want of a
        // Set_Appserver.
        auto object = registry.Create(kLocalServerClassId, kLocalServerProgId, kLocalServerPublicKeyToken);
        std::vector<Variant> early = LoginArgs("consulta", apptest::kConsultKey, 1);
        EXPECT_THROW(object->Call("ProgramLogin", early), rtl::Exception) << "not directed anywhere yet";
        std::vector<Variant> set = {Variant(c.Protocol), ByRef(Variant(c.Address))};
        object->Call("Set_Appserver", set);
        // Fresh arguments, so nothing the refused call may have written into its by-reference
        // slots reaches this one.
        auto args = LoginArgs("consulta", apptest::kConsultKey, 1);
        ASSERT_EQ(object->Call("ProgramLogin", args).AsInteger(), 0) << args[2].AsString();
        data::ProviderRequest r{"DtsGnEmpre", "", {Param("PSM_COD_EMPR", int16_t(1), data::ftSmallint)}};
        // at(0) throws on an empty row set, which fails the test cleanly where plain indexing
        // would be undefined behaviour.
        EXPECT_EQ(object->RequestRows(r).Rows.at(0)[1].AsString(), "INDANDINAS");
    }
    auto object = CreateLocalServerObject();
    // A protocol other than the two above has to be refused by Set_Appserver itself, before any
    // sign-on.
    std::vector<Variant> bad = {Variant("DCOM"), ByRef(Variant("x"))};
    EXPECT_THROW(object->Call("Set_Appserver", bad), rtl::Exception);
    ResetLocalServices();
}

INSTANTIATE_TEST_SUITE_P(Backends, LocalObjectTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

}  // namespace

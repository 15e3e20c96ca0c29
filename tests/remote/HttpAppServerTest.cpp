/*
 * Drives HttpAppServer over real sockets against LoopbackServer, a test daemon in which the method
 * or provider name picks the behaviour to provoke. The tests keep three kinds of failure apart:
 * errors raised by a server method come back as their own class, failed providers as
 * EDatabaseError, and trouble on the way as EOSError naming the address. They also hold the client
 * to reusing one connection and to carrying the session from one request to the next. Address
 * parsing and time-out settings are tested on their own, without a daemon.
 */
#include "tests/support/ErrorText.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/remote/SDCOMConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "VariantCompare.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/ChildProcess.h"

using namespace remote;
using remote_test::ByRef;
using remote_test::LoopbackServer;
using remote_test::SameVariant;
using rtl::Variant;

namespace remote_test {

// The other test files declare this function themselves instead of including a header, so a change
// to its name or parameters has to be made there too. Some callers need a port where connecting is
// refused, others hand it to a daemon they start.
int ClosedPort() { return testsupport::FreeLoopbackPort(); }

}  // namespace remote_test

namespace {

class HttpAppServerTest : public ::testing::Test {
protected:
    // A new daemon for each test, so its request and connection counters start at zero.
    LoopbackServer daemon;
};

using testsupport::MessageOf;

}  // namespace

TEST(ServerAddressTest, ParsesHostsPortsAndDefaults) {
    struct Case {
        const char* Text;
        const char* Host;
        int Port;
        const char* Canonical;
    };
    // Text() gives the canonical form, with the port always written out. An IPv6 host needs
    // brackets to carry a port: "fe80::1" has several colons and no brackets, so it is taken whole
    // as the host, gets the default 8211 and is written "[fe80::1]:8211".
    const Case cases[] = {
        {"", "127.0.0.1", 8211, "127.0.0.1:8211"},
        {"servidor", "servidor", 8211, "servidor:8211"},
        {" servidor:9000 ", "servidor", 9000, "servidor:9000"},
        {"10.0.0.5:1", "10.0.0.5", 1, "10.0.0.5:1"},
        {"[::1]:8300", "::1", 8300, "[::1]:8300"},
        {"[::1]", "::1", 8211, "[::1]:8211"},
        {"fe80::1", "fe80::1", 8211, "[fe80::1]:8211"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        ServerAddress a = ServerAddress::Parse(c.Text);
        EXPECT_EQ(a.Host, c.Host);
        EXPECT_EQ(a.Port, c.Port);
        EXPECT_EQ(a.Text(), c.Canonical);
    }
    // A colon demands a port from 1 to 65535 made of digits only, and a host must stand before it.
    // So 0 and 65536 fail just outside the range, "80x" for its tail, and "[::1]x" for text after
    // the bracket.
    for (const char* bad : {"host:", "host:0", "host:65536", "host:80x", ":8211", "[::1", "[]:80", "[::1]x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ServerAddress::Parse(bad), rtl::EConvertError);
    }
}

TEST_F(HttpAppServerTest, CallsTravelWithEveryKindAndByReferenceArgumentsComeBack) {
    HttpAppServer server(daemon.Address());
    // One value of each kind that could lose something on the way: a 16-bit integer, a date with a
    // time of day (.75 is 18:00), a negative amount, text beyond ASCII and an empty variant.
    std::vector<Variant> args = {Variant(int16_t(3)), Variant(rtl::TDateTime(45382.75)), Variant(rtl::Currency{-5}),
                                 Variant("año"), Variant()};
    Variant echoed = server.Call("Echo", args);
    ASSERT_TRUE(echoed.IsArray());
    ASSERT_EQ(echoed.Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameVariant(echoed[i], args[i], "arg " + std::to_string(i)));

    // Fill overwrites by-reference arguments with their index and a text. Arguments 0 and 2 change
    // and keep their by-reference mark, while argument 1 was passed by value and must stay as it
    // was.
    std::vector<Variant> fill = {ByRef(rtl::VarArrayOf(std::vector<Variant>{})), Variant("por valor"), ByRef(Variant(std::string()))};
    EXPECT_TRUE(SameVariant(server.Call("Fill", fill), Variant(int32_t(3))));
    EXPECT_TRUE(SameVariant(fill[0], ByRef(rtl::VarArrayOf({Variant(int16_t(0)), Variant("lleno")}))));
    EXPECT_TRUE(SameVariant(fill[1], Variant("por valor")));
    EXPECT_TRUE(SameVariant(fill[2], ByRef(rtl::VarArrayOf({Variant(int16_t(2)), Variant("lleno")}))));
}

TEST_F(HttpAppServerTest, RequestsShareOneKeptAliveConnection) {
    HttpAppServer server(daemon.Address());
    server.Ping();
    for (int i = 0; i < 20; ++i) {
        std::vector<Variant> args = {Variant(int32_t(i))};
        server.Call("Echo", args);
    }
    data::ProviderRequest request{"DtsGnEmpre", "select 1", {}};
    server.RequestRows(request);
    // Twenty calls and one row request make 21, so the ping isn't counted as a request. It does
    // use a connection, and the single one seen shows that the ping shares it too.
    EXPECT_EQ(daemon.Requests(), 21);
    EXPECT_EQ(daemon.ConnectionsSeen(), 1u);
}

TEST(HttpAppServerIdle, AConnectionTheServerClosedWhileIdleIsOpenedAgain) {
    LoopbackServer daemon(1);  // closes kept-alive connections after a second of silence
    HttpAppServer server(daemon.Address());
    std::vector<Variant> args = {Variant(int32_t(1))};
    server.Call("Echo", args);
    // Longer than the daemon's one second of patience, so the client is left holding a connection
    // that is already closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    // The caller must notice nothing of the reopening; only the second connection seen by the
    // daemon gives it away. Echo returns its arguments as an array, hence the index.
    EXPECT_TRUE(SameVariant(server.Call("Echo", args)[0], Variant(int32_t(1))));
    EXPECT_EQ(daemon.ConnectionsSeen(), 2u);
}

TEST_F(HttpAppServerTest, TheLoginAnswersSessionIsSentWithEveryLaterRequest) {
    HttpAppServer server(daemon.Address());
    std::vector<Variant> none;
    // Before the sign-on Whoami fails, which proves that its later success depends on the token.
    // The failed call must not leave a token behind either.
    EXPECT_EQ(MessageOf([&] { server.Call("Whoami", none); }), "Sesión no válida");
    EXPECT_TRUE(server.SessionToken().empty());
    // The client picks the token out of this answer by itself; the test never hands it over.
    server.Call("Login", none);
    EXPECT_EQ(server.SessionToken(), LoopbackServer::Token);
    EXPECT_EQ(server.Call("Whoami", none).AsString(), LoopbackServer::Token);
}

TEST_F(HttpAppServerTest, ServerErrorsArriveAsTheirClassWithTheServersText) {
    struct Case {
        const char* ClassName;
        // Compares with typeid, because a catch by base class would also accept a derived one and
        // hide a wrong mapping.
        bool (*IsRightClass)(const std::exception&);
    };
    // The last row holds a class name the client doesn't know: it falls back to plain
    // rtl::Exception and still keeps the server's text.
    const Case cases[] = {
        {"EDatabaseError", [](const std::exception& e) { return typeid(e) == typeid(rtl::EDatabaseError); }},
        {"EConvertError", [](const std::exception& e) { return typeid(e) == typeid(rtl::EConvertError); }},
        {"EVariantBadIndexError", [](const std::exception& e) { return typeid(e) == typeid(rtl::EVariantBadIndexError); }},
        {"EAbort", [](const std::exception& e) { return typeid(e) == typeid(rtl::EAbort); }},
        {"Exception", [](const std::exception& e) { return typeid(e) == typeid(rtl::Exception); }},
        {"ENoSuchClass", [](const std::exception& e) { return typeid(e) == typeid(rtl::Exception); }},
    };
    HttpAppServer server(daemon.Address());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ClassName);
        // The quotation marks in the message have to survive being written to JSON and read back.
        std::vector<Variant> args = {Variant(c.ClassName), Variant("El Usuario \"x\" no tiene permisos")};
        try {
            server.Call("Fail", args);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_TRUE(c.IsRightClass(e)) << typeid(e).name();
            EXPECT_EQ(e.Message(), "El Usuario \"x\" no tiene permisos");
        }
    }
    std::vector<Variant> none;
    EXPECT_EQ(MessageOf([&] { server.Call("NoSuchMethod", none); }), "Unknown method NoSuchMethod");
}

TEST_F(HttpAppServerTest, ProvidersAnswerRowsAndTheirErrorsAreDatabaseErrors) {
    HttpAppServer server(daemon.Address());
    data::ProviderRequest request{"DtsGnEmpre", "select * from gn_empre where cod_empr = :PSM_COD_EMPR",
                                  {{"PSM_COD_EMPR", data::ftSmallint, data::ptInput, Variant(int16_t(12))}}};
    data::ProviderAnswer answer = server.RequestRows(request);
    ASSERT_EQ(answer.Rows.size(), 1u);
    ASSERT_EQ(answer.Columns.size(), 2u);
    // The test daemon answers with the command text in column 0 and the parameter in column 1, so
    // one row shows that both arrived, the parameter with its type.
    EXPECT_EQ(answer.Rows[0][0].AsString(), request.CommandText);
    EXPECT_EQ(answer.Columns[1].DataType, data::ftSmallint);
    EXPECT_TRUE(SameVariant(answer.Rows[0][1], Variant(int16_t(12))));

    // Callers of a provider need to catch only one class, so both failing providers must end in
    // EDatabaseError.
    for (const char* provider : {"DtsPFalla", "DtsPConversion"}) {
        SCOPED_TRACE(provider);
        request.ProviderName = provider;
        EXPECT_THROW(server.RequestRows(request), rtl::EDatabaseError);
    }
    request.ProviderName = "DtsPFalla";
    // The server's text arrives word for word, with nothing added in front or behind.
    EXPECT_EQ(MessageOf([&] { server.RequestRows(request); }), "no such table: nm_nada");
}

TEST(HttpAppServerTransport, ARefusedConnectionNamesTheAddress) {
    const int port = remote_test::ClosedPort();
    // Constructing the client doesn't connect, so the refusal shows up in each attempt below.
    HttpAppServer server("127.0.0.1:" + std::to_string(port), HttpTimeouts{1000, 1000, 1000});
    std::vector<Variant> none;
    // All three ways to reach the server have to report a refused connection alike, with the same
    // class and the same text.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { server.Ping(); }, [&] { server.Call("Echo", none); },
             [&] { server.RequestRows(data::ProviderRequest{"DtsGnEmpre", "select 1", {}}); }}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const rtl::EOSError& e) {
            EXPECT_NE(e.Message().find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.Message();
            // What happened, what to do, then the detail.
            EXPECT_EQ(e.Message().find("No se pudo conectar con el servidor de aplicaciones"), 0u) << e.Message();
            EXPECT_NE(e.Message().find("Compruebe que el servidor esté en marcha"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("Detalle: conexión rechazada"), std::string::npos) << e.Message();
        }
    }
}

TEST_F(HttpAppServerTest, TheReadTimeOutSettingIsHonoured) {
    std::vector<Variant> slow = {Variant(int32_t(1500))};
    // A short time-out gives up on the slow method...
    HttpAppServer impatient(daemon.Address(), HttpTimeouts{1000, 200, 1000});
    try {
        impatient.Call("Sleep", slow);
        ADD_FAILURE() << "no time-out";
    } catch (const rtl::EOSError& e) {
        EXPECT_NE(e.Message().find("no respondió en 200 ms"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("vuelva a intentarlo"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(daemon.Address()), std::string::npos) << e.Message();
    }
    // ...a long one waits for it, and the same object recovers for the next call.
    HttpAppServer patient(daemon.Address(), HttpTimeouts{1000, 5000, 1000});
    EXPECT_EQ(patient.Call("Sleep", slow).AsString(), "despierto");
    std::vector<Variant> quick = {Variant(int32_t(0))};
    // The late answer to the abandoned call must not be taken for the answer to this one, so the
    // client can't go on reading where it gave up.
    EXPECT_EQ(impatient.Call("Sleep", quick).AsString(), "despierto");
}

TEST(HttpAppServerTransport, TimeOutsComeFromTheEnvironmentWhenItHoldsValidSettings) {
    struct Case {
        const char* Connect;
        const char* Read;
        const char* Write;
        HttpTimeouts Expected;
    };
    // Holds the built-in defaults, taken without a look at the environment.
    const HttpTimeouts d;
    // A setting counts only if the whole text is a positive number that fits; otherwise that one
    // time-out keeps its default and the others are unaffected. In the last row the first value is
    // too large, 300 is taken and the third is unset. Units, exponents and leading spaces make a
    // text invalid.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, d},
        {"250", "90000", "1", HttpTimeouts{250, 90000, 1}},
        {"", "0", "-5", d},
        {"12ms", "1e3", " 100", d},
        {"99999999999", "300", nullptr, HttpTimeouts{d.ConnectMs, 300, d.WriteMs}},
    };
    // A null pointer removes the variable, while "" leaves it set but empty; the two are different
    // cases and both must give the default.
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const auto& c : cases) {
        put("ZAFREL_CONNECT_TIMEOUT_MS", c.Connect);
        put("ZAFREL_READ_TIMEOUT_MS", c.Read);
        put("ZAFREL_WRITE_TIMEOUT_MS", c.Write);
        HttpTimeouts t = HttpTimeouts::FromEnvironment();
        EXPECT_EQ(t.ConnectMs, c.Expected.ConnectMs) << (c.Connect ? c.Connect : "unset");
        EXPECT_EQ(t.ReadMs, c.Expected.ReadMs) << (c.Read ? c.Read : "unset");
        EXPECT_EQ(t.WriteMs, c.Expected.WriteMs) << (c.Write ? c.Write : "unset");
    }
    // What a connection and a client made without explicit time-outs take.
    setenv("ZAFREL_READ_TIMEOUT_MS", "1234", 1);
    // The environment is read when the object is made, so the variable had to be set before these
    // temporaries.
    EXPECT_EQ(TSDCOMConnection().Timeouts.ReadMs, 1234);
    EXPECT_EQ(HttpAppServer("127.0.0.1:1").Timeouts().ReadMs, 1234);
    // The environment belongs to the whole process, and later tests would otherwise inherit these
    // values. The checks above are EXPECTs, so a failed one doesn't skip this line.
    for (const char* name : {"ZAFREL_CONNECT_TIMEOUT_MS", "ZAFREL_READ_TIMEOUT_MS", "ZAFREL_WRITE_TIMEOUT_MS"}) unsetenv(name);
}

TEST(HttpAppServerTransport, TimeOutsMustBePositive) {
    // Each triple has one bad field, so every time-out is checked by itself. Values given in code
    // are refused with an error, unlike the 0 and -5 from the environment, which are ignored.
    for (HttpTimeouts t : {HttpTimeouts{0, 1, 1}, HttpTimeouts{1, -5, 1}, HttpTimeouts{1, 1, 0}})
        EXPECT_THROW(HttpAppServer("127.0.0.1:1", t), rtl::EConvertError);
}

TEST_F(HttpAppServerTest, BrokenAnswersAreTransportErrorsNamingTheServer) {
    // One client serves all the cases, so after each broken answer it has to be fit for the next
    // call.
    HttpAppServer server(daemon.Address());
    struct Case {
        const char* Method;
        const char* MessagePart;
    };
    // The server did answer here, but not usefully: an HTTP error, a body that isn't JSON, a
    // number that can't be read, or valid JSON that doesn't fit the call. The message part tells
    // these stages apart.
    const Case cases[] = {
        {"Garbage", "respondió con un error HTTP 502"},
        {"NotJson", "no es JSON"},
        {"HugeNumber", "no es JSON"},
        {"WrongIndex", "respuesta defectuosa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Method);
        std::vector<Variant> args = {ByRef(Variant("keep"))};
        try {
            server.Call(c.Method, args);
            ADD_FAILURE() << "no error";
        } catch (const rtl::EOSError& e) {
            EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(daemon.Address()), std::string::npos) << e.Message();
        }
        // A failed call must leave by-reference arguments as they were, so an answer has to be
        // checked in full before anything is written back.
        EXPECT_EQ(args[0].AsString(), "keep");
    }
}

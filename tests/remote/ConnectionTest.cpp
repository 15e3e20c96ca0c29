/*
 * Checks how a TSDCOMConnection finds the server object it talks to. With a class id in
 * SetServerGUID it asks a ClassRegistry, which compares class id, ProgID and token before it runs
 * the registered factory; without one it goes over a socket to the address in ComputerName.
 * RecordingServer stands at the end of the local path and notes what reaches it in the fixture's
 * log, while the created counter tells how often a factory ran. Call and RequestRows are used
 * alike on both paths, and both need Open first.
 */
#include <gtest/gtest.h>

#include "tests/support/ErrorText.h"
#include "LoopbackServer.h"
#include "VariantCompare.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/Exceptions.h"

using namespace remote;
using remote_test::ByRef;
using remote_test::LoopbackServer;
using remote_test::SameVariant;
using rtl::Variant;

namespace remote_test {
// Defined in HttpAppServerTest.cpp, so the two files have to be linked into one test program.
int ClosedPort();
}

namespace {

constexpr const char* kClassId = "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}";
constexpr const char* kProgId = "VZafrelBD.VZafrel";
constexpr const char* kToken = "3fa1b2c4d5e6f708";

// A local server object that records what reaches it.
class RecordingServer : public IAppServer {
public:
    // The log belongs to the fixture and is only pointed to here, so it must outlive every server
    // made over it.
    explicit RecordingServer(std::vector<std::string>* log) : log_(log) {}
    Variant Call(const std::string& method, std::vector<Variant>& args) override {
        log_->push_back("call " + method);
        // Changes one argument in place, so a test can see whether a by-reference argument finds
        // its way back: "servidor:8211" returns as "destino:servidor:8211".
        if (method == "Set_Appserver" && args.size() == 2) args[1] = Variant("destino:" + args[1].AsString());
        // The argument count as result shows that the whole list arrived: 2 for a pair, 0 for a
        // call without arguments.
        return Variant(int32_t(static_cast<int32_t>(args.size())));
    }
    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override {
        log_->push_back("rows " + request.ProviderName);
        // Comes after the log entry, so a request that fails is recorded as well.
        if (request.ProviderName == "DtsPFalla") throw rtl::EDatabaseError("the provider failed");
        data::ProviderAnswer a;
        a.Columns.push_back({"N", data::ftInteger, 0, false});
        a.Rows.push_back({Variant(int32_t(1))});
        return a;
    }

private:
    std::vector<std::string>* log_;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory captures the fixture and counts its own runs. A refused Create must leave
        // created untouched, which is how the tests tell a refusal before the factory from one
        // after it.
        registry.Register(kClassId, kProgId, kToken, [this] {
            ++created;
            return std::make_unique<RecordingServer>(&log);
        });
    }
    ClassRegistry registry;  // private: the process-wide one is the server's to fill
    std::vector<std::string> log;
    int created = 0;
};

using testsupport::MessageOf;

}  // namespace

// Braces, surrounding spaces and letter case are ignored when ids are compared, and the token's
// case is ignored too. An empty ProgID is not compared at all, but one that is given has to match.
TEST_F(RegistryTest, CreatesByClassIdProgIdAndTokenWithoutRegardToCaseOrBraces) {
    struct Case {
        const char* ClassId;
        const char* ProgId;
        const char* Token;
    };
    const Case accepted[] = {
        {kClassId, kProgId, kToken},
        {"74a88c72-8b0f-436e-a69c-37936fd3b4b4", "vzafrelbd.vzafrel", "3FA1B2C4D5E6F708"},
        {" {74A88C72-8B0F-436E-A69C-37936FD3B4B4} ", "", kToken},  // no ProgID: the class id decides
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.ClassId);
        EXPECT_NE(registry.Create(c.ClassId, c.ProgId, c.Token), nullptr);
    }
    // Three accepted rows give three factory runs: the registry makes a new object for each Create
    // and keeps none for the next caller.
    EXPECT_EQ(created, 3);
}

// Every refusal is an EOSError, so the class alone can't tell which check stopped the request.
// Each row therefore names a part of the message that belongs to its own check.
TEST_F(RegistryTest, RefusesUnknownClassesOtherProgIdsAndWrongTokens) {
    struct Case {
        const char* ClassId;
        const char* ProgId;
        const char* Token;
        const char* MessagePart;
    };
    // Apart from the entry under test, the rows hold valid values. The last one shows that an
    // empty token is no wildcard when the class was registered with one.
    const Case refused[] = {
        {"{00000000-0000-0000-0000-000000000000}", kProgId, kToken, "is not registered"},
        {"", kProgId, kToken, "No server class id"},
        {kClassId, "Otro.Servidor", kToken, "is registered as \"VZafrelBD.VZafrel\", not \"Otro.Servidor\""},
        {kClassId, kProgId, "0000000000000000", "public key token"},
        {kClassId, kProgId, "", "public key token"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.ClassId + std::string(" ") + c.ProgId + " " + c.Token);
        try {
            registry.Create(c.ClassId, c.ProgId, c.Token);
            ADD_FAILURE() << "created";
        } catch (const rtl::EOSError& e) {
            EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos) << e.Message();
        }
    }
    // The checks come before the factory, so a refused caller causes no server object to be built.
    EXPECT_EQ(created, 0);
}

// The second factory adds 100 instead of 1, so the final count tells which one ran: exactly 100
// means the new one ran once and the old one never.
TEST_F(RegistryTest, ReRegistrationReplacesAndUnregisterRemoves) {
    registry.Register(kClassId, kProgId, "", [this] {
        created += 100;
        return std::make_unique<RecordingServer>(&log);
    });
    EXPECT_THROW(registry.Create(kClassId, kProgId, kToken), rtl::EOSError);  // the old token is gone
    registry.Create(kClassId, kProgId, "");
    EXPECT_EQ(created, 100);
    EXPECT_TRUE(registry.IsRegistered("{74a88c72-8b0f-436e-a69c-37936fd3b4b4}"));
    EXPECT_TRUE(registry.Unregister(kClassId));
    // The first Unregister already removed the entry, so the second reports false rather than
    // throwing.
    EXPECT_FALSE(registry.Unregister(kClassId));
    EXPECT_FALSE(registry.IsRegistered(kClassId));
    EXPECT_THROW(registry.Create(kClassId, kProgId, ""), rtl::EOSError);
}

// A ProgID of blanks counts as missing. A factory that returns null can't be noticed at
// registration, because it isn't run there; Create finds out and throws instead of handing a null
// server to the caller.
TEST_F(RegistryTest, RegistrationNeedsClassIdProgIdAndFactory) {
    auto factory = [this] { return std::make_unique<RecordingServer>(&log); };
    EXPECT_THROW(registry.Register("", kProgId, "", factory), rtl::EOSError);
    EXPECT_THROW(registry.Register("{1}", " ", "", factory), rtl::EOSError);
    EXPECT_THROW(registry.Register("{1}", "A.B", "", nullptr), rtl::EOSError);
    registry.Register("{2}", "A.B", "", [] { return std::unique_ptr<IAppServer>(); });
    EXPECT_THROW(registry.Create("{2}", "A.B", ""), rtl::EOSError);  // a factory that makes nothing
}

// ---- the connection ----------------------------------------------------------

class LocalConnectionTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // As the start-up sets it for a protocol other than DCOM.
        connection.ComputerName = "";
        connection.ServerGUID = connection.SetServerGUID = kClassId;
        connection.ServerName = connection.SetServerName = kProgId;
        connection.PublicKeyToken = kToken;
        connection.Registry = &registry;
    }
    // Declared in the derived fixture, so it is destroyed before the registry and the log in the
    // base, which it and its server object point to.
    TSDCOMConnection connection;
};

TEST_F(LocalConnectionTest, OpensTheLocalServerObjectOnceAndForwardsCallsAndProviders) {
    EXPECT_FALSE(connection.IsDirect());
    connection.Open();
    // Opening an open connection changes nothing; a second object would raise created to 2.
    connection.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(created, 1);

    std::vector<Variant> args = {Variant("HTTP"), ByRef(Variant("servidor:8211"))};
    EXPECT_TRUE(SameVariant(connection.Call("Set_Appserver", args), Variant(int32_t(2))));
    EXPECT_EQ(args[1].AsString(), "destino:servidor:8211");
    // AppServer() gives the server object itself, and a call made on it lands in the same log as
    // one made through the connection.
    EXPECT_TRUE(SameVariant(connection.AppServer().Call("Otro", args), Variant(int32_t(2))));
    EXPECT_TRUE(SameVariant(connection.Call("SinArgumentos"), Variant(int32_t(0))));

    data::IProviderClient& client = connection;  // what a remote dataset holds
    EXPECT_EQ(client.RequestRows(data::ProviderRequest{"DtsGnEmpre", "select 1", {}}).Rows.size(), 1u);
    EXPECT_THROW(client.RequestRows(data::ProviderRequest{"DtsPFalla", "select 1", {}}), rtl::EDatabaseError);
    EXPECT_EQ(log, (std::vector<std::string>{"call Set_Appserver", "call Otro", "call SinArgumentos", "rows DtsGnEmpre",
                                             "rows DtsPFalla"}));

    // Closing lets go of the server object, so opening again makes a second one: created goes from
    // 1 to 2.
    connection.SetConnected(false);
    EXPECT_FALSE(connection.Connected());
    connection.SetConnected(true);
    EXPECT_EQ(created, 2);
}

// A failed Open must leave the connection closed but usable, since the same object is opened again
// with other settings. The second half restores the token, so that the unknown class is the only
// thing left to refuse.
TEST_F(LocalConnectionTest, AWrongTokenOrUnknownClassLeavesTheConnectionClosed) {
    connection.PublicKeyToken = "ffffffffffffffff";
    EXPECT_THROW(connection.Open(), rtl::EOSError);
    EXPECT_FALSE(connection.Connected());
    connection.PublicKeyToken = kToken;
    connection.SetServerGUID = "{11111111-2222-3333-4444-555555555555}";
    EXPECT_THROW(connection.Open(), rtl::EOSError);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(created, 0);
}

// Use while closed neither opens the connection nor reaches a server, hence the empty log. For a
// provider request the message has to name the provider as well as the state.
TEST_F(LocalConnectionTest, UseWhileClosedIsAClearDatabaseError) {
    std::vector<Variant> none;
    EXPECT_THROW(connection.AppServer(), rtl::EDatabaseError);
    EXPECT_THROW(connection.Call("ProgramLogin", none), rtl::EDatabaseError);
    try {
        connection.RequestRows(data::ProviderRequest{"DtsPNmAutol", "select 1", {}});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(e.Message().find("DtsPNmAutol"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("not open"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(log.empty());
}

// SetServerGUID stays unset here, and that alone makes the connection direct; a filled ServerGUID
// doesn't change it.
TEST(DirectConnectionTest, AnEmptySuiteClassIdTalksStraightToTheDaemonOnTheComputerName) {
    LoopbackServer daemon;
    // An empty registry refuses any class, so Open would throw if the connection looked there.
    ClassRegistry empty;
    TSDCOMConnection connection;
    connection.Registry = &empty;  // must not be asked
    connection.ComputerName = daemon.Address();
    connection.ServerGUID = kClassId;  // the platform's identity plays no part
    connection.ServerName = kProgId;
    EXPECT_TRUE(connection.IsDirect());
    connection.Open();
    EXPECT_TRUE(connection.Connected());

    std::vector<Variant> none;
    // Has to come before Whoami, which answers with the session token this call obtained.
    connection.Call("Login", none);
    EXPECT_EQ(connection.Call("Whoami", none).AsString(), LoopbackServer::Token);
    data::ProviderAnswer rows = connection.RequestRows(
        data::ProviderRequest{"DtsGnEmpre", "select :P", {{"P", data::ftSmallint, data::ptInput, Variant(int16_t(4))}}});
    ASSERT_EQ(rows.Rows.size(), 1u);
    // The test daemon puts the first parameter's value in column 1, so this compares what was sent
    // with what came back, type included.
    EXPECT_TRUE(SameVariant(rows.Rows[0][1], Variant(int16_t(4))));
    EXPECT_EQ(daemon.ConnectionsSeen(), 1u);
}

TEST(DirectConnectionTest, ARefusedDaemonFailsTheOpenNamingTheAddress) {
    TSDCOMConnection connection;
    const std::string address = "127.0.0.1:" + std::to_string(remote_test::ClosedPort());
    connection.ComputerName = address;
    // Bounds each step at one second, so the test can't hang if the connection attempt isn't
    // refused at once.
    connection.Timeouts = HttpTimeouts{1000, 1000, 1000};
    std::string message = MessageOf([&] { connection.Open(); });
    EXPECT_NE(message.find(address), std::string::npos) << message;
    EXPECT_FALSE(connection.Connected());
    // The second attempt fails like the first: a failed Open leaves nothing behind that could pass
    // for a connection.
    EXPECT_THROW(connection.Open(), rtl::EOSError);
}

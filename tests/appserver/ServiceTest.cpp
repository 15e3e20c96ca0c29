// Sessions and methods of the application server, over both backends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestDatabases.h"
#include "platform/rtl/Exceptions.h"

using namespace appserver;
using apptest::Backend;
using rtl::Variant;

namespace {

// Takes the value as a copy and flags that copy, so argument lists can be built in one expression.
// The flag matters: the call writes its results into flagged arguments, while the program lookup
// test below shows an unflagged one left as it was.
Variant ByRef(Variant v) {
    v.SetByRef(true);
    return v;
}

// Builds the three arguments of ProgramLogin: the request array, an empty array (bounds 0 to -1)
// that the call replaces with its answer, and a text for the message. All three are by reference,
// so a test can read them after the call. The request carries the key at index 2 and the client's
// address at index 6.
std::vector<Variant> LoginArgs(const std::string& user, const std::string& key, int company, const std::string& type = "C") {
    Variant request = rtl::VarArrayOf({Variant("dato"), Variant(user), Variant(key), Variant(type), Variant(int32_t(company)),
                                       Variant("VZafrel"), Variant("10.0.0.7"), Variant("LOCAL")});
    return {ByRef(request), ByRef(rtl::VarArrayCreate(0, -1)), ByRef(Variant(std::string()))};
}

// Every text anywhere in a value, arrays included.
void CollectTexts(const Variant& v, std::vector<std::string>& out) {
    // Walks nested arrays by their own bounds, so an empty array (0 to -1) adds nothing. Values
    // that are neither array nor text are skipped, not converted.
    if (v.IsArray()) {
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) CollectTexts(v[i], out);
    } else if (v.IsText()) {
        out.push_back(v.AsString());
    }
}

// Signs on and counts rows for the tests below. Derived fixtures change the service through
// ConfigureMore, which Configure calls last, so what they set there stands.
class ServiceTest : public apptest::BackendTest {
protected:
    void Configure(ServiceSettings& s) override { settings = &s; ConfigureMore(s); }
    virtual void ConfigureMore(ServiceSettings&) {}

    // Returns the result code of ProgramLogin. The arguments are copied to `out` after the call,
    // so they hold what the service wrote back, for refused sign-ons too. The session, if one
    // opens, stays with `c`.
    int Login(Connection& c, const std::string& user, const std::string& key, int company, std::vector<Variant>* out = nullptr) {
        auto args = LoginArgs(user, key, company);
        const int result = c.Call("ProgramLogin", args).AsInteger();
        if (out) *out = args;
        return result;
    }
    // Reads through a database connection from OpenDb, not through a provider, so no session is
    // needed. The text must give at least one row, as the first value is read without a check.
    double Count(const std::string& sql) {
        auto db = service_->OpenDb();
        return db->Query(sql, {}).Rows[0][0].AsDouble();
    }
    ServiceSettings* settings = nullptr;
};

// Checks the positions, types and values of the answer array. Its order is a contract: the other
// tests read the same elements by number, such as 4 for a blocked user, 6 for having company
// rights and 11 for the type letter.
TEST_P(ServiceTest, LoginAnswerHasTheSixteenElementsOfTheSignOn) {
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> args;
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1, &args), 0) << args[2].AsString();
    EXPECT_TRUE(c->HasSession());
    const Variant& a = args[1];
    ASSERT_TRUE(a.IsArray());
    EXPECT_EQ(a.LowBound(), 0);
    ASSERT_EQ(a.HighBound(), 15);
    EXPECT_EQ(a[0].AsString(), GetParam() == Backend::Sqlite ? "SQLITE" : "PG");
    EXPECT_FALSE(a[1].AsString().empty());
    EXPECT_EQ(a[3].AsString(), "");
    struct Typed {
        int Index;
        rtl::TVarType Type;
    };
    // Types are compared apart from values because AsInteger reads a smallint as well: element 12
    // must be a full integer and element 14 a smallint, which the value checks below would not
    // tell apart.
    for (Typed t : {Typed{0, rtl::varUString}, Typed{4, rtl::varBoolean}, Typed{5, rtl::varBoolean}, Typed{6, rtl::varBoolean},
                    Typed{7, rtl::varUString}, Typed{11, rtl::varUString}, Typed{12, rtl::varInteger},
                    Typed{13, rtl::varUString}, Typed{14, rtl::varSmallint}, Typed{15, rtl::varBoolean}})
        EXPECT_EQ(a[t.Index].Type(), t.Type) << "element " << t.Index;
    EXPECT_FALSE(a[4].AsBoolean());
    EXPECT_TRUE(a[6].AsBoolean());
    EXPECT_EQ(a[7].AsString(), "1,2");
    EXPECT_EQ(a[8].AsString(), "\"Industrias Andinas S.A.\",\"Comercializadora del Valle Ltda.\"");
    EXPECT_EQ(a[9].AsString(), kServerVersion);
    EXPECT_EQ(a[10].AsString(), "15/01/2025");
    // The leading digit is the company signed on to: company 1 and type C give "1C", while admin
    // at company 3 gets "3A" in the next test.
    EXPECT_EQ(a[11].AsString(), "1CSSSSS");  // the type letter, and "S" five places after it
    EXPECT_EQ(a[13].AsString(), "dd/MM/yyyy");
    EXPECT_EQ(a[14].AsInteger(), 1);
    EXPECT_FALSE(a[15].AsBoolean());
    EXPECT_EQ(args[2].AsString(), "");
    EXPECT_TRUE(args[1].ByRef()) << "arguments keep their by-reference flag";
}

// The search covers all three arguments, the request included. The request goes in with the key at
// index 2, so the test passes only if the call takes the key out of the caller's own array as well
// as keeping it out of the answer and the message.
TEST_P(ServiceTest, KeysNeverComeBack) {
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> args;
    ASSERT_EQ(Login(*c, "admin", apptest::kAdminKey, 3, &args), 0);
    std::vector<std::string> texts;
    for (const auto& v : args) CollectTexts(v, texts);
    for (const auto& t : texts) EXPECT_EQ(t.find(apptest::kAdminKey), std::string::npos) << t;
    EXPECT_EQ(args[1][11].AsString(), "3ASSSSS");
}

TEST_P(ServiceTest, RefusedLoginsOpenNoSession) {
    struct Case {
        const char* User;
        const char* Key;
        int Result;
    };
    // A wrong key, an unknown user, empty fields and a name in the wrong case all get result 1.
    // The last case fixes that user names are compared with regard to case.
    const Case cases[] = {
        {"consulta", "wrong", 1},
        {"nobody", apptest::kConsultKey, 1},
        {"", "", 1},
        {"CONSULTA", apptest::kConsultKey, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.User);
        auto c = service_->OpenConnectionObject();
        std::vector<Variant> args;
        EXPECT_EQ(Login(*c, k.User, k.Key, 1, &args), k.Result);
        EXPECT_EQ(args[2].AsString(), "Usuario o clave no válidos.") << "one text, whatever was wrong";
        EXPECT_FALSE(c->HasSession());
        // HasSession alone could be wrong, so a method that needs a session is tried too and must
        // be refused for lack of one.
        std::vector<Variant> company = {ByRef(rtl::VarArrayOf({Variant(int32_t(1))}))};
        EXPECT_THROW(c->Call("AsignaEmpresa", company), ENoSession);
    }
    auto c = service_->OpenConnectionObject();
    // A request array with one element instead of eight is answered with result 1, like a refused
    // sign-on, and does not throw.
    std::vector<Variant> shortRequest = {ByRef(rtl::VarArrayOf({Variant("x")})), ByRef(Variant()), ByRef(Variant(""))};
    EXPECT_EQ(c->Call("ProgramLogin", shortRequest).AsInteger(), 1);
}

// A blocked user with the right key gets result 0, yet no session. A caller must therefore look at
// element 4 before taking 0 as a sign-on; element 3 then holds the text given to SetUserBlocked.
TEST_P(ServiceTest, BlockedUserGetsTheMessageAndNoSession) {
    service_->SetUserBlocked("consulta", true, "Acceso suspendido por auditoría.");
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> args;
    EXPECT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1, &args), 0);
    EXPECT_TRUE(args[1][4].AsBoolean());
    EXPECT_EQ(args[1][3].AsString(), "Acceso suspendido por auditoría.");
    EXPECT_FALSE(c->HasSession());
}

// A user without companies is no failed sign-on: the result is 0, element 6 is false, both company
// lists are empty and the five rights letters are "N" instead of "S". Choosing a company
// afterwards still throws.
TEST_P(ServiceTest, UserWithoutCompanyRightsIsToldSo) {
    service_->AddUser("nuevo", "Sin empresas", "D", "k", HashStrength::Minimal);
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> args;
    EXPECT_EQ(Login(*c, "nuevo", "k", 1, &args), 0);
    EXPECT_FALSE(args[1][6].AsBoolean());
    EXPECT_EQ(args[1][7].AsString(), "");
    EXPECT_EQ(args[1][8].AsString(), "");
    EXPECT_EQ(args[1][11].AsString(), "1DNNNNN");
    std::vector<Variant> company = {ByRef(rtl::VarArrayOf({Variant(int32_t(1))}))};
    EXPECT_THROW(c->Call("AsignaEmpresa", company), rtl::Exception);
}

TEST_P(ServiceTest, FiveWrongKeysBlockTheUserAtThatAddressForAWhile) {
    auto c = service_->OpenConnectionObject();
    // The peer address is what the block goes by. LoginArgs puts the same client address in every
    // request, so the two connections of this test differ in SetPeer alone.
    c->SetPeer("10.0.0.7");
    std::vector<Variant> args;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(Login(*c, "consulta", "bad", 1, &args), 1);
        EXPECT_EQ(args[2].AsString(), "Usuario o clave no válidos.");
    }
    // A right key in between resets the count.
    EXPECT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    // The count starts from zero here: four failures, a success that clears them, then five in a
    // row, the fifth of which sets the block.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Login(*c, "consulta", "bad", 1, &args), 1);
    // The right key no longer helps while the block lasts, and the answer is
    // the one an unknown user gets.
    EXPECT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1, &args), 1);
    EXPECT_EQ(args[2].AsString(), "Usuario o clave no válidos.");
    // The right key earlier in this test opened a session on this same connection, so this also
    // checks that a refused sign-on ends the session that was there.
    EXPECT_FALSE(c->HasSession());
    // Another address is not blocked: nobody locks a user out from elsewhere.
    auto other = service_->OpenConnectionObject();
    other->SetPeer("10.0.0.8");
    EXPECT_EQ(Login(*other, "consulta", apptest::kConsultKey, 1), 0);
    EXPECT_TRUE(other->HasSession());
    // The test clock counts in days, and a day has 1440 minutes, so this moves it 16 minutes on
    // without waiting. The block must have ended by then.
    apptest::TestNow() += 16.0 / 1440;
    EXPECT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1, &args), 0);
    EXPECT_FALSE(args[1][4].AsBoolean());
    EXPECT_TRUE(c->HasSession());
}

// The user may work with companies 1 and 2. Moving from 1 to 2 changes the session and returns an
// empty value; asking for 3 throws a message that names the company.
TEST_P(ServiceTest, AsignaEmpresaStaysWithinTheRights) {
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    std::vector<Variant> two = {ByRef(rtl::VarArrayOf({Variant(int32_t(2))}))};
    EXPECT_TRUE(c->Call("AsignaEmpresa", two).IsEmpty());
    EXPECT_EQ(c->CurrentSession()->Company, 2);
    std::vector<Variant> three = {ByRef(rtl::VarArrayOf({Variant(int32_t(3))}))};
    try {
        c->Call("AsignaEmpresa", three);
        FAIL() << "company 3 is outside the rights";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("empresa 3"), std::string::npos);
    }
    // The refused call must leave the session as it was, so the rights have to be checked before
    // the company is changed.
    EXPECT_EQ(c->CurrentSession()->Company, 2);
}

// The call passes just the program name. The user, company 2 and the address in the logged row
// must therefore come from what the session kept of the sign-on.
TEST_P(ServiceTest, ActualizarSalidasWritesTheExitLog) {
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "admin", apptest::kAdminKey, 2), 0);
    std::vector<Variant> args = {ByRef(Variant("VZafrel"))};
    c->Call("ActualizarSalidas", args);
    auto db = service_->OpenDb();
    auto rows = db->Query("SELECT cod_usua, cod_prog, cod_empr, dir_ip, fec_sali FROM sv_exits", {});
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][0].AsString(), "admin");
    EXPECT_EQ(rows.Rows[0][1].AsString(), "VZafrel");
    EXPECT_EQ(rows.Rows[0][2].AsInteger(), 2);
    EXPECT_EQ(rows.Rows[0][3].AsString(), "10.0.0.7");
    // Times are fractions of a day, so 1.0 / 86400 allows one second. An exact match could fail on
    // rounding when the time is stored and read back.
    EXPECT_NEAR(rows.Rows[0][4].AsDateTime().Val, apptest::TestNow(), 1.0 / 86400);
}

TEST_P(ServiceTest, BuscarPathProgramaArregloFillsTheAnswerAndTheSignOnTexts) {
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    service_->SetProgramLocation("Otro", "ayuda/con blanco.htm");
    struct Case {
        std::vector<std::string> Programs;
        std::string Expected;
    };
    // Names may come with or without quotes. In the second case two paths are joined by a comma,
    // and the one with a blank in it is put in quotes so that the list can still be split. An
    // unknown program gives an empty text, not an error.
    const Case cases[] = {
        {{"\"VLoskarn\""}, "ayuda/VLoskarn.htm"},
        {{"\"VLoskarn\"", "Otro"}, "ayuda/VLoskarn.htm,\"ayuda/con blanco.htm\""},
        {{"\"Inexistente\""}, ""},
    };
    for (const auto& k : cases) {
        std::vector<Variant> list;
        for (const auto& p : k.Programs) list.push_back(Variant(p));
        // The "X" and "Y" are there to be overwritten with the type letter and the user name, and
        // the last argument becomes an array whose first element is the list of paths. The second
        // argument is passed by value on purpose, to check that it comes back unchanged.
        std::vector<Variant> args = {ByRef(rtl::VarArrayOf(list)), Variant(std::string("consulta clave 1C")),
                                     ByRef(Variant("X")), ByRef(Variant("Y")), ByRef(Variant())};
        c->Call("BuscarPathProgramaArreglo", args);
        ASSERT_TRUE(args[4].IsArray());
        EXPECT_EQ(args[4].LowBound(), 0);
        EXPECT_EQ(args[4][0].AsString(), k.Expected);
        EXPECT_EQ(args[2].AsString(), "C");
        EXPECT_EQ(args[3].AsString(), "consulta");
        EXPECT_EQ(args[1].AsString(), "consulta clave 1C") << "a by-value argument is left alone";
    }
    // One argument where five are needed must end in an exception, not in a read past the list.
    std::vector<Variant> tooFew = {ByRef(Variant())};
    EXPECT_THROW(c->Call("BuscarPathProgramaArreglo", tooFew), rtl::Exception);
}

TEST_P(ServiceTest, NotesAreListedAndAdded) {
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    std::vector<Variant> form = {Variant("FrmZafrel")};
    EXPECT_FALSE(c->Call("NotasExisten", form).AsBoolean());
    std::vector<Variant> add = {Variant("FrmZafrel"), Variant("Revisar la EPS del centro 3 — urgente")};
    // The new note's number is returned and must be the one that the listing shows for it.
    const int id = c->Call("NotasAgregar", add).AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(c->Call("NotasExisten", form).AsBoolean());
    // NotasListar returns the number of notes and fills the second argument with one array per
    // note: number, user, time and text.
    std::vector<Variant> list = {Variant("FrmZafrel"), ByRef(Variant())};
    EXPECT_EQ(c->Call("NotasListar", list).AsInteger(), 1);
    ASSERT_EQ(list[1].Count(), 1);
    const Variant note = list[1][0];
    EXPECT_EQ(note[0].AsInteger(), id);
    EXPECT_EQ(note[1].AsString(), "consulta");
    EXPECT_NEAR(note[2].AsDateTime().Val, apptest::TestNow(), 1.0 / 86400);
    // The accented letter and the dash are more than one byte each in UTF-8, so this also checks
    // that the text comes through either database unharmed.
    EXPECT_EQ(note[3].AsString(), "Revisar la EPS del centro 3 — urgente");
    // Notes belong to a form: another form's list stays empty although the same user wrote one a
    // moment ago.
    std::vector<Variant> other = {Variant("OtraForma"), ByRef(Variant())};
    EXPECT_EQ(c->Call("NotasListar", other).AsInteger(), 0);
    // A text of blanks counts as no text and is refused.
    std::vector<Variant> empty = {Variant("FrmZafrel"), Variant("   ")};
    EXPECT_THROW(c->Call("NotasAgregar", empty), rtl::Exception);
}

TEST_P(ServiceTest, EverythingButTheLoginNeedsASession) {
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> setServer = {Variant("LOCAL"), ByRef(Variant(db_->Url()))};
    EXPECT_NO_THROW(c->Call("Set_Appserver", setServer));
    // Runs over the service's own list of methods, so a method added later is tested without a
    // change here. The five empty arguments are no valid call for most purposes; getting
    // ENoSession regardless means that the session is checked before the arguments.
    for (const auto& m : Service::MethodNames()) {
        if (m == "ProgramLogin" || m == "Set_Appserver") continue;
        std::vector<Variant> args(5);
        EXPECT_THROW(c->Call(m, args), ENoSession) << m;
    }
    data::ProviderRequest rows{"DtsGnEmpre", "", {}};
    EXPECT_THROW(c->RequestRows(rows), ENoSession);
    std::vector<Variant> none;
    // An unknown name gives its own error even without a session, so the name is looked up first.
    EXPECT_THROW(c->Call("Inventado", none), EUnknownMethod);
}

TEST_P(ServiceTest, ProvidersAnswerByNameWithTheirStoredTexts) {
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    // The command text is left empty, so the provider runs the text stored under its name, with
    // the parameter given here.
    data::ProviderRequest company{"DtsGnEmpre", "", {Param("PSM_COD_EMPR", int16_t(1), data::ftSmallint)}};
    auto a = c->RequestRows(company);
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Rows[0][1].AsString(), "INDANDINAS");
    data::ProviderRequest mine{"dtspgnuempr", "", {Param("P_COD_USUA", "consulta")}};
    EXPECT_EQ(c->RequestRows(mine).Rows.size(), 2u);
    data::ProviderRequest lookup{"DtsPTemporal", "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 1", {}};
    EXPECT_EQ(c->RequestRows(lookup).Rows.size(), 4u);
    struct Refused {
        data::ProviderRequest Request;
    };
    // In order: a provider that does not exist, though its text is harmless; DtsPTemporal, which
    // runs the client's text, without one; a read of the rights table; and a statement that
    // deletes. All must end as database errors.
    const Refused refused[] = {
        {{"DtsNoExiste", "select 1 x from gn_empre", {}}},
        {{"DtsPTemporal", "", {}}},
        {{"DtsPTemporal", "select * from sv_rights", {}}},
        {{"DtsPNmAutol", "delete from nm_autol", {}}},
    };
    for (const auto& r : refused) EXPECT_THROW(c->RequestRows(r.Request), rtl::EDatabaseError) << r.Request.CommandText;
    // An error alone would not prove that the delete did nothing, so the table is checked to still
    // have rows.
    EXPECT_GT(Count("SELECT COUNT(*) FROM nm_autol"), 0);
}

// Sets values that differ from those the plain fixture's sign-on answer shows, such as 4 threads
// against 1, so that the test can tell a setting that arrived from a default.
class MenuPolicyTest : public ServiceTest {
    void ConfigureMore(ServiceSettings& s) override {
        s.RequireLaunchFromMenu = true;
        s.ShortDateFormat = "yyyy-MM-dd";
        s.ThreadCount = 4;
        s.TraceMode = true;
        s.Log = [](const std::string&) {};
    }
};

TEST_P(MenuPolicyTest, SettingsReachTheLoginAnswer) {
    auto c = service_->OpenConnectionObject();
    std::vector<Variant> args;
    // Result 2 takes the place of 0 when a launch from the menu is required. The session opens all
    // the same, so callers must not treat every result other than 0 as a refusal.
    EXPECT_EQ(Login(*c, "consulta", apptest::kConsultKey, 2, &args), 2);
    EXPECT_TRUE(c->HasSession()) << "result 2 is a valid login, subject to the launch marker";
    EXPECT_EQ(args[1][13].AsString(), "yyyy-MM-dd");
    // The same test date as "15/01/2025" in the first test, now written in the configured format.
    EXPECT_EQ(args[1][10].AsString(), "2025-01-15");
    EXPECT_EQ(args[1][14].AsInteger(), 4);
    EXPECT_TRUE(args[1][15].AsBoolean());
    EXPECT_EQ(args[1][11].AsString(), "2CSSSSS");
}

// Database connections are lent per request: sessions hold none, a full pool
// is said so in words, and a connection the database dropped is replaced.
class PoolTest : public ServiceTest {
    // With one connection to lend, a single running request fills the pool, and the wait of 100 ms
    // keeps the test of the full pool short.
    void ConfigureMore(ServiceSettings& s) override {
        s.PoolSize = 1;
        s.PoolWaitMilliseconds = 100;
    }

protected:
    // Builds a request and runs nothing. It hides the Count(sql) of ServiceTest, which the pool
    // tests therefore cannot call by its plain name.
    data::ProviderRequest Count() { return {"DtsPTemporal", "select count(*) n from nm_acumu", {}}; }
};

TEST_P(PoolTest, SessionsHoldNoConnectionOfTheirOwn) {
    std::vector<std::unique_ptr<Connection>> sessions;
    // Twenty-five sessions share a pool of one. If a session kept its connection after a request,
    // the second session would find none.
    for (int i = 0; i < 25; ++i) {
        sessions.push_back(service_->OpenConnectionObject());
        ASSERT_EQ(Login(*sessions.back(), i % 2 ? "admin" : "consulta", i % 2 ? apptest::kAdminKey : apptest::kConsultKey, 1), 0);
        EXPECT_EQ(sessions.back()->RequestRows(Count()).Rows.size(), 1u);
    }
    // The server's own connection and the one lent to each request in turn.
    EXPECT_EQ(service_->OpenDbConnections(), 2u);
    // A second round shows that the early sessions still work after the connection has served all
    // the others.
    for (auto& c : sessions) EXPECT_EQ(c->RequestRows(Count()).Rows.size(), 1u);
    EXPECT_EQ(service_->OpenDbConnections(), 2u);
}

TEST_P(PoolTest, AFullServerAnswersInWords) {
    auto slow = service_->OpenConnectionObject();
    auto other = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*slow, "admin", apptest::kAdminKey, 1), 0);
    ASSERT_EQ(Login(*other, "consulta", apptest::kConsultKey, 1), 0);
    // Must be read after the sign-ons and before rows are requested: the loop below takes a change
    // in this number as the sign that the long text has its connection.
    const size_t idle = service_->OpenDbConnections();
    // The thread uses this test's locals by reference and must be joined before they go. The
    // ASSERT lines stand above it because they return from the test, and destroying a thread that
    // is not joined ends the program.
    std::thread t([&] {
        // Counts the numbers 1 to 4000000, work enough to outlast the other request's wait of 100
        // ms.
        data::ProviderRequest r{"DtsPTemporal",
                                "select count(*) n from (with recursive r(x) as (select 1 union all select x + 1 from r "
                                "where x < 4000000) select x from r) q",
                                {}};
        EXPECT_EQ(slow->RequestRows(r).Rows[0][0].AsInteger(), 4000000);
    });
    // Once the long text holds the only connection, the next request waits, then is told.
    for (int i = 0; i < 5000 && service_->OpenDbConnections() == idle; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    try {
        other->RequestRows(Count());
        ADD_FAILURE() << "answered while the pool was busy";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("ocupado"), std::string::npos) << e.what();
    }
    // The join ensures that the long request is over, so the next one must find the connection
    // free.
    t.join();
    EXPECT_EQ(other->RequestRows(Count()).Rows.size(), 1u) << "free again";
}

TEST_P(PoolTest, DroppedConnectionsAreReplacedAndNeverAnswerAnEmptyMessage) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "a SQLite file has no connection to drop";
    auto c = service_->OpenConnectionObject();
    ASSERT_EQ(Login(*c, "consulta", apptest::kConsultKey, 1), 0);
    const auto expected = c->RequestRows(Count()).Rows[0][0].AsInt64();
    auto killer = service_->OpenDb();
    // What a restart does to every open connection of the server.
    auto dropAll = [&] {
        // Leaves out its own process, or it would end the connection that the test needs for the
        // next drop.
        killer->Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
                      "pid <> pg_backend_pid()",
                      {});
        // pg_terminate_backend only sends a signal. Without waiting until the others are gone, the
        // next request might still reach a live connection and prove nothing.
        for (int i = 0; i < 5000; ++i) {
            auto n = killer->Query("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                   "pid <> pg_backend_pid()",
                                   {});
            if (n.Rows[0][0].AsInt64() == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the connections did not go";
    };
    dropAll();
    EXPECT_EQ(c->RequestRows(Count()).Rows[0][0].AsInt64(), expected) << "a read runs again on a new connection";
    dropAll();
    std::vector<Variant> form = {Variant("FrmZafrel")};
    EXPECT_FALSE(c->Call("NotasExisten", form).AsBoolean()) << "the server's own reads too";
    dropAll();
    // A write is not repeated: it may fail once, in words, and the next one works.
    std::vector<Variant> add = {Variant("FrmZafrel"), Variant("nota")};
    // Both outcomes are accepted, but a failure must carry the message. A write is not run again
    // because the connection may be lost after the note was stored, and a repeat would store it
    // twice.
    try {
        c->Call("NotasAgregar", add);
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Se perdió la conexión"), std::string::npos) << e.what();
    }
    EXPECT_GT(c->Call("NotasAgregar", add).AsInteger(), 0);
    dropAll();
    // A new sign-on after the drop.
    auto again = service_->OpenConnectionObject();
    EXPECT_EQ(Login(*again, "admin", apptest::kAdminKey, 1), 0);
}

// A suite of parameterized tests runs only when instantiated, and a derived fixture does not take
// over this one's values, so each of the three fixtures needs its own line.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, PoolTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, MenuPolicyTest, testing::Values(Backend::Sqlite, Backend::Postgres), apptest::BackendName);

}  // namespace

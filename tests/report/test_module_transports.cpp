// The sign-on over the other ways to the application server: the HTTP daemon
// (straight, as the DCOM set-up goes, and through the local server object),
// PostgreSQL under the in-process server, and the built module in the real
// host program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QImage>

#include "tests/support/ChildProcess.h"
#include "ModuleFixture.h"
#include "platform/remote/HttpAppServer.h"
#include "platform/suite/VzCmbCodigo.h"

using namespace zafrel;
using moduletest::ModuloTest;
namespace fs = std::filesystem;

namespace {

// Signs on over each route and checks what the form, the error list and the exit rows then hold.
// Two fixtures add a server to the common module fixture: one starts the daemon as a child
// process, the other creates a PostgreSQL database, and both take it down before the base TearDown
// runs. Their tests follow one path: Cargar signs on, the global form is read and its company
// changed, and VOpUnLoadDll ends the session, which records the exit. The last test runs the host
// as a child process instead and judges it by its exit code, screenshot and error log.
const fs::path kBin = fs::path(ZAFREL_BUILD_DIR) / "bin";

// A file that cannot be opened gives an empty string, so this can be used in a failure message
// even when the child wrote nothing.
std::string Leer(const fs::path& archivo) {
    std::ifstream in(archivo);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- the HTTP daemon -------------------------------------------------------------

class SobreDemonio : public ModuloTest {
protected:
    void SetUp() override {
        ModuloTest::SetUp();
        if (!fs::exists(kBin / "zafrel-appserver")) GTEST_SKIP() << "zafrel-appserver is not built";
        // The address is fixed before the daemon starts, because the daemon, the ping below and
        // the sign-on in the test must all use the same one.
        direccion_ = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
        demonio_ = testsupport::Spawn({(kBin / "zafrel-appserver").string(), "--db", db_, "--listen", direccion_},
                          dir_ / "daemon.log");
        ASSERT_GT(demonio_, 0);
        // Polls until a ping gets through. With refused connections the 400 pauses of 25 ms give
        // the daemon at least 10 seconds; pings that run into their timeouts stretch that. Only
        // EOSError means "not yet": another exception leaves SetUp and fails the test.
        for (int i = 0; i < 400; ++i) {
            try {
                remote::HttpAppServer(direccion_, remote::HttpTimeouts{500, 500, 500}).Ping();
                return;
            } catch (const rtl::EOSError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        FAIL() << "the daemon did not start: " << Leer(dir_ / "daemon.log");
    }
    // Runs after a skipped or failed SetUp too, when there may be no daemon; Detener copes with
    // that.
    void TearDown() override {
        Detener();
        ModuloTest::TearDown();
    }
    // Can be called again: the test stops the daemon itself and TearDown calls this once more. The
    // guard matters, since kill with -1 would signal every process the user may signal.
    void Detener() {
        if (demonio_ > 0) {
            // Killed, not stopped: a stop would wait for the open connections.
            ::kill(demonio_, SIGKILL);
            // Reaps the child. Its process id can be reused from here on, so it is forgotten at
            // once.
            testsupport::Wait(demonio_);
            demonio_ = -1;
        }
    }
    std::string direccion_;
    pid_t demonio_ = -1;
};

TEST_F(SobreDemonio, SignsOnStraightAndThroughTheLocalObjectAndClosesWhenTheServerIsGone) {
    // "DCOM" goes straight to the daemon; "HTTP" has the local server
    // object forward to it.
    for (const char* protocolo : {"DCOM", "HTTP"}) {
        SCOPED_TRACE(protocolo);
        Cargar("ana", moduletest::kClaveAna, "1ASSSSS", protocolo, direccion_);
        ASSERT_NE(FrmZafrel, nullptr);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        EXPECT_EQ(FrmZafrel->DCOMCnction->IsDirect(), std::string(protocolo) == "DCOM");
        EXPECT_EQ(FrmZafrel->cmbEmpresa->ItemsCount(), 2);
        EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "NORTE");
        const std::string info = FrmZafrel->InfoBde->text().toStdString();
        EXPECT_NE(info.find("     Protocolo: " + std::string(protocolo)), std::string::npos) << info;
        // The index counts from zero: 1 picks the second company, SUR, which the exit rows below
        // show as company 2.
        FrmZafrel->cmbEmpresa->UserSelect(1);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "SUR");
        VOpUnLoadDll();
    }
    // One exit per pass of the loop, each with the company chosen last and not the one the sign-on
    // started with.
    const auto salidas = Salidas();
    ASSERT_EQ(salidas.size(), 2u);
    EXPECT_EQ(salidas[0].empresa, 2);
    EXPECT_EQ(salidas[1].empresa, 2);

    // The server goes away while the report is open: closing shows nothing
    // and frees everything.
    Cargar("ana", moduletest::kClaveAna, "1ASSSSS", "DCOM", direccion_);
    ASSERT_TRUE(Errores().empty()) << Errores().front();
    Detener();
    VOpUnLoadDll();
    EXPECT_EQ(FrmZafrel, nullptr);
    EXPECT_EQ(DtmZafrel, nullptr);
    EXPECT_TRUE(dialogos_->Calls().empty());
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    // Still the two exits from the loop: the third session had no server left to record its own.
    EXPECT_EQ(Salidas().size(), 2u);
}

// ---- PostgreSQL ---------------------------------------------------------------------

class SobrePostgres : public ModuloTest {
protected:
    // The base fixture's own filling is turned off; SetUp fills the PostgreSQL database instead.
    bool LlenaBase() const override { return false; }
    void SetUp() override {
        ModuloTest::SetUp();
        const char* base = std::getenv("ZAFREL_PG_URL");
        // Skips before nombre_ is set, which tells TearDown that there is no database to drop.
        if (!base || !*base) GTEST_SKIP() << "ZAFREL_PG_URL is not set";
        base_ = base;
        // The process id keeps runs that share one PostgreSQL server apart, for example zmod_4321
        // for process 4321.
        nombre_ = "zmod_" + std::to_string(::getpid());
        url_ = moduletest::CrearBasePostgres(base_, nombre_);
        moduletest::LlenarBase(url_);
    }
    void TearDown() override {
        // The order counts: PostgreSQL refuses to drop a database that still has sessions, so the
        // module and the in-process services let go first. The unload also covers a test that
        // stopped at a failed ASSERT.
        if (!nombre_.empty()) {
            VOpUnLoadDll();
            appserver::ResetLocalServices();
            moduletest::BorrarBasePostgres(base_, nombre_);
        }
        ModuloTest::TearDown();
    }
    std::string base_, nombre_, url_;
};

TEST_F(SobrePostgres, SignsOnChangesCompanyAndReportsTheExit) {
    Cargar("ana", moduletest::kClaveAna, "1ASSSSS", "LOCAL", url_);
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(gStMotor, "PG");
    const std::string info = FrmZafrel->InfoBde->text().toStdString();
    // rfind from position 0 that returns 0 means "starts with". The server's name is left out of
    // the comparison because it depends on ZAFREL_PG_URL.
    EXPECT_EQ(info.rfind("    Motor :PG  Base : " + nombre_ + "  Servidor : ", 0), 0u) << info;
    EXPECT_EQ(FrmZafrel->pnlMotor->Color(), vcl::RGB(0, 128, 0));
    ASSERT_EQ(FrmZafrel->cmbEmpresa->ItemsCount(), 2);
    EXPECT_EQ(FrmZafrel->cmbEmpresa->Items(1), "Empresa, del Sur");
    EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "NORTE");
    FrmZafrel->cmbEmpresa->UserSelect(1);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "SUR");
    EXPECT_TRUE(DtmZafrel->QryNulo.Active());
    // The exit is recorded by the unload, so the table is read only afterwards, over a connection
    // of the test's own that closes before TearDown drops the database.
    VOpUnLoadDll();
    auto db = appserver::OpenDatabase(url_);
    auto filas = db->Query("SELECT cod_usua, cod_prog, cod_empr FROM sv_exits", {});
    ASSERT_EQ(filas.Rows.size(), 1u);
    EXPECT_EQ(filas.Rows[0][1].AsString(), "VZafrel");
    EXPECT_EQ(filas.Rows[0][2].AsInteger(), 2);
}

// ---- the built module in the host program ---------------------------------------------

TEST_F(ModuloTest, BuiltModuleSignsOnInTheHostAndAFailureLeavesTheHostRunning) {
    if (!fs::exists(kBin / "zafrel-host") || !fs::exists(kBin / "VZafrel.omvl"))
        GTEST_SKIP() << "the host or the module is not built";
    struct Caso {
        const char* nombre;
        const char* clave;
        size_t errores;  // lines at the error display
    } casos[] = {{"signed on", moduletest::kClaveAna, 0}, {"refused key", "otra-clave", 1}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path foto = dir_ / "host.png";
        const fs::path log = dir_ / "host-errores.log";
        // Both passes use the same file names. Without the removal, the picture of the first pass
        // could stand in for one the second host never wrote.
        fs::remove(foto);
        fs::remove(log);
        // The key travels in the environment, not among the arguments. The registry and suite
        // directories lie under the test's own directory, and the offscreen platform lets Qt run
        // without a display.
        pid_t host = testsupport::Spawn({(kBin / "zafrel-host").string(), "--protocol", "LOCAL", "--server", db_, "--user", "ana",
                             "--rights", "1ASSSSS", "--screenshot", foto.string(), "--screenshot-delay", "50"},
                            dir_ / "host.out",
                            {std::string("ZAFREL_KEY=") + c.clave, "ZAFREL_ERROR_LOG=" + log.string(),
                             "ZAFREL_REGISTRY_FILE=" + (dir_ / "host-registry").string(),
                             "ZAFREL_SUITE_DIR=" + (dir_ / "host-suite").string(), "QT_QPA_PLATFORM=offscreen"});
        ASSERT_GT(host, 0);
        // Zero is expected in both cases: a refused key must not end the host with an error.
        EXPECT_EQ(testsupport::Wait(host), 0) << Leer(dir_ / "host.out");
        QImage imagen(QString::fromStdString(foto.string()));
        EXPECT_FALSE(imagen.isNull()) << Leer(dir_ / "host.out");
        EXPECT_GE(imagen.width(), 600);
        std::vector<std::string> lineas;
        // A log that was never written yields no lines, which is just what the signed-on case
        // expects.
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lineas.push_back(l);
        ASSERT_EQ(lineas.size(), c.errores) << Leer(log);
        // The ASSERT above has already matched the count, so lineas[0] exists here.
        if (c.errores) {
            EXPECT_NE(lineas[0].find("Error al iniciar sesión: "), std::string::npos) << lineas[0];
        }
    }
}

}  // namespace

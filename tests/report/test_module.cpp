// The module driven through its entry points, as the host drives it, against
// the in-process application server over a fixture database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>

#include "appserver/LocalServerObject.h"
#include "appserver/Service.h"
#include "framework/CZafrel.h"
#include "framework/UPARAREP.h"
#include "host/include/ModuleExports.h"
#include "host/include/VOpParams.h"
#include "platform/rtl/Registry.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "report/UZafrel.h"

namespace fs = std::filesystem;
using namespace zafrel;

namespace {

// Qt allows one application object in a process and keeps references to argc and argv, so all of
// them are static and live until the process ends. The first call creates the object; later calls
// return the same one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_module";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Answers the questions the test expects, in order; any other question
// fails the test.
class DialogosGuion : public vcl::IDialogs {
public:
    // Type and text are compared exactly, so a change in wording fails the test. The answer is
    // what the module receives, as if a user had pressed that button.
    struct Pregunta {
        std::string tipo;  // "ShowMessage", "MessageDlg", "MessageBox"
        std::string texto;
        int respuesta = 0;
    };
    std::vector<Pregunta> esperadas;
    std::vector<std::string> vistas;

    // Takes the first expected question, whether or not it matches, and returns its answer, so one
    // wrong text does not hold up the rest of the run. With nothing expected it records a failure
    // and returns 0 instead of blocking.
    int Responder(const std::string& tipo, const std::string& texto) {
        vistas.push_back(tipo + ": " + texto);
        if (esperadas.empty()) {
            ADD_FAILURE() << "unexpected " << tipo << ": " << texto;
            return 0;
        }
        Pregunta p = esperadas.front();
        esperadas.erase(esperadas.begin());
        EXPECT_EQ(tipo, p.tipo);
        EXPECT_EQ(texto, p.texto);
        return p.respuesta;
    }
    void ShowMessage(const std::string& t) override { Responder("ShowMessage", t); }
    vcl::TModalResult MessageDlg(const std::string& t, vcl::TMsgDlgType, vcl::TMsgDlgButtons, int) override {
        return Responder("MessageDlg", t);
    }
    // The window caption and the flags are not checked, only the text.
    int MessageBox(const std::string& t, const std::string&, uint32_t) override { return Responder("MessageBox", t); }
    // This dialog and the two after it answer as if the user had cancelled, and a modal form ends
    // at once with mrCancel without being run.
    std::optional<vcl::TColor> ColorDialog(vcl::TColor) override { return std::nullopt; }
    std::optional<std::string> SaveDialog(const vcl::TSaveDialogOptions&) override { return std::nullopt; }
    std::optional<rtl::TDateTime> CalendarDialog(const std::string&, std::optional<rtl::TDateTime>) override {
        return std::nullopt;
    }
    vcl::TModalResult RunModalForm(vcl::TForm&) override { return vcl::mrCancel; }
};

struct Usuario {
    const char* codigo;
    const char* tipo;
    const char* clave;
    std::vector<std::pair<int, std::string>> empresas;
    bool bloqueado = false;
};

// Fixture that loads the module as a host would, over a database of its own. Log file, registry
// store, dialogs and server settings are redirected before the load, because the module reads them
// while it starts.
class ModuloTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The process number and the test name keep runs side by side out of each other's files.
        dir_ = fs::temp_directory_path() / ("zafrel_module_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The name of a parameterised test contains a slash, which makes this a nested path;
        // create_directories builds every level of it.
        fs::create_directories(dir_);
        db_ = (dir_ / "fixture.sqlite").string();
        errores_ = (dir_ / "errores.log").string();
        ::setenv("ZAFREL_ERROR_LOG", errores_.c_str(), 1);
        ::setenv("ZAFREL_SUITE_DIR", (dir_ / "suite").c_str(), 1);
        rtl::SetRegistryStorePath((dir_ / "registry.ini").string());
        appserver::ResetLocalServices();
        CrearBase({});
        previos_ = vcl::SetDialogs(&dialogos_);
        // A start that fails can mark the application as terminated. The mark is process-wide and
        // would falsify the next test's check.
        vcl::Application().ResetTerminated();
        vcl::Application().OnException = nullptr;
    }
    void TearDown() override {
        // The module goes first, while its dialogs are still answered and its database still
        // exists. The default settings afterwards undo a launch marker requirement, and questions
        // left in the list mean that the module did not ask something it should have.
        VOpUnLoadDll();
        vcl::SetDialogs(previos_);
        appserver::ResetLocalServices();
        appserver::SetLocalServiceSettings({});
        EXPECT_TRUE(dialogos_.esperadas.empty()) << "questions not asked";
        fs::remove_all(dir_);
    }

    // The settings are taken by value so that the database path can be forced to the fixture file.
    // The service is local and ends with this function, so the data is written before the module
    // opens the file.
    void CrearBase(appserver::ServiceSettings settings) {
        settings.DatabaseUrl = db_;
        appserver::Service svc(settings);
        auto db = svc.OpenDb();
        db->Execute("INSERT INTO gn_empre (cod_empr, ini_empr, nom_empr, nit_empr) VALUES (1, 'NORTE', 'Empresa del Norte', 900100)", {});
        // The comma in the name is deliberate: the company list must show it as one item and not
        // split it in two.
        db->Execute("INSERT INTO gn_empre (cod_empr, ini_empr, nom_empr, nit_empr) VALUES (2, 'SUR', 'Empresa, del Sur', 900200)", {});
        // Each user stands for one outcome. Ana has all rights in both companies, Carlos is listed
        // in company 1 with every right refused, Dora has no company, and Beto has full rights but
        // is blocked.
        svc.AddUser("ana", "Ana", "A", "clave-ana", appserver::HashStrength::Interactive);
        svc.GrantCompany("ana", 1, "SSSSS");
        svc.GrantCompany("ana", 2, "SSSSS");
        svc.AddUser("carlos", "Carlos", "C", "clave-carlos", appserver::HashStrength::Interactive);
        svc.GrantCompany("carlos", 1, "NNNNN");
        svc.AddUser("dora", "Dora", "D", "clave-dora", appserver::HashStrength::Interactive);
        svc.AddUser("beto", "Beto", "D", "clave-beto", appserver::HashStrength::Interactive);
        svc.GrantCompany("beto", 1, "SSSSS");
        svc.SetUserBlocked("beto", true, "Acceso suspendido por mantenimiento");
    }

    // The rights text starts with the company number, then the user type letter, then the single
    // rights: "1ASSSSS" is company 1, type A and five times S. An empty server name means the
    // fixture database.
    uint32_t Cargar(const std::string& usuario, const std::string& clave, const std::string& derechos,
                    const std::string& protocolo = "LOCAL", std::string servidor = "") {
        if (servidor.empty()) servidor = db_;
        auto w = [](const std::string& s) { return host::Utf8ToUtf16(s); };
        // The converted strings are held in locals because the module gets bare pointers, which
        // must stay valid until the call returns.
        auto p = w(protocolo), l = w(""), s = w(servidor), u = w(usuario), c = w(clave), d = w(derechos),
             f = w(""), v = w("2.0;15/03/2024 10:20:00");
        return VOpLoadDllW(0, p.c_str(), l.c_str(), s.c_str(), u.c_str(), c.c_str(), d.c_str(), f.c_str(),
                           v.c_str());
    }

    // Reads one error per line. If nothing was reported the file may not exist; the stream then
    // fails to open and the list is empty.
    std::vector<std::string> Errores() {
        std::vector<std::string> lineas;
        std::ifstream in(errores_);
        for (std::string l; std::getline(in, l);) lineas.push_back(l);
        return lineas;
    }

    fs::path dir_;
    std::string db_, errores_;
    DialogosGuion dialogos_;
    vcl::IDialogs* previos_ = nullptr;
};

TEST_F(ModuloTest, AdministratorSignsOnAndSeesTheCompanies) {
    uint32_t h = Cargar("ana", "clave-ana", "1ASSSSS");
    EXPECT_NE(h, 0u);
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(vcl::Application().Tag, 1);
    EXPECT_EQ(gStEmpresa, "1");
    EXPECT_TRUE(gBoAdmin);
    EXPECT_EQ(FrmZafrel->cmbEmpresa->Codigos().Count(), 2);
    EXPECT_EQ(FrmZafrel->cmbEmpresa->Items(1), "Empresa, del Sur");
    EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "NORTE");
    EXPECT_EQ(FrmZafrel->pnlPrograma->Caption(), "VZafrel");
    // Only the beginning is compared, because the rest holds the path of the temporary database.
    EXPECT_EQ(FrmZafrel->InfoBde->text().toStdString().rfind("    Motor :SQLITE  Base : ", 0), 0u);
    EXPECT_FALSE(vcl::Application().Terminated());
}

struct CasoFalla {
    const char* nombre;
    std::string usuario, clave, derechos;
    std::vector<DialogosGuion::Pregunta> preguntas;
    std::string letraError;   // "" when nothing reaches the error display
    std::string textoError;   // part of the displayed message
    bool termina;
};

class FallasInicio : public ModuloTest, public ::testing::WithParamInterface<CasoFalla> {};

// A failed start takes one of two ways: a question answered by the script, or a line in the error
// log made of a letter, a tab and the text. In both the host still gets a handle other than zero,
// so it cannot tell from the return value that the sign-on failed.
TEST_P(FallasInicio, ShowsItsMessageAndStillReturnsTheForm) {
    const auto& c = GetParam();
    dialogos_.esperadas = c.preguntas;
    uint32_t h = Cargar(c.usuario, c.clave, c.derechos);
    EXPECT_NE(h, 0u);
    auto errores = Errores();
    if (c.letraError.empty()) {
        EXPECT_TRUE(errores.empty()) << errores.front();
    } else {
        ASSERT_EQ(errores.size(), 1u);
        EXPECT_EQ(errores[0].substr(0, 2), c.letraError + "\t");
        EXPECT_NE(errores[0].find(c.textoError), std::string::npos) << errores[0];
    }
    EXPECT_EQ(vcl::Application().Terminated(), c.termina);
}

// The first three cases reach the error log and leave the application running. The others only
// ask, and all of them but the missing company rights end the application. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tabla, FallasInicio,
    ::testing::Values(
        CasoFalla{"RightsWithoutTypeLetter", "ana", "clave-ana", "12XYZ", {}, "X", "Tipo de Usuario Invalido", false},
        CasoFalla{"CompanyCodeIsNoNumber", "ana", "clave-ana", "xA", {}, "C", "is not a valid integer value", false},
        CasoFalla{"WrongKey", "ana", "otra", "1ASSSSS", {}, "X", "Error al iniciar sesión: ", false},
        CasoFalla{"NoUser", "", "", "1ASSSSS",
                  {{"MessageDlg", "Trivona\rNo Existe Usuario de Conexión a Trivona!!", vcl::mrOk}}, "", "", true},
        CasoFalla{"BlockedUser", "beto", "clave-beto", "1DSSSSS",
                  {{"MessageBox", "Trivona\rAcceso suspendido por mantenimiento", vcl::IDOK}}, "", "", true},
        CasoFalla{"NoProgramPermission", "carlos", "clave-carlos", "1CNNNNN",
                  {{"ShowMessage", "El usuario No Tiene Permisos Para Acceder Al programa", 0}}, "", "", true},
        CasoFalla{"NoCompanyRights", "dora", "clave-dora", "1DSSSSS",
                  {{"MessageBox",
                    "El Usuario \"dora\" no tiene permisos para la(s) empresa(s) del sistema.", vcl::IDOK}},
                  "", "", false}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(ModuloTest, LaunchMarkerRequiredAndMissing) {
    appserver::ServiceSettings s;
    s.RequireLaunchFromMenu = true;
    appserver::SetLocalServiceSettings(s);
    Cargar("ana", "clave-ana", "1ASSSSS");
    auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_NE(errores[0].find("No ha ejecutado el programa a través del Menú TRIVONA PLENIA"), std::string::npos);
}

TEST_F(ModuloTest, LaunchMarkerInTheRegistryIsAcceptedAndEmptied) {
    appserver::ServiceSettings s;
    s.RequireLaunchFromMenu = true;
    appserver::SetLocalServiceSettings(s);
    {
        // The block closes the registry object before the module looks for the marker. The value
        // is read again after the load and must be empty, so one marker serves for one start.
        rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("ZaVedIdirOzi", true));
        reg.WriteString("CusVerV", "menu");
    }
    Cargar("ana", "clave-ana", "1ASSSSS");
    EXPECT_TRUE(Errores().empty());
    rtl::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("ZaVedIdirOzi", false));
    EXPECT_EQ(reg.ReadString("CusVerV"), "");
}

TEST_F(ModuloTest, ResizeEntryPointsBoundTheForm) {
    Cargar("ana", "clave-ana", "1ASSSSS");
    ASSERT_NE(gFrmReporte, nullptr);
    CambiarTamano(600, 800);
    // The form is kept smaller than the space the host gives: 600 - 18 = 582 high and 800 - 2 =
    // 798 wide. A height of 18 leaves 0, which is taken as no limit, and the width stays as it
    // was.
    EXPECT_EQ(gFrmReporte->maximumHeight(), 582);
    EXPECT_EQ(gFrmReporte->maximumWidth(), 798);
    CambiarAltura(18);
    EXPECT_EQ(gFrmReporte->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(gFrmReporte->maximumWidth(), 798);
    host::UString alto = host::UString::FromUtf8("700"), malo = host::UString::FromUtf8("ancho");
    // Both texts are converted before either is applied. The valid height of 700 would give 682,
    // but the bad width throws first and the form keeps its limits.
    EXPECT_THROW(CambiarTamanoW(alto.Get(), malo.Get()), rtl::EConvertError);
    EXPECT_EQ(gFrmReporte->maximumHeight(), QWIDGETSIZE_MAX);
    // The caller still holds the only reference, so the call kept none, even on the way out
    // through the exception.
    EXPECT_EQ(alto.RefCount(), 1);
}

TEST_F(ModuloTest, UnloadFreesEverythingAlsoAfterAFailedSignOn) {
    // The wrong key fails the sign-on but the form exists all the same, so there is something to
    // free.
    Cargar("ana", "otra", "1ASSSSS");
    ASSERT_NE(FrmZafrel, nullptr);
    VOpUnLoadDll();
    EXPECT_EQ(FrmZafrel, nullptr);
    EXPECT_EQ(DtmZafrel, nullptr);
    EXPECT_EQ(Captura, nullptr);
    EXPECT_EQ(vcl::Application().ComponentCount(), 0);
    VOpUnLoadDll();  // a second unload finds nothing to free
}

TEST(ModuloGetters, SameValuesBeforeAndAfterALoad) {
    // Has to start as null, because the getter releases what the variable holds before it stores
    // the new string. The caller owns the last one and frees it.
    ZfBSTR guid = nullptr;
    getServerGuidNet(&guid);
    EXPECT_EQ(host::BstrToUtf8(guid), "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}");
    getServerNameNet(&guid);  // the previous content is released
    EXPECT_EQ(host::BstrToUtf8(guid), "VZafrelBD.VZafrel");
    ZfSysFreeString(guid);
    const char16_t* t = nullptr;
    getServerPublicTW(&t);
    ASSERT_NE(t, nullptr);
    std::string token = host::Utf16ToUtf8(t);
    EXPECT_EQ(token.size(), 16u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The built shared object exports the twelve entry points and nothing else.
TEST(ModuloExportaciones, OnlyTheTwelveEntryPoints) {
    std::string so = std::string(ZAFREL_BUILD_DIR) + "/bin/VZafrel.omvl";
    ASSERT_TRUE(fs::exists(so)) << so;
    // Lists the dynamic symbols the library defines and keeps the global code, data and weak ones,
    // so a helper exported by accident shows up as an extra name.
    std::string cmd = "nm -D --defined-only " + so + " | awk '$2 ~ /[TDBRVW]/ {print $3}' | sort";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> nombres;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        // fgets keeps the line end, which has to go before the names can be compared.
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) nombres.push_back(s);
    }
    ::pclose(p);
    std::vector<std::string> esperados;
    // The expected names come from the host's own table, so a new entry point has to be added
    // there as well.
    for (const auto& e : host::kModuleExports) esperados.push_back(e.name);
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(nombres, esperados);
}

}  // namespace

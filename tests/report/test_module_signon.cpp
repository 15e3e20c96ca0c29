// Loading the module and signing on: the host's texts, every way the sign-on
// can end, the launch markers, the date format and the unload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

#include <QMenu>

#include "tests/support/ChildProcess.h"
#include "ModuleFixture.h"
#include "framework/InicioSesion.h"
#include "host/include/VOpParams.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/SysInfo.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Dialogs.h"

using namespace zafrel;
using moduletest::ModuloTest;
using testsupport::DialogKind;

namespace {

TEST_F(ModuloTest, AdministratorSignsOnWithTheCompaniesOfTheAnswer) {
    const uint32_t handle = Cargar("ana", moduletest::kClaveAna, "1ASSSSS");
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_EQ(handle, static_cast<uint32_t>(FrmZafrel->winId()));
    EXPECT_EQ(gFrmReporte, FrmZafrel);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_TRUE(dialogos_->Calls().empty());
    EXPECT_FALSE(vcl::Application().Terminated());

    // Sign-on values.
    EXPECT_EQ(gStCodProg, "VZafrel");
    EXPECT_EQ(gStUsuario, "ana");
    EXPECT_EQ(gStTipoUsua, "A");
    EXPECT_EQ(gSmPosTipo, 2);
    EXPECT_EQ(gStEmpresaIni, "1");
    EXPECT_TRUE(gBoAdmin);
    EXPECT_EQ(gStDerechos, "1ASSSSS");  // the server's copy
    EXPECT_EQ(gStMotor, "SQLITE");
    EXPECT_EQ(vcl::Application().Title, "Reporte de Transferencias");
    EXPECT_EQ(FrmZafrel->Caption(), "GESTION ADMON. DE REC. HUMANOS - Nómina - Reporte de Transferencias");
    EXPECT_EQ(FrmZafrel->pnlUsuario->Caption(), rtl::GetUserName() + ":ana");
    EXPECT_EQ(FrmZafrel->NotasTrivona->Usuario, "ana");
    EXPECT_EQ(FrmZafrel->gSmCantHilos, 1);
    EXPECT_EQ(FrmZafrel->gStMaquina, rtl::GetComputerName().substr(0, 49));
    EXPECT_EQ(FrmZafrel->gStMachine, nullptr);  // the buffer lives only during the call
    const auto ips = rtl::GetIPv4Addresses();
    EXPECT_EQ(gStDirIP, ips.empty() ? std::string() : ips.front());
    EXPECT_FALSE(FrmZafrel->TrazaActiva());

    // Companies: codes and names as the comma lists carried them (the second
    // name holds a comma and a blank).
    auto* combo = FrmZafrel->cmbEmpresa;
    ASSERT_EQ(combo->Codigos().Count(), 2);
    ASSERT_EQ(combo->ItemsCount(), 2);
    EXPECT_EQ(combo->Codigos()[1], "2");
    EXPECT_EQ(combo->Items(0), "Empresa del Norte");
    EXPECT_EQ(combo->Items(1), "Empresa, del Sur");
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(vcl::Application().Tag, 1);
    EXPECT_EQ(gStEmpresa, "1");
    EXPECT_EQ(FrmZafrel->dbtEmpresa->text().toStdString(), "NORTE");
    EXPECT_EQ(FrmZafrel->DBQbe1->Empresa, "1");
    EXPECT_FALSE(FrmZafrel->DBQbe1->Flat());

    // The selection dataset is open, empty, and bound to the grid.
    auto& nulo = DtmZafrel->QryNulo;
    EXPECT_TRUE(nulo.Active());
    EXPECT_TRUE(nulo.IsEmpty());
    EXPECT_EQ(FrmZafrel->DtsFrm->DataSet(), &nulo);
    EXPECT_EQ(FrmZafrel->DBQbe1->Dataset(), &nulo);
    EXPECT_NE(nulo.CommandText().find("1=0"), std::string::npos) << nulo.CommandText();

    // Status bar and menu.
    EXPECT_EQ(FrmZafrel->pnlPrograma->Caption(), "VZafrel");
    for (auto* p : {FrmZafrel->PnlHint, FrmZafrel->pnlUsuario, FrmZafrel->pnlPrograma, FrmZafrel->pnlEmpresa})
        EXPECT_EQ(p->Color(), vcl::clBtnFace) << p->objectName().toStdString();
    auto db = appserver::OpenDatabase(db_);
    EXPECT_EQ(FrmZafrel->InfoBde->text().toStdString(), "    Motor :SQLITE  Base : " + db->DatabaseName() +
                                                            "  Servidor : " + db->ServerName() +
                                                            "     Protocolo: LOCAL");
}

// The permission is read from the server's rights text at the position the
// host's text gave: the user type the server holds decides, and a company
// code of another length shifts the letter that is read.
struct CasoPermiso {
    const char* nombre;
    const char* usuario;
    const char* clave;
    const char* derechos;
    bool concedido;
    bool admin;
    int empresa;  // Tag after the sign-on (0: no company chosen)
};

class Permisos : public ModuloTest, public ::testing::WithParamInterface<CasoPermiso> {};

TEST_P(Permisos, DecideFromTheServersRightsText) {
    const auto& c = GetParam();
    if (!c.concedido) dialogos_->ExpectMessage("El usuario No Tiene Permisos Para Acceder Al programa");
    Cargar(c.usuario, c.clave, c.derechos);
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(gBoAdmin, c.admin);
    EXPECT_EQ(vcl::Application().Terminated(), !c.concedido);
    EXPECT_EQ(vcl::Application().Tag, c.empresa);
    // A refused user gets no company list and no data.
    EXPECT_EQ(FrmZafrel->cmbEmpresa->ItemsCount() > 0, c.concedido);
    EXPECT_EQ(DtmZafrel->QryNulo.Active(), c.concedido);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Permisos,
    ::testing::Values(
        CasoPermiso{"AdministratorIsGranted", "ana", moduletest::kClaveAna, "1ASSSSS", true, true, 1},
        CasoPermiso{"HostTypeIsReplacedByTheServers", "ana", moduletest::kClaveAna, "1DSSSSS", true, true, 1},
        CasoPermiso{"TypeDIsGrantedWithoutAdministration", "diego", moduletest::kClaveDiego, "2DSSSSS", true,
                    false, 2},
        CasoPermiso{"TypeCWithAccessFlagIsGranted", "cecilia", moduletest::kClaveCecilia, "1CSSSSS", true, false,
                    1},
        CasoPermiso{"TypeCWithoutAccessFlagIsRefused", "carlos", moduletest::kClaveCarlos, "1CSSSSS", false,
                    false, 0},
        // "01A..." is company 1 to the server, whose text "1ASSSSS" has an
        // "S" at the host's position 3.
        CasoPermiso{"LongerHostCodeShiftsTheLetterRead", "ana", moduletest::kClaveAna, "01ASSSSS", false, false,
                    0}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(ModuloTest, SignOnCompanyMissingFromTheListTakesTheFirstAndMarksThePanels) {
    Cargar("ana", moduletest::kClaveAna, "7ASSSSS");
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(FrmZafrel->cmbEmpresa->ItemIndex(), 0);
    EXPECT_EQ(vcl::Application().Tag, 1);
    EXPECT_EQ(gStEmpresa, "1");
    EXPECT_EQ(gStEmpresaIni, "7");
    for (auto* p : {FrmZafrel->PnlHint, FrmZafrel->pnlUsuario, FrmZafrel->pnlPrograma, FrmZafrel->pnlEmpresa})
        EXPECT_EQ(p->Color(), vcl::clInfoBk) << p->objectName().toStdString();
}

// Each way the sign-on can fail: the message the user sees (a dialog, or a
// line of the error display with its kind), whether the application is asked
// to terminate, and that the form is still handed to the host.
struct Dialogo {
    DialogKind tipo;
    std::string texto;    // the whole text
    std::string titulo;   // caption of a message box ("" for other kinds)
    int icono = 0;        // message box icon bits, or the message dialog's type
    int respuesta = 0;
};

struct CasoFalla {
    const char* nombre;
    std::string usuario, clave, derechos;
    std::string protocolo = "LOCAL";
    std::string servidor;  // "" the fixture database; "puerto-cerrado" a closed loopback port
    std::optional<Dialogo> dialogo;
    std::string letra;        // kind letter at the error display ("" when nothing reaches it)
    std::string textoError;   // part of the error's message
    bool termina = false;
};

class FallasInicio : public ModuloTest, public ::testing::WithParamInterface<CasoFalla> {};

TEST_P(FallasInicio, ShowTheirMessageAndStillHandTheFormToTheHost) {
    const auto& c = GetParam();
    std::string servidor = c.servidor;
    std::string textoError = c.textoError;
    if (servidor == "puerto-cerrado") {
        servidor = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
        textoError = servidor;  // the address is in the message
    } else if (servidor == "carpeta-inexistente") {
        servidor = (dir_ / "no-existe" / "base.sqlite").string();
    }
    if (c.dialogo) {
        switch (c.dialogo->tipo) {
            case DialogKind::ShowMessage: dialogos_->ExpectMessage(c.dialogo->texto); break;
            case DialogKind::MessageDlg: dialogos_->ExpectMessageDlg(c.dialogo->texto, c.dialogo->respuesta); break;
            default: dialogos_->ExpectMessageBox(c.dialogo->texto, c.dialogo->respuesta); break;
        }
    }
    const uint32_t handle = Cargar(c.usuario, c.clave, c.derechos, c.protocolo, servidor);
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_EQ(handle, static_cast<uint32_t>(FrmZafrel->winId()));
    EXPECT_NE(Captura, nullptr);
    EXPECT_NE(DtmZafrel, nullptr);

    if (c.dialogo) {
        ASSERT_EQ(dialogos_->Calls().size(), 1u);
        const auto& call = dialogos_->Calls()[0];
        EXPECT_EQ(call.Text, c.dialogo->texto);
        if (c.dialogo->tipo == DialogKind::MessageBox) {
            EXPECT_EQ(call.Caption, c.dialogo->titulo);
            EXPECT_EQ(call.TypeOrIcon, c.dialogo->icono);
        } else if (c.dialogo->tipo == DialogKind::MessageDlg) {
            EXPECT_EQ(call.TypeOrIcon, c.dialogo->icono);
        }
    }
    const auto errores = Errores();
    if (c.letra.empty()) {
        EXPECT_TRUE(errores.empty()) << errores.front();
    } else {
        ASSERT_EQ(errores.size(), 1u);
        EXPECT_EQ(errores[0].substr(0, 2), c.letra + "\t") << errores[0];
        EXPECT_NE(errores[0].find("\tReporte de Transferencias\t"), std::string::npos) << errores[0];
        EXPECT_NE(errores[0].find(textoError), std::string::npos) << errores[0];
    }
    EXPECT_EQ(vcl::Application().Terminated(), c.termina);
    // None of these gets as far as the company list.
    EXPECT_EQ(FrmZafrel->cmbEmpresa->ItemsCount(), 0);
    EXPECT_EQ(vcl::Application().Tag, 0);
    // The cursor is back to normal whatever happened.
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    // And the unload frees everything all the same.
    VOpUnLoadDll();
    EXPECT_EQ(vcl::Application().ComponentCount(), 0);
    EXPECT_TRUE(dialogos_->Calls().size() == (c.dialogo ? 1u : 0u));
}

const std::string kTitulo = "Reporte de Transferencias";

INSTANTIATE_TEST_SUITE_P(
    Tabla, FallasInicio,
    ::testing::Values(
        // Before the start-up hooks the error display, an error is shown
        // by the application's own message box.
        CasoFalla{"RightsWithoutTypeLetter", "ana", moduletest::kClaveAna, "12XYZ", "LOCAL", "",
                  Dialogo{DialogKind::MessageBox, "Tipo de Usuario Invalido.", kTitulo, vcl::MB_ICONSTOP, vcl::IDOK},
                  "", ""},
        CasoFalla{"CompanyCodeIsNoNumber", "ana", moduletest::kClaveAna, "xA", "LOCAL", "", std::nullopt, "C",
                  "'x' is not a valid integer value"},
        CasoFalla{"EmptyRightsText", "ana", moduletest::kClaveAna, "", "LOCAL", "", std::nullopt, "C",
                  "'' is not a valid integer value"},
        CasoFalla{"RefusedLogin", "ana", "otra-clave", "1ASSSSS", "LOCAL", "", std::nullopt, "X",
                  "Error al iniciar sesión: Usuario o clave no válidos"},
        CasoFalla{"UnknownUser", "nadie", "x", "1ASSSSS", "LOCAL", "", std::nullopt, "X",
                  "Error al iniciar sesión: "},
        CasoFalla{"NoUserCode", "", moduletest::kClaveSinCodigo, "1ASSSSS", "LOCAL", "",
                  Dialogo{DialogKind::MessageDlg, "Trivona\rNo Existe Usuario de Conexión a Trivona!!", "",
                          vcl::mtError, vcl::mrOk},
                  "", "", true},
        CasoFalla{"BlockedUser", "beto", moduletest::kClaveBeto, "1DSSSSS", "LOCAL", "",
                  Dialogo{DialogKind::MessageBox, "Trivona\rAcceso suspendido por mantenimiento", kTitulo,
                          vcl::MB_ICONSTOP, vcl::IDOK},
                  "", "", true},
        CasoFalla{"NoCompanyRights", "dora", moduletest::kClaveDora, "1DSSSSS", "LOCAL", "",
                  Dialogo{DialogKind::MessageBox,
                          "El Usuario \"dora\" no tiene permisos para la(s) empresa(s) del sistema.", kTitulo,
                          vcl::MB_ICONSTOP, vcl::IDOK},
                  "", "", false},
        CasoFalla{"UnreachableServer", "ana", moduletest::kClaveAna, "1ASSSSS", "DCOM", "puerto-cerrado",
                  std::nullopt, "X", ""},
        CasoFalla{"DatabaseThatCannotBeOpened", "ana", moduletest::kClaveAna, "1ASSSSS", "LOCAL",
                  "carpeta-inexistente", std::nullopt, "D", "no-existe"},
        // Only "DCOM" exactly is DCOM: in lower case the local server
        // object is created and Set_Appserver hands it the protocol, which
        // it does not serve.
        CasoFalla{"LowerCaseDcomIsTheLocalObject", "ana", moduletest::kClaveAna, "1ASSSSS", "dcom", "",
                  std::nullopt, "X", "\"dcom\""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- launch markers ---------------------------------------------------------

class Marcadores : public ModuloTest {
protected:
    void SetUp() override {
        ModuloTest::SetUp();
        params_ = std::make_unique<rtl::Library>("VOpParams.dll");
        ASSERT_TRUE(params_->Loaded()) << rtl::LibraryError();
        get_ = params_->Proc<host::GetParamsProc>("GetParams");
        set_ = params_->Proc<host::SetParamsProc>("SetParams");
        ASSERT_TRUE(get_ && set_);
        PonerParams("");
    }
    void TearDown() override {
        PonerParams("");
        ModuloTest::TearDown();
    }
    void ExigirMarcador() {
        appserver::ServiceSettings s;
        s.Clock = moduletest::RelojFijo;
        s.RequireLaunchFromMenu = true;
        appserver::SetLocalServiceSettings(s);
    }
    void PonerParams(const std::string& texto) {
        host::WideString w = host::WideString::FromUtf8(texto);
        set_(w.Get());
    }
    std::string LeerParams() {
        host::WideString w;
        get_(w.Out());
        return w.ToUtf8();
    }
    void PonerRegistro(const std::string& texto) {
        rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("ZaVedIdirOzi", true));
        reg.WriteString("CusVerV", texto);
    }
    std::optional<std::string> LeerRegistro() {
        rtl::TRegistry reg;
        if (!reg.OpenKey("ZaVedIdirOzi", false)) return std::nullopt;
        return reg.ReadString("CusVerV");
    }

    std::unique_ptr<rtl::Library> params_;
    host::GetParamsProc get_ = nullptr;
    host::SetParamsProc set_ = nullptr;
};

TEST_F(Marcadores, RequiredAndMissingEndsTheStartUp) {
    ExigirMarcador();
    Cargar("ana", moduletest::kClaveAna, "1ASSSSS");
    const auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_EQ(errores[0].substr(0, 2), "X\t");
    EXPECT_NE(errores[0].find("No ha ejecutado el programa a través del Menú TRIVONA PLENIA o el tiempo de sesión "
                              "ha sido superado."),
              std::string::npos);
    EXPECT_EQ(FrmZafrel->cmbEmpresa->ItemsCount(), 0);
    EXPECT_FALSE(vcl::Application().Terminated());
}

TEST_F(Marcadores, EitherPlaceIsAcceptedAndBothAreEmptied) {
    struct Caso {
        const char* nombre;
        bool exigido;
        const char* params;
        std::optional<std::string> registro;  // nullopt: no key at all
    } casos[] = {
        {"only in the registry", true, "", std::string("menu")},
        {"only in the parameters library, key present", true, "menu", std::string("")},
        {"only in the parameters library, no key", true, "menu", std::nullopt},
        {"in both without being required", false, "menu", std::string("menu")},
        {"nowhere without being required", false, "", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        rtl::TRegistry().DeleteKey("ZaVedIdirOzi");
        if (c.exigido)
            ExigirMarcador();
        else
            appserver::SetLocalServiceSettings({});
        PonerParams(c.params);
        if (c.registro) PonerRegistro(*c.registro);
        Cargar("ana", moduletest::kClaveAna, "1ASSSSS");
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        EXPECT_EQ(vcl::Application().Tag, 1);
        EXPECT_EQ(LeerParams(), "");
        EXPECT_EQ(LeerRegistro(), c.registro ? std::optional<std::string>("") : std::nullopt);
        VOpUnLoadDll();
        appserver::ResetLocalServices();
    }
}

TEST_F(Marcadores, ARefusedLoginLeavesThemUntouched) {
    PonerParams("menu");
    PonerRegistro("menu");
    Cargar("ana", "otra-clave", "1ASSSSS");
    ASSERT_EQ(Errores().size(), 1u);
    EXPECT_EQ(LeerParams(), "menu");
    EXPECT_EQ(LeerRegistro(), std::optional<std::string>("menu"));
}

// ---- the host's texts ---------------------------------------------------------

// The filter text through the plain family, whose texts are wide COM strings.
TEST_F(ModuloTest, FilterTextIsSplitByThePlainLoad) {
    struct Caso {
        const char* filtro;
        const char* esperado;
        std::vector<std::string> lista;  // empty with `intacta`: the list of before
        bool intacta;
    } casos[] = {
        {"   ", "   ", {}, true},
        {"\"and a.cod_ccos = 5\" uno dos", "and a.cod_ccos = 5", {"uno", "dos"}, false},
        {"and a.cod_ccos = 5", "and", {"a.cod_ccos", "=", "5"}, false},
        {"\"AND x = 1\" w \"and y = 2\"", "AND x = 1", {"w"}, false},
        {"uno dos", "", {"uno", "dos"}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.filtro);
        gSlFiltro = std::make_unique<rtl::TStringList>();
        gSlFiltro->Add("de antes");
        const rtl::TStringList* antes = gSlFiltro.get();
        auto w = [](const std::string& t) { return host::WideString::FromUtf8(t); };
        host::WideString p = w("LOCAL"), l = w(""), s = w(db_), u = w("ana"), k = w(moduletest::kClaveAna),
                         d = w("1ASSSSS"), f = w(c.filtro), v = w(moduletest::kVersionHost);
        VOpLoadDll(0, p.Get(), l.Get(), s.Get(), u.Get(), k.Get(), d.Get(), f.Get(), v.Get());
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        EXPECT_EQ(gStFiltro, c.esperado);
        ASSERT_NE(gSlFiltro, nullptr);
        if (c.intacta) {
            EXPECT_EQ(gSlFiltro.get(), antes);
            ASSERT_EQ(gSlFiltro->Count(), 1);
            EXPECT_EQ((*gSlFiltro)[0], "de antes");
        } else {
            std::vector<std::string> lista;
            for (int i = 0; i < gSlFiltro->Count(); ++i) lista.push_back((*gSlFiltro)[i]);
            EXPECT_EQ(lista, c.lista);
        }
        VOpUnLoadDll();
    }
}

// The host's date is rewritten in the server's short date format, which
// becomes the process's and stops following the workstation.
struct CasoFecha {
    const char* nombre;
    const char* formatoServidor;
    const char* version;
    const char* versionCli;
    const char* fechaCli;
};

class FormatoFecha : public ModuloTest, public ::testing::WithParamInterface<CasoFecha> {};

TEST_P(FormatoFecha, HostDateFollowsTheServersFormat) {
    const auto& c = GetParam();
    appserver::ServiceSettings s;
    s.Clock = moduletest::RelojFijo;
    s.ShortDateFormat = c.formatoServidor;
    appserver::SetLocalServiceSettings(s);
    Cargar("ana", moduletest::kClaveAna, "1ASSSSS", "LOCAL", "", "", c.version);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(gStVersionCli, c.versionCli);
    EXPECT_EQ(gStFechaCli, c.fechaCli);
    EXPECT_EQ(rtl::FormatSettings().ShortDateFormat, c.formatoServidor);
    EXPECT_FALSE(vcl::Application().UpdateFormatSettings());
    EXPECT_EQ(FrmZafrel->DBQbe1->FormatoFecha, c.formatoServidor);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, FormatoFecha,
    ::testing::Values(
        CasoFecha{"DayFirst", "dd/MM/yyyy", "2.0;03/15/2024 10:20:00", "2.0", "15/03/2024 10:20:00"},
        CasoFecha{"YearFirst", "yyyy/MM/dd", "2.1;03/15/2024 10:20:00", "2.1", "2024/03/15 10:20:00"},
        CasoFecha{"MidnightHasNoTime", "dd/MM/yyyy", "2.0;03/15/2024", "2.0", "15/03/2024"},
        CasoFecha{"UnreadableDateStaysAsSent", "dd/MM/yyyy", "2.0;15.03.2024", "2.0", "15.03.2024"},
        CasoFecha{"NoDatePart", "dd/MM/yyyy", "2.0", "2.0", ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- unload ---------------------------------------------------------------------

TEST_F(ModuloTest, UnloadFreesEverythingAlsoAfterAFailedSignOn) {
    Cargar("ana", "otra-clave", "1ASSSSS");
    ASSERT_NE(FrmZafrel, nullptr);
    EXPECT_EQ(vcl::Application().ComponentCount(), 3);  // data module, form, lookup dialog
    VOpUnLoadDll();
    EXPECT_EQ(FrmZafrel, nullptr);
    EXPECT_EQ(DtmZafrel, nullptr);
    EXPECT_EQ(Captura, nullptr);
    EXPECT_EQ(gFrmReporte, nullptr);
    EXPECT_EQ(vcl::Application().ComponentCount(), 0);
    EXPECT_TRUE(gStClave.empty());
    EXPECT_TRUE(gStParClave.empty());
    // Nothing left to act on: neither a second unload nor a resize does harm.
    VOpUnLoadDll();
    CambiarTamano(600, 800);
    CambiarAltura(600);
}

TEST_F(ModuloTest, ALoadWhileLoadedReplacesTheObjects) {
    Firmar();
    Cargar("diego", moduletest::kClaveDiego, "2DSSSSS");
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(vcl::Application().ComponentCount(), 3);
    EXPECT_EQ(gStUsuario, "diego");
    EXPECT_EQ(vcl::Application().Tag, 2);
    // The first form closed: its exit went to the server.
    const auto salidas = Salidas();
    ASSERT_EQ(salidas.size(), 1u);
    EXPECT_EQ(salidas[0].usuario, "ana");
}

// The host re-parents the form into its window, which hides and shows it:
// the start-up is not run a second time.
TEST_F(ModuloTest, ShowingTheFormAgainDoesNotSignOnAgain) {
    auto& f = Firmar();
    const auto acciones = f.Exportar1->actions().size();
    f.cmbEmpresa->UserSelect(1);
    f.hide();
    f.show();
    EXPECT_EQ(f.Exportar1->actions().size(), acciones);
    EXPECT_EQ(vcl::Application().Tag, 2);  // still the user's choice
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_TRUE(dialogos_->Calls().empty());
}

TEST_F(ModuloTest, TheApplicationsEventsAreGivenBackWhenTheFormIsFreed) {
    Firmar();
    ASSERT_TRUE(static_cast<bool>(vcl::Application().OnException));
    ASSERT_TRUE(static_cast<bool>(vcl::Application().OnHint));
    VOpUnLoadDll();
    EXPECT_FALSE(static_cast<bool>(vcl::Application().OnException));
    EXPECT_FALSE(static_cast<bool>(vcl::Application().OnHint));
    // An error after the unload is shown plainly, not by a freed form.
    dialogos_->ExpectMessageBox("después", vcl::IDOK);
    vcl::Application().HandleException(nullptr, std::make_exception_ptr(rtl::Exception("después")));
    EXPECT_TRUE(Errores().empty());
}

}  // namespace

/*
 * Base form of the report windows: it signs on to the application server, fills the company list
 * and serves the grid, its colours, hints, text export, help and previews. The constructor loads
 * the resource and wires the components, Mostrar binds the handlers and shows the form, and the
 * create handler then runs the numbered start-up. Start parameters arrive in the module variables,
 * which must be filled before that start-up because AsignarParametros copies them into the working
 * ones. The login reply stays in respuesta_, and the start-up hands out its parts by index. A
 * refused user or an empty company list ends the start-up early, so the later steps cannot count
 * on having run.
 */
#include "framework/UPARAREP.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>

#include "framework/InicioSesion.h"
#include "host/include/VOpError.h"
#include "host/include/VOpParams.h"
#include "host/include/ZfString.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/Report.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/FrmGnAcerc.h"
#include "platform/suite/Suite.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VNavegador.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Screen.h"

// The frame's form resources live in the framework's static library, which
// needs its resource block registered by name.
static void IniciarRecursosFormas() { Q_INIT_RESOURCE(FrameworkForms); }

namespace zafrel {

// ---- module variables ------------------------------------------------------
std::string gStProtocolo, gStDatoLogin, gStServidor, gStParUsuario, gStParClave, gStDerechos, gStFiltro;
std::unique_ptr<rtl::TStringList> gSlFiltro;
// gStFechaCli is a date held as text in the current short date format, so AsignarFormatoFecha has
// to rewrite it when that format changes.
std::string gStVersionCli, gStFechaCli;
// The first pair identifies the server when the protocol is DCOM; the other three are used for any
// other protocol. AsignarParametros makes the choice.
std::string gStSvrGuid, gStSvrName, gStSvrGuidNet, gStSvrNameNet, gStSvrPublicT;
// gStUsuario and gStClave are the working copies of gStParUsuario and gStParClave. gStEmpresa
// follows the company combo, while gStEmpresaIni keeps the company from the start parameters so
// that cmbEmpresaChange can tell whether the user has moved away from it.
std::string gStCodProg, gStUsuario, gStUsuarioRed, gStClave, gStEmpresa, gStEmpresaIni;
int16_t gSmPosTipo = 0;
std::string gStTipoUsua;
// Set by ValidarPermisos. It decides whether the audit columns are added to the grid and whether
// they may be exported.
bool gBoAdmin = false;
// Raised by every colour command and read by FormClose, which offers to save the colours only when
// it is set.
bool gBoColores = false;
std::string gStMotor, gStDirIP;
// Window identifier of the task manager; with zero its menu item does nothing.
uintptr_t gHAdmonTareas = 0;
int32_t gInSvrDato12 = 0;
std::string gStBaseDatos, gStSvrBaseDatos;

// Clearing a string only sets its length to zero and leaves the characters in its buffer, so each
// byte is overwritten first. The volatile pointer keeps the compiler from dropping writes that
// nobody reads afterwards.
void OlvidarClave() {
    for (std::string* s : {&gStParClave, &gStClave}) {
        volatile char* c = s->data();
        for (size_t i = 0; i < s->size(); ++i) c[i] = 0;
        s->clear();
    }
}

namespace {

// Where the suite keeps its settings files ("c:\Trivona\Version" on the
// suite's own platform): a setting, with a per-user default.
std::string DirectorioSuite() {
    // A set but empty variable counts as unset. Both branches end in a separator, so callers
    // append a file name directly: with HOME as /home/x the result is
    // /home/x/.config/Trivona/Version/.
    if (const char* d = std::getenv("ZAFREL_SUITE_DIR"); d && *d) return rtl::IncludeTrailingPathDelimiter(d);
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/Trivona/Version/";
}

vcl::TColor ColorDe(const ColorRGB& c) { return vcl::RGB(c.r, c.g, c.b); }

}  // namespace

// The latest form that took the application's hint and exception events.
TfrmFormaReporte* TfrmFormaReporte::gDuenoEventos = nullptr;

// ---- creation --------------------------------------------------------------

QString TfrmFormaReporte::RecursoFrame() { return QStringLiteral(":/forms/UPARAREP.ui"); }

// The order matters. Resources, classes and handlers are registered before the resource is loaded,
// and the non-visual components exist before BuscarComponentes, which links the grid and the
// status bar to the data sources created there.
TfrmFormaReporte::TfrmFormaReporte(QObject* owner) : suite::TFrmCliAncestro(owner) {
    // The helper is defined outside the namespace because Q_INIT_RESOURCE cannot be used inside
    // one.
    IniciarRecursosFormas();
    suite::RegisterSuiteClasses();
    suite::InitSuiteResources();
    RegistrarManejadores();
    LoadFromUi(RecursoFrame());
    CrearNoVisuales();
    BuscarComponentes();
    KeyPreview = true;
    // The caption the resource gives the hint panel is its resting text; RestaurarHint puts it
    // back when the mouse leaves a control.
    hintReposo_ = PnlHint->Caption();
}

// The forms that took the application's events make a doubly linked list, and the destructor
// unlinks this one. Forms may therefore be destroyed in any order.
TfrmFormaReporte::~TfrmFormaReporte() {
    // The application outlives the frame: its hint and exception events must
    // not keep calling into a freed form, so they get back what they had.
    if (!eventosAsignados_) return;
    // A later form saved handlers that point into this one, so it inherits the ones this form had
    // saved. With A, B and C created in that order, destroying B leaves C holding A's handlers and
    // linked to A; when C goes, the application gets A's handlers back.
    if (eventosDespues_) {
        eventosDespues_->hintPrevio_ = std::move(hintPrevio_);
        eventosDespues_->excepcionPrevia_ = std::move(excepcionPrevia_);
        eventosDespues_->eventosAntes_ = eventosAntes_;
    } else {
        // This is the latest form, so the application itself holds its handlers and the saved ones
        // go straight back there.
        vcl::Application().OnHint = std::move(hintPrevio_);
        vcl::Application().OnException = std::move(excepcionPrevia_);
        gDuenoEventos = eventosAntes_;
    }
    // Needed in both cases: the earlier form must point at the later one, or at null when this
    // form was the last, and never at the form being freed.
    if (eventosAntes_) eventosAntes_->eventosDespues_ = eventosDespues_;
}

void TfrmFormaReporte::RegistrarManejadores() {
    // Bound by name: the two overridable handlers dispatch to the actual
    // class of the form.
    // The start-up runs once per form: the host re-parents the form into its
    // own window, which hides and shows it again, and a second sign-on would
    // log in twice and append the menu items twice.
    RegisterHandler("FormCreate", [this](QObject* s) {
        // The flag goes up before the start-up runs, so a start-up that throws halfway is not
        // tried again at the next show.
        if (inicioEjecutado_) return;
        inicioEjecutado_ = true;
        FormCreate(s);
    });
    RegisterHandler("cmbEmpresaChange", [this](QObject* s) { cmbEmpresaChange(s); });
    RegisterCloseHandler("FormClose", [this](QObject* s, vcl::TCloseAction& a) { FormClose(s, a); });
    RegisterKeyPressHandler("FormKeyPress", [this](QObject* s, char16_t& k) { FormKeyPress(s, k); });
    RegisterHandler("ApplicationEventsModalBegin", [this](QObject* s) { ApplicationEventsModalBegin(s); });
    RegisterHandler("ApplicationEventsModalEnd", [this](QObject* s) { ApplicationEventsModalEnd(s); });
    RegisterHandler("ObjectMouseEnter", [this](QObject* s) { ObjectMouseEnter(s); });
    RegisterHandler("ObjectMouseLeave", [this](QObject* s) { ObjectMouseLeave(s); });
    RegisterHandler("NotasTrivonaClick", [this](QObject* s) { NotasTrivonaClick(s); });
    RegisterHandler("BitBtnCancelarClick", [this](QObject* s) { BitBtnCancelarClick(s); });
    // The frame's services, for the resources that bind them (here only the
    // logo's click is bound).
    RegisterHandler("ColoresDefault1Click", [this](QObject* s) { ColoresDefault1Click(s); });
    RegisterHandler("DesactivarColores1Click", [this](QObject* s) { DesactivarColores1Click(s); });
    RegisterHandler("ColorFoco1Click", [this](QObject* s) { ColorFoco1Click(s); });
    RegisterHandler("ColorFilaA1Click", [this](QObject* s) { ColorFilaA1Click(s); });
    RegisterHandler("ColorFilaB1Click", [this](QObject* s) { ColorFilaB1Click(s); });
    RegisterHandler("CustomColor", [this](QObject* s) { CustomColor(s); });
    RegisterHandler("QBE1Click", [this](QObject* s) { QBE1Click(s); });
    RegisterHandler("Texto1Click", [this](QObject* s) { Texto1Click(s); });
    RegisterHandler("BitBtnAyudaClick", [this](QObject* s) { BitBtnAyudaClick(s); });
    RegisterHandler("ImgTrivonaClick", [this](QObject* s) { ImgTrivonaClick(s); });
}

// AddNonVisual receives each object and the members keep plain pointers to them. The connection
// comes first because both datasets take it as their remote server, and CdsGnEmpre comes before
// the data source built on it.
void TfrmFormaReporte::CrearNoVisuales() {
    DCOMCnction = AddNonVisual("DCOMCnction", std::make_unique<remote::TSDCOMConnection>());
    DtsFrm = AddNonVisual("DtsFrm", std::make_unique<data::TDataSource>("DtsFrm"));

    auto empre = std::make_unique<data::TClientDataSet>("CdsGnEmpre");
    empre->ProviderName = "DtsGnEmpre";
    empre->SetCommandText(
        "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
        "WHERE (COD_EMPR = :PSM_COD_EMPR)");
    // cmbEmpresaChange gives this parameter its value before each opening of the dataset; nothing
    // is fetched here.
    empre->Params().Add("PSM_COD_EMPR", data::ftSmallint);
    empre->AddField("COD_EMPR", data::ftSmallint).Required = true;
    empre->AddField("INI_EMPR", data::ftFixedChar, 10).Required = true;
    empre->AddField("NOM_EMPR", data::ftFixedChar, 80).Required = true;
    empre->AddField("BMP_REPO", data::ftBlob);
    empre->AddField("NIT_EMPR", data::ftFloat).Required = true;
    empre->AddField("PAI_EMPR", data::ftSmallint);
    empre->RemoteServer = DCOMCnction;
    CdsGnEmpre = AddNonVisual("CdsGnEmpre", std::move(empre));
    DtsGnEmpre = AddNonVisual("DtsGnEmpre", std::make_unique<data::TDataSource>("DtsGnEmpre", CdsGnEmpre));

    auto uempr = std::make_unique<data::SClientDataSet>("QryGnUempr");
    uempr->ProviderName = "DtsPGnUempr";
    uempr->Params().Add("P_COD_USUA", data::ftString);
    uempr->RemoteServer = DCOMCnction;
    QryGnUempr = AddNonVisual("QryGnUempr", std::move(uempr));

    // The grid's colour dialog, its popup menu and the export's save dialog:
    // the dialogs themselves run through the dialogs service, these keep
    // their settings.
    ColorGrilla = AddNonVisual("ColorGrilla", std::make_unique<TColorGrilla>());
    PpMGrilla = new QMenu(this);
    PpMGrilla->setObjectName("PpMGrilla");
    InsertComponent(PpMGrilla);
    // Makes one entry of the grid's menu and also lists it among the form's components. The
    // returned pointers matter later: CustomColor compares its sender with them to know which
    // colour to change.
    auto item = [this](const char* nombre, const char* texto) {
        auto* a = new QAction(QString::fromUtf8(texto), PpMGrilla);
        a->setObjectName(nombre);
        PpMGrilla->addAction(a);
        InsertComponent(a);
        return a;
    };
    ColorFoco1 = item("ColorFoco1", "Color Foco");
    DesactivarColores1 = item("DesactivarColores1", "Desactivar Colores");
    ColoresDefault1 = item("ColoresDefault1", "Colores Default");
    ColorFilaA1 = item("ColorFilaA1", "Color Fila A");
    ColorFilaB1 = item("ColorFilaB1", "Color Fila B");
    // These are the starting settings only; Texto1Click narrows the extension and the filter
    // before it opens the dialog.
    auto exportar = std::make_unique<vcl::TSaveDialogOptions>();
    exportar->Title = "Trivona - Exportar ";
    exportar->DefaultExt = "txt";
    exportar->Filter = "*.*|Todos los Archivos|*.txt|Texto|*.dbf|DBase";
    Exportar = AddNonVisual("Exportar", std::move(exportar));
}

// Looks the resource's components up by object name, so renaming one in the resource requires the
// same change here. It must follow LoadFromUi and CrearNoVisuales.
void TfrmFormaReporte::BuscarComponentes() {
    cmbEmpresa = Component<suite::TVzCmbCodigo>("cmbEmpresa");
    {
        // The company stands out on the info-background colour.
        QPalette pal = cmbEmpresa->palette();
        pal.setColor(QPalette::Base, vcl::ToQColor(vcl::clInfoBk));
        pal.setColor(QPalette::Button, vcl::ToQColor(vcl::clInfoBk));
        cmbEmpresa->setPalette(pal);
    }
    DBGFrm = Component<suite::TTrivonaDBgrid>("DBGFrm");
    DBQbe1 = Component<suite::TVZDBQbe>("DBQbe1");
    BitBtnPrelimin = Component<vcl::TBitBtn>("BitBtnPrelimin");
    BitBtnImprimir = Component<vcl::TBitBtn>("BitBtnImprimir");
    BitBtnCancelar = Component<vcl::TBitBtn>("BitBtnCancelar");
    BitBtnAyuda = Component<vcl::TBitBtn>("BitBtnAyuda");
    Label1 = Component<QLabel>("Label1");
    EdtTitulo = Component<QLineEdit>("EdtTitulo");
    NotasTrivona = Component<suite::TVNotas>("NotasTrivona");
    PnlHint = Component<vcl::TPanel>("PnlHint");
    pnlEmpresa = Component<vcl::TPanel>("pnlEmpresa");
    dbtEmpresa = Component<vcl::TDBText>("dbtEmpresa");
    // The status bar shows the company's initials.
    dbtEmpresa->SetDataSource(DtsGnEmpre);
    pnlUsuario = Component<vcl::TPanel>("pnlUsuario");
    pnlPrograma = Component<vcl::TPanel>("pnlPrograma");
    pnlMotor = Component<vcl::TPanel>("pnlMotor");
    ImgTrivona = Component<vcl::TImage>("ImgTrivona");
    PnlTrivona = Component<vcl::TPanel>("PnlTrivona");
    GridPanel1 = Component<vcl::TPanel>("GridPanel1");
    PnlMenu = Component<vcl::TPanel>("PnlMenu");
    PnlFrmPrncpal = Component<vcl::TPanel>("PnlFrmPrncpal");
    Panel2 = Component<QWidget>("Panel2");
    ScBFrm = Component<QScrollArea>("ScBFrm");
    PnlOkCancel = Component<vcl::TPanel>("PnlOkCancel");
    PnlStatus = Component<vcl::TPanel>("PnlStatus");
    MnPrincipal = Component<QMenuBar>("MnPrincipal");
    Exportar1 = Component<QMenu>("Exportar1");
    PresentacinPreliminar1 = Component<QAction>("PresentacinPreliminar1");
    Imprimir1 = Component<QAction>("Imprimir1");
    InfoBde = Component<QAction>("InfoBde");
    Vacio01 = Component<QAction>("Vacio01");
    Texto1 = Component<QAction>("Texto1");
    Dbase1 = Component<QAction>("Dbase1");
    Paradox1 = Component<QAction>("Paradox1");
    // The grid is tied to the data source and not to a dataset, so giving DtsFrm a dataset later
    // is enough to feed it. Until then PrepararGrilla opens nothing and ExportarDatos refuses to
    // work.
    DtsFrm->SetDataSet(nullptr);
    DBGFrm->SetDataSource(DtsFrm);
}

// The handlers are bound before the form is shown, so that the events raised by showing it already
// find them.
void TfrmFormaReporte::Mostrar() {
    BindHandlers();
    show();
}

// Asking Qt for winId creates the native window if there is none yet. The value is narrowed to 32
// bits, the form in which AppException hands it to the error library.
uint32_t TfrmFormaReporte::Handle() { return static_cast<uint32_t>(winId()); }

// ---- start-up ----------------------------------------------------------------

void TfrmFormaReporte::FormCreate(QObject* /*Sender*/) {
    // The numbered steps depend on each other: an exception in one leaves the rest undone, and
    // three early returns end the sequence for a refused access, a refused permission and an empty
    // company list. The title comes first because later messages and the notes' hints use it.
    vcl::Application().Title = NotasTrivona->TituloForma;                        // 1
    {
        auto ips = ObtenerDireccionesIP();                                          // 2
        // Only the first address goes into the login request; a machine without any sends an empty
        // text.
        gStDirIP = ips.Count() > 0 ? ips[0] : std::string();
    }
    DBQbe1->SetFlat(false);                                                        // 3
    PrepararComponentes();                                                         // 4
    // Must come before Open and the login: it gives the connection its server and the request its
    // user, password and company.
    AsignarParametros();                                                           // 5
    AsignarEventosAplicacion();                                                    // 6
    DCOMCnction->Open();                                                           // 7
    // The comparison is exact, case included. For any other protocol AsignarParametros has blanked
    // ComputerName, so the name of the server travels in this call instead.
    if (gStProtocolo != "DCOM") {                                                  // 8
        std::vector<rtl::Variant> args{rtl::Variant(gStProtocolo), rtl::Variant(gStServidor)};
        args[1].SetByRef(true);
        DCOMCnction->Call("Set_Appserver", args);
    }
    // 9: the request is built before any call, so a company code that is no
    // number stops here.
    rtl::Variant solicitud = ArmarSolicitudLogin(
        {gStDatoLogin, gStUsuario, gStClave, gStTipoUsua, gStEmpresa, gStCodProg, gStDirIP, gStProtocolo});
    // The call has three arguments: the request, an empty array that receives the reply and an
    // empty text that receives the error message. They are marked by reference so that the
    // server's values can come back in them.
    std::vector<rtl::Variant> args{solicitud, rtl::VarArrayOf(std::vector<rtl::Variant>{}), rtl::Variant("")};
    for (auto& a : args) a.SetByRef(true);
    const int resultado = DCOMCnction->Call("ProgramLogin", args).AsInteger();
    respuesta_ = args[1];
    // Only the value 1 means a failed login. Other values go on to ValidarMarcador, which takes
    // the result into account.
    if (resultado == 1) throw rtl::Exception(kMsgErrorIniciarSesion + args[2].AsString());
    ObtenerMaquina();                                                              // 10
    ValidarMarcador(resultado);                                                    // 11
    // The reply by index: 0 to 2 engine, database and its server; 3 and 4 the block message and
    // flag; 6 whether there are companies; 7 and 8 their codes and names; 9 and 10 the server's
    // version and date; 11 rights; 13 date format; 14 threads; 15 trace.
    const rtl::Variant& r = respuesta_;
    {                                                                              // 12
        const rtl::Variant e5 = r[5];
        const bool bloqueado = r[4].AsBoolean();
        const std::string mensaje = r[3].AsString();
        if (!ValidarAcceso(mensaje, bloqueado, e5)) {
            // Terminate asks the application to end and control comes back here, so the return is
            // what keeps the remaining steps from running.
            vcl::Application().Terminate();
            return;
        }
    }
    gStMotor = r[0].AsString();                                                    // 13
    // The server's rights replace those of the start parameters and are the ones ValidarPermisos
    // judges. The position used with them, gSmPosTipo, was already read in AsignarParametros.
    gStDerechos = r[11].AsString();
    ValidarPermisos();                                                             // 14
    // A user refused the program gets no company list and no data.
    if (permisoNegado_) return;
    // Has to precede RefrescarNotas, because the notes button needs its server, user and form name
    // before it is asked whether notes exist.
    AsignarServidor();                                                             // 15
    // Without companies the form stays open after the message, but it gets no company list, no
    // date format and no added menu entries.
    if (!r[6].AsBoolean()) {                                                       // 16
        vcl::MessageBox(MensajeSinEmpresas(gStUsuario), vcl::Application().Title, vcl::MB_ICONSTOP);
        return;
    }
    // Two parallel lists: the code at a position belongs to the name at the same position.
    rtl::TStringList codigos, nombres;                                             // 17
    codigos.SetCommaText(r[7].AsString());
    nombres.SetCommaText(r[8].AsString());
    LlenarEmpresas(codigos, nombres);
    SeleccionarEmpresa();                                                          // 18
    AsignarFormatoFecha(r[13].AsString());                                         // 19
    InicializarSeleccion();                                                        // 20
    PrepararMenu();                                                                // 21
    RefrescarNotas();                                                              // 22
    gStSvrVersion = r[9].AsString();                                               // 23
    gStSvrDate = r[10].AsString();
    gInSvrDato12 = r[12].AsInteger();
    // A shorter reply is accepted: with a high bound of 13 neither this element nor the next is
    // read, and both variables keep their earlier values. A thread count of zero then becomes 1.
    if (r.HighBound() >= 14) gSmCantHilos = r[14].AsSmallInt();                    // 24
    if (gSmCantHilos == 0) gSmCantHilos = 1;
    // Read before the last step because the colour of the engine panel depends on the trace flag.
    if (r.HighBound() >= 15) gBoTraza = r[15].AsBoolean();                         // 25
    MostrarInfoMotor(r[0].AsString(), r[1].AsString(), r[2].AsString());           // 26
}

// Turns the start parameters into working values. User, password and company are cleared first, so
// a missing parameter leaves them empty instead of keeping an earlier value.
void TfrmFormaReporte::AsignarParametros() {
    gStUsuarioRed = rtl::GetUserName();
    gStUsuario.clear();
    gStClave.clear();
    gStEmpresa.clear();
    if (!gStParUsuario.empty()) {
        gStUsuario = gStParUsuario;
        pnlUsuario->SetCaption(gStUsuarioRed + ":" + gStUsuario);
        NotasTrivona->Usuario = gStUsuario;
    }
    if (!gStParClave.empty()) gStClave = gStParClave;
    // One rights string yields the position, the company and the user type. When it is empty the
    // company stays empty, while gSmPosTipo, gStEmpresaIni and gStTipoUsua keep what they had.
    if (!gStDerechos.empty()) {
        DerechosUsuario d = LeerDerechos(gStDerechos);
        gSmPosTipo = d.posicion;
        gStEmpresa = d.empresa;
        gStEmpresaIni = d.empresa;
        gStTipoUsua = d.tipo;
    }
    // The DCOM identity is written first and the fields of the other protocols are emptied; the
    // block below then overwrites it when the protocol is a different one.
    DCOMCnction->ComputerName = gStServidor;
    DCOMCnction->ServerGUID = gStSvrGuid;
    DCOMCnction->ServerName = gStSvrName;
    DCOMCnction->SetServerGUID.clear();
    DCOMCnction->SetServerName.clear();
    DCOMCnction->PublicKeyToken.clear();
    if (gStProtocolo != "DCOM") {
        DCOMCnction->ComputerName.clear();
        DCOMCnction->ServerGUID = gStSvrGuidNet;
        DCOMCnction->SetServerGUID = gStSvrGuidNet;
        DCOMCnction->ServerName = gStSvrNameNet;
        DCOMCnction->SetServerName = gStSvrNameNet;
        DCOMCnction->PublicKeyToken = gStSvrPublicT;
    }
}

void TfrmFormaReporte::AsignarEventosAplicacion() {
    // Only the first call saves the previous handlers. A second save would record this form's own
    // handlers as the previous ones, and the destructor would then hand the application calls into
    // a freed form.
    if (!eventosAsignados_) {
        hintPrevio_ = vcl::Application().OnHint;
        excepcionPrevia_ = vcl::Application().OnException;
        eventosAsignados_ = true;
        eventosAntes_ = gDuenoEventos;
        if (eventosAntes_) eventosAntes_->eventosDespues_ = this;
        gDuenoEventos = this;
    }
    // Both handlers capture this form by pointer, so they are valid only until the destructor
    // takes them out.
    vcl::Application().OnHint = [this](QObject* s) { MostrarAyuda(s); };
    vcl::Application().OnException = [this](QObject* s, const std::exception* e) { AppException(s, e); };
}

// Returns false after telling the user why, and FormCreate then ends the application. The last
// parameter has no name because the decision here does not use it.
bool TfrmFormaReporte::ValidarAcceso(const std::string& mensaje, bool bloqueado, const rtl::Variant&) {
    switch (DecidirAcceso(gStUsuario, bloqueado)) {
        case ResultadoAcceso::SinUsuario:
            vcl::MessageDlg(std::string("Trivona\r") + kMsgSinUsuario, vcl::mtError, vcl::Btns({vcl::mbOK}));
            return false;
        case ResultadoAcceso::Bloqueado:
            // If showing the server's message throws, a fixed text takes its place, so a blocked
            // user still learns the reason.
            try {
                vcl::MessageBox("Trivona\r" + mensaje, NotasTrivona->TituloForma, vcl::MB_ICONSTOP);
            } catch (const std::exception&) {
                vcl::MessageBox(std::string("Trivona\r") + kMsgBloqueadoFijo, NotasTrivona->TituloForma,
                                vcl::MB_ICONSTOP);
            }
            return false;
        case ResultadoAcceso::Permitido:
            break;
    }
    return true;
}

// gBoAdmin is set even when access is refused. Terminate does not stop the caller, so
// permisoNegado_ carries the refusal back to FormCreate, which returns on it.
void TfrmFormaReporte::ValidarPermisos() {
    DecisionPermiso d = DecidirPermiso(gStUsuario, gStDerechos, gSmPosTipo);
    gBoAdmin = d.admin;
    permisoNegado_ = !d.concedido;
    if (!d.concedido) {
        vcl::ShowMessage(kMsgSinPermisoPrograma);
        vcl::Application().Terminate();
    }
}

// Reads a marker from the parameters library and another from the registry, and blanks each one
// once read, so neither serves a second start. A source that is not available leaves its marker
// empty, and FaltaMarcador judges both together with the login result.
void TfrmFormaReporte::ValidarMarcador(int resultadoLogin) {
    std::string m1, m2;
    // The library is kept in a member, so it stays loaded after this method returns.
    libParams_ = std::make_unique<rtl::Library>("VOpParams.dll");
    if (libParams_->Loaded()) {
        auto get = libParams_->Proc<host::GetParamsProc>("GetParams");
        auto set = libParams_->Proc<host::SetParamsProc>("SetParams");
        if (get && set) {
            host::WideString valor;
            get(valor.Out());
            m1 = valor.ToUtf8();
            host::WideString vacio = host::WideString::FromUtf8("");
            set(vacio.Get());
        }
    }
    {
        rtl::TRegistry reg(0xF013F);
        reg.RootKey = rtl::HKEY_CURRENT_USER;
        // The key is opened only if it exists, and the false argument asks not to create it; a
        // machine without the key is left unchanged.
        if (reg.KeyExists("ZaVedIdirOzi") && reg.OpenKey("ZaVedIdirOzi", false)) {
            m2 = reg.ReadString("CusVerV");
            reg.WriteString("CusVerV", "");
        }
        reg.CloseKey();
    }
    // The check comes after both blankings, so a failed start has used up its markers too.
    if (FaltaMarcador(resultadoLogin, m1, m2)) throw rtl::Exception(kMsgSinMarcador);
}

rtl::TStringList TfrmFormaReporte::ObtenerDireccionesIP() {
    rtl::TStringList lista;
    for (const auto& ip : rtl::GetIPv4Addresses()) lista.Add(ip);
    return lista;
}

void TfrmFormaReporte::ObtenerMaquina() {
    // The size counts the closing null, so at most 49 UTF-16 units of the name are kept: a name of
    // 60 units is cut to 49, one of 8 stays whole. Afterwards gWrTamano holds the length without
    // the null.
    gWrTamano = 50;
    std::u16string buffer(gWrTamano, u'\0');
    gStMachine = buffer.data();
    std::u16string nombre = rtl::Utf8ToUtf16(rtl::GetComputerName());
    if (nombre.size() > gWrTamano - 1) nombre.resize(gWrTamano - 1);
    gWrTamano = static_cast<uint32_t>(nombre.size());
    gStMaquina = rtl::Utf16ToUtf8(nombre);
    // The buffer is local, so the global pointer has to be reset before the method returns.
    gStMachine = nullptr;
}

// ---- companies -----------------------------------------------------------------

void TfrmFormaReporte::LlenarEmpresas(const rtl::TStringList& codigos, const rtl::TStringList& nombres) {
    // Codes and names are replaced together and share their positions, which lets the rest of the
    // form turn an ItemIndex into a company code. The names list must be at least as long as the
    // codes list; an empty codes list leaves the combo empty.
    cmbEmpresa->Codigos().Clear();
    cmbEmpresa->ItemsClear();
    for (int16_t i = 0; i <= codigos.Count() - 1; ++i) {
        cmbEmpresa->Codigos().Add(codigos[i]);
        cmbEmpresa->ItemsAdd(nombres[i]);
    }
}

// Chooses the starting company and stores its number in the application's tag. The rest of the
// change, on the server and in the datasets, happens when InicializarSeleccion runs the combo's
// change handler.
void TfrmFormaReporte::SeleccionarEmpresa() {
    const int pos = PosicionEmpresa(cmbEmpresa->Codigos().Items(), gStEmpresa);
    cmbEmpresa->SetItemIndex(pos);
    vcl::Application().Tag = rtl::StrToInt(cmbEmpresa->Codigos()[cmbEmpresa->ItemIndex()]);
}

void TfrmFormaReporte::AsignarFormatoFecha(const std::string& formato) {
    rtl::TDateTime fecha = 0;
    // The client date is parsed before the format changes. Parsed after a switch from dd/mm to
    // mm/dd, a text beginning with 05/03 would swap its day and month. A text that is no date
    // gives zero and is left as it is.
    if (!rtl::TryStrToDateTime(gStFechaCli, fecha)) fecha = 0;
    rtl::FormatSettings().ShortDateFormat = formato;
    // Keeps a change in the system's regional settings from replacing the format just set.
    vcl::Application().SetUpdateFormatSettings(false);
    DBQbe1->FormatoFecha = formato;
    if (fecha.Val != 0) gStFechaCli = rtl::DateTimeToStr(fecha);
    // Applied to the application's components and, one level down, to the components of each form
    // among them, so query buttons in other open forms use the same format.
    auto aplicar = [&](QObject* c) {
        if (auto* q = vcl::ComponentAs<suite::TVZDBQbe>(c)) q->FormatoFecha = formato;
    };
    for (QObject* c : vcl::Application().ComponentList()) {
        aplicar(c);
        if (auto* f = dynamic_cast<vcl::TForm*>(c))
            for (QObject* hijo : f->ComponentList()) aplicar(hijo);
    }
}

void TfrmFormaReporte::InicializarSeleccion() {
    DBQbe1->Inicializar(gBoAdmin);
    // The handler is fetched from the combo by event name and called by hand, and nothing happens
    // when none is bound. It comes before PrepararGrilla so that the company is in place when the
    // grid's dataset is opened.
    if (vcl::GetNotifyEvent(cmbEmpresa, "OnChange")) vcl::GetNotifyEvent(cmbEmpresa, "OnChange")(cmbEmpresa);
    PrepararGrilla();
}

void TfrmFormaReporte::PrepararGrilla() {
    data::TDataSet* ds = DtsFrm->DataSet();
    // A dataset that is already open is not opened again. With no dataset only the cursor is
    // reset.
    if (ds && !ds->Active()) ds->Open();
    if (gBoAdmin && ds) {
        // The audit columns only where the dataset carries them.
        for (const char* campo : {"act_usua", "act_hora", "act_esta"})
            if (ds->FindField(campo)) DBGFrm->AddColumn(campo);
    }
    vcl::Screen().SetCursor(vcl::crDefault);
}

// Moves everything to the chosen company in order: the module variable and the application's tag,
// the server, the query button and last the company's own record. A code that is no number throws
// at the conversion, before the server is called.
void TfrmFormaReporte::cmbEmpresaChange(QObject* /*Sender*/) {
    gStEmpresa = cmbEmpresa->Codigos()[cmbEmpresa->ItemIndex()];
    vcl::Application().Tag = rtl::StrToInt(gStEmpresa);
    {
        // The call takes a single argument, which is itself an array holding one number; hence the
        // array inside the list.
        std::vector<rtl::Variant> args{rtl::VarArrayOf({rtl::Variant(static_cast<int32_t>(vcl::Application().Tag))})};
        args[0].SetByRef(true);
        DCOMCnction->Call("AsignaEmpresa", args);
    }
    DBQbe1->Empresa = cmbEmpresa->Codigos()[cmbEmpresa->ItemIndex()];
    // A condition that is never true, so changing company brings no rows.
    DBQbe1->Vquery(" AND 1=0 ");
    // The dataset is closed first so that opening it runs the query again with the new company; an
    // open one would go on showing the earlier record.
    CdsGnEmpre->Close();
    CdsGnEmpre->Params().ParamByName("PSM_COD_EMPR").SetAsSmallInt(static_cast<int16_t>(vcl::Application().Tag));
    CdsGnEmpre->Open();
    // The panels keep the normal face colour in the company the session started with and change
    // colour in any other, as a reminder to the user.
    ColorearPaneles(gStEmpresaIni == gStEmpresa ? vcl::clBtnFace : vcl::clInfoBk);
}

void TfrmFormaReporte::ColorearPaneles(vcl::TColor color) {
    for (vcl::TPanel* p : {PnlHint, pnlUsuario, pnlPrograma, pnlEmpresa}) p->SetColor(color);
}

// Reads gBoTraza and gStProtocolo besides its arguments, so both must be set before the call.
void TfrmFormaReporte::MostrarInfoMotor(const std::string& motor, const std::string& base,
                                        const std::string& servidor) {
    gStBaseDatos = base;
    gStSvrBaseDatos = servidor;
    // ColorMotor may return no colour, and the panel then keeps the one it has.
    if (auto color = ColorMotor(motor, gBoTraza)) pnlMotor->SetColor(ColorDe(*color));
    InfoBde->setText(QString::fromStdString(TextoInfoMotor(motor, base, servidor, gStProtocolo)));
}

// ---- dressing ----------------------------------------------------------------

void TfrmFormaReporte::PrepararComponentes() {
    // What a kind of button needs: the name of its bitmap resource, how many images that bitmap
    // holds side by side, and whether the mouse should show the button's hint in the hint panel.
    struct Vestido {
        const char* glifo;
        int imagenes;
        bool hints;
    };
    auto vestir = [this](vcl::TSpeedButton* b, const Vestido& v) {
        QPixmap bitmap = vcl::LoadBitmapResource(v.glifo);  // raises the resource error when missing
        b->SetNumGlyphs(v.imagenes);
        b->SetGlyph(bitmap);
        b->setFixedHeight(28);
        b->setFixedWidth(28);
        if (v.hints) {
            vcl::SetNotifyEvent(b, "OnMouseEnter", [this](QObject* s) { ObjectMouseEnter(s); });
            vcl::SetNotifyEvent(b, "OnMouseLeave", [this](QObject* s) { ObjectMouseLeave(s); });
        }
    };
    // The tests are independent and not alternatives: a component that matches several classes is
    // dressed by each in turn and keeps the last glyph.
    for (QObject* c : ComponentList()) {
        if (auto* b = dynamic_cast<suite::TVPField*>(c)) vestir(b, {"VPFIELD", 2, true});
        // NotasTrivona is left out because RefrescarNotas picks its glyph according to whether
        // notes exist.
        if (auto* b = dynamic_cast<suite::TVNotas*>(c); b && b->objectName() != "NotasTrivona")
            vestir(b, {"NOTAS", 1, true});
        if (auto* b = dynamic_cast<suite::TVzFecha*>(c)) vestir(b, {"Fecha", 2, false});
        if (auto* b = dynamic_cast<suite::TVPQuery*>(c)) vestir(b, {"VPQUERY", 2, true});
        if (auto* b = dynamic_cast<suite::TVzDivPol*>(c)) vestir(b, {"VzDivPol", 2, false});
        if (auto* b = dynamic_cast<suite::TVzHora*>(c)) vestir(b, {"VzHora", 2, false});
        // The form's own query button is left as it is; only additional ones are dressed.
        if (auto* b = dynamic_cast<suite::TVZDBQbe*>(c); b && b != DBQbe1) vestir(b, {"QBE", 2, true});
        if (auto* b = dynamic_cast<suite::TVNivel*>(c)) vestir(b, {"VNivel", 2, false});
        if (auto* n = dynamic_cast<suite::TVNavegador*>(c)) {
            n->setFixedHeight(28);
            // The standard hints are added only when the navigator brings none, so texts set in a
            // report's resource are respected.
            if (n->Hints().IsEmpty())
                for (const auto& h : suite::BtnHintOpcion) n->AddHint(h);
            // The navigator's buttons are reached as its child widgets and recognised by class
            // name, and each gets the hint events separately.
            for (QWidget* boton : n->findChildren<QWidget*>())
                if (vcl::ClassName(boton) == "TNavButton") {
                    vcl::SetNotifyEvent(boton, "OnMouseEnter", [this](QObject* s) { ObjectMouseEnter(s); });
                    vcl::SetNotifyEvent(boton, "OnMouseLeave", [this](QObject* s) { ObjectMouseLeave(s); });
                }
        }
    }
}

// Hands the remote connection to the controls that query the server on their own. A control added
// to the form after this call must be given the connection separately.
void TfrmFormaReporte::AsignarServidor() {
    for (QObject* c : ComponentList()) {
        if (auto* b = dynamic_cast<suite::TVPField*>(c)) b->SetServidor(DCOMCnction);
        if (auto* b = dynamic_cast<suite::TVPQuery*>(c)) {
            b->SetServidor(DCOMCnction);
            b->Programa = gStCodProg;
            b->Usuario = gStUsuario;
        }
        // NotasTrivona is included here, unlike in PrepararComponentes, since it too asks the
        // server for notes by user and form.
        if (auto* b = dynamic_cast<suite::TVNotas*>(c)) {
            b->SetServidor(DCOMCnction);
            b->Usuario = gStUsuario;
            b->Forma = Name();
            b->SetHint("Notas " + vcl::Application().Title);
            // Qt shows a tool tip whenever one is set; the flag records the
            // platform's switch for whoever reads the button's settings.
            b->setProperty("ShowHint", true);
        }
    }
}

// Creates the two extra menu entries at run time. Each call would append another pair, which is
// one reason the start-up runs only once.
void TfrmFormaReporte::PrepararMenu() {
    // Without a cursor resource the number keeps no shape of its own and the
    // default cursor shows for it.
    if (QCursor ayuda; vcl::LoadCursorResource("AYUDA", ayuda)) vcl::Screen().SetCursorShape(5, ayuda);
    vcl::Screen().SetCursor(vcl::crDefault);
    pnlPrograma->SetCaption(gStCodProg);
    AdmonTareas1 = new QAction(QStringLiteral("Administrador de Tareas"), this);
    AdmonTareas1->setObjectName("AdmonTareas1");
    AdmonTareas1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Q));
    // The call goes through Guarded because Qt does not support exceptions that leave a slot.
    connect(AdmonTareas1, &QAction::triggered, this, [this] { vcl::Guarded(this, [this] { MostrarAdmonTareas(AdmonTareas1); }); });
    Exportar1->addAction(AdmonTareas1);
    QBE1 = new QAction(QStringLiteral("QBE"), this);
    QBE1->setObjectName("QBE1");
    QBE1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(QBE1, &QAction::triggered, this, [this] { vcl::Guarded(this, [this] { ActivarQBE(QBE1); }); });
    Exportar1->addAction(QBE1);
    // The actions are added to the form as well as to the menu, so their shortcuts do not depend
    // on the menu alone.
    addAction(AdmonTareas1);
    addAction(QBE1);
    InsertComponent(AdmonTareas1);
    InsertComponent(QBE1);
}

// The glyph tells at a glance whether notes exist. The answer comes from ExistenNotas, so the
// button must already have its server, user and form.
void TfrmFormaReporte::RefrescarNotas() {
    NotasTrivona->SetGlyph(vcl::LoadBitmapResource(NotasTrivona->ExistenNotas() ? "NOTASB" : "NOTAS"));
    NotasTrivona->update();
}

void TfrmFormaReporte::NotasTrivonaClick(QObject*) { RefrescarNotas(); }

void TfrmFormaReporte::MostrarAyuda(QObject*) { PnlHint->SetCaption(vcl::Application().Hint()); }

void TfrmFormaReporte::ObjectMouseEnter(QObject* Sender) {
    if (auto* w = qobject_cast<QWidget*>(Sender)) MostrarHintControl(w);
}

void TfrmFormaReporte::ObjectMouseLeave(QObject*) { RestaurarHint(); }

// A control without a hint leaves the panel's current text alone instead of blanking it.
void TfrmFormaReporte::MostrarHintControl(QWidget* control) {
    const std::string hint = vcl::GetHint(control);
    if (!hint.empty()) PnlHint->SetCaption(hint);
}

void TfrmFormaReporte::RestaurarHint() { PnlHint->SetCaption(hintReposo_); }

void TfrmFormaReporte::FormKeyPress(QObject*, char16_t& Key) {
    QWidget* activo = ActiveControl();
    // In grids and item views the key is left to the control, where Tab has its own use, such as
    // moving between cells.
    if (activo && (dynamic_cast<suite::TTrivonaDBgrid*>(activo) || qobject_cast<QAbstractItemView*>(activo)))
        return;
    // Tab, character 9, moves the focus to the next control, or to the previous one with Shift
    // held. The key is then set to zero so that the control does not receive it as well.
    if (Key == 9) {
        const bool atras = vcl::ShiftIsDown();
        SelectNext(activo, !atras, true);
        Key = 0;
    }
}

void TfrmFormaReporte::ActivarQBE(QObject*) { DBQbe1->Click(); }

void TfrmFormaReporte::MostrarAdmonTareas(QObject*) {
    // Beyond the zero test, QWidget::find knows only windows of this process and returns null for
    // others, in which case nothing happens. The window is restored before it is activated,
    // because it may be minimised.
    if (gHAdmonTareas == 0) return;
    if (QWidget* w = QWidget::find(static_cast<WId>(gHAdmonTareas))) {
        w->showNormal();
        w->activateWindow();
        w->setFocus();
    }
}

void TfrmFormaReporte::BitBtnCancelarClick(QObject*) { Close(); }

void TfrmFormaReporte::CambiarAltura(int32_t Alto) { SetMaxHeight(Alto - 18); }

// Both values become upper limits of the form's size: 600 by 800 gives a maximum height of 582 and
// a maximum width of 798. CambiarAltura applies the same rule to the height alone.
void TfrmFormaReporte::CambiarTamano(int32_t Alto, int32_t Ancho) {
    SetMaxHeight(Alto - 18);
    SetMaxWidth(Ancho - 2);
}

// ---- errors and shut-down -------------------------------------------------------

void TfrmFormaReporte::AppException(QObject*, const std::exception* E) {
    // The cursor is reset in a destructor so that it happens on every way out, including the
    // throws below; the error may have struck while the hourglass was showing.
    struct CursorPorDefecto {
        ~CursorPorDefecto() { vcl::Screen().SetCursor(vcl::crDefault); }
    } cursor;
    // The library is loaded at the first error and kept for later ones. A failed load is tried
    // again at the next error.
    if (!gHVOpError || !gHVOpError->Loaded()) gHVOpError = std::make_unique<rtl::Library>("VOpError.dll");
    if (!gHVOpError->Loaded()) throw rtl::Exception(kMsgLibreriaErrores);
    auto mostrar = gHVOpError->Proc<host::PGnMostrarErrorProc>("PGnMostrarError");
    if (!mostrar) return;
    ClaseError clase = ClasificarError(E);
    // For an error classed this way no window is shown and a new bad_alloc is thrown. Only the
    // pointer E is at hand here, so the original object is not the one rethrown.
    if (clase.relanzar) throw std::bad_alloc();
    // The library receives plain pointers to these texts, so both must stay alive until the call
    // returns.
    host::WideString titulo = host::WideString::FromUtf8(NotasTrivona->TituloForma);
    host::WideString tipo = host::WideString::FromUtf8(clase.letra);
    mostrar(Handle(), titulo.Get(), tipo.Get(), 0, E);
}

void TfrmFormaReporte::ApplicationEventsModalBegin(QObject*) {
    setEnabled(false);
    // The suite's grid is a data grid too: every data grid follows the form.
    for (QObject* c : ComponentList())
        if (auto* g = dynamic_cast<vcl::TDBGrid*>(c)) g->setEnabled(false);
    // Lets the disabled look be painted before the modal window takes over.
    vcl::Application().ProcessMessages();
}

void TfrmFormaReporte::ApplicationEventsModalEnd(QObject*) {
    setEnabled(true);
    for (QObject* c : ComponentList())
        if (auto* g = dynamic_cast<vcl::TDBGrid*>(c)) g->setEnabled(true);
    vcl::Application().ProcessMessages();
}

// The close action is not touched, so neither answer to the question keeps the form open;
// answering No just leaves the new colours unsaved.
void TfrmFormaReporte::FormClose(QObject*, vcl::TCloseAction&) {
    if (gBoColores) {
        if (vcl::MessageBox(kMsgGuardarColores, vcl::Application().Title, vcl::MB_YESNO | vcl::MB_ICONQUESTION) ==
            vcl::IDYES)
            GuardarColores();
    }
    try {
        std::vector<rtl::Variant> args{rtl::Variant(gStCodProg)};
        args[0].SetByRef(true);
        DCOMCnction->Call("ActualizarSalidas", args);
    } catch (...) {
        // The exit report is a courtesy to the server: a server that is gone
        // must not stop the report from closing.
    }
}

// Differs from DesactivarColores1Click only in the first argument, false here and true there.
// Neither passes a colour, and both raise the flag that makes FormClose offer to save.
void TfrmFormaReporte::ColoresDefault1Click(QObject*) {
    DBGFrm->EstablecerColores(false, 'G', rtl::Variant::Null());
    gBoColores = true;
}

void TfrmFormaReporte::DesactivarColores1Click(QObject*) {
    DBGFrm->EstablecerColores(true, 'G', rtl::Variant::Null());
    gBoColores = true;
}

void TfrmFormaReporte::GuardarColores() {
    // The directory has to exist before the settings file can be written in it.
    rtl::ForceDirectories(DirectorioSuite());
    rtl::TIniFile ini(DirectorioSuite() + "textos.ini");
    // The values come from the grid and not from the colour dialog, so what is saved is what the
    // user sees.
    ini.WriteString("GRILLA", "ColorFilaA", vcl::ColorToString(DBGFrm->ColorFilaA));
    ini.WriteString("GRILLA", "ColorFilaB", vcl::ColorToString(DBGFrm->ColorFilaB));
    ini.WriteString("GRILLA", "ColorFoco", vcl::ColorToString(DBGFrm->ColorFoco));
}


std::string TfrmFormaReporte::DirectorioConfiguracion() { return DirectorioSuite(); }

// ---- grid colours --------------------------------------------------------------

void TfrmFormaReporte::ColorFoco1Click(QObject* Sender) { CustomColor(Sender); }
void TfrmFormaReporte::ColorFilaA1Click(QObject* Sender) { CustomColor(Sender); }
void TfrmFormaReporte::ColorFilaB1Click(QObject* Sender) { CustomColor(Sender); }

// One routine serves the three colour entries. The dialog opens on the colour chosen last,
// whichever entry it was for, and cancelling it changes nothing and does not raise the flag.
void TfrmFormaReporte::CustomColor(QObject* Sender) {
    std::optional<vcl::TColor> elegido = vcl::ColorDialog(ColorGrilla->Color);
    if (!elegido) return;
    ColorGrilla->Color = *elegido;
    const rtl::Variant color(static_cast<int32_t>(*elegido));
    // The sender decides the letter passed to the grid: F for the focus, A and B for the two row
    // colours. Any other sender leaves the grid's colours alone.
    if (Sender == ColorFoco1)
        DBGFrm->EstablecerColores(false, 'F', color);
    else if (Sender == ColorFilaA1)
        DBGFrm->EstablecerColores(false, 'A', color);
    else if (Sender == ColorFilaB1)
        DBGFrm->EstablecerColores(false, 'B', color);
    gBoColores = true;
}

void TfrmFormaReporte::QBE1Click(QObject*) { DBQbe1->Click(); }

// ---- export --------------------------------------------------------------------

void TfrmFormaReporte::Texto1Click(QObject*) {
    Exportar->DefaultExt = "txt";
    Exportar->Filter = "*.txt|Texto";
    // A cancelled dialog returns no name and nothing is written. The chosen name is kept in the
    // options, and the 1 asks ExportarDatos for text.
    if (std::optional<std::string> archivo = vcl::SaveDialog(*Exportar)) {
        Exportar->FileName = *archivo;
        ExportarDatos(1, *archivo);
    }
}

// Tells whether a field goes into the text export. Calculated and lookup fields are refused first,
// for administrators too; the audit fields are refused to everyone else.
bool TfrmFormaReporte::CampoExportable(const data::TField& campo) const {
    std::string auditoria[] = {"act_usua", "act_hora", "act_esta"};
    // The names are compared exactly, so they must take the case the dataset uses: with
    // SQLUpperCase set, act_usua is looked for as ACT_USUA.
    if (DBQbe1->SQLUpperCase)
        for (std::string& n : auditoria) n = rtl::UpperCase(n);
    if (campo.FieldKind == data::fkCalculated || campo.FieldKind == data::fkInternalCalc ||
        campo.FieldKind == data::fkLookup)
        return false;
    if (gBoAdmin) return true;
    for (const std::string& n : auditoria)
        if (campo.FieldName == n) return false;
    return true;
}

namespace {

// The lines of a text export, each ended by a carriage return and a line
// feed; the text is the system's (UTF-8).
void GuardarLineas(const std::vector<std::string>& lineas, const std::string& archivo) {
    // Binary mode keeps the stream from translating the line feed, which on some platforms would
    // add a second carriage return. An existing file is replaced, and an export without rows
    // leaves an empty file.
    std::ofstream out(archivo, std::ios::binary | std::ios::trunc);
    if (!out) throw rtl::EOSError("Cannot create file \"" + archivo + "\". " + std::strerror(errno));
    for (const std::string& l : lineas) out << l << "\r\n";
    // Closing writes what is still buffered, so the state is checked after it; a disk that fills
    // at the last moment would otherwise go unnoticed.
    out.close();
    if (!out) throw rtl::EOSError("Cannot write file \"" + archivo + "\".");
}

}  // namespace

// Mode 1 writes the grid's rows as tab-separated text without a heading line, and mode 2 saves the
// dataset as XML. Any other mode returns without doing anything, even when there is no dataset.
void TfrmFormaReporte::ExportarDatos(int16_t modo, const std::string& archivo) {
    if (modo != 1 && modo != 2) return;
    data::TDataSet* ds = DtsFrm->DataSet();
    if (!ds) throw rtl::Exception("No hay datos para exportar: la grilla no tiene conjunto de datos.");
    if (modo == 1) {
        std::vector<std::string> lineas;
        vcl::Screen().SetCursor(vcl::crHourGlass);
        // Without this the grid would follow the cursor through every row. The bookmark is taken
        // before First so that the user's row can be found again.
        ds->DisableControls();
        data::TBookmark marca = ds->GetBookmark();
        // The first error is kept here while the remaining steps run, and it is thrown at the end.
        // Later errors do not replace it.
        std::exception_ptr error;
        try {
            ds->First();
            while (!ds->Eof()) {
                std::string linea;
                // Tracks the first exported field and not the first field, so a skipped one leaves
                // no stray tab. With the fields A=1, act_usua and B=2, a user who is no
                // administrator gets 1, a tab and 2.
                bool primero = true;
                for (const auto& f : ds->Fields()) {
                    if (!CampoExportable(*f)) continue;
                    if (!primero) linea += '\t';
                    linea += f->AsString();
                    primero = false;
                }
                lineas.push_back(std::move(linea));
                ds->Next();
            }
        } catch (...) {
            error = std::current_exception();
        }
        // What was gathered is saved also after an error, and the grid gets
        // its row, its controls and the cursor back in every case.
        try {
            GuardarLineas(lineas, archivo);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        vcl::Screen().SetCursor(vcl::crDefault);
        try {
            ds->EnableControls();  // the grid reads its rows again
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        // The row last: a grid that failed to read its rows again may have
        // left the cursor elsewhere.
        try {
            // The bookmark is null when there was no row to mark, and it may no longer be valid
            // after the rows were read again; in either case the cursor stays where it is.
            if (!marca.IsNull() && ds->BookmarkValid(marca)) ds->GotoBookmark(marca);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        ds->FreeBookmark(marca);
        // Thrown only now, when the dataset, the cursor and the bookmark are back in order.
        if (error) std::rethrow_exception(error);
        return;
    }
    // Nothing has to be gathered or put back in this mode, so resetting the cursor in a destructor
    // is enough.
    struct Cursor {
        Cursor() { vcl::Screen().SetCursor(vcl::crHourGlass); }
        ~Cursor() { vcl::Screen().SetCursor(vcl::crDefault); }
    } cursor;
    // Only client datasets have the XML writer used below, so any other kind is refused with a
    // message that names the dataset.
    auto* cds = dynamic_cast<data::TClientDataSet*>(ds);
    if (!cds) throw rtl::Exception("Solo un conjunto de datos de cliente se exporta a XML (" + ds->Name + ").");
    cds->SaveToFile(archivo, data::dfXMLUTF8);
}

// ---- help and about ----------------------------------------------------------------

void TfrmFormaReporte::BitBtnAyudaClick(QObject*) {
    // The key is the second and third characters of the program code in upper case: KGnEmpre gives
    // GN. A code of one character or none gives an empty key, and the lookup below is still made
    // with it.
    const std::string clave = rtl::UpperCase(gStCodProg.size() > 1 ? gStCodProg.substr(1, 2) : std::string());
    const std::string lista = DirectorioSuite() + "help.ini";
    if (!rtl::FileExists(lista)) {
        vcl::MessageBox("Archivo " + lista + "\rNo Existe en el Disco Duro!!", vcl::Application().Title,
                        vcl::MB_OK | vcl::MB_ICONINFORMATION);
        vcl::Screen().SetCursor(vcl::crDefault);
        return;
    }
    rtl::TIniFile ini(lista);
    // A missing entry reads as an empty text, which leads to the message instead of to the help
    // viewer.
    const std::string archivo = ini.ReadString("AYUDAS", clave, "");
    if (!archivo.empty()) {
        vcl::Application().HelpFile = archivo;
        vcl::Application().HelpCommand(vcl::HELP_CONTEXT, vcl::Application().MainFormHelpContext);
    } else {
        vcl::MessageBox("No Existe Seccion en Archivo " + lista + "\rPara Modulo " + clave, vcl::Application().Title,
                        vcl::MB_OK | vcl::MB_ICONINFORMATION);
        vcl::Screen().SetCursor(vcl::crDefault);
    }
}

void TfrmFormaReporte::ImgTrivonaClick(QObject*) {
    // Frees the window and empties the global pointer on every way out, also when filling or
    // showing it throws. Deleting a null pointer does nothing, so an early failure does no harm.
    struct Liberar {
        ~Liberar() {
            delete suite::FrmGnAcerc;
            suite::FrmGnAcerc = nullptr;
            vcl::Screen().SetCursor(vcl::crDefault);
        }
    } liberar;
    suite::FrmGnAcerc = new suite::TFrmGnAcerc(this);
    // The texts must be in place before ShowModal, which does not return until the window is
    // closed.
    suite::FrmGnAcerc->PGn_Acercade(NotasTrivona->TituloForma, gStCodProg, gStFechaCli, gStVersionCli, gStSvrDate,
                                    gStSvrVersion);
    suite::FrmGnAcerc->ShowModal();
}

// ---- reports and remote functions --------------------------------------------------

namespace {

// The components an object owns: a form's or the application's list, or
// the children of any other object (a data module's report holders).
std::vector<QObject*> Poseidos(QObject* o) {
    if (auto* f = dynamic_cast<vcl::TForm*>(o)) return f->ComponentList();
    if (auto* a = dynamic_cast<vcl::TApplication*>(o)) return a->ComponentList();
    std::vector<QObject*> hijos;
    for (QObject* c : o->children()) hijos.push_back(c);
    return hijos;
}

}  // namespace

// Hooks the preview event of each report found in the list or directly owned by something in it. A
// data module in the list gets its reports hooked, but reports nested one level deeper are not
// reached; null entries are skipped.
void TfrmFormaReporte::FvAsignarRptPreview(const std::vector<QObject*>& componentes) {
    auto enganchar = [this](QObject* c) {
        // The handler replaces any earlier one and captures this form, so the form must still
        // exist whenever one of these reports opens a preview.
        if (auto* r = vcl::ComponentAs<reportengine::Report>(c))
            r->OnPreview = [this](reportengine::Report& rpt) { FvRptPreview(rpt); };
    };
    for (QObject* c : componentes) {
        if (!c) continue;
        enganchar(c);
        for (QObject* hijo : Poseidos(c)) enganchar(hijo);
    }
}

void TfrmFormaReporte::FvRptPreview(reportengine::Report& Sender) {
    reportengine::PreviewWindow* ventana = Sender.PreviewForm();
    // A report without a preview window has nothing to adjust.
    if (!ventana) return;
    // The system menu alone: no minimise or maximise box.
    Qt::WindowFlags flags = ventana->windowFlags();
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    // CustomizeWindowHint turns off the default title bar buttons, so the ones wanted have to be
    // named one by one.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Qt hides a visible window when its flags are changed, so this is meant for a window that is
    // still to be shown.
    ventana->setWindowFlags(flags);
    ventana->setWindowTitle(QString::fromStdString(vcl::Application().Title));
}

// Runs the inherited function over this form's own connection, so a report does not have to pass
// one.
int TfrmFormaReporte::ExecRemoteFunction(const std::string& FunctionName, const rtl::Variant& pDataIn,
                                         rtl::Variant& pDataOut, std::string& pStError) {
    // Both outputs are emptied first, so a call that fails does not leave the caller with an
    // earlier result. For the same reason pDataIn and pDataOut must not be the same variable: the
    // input would be lost before the call.
    pDataOut = rtl::Variant();
    pStError.clear();
    return suite::TFrmCliAncestro::ExecRemoteFunction(DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}

}  // namespace zafrel

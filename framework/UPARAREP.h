#pragma once
// The report-form frame: the form from which the report's parameters form
// derives. It connects to the application server, signs on, checks the
// launch marker, the user's access and permission, fills the company list,
// keeps the current company, dresses the suite's buttons, shows hints and
// errors, and reports the program's exit when it closes.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "framework/UPARAREPVars.h"
#include "platform/data/DataSource.h"
#include "platform/data/SClientDataSet.h"
#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/suite/FrmCliAncestro.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

class QAction;
class QMenu;
class QMenuBar;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace rtl {
class Library;
}

namespace data {
class TField;
}
namespace reportengine {
class Report;
}

namespace suite {
class TVzCmbCodigo;
class TVZDBQbe;
class TVNotas;
class TTrivonaDBgrid;
}  // namespace suite

namespace zafrel {

// The settings the grid's colour dialog keeps between runs.
struct TColorGrilla {
    vcl::TColor Color = vcl::clBlack;
};

class TfrmFormaReporte : public suite::TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TfrmFormaReporte(QObject* owner);
    ~TfrmFormaReporte() override;

    // Shows the form as its resource asks (visible): the show handler runs
    // inside this call.
    void Mostrar();
    // The form's native window id, as the host embeds it.
    uint32_t Handle();

    // ---- the two handlers a derived form replaces ----------------------
    virtual void FormCreate(QObject* Sender);
    virtual void cmbEmpresaChange(QObject* Sender);

    // ---- published handlers -------------------------------------------
    void FormClose(QObject* Sender, vcl::TCloseAction& Action);
    void AppException(QObject* Sender, const std::exception* E);
    void ApplicationEventsModalBegin(QObject* Sender);
    void ApplicationEventsModalEnd(QObject* Sender);
    void FormKeyPress(QObject* Sender, char16_t& Key);
    void MostrarAyuda(QObject* Sender);
    void ObjectMouseEnter(QObject* Sender);
    void ObjectMouseLeave(QObject* Sender);
    void ActivarQBE(QObject* Sender);
    void MostrarAdmonTareas(QObject* Sender);
    void NotasTrivonaClick(QObject* Sender);
    void BitBtnCancelarClick(QObject* Sender);
    void ColoresDefault1Click(QObject* Sender);
    void DesactivarColores1Click(QObject* Sender);
    void ColorFoco1Click(QObject* Sender);
    void ColorFilaA1Click(QObject* Sender);
    void ColorFilaB1Click(QObject* Sender);
    void CustomColor(QObject* Sender);
    void QBE1Click(QObject* Sender);
    void Texto1Click(QObject* Sender);
    void BitBtnAyudaClick(QObject* Sender);
    void ImgTrivonaClick(QObject* Sender);
    // Dresses a report's preview window (raised by the report once the
    // window exists).
    void FvRptPreview(reportengine::Report& Sender);

    // ---- public methods -----------------------------------------------
    // Hooks FvRptPreview into every report among the given components and
    // the components they own (forms, the application, any object whose
    // children hold reports).
    void FvAsignarRptPreview(const std::vector<QObject*>& componentes);
    // A named function of the application server through the frame's
    // connection; the outputs start empty. The server's result, 1 on failure.
    int ExecRemoteFunction(const std::string& FunctionName, const rtl::Variant& pDataIn, rtl::Variant& pDataOut,
                           std::string& pStError);
    void CambiarAltura(int32_t Alto);
    void CambiarTamano(int32_t Alto, int32_t Ancho);
    bool TrazaActiva() const { return gBoTraza; }

    // ---- start-up steps (also reached by tests) ------------------------
    void AsignarParametros();
    void AsignarEventosAplicacion();
    bool ValidarAcceso(const std::string& mensaje, bool bloqueado, const rtl::Variant& noUsado);
    void ValidarPermisos();
    void ValidarMarcador(int resultadoLogin);
    static rtl::TStringList ObtenerDireccionesIP();
    void ObtenerMaquina();
    void LlenarEmpresas(const rtl::TStringList& codigos, const rtl::TStringList& nombres);
    void SeleccionarEmpresa();
    void AsignarFormatoFecha(const std::string& formato);
    void InicializarSeleccion();
    void PrepararGrilla();
    void ColorearPaneles(vcl::TColor color);
    void MostrarInfoMotor(const std::string& motor, const std::string& base, const std::string& servidor);
    void PrepararComponentes();
    void AsignarServidor();
    void PrepararMenu();
    void RefrescarNotas();
    void MostrarHintControl(QWidget* control);
    void RestaurarHint();
    void GuardarColores();
    // The grid's rows to a file: mode 1 text (tab-separated, one line per
    // row), 2 the client dataset's XML data packet; any other mode nothing.
    void ExportarDatos(int16_t modo, const std::string& archivo);
    bool CampoExportable(const data::TField& campo) const;
    // Where the suite's settings files live (the folder ends with a slash).
    static std::string DirectorioConfiguracion();

    // ---- components ----------------------------------------------------
    remote::TSDCOMConnection* DCOMCnction = nullptr;
    suite::TVzCmbCodigo* cmbEmpresa = nullptr;
    suite::TTrivonaDBgrid* DBGFrm = nullptr;
    data::TDataSource* DtsFrm = nullptr;
    suite::TVZDBQbe* DBQbe1 = nullptr;
    vcl::TBitBtn* BitBtnPrelimin = nullptr;
    vcl::TBitBtn* BitBtnImprimir = nullptr;
    vcl::TBitBtn* BitBtnCancelar = nullptr;
    vcl::TBitBtn* BitBtnAyuda = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EdtTitulo = nullptr;
    suite::TVNotas* NotasTrivona = nullptr;
    vcl::TPanel* PnlHint = nullptr;
    vcl::TPanel* pnlEmpresa = nullptr;
    vcl::TDBText* dbtEmpresa = nullptr;
    vcl::TPanel* pnlUsuario = nullptr;
    vcl::TPanel* pnlPrograma = nullptr;
    vcl::TPanel* pnlMotor = nullptr;
    vcl::TImage* ImgTrivona = nullptr;
    vcl::TPanel* PnlTrivona = nullptr;
    vcl::TPanel* GridPanel1 = nullptr;
    vcl::TPanel* PnlMenu = nullptr;
    vcl::TPanel* PnlFrmPrncpal = nullptr;
    QWidget* Panel2 = nullptr;
    QScrollArea* ScBFrm = nullptr;
    vcl::TPanel* PnlOkCancel = nullptr;
    vcl::TPanel* PnlStatus = nullptr;
    QMenuBar* MnPrincipal = nullptr;
    QMenu* Exportar1 = nullptr;
    QAction* PresentacinPreliminar1 = nullptr;
    QAction* Imprimir1 = nullptr;
    QAction* InfoBde = nullptr;
    QAction* Vacio01 = nullptr;
    QAction* Texto1 = nullptr;
    QAction* Dbase1 = nullptr;
    QAction* Paradox1 = nullptr;
    // The grid's popup menu items (attached to no control here).
    QAction* ColorFoco1 = nullptr;
    QAction* DesactivarColores1 = nullptr;
    QAction* ColoresDefault1 = nullptr;
    QAction* ColorFilaA1 = nullptr;
    QAction* ColorFilaB1 = nullptr;
    data::TClientDataSet* CdsGnEmpre = nullptr;
    data::TDataSource* DtsGnEmpre = nullptr;
    data::SClientDataSet* QryGnUempr = nullptr;
    TColorGrilla* ColorGrilla = nullptr;
    QMenu* PpMGrilla = nullptr;
    vcl::TSaveDialogOptions* Exportar = nullptr;
    // The two items that PrepararMenu appends.
    QAction* AdmonTareas1 = nullptr;
    QAction* QBE1 = nullptr;

    // ---- fields --------------------------------------------------------
    uint32_t gWrTamano = 0;
    char16_t* gStMachine = nullptr;
    std::string gStMaquina;
    int16_t gSmCantHilos = 1;

    // The login answer as the server left it (read by the start-up).
    const rtl::Variant& RespuestaLogin() const { return respuesta_; }

protected:
    // The frame's resource path; a derived form adds its own after it.
    static QString RecursoFrame();

private:
    void RegistrarManejadores();
    void BuscarComponentes();
    void CrearNoVisuales();

    bool gBoTraza = false;
    std::string gStSvrVersion;
    std::string gStSvrDate;
    void* gHVOpGnFunci = nullptr;
    std::unique_ptr<rtl::Library> gHVOpError;
    std::unique_ptr<rtl::Library> libParams_;
    rtl::Variant respuesta_;
    std::string hintReposo_;
    // What the application's events held before the start-up hooked them.
    bool inicioEjecutado_ = false;
    bool permisoNegado_ = false;
    bool eventosAsignados_ = false;
    vcl::TNotifyEvent hintPrevio_;
    vcl::TExceptionEvent excepcionPrevia_;
    // The forms whose application events came before and after this one's:
    // a form freed while a later one holds the events hands what it saved to
    // that later form instead of restoring it over the later form's own.
    TfrmFormaReporte* eventosAntes_ = nullptr;
    TfrmFormaReporte* eventosDespues_ = nullptr;
    static TfrmFormaReporte* gDuenoEventos;
};

}  // namespace zafrel

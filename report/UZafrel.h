#pragma once
// The transfer report's parameters form: the report-form frame with the
// report's own controls (period, data source, exclusions, payroll class), the
// company change that loads the report's concept lists, and the report
// request that assembles the pension and health queries and runs the
// calculations of the data module.
#include <string>

#include "framework/UPARAREP.h"
#include "platform/rtl/DateTime.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace suite {
class TVzFecha;
class TVPField;
class TVInfoAyuda;
}  // namespace suite

namespace zafrel {

// Raises the silent abort when the host asked for the unload during a
// report request (its progress windows let the host's close through): the
// request stops at its next step and the unload completes as it unwinds.
void DetenerSiDescarga();

// The report period, written by the report request and read by the query
// builders and the calculations.
extern rtl::TDateTime gDtFecDesd;
extern rtl::TDateTime gDtFecHast;

// The messages of the report request's checks, in the order they are made.
inline constexpr const char* kMsgSinFechaDesde = "Tiene que Asignar una Fecha Desde.";
inline constexpr const char* kMsgSinFechaHasta = "Tiene que Asignar una Fecha Hasta.";
inline constexpr const char* kMsgSinOrigen = "Falta Asignar el Origen de los Datos";
inline constexpr const char* kMsgSinSeleccion = "No se ha Seleccionado Datos para el Reporte";
inline constexpr const char* kMsgSinClaseNomina = "No se ha Seleccionado una Clase de Nómina";
std::string MensajeFechaInvalida(const std::string& texto, bool desde);

// The program code of the payroll-class program, whose locations the help
// link of the class label shows.
inline constexpr const char* kProgramaClases = "\"VLoskarn\"";

class TFrmZafrel : public TfrmFormaReporte {
    Q_OBJECT
public:
    explicit TFrmZafrel(QObject* owner);
    ~TFrmZafrel() override;

    // ---- published handlers ------------------------------------------------
    void FormCreate(QObject* Sender) override;
    void BtnReporteClick(QObject* Sender);
    void ReasignarSQL();
    void ReasignarSQLSalud();
    void EdtFecDesdChange(QObject* Sender);
    void VzFecDesdClick(QObject* Sender);
    void EdtFecHastChange(QObject* Sender);
    void VzFecHastClick(QObject* Sender);
    void cmbEmpresaChange(QObject* Sender) override;
    void vpfltnomiClick(QObject* Sender);
    void ChkTipNominaClick(QObject* Sender);
    void CmbBoxTablaChange(QObject* Sender);
    void EdtcodtnomExit(QObject* Sender);

    // ---- public members ------------------------------------------------------
    bool gBoRegAFP = false;
    bool gBoRegEPS = false;
    // The WHERE part of the dataset's command text, up to a GROUP BY or
    // ORDER BY; empty when it has none. Keywords inside quoted values do not
    // count.
    std::string SentenciaWhere(const data::TClientDataSet& pQry) const;
    // The sign-on user code.
    std::string CodiUsua() const { return gStUsuario; }
    // The user's selection conditions as the report queries append them:
    // the WHERE part of the selection dataset without the word WHERE, in
    // parentheses so that it binds as one condition.
    std::string FragmentoSeleccion() const;
    // Whether a report request is running (its commands are locked meanwhile).
    bool ReporteEnCurso() const { return enCurso_; }

    // ---- components ------------------------------------------------------------
    vcl::TPanel* Panel5 = nullptr;
    vcl::TPanel* Panel6 = nullptr;
    vcl::TPanel* Panel7 = nullptr;
    QLineEdit* EdtFecDesd = nullptr;
    suite::TVzFecha* VzFecDesd = nullptr;
    suite::TVzFecha* VzFecHast = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EdtFecHast = nullptr;
    QCheckBox* ChkPenJub = nullptr;
    QCheckBox* ChkMostTranf = nullptr;
    vcl::TPanel* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* CmbBoxTabla = nullptr;
    vcl::TDBEdit* DBEdit1 = nullptr;
    data::TDataSource* DataSource1 = nullptr;
    suite::TVInfoAyuda* VInfoAyuda1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    suite::TVPField* vpfltnomi = nullptr;
    QLineEdit* Edtnomtnom = nullptr;
    QLineEdit* Edtcodtnom = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* ChkTipNomina = nullptr;

private:
    void CerrarConsultasReporte();
    void ContratosSinAutoliquidacion();
    bool enCurso_ = false;
};

}  // namespace zafrel

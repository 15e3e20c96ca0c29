/*
 * Runs the parameters form of the transfer report: it takes the period, the payroll class, the
 * data source and the user's selection, and turns them into the two report queries. A company
 * change reloads the concept lists held in the data module. A report request checks the input,
 * fixes the period in gDtFecDesd and gDtFecHast, locks the commands, then runs the pension query
 * and its calculation, the health query and its calculation, and last the preview. Both queries
 * end with the WHERE conditions of QryNulo, so that dataset must be open and hold rows before a
 * request. DtmZafrel must exist before FormCreate and the handlers run.
 */
#include "report/UZafrel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "report/CZafrel.h"
#include "framework/DLLUFORM.h"
#include "framework/UGnLibre.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VInfoAyuda.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "report/DZafrel.h"

// The report's panel is a resource of the module's own static library.
static void IniciarRecursosZafrel() { Q_INIT_RESOURCE(VZafrelForms); }

namespace zafrel {

// The period of the last accepted request. The queries bind these values and the report's
// gFechaRango prints them, so editing the dates on the form changes neither until a new request
// passes its checks.
rtl::TDateTime gDtFecDesd = 0;
rtl::TDateTime gDtFecHast = 0;

std::string MensajeFechaInvalida(const std::string& texto, bool desde) {
    return "La Fecha [" + texto + "] Asignada como " + (desde ? "Desde" : "Hasta") + " ... No Corresponde al Formato.";
}

namespace {

std::string Texto(const QLineEdit* e) { return e->text().toStdString(); }
void PonerTexto(QLineEdit* e, const std::string& t) { e->setText(QString::fromStdString(t)); }
// The company code travels in the application's Tag; reading it at each use keeps the queries in
// step with a company change.
int32_t CodigoEmpresa() { return static_cast<int32_t>(vcl::Application().Tag); }

// The base texts of the report queries; each ends with a blank, so that
// what is appended after it stands apart.
const char* const kBasePension =
    "select a.cod_empr, a.ent_pens, a.cod_empl, a.cop_patr, a.cop_paar, a.cop_empl, a.nro_cont, b.obs_erva, "
    "a.var_fsps,sin_nove, a.fec_proc from nm_autol a, nm_entid b, nm_contr c where a.cod_empr = b.cod_empr and a.ent_pens = "
    "b.cod_enti and a.cod_empr = c.cod_empr and a.cod_empl = c.cod_empl and a.nro_cont = c.nro_cont and a.fec_proc >= "
    ":pfecdesd and a.fec_proc <= :pfechast and b.tip_enti = 'AFP' and b.cod_sucu = 0 ";
// Settlement rows of the period with their health entity. Of the two health texts only this one
// has :pfecdesd and :pfechast, so they may be bound only when it is in use.
const char* const kBaseSalud =
    "select a.cod_empr, a.cod_empl, a.cop_empl, a.nro_cont, a.ent_salu, a.csa_empl, a.csa_patr, b.obs_erva, "
    "a.var_fsps,sin_nove, a.fec_proc from nm_autol a, nm_entid b, nm_contr c where a.cod_empr = b.cod_empr and a.ent_salu = "
    "b.cod_enti and a.cod_empr = c.cod_empr and a.cod_empl = c.cod_empl and a.nro_cont = c.nro_cont and a.fec_proc >= "
    ":pfecdesd and a.fec_proc <= :pfechast and b.tip_enti = 'EPS' and b.cod_sucu = 0 ";
// Used when transfers are hidden: one row per health account instead of per settlement. The
// aliases repeat the column names of kBaseSalud, with zero amounts, so that the calculation can
// read either text. The null fec_proc marks a row without a month, whose services are summed over
// the whole period.
const char* const kBaseCuentasSalud =
    "select b.cod_empr, c.cod_empl, 0.00 cop_empl, c.nro_cont, a.cod_enti ent_salu,0.00 csa_empl, 0.00 csa_patr, "
    "b.obs_erva, 0.00 var_fsps, 'N' sin_nove, cast(null as timestamp) fec_proc from nm_cuent a, nm_entid b, nm_contr c where a.cod_empr = b.cod_empr "
    "and a.cod_enti = b.cod_enti and a.tip_enti = b.tip_enti and b.cod_empr = c.cod_empr and a.cod_empl = c.cod_empl "
    "and a.nro_cont = c.nro_cont and a.tip_enti = 'EPS' and b.cod_sucu = 0 ";

// The status letters of pensioners and retirees.
const char* const kEstadosPensionados[] = {"J", "P", "B"};

// Builds one exclusion per status letter. With primera " and c.ind_acti <> " the result is " and
// c.ind_acti <> 'J' and c.ind_acti <> 'P' and c.ind_acti <> 'B'". primera must bring its own
// leading "and", and the query must name nm_contr as c, because the later conditions are fixed to
// that alias.
std::string CondicionesEstado(const char* primera) {
    std::string s;
    bool inicio = true;
    for (const char* letra : kEstadosPensionados) {
        s += inicio ? primera : " and c.ind_acti <> ";
        s += std::string("'") + letra + "'";
        inicio = false;
    }
    return s;
}

// Locks the request's commands while it runs: its progress windows let
// the form handle clicks, and a second request or a period change in the
// middle would rebuild the datasets the first one is working through.
class CandadoReporte {
public:
    CandadoReporte(TFrmZafrel& f, bool& enCurso) : enCurso_(enCurso) {
        enCurso_ = true;
        const std::vector<QWidget*> controles{f.Panel5, f.BitBtnPrelimin, f.BitBtnImprimir,
                                              f.DBQbe1, f.cmbEmpresa};
        // Only controls found enabled are remembered, so one that was already disabled before the
        // request stays disabled after it.
        for (QWidget* w : controles)
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                widgets_.push_back(w);
            }
        for (QAction* a : {f.PresentacinPreliminar1, f.Imprimir1})
            if (a && a->isEnabled()) {
                a->setEnabled(false);
                acciones_.push_back(a);
            }
    }
    // Runs on every way out of the request, exceptions included; without it a failed query would
    // leave the form locked and enCurso_ set, and later requests would return at once.
    ~CandadoReporte() {
        for (QWidget* w : widgets_) w->setEnabled(true);
        for (QAction* a : acciones_) a->setEnabled(true);
        enCurso_ = false;
    }

private:
    // Refers to the form's own flag, so the lock must not outlive the form.
    bool& enCurso_;
    std::vector<QWidget*> widgets_;
    std::vector<QAction*> acciones_;
};

}  // namespace

// ---- creation -------------------------------------------------------------------------------

TFrmZafrel::TFrmZafrel(QObject* owner) : TfrmFormaReporte(owner) {
    setObjectName("FrmZafrel");
    SetCaption("GESTION ADMON. DE REC. HUMANOS - Nómina - Reporte de Transferencias");
    NotasTrivona->TituloForma = "Reporte de Transferencias";
    NotasTrivona->Forma = "FrmZafrel";
    DCOMCnction->ServerGUID = kSvrGuid;
    DCOMCnction->ServerName = kSvrName;
    Label1->hide();
    EdtTitulo->hide();
    DBGFrm->hide();

    // The handler names are registered before AddUi loads the panel, so they are already known
    // when its components are made.
    RegisterHandler("EdtFecDesdChange", [this](QObject* s) { EdtFecDesdChange(s); });
    RegisterHandler("VzFecDesdClick", [this](QObject* s) { VzFecDesdClick(s); });
    RegisterHandler("EdtFecHastChange", [this](QObject* s) { EdtFecHastChange(s); });
    RegisterHandler("VzFecHastClick", [this](QObject* s) { VzFecHastClick(s); });
    RegisterHandler("vpfltnomiClick", [this](QObject* s) { vpfltnomiClick(s); });
    RegisterHandler("ChkTipNominaClick", [this](QObject* s) { ChkTipNominaClick(s); });
    RegisterHandler("CmbBoxTablaChange", [this](QObject* s) { CmbBoxTablaChange(s); });
    RegisterHandler("EdtcodtnomExit", [this](QObject* s) { EdtcodtnomExit(s); });

    // The report's own panel goes to the top of the frame's scroll box,
    // above the button panel.
    IniciarRecursosZafrel();
    QWidget* panel = AddUi(QStringLiteral(":/forms/UZafrel.ui"), Panel2);
    // Position 0 puts the panel above the rest of Panel2. If Panel2 has no box layout, the panel
    // stays where AddUi left it.
    if (auto* caja = qobject_cast<QBoxLayout*>(Panel2->layout())) caja->insertWidget(0, panel);
    Panel5 = Component<vcl::TPanel>("Panel5");
    Panel6 = Component<vcl::TPanel>("Panel6");
    Panel7 = Component<vcl::TPanel>("Panel7");
    Panel1 = Component<vcl::TPanel>("Panel1");
    EdtFecDesd = Component<QLineEdit>("EdtFecDesd");
    EdtFecHast = Component<QLineEdit>("EdtFecHast");
    VzFecDesd = Component<suite::TVzFecha>("VzFecDesd");
    VzFecHast = Component<suite::TVzFecha>("VzFecHast");
    Label2 = Component<QLabel>("Label2");
    Label3 = Component<QLabel>("Label3");
    Label4 = Component<QLabel>("Label4");
    Label5 = Component<QLabel>("Label5");
    ChkPenJub = Component<QCheckBox>("ChkPenJub");
    ChkMostTranf = Component<QCheckBox>("ChkMostTranf");
    ChkTipNomina = Component<QCheckBox>("ChkTipNomina");
    CmbBoxTabla = Component<QComboBox>("CmbBoxTabla");
    DBEdit1 = Component<vcl::TDBEdit>("DBEdit1");
    GroupBox1 = Component<QGroupBox>("GroupBox1");
    vpfltnomi = Component<suite::TVPField>("vpfltnomi");
    Edtnomtnom = Component<QLineEdit>("Edtnomtnom");
    Edtcodtnom = Component<QLineEdit>("Edtcodtnom");
    VInfoAyuda1 = Component<suite::TVInfoAyuda>("VInfoAyuda1");
    // A shortcut letter in the label's text moves the focus to DBEdit1.
    Label5->setBuddy(DBEdit1);
    // The class check box stands on the group box's top edge in place of a
    // caption: the frame starts half its height down, and the box hides the
    // line behind it.
    ChkTipNomina->resize(ChkTipNomina->sizeHint());
    ChkTipNomina->move(8, 0);
    ChkTipNomina->raise();
    GroupBox1->setStyleSheet(
        QStringLiteral("QGroupBox#GroupBox1 { border: 1px solid palette(mid); border-radius: 2px; margin-top: %1px; }")
            .arg(ChkTipNomina->height() / 2));
    // The contents start just under the check box. With a box 20 pixels high the frame's margin is
    // 10 and the contents' top margin 21; the other three margins keep their values.
    if (QLayout* l = GroupBox1->layout()) {
        const QMargins m = l->contentsMargins();
        l->setContentsMargins(m.left(), ChkTipNomina->height() + 1, m.right(), m.bottom());
    }
    // No data source is chosen until the user picks one.
    CmbBoxTabla->setCurrentIndex(-1);

    // The preview, the print button and both menu items ask for the report.
    for (QObject* orden : std::initializer_list<QObject*>{BitBtnPrelimin, BitBtnImprimir, PresentacinPreliminar1, Imprimir1})
        vcl::SetNotifyEvent(orden, "OnClick", [this](QObject* s) { BtnReporteClick(s); });

    // The data module's datasets take this form's connection now, before
    // anything opens them.
    if (DtmZafrel) {
        DtmZafrel->AsignarConexion(DCOMCnction);
        DataSource1 = AddNonVisual("DataSource1", std::make_unique<data::TDataSource>("DataSource1", &DtmZafrel->QryTnomi));
        DBEdit1->SetDataSource(DataSource1);
    }
}

TFrmZafrel::~TFrmZafrel() {
    // The data module outlives this form by a moment during the unload: its
    // datasets must not keep the connection that goes with the form. A form
    // freed late (after a new load) leaves the new module's connection alone.
    if (DtmZafrel && DtmZafrel->QryNulo.RemoteServer == DCOMCnction) DtmZafrel->AsignarConexion(nullptr);
    // The edit lets go of DataSource1 before the form's components are torn down.
    if (DBEdit1) DBEdit1->SetDataSource(nullptr);
}

// ---- start-up --------------------------------------------------------------------------------

void TFrmZafrel::FormCreate(QObject* Sender) {
    // QryNulo carries the user's selection: DBQbe1 works on it here, and FragmentoSeleccion later
    // reads its WHERE clause. Both links and the program code are set before the inherited
    // FormCreate runs.
    DtsFrm->SetDataSet(&DtmZafrel->QryNulo);
    DBQbe1->SetDataset(&DtmZafrel->QryNulo);
    gStCodProg = "VZafrel";
    TfrmFormaReporte::FormCreate(Sender);
    // The date is read once, so both ends of the default period belong to the same month even
    // around midnight. On 15 February 2024 the period becomes 1 to 29 February.
    const rtl::TDateTime hoy = rtl::Date();
    PonerTexto(EdtFecDesd, rtl::DateToStr(PrimerDiaDelMes(hoy)));
    PonerTexto(EdtFecHast, rtl::DateToStr(UltimoDiaDelMes(hoy)));
    // The class fields start disabled; ChkTipNominaClick enables them when the box is ticked.
    Edtcodtnom->setEnabled(false);
    Edtnomtnom->setEnabled(false);
    vpfltnomi->setEnabled(false);
}

// ---- period -----------------------------------------------------------------------------------

void TFrmZafrel::CerrarConsultasReporte() {
    // Rows fetched for the former period must not pass for the new one. While the health query is
    // closed, the report's gTRegistros gives 0.
    DtmZafrel->QryNmAutol.Close();
    DtmZafrel->QryNmAutolS.Close();
}

void TFrmZafrel::EdtFecDesdChange(QObject*) {
    CerrarConsultasReporte();
    // An emptied edit is not copied, so the date picker keeps its last date.
    if (!EdtFecDesd->text().isEmpty()) VzFecDesd->TextoFecha = Texto(EdtFecDesd);
}

void TFrmZafrel::EdtFecHastChange(QObject*) {
    CerrarConsultasReporte();
    if (!EdtFecHast->text().isEmpty()) VzFecHast->TextoFecha = Texto(EdtFecHast);
}

void TFrmZafrel::VzFecDesdClick(QObject*) {
    // kUnknown means that the picker holds no date; the edit then keeps its text.
    if (VzFecDesd->TextoFecha != suite::TVzFecha::kUnknown) PonerTexto(EdtFecDesd, VzFecDesd->TextoFecha);
    CerrarConsultasReporte();
}

void TFrmZafrel::VzFecHastClick(QObject*) {
    if (VzFecHast->TextoFecha != suite::TVzFecha::kUnknown) PonerTexto(EdtFecHast, VzFecHast->TextoFecha);
    CerrarConsultasReporte();
}

// ---- payroll class and data source -------------------------------------------------------------

void TFrmZafrel::ChkTipNominaClick(QObject*) {
    // The code and name are cleared on ticking and on unticking, so a class from an earlier choice
    // cannot slip into a request. A ticked box with an empty code is refused by BtnReporteClick.
    Edtcodtnom->clear();
    Edtnomtnom->clear();
    const bool activa = ChkTipNomina->isChecked();
    Edtcodtnom->setEnabled(activa);
    Edtnomtnom->setEnabled(activa);
    vpfltnomi->setEnabled(activa);
}

void TFrmZafrel::vpfltnomiClick(QObject*) {
    // The text is rebuilt at each click because it contains the current company's code.
    vpfltnomi->Consulta.Clear();
    vpfltnomi->Consulta.Add("SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = " +
                            std::to_string(CodigoEmpresa()));
    // When nothing is picked, the code, the name and QryTnomi stay as they were.
    if (!MostrarCaptura(vpfltnomi)) return;
    // Valores follows the SELECT list: 0 is COD_TNOM and 1 is NOM_TNOM, so changing the column
    // order above means changing these indexes.
    PonerTexto(Edtcodtnom, vpfltnomi->Valores[0]);
    PonerTexto(Edtnomtnom, vpfltnomi->Valores[1]);
    AbrirConsulta(DtmZafrel->QryTnomi, {rtl::Variant(CodigoEmpresa()), rtl::Variant(rtl::StrToInt(Texto(Edtcodtnom)))});
}

// Looks up a code typed by hand and overwrites the name with the one found, so that the two fields
// describe the same class.
void TFrmZafrel::EdtcodtnomExit(QObject*) {
    AbrirConsulta(DtmZafrel->QryTnomi, {rtl::Variant(CodigoEmpresa()), rtl::Variant(rtl::StrToInt(Texto(Edtcodtnom)))});
    PonerTexto(Edtnomtnom, DtmZafrel->QryTnomi.FieldByName("NOM_TNOM").AsString());
}

void TFrmZafrel::CmbBoxTablaChange(QObject*) {
    // A pre-payroll report is always built without transfers.
    const bool prenomina = CmbBoxTabla->currentIndex() == 0;
    // A ticked ChkMostTranf hides the transfers: ReasignarSQLSalud reads it as ocultas. Index 0,
    // the pre-payroll, ticks and locks it; choosing another source unticks it, which also drops a
    // tick the user had set.
    ChkMostTranf->setChecked(prenomina);
    ChkMostTranf->setEnabled(!prenomina);
}

// ---- company change -------------------------------------------------------------------------------

void TFrmZafrel::cmbEmpresaChange(QObject* Sender) {
    TfrmFormaReporte::cmbEmpresaChange(Sender);
    auto& dm = *DtmZafrel;
    {
        std::vector<rtl::Variant> args{rtl::VarArrayOf({rtl::Variant(std::string(kProgramaClases))}),
                                       rtl::Variant(gStUsuario + " " + gStClave + " " + gStEmpresa + gStTipoUsua),
                                       rtl::Variant(gStTipoUsua), rtl::Variant(gStUsuario), rtl::Variant()};
        // The call writes back into the arguments passed by reference: 2 and 3 return the user
        // type and the user, and 4 the answer. Argument 1 is input only. Without these marks the
        // reads after the call would find the old values.
        for (int i : {0, 2, 3, 4}) args[i].SetByRef(true);
        DCOMCnction->Call("BuscarPathProgramaArreglo", args);
        gStTipoUsua = args[2].AsString();
        gStUsuario = args[3].AsString();
        const rtl::Variant& respuesta = args[4];
        const std::string lista = rtl::AnsiCodePageRoundTrip(respuesta[respuesta.LowBound()].AsString());
        rtl::TStringList entradas;
        // Comma text honours quotes: A,"B C",D gives three entries, the second being B C.
        entradas.SetCommaText(lista);
        std::vector<rtl::Variant> items;
        for (int i = 0; i < entradas.Count(); ++i) items.emplace_back(entradas[i]);
        // An empty answer becomes an array with bounds 0 to -1, which has no elements, so the call
        // below still receives an array.
        const rtl::Variant arreglo = items.empty() ? rtl::VarArrayCreate(0, -1) : rtl::VarArrayOf(items);
        VInfoAyuda1->AsignarEventosMouseDown({Label5}, arreglo);
        VInfoAyuda1->CrearLlavesInformacion("cod_tnom", "cod_tnom", Label5);
    }
    const std::vector<rtl::Variant> empresa{rtl::Variant(CodigoEmpresa())};
    // These seven sets must be open for the new company before the table below reads their fields.
    for (data::SClientDataSet* q : {&dm.QryNmparco, &dm.QryNmparss, &dm.QNmParcPen, &dm.QryParcVol, &dm.QNmParcFon,
                                    &dm.QNmParcCsc, &dm.QryNmEparc})
        AbrirConsulta(*q, empresa);
    // Both lists are emptied first; otherwise the concepts of the former company would stay and
    // their amounts would be summed with the new ones.
    dm.CdsActConcepto.EmptyDataSet();
    dm.CdsActConcAfp.EmptyDataSet();
    struct Entrada {
        const char* lista;
        data::SClientDataSet* consulta;
        const char* codigo;
        const char* tipo;  // null: the concept's own type letter
    };
    // Each entry names the list ("S" health, "P" pension), the set and field that hold the concept
    // code, and the type letter. Only the first entry has no fixed letter and takes TIP_CONC from
    // its own row.
    const Entrada entradas[] = {
        {"S", &dm.QryNmparco, "COD_SALU", nullptr}, {"S", &dm.QryNmparco, "CON_REAJ", "E"},
        {"S", &dm.QryNmparco, "DIA_CONT", "I"},     {"S", &dm.QryNmparss, "COD_UPCE", "E"},
        {"P", &dm.QNmParcPen, "COD_PENS", "E"},     {"P", &dm.QNmParcPen, "CON_REAJ", "E"},
        {"P", &dm.QNmParcPen, "DIA_CONT", "I"},     {"P", &dm.QryParcVol, "COD_VOLU", "E"},
        {"P", &dm.QryParcVol, "CON_REAJ", "E"},     {"P", &dm.QryParcVol, "DIA_CONT", "I"},
        {"P", &dm.QNmParcFon, "COD_FONS", "E"},     {"P", &dm.QNmParcFon, "CON_REAJ", "E"},
        {"P", &dm.QNmParcFon, "DIA_CONT", "I"},     {"P", &dm.QNmParcCsc, "COD_CSCG", "E"},
        {"P", &dm.QNmParcCsc, "CON_REAJ", "E"},     {"P", &dm.QNmParcCsc, "DIA_CONT", "I"},
        {"P", &dm.QryNmEparc, "COD_SUBP", "E"},
    };
    for (const auto& e : entradas) {
        const int32_t codigo = e.consulta->FieldByName(e.codigo).AsInteger();
        const std::string tipo = e.tipo ? std::string(e.tipo) : e.consulta->FieldByName("TIP_CONC").AsString();
        dm.InsertaCdsActConc(e.lista, codigo, tipo);
    }
    // The report template reads this set under the name QryGnEmpre, so it has to follow the
    // company as well.
    AbrirConsulta(dm.QryGnEmpre, empresa);
}

// ---- report request ------------------------------------------------------------------------------

void TFrmZafrel::BtnReporteClick(QObject*) {
    // A request already running locks the commands; one that still gets
    // here (through code) is not started inside it.
    if (enCurso_) return;
    // The checks stop at the first failure and come before any change, so a refused request leaves
    // the period, the flags and the queries untouched. The variable fecha only receives the trial
    // conversions.
    const std::string desde = Texto(EdtFecDesd), hasta = Texto(EdtFecHast);
    rtl::TDateTime fecha;
    if (desde.empty()) throw rtl::Exception(kMsgSinFechaDesde);
    if (!rtl::TryStrToDate(desde, fecha)) throw rtl::Exception(MensajeFechaInvalida(desde, true));
    if (hasta.empty()) throw rtl::Exception(kMsgSinFechaHasta);
    if (!rtl::TryStrToDate(hasta, fecha)) throw rtl::Exception(MensajeFechaInvalida(hasta, false));
    if (CmbBoxTabla->currentIndex() < 0) throw rtl::Exception(kMsgSinOrigen);
    // The selection's WHERE clause is appended to both queries, so a request needs a selection
    // that is open and has found something.
    if (!DtmZafrel->QryNulo.Active() || DtmZafrel->QryNulo.IsEmpty()) throw rtl::Exception(kMsgSinSeleccion);
    if (ChkTipNomina->isChecked() && Edtcodtnom->text().isEmpty()) throw rtl::Exception(kMsgSinClaseNomina);

    gDtFecDesd = rtl::StrToDateTime(desde);
    gDtFecHast = rtl::StrToDateTime(hasta);
    // The flags describe one request only: ContratosSinAutoliquidacion raises the first and hidden
    // transfers raise the second.
    gBoRegAFP = false;
    gBoRegEPS = false;
    // An unload asked for during the run completes once the lock is
    // released, however the request ends.
    struct DescargaAlTerminar {
        // The destructor may run while another exception is unwinding, and one escaping from here
        // would end the program; it is therefore handed to the application's handler.
        ~DescargaAlTerminar() {
            try {
                if (DescargaPendiente()) CompletarDescargaPendiente();
            } catch (...) {
                vcl::Application().HandleException(nullptr, std::current_exception());
            }
        }
    } descarga;
    // Declared after descarga and so destroyed before it: the controls are enabled again and
    // enCurso_ is cleared while the form still exists, and only then may the unload go ahead.
    CandadoReporte candado(*this, enCurso_);
    // Pension comes before health and the preview last, since the preview shows the work sets that
    // both calculations fill. An unload can be asked for while either one runs, hence a check
    // after each.
    ReasignarSQL();
    DetenerSiDescarga();
    ReasignarSQLSalud();
    DetenerSiDescarga();
    DtmZafrel->MostrarReporte();
}

// Leaves the request by exception, so the lock and the pending unload are handled by the
// destructors in BtnReporteClick. EAbort is by convention the quiet exception, for a stop that is
// no error.
void DetenerSiDescarga() {
    if (DescargaPendiente()) throw rtl::EAbort("La aplicación descarga el módulo: el reporte se detiene.");
}

std::string TFrmZafrel::SentenciaWhere(const data::TClientDataSet& pQry) const {
    const std::string& t = pQry.CommandText();
    // Upper case, with quoted values blanked: a value that holds one of the
    // keywords is no keyword.
    std::string u = rtl::UpperCase(t);
    bool enComillas = false;
    // Each quote flips the state, so a doubled quote inside a value flips it twice and leaves it
    // right. Characters are replaced, not removed, because the positions found in u are used to
    // cut t.
    for (char& c : u) {
        if (c == '\'') {
            enComillas = !enComillas;
            continue;
        }
        if (enComillas) c = ' ';
    }
    const size_t s = u.find("WHERE");
    // Without a WHERE the result is an empty string.
    if (s == std::string::npos) return {};
    size_t e = t.size();
    if (size_t g = u.find("GROUP BY"); g != std::string::npos) e = g;
    if (size_t o = u.find("ORDER BY"); o != std::string::npos) e = o;
    if (e <= s) return {};
    return t.substr(s, e - s);
}

// Drops the five letters of WHERE and wraps the rest in parentheses, so that an OR in the
// selection cannot escape the conditions it is joined to. From "where cod = 5 order by cod"
// SentenciaWhere returns "where cod = 5 " and this gives "( cod = 5 )".
std::string TFrmZafrel::FragmentoSeleccion() const {
    const std::string w = SentenciaWhere(DtmZafrel->QryNulo);
    return "(" + (w.size() > 5 ? w.substr(5) : std::string()) + ")";
}

void TFrmZafrel::ReasignarSQL() {
    auto& q = DtmZafrel->QryNmAutol;
    q.Close();
    q.SQL().Clear();
    std::string s = kBasePension;
    // The ticked class is left out of the report, not singled out. The parameter exists in the
    // text only when the box is ticked, so the binding below repeats the same test.
    if (ChkTipNomina->isChecked()) s += "  and c.cod_tnom <> :COD_TNOM ";
    if (ChkPenJub->isChecked()) s += CondicionesEstado("   and c.ind_acti <> ");
    s += " and " + FragmentoSeleccion();
    // The same order on every backend (a null group first, as SQLite sorts
    // it; ties by employee, contract and month): the first row of a
    // contract's month carries its services, and the order of the
    // additions decides the last digit of a total.
    s += " order by b.obs_erva nulls first, a.ent_pens, a.cod_empl, a.nro_cont, a.fec_proc";
    // The text must be complete before any parameter is bound by name.
    q.SetCommandText(s);
    if (ChkTipNomina->isChecked()) q.ParamByName("COD_TNOM").SetAsInteger(rtl::StrToInt(Texto(Edtcodtnom)));
    q.ParamByName("pfecdesd").SetAsDateTime(gDtFecDesd);
    q.ParamByName("pfechast").SetAsDateTime(gDtFecHast);
    q.Open();
    // A period without settlements falls back on the contracts themselves. The calculation follows
    // in either case, so the substitute rows have to be ready before it.
    if (q.IsEmpty()) ContratosSinAutoliquidacion();
    DtmZafrel->CalculosPension();
}

void TFrmZafrel::ContratosSinAutoliquidacion() {
    auto& dm = *DtmZafrel;
    gBoRegAFP = true;
    dm.QryNmAutol.Close();
    const int32_t empresa = CodigoEmpresa();
    auto& contratos = dm.QryNmContr;
    contratos.Close();
    // The parameters go by position: 0 is the company, 1 to 3 the status letters, 4 the payroll
    // class.
    contratos.Params()[0].SetValue(rtl::Variant(empresa));
    // With the box ticked the three places take J, P and B. Unticked, all three take W, which is
    // not among kEstadosPensionados.
    for (int i = 0; i < 3; ++i)
        contratos.Params()[i + 1].SetValue(rtl::Variant(std::string(ChkPenJub->isChecked() ? kEstadosPensionados[i] : "W")));
    // Without a chosen class the parameter is 0, since the query's text is fixed and the place
    // must be filled.
    contratos.Params()[4].SetValue(
        rtl::Variant(ChkTipNomina->isChecked() ? rtl::StrToInt(Texto(Edtcodtnom)) : int32_t(0)));
    contratos.Open();
    // CdsTblLocal is rebuilt for each fallback, so rows of an earlier request do not mix with
    // these.
    dm.CdsTblLocal.EmptyDataSet();
    const rtl::TDateTime inicio = rtl::StrToDate(Texto(EdtFecDesd));
    for (contratos.First(); !contratos.Eof(); contratos.Next()) {
        auto& cuenta = dm.QryNmCuent;
        cuenta.Close();
        cuenta.Params()[0].SetValue(rtl::Variant(empresa));
        cuenta.Params()[1].SetValue(rtl::Variant(contratos.FieldByName("COD_EMPL").AsFloat()));
        cuenta.Params()[2].SetValue(rtl::Variant(contratos.FieldByName("NRO_CONT").AsString()));
        cuenta.Params()[3].SetValue(rtl::Variant(std::string("AFP")));
        cuenta.Open();
        // A contract without a pension account adds no row.
        if (cuenta.IsEmpty()) continue;
        cuenta.First();
        const data::TField& fecInic = cuenta.FieldByName("FEC_INIC");
        // Chooses the entity in force at the start of the period. For a period from 1 March, an
        // account marked T that starts on 16 March still counts under its former entity, ANT_ENTI.
        // One starting on 1 March itself is not later than the start, so COD_ENTI applies, as it
        // does with a null date.
        const bool anterior = cuenta.FieldByName("IND_CAMB").AsString() == "T" && !fecInic.IsNull() &&
                              fecInic.AsDateTime().Val > inicio.Val;
        // ANT_ENTI is read as text, so it is trimmed and converted, while COD_ENTI is read as a
        // number.
        const int32_t entidad = anterior ? rtl::StrToInt(rtl::Trim(cuenta.FieldByName("ANT_ENTI").AsString()))
                                         : cuenta.FieldByName("COD_ENTI").AsInteger();
        auto& local = dm.CdsTblLocal;
        local.Append();
        local.FieldByName("ENT_PENS").SetAsInteger(entidad);
        local.FieldByName("COD_EMPR").SetAsInteger(empresa);
        local.FieldByName("COD_EMPL").SetAsFloat(contratos.FieldByName("COD_EMPL").AsFloat());
        local.FieldByName("NRO_CONT").SetAsString(contratos.FieldByName("NRO_CONT").AsString());
        // No settlement stands behind these rows, so their contributions are written as explicit
        // zeros instead of being left empty.
        for (const char* c : {"COP_PATR", "COP_PAAR", "COP_EMPL", "VAR_FSPS"}) local.FieldByName(c).SetAsFloat(0.0);
        auto& ent = dm.QryNmEntid;
        ent.Close();
        ent.Params()[0].SetValue(rtl::Variant(empresa));
        ent.Params()[1].SetValue(rtl::Variant(entidad));
        ent.Open();
        // When the entity is not found, the row is still posted, with OBS_ERVA unset.
        if (!ent.IsEmpty()) local.FieldByName("OBS_ERVA").SetAsString(ent.FieldByName("OBS_ERVA").AsString());
        local.Post();
    }
    if (!contratos.IsEmpty()) dm.QryNmAutol.SQL().Clear();
}

void TFrmZafrel::ReasignarSQLSalud() {
    auto& q = DtmZafrel->QryNmAutolS;
    q.Close();
    const bool ocultas = ChkMostTranf->isChecked();
    std::string s;
    if (!ocultas) {
        q.SQL().Clear();
        s = kBaseSalud;
    } else {
        // Tells the rest of the request that the health rows come from the accounts, not from
        // settlements.
        gBoRegEPS = true;
        q.Close();
        q.SQL().Clear();
        s = kBaseCuentasSalud;
    }
    if (ChkTipNomina->isChecked()) s += " and c.cod_tnom <> :COD_TNOM";
    if (ChkPenJub->isChecked()) s += CondicionesEstado(" and c.ind_acti <> ");
    s += " and " + FragmentoSeleccion();
    // The order must use each text's own columns: the accounts text has a.cod_enti behind the
    // alias ent_salu and takes the contract from c. It needs no date, which is null in all its
    // rows.
    s += ocultas ? " order by b.obs_erva nulls first, a.cod_enti, c.cod_empl, c.nro_cont "
                 : " order by b.obs_erva nulls first, a.ent_salu, a.cod_empl, a.nro_cont, a.fec_proc ";
    q.SetCommandText(s);
    if (ChkTipNomina->isChecked()) q.ParamByName("COD_TNOM").SetAsInteger(rtl::StrToInt(Texto(Edtcodtnom)));
    // The accounts text has no period parameters, so binding them there would look for names that
    // do not exist.
    if (!ocultas) {
        q.ParamByName("pfecdesd").SetAsDateTime(gDtFecDesd);
        q.ParamByName("pfechast").SetAsDateTime(gDtFecHast);
    }
    q.Open();
    // Runs even when the query is empty; unlike the pension side, health has no fallback to the
    // contracts.
    DtmZafrel->CalculosSalud();
}

}  // namespace zafrel

#include "report/RptZafrel.h"

#include <QFile>

#include "report/CZafrel.h"
#include "framework/UPARAREPVars.h"
#include "platform/reportengine/PdfExport.h"
#include "platform/reportengine/XlsxExport.h"
#include "platform/reportengine/core/CellValue.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Application.h"
#include "report/DZafrel.h"
#include "report/UZafrel.h"

// The template travels in the module's own resource file; a static library
// keeps its resources only when something names them.
static void IniciarRecursoReportes() { Q_INIT_RESOURCE(ReportForms); }

namespace zafrel {

namespace {

std::string LeerPlantilla(const char* path) {
    IniciarRecursoReportes();
    QFile f(QString::fromUtf8(path));
    if (!f.open(QIODevice::ReadOnly))
        throw reportengine::EReportError(std::string("Cannot open the report template ") + path);
    return f.readAll().toStdString();
}

}  // namespace

TRptZafrel::TRptZafrel(TDtmZafrel& dm)
    : vcl::THolder<reportengine::Report>(std::make_unique<reportengine::Report>(), &dm), dm_(dm) {
    setObjectName("RptZafrelP");
    auto& r = RptZafrelP();
    r.LoadFromXml(LeerPlantilla(kPlantillaRptZafrelP));
    for (const auto& p : r.Design().Pages) papel_[p.Name] = p.Paper;
    // The dataset wrappers: each hands its dataset to the report under the
    // template's user name, and none closes it when the report ends.
    r.BindDataSet("CdsPensiones", dm_.CdsPensiones);
    r.BindDataSet("CdsSalud", dm_.CdsSalud);
    r.BindDataSet("QryGnEmpre", dm_.QryGnEmpre);
    r.BindDataSet("QryNmAutol", dm_.QryNmAutol);
    r.OnGetValue = [this](const std::string& name, rtl::Variant& value) { RptZafrelPGetValue(name, value); };
    RegistrarManejadores();
}

TRptZafrel::~TRptZafrel() {
    // The window reads this report's pages: it goes first.
    delete preview_.data();
    RptZafrelP().SetPreviewForm(nullptr);
}

// ---- variables -------------------------------------------------------------------------------

void TRptZafrel::RptZafrelPGetValue(const std::string& VarName, rtl::Variant& Value) {
    if (VarName == "gTRegistros") {
        // The health query's rows at this moment (a closed query has none).
        const int filas = dm_.QryNmAutolS.Active() ? dm_.QryNmAutolS.RecordCount() : 0;
        Value = rtl::Variant(static_cast<int32_t>(filas));
    } else if (VarName == "gStCodUsua") {
        Value = rtl::Variant(FrmZafrel ? FrmZafrel->CodiUsua() : gStUsuario);
    } else if (VarName == "gStNomProg") {
        Value = rtl::Variant(std::string(kNomProgZafrel));
    } else if (VarName == "gFechaRango") {
        const rtl::TFormatSettings& fs = RptZafrelP().FormatSettings();
        Value = rtl::Variant("Del  " + rtl::FormatDateTime("dd/mm/yyyy", gDtFecDesd, fs) + "   al   " +
                             rtl::FormatDateTime("dd/mm/yyyy", gDtFecHast, fs));
    }
}

// ---- running totals --------------------------------------------------------------------------

std::string TRptZafrel::Monto(reportengine::HandlerContext& c, const std::string& celda, long double valor) const {
    const reportengine::ReportObject& o = c.Object(celda);
    reportengine::DisplayFormat formato = o.Format;
    if (formato.Kind != reportengine::FormatKind::Number || formato.Format.empty())
        formato = {reportengine::FormatKind::Number, kFormatoMonto};
    return reportengine::FormatValue(rtl::Variant(static_cast<double>(valor)), formato, c.Sender.FormatSettings());
}

long double TRptZafrel::Importe(reportengine::HandlerContext& c, const std::string& dataSet, const char* campo) const {
    const rtl::Variant v = c.Field(dataSet, campo);
    // An empty amount (transfers hidden) counts as nothing.
    if (v.IsNull() || v.IsEmpty()) return 0;
    return v.AsDouble();
}

void TRptZafrel::Fila(reportengine::HandlerContext& c, const std::string& dataSet, const char* serv,
                      const char* tran, const char* total) {
    const long double s = Importe(c, dataSet, "VAL_SERV");
    const long double t = Importe(c, dataSet, "VAL_TRANS");
    // Only positive amounts print in their cells and reach the subtotals;
    // the row's own total takes both whatever their signs.
    if (s > 0) {
        c.SetText(serv, Monto(c, serv, s));
        t_.gValServ += s;
    } else {
        c.SetText(serv, "");
    }
    if (t > 0) {
        c.SetText(tran, Monto(c, tran, t));
        t_.gValTran += t;
    } else {
        c.SetText(tran, "");
    }
    c.SetText(total, Monto(c, total, s + t));
}

void TRptZafrel::PieGrupo(reportengine::HandlerContext& c, const char* serv, const char* tran, const char* total) {
    c.SetText(serv, Monto(c, serv, t_.gValServ));
    c.SetText(tran, Monto(c, tran, t_.gValTran));
    c.SetText(total, Monto(c, total, t_.gValTran + t_.gValServ));
    t_.gTValServ += t_.gValServ;
    t_.gTValTran += t_.gValTran;
    t_.gValServ = 0;
    t_.gValTran = 0;
}

void TRptZafrel::PieSeccion(reportengine::HandlerContext& c, const char* serv, const char* tran, const char* total,
                            bool primera) {
    c.SetText(serv, Monto(c, serv, t_.gTValServ));
    c.SetText(tran, Monto(c, tran, t_.gTValTran));
    c.SetText(total, Monto(c, total, t_.gTValServ + t_.gTValTran));
    // The pension section prints first and starts the report's totals; the
    // health section adds to them.
    if (primera) {
        t_.gGTValServ = t_.gTValServ;
        t_.gGTValTran = t_.gTValTran;
    } else {
        t_.gGTValServ += t_.gTValServ;
        t_.gGTValTran += t_.gTValTran;
    }
    t_.gTValServ = 0;
    t_.gTValTran = 0;
}

void TRptZafrel::RegistrarManejadores() {
    using reportengine::HandlerContext;
    auto& r = RptZafrelP();
    r.SetHandler("Page1OnBeforePrint", [this](HandlerContext&) {
        t_.gGTValServ = 0;
        t_.gGTValTran = 0;
    });
    auto inicioSeccion = [this](HandlerContext&) {
        t_.gValServ = 0;
        t_.gValTran = 0;
        t_.gTValServ = 0;
        t_.gTValTran = 0;
    };
    r.SetHandler("Page4OnBeforePrint", inicioSeccion);
    r.SetHandler("Page2OnBeforePrint", inicioSeccion);
    r.SetHandler("DetailData2OnBeforePrint", [this](HandlerContext& c) {
        Fila(c, "CdsPensiones", "CdsPensionesVAL_SERV", "CdsPensionesVAL_TRANS", "MmoTotal");
    });
    r.SetHandler("DetailData3OnBeforePrint",
                 [this](HandlerContext& c) { Fila(c, "CdsSalud", "MmoVlServPer", "MmoVlTrans", "MmoVlTotal"); });
    r.SetHandler("GroupFooter1OnBeforePrint",
                 [this](HandlerContext& c) { PieGrupo(c, "MmoVlTServi", "MmoTTrans", "MmoTtalLinea"); });
    r.SetHandler("GroupFooter2OnBeforePrint",
                 [this](HandlerContext& c) { PieGrupo(c, "MmoSVlServ", "MmmoSvlTran", "MmoSvlTota"); });
    r.SetHandler("Footer1OnBeforePrint",
                 [this](HandlerContext& c) { PieSeccion(c, "MmoTgServ", "MmoTgTran", "MmoTgLinea", true); });
    r.SetHandler("Footer2OnBeforePrint",
                 [this](HandlerContext& c) { PieSeccion(c, "MmoTSvlServ", "MmmoTSvlTran", "MmoTSvlTota", false); });
    r.SetHandler("ReportSummary1OnBeforePrint", [this](HandlerContext& c) {
        c.SetText("MmoTotalServ", Monto(c, "MmoTotalServ", t_.gGTValServ));
        c.SetText("MmoTotalTran", Monto(c, "MmoTotalTran", t_.gGTValTran));
        c.SetText("MmoTotalT", Monto(c, "MmoTotalT", t_.gGTValServ + t_.gGTValTran));
        t_.gGTValServ = 0;
        t_.gGTValTran = 0;
    });
}

// ---- preparing, showing, exporting -----------------------------------------------------------

bool TRptZafrel::Preparar() {
    // The script's variables start at 0 with every preparation.
    t_ = Totales();
    // A page set-up in an earlier preview re-prepared that preview's pages;
    // every request starts again from the template's paper.
    for (auto& p : RptZafrelP().Design().Pages)
        if (auto it = papel_.find(p.Name); it != papel_.end()) p.Paper = it->second;
    return RptZafrelP().PrepareReport(true);
}

void TRptZafrel::AntesDeMostrar(reportengine::Report& rpt) {
    // The frame's preview hook has no caller in this module: the preview
    // keeps its own caption and border icons. A hook set by someone else
    // still runs.
    if (rpt.OnPreview) rpt.OnPreview(rpt);
}

reportengine::PreviewWindow* TRptZafrel::Abrir(QWidget* parent) {
    // An earlier preview shows the pages of an earlier request.
    delete preview_.data();
    auto& r = RptZafrelP();
    r.SetPreviewForm(nullptr);
    Preparar();
    if (!parent && FrmZafrel) parent = FrmZafrel;
    auto* w = new reportengine::PreviewWindow(&r, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    preview_ = w;
    r.SetPreviewForm(w);
    QObject::connect(w, &QObject::destroyed, this, [this, w] {
        if (RptZafrelP().PreviewForm() == w) RptZafrelP().SetPreviewForm(nullptr);
    });
    AntesDeMostrar(r);
    return w;
}

reportengine::PreviewWindow* TRptZafrel::Mostrar(QWidget* parent) {
    reportengine::PreviewWindow* w = Abrir(parent);
    // Modal to the user: no other window takes input while it is open. The
    // request itself has ended, so the form's commands are free again as
    // the request leaves them (no modal run is reported to the frame).
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    return w;
}

void TRptZafrel::Preview(QWidget* parent) {
    reportengine::PreviewWindow* w = Abrir(parent);
    vcl::ModalScope modal;
    w->exec();
    // Closed: the window's pending deletion would wait for an outer loop.
    delete preview_.data();
}

void TRptZafrel::ExportarPdf(const std::string& path) const {
    const auto& r = *Get();
    reportengine::PdfOptions o;
    o.Author = r.Design().Export.PdfAuthor;
    o.Subject = r.Design().Export.PdfSubject;
    reportengine::ExportPdf(r.Prepared(), path, o);
}

void TRptZafrel::ExportarXlsx(const std::string& path) const {
    const auto& r = *Get();
    reportengine::XlsxOptions o;
    o.Pictures = r.Design().Export.XlsxPictures;
    o.PageBreaks = r.Design().Export.XlsxPageBreaks;
    o.Values = r.Design().Export.XlsxValues;
    reportengine::ExportXlsx(r.Prepared(), path, o);
}

TRptZafrel& RptZafrelDe(TDtmZafrel& dm) {
    for (QObject* c : dm.children())
        if (auto* r = dynamic_cast<TRptZafrel*>(c)) return *r;
    return *new TRptZafrel(dm);
}

}  // namespace zafrel

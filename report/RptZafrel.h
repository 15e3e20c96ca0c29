#pragma once
// The transfer report RptZafrelP of the data module: its template (the form
// resource ":/forms/RptZafrelP.fr3"), the four datasets it reads, the
// handlers that keep its running totals and write its amount cells, the
// get-value handler of its variables and its preview.
//
// The report lives as a component of the data module (a holder named
// "RptZafrelP" among the module's children), so that the frame's preview
// hook finds it there like any other report of the module:
//
//   TRptZafrel& rpt = RptZafrelDe(*DtmZafrel);
//   rpt.Mostrar();                       // prepares anew and opens the preview
//   rpt.Preparar(); rpt.ExportarPdf(path);
#include <QPointer>
#include <map>
#include <string>

#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/Report.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Form.h"

class QWidget;

namespace zafrel {

class TDtmZafrel;

// Where the template travels.
inline constexpr const char* kPlantillaRptZafrelP = ":/forms/RptZafrelP.fr3";
// The amount format of every amount cell, unless the cell carries its own.
inline constexpr const char* kFormatoMonto = "#,###.";
// The program code the page footer prints.
inline constexpr const char* kNomProgZafrel = "VZafrel";

class TRptZafrel : public vcl::THolder<reportengine::Report> {
public:
    // Loads the template and binds the data module's datasets to its user
    // names; the holder becomes a child of the data module.
    explicit TRptZafrel(TDtmZafrel& dm);
    ~TRptZafrel() override;

    reportengine::Report& RptZafrelP() { return *Get(); }
    TDtmZafrel& Modulo() { return dm_; }

    // The report's get-value event: sets Value for gTRegistros, gStCodUsua,
    // gStNomProg and gFechaRango (exact, case-sensitive names) and leaves it
    // as it came for any other name.
    void RptZafrelPGetValue(const std::string& VarName, rtl::Variant& Value);

    // Prepares the pages anew from the work sets as they stand, on the
    // template's own paper (a page set-up made in a preview belongs to the
    // report prepared there); false when nothing printed.
    bool Preparar();

    // The report request's show: prepares anew, closes an earlier preview of
    // this report and opens the preview window, modal to the whole
    // application, without holding up the caller: the request ends while the
    // user reads the report, and nothing else takes input meanwhile.
    reportengine::PreviewWindow* Mostrar(QWidget* parent = nullptr);
    // The same, waiting until the user closes the window (the report
    // engine's modal show).
    void Preview(QWidget* parent = nullptr);
    // The preview window open now, if any.
    reportengine::PreviewWindow* VistaPrevia() const { return preview_; }

    // The prepared pages as files (Preparar first).
    void ExportarPdf(const std::string& path) const;
    void ExportarXlsx(const std::string& path) const;

    // The running totals of the report (services and transfers of the
    // group, of the section and of the whole report), as the handlers keep them.
    struct Totales {
        long double gValServ = 0, gValTran = 0;
        long double gTValServ = 0, gTValTran = 0;
        long double gGTValServ = 0, gGTValTran = 0;
    };
    const Totales& TotalesEnCurso() const { return t_; }

private:
    void RegistrarManejadores();
    // Prepares anew and makes the preview window, dressed, not shown yet.
    reportengine::PreviewWindow* Abrir(QWidget* parent);
    void AntesDeMostrar(reportengine::Report& rpt);
    // F: the amount as the cell shows it.
    std::string Monto(reportengine::HandlerContext& c, const std::string& celda, long double valor) const;
    long double Importe(reportengine::HandlerContext& c, const std::string& dataSet, const char* campo) const;
    void Fila(reportengine::HandlerContext& c, const std::string& dataSet, const char* serv, const char* tran,
              const char* total);
    void PieGrupo(reportengine::HandlerContext& c, const char* serv, const char* tran, const char* total);
    void PieSeccion(reportengine::HandlerContext& c, const char* serv, const char* tran, const char* total,
                    bool primera);

    TDtmZafrel& dm_;
    Totales t_;
    QPointer<reportengine::PreviewWindow> preview_;
    // The template's paper, page by page, as it was loaded.
    std::map<std::string, reportengine::PageSpec> papel_;
};

// The data module's report, made on first use.
TRptZafrel& RptZafrelDe(TDtmZafrel& dm);

}  // namespace zafrel

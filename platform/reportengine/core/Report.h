#pragma once
// A report: its template, the datasets bound to the template's user names,
// the owner's get-value callback and named handlers, and the prepared pages.
//
//   reportengine::Report rpt;
//   rpt.LoadFromFile("transfers.fr3");
//   rpt.SetDataSet("CdsPensiones", &pensions);        // any IReportDataSet
//   rpt.OnGetValue = [](const std::string& name, rtl::Variant& v) { ... };
//   rpt.SetHandler("DetailData2OnBeforePrint", [](reportengine::HandlerContext& c) {
//       c.SetText("MmoTotal", "1,234");
//   });
//   rpt.PrepareReport();                   // then render, export or preview
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DataSetAdapter.h"
#include "PreparedReport.h"
#include "ReportDataSet.h"
#include "Template.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace reportengine {

class Report;
class PreviewWindow;  // the preview window of the widgets library

// What a before-print handler sees: the report, and the band, page or object
// about to print. Changes to objects (texts, visibility) last for the rest
// of this preparation only; the template itself stays as designed.
struct HandlerContext {
    Report& Sender;
    const std::string& HandlerName;
    Band* CurrentBand = nullptr;
    ReportPage* CurrentPage = nullptr;
    ReportObject* CurrentObject = nullptr;

    // Raise EReportError when the template has no object of that name.
    ReportObject& Object(const std::string& name);
    void SetText(const std::string& objectName, const std::string& text);
    // A dataset field of the record the band is printing.
    rtl::Variant Field(const std::string& dataSet, const std::string& field);
    int PageNumber() const;
};

using ReportHandler = std::function<void(HandlerContext&)>;
// Called with the name of a variable whose value the report needs; sets
// Value, or leaves it as it came for a name it does not supply.
using GetValueHandler = std::function<void(const std::string& name, rtl::Variant& value)>;

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // The template as designed.
    Template& Design() { return design_; }
    const Template& Design() const { return design_; }
    void SetDesign(Template t) { design_ = std::move(t); }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    void LoadFromXml(const std::string& xml);
    std::string FileName() const { return fileName_; }

    // Binds a dataset to a user name of the template (not owned; nullptr unbinds).
    void SetDataSet(const std::string& userName, IReportDataSet* dataSet);
    IReportDataSet* DataSet(const std::string& userName) const;
    // Binds a dataset of the datasets layer (not owned) through an adapter the report keeps.
    void BindDataSet(const std::string& userName, data::TDataSet& dataSet);
    void SetHandler(const std::string& name, ReportHandler handler);
    bool HasHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    GetValueHandler OnGetValue;
    // Raised by the preview once its window exists, before it shows.
    std::function<void(Report& sender)> OnPreview;
    PreviewWindow* PreviewForm() const { return previewForm_; }
    void SetPreviewForm(PreviewWindow* form) { previewForm_ = form; }

    // Settings for numbers and dates; the process-wide ones unless set.
    void SetFormatSettings(const rtl::TFormatSettings& fs);
    const rtl::TFormatSettings& FormatSettings() const;
    // The date and time [DATE] and [TIME] print; rtl::Now() at each preparation unless set.
    void SetRunTime(rtl::TDateTime when) { runTime_ = when; fixedRunTime_ = true; }

    // Prepares the pages anew (or appends to the last prepared pages); false
    // when nothing was printed. Raises EReportError (or what a handler raises);
    // the prepared pages are then those of the last good preparation.
    bool PrepareReport(bool clearLastReport = true);
    const PreparedReport& Prepared() const { return prepared_; }
    PreparedReport& Prepared() { return prepared_; }

    // While preparing: the object as the handlers changed it; otherwise the design's.
    ReportObject* FindObject(const std::string& name);
    // Evaluates an expression against the current records and variables.
    rtl::Variant Calc(const std::string& expression);
    int PageNumber() const;  // 1-based, while preparing
    bool Preparing() const { return engine_ != nullptr; }

private:
    friend class PrepareEngine;
    friend struct HandlerContext;
    Template design_;
    std::string fileName_;
    std::map<std::string, IReportDataSet*> dataSets_;
    std::map<std::string, std::unique_ptr<DataSetAdapter>> adapters_;
    std::map<std::string, ReportHandler> handlers_;
    std::unique_ptr<rtl::TFormatSettings> settings_;
    rtl::TDateTime runTime_;
    bool fixedRunTime_ = false;
    PreparedReport prepared_;
    PreviewWindow* previewForm_ = nullptr;
    class PrepareEngine* engine_ = nullptr;
    Template* work_ = nullptr;  // the working copy while preparing
};

}  // namespace reportengine

#pragma once
// Spreadsheet (XLSX) file of a prepared report in full layout: a cell grid
// from the edges of the printed objects, merged cells, fonts, alignment and
// frames, numbers as numbers, pictures, a page break at every page start;
// page headers and footers stay where each page printed them.
#include <functional>
#include <string>

#include "platform/reportengine/core/PreparedReport.h"

namespace reportengine {

struct XlsxOptions {
    std::string SheetName = "Report";
    bool Pictures = true;
    bool PageBreaks = true;
    bool Values = true;  // numbers as numbers; off writes every cell as its text
    std::function<void(int page, int pageCount)> Progress;
};

// Raises EReportError when the file cannot be written.
void ExportXlsx(const PreparedReport& report, const std::string& path, const XlsxOptions& options = {});

}  // namespace reportengine

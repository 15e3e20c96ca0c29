#pragma once
// PDF file of a prepared report, with its fonts embedded.
#include <string>

#include "platform/reportengine/core/PreparedReport.h"

namespace reportengine {

struct PdfOptions {
    std::string Title;    // the report's when empty
    std::string Author;   // likewise
    std::string Subject;  // likewise
    std::string Creator = "reportengine";
    int FromPage = 1;  // 1-based, inclusive
    int ToPage = 0;    // 0: to the last page
};

// Raises EReportError when the file cannot be written or the range is empty.
void ExportPdf(const PreparedReport& report, const std::string& path, const PdfOptions& options = {});

}  // namespace reportengine

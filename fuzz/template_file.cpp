// Report templates of any content: the loader either reads them or raises the
// report engine's error, and what it reads writes and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/reportengine/core/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    reportengine::Template t;
    try {
        t = reportengine::TemplateFromXml(xml);
    } catch (const reportengine::EReportError&) {
        return 0;
    }
    const std::string written = reportengine::TemplateToXml(t);
    try {
        fuzz::Check(reportengine::TemplateFromXml(written) == t, "the template reads back otherwise:\n" + written);
    } catch (const reportengine::EReportError& e) {
        fuzz::Fault(std::string("the loader refuses what the writer wrote: ") + e.what() + "\n" + written);
    }
    return 0;
}

// Prepared-report files of any content: the loader either reads them or
// raises the report engine's error; what it reads is whole (every command's
// style and image exist) and saves and loads back equal. (An outline entry's
// page is not checked: the preview keeps any page number within the pages.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/reportengine/core/PreparedReport.h"
#include "platform/reportengine/core/ReportError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    reportengine::PreparedReport r;
    try {
        r = reportengine::PreparedReport::LoadFromBytes(bytes);
    } catch (const reportengine::EReportError&) {
        return 0;
    }
    for (const auto& p : r.Pages)
        for (const auto& c : p.Commands) {
            fuzz::Check(r.Styles.empty() ? c.Style == 0 : c.Style < r.Styles.size(), "a command names a missing style");
            fuzz::Check(c.Image >= -1 && c.Image < static_cast<int32_t>(r.Images.size()),
                        "a command names a missing image: " + std::to_string(c.Image));
        }
    (void)r.Find("a");
    try {
        // Compared as bytes: a cell's number may be NaN, which equals nothing.
        const std::string saved = r.SaveToBytes();
        fuzz::Check(reportengine::PreparedReport::LoadFromBytes(saved).SaveToBytes() == saved,
                    "the prepared report loads back otherwise");
    } catch (const reportengine::EReportError& e) {
        fuzz::Fault(std::string("the loader refuses what the writer wrote: ") + e.what());
    }
    return 0;
}

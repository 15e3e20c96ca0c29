// The report engine over the grouped sales template: 20,000 rows (about 500
// pages) prepared, written as PDF, and written as a spreadsheet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <string>

// Cuts this source file's own path at its last slash, so x/bench/reportengine.cpp gives
// x/bench/../tests/reportengine/fixtures. The result rests on how the compiler was given the path,
// so a relative path works only from the directory it is relative to.
static std::string BenchFixtures() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../tests/reportengine/fixtures";
}
// Stands above the project headers so that they can see it. It expands to a call, so the path is
// built anew at each use.
#define ZAFREL_REPORTENGINE_FIXTURES BenchFixtures()

#include "platform/reportengine/PdfExport.h"
#include "platform/reportengine/XlsxExport.h"
#include "platform/reportengine/core/Report.h"
#include "tests/reportengine/SalesSample.h"

namespace {

constexpr int kRows = 20000;
constexpr int kRegions = 40;

struct Sample {
    reportengine::Report Rpt;
    reportengine::MemoryDataSet Sales, Company;
    salessample::SalesHandlers Handlers;
    std::vector<salessample::SaleRow> Rows;

    Sample() {
        Rpt.SetFormatSettings(rtl::TFormatSettings::Defaults());
        // A constant run time keeps the clock out of the report.
        Rpt.SetRunTime(rtl::TDateTime(43861.5));
        salessample::LoadGrouped(Rpt, Rows, Sales, Company, Handlers, kRows, kRegions, "bench");
    }
};

Sample& Shared() {
    // Built on the first call and kept for the process. Each benchmark calls this before its
    // timing loop, so loading the rows is never timed.
    static Sample s;
    return s;
}

double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kilobytes. It is a high-water mark of the whole process and never
    // falls, so a later benchmark also shows the peak of those that ran before it.
    return u.ru_maxrss / 1024.0;
}

std::string Out(const char* name) { return std::string(ZAFREL_BUILD_DIR) + "/bench_reportengine_" + name; }

void BM_Prepare(benchmark::State& state) {
    Sample& s = Shared();
    size_t pages = 0;
    for (auto _ : state) {
        s.Rpt.PrepareReport();
        pages += s.Rpt.Prepared().Pages.size();
    }
    state.counters["pages"] = static_cast<double>(s.Rpt.Prepared().Pages.size());
    // The library divides a rate counter by the measured time of all iterations, so pages has to
    // be the sum over the loop: three runs of 500 pages count as 1500.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMb();
}

void BM_PreparePdf(benchmark::State& state) {
    Sample& s = Shared();
    size_t pages = 0;
    for (auto _ : state) {
        s.Rpt.PrepareReport();
        reportengine::ExportPdf(s.Rpt.Prepared(), Out("sales.pdf"));
        pages += s.Rpt.Prepared().Pages.size();
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMb();
}

void BM_Spreadsheet(benchmark::State& state) {
    Sample& s = Shared();
    // Prepared once outside the loop, so only the export is timed.
    s.Rpt.PrepareReport();
    size_t rows = 0;
    for (auto _ : state) {
        reportengine::ExportXlsx(s.Rpt.Prepared(), Out("sales.xlsx"));
        // Counts source rows of the sample, not lines of the written sheet.
        rows += s.Rows.size();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMb();
}

BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreparePdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Spreadsheet)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must precede the benchmark flags: Qt takes its own arguments out of argv first, and what
    // neither library knows ends the run with 1.
    QGuiApplication app(argc, argv);  // fonts for the text layout
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reading the parameters of command texts: the report's sum text as the
// server reads it on every new statement, and texts with many parameters
// (the time must grow with the text's length, not with its square).
#include <benchmark/benchmark.h>

#include <string>

#include "appserver/SqlText.h"

namespace {

const char* const kSum =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b,nm_conce c  where a.cod_empr = b.cod_empr and       "
    "a.cod_conc = c.cod_conc and       a.cod_conc = :pcodconc  and       a.cod_empr = :pcodempr  and       "
    "a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and       a.fec_acum >= :pfecdesd and       "
    "a.fec_acum <= :pfechast     and  a.cod_empr = 1 ";

void BM_SumText(benchmark::State& state) {
    const std::string sql = kSum;
    for (auto _ : state) {
        benchmark::DoNotOptimize(appserver::ParseParameters(sql, appserver::PlaceholderStyle::Sqlite));
        benchmark::DoNotOptimize(appserver::IsSingleSelect(sql));
    }
}
BENCHMARK(BM_SumText);

// n distinct parameters ":p0" ... in one text.
void BM_ManyParameters(benchmark::State& state) {
    std::string sql = "select 1 where x in (";
    for (int i = 0; i < state.range(0); ++i) sql += (i ? ", :p" : ":p") + std::to_string(i);
    sql += ")";
    for (auto _ : state) benchmark::DoNotOptimize(appserver::ParseParameters(sql, appserver::PlaceholderStyle::Sqlite));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sql.size()));
    state.counters["params"] = double(state.range(0));
}
BENCHMARK(BM_ManyParameters)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// In-memory sets with index fields: filling 100,000 rows in random key order
// (each post keeps the order), then a keyed search for every row. The search
// on the index fields must grow as log n: BM_LocateOne reports the fitted
// complexity over set sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"

namespace {

struct Key {
    std::string obs;
    double ent;
};

std::vector<Key> MakeKeys(int n) {
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys.push_back({"ENTIDAD   GRUPO " + std::to_string(i % 50) + "   PENSIÓN", 800000000.0 + i});
    std::mt19937 rng(42);
    std::shuffle(keys.begin(), keys.end(), rng);
    return keys;
}

std::unique_ptr<data::TClientDataSet> Fill(const std::vector<Key>& keys) {
    auto cds = std::make_unique<data::TClientDataSet>(
        "CdsPensiones", std::initializer_list<data::TFieldDef>{{"OBS_ERVA", data::ftString, 250},
                                                               {"ENT_PENS", data::ftFloat},
                                                               {"NOM_PENS", data::ftString, 100},
                                                               {"VAL_SERV", data::ftFloat},
                                                               {"VAL_TRANS", data::ftFloat},
                                                               {"VAL_TOTA", data::ftFloat}});
    cds->SetIndexFieldNames("OBS_ERVA;ENT_PENS");
    auto& obs = cds->FieldByName("OBS_ERVA");
    auto& ent = cds->FieldByName("ENT_PENS");
    auto& val = cds->FieldByName("VAL_SERV");
    for (const Key& k : keys) {
        cds->Insert();
        obs.SetAsString(k.obs);
        ent.SetAsFloat(k.ent);
        val.SetAsFloat(1.0);
        cds->Post();
    }
    return cds;
}

void BM_FillIndexed(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto cds = Fill(keys);
        benchmark::DoNotOptimize(cds->RecordCount());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillIndexed)->Arg(100000)->Unit(benchmark::kMillisecond);

// One search for every row, with the options of the calculations (partial key).
void BM_LocateEveryRow(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)));
    auto cds = Fill(keys);
    for (auto _ : state) {
        int found = 0;
        for (const Key& k : keys)
            found += cds->Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({k.obs, k.ent}), {data::loPartialKey});
        if (found != static_cast<int>(keys.size())) state.SkipWithError("a row was not found");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocateEveryRow)->Arg(100000)->Unit(benchmark::kMillisecond);

// A single search at growing sizes: the fit should say lgN.
void BM_LocateOne(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)));
    auto cds = Fill(keys);
    size_t i = 0;
    for (auto _ : state) {
        const Key& k = keys[i++ % keys.size()];
        benchmark::DoNotOptimize(cds->Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({k.obs, k.ent})));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LocateOne)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

// For contrast: the case-insensitive option cannot use the index and scans.
void BM_LocateOneByScan(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)));
    auto cds = Fill(keys);
    size_t i = 0;
    for (auto _ : state) {
        const Key& k = keys[i++ % keys.size()];
        benchmark::DoNotOptimize(
            cds->Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({k.obs, k.ent}), {data::loCaseInsensitive}));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LocateOneByScan)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity();

}  // namespace

BENCHMARK_MAIN();

// Opens a place of 10,000, 100,000 and 1,000,000 real pages through the
// driver as the integration server does before a statement (session,
// database, open, tables, the table's columns), and at 100,000 pages pairs
// each open with a select of every page made right after it on the same
// connection. Prints the open against the select (goal: under 5%) and the
// open at 1,000,000 pages against the one at 10,000 (goal: independent of the
// page count). The places are kept in the benchmarks' cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "BenchRun.h"
#include "CachedPlace.h"
#include "DriverPlace.h"
#include "PairedTimes.h"

namespace {

constexpr std::size_t kPaired = 100000;

PairedTimes g_times;

void BM_Open(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    const CachedPlace& place = CachedPlace::Get(pages, KeyRuns::One);
    for (auto _ : state) {
        DriverPlace driver(place);
        auto start = std::chrono::steady_clock::now();
        driver.Open();
        const double open = SecondsSince(start);
        state.SetIterationTime(open);
        g_times.Record("open", pages, open);
        if (pages == kPaired) {
            start = std::chrono::steady_clock::now();
            driver.SelectAll(false);
            const double select = SecondsSince(start);
            g_times.Record("select", pages, select);
            g_times.Pair("open", pages, open / select);
        }
        driver.Close();
    }
}

BENCHMARK(BM_Open)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(BM_Open)->Arg(kPaired)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Open)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    const double share = g_times.PairedMedian("open", kPaired);
    if (share > 0) {
        std::printf("100000 pages: open at %.1f%% of a select of every page (goal < 5%%); best "
                    "open %.3f s, best select %.3f s\n",
                    100 * share, g_times.Best("open", kPaired), g_times.Best("select", kPaired));
    }
    const double small = g_times.Best("open", 10000);
    const double large = g_times.Best("open", 1000000);
    if (small > 0 && large > 0) {
        std::printf("open at 1,000,000 pages %.3f s, at 10,000 %.3f s: %.1f times (goal: "
                    "independent of the page count, 1; a scan of the notes gives 100)\n",
                    large, small, large / small);
    }
    return 0;
}

// The driver's select of every page (six typed columns, the host's calling
// order) at 10,000 and 1,000,000 real pages, on places whose keys come in one
// run (a bulk load) and in two overlapping runs (a bulk load, then pages
// inserted by other processes), each paired in time with the in-place raw
// reader of the same rows; and the select's peak memory at 100,000 and
// 1,000,000 pages, each measured in a process of its own. Prints the rate
// against the raw reader (goal: at least 25%), the scaling from 10k to 1M
// (goal: linear, also with two key runs) and the memory (goal: bounded,
// independent of the number of rows). The places are built once into the
// benchmarks' cache directory and reused by later runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "BenchRun.h"
#include "CachedPlace.h"
#include "ChildRun.h"
#include "DriverPlace.h"
#include "PairedTimes.h"
#include "RawPageReader.h"

namespace {

constexpr std::size_t kSmall = 10000;
constexpr std::size_t kLarge = 1000000;
constexpr std::size_t kMiddle = 100000;

// One cached place per size and key runs, opened through the framework for
// the whole run.
struct BenchPlace {
    BenchPlace(std::size_t pages, KeyRuns runs)
        : driver(CachedPlace::Get(pages, runs))
        , raw(driver.Place()) {
        driver.Open();
    }
    DriverPlace driver;
    RawPageReader raw;
};

BenchPlace& Place(std::size_t pages, KeyRuns runs) {
    return OncePerRun<BenchPlace>(std::make_pair(pages, runs), pages, runs);
}

PairedTimes g_times;
std::map<std::size_t, ChildRun> g_memory; // by pages

std::string Kind(const char* what, KeyRuns runs) {
    return std::string(what) + (runs == KeyRuns::Two ? " two runs" : "");
}

// Each driver select is paired with a raw read of the same rows made right
// before it (outside the reported time).
void BM_Select(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    const auto runs = static_cast<KeyRuns>(state.range(1));
    BenchPlace& place = Place(pages, runs);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t nulls = 0;
        if (place.raw.ReadPages(nulls) != static_cast<long>(pages)) {
            state.SkipWithError("the raw reader did not read every page");
        }
        const double raw = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        place.driver.SelectAll(false);
        const double driver = SecondsSince(start);
        state.SetIterationTime(driver);
        g_times.Record(Kind("raw", runs), pages, raw);
        g_times.Record(Kind("driver", runs), pages, driver);
        g_times.Pair(Kind("driver", runs), pages, raw / driver);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

// Open and select in a child of its own; the growth of its resident memory
// during the select is the select's.
void BM_SelectMemory(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    const CachedPlace& place = CachedPlace::Get(pages, KeyRuns::One);
    for (auto _ : state) {
        DriverPlace driver(place);
        const ChildRun run =
            ChildRun::Measure([&] { driver.Open(); }, [&] { return driver.SelectAll(false); });
        state.SetIterationTime(run.seconds);
        g_memory[pages] = run;
        state.counters["peak_MB"] = static_cast<double>(run.peakGrowth) / 1e6;
        state.counters["bytes_per_row"] =
            static_cast<double>(run.peakGrowth) / static_cast<double>(pages);
    }
}

// Memory first: nothing the selects below free is around yet.
BENCHMARK(BM_SelectMemory)
    ->Arg(kMiddle)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_Select)
    ->Args({kSmall, static_cast<long>(KeyRuns::One)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseManualTime();
BENCHMARK(BM_Select)
    ->Args({kLarge, static_cast<long>(KeyRuns::One)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_Select)
    ->Args({kSmall, static_cast<long>(KeyRuns::Two)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseManualTime();
BENCHMARK(BM_Select)
    ->Args({kLarge, static_cast<long>(KeyRuns::Two)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void PrintScaling(KeyRuns runs) {
    const std::string driver = Kind("driver", runs);
    const double small = g_times.Best(driver, kSmall);
    const double large = g_times.Best(driver, kLarge);
    const double smallRate = g_times.PairedMedian(driver, kSmall);
    const double largeRate = g_times.PairedMedian(driver, kLarge);
    for (const std::size_t pages : {kSmall, kLarge}) {
        const double rate = g_times.PairedMedian(driver, pages);
        if (rate > 0) {
            std::printf("%zu pages, %s: driver at %.1f%% of the in-place raw reader's rate (goal "
                        ">= 25%%); best driver %.3f s, best raw reader %.3f s\n",
                        pages, KeyRunsName(runs), 100 * rate, g_times.Best(driver, pages),
                        g_times.Best(Kind("raw", runs), pages));
        }
    }
    if (small > 0 && large > 0 && smallRate > 0 && largeRate > 0) {
        std::printf("%s: driver scaling 10k -> 1M %.1f times (linear: 100); against the raw "
                    "reader's own %.2f (goal: 1, as linear as the raw reader)\n",
                    KeyRunsName(runs), large / small, smallRate / largeRate);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    PrintScaling(KeyRuns::One);
    PrintScaling(KeyRuns::Two);
    const double one = g_times.Best(Kind("driver", KeyRuns::One), kLarge);
    const double two = g_times.Best(Kind("driver", KeyRuns::Two), kLarge);
    if (one > 0 && two > 0) {
        std::printf("1000000 pages: two overlapping key runs take %.2f times one run (goal: 1, "
                    "a key hash that mixes)\n",
                    two / one);
    }
    const auto middle = g_memory.find(kMiddle);
    const auto large = g_memory.find(kLarge);
    if (middle != g_memory.end() && large != g_memory.end() && middle->second.peakGrowth > 0) {
        const ChildRun& run = large->second;
        std::printf("select memory: peak +%.1f MB at 100,000 pages, +%.1f MB at 1,000,000 "
                    "(%.0f bytes per row); 1M over 100k %.2f (goal: bounded, independent of "
                    "the rows: 1; memory per row: 10); the 1M select took %.1f s in its own "
                    "process\n",
                    static_cast<double>(middle->second.peakGrowth) / 1e6,
                    static_cast<double>(run.peakGrowth) / 1e6,
                    static_cast<double>(run.peakGrowth) / static_cast<double>(kLarge),
                    static_cast<double>(run.peakGrowth) /
                        static_cast<double>(middle->second.peakGrowth),
                    run.seconds);
    }
    return 0;
}

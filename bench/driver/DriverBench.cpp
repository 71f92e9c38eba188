// Selects every page of a 10,000- and a 100,000-page version-7 place of real
// pages (the builder's pages with their sixty-odd items and a body) through
// the driver in the integration server's calling order (objects made by the
// framework's class factory, six typed output columns, no rich text), and in
// the same run reads the same rows straight from the place's SQLite file:
// the items read where they lie and the key and five fields decoded into
// host buffers, and, as the storage's ceiling, the rows merely stepped.
// Prints the driver's rate against the raw reader (goal: at least 25%), the
// raw reader's against bare stepping, the 10k-to-100k scaling (goal: linear)
// and a sorted select through an internal view against the unsorted one
// (goal: at most 3 times). Each ratio is the median over runs of its two
// sides made one right after the other, so that the load of a shared machine
// weighs on both sides alike. The places are kept in the benchmarks' cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchRun.h"
#include "CachedPlace.h"
#include "DriverPlace.h"
#include "PairedTimes.h"
#include "RawPageReader.h"

namespace {

// One cached place per size, opened through the framework for the whole run.
struct BenchPlace {
    explicit BenchPlace(std::size_t pages)
        : driver(CachedPlace::Get(pages, KeyRuns::One))
        , raw(driver.Place()) {
        driver.Open();
    }
    DriverPlace driver;
    RawPageReader raw;
};

BenchPlace& Place(std::size_t pages) {
    return OncePerRun<BenchPlace>(pages, pages);
}

PairedTimes g_times;

enum class Read { Step, Raw, Driver, Sorted };

const char* KindOf(Read read) {
    switch (read) {
    case Read::Step:
        return "stepping";
    case Read::Raw:
        return "raw";
    case Read::Driver:
        return "driver";
    case Read::Sorted:
        return "sorted";
    }
    return "";
}

// Seconds of one read of every page; a read that misses pages is an error.
double TimeRead(benchmark::State& state, BenchPlace& place, Read read) {
    const auto start = std::chrono::steady_clock::now();
    long rows = 0;
    std::size_t nulls = 0;
    switch (read) {
    case Read::Step:
        rows = place.raw.StepRows();
        break;
    case Read::Raw:
        rows = place.raw.ReadPages(nulls);
        break;
    case Read::Driver:
    case Read::Sorted:
        rows = place.driver.SelectAll(read == Read::Sorted);
        break;
    }
    const double seconds = SecondsSince(start);
    const std::size_t pages = place.driver.Place().Pages();
    g_times.Record(KindOf(read), pages, seconds);
    if (rows < static_cast<long>(pages)) {
        state.SkipWithError((std::string(KindOf(read)) + " did not read every page").c_str());
    }
    if (read == Read::Raw && nulls != (pages + kNoDateEvery - 1) / kNoDateEvery) {
        state.SkipWithError("the raw reader found other NULL values than the pages hold");
    }
    return seconds;
}

// Times `read`; with a `baseline`, that is read right before it in every
// iteration (outside the reported time) and the pair's ratio kept: the rate
// against the baseline's, or for the sorted select its time over the
// unsorted one's.
void Measure(benchmark::State& state, Read read, const Read* baseline) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    BenchPlace& place = Place(pages);
    for (auto _ : state) {
        const double before = baseline != nullptr ? TimeRead(state, place, *baseline) : 0;
        const double seconds = TimeRead(state, place, read);
        state.SetIterationTime(seconds);
        if (baseline != nullptr) {
            g_times.Pair(KindOf(read), pages,
                         read == Read::Sorted ? seconds / before : before / seconds);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

void BM_BareStepping(benchmark::State& state) {
    Measure(state, Read::Step, nullptr);
}
void BM_RawReader(benchmark::State& state) {
    const Read step = Read::Step;
    Measure(state, Read::Raw, &step);
}
void BM_DriverSelect(benchmark::State& state) {
    const Read raw = Read::Raw;
    Measure(state, Read::Driver, &raw);
}
void BM_DriverSortedSelect(benchmark::State& state) {
    const Read unsorted = Read::Driver;
    Measure(state, Read::Sorted, &unsorted);
}

// Small places are read more often: a short burst of load on the machine
// otherwise decides their best time, and with it the scaling.
BENCHMARK(BM_BareStepping)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BareStepping)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawReader)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK(BM_RawReader)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_DriverSelect)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseManualTime();
BENCHMARK(BM_DriverSelect)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseManualTime();
BENCHMARK(BM_DriverSortedSelect)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseManualTime();
BENCHMARK(BM_DriverSortedSelect)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    // The verdicts are the medians of runs paired in time; the best times
    // of each kind are shown beside them.
    for (std::size_t pages : {10000u, 100000u}) {
        const double rate = g_times.PairedMedian("driver", pages);
        const double ceiling = g_times.PairedMedian("raw", pages);
        const double times = g_times.PairedMedian("sorted", pages);
        if (rate > 0) {
            std::printf("%zu pages: driver at %.1f%% of the in-place raw reader's rate (goal >= "
                        "25%%); best driver %.3f s, best raw reader %.3f s\n",
                        pages, 100 * rate, g_times.Best("driver", pages),
                        g_times.Best("raw", pages));
        }
        if (ceiling > 0) {
            std::printf("%zu pages: raw reader at %.1f%% of bare stepping's rate (the storage's "
                        "ceiling); best stepping %.3f s\n",
                        pages, 100 * ceiling, g_times.Best("stepping", pages));
        }
        if (times > 0) {
            std::printf("%zu pages: sorted select %.2f times the unsorted one (goal <= 3); best "
                        "sorted %.3f s\n",
                        pages, times, g_times.Best("sorted", pages));
        }
    }
    for (const char* kind : {"driver", "raw", "stepping", "sorted"}) {
        const double small = g_times.Best(kind, 10000);
        const double large = g_times.Best(kind, 100000);
        if (small > 0 && large > 0) {
            std::printf("%s scaling 10k -> 100k: %.2f times (linear: 10)\n", kind, large / small);
        }
    }
    // Best times of two sizes come from different moments; the paired rates
    // do not: the driver's rate against the raw reader's at 10k over that at
    // 100k is 1 when the driver scales exactly as the raw reader does.
    const double small = g_times.PairedMedian("driver", 10000);
    const double large = g_times.PairedMedian("driver", 100000);
    if (small > 0 && large > 0) {
        std::printf("driver scaling 10k -> 100k against the raw reader's own: %.2f (1: as linear "
                    "as the raw reader)\n",
                    small / large);
    }
    return 0;
}

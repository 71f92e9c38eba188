// Reads every note of a 100,000-page place of real pages (the builder's
// pages: sixty-odd items and a body each) through the client's store scan and
// decodes all of its items with the item codec, each read paired in time
// with the raw reader of the same rows and bytes, which decodes every item
// where it lies. Prints the client's rate against the raw reader's (goal: at
// least 0.5). The place is kept in the benchmarks' cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "BenchRun.h"
#include "CachedPlace.h"
#include "PairedTimes.h"
#include "QzItemCodec.h"
#include "QzStore.h"
#include "RawPageReader.h"

namespace {

constexpr std::size_t kPages = 100000;

PairedTimes g_times;

// Notes read through the store's scan, every item decoded; `values` counts
// the values as the raw reader does.
long ClientRead(QzStore& store, std::size_t& values) {
    long notes = 0;
    values = 0;
    QzText text;
    QzNumbers numbers;
    QzDatetimes times;
    store.ForEachNote(0xFFFF, [&](QzNoteData& note) {
        for (const QzNoteItem& item : note.items) {
            const BYTE* data = reinterpret_cast<const BYTE*>(item.value.data());
            if (item.type == QZ_TYPE_TEXT || item.type == QZ_TYPE_TEXT_LIST) {
                QzItemCodec::DecodeText(item.type, data, item.value.size(), text);
                values += text.GetCount();
            } else if (item.type == QZ_TYPE_NUMBER || item.type == QZ_TYPE_NUMBER_LIST) {
                QzItemCodec::DecodeNumbers(item.type, data, item.value.size(), numbers);
                values += numbers.GetCount();
            } else if (item.type == QZ_TYPE_TIME || item.type == QZ_TYPE_TIME_LIST) {
                QzItemCodec::DecodeDatetimes(item.type, data, item.value.size(), times);
                values += times.GetCount();
            } else {
                values += item.value.empty() ? 0 : 1; // kept as bytes
            }
        }
        benchmark::DoNotOptimize(note.author.data());
        ++notes;
        return true;
    });
    return notes;
}

void BM_ClientReadAndDecode(benchmark::State& state) {
    const CachedPlace& place = CachedPlace::Get(kPages, KeyRuns::One);
    const RawPageReader raw(place);
    std::unique_ptr<QzStore> store;
    if (QzStore::Open(place.File(), store) != 0) {
        BenchDie("the client cannot open " + place.File());
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t rawValues = 0;
        const long rawNotes = raw.DecodeAllItems(rawValues);
        const double rawSeconds = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        std::size_t values = 0;
        const long notes = ClientRead(*store, values);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        if (notes != rawNotes || values != rawValues || notes < static_cast<long>(kPages)) {
            state.SkipWithError("the client and the raw reader read other notes or values");
        }
        g_times.Record("raw", kPages, rawSeconds);
        g_times.Record("client", kPages, seconds);
        g_times.Pair("client", kPages, rawSeconds / seconds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPages));
}

BENCHMARK(BM_ClientReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    const double rate = g_times.PairedMedian("client", kPages);
    if (rate > 0) {
        std::printf("%zu pages: client read+decode at %.2f of the raw reader's rate over the "
                    "same bytes (goal >= 0.50); best client %.3f s, best raw reader %.3f s\n",
                    kPages, rate, g_times.Best("client", kPages), g_times.Best("raw", kPages));
    }
    return 0;
}

// One process inserts one page through the driver as a host's single insert
// does (open the place and its table, an insert statement with the five
// typed fields giving back the new key, close) into a copy of a 10,000- and
// a 100,000-page place of real pages, each paired in time with raw SQLite
// writing one page row of the same place in a transaction of its own. Prints
// the whole single-process insert, the insert statement alone, its ratio to
// the raw write, and the 100k insert against the 10k one (an insert should
// not depend on the page count: 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <string>

#include "BenchRun.h"
#include "CachedPlace.h"
#include "DriverPlace.h"
#include "PairedTimes.h"

namespace {

constexpr std::size_t kSmall = 10000;
constexpr std::size_t kLarge = 100000;

// Writes copies of one stored page row with new keys, each in its own
// transaction, as the store writes (WAL journal, synchronous NORMAL).
class RawWriter {
public:
    explicit RawWriter(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000", nullptr,
                         nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(m_db,
                               "INSERT INTO notes(unid, class, created, modified, author, "
                               "deleted, parent, items) SELECT ?1, class, created, modified, "
                               "author, 0, NULL, items FROM notes WHERE note_id = (SELECT "
                               "MAX(note_id) FROM notes WHERE class = 1)",
                               -1, &m_insert, nullptr) != SQLITE_OK) {
            BenchDie("raw SQLite cannot write " + file + ": " + sqlite3_errmsg(m_db));
        }
    }
    ~RawWriter() {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    RawWriter(const RawWriter&) = delete;
    RawWriter& operator=(const RawWriter&) = delete;

    void Write() {
        unsigned char unid[16] = {0x52, 0x41, 0x57};
        ++m_count;
        for (int i = 0; i < 4; ++i) {
            unid[12 + i] = static_cast<unsigned char>(m_count >> (8 * i));
        }
        sqlite3_bind_blob(m_insert, 1, unid, sizeof unid, SQLITE_TRANSIENT);
        const bool written =
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_step(m_insert) == SQLITE_DONE &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_reset(m_insert);
        if (!written) {
            BenchDie(std::string("raw SQLite cannot insert: ") + sqlite3_errmsg(m_db));
        }
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    std::uint32_t m_count = 0;
};

// A writable copy of the cached place.
struct BenchPlace {
    explicit BenchPlace(std::size_t pages)
        : copy(CachedPlace::Get(pages, KeyRuns::One).Copy())
        , raw(copy.File()) {}
    CachedPlace copy;
    RawWriter raw;
};

BenchPlace& Place(std::size_t pages) {
    return OncePerRun<BenchPlace>(pages, pages);
}

PairedTimes g_times;

void BM_Insert(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    BenchPlace& place = Place(pages);
    std::size_t index = pages;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        place.raw.Write();
        const double raw = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        DriverPlace driver(place.copy);
        driver.Open();
        const auto inserting = std::chrono::steady_clock::now();
        driver.InsertPage(index++);
        const double insert = SecondsSince(inserting);
        driver.Close();
        const double whole = SecondsSince(start);
        state.SetIterationTime(whole);
        g_times.Record("raw", pages, raw);
        g_times.Record("insert", pages, insert);
        g_times.Record("whole", pages, whole);
        g_times.Pair("insert", pages, insert / raw);
        g_times.Pair("whole", pages, whole);
    }
}

BENCHMARK(BM_Insert)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(BM_Insert)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    for (const std::size_t pages : {kSmall, kLarge}) {
        const double times = g_times.PairedMedian("insert", pages);
        if (times > 0) {
            std::printf("%zu pages: a single-process insert (open, insert, close) %.3f s "
                        "(median; best %.3f s); the insert statement alone best %.2f ms, %.1f "
                        "times one raw SQLite page write (best %.2f ms)\n",
                        pages, g_times.PairedMedian("whole", pages), g_times.Best("whole", pages),
                        1e3 * g_times.Best("insert", pages), times,
                        1e3 * g_times.Best("raw", pages));
        }
    }
    const double small = g_times.PairedMedian("whole", kSmall);
    const double large = g_times.PairedMedian("whole", kLarge);
    if (small > 0 && large > 0) {
        std::printf("single-process insert at 100,000 pages over 10,000: %.2f (independent of "
                    "the page count: 1; a scan of the notes gives 10)\n",
                    large / small);
    }
    return 0;
}

// Selects every page of a 10,000- and a 100,000-page version-7 place through
// the driver in the integration server's calling order (objects made by the
// framework's class factory, six typed output columns, no rich text), and in
// the same run reads the same rows straight from the place's SQLite file:
// the notes table, the items decoded with the client's item codec. Prints
// the driver's rate against raw SQLite (goal: at least 25%), the 10k-to-100k
// scaling (goal: linear) and a sorted select through an internal view
// against the unsorted one (goal: at most 3 times). Each ratio is the median
// over runs of its two sides made one right after the other, so that the
// load of a shared machine weighs on both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "OdbcTypes.h"
#include "QzItemCodec.h"
#include "QzNoteData.h"
#include "QzPlaceBuilder.h"
#include "TypedPlace.h"
#include "VXAccessDef.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

namespace {

constexpr const char* kServer = "bench-srv";
constexpr const char* kTable = "Index.Typed";
// Every n-th page has no date: its timestamp column is NULL.
constexpr std::size_t kNoDateEvery = 7;

// The six output columns: the key and the five fields.
const char* const kOutputs[] = {"UNID", "Title", "Amount", "When", "Owner", "Notes"};

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "driver_bench: %s\n", text.c_str());
    std::exit(1);
}

QzPlaceDescription Describe(std::size_t pages) {
    return DescribeTypedPlace(pages, "Driver bench", [&](std::size_t i, QzPageDescription& page) {
        // Titles out of creation order, so that the sorted select sorts.
        page.title = "Page " + std::to_string((i * 7919) % pages);
        page.fields = {{"Amount", std::to_string(i % 1000) + ".5"},
                       {"Owner", "CN=User " + std::to_string(i % 20) + "/O=Bench"},
                       {"Notes", "Notes of page " + std::to_string(i) + " for the bench"}};
        if (i % kNoDateEvery != 0) {
            page.fields.emplace_back("When",
                                     "2008-03-" + std::to_string(10 + i % 18) + " 10:15:00");
        }
    });
}

// True when the note's item `name` is the one text `value`.
bool HasText(const QzNoteData& note, const char* name, const char* value, QzText& scratch) {
    const QzNoteItem* item = note.GetItem(name);
    return item != nullptr &&
           QzItemCodec::DecodeText(item->type, reinterpret_cast<const BYTE*>(item->value.data()),
                                   item->value.size(), scratch) == 0 &&
           scratch.GetCount() == 1 && std::strcmp(scratch.GetText(0), value) == 0;
}

// One host buffer per output column.
struct Output {
    short sqlType = 0;
    std::vector<char> buffer;
    std::int32_t indicator = 0;
};

// One built place per size, opened through the framework for the whole run.
class BenchPlace {
public:
    explicit BenchPlace(std::size_t pages)
        : m_pages(pages) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vxdriver-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            Die("no scratch directory");
        }
        m_directory = pattern;
        const std::string options = m_directory + "/options.ini";
        std::FILE* file = std::fopen(options.c_str(), "w");
        if (file == nullptr) {
            Die("no options file");
        }
        std::fclose(file);
        setenv("TVX_OPTIONS", options.c_str(), 1);
        const std::string data = m_directory + "/data";
        const auto start = std::chrono::steady_clock::now();
        if (m_builder.SetUpServer(kServer, data, "BENCH", 80) != 0 ||
            m_builder.Build(kServer, Describe(pages)) != 0) {
            Die(m_builder.GetErrorMessage());
        }
        std::fprintf(
            stderr, "driver_bench: %zu pages built in %.1f s\n", pages,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        m_formName = m_builder.GetFormSystemName("main.qdb", "Typed");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            if (entry.path().filename() == "main.qdb" &&
                entry.path().parent_path().filename() == "bench" + std::to_string(pages)) {
                m_file = entry.path().string();
            }
        }
        if (m_file.empty()) {
            Die("the place's main.qdb is missing");
        }
        OpenDriver();
    }

    ~BenchPlace() {
        if (m_factory) {
            if (m_database != nullptr) {
                m_database->Close();
                m_factory->ReleaseVXDatabase(m_database);
            }
            m_factory->ReleaseVXSession(m_session);
        }
        std::filesystem::remove_all(m_directory);
    }

    BenchPlace(const BenchPlace&) = delete;
    BenchPlace& operator=(const BenchPlace&) = delete;

    std::size_t Pages() const { return m_pages; }

    // Steps 6 to 10 of the host: a select with the six output columns
    // (Title sorted ascending when `sorted`), prepare, execute, open the
    // record set, fetch to the end, close. Rows fetched; -1 on a failure.
    long SelectAll(bool sorted) {
        CVXAccessDef* statement = nullptr;
        if (m_factory->CreateVXAccessDef(m_table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT, "",
                                         statement) != 0) {
            Die(std::string(m_factory->GetNativeErrorText()));
        }
        std::vector<std::unique_ptr<Output>> outputs;
        for (const char* column : kOutputs) {
            CVXField* field = nullptr;
            if (m_table->GetField(column, field) != 0 || field == nullptr) {
                Die(std::string("no column ") + column);
            }
            tagVXFieldInfo info = field->GetFieldInfo();
            auto output = std::make_unique<Output>();
            output->sqlType = info.m_sqlType;
            std::size_t size = info.m_bufferLength > 0
                                   ? static_cast<std::size_t>(info.m_bufferLength)
                                   : std::size_t{1024};
            if (info.m_sqlType == SQL_TIMESTAMP || info.m_sqlType == SQL_DATE ||
                info.m_sqlType == SQL_TIME) {
                info.m_cType = SQL_C_TIMESTAMP;
                size = sizeof(TIMESTAMP_STRUCT);
            } else if (info.m_sqlType == SQL_DOUBLE || info.m_sqlType == SQL_FLOAT) {
                info.m_cType = SQL_C_DOUBLE;
                size = sizeof(double);
            } else {
                info.m_cType = SQL_C_CHAR;
            }
            output->buffer.assign(size, '\0');
            info.m_dataDirection = VX_INOUT_OUTPUT;
            info.m_data = output->buffer.data();
            info.m_bufferLength = static_cast<std::int32_t>(size);
            info.m_lengthOrIndicator = &output->indicator;
            const bool sortHere = sorted && std::strcmp(column, "Title") == 0;
            info.m_sortIndex = static_cast<std::int16_t>(sortHere ? 1 : 0);
            info.m_sortOrder = static_cast<std::int16_t>(sortHere ? 1 : 0);
            statement->AddToFields(new CVXField(m_table, info));
            outputs.push_back(std::move(output));
        }
        long rows = 0;
        CVXRecordSet* recordSet = nullptr;
        if (statement->PrepareSQL() != 0 || statement->ExecuteSQL() != 0 ||
            statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
            Die(std::string(statement->GetNativeErrorText()));
        }
        long fetched = 0;
        std::size_t nulls = 0;
        std::size_t unordered = 0;
        std::string lastTitle;
        while ((fetched = recordSet->FetchNextRecord()) == 0) {
            if (sorted) {
                const char* title = outputs[1]->buffer.data();
                unordered += lastTitle.compare(title) > 0 ? 1 : 0;
                lastTitle = title;
            }
            for (const auto& output : outputs) {
                nulls += output->indicator == SQL_NULL_DATA ? 1 : 0;
                benchmark::DoNotOptimize(output->buffer.data());
                output->indicator = 0;
            }
            ++rows;
        }
        if (fetched != VX_NO_MORE_DATA) {
            Die(std::string(recordSet->GetNativeErrorText()));
        }
        if (nulls != (m_pages + kNoDateEvery - 1) / kNoDateEvery) {
            Die("the driver served " + std::to_string(nulls) + " NULL values");
        }
        if (unordered != 0) {
            Die("the sorted select served " + std::to_string(unordered) + " titles out of order");
        }
        statement->CloseRecordSet();
        m_factory->ReleaseVXAccessDef(statement);
        return rows;
    }

    // The same rows from the SQLite file: every live document of the form,
    // its items unpacked and the five fields decoded with the item codec, the
    // key printed as text. Rows read.
    long ReadRaw() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            Die("sqlite3_open_v2 " + m_file);
        }
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT unid, items FROM notes WHERE class = 1 AND deleted = 0",
                               -1, &select, nullptr) != SQLITE_OK) {
            Die(sqlite3_errmsg(db));
        }
        QzNoteData note;
        QzText text;
        QzNumbers numbers;
        QzDatetimes times;
        long rows = 0;
        std::size_t nulls = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* items = static_cast<const BYTE*>(sqlite3_column_blob(select, 1));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
            if (!note.UnpackItems(items, length)) {
                Die("a note's items do not unpack");
            }
            // The index folder's selection: pages (type "0") of the form.
            if (!HasText(note, "h_Type", "0", text) ||
                !HasText(note, "h_Form", m_formName.c_str(), text)) {
                continue;
            }
            char unid[33] = {};
            const auto* key = static_cast<const unsigned char*>(sqlite3_column_blob(select, 0));
            for (int i = 0; i < 16 && sqlite3_column_bytes(select, 0) == 16; ++i) {
                std::snprintf(unid + 2 * i, 3, "%02X", key[i]);
            }
            benchmark::DoNotOptimize(unid);
            for (const TypedColumn& column : kTypedColumns) {
                const QzNoteItem* item = note.GetItem(column.item);
                // Only the date is ever missing: the driver's NULL.
                if (item == nullptr || item->value.empty()) {
                    ++nulls;
                    continue;
                }
                const auto* bytes = reinterpret_cast<const BYTE*>(item->value.data());
                QzStatus status = 0;
                if (item->type == QZ_TYPE_NUMBER || item->type == QZ_TYPE_NUMBER_LIST) {
                    status =
                        QzItemCodec::DecodeNumbers(item->type, bytes, item->value.size(), numbers);
                    benchmark::DoNotOptimize(numbers);
                } else if (item->type == QZ_TYPE_TIME || item->type == QZ_TYPE_TIME_LIST) {
                    status =
                        QzItemCodec::DecodeDatetimes(item->type, bytes, item->value.size(), times);
                    benchmark::DoNotOptimize(times);
                } else {
                    status = QzItemCodec::DecodeText(item->type, bytes, item->value.size(), text);
                    benchmark::DoNotOptimize(text);
                }
                if (status != 0) {
                    Die(std::string("item ") + column.item + " does not decode");
                }
            }
            ++rows;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (nulls != (m_pages + kNoDateEvery - 1) / kNoDateEvery) {
            Die("raw SQLite found " + std::to_string(nulls) + " missing items");
        }
        return rows;
    }

private:
    // Steps 1 to 5 of the host: session, database, open, tables, columns.
    void OpenDriver() {
        m_factory = std::make_unique<CVXClassFactory>(VXODBC_TESSALY);
        if (m_factory->CreateVXSession(static_cast<VXConnectionType>(0), "bench", "bench", "",
                                       m_session) != 0) {
            Die(std::string(m_factory->GetNativeErrorText()));
        }
        m_session->Open();
        const std::string path = "tessaly\\bench" + std::to_string(m_pages) + "\\main.qdb";
        if (m_factory->CreateVXDatabase(m_session, VXODBC_TESSALY, kServer, "", path.c_str(),
                                        m_database) != 0) {
            Die(std::string(m_factory->GetNativeErrorText()));
        }
        if (m_database->Open() != 0 || m_database->BuildTableCollection("") != 0) {
            Die(std::string(m_database->GetNativeErrorText()));
        }
        if (m_database->GetTableDef(kTable, m_table) != 0 || m_table == nullptr) {
            Die(std::string("no table ") + kTable);
        }
        if (m_table->BuildFieldCollection(0) != 0) {
            Die(std::string(m_table->GetNativeErrorText()));
        }
    }

    std::size_t m_pages;
    std::string m_directory;
    std::string m_file;
    std::string m_formName; // the form's system name, as pages name it
    QzPlaceBuilder m_builder;
    std::unique_ptr<CVXClassFactory> m_factory;
    CVXSession* m_session = nullptr;   // released through the factory
    CVXDatabase* m_database = nullptr; // released through the factory
    CVXTable* m_table = nullptr;       // the database's
};

BenchPlace& Place(std::size_t pages) {
    static std::map<std::size_t, std::unique_ptr<BenchPlace>> places;
    auto& place = places[pages];
    if (!place) {
        place = std::make_unique<BenchPlace>(pages);
    }
    return *place;
}

using Key = std::pair<std::string, std::size_t>; // (kind, pages)

// Best seconds per kind and size, and the ratios of runs made one right
// after the other, for the verdicts printed at the end.
std::map<Key, double> g_best;
std::map<Key, std::vector<double>> g_paired;

enum class Read { Raw, Driver, Sorted };

const char* KindOf(Read read) {
    return read == Read::Raw ? "raw" : read == Read::Driver ? "driver" : "sorted";
}

// Seconds of one read of every page; a read that misses pages is an error.
double TimeRead(benchmark::State& state, BenchPlace& place, Read read) {
    const auto start = std::chrono::steady_clock::now();
    const long rows = read == Read::Raw ? place.ReadRaw() : place.SelectAll(read == Read::Sorted);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto [it, added] = g_best.emplace(Key(KindOf(read), place.Pages()), seconds);
    if (!added) {
        it->second = std::min(it->second, seconds);
    }
    if (rows != static_cast<long>(place.Pages())) {
        state.SkipWithError((std::string(KindOf(read)) + " did not read every page").c_str());
    }
    return seconds;
}

// Times `read`; with a `baseline`, that is read right before it in every
// iteration (outside the reported time) and the pair's ratio kept: the load
// of a shared machine then weighs on both sides of a ratio alike.
void Measure(benchmark::State& state, Read read, const Read* baseline) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    BenchPlace& place = Place(pages);
    for (auto _ : state) {
        const double before = baseline != nullptr ? TimeRead(state, place, *baseline) : 0;
        const double seconds = TimeRead(state, place, read);
        state.SetIterationTime(seconds);
        if (baseline != nullptr) {
            g_paired[Key(KindOf(read), pages)].push_back(read == Read::Sorted ? seconds / before
                                                                              : before / seconds);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

void BM_RawSqlite(benchmark::State& state) {
    Measure(state, Read::Raw, nullptr);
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
BENCHMARK(BM_RawSqlite)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_RawSqlite)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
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

double Best(const char* kind, std::size_t pages) {
    const auto it = g_best.find({kind, pages});
    return it == g_best.end() ? 0 : it->second;
}

// The median of the paired ratios of `kind`, 0 when there are none.
double PairedMedian(const char* kind, std::size_t pages) {
    const auto it = g_paired.find({kind, pages});
    if (it == g_paired.end() || it->second.empty()) {
        return 0;
    }
    std::vector<double> ratios = it->second;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    return ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The verdicts are the medians of runs paired in time; the best times
    // of each kind are shown beside them.
    for (std::size_t pages : {10000u, 100000u}) {
        const double driver = Best("driver", pages);
        const double raw = Best("raw", pages);
        const double sorted = Best("sorted", pages);
        const double rate = PairedMedian("driver", pages);
        const double times = PairedMedian("sorted", pages);
        if (rate > 0) {
            std::printf("%zu pages: driver at %.1f%% of raw SQLite's rate (goal >= 25%%); best "
                        "driver %.3f s, best raw SQLite %.3f s\n",
                        pages, 100 * rate, driver, raw);
        }
        if (times > 0) {
            std::printf("%zu pages: sorted select %.2f times the unsorted one (goal <= 3); best "
                        "sorted %.3f s\n",
                        pages, times, sorted);
        }
    }
    for (const char* kind : {"driver", "raw", "sorted"}) {
        const double small = Best(kind, 10000);
        const double large = Best(kind, 100000);
        if (small > 0 && large > 0) {
            std::printf("%s scaling 10k -> 100k: %.2f times (linear: 10)\n", kind, large / small);
        }
    }
    // Best times of two sizes come from different moments; the paired rates
    // do not: the driver's rate against raw SQLite's at 10k over that at
    // 100k is 1 when the driver scales exactly as raw SQLite does.
    const double small = PairedMedian("driver", 10000);
    const double large = PairedMedian("driver", 100000);
    if (small > 0 && large > 0) {
        std::printf("driver scaling 10k -> 100k against raw SQLite's own: %.2f (1: as linear as "
                    "raw SQLite)\n",
                    small / large);
    }
    return 0;
}

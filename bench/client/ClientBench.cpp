// Reads every note of a 100,000-note database and decodes all of its items,
// next to raw SQLite reading the same rows, and prints the rate ratio (the
// client must reach at least half the raw rate).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>

#include "QzDatabase.h"
#include "QzDatabaseBody.h"
#include "QzItemCodec.h"
#include "QzPlainText.h"
#include "QzStandinAdmin.h"

namespace {

// Has to stay a multiple of the batch size of 10000, because notes are written only when a batch
// is full: 100000 gives ten full batches and no remainder. Both benchmarks also use it to turn
// passes into notes per second.
constexpr int kNotes = 100000;

// The database is built once per run in a scratch directory.
class BenchPlace {
public:
    BenchPlace() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qzclient-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs the string's writable
        // buffer rather than a constant.
        m_dir = mkdtemp(pattern.data());
        // Ties the server name to the scratch directory and has to come before CreateDatabase,
        // which refers to the server by that name.
        QzStandinAdmin::RegisterServer("Bench", m_dir.c_str(), "Bench");
        QzDatabaseInfo info;
        info.title = "Bench";
        if (QzStandinAdmin::CreateDatabase("Bench", "main.qdb", info, &m_db) != 0) {
            std::fprintf(stderr, "cannot create the bench database\n");
            std::exit(1);
        }
        // Built once and copied into each note, so all bodies are equal in size: 3 + 400 + 4 = 407
        // characters of HTML after the headers.
        std::string html = QzPlainText::MakeMimePart(
            "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\nContent-Type: text/html; "
            "charset=ISO-8859-1\r\n\r\n",
            "<p>" + std::string(400, 'x') + "</p>");
        std::vector<QzNoteData> batch;
        for (int i = 0; i < kNotes; ++i) {
            QzNoteData note;
            note.author = "CN=Bench Writer/O=Acme";
            Add(note, "Form", QzText("h_PageUI"), 8);
            Add(note, "h_Name", QzText(("Page number " + std::to_string(i)).c_str()), 8);
            // Two entries make this a multi-valued item, so the client benchmark decodes lists as
            // well as single values.
            QzText authors;
            authors.Append("CN=Ann/O=Acme");
            authors.Append("[h_Managers]");
            Add(note, "h_Authors", authors, 104);
            Add(note, "h_Readers", authors, 1096);
            Add(note, "h_FolderUNID", QzText(""), 8);
            QzNumbers position;
            position.Append(i);
            AddNumbers(note, "h_Position", position);
            // Counted in hundredths of a second, so a step of 6000 puts each note one minute after
            // the one before.
            QzDatetime when = QzDatetime::FromUtcHundredths(120000000000LL + i * 6000LL);
            AddTimes(note, "h_DocModified", QzDatetimes(when));
            note.items.push_back({"PageBody", QZ_TYPE_MIME_PART, 3, html});
            batch.push_back(std::move(note));
            // Writing in batches keeps at most 10000 notes in memory. The clear is needed after
            // the move as well as the write, or the next batch would repeat these notes.
            if (batch.size() == 10000) {
                QzStandinAdmin::WriteNotes(m_db, batch);
                batch.clear();
            }
        }
        m_path = m_dir + "/main.qdb";
    }
    // Closes the database before deleting the directory that holds its file. As the object is a
    // function-local static, this runs at normal program exit, after main returns.
    ~BenchPlace() {
        m_db.Close();
        std::filesystem::remove_all(m_dir);
    }

    // The pointer is borrowed from the open database and must not be used after this object is
    // destroyed.
    QzStore* Store() { return m_db.GetBody()->GetStore(); }
    const std::string& Path() const { return m_path; }

private:
    static void Add(QzNoteData& note, const char* name, const QzText& value, DWORD flags) {
        WORD type = 0;
        std::string bytes;
        // The encoder fills in both the type and the bytes, so the stored type always goes with
        // the stored encoding.
        QzItemCodec::EncodeText(value, type, bytes);
        note.items.push_back({name, type, flags, bytes});
    }
    static void AddNumbers(QzNoteData& note, const char* name, const QzNumbers& value) {
        WORD type = 0;
        std::string bytes;
        QzItemCodec::EncodeNumbers(value, type, bytes);
        note.items.push_back({name, type, 8, bytes});
    }
    static void AddTimes(QzNoteData& note, const char* name, const QzDatetimes& value) {
        WORD type = 0;
        std::string bytes;
        QzItemCodec::EncodeDatetimes(value, type, bytes);
        note.items.push_back({name, type, 8, bytes});
    }

    std::string m_dir;
    std::string m_path;
    QzDatabase m_db;
};

BenchPlace& Place() {
    // Built on the first call and shared by later ones. The construction is slow, so the first
    // call should lie outside any timed loop.
    static BenchPlace place;
    return place;
}

// BM_RawSqliteRead reads by position, counted from 0: 1 is unid, 3 created, 4 modified, 5 author
// and 7 items. Changing the order here means changing those numbers too.
const char* const kSelect = "SELECT note_id, unid, class, created, modified, author, deleted, "
                            "items FROM notes WHERE deleted=0 ORDER BY note_id";

// Sets the baseline: it steps through the rows and fetches their columns but decodes nothing. It
// uses its own read-only connection to the same file, and prepares the statement once, outside the
// timed loop.
void BM_RawSqliteRead(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Place().Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
    for (auto _ : state) {
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column : {1, 3, 4, 7}) {
                const void* data = sqlite3_column_blob(statement, column);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
                // Keeps the compiler from dropping a fetch whose result is otherwise unused.
                benchmark::DoNotOptimize(data);
            }
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 5));
        }
        // Rewinds the finished statement, so the next iteration again reads from the first row.
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// One iteration is a full pass through the client's store. Each item is decoded by its stored type
// into a fresh object, so the cost of building the values is part of the measured time.
void BM_ClientReadAndDecode(benchmark::State& state) {
    QzStore* store = Place().Store();
    for (auto _ : state) {
        std::size_t values = 0;
        store->ForEachNote(0xFFFF, [&values](QzNoteData& note) {
            for (const QzNoteItem& item : note.items) {
                const BYTE* data = reinterpret_cast<const BYTE*>(item.value.data());
                if (item.type == QZ_TYPE_TEXT || item.type == QZ_TYPE_TEXT_LIST) {
                    QzText text;
                    QzItemCodec::DecodeText(item.type, data, item.value.size(), text);
                    values += text.GetCount();
                } else if (item.type == QZ_TYPE_NUMBER || item.type == QZ_TYPE_NUMBER_LIST) {
                    QzNumbers numbers;
                    QzItemCodec::DecodeNumbers(item.type, data, item.value.size(), numbers);
                    values += numbers.GetCount();
                } else if (item.type == QZ_TYPE_TIME || item.type == QZ_TYPE_TIME_LIST) {
                    QzDatetimes times;
                    QzItemCodec::DecodeDatetimes(item.type, data, item.value.size(), times);
                    values += times.GetCount();
                } else {
                    // Items of other types, such as the MIME body, are not decoded; a non-empty
                    // one counts as one value.
                    values += item.value.size() > 0 ? 1 : 0; // kept as bytes
                }
            }
            return true;
        });
        // The count has no meaning as a result; using it keeps the decoding from being optimized
        // away.
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientReadAndDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the times before passing the runs on; without the call to the base class the usual
    // console table would be missing. A later run with the same name replaces the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Looks up by prefix because the library appends options such as the minimum time to the
    // registered name. Returns 0 if no benchmark matched, for instance when a command-line filter
    // left it out.
    double Time(const std::string& prefix) const {
        for (const auto& [name, time] : m_times) {
            if (name.rfind(prefix, 0) == 0) {
                return time;
            }
        }
        return 0;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the database now, so that neither benchmark's time includes it.
    Place();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double raw = reporter.Time("BM_RawSqliteRead");
    double client = reporter.Time("BM_ClientReadAndDecode");
    // Both times must be present, which also rules out a division by zero. Each covers one pass
    // over the same notes, so the rate ratio is the inverse of the time ratio: 100 ms raw against
    // 200 ms for the client gives 0.50. The target is only printed and doesn't affect the exit
    // code.
    if (raw > 0 && client > 0) {
        std::printf("client read+decode rate / raw SQLite rate: %.2f (target >= 0.50)\n",
                    raw / client);
    }
    benchmark::Shutdown();
    return 0;
}

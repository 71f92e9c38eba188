// The formula engine against hand-written C++ doing the same test on the same
// in-memory notes, both sides timed in one loop, and the search over 10,000
// and 100,000 stored notes with a base selection of the stores, on databases
// whose keys come in one run (a bulk load) and in two overlapping runs (a
// bulk load, then notes inserted by other processes), paired in time. Prints
// the ratios after the runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchRun.h"
#include "KeyRuns.h"
#include "PairedTimes.h"
#include "QzFormulaEvaluator.h"
#include "QzFormulaProgram.h"
#include "QzFormulaSearch.h"
#include "QzFormulaStoredNote.h"
#include "QzItemCodec.h"
#include "QzStore.h"

namespace {

const char* const kFilter =
    R"(Form="Page" & (Amount>100 | @Contains(Subject;"report")) & Count!=3)";
// In MakePage the even pages get h_Form "I" and the odd ones "J". The responses BuildDatabase
// makes are odd pages, so they fail h_Form = "I" and can be found through @AllDescendants alone.
const char* const kBaseSelection =
    R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = "U"))";

PairedTimes g_times;

void AddText(QzNoteData& note, const char* name, const char* value) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeText(QzText(value), type, bytes);
    note.items.push_back(QzNoteItem{name, type, QZ_ITEM_SUMMARY, bytes});
}

void AddNumber(QzNoteData& note, const char* name, double value) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeNumbers(QzNumbers(value), type, bytes);
    note.items.push_back(QzNoteItem{name, type, QZ_ITEM_SUMMARY, bytes});
}

// A page as the stores write it, with the filter's items among others.
QzNoteData MakePage(int i) {
    // The values depend on i alone, so both evaluation benchmarks build the same 64 notes. Page 5
    // (Form "Page", Amount 150, Count 5) passes kFilter; page 8 (Amount 70, no "report" in
    // Subject) fails it.
    QzNoteData note;
    AddText(note, "Form", i % 4 == 3 ? "Other" : "Page");
    AddText(note, "h_Type", "0");
    AddText(note, "h_Form", i % 2 == 0 ? "I" : "J");
    AddText(note, "h_FolderUNID", i % 3 == 0 ? "U" : "V");
    AddText(note, "h_SystemName", "");
    AddText(note, "Subject", i % 5 == 0 ? "Quarterly report" : "Minutes of the meeting");
    // Runs from 50 to 170 in steps of 20: i % 7 == 2 gives 90, below the filter's limit of 100,
    // and i % 7 == 3 gives 110, above it.
    AddNumber(note, "Amount", 50.0 + (i % 7) * 20);
    AddNumber(note, "Count", i % 6);
    AddText(note, "h_Authors", "CN=Ann Author/O=Acme");
    return note;
}

// The same test as kFilter, written by hand over the same note.
bool HandWritten(const QzNoteData& note) {
    // Compares the stored bytes without decoding them, so it relies on a single text being encoded
    // as its bare characters. A missing item or another type counts as no match.
    auto text = [&](const char* name, const char* expected) {
        const QzNoteItem* item = note.GetItem(name);
        return item != nullptr && item->type == QZ_TYPE_TEXT && item->value == expected;
    };
    // The size test keeps the memcpy below within both the item's bytes and the double. On false,
    // value is left as it was.
    auto number = [&](const char* name, double& value) {
        const QzNoteItem* item = note.GetItem(name);
        if (item == nullptr || item->type != QZ_TYPE_NUMBER || item->value.size() != 8) {
            return false;
        }
        std::memcpy(&value, item->value.data(), sizeof value);
        return true;
    };
    if (!text("Form", "Page")) {
        return false;
    }
    double amount = 0;
    if (!number("Amount", amount)) {
        return false;
    }
    // Subject is searched just for amounts up to 100, as the right side of the filter's "or". Page
    // 30 has Amount 90 but "Quarterly report", so it goes on to the Count test.
    if (!(amount > 100)) {
        const QzNoteItem* subject = note.GetItem("Subject");
        if (subject == nullptr || subject->type != QZ_TYPE_TEXT ||
            subject->value.find("report") == std::string::npos) {
            return false;
        }
    }
    double count = 0;
    return number("Count", count) && count != 3;
}

// Evaluations per side in one iteration: every note of the set, many times.
constexpr int kNotes = 64;
constexpr int kRounds = 64;

// Each iteration evaluates every note with the hand-written test and then
// with the formula, each side timed; the ratio of the two is kept.
void BM_FormulaAgainstHandWritten(benchmark::State& state) {
    std::vector<QzNoteData> notes;
    notes.reserve(kNotes);
    for (int i = 0; i < kNotes; ++i) {
        notes.push_back(MakePage(i));
    }
    QzFormulaError error;
    auto program = QzFormulaProgram::Compile(kFilter, error);
    if (!program) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    QzFormulaEvaluator evaluator(program);
    QzFormulaStoredNote view;
    QzFormulaContext context;
    // The two tests must agree on every note before they are timed.
    for (QzNoteData& note : notes) {
        view.SetNote(&note);
        const bool hit = evaluator.Evaluate(view, context) == 0 && evaluator.Matches();
        if (hit != HandWritten(note)) {
            state.SkipWithError("the formula and the hand-written test disagree");
            return;
        }
    }
    constexpr double kEvaluations = kNotes * kRounds;
    for (auto _ : state) {
        std::size_t hits = 0;
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (const QzNoteData& note : notes) {
                hits += HandWritten(note) ? 1 : 0;
            }
        }
        const double hand = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (QzNoteData& note : notes) {
                view.SetNote(&note);
                hits += evaluator.Evaluate(view, context) == 0 && evaluator.Matches() ? 1 : 0;
            }
        }
        const double formula = SecondsSince(start);
        benchmark::DoNotOptimize(hits);
        state.SetIterationTime(formula);
        g_times.Record("hand", 0, hand * 1e9 / kEvaluations);
        g_times.Record("formula", 0, formula * 1e9 / kEvaluations);
        g_times.Pair("formula", 0, formula / hand);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvaluations));
}
BENCHMARK(BM_FormulaAgainstHandWritten)->UseManualTime();

constexpr DWORD kFilePart = 0xBE7C;
constexpr std::size_t kBatch = 10000;

// A database of `count` pages, every fourth with a response below it, the
// keys handed out in `runs`; the later run's notes come after the bulk
// load's, as inserts do.
std::string BuildDatabase(const std::string& dir, std::size_t count, KeyRuns runs) {
    std::string path =
        dir + "/search" + std::to_string(count) + (runs == KeyRuns::Two ? "-tworuns" : "") + ".qdb";
    std::filesystem::remove(path);
    QzDatabaseInfo info;
    std::unique_ptr<QzStore> store;
    if (QzStore::Create(path, info, store) != 0) {
        return "";
    }
    QzNoteData parent;
    std::vector<QzNoteData> batch;
    for (std::size_t i = 0; i < count; ++i) {
        QzNoteData note = MakePage(static_cast<int>(i));
        UNIVERSALNOTEID_tag id;
        id.File[0] = kFilePart;
        id.Note[0] = KeyCounter(runs, i, count, 1);
        id.Note[1] = InLaterRun(runs, i, count) ? kLaterRunStamp : 0;
        note.unid = QzUniversalID(id);
        if (i % 4 == 1) {
            std::string refs;
            QzItemCodec::EncodeNoteRefs({parent.unid}, refs);
            note.items.push_back(QzNoteItem{"$REF", QZ_TYPE_NOTEREF_LIST, 0, refs});
        }
        if (i % 4 == 0) {
            parent = note;
        }
        batch.push_back(std::move(note));
        if (batch.size() == kBatch || i + 1 == count) {
            if (store->SaveNotes(batch) != 0) {
                return "";
            }
            batch.clear();
        }
    }
    return path;
}

// One stored database per size and key runs, searched with the base selection.
class SearchPlace {
public:
    SearchPlace(const std::string& dir, std::size_t count, KeyRuns runs) {
        QzFormulaError error;
        m_program = QzFormulaProgram::Compile(kBaseSelection, error);
        const std::string path = BuildDatabase(dir, count, runs);
        if (path.empty() || QzStore::Open(path, m_store) != 0 || !m_program) {
            m_store.reset();
        }
    }
    bool IsOpen() const { return m_store != nullptr; }
    // Seconds of one search; `found` the notes it selected.
    double Search(std::size_t& found) {
        std::vector<DWORD> ids;
        const QzFormulaContext context;
        const auto start = std::chrono::steady_clock::now();
        QzFormulaSearch::Run(*m_store, m_program, QZ_NOTE_CLASS_DOCUMENT, context, ids);
        const double seconds = SecondsSince(start);
        found = ids.size();
        return seconds;
    }

private:
    std::unique_ptr<QzStore> m_store;
    std::shared_ptr<const QzFormulaProgram> m_program;
};

// Each iteration searches the one-run database and then the two-run one of
// the same size; the time of each and the pair's ratio are kept.
void BM_Search(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string dir =
        std::filesystem::temp_directory_path() / ("qzformula-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        SearchPlace one(dir, count, KeyRuns::One);
        SearchPlace two(dir, count, KeyRuns::Two);
        if (!one.IsOpen() || !two.IsOpen()) {
            state.SkipWithError("cannot build the databases");
        }
        std::size_t foundOne = 0;
        std::size_t foundTwo = 0;
        for (auto _ : state) {
            if (!one.IsOpen() || !two.IsOpen()) {
                break;
            }
            const double first = one.Search(foundOne);
            const double second = two.Search(foundTwo);
            state.SetIterationTime(first);
            g_times.Record("one", count, first);
            g_times.Record("two", count, second);
            g_times.Pair("two", count, second / first);
            if (foundOne != foundTwo) {
                state.SkipWithError("the two databases select other numbers of notes");
            }
        }
        state.counters["found"] = static_cast<double>(foundOne);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Search)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    const double ratio = g_times.PairedMedian("formula", 0);
    if (ratio > 0) {
        std::printf("formula / hand-written C++ per evaluation, both in one loop: %.2f (best "
                    "%.1f ns / %.1f ns; target at most 3)\n",
                    ratio, g_times.Best("formula", 0), g_times.Best("hand", 0));
    }
    for (const char* runs : {"one", "two"}) {
        const double small = g_times.Best(runs, 10000) / 10000;
        const double large = g_times.Best(runs, 100000) / 100000;
        if (small > 0 && large > 0) {
            std::printf("search over %s: 10k/100k cost per note %.2f (%.0f ns / %.0f ns; 1.00 "
                        "is linear)\n",
                        KeyRunsName(runs[0] == 'o' ? KeyRuns::One : KeyRuns::Two), small / large,
                        1e9 * small, 1e9 * large);
        }
    }
    for (const std::size_t count : {10000u, 100000u}) {
        const double times = g_times.PairedMedian("two", count);
        if (times > 0) {
            std::printf("%zu notes: search over two overlapping key runs %.2f times the one over "
                        "one run (goal: 1, a key hash that mixes)\n",
                        count, times);
        }
    }
    return 0;
}

// The formula engine against hand-written C++ doing the same test on the same
// in-memory note, and the search over 10,000 and 100,000 stored notes with a
// base selection of the stores. Prints both ratios after the runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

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

// The benchmark library may call a function several times while it settles the iteration count; a
// later call overwrites the value of an earlier one.
std::map<std::string, double> g_nanos; // per benchmark: nanoseconds per iteration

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

void BM_HandWritten(benchmark::State& state) {
    std::vector<QzNoteData> notes;
    for (int i = 0; i < 64; ++i) {
        notes.push_back(MakePage(i));
    }
    std::size_t i = 0;
    std::size_t hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The mask wraps the index from 63 back to 0; it must stay one less than the number of
        // notes, which must be a power of two.
        hits += HandWritten(notes[i++ & 63]) ? 1 : 0;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    g_nanos["hand"] = seconds.count() * 1e9 / static_cast<double>(state.iterations());
    // Uses the result, so that the compiler cannot drop the timed loop as dead code.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HandWritten);

void BM_Formula(benchmark::State& state) {
    std::vector<QzNoteData> notes;
    for (int i = 0; i < 64; ++i) {
        notes.push_back(MakePage(i));
    }
    QzFormulaError error;
    auto program = QzFormulaProgram::Compile(kFilter, error);
    if (!program) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    // Compiling and setting up happen once, outside the timed loop; the evaluator, view and
    // context are reused for all notes.
    QzFormulaEvaluator evaluator(program);
    QzFormulaStoredNote view;
    QzFormulaContext context;
    // The two tests must agree on every note before they are timed.
    for (QzNoteData& note : notes) {
        view.SetNote(&note);
        // An evaluation that returns an error counts as no match.
        const bool hit = evaluator.Evaluate(view, context) == 0 && evaluator.Matches();
        if (hit != HandWritten(note)) {
            state.SkipWithError("the formula and the hand-written test disagree");
            return;
        }
    }
    std::size_t i = 0;
    std::size_t hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QzNoteData& note = notes[i++ & 63];
        // Pointing the view at the next note is part of the measured cost.
        view.SetNote(&note);
        const bool hit = evaluator.Evaluate(view, context) == 0 && evaluator.Matches();
        hits += hit ? 1 : 0;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    g_nanos["formula"] = seconds.count() * 1e9 / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Formula);

// A database of `count` pages, every fourth with a response below it.
std::string BuildDatabase(const std::string& dir, int count) {
    const std::string path = dir + "/search" + std::to_string(count) + ".qdb";
    // Clears a file left by an earlier run before the store is created anew.
    std::filesystem::remove(path);
    QzDatabaseInfo info;
    std::unique_ptr<QzStore> store;
    if (QzStore::Create(path, info, store) != 0) {
        // An empty path tells BM_Search that the build failed.
        return "";
    }
    QzNoteData parent;
    for (int i = 0; i < count; ++i) {
        QzNoteData note = MakePage(i);
        UNIVERSALNOTEID_tag id;
        id.File[0] = 0xBE7C;
        id.Note[0] = static_cast<DWORD>(i + 1);
        note.unid = QzUniversalID(id);
        // Page 1 refers to page 0, page 5 to page 4. Page 0 comes first, so parent has its id
        // before the first response needs it.
        if (i % 4 == 1) {
            std::string refs;
            QzItemCodec::EncodeNoteRefs({parent.unid}, refs);
            note.items.push_back(QzNoteItem{"$REF", QZ_TYPE_NOTEREF_LIST, 0, refs});
        }
        if (store->SaveNote(note) != 0) {
            return "";
        }
        if (i % 4 == 0) {
            parent = note;
        }
    }
    return path;
}

void BM_Search(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string dir = std::filesystem::temp_directory_path() / "qzformula-bench";
    std::filesystem::create_directories(dir);
    const std::string path = BuildDatabase(dir, count);
    std::unique_ptr<QzStore> store;
    QzFormulaError error;
    auto program = QzFormulaProgram::Compile(kBaseSelection, error);
    // The path is tested first, so a failed build never reaches Open.
    if (path.empty() || QzStore::Open(path, store) != 0 || !program) {
        state.SkipWithError("cannot build the database");
        return;
    }
    std::vector<DWORD> found;
    QzFormulaContext context;
    // The clock starts after the database is built and opened, so neither counts towards the time
    // per search.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QzFormulaSearch::Run(*store, program, QZ_NOTE_CLASS_DOCUMENT, context, found);
        benchmark::DoNotOptimize(found.data());
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    g_nanos["search" + std::to_string(count)] =
        seconds.count() * 1e9 / static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(found.size());
    // Releases the store before its file is deleted with the directory.
    store.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Search)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A command-line filter can leave a benchmark out. Testing with count avoids operator[], which
    // would insert a zero and divide by it.
    if (g_nanos.count("hand") && g_nanos.count("formula")) {
        std::printf("formula / hand-written C++ per evaluation: %.2f (%.1f ns / %.1f ns; "
                    "target at most 3)\n",
                    g_nanos["formula"] / g_nanos["hand"], g_nanos["formula"], g_nanos["hand"]);
    }
    if (g_nanos.count("search10000") && g_nanos.count("search100000")) {
        // With 10 ms for 10,000 notes and 120 ms for 100,000, the costs are 1000 and 1200 ns per
        // note and the ratio is 0.83; below 1, the larger store costs more per note.
        const double perNote10k = g_nanos["search10000"] / 10000;
        const double perNote100k = g_nanos["search100000"] / 100000;
        std::printf("search 10k/100k cost per note: %.2f (%.0f ns / %.0f ns; 1.00 is linear)\n",
                    perNote10k / perNote100k, perNote10k, perNote100k);
    }
    return 0;
}

// Opening a sorted internal view (one text and one date column) over N pages
// and walking all its entries, next to the plain formula search of the same
// pages in the same run. The per-entry cost of the view should grow no faster
// than log N; the ratio view/search is printed for each N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "InternalViewWriter.h"
#include "QzDatabase.h"
#include "QzDatetimes.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzScrivaSession.h"
#include "QzSearchOptions.h"
#include "QzStandinAdmin.h"
#include "QzText.h"
#include "QzViewFolder.h"
#include "TempDir.h"

namespace {

// Shared by the plain search and the view's SELECT, so both pick the same pages. PlaceOf gives
// each page exactly these three values, so all of them match.
constexpr const char* kSelection = "h_Form = \"I\" & h_Type = \"0\" & h_FolderUNID = \"U\"";

// One place per size, built once per process.
struct Place {
    // Members are destroyed in reverse order: the database and the session go before the directory
    // that holds their files.
    TempDir dir;
    QzScrivaSession session;
    QzDatabase db;
};

Place& PlaceOf(int pages) {
    static std::map<int, std::unique_ptr<Place>> places;
    // A size asked for the first time gets a null entry here, which is then filled through the
    // reference. The map holds pointers, so a returned Place stays where it is when other sizes
    // are added.
    auto& place = places[pages];
    if (place != nullptr) {
        return *place;
    }
    place = std::make_unique<Place>();
    // The size is part of the server name, so the places can all call their database main.qdb
    // without clashing.
    const std::string server = "Bench" + std::to_string(pages);
    place->dir.MakeDirs("data");
    QzStandinAdmin::RegisterServer(server.c_str(), (place->dir / "data").c_str(), server.c_str());
    QzDatabase made;
    QzStandinAdmin::CreateDatabase(server.c_str(), "main.qdb", QzDatabaseInfo(), &made);
    // The fixed seed repeats the same sequence of draws in each process, which keeps runs
    // comparable. The values come in no order, so the view has real sorting to do.
    std::mt19937 random(42);
    for (int i = 0; i < pages; ++i) {
        QzDocument doc;
        made.CreateDocument(&doc);
        doc.SetForm("h_PageUI");
        doc.CreateItem("h_Form", QzText("I"), 8, 0x20000);
        doc.CreateItem("h_Type", QzText("0"), 8, 0x20000);
        doc.CreateItem("h_FolderUNID", QzText("U"), 8, 0x20000);
        doc.CreateItem("h_Name", QzText(("name " + std::to_string(random() % 1000000)).c_str()), 8,
                       0x20000);
        QzDatetime due;
        // Days stop at 28 so that each month and year drawn gives a valid date; years run from
        // 2000 to 2024.
        due.SetDate(1 + random() % 12, 1 + random() % 28, 2000 + random() % 25);
        QzDatetimes dates;
        dates.Append(due);
        doc.CreateItem("h_Due", dates, 8, 0x20000);
        doc.Save(0);
    }
    made.Close();
    // The handle used for filling is closed first; the benchmarks work through this second one,
    // opened by way of the session.
    place->session.GetDatabase("main.qdb", &place->db, server.c_str());
    place->db.Open(128, "");
    // Written after the pages are saved and the database is open, since it needs the open
    // database's handle.
    InternalViewWriter::Write(place->db.GetDatabaseHandle(1), "($VXBench_Page1)",
                              std::string("SELECT ") + kSelection,
                              {{"h_Name", 1}, {"h_Due", 2, 2, 9}});
    return *place;
}

void BM_PlainSearch(benchmark::State& state) {
    // Building the place can take long for 100000 pages, but it happens before the loop and is not
    // timed.
    Place& place = PlaceOf(static_cast<int>(state.range(0)));
    QzSearchOptions options;
    options.SetNoteType(1);
    std::size_t found = 0;
    for (auto _ : state) {
        // Declared inside the loop, so each iteration pays for filling and freeing its own result
        // array.
        QzDocumentArray results;
        place.db.Search(QzFormula(kSelection), options, &results);
        found = results.GetCount();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * found));
    // A rate divides the entries by the elapsed seconds, and the inversion turns that into seconds
    // per entry: 20 iterations of 10000 entries in 0.4 s give 0.000002.
    state.counters["sec_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * found),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OpenSortedViewAndWalk(benchmark::State& state) {
    Place& place = PlaceOf(static_cast<int>(state.range(0)));
    std::size_t walked = 0;
    for (auto _ : state) {
        // View, navigator and entry are new in each iteration, so the opening is timed along with
        // the walk.
        QzViewFolder view;
        place.db.GetViewFolder("($VXBench_Page1)", &view);
        view.Open(0);
        QzVFNavigator navigator;
        view.GetNavigator(&navigator);
        QzVFEntry entry;
        walked = 0;
        // Any status other than 0 ends the walk, be it the end of the view or a failure; the count
        // check after the loop tells them apart.
        for (QzStatus status = navigator.GotoFirst(&entry); status == 0;
             status = navigator.Goto(6, &entry)) {
            ++walked;
        }
        benchmark::DoNotOptimize(walked);
    }
    // All pages match the selection, so a full walk counts exactly the page count. A shorter walk
    // would look cheaper than it is and is reported as an error instead.
    if (walked != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the view did not hold every page");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * walked));
    state.counters["sec_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * walked),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PlainSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSortedViewAndWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Prints view/search per size and the growth of the view's per-entry cost.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double perEntry = run.counters.at("sec_per_entry");
            const std::string name = run.benchmark_name();
            // The name carries the argument after the slash: "BM_PlainSearch/10000" gives 10000.
            // stoi stops at the first non-digit, so a further suffix does no harm.
            const int size = std::stoi(name.substr(name.find('/') + 1));
            (name.rfind("BM_PlainSearch", 0) == 0 ? m_search : m_view)[size] = perEntry;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [size, view] : m_view) {
            // A command-line filter can leave out one of the two benchmarks, so a ratio is printed
            // only for sizes that have both.
            if (m_search.count(size) != 0) {
                std::printf("view open+walk / plain search at %d pages: %.2f\n", size,
                            view / m_search[size]);
            }
        }
        // The 1.25 is log 100000 / log 10000, that is 5 / 4: the growth expected of a cost
        // proportional to log N.
        if (m_view.count(10000) != 0 && m_view.count(100000) != 0) {
            std::printf("view per-entry cost 100k / 10k: %.2f (log ratio 1.25)\n",
                        m_view[100000] / m_view[10000]);
        }
    }

private:
    // Seconds per entry by page count; a repeated run of the same size replaces the earlier value.
    std::map<int, double> m_search;
    std::map<int, double> m_view;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

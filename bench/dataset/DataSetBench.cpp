// Queries and fetches every page of a 10,000- and a 100,000-page place (one
// form with five typed fields) through the data set, and in the same run
// reads the same items of the same pages straight from the class library;
// prints the ratio (goal: at most 1.5) and the 10k-to-100k scaling (goal:
// linear, 10 times the pages in about 10 times the time). The ratio is the
// median over fetches each paired with a class-library read made just before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchRun.h"
#include "PairedTimes.h"
#include "QzDatabase.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzPlaceBuilder.h"
#include "QzSearchOptions.h"
#include "QzStandinAdmin.h"
#include "Tessaly.h"
#include "TypedPlace.h"
#include "VzDataSet.h"
#include "VzFactory.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"

namespace {

constexpr const char* kServer = "bench-srv";

QzPlaceDescription Describe(std::size_t pages) {
    return DescribeTypedPlace(pages, "Data set bench", [&](std::size_t i, QzPageDescription& page) {
        page.title = "Page " + std::to_string(i);
        page.fields = {{"Amount", std::to_string(i % 1000) + ".5"},
                       {"When", "2008-03-" + std::to_string(10 + i % 18)},
                       {"Owner", "CN=User " + std::to_string(i % 20) + "/O=Bench"},
                       {"Notes", "Notes of page " + std::to_string(i) + " for the bench"}};
    });
}

// One built and opened place per size, kept for the whole run.
class BenchPlace {
public:
    explicit BenchPlace(std::size_t pages) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vzdataset-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            Die("no scratch directory");
        }
        m_directory = pattern;
        if (m_builder.SetUpServer(kServer, m_directory + "/data", "BENCH", 80) != 0 ||
            m_builder.Build(kServer, Describe(pages)) != 0) {
            Die(m_builder.GetErrorMessage().c_str());
        }
        const std::string name = "bench" + std::to_string(pages);
        if (m_factory.CreateVzSession(VXODBC_TESSALY, "bench", "bench", "", m_session) != 0 ||
            m_session->Open() != 1 ||
            m_factory.CreateVzDatabase(m_session, name.c_str(), kServer, "main.qdb", "tessaly",
                                       m_place) != 0 ||
            m_place->OpenDatabase() != 1 || m_place->BuildFolderCollection() != 1) {
            Die("the place does not open");
        }
        for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<CVzFolder*>(m_place->FolderArray[i]);
            if (folder->GetDisplayName() == "Index") {
                m_folder = folder;
            }
        }
        for (int i = 0; i < m_place->FormArray.GetSize(); ++i) {
            auto* form = static_cast<CVzForm*>(m_place->FormArray[i]);
            if (form->GetDisplayName() == "Typed") {
                m_form = form;
            }
        }
        if (m_folder == nullptr || m_form == nullptr) {
            Die("no folder Index or form Typed");
        }
    }

    ~BenchPlace() {
        m_place->CloseDatabase();
        m_factory.ReleaseVzDatabase(m_place);
        m_session->Close();
        m_factory.ReleaseVzSession(m_session);
        std::filesystem::remove_all(m_directory);
    }

    BenchPlace(const BenchPlace&) = delete;
    BenchPlace& operator=(const BenchPlace&) = delete;

    // Rows fetched through a data set of the factory.
    std::size_t FetchAll(CString& formula) {
        IVzDataSet* made = nullptr;
        m_factory.CreateVzDataSet(VZ_TESSALY, m_form, m_folder, made);
        auto* dataSet = static_cast<CVzDataSet*>(made);
        CObArray fields;
        for (const TypedColumn& column : kTypedColumns) {
            auto* field = new CVzField();
            field->SetInternalName(column.item);
            field->SetDisplayName(column.label);
            field->SetFieldType(column.type);
            fields.Add(field);
        }
        std::size_t rows = 0;
        if (dataSet->Query(0, "") == 1) {
            while (dataSet->FetchNextItem(0, &fields) == 1) {
                benchmark::DoNotOptimize(static_cast<CVzField*>(fields[1])->NumberValue);
                ++rows;
            }
        }
        formula = dataSet->FilterFormula;
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete static_cast<CVzField*>(fields[i]);
        }
        m_factory.ReleaseVzDataSet(made);
        return rows;
    }

    // The same search and the same items, read with the class library only.
    std::size_t ReadAll(const CString& formula) {
        QzDatabase database = m_form->PlaceDatabase;
        QzSearchOptions options;
        options.SetNoteType(1);
        QzDocumentArray found;
        database.Search(QzFormula(formula), options, &found);
        std::size_t rows = 0;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QzDocument document = found.Get(i);
            if (document.Open(0) != 0) {
                continue;
            }
            QzText title;
            QzNumbers amount;
            QzDatetimes when;
            QzText owner;
            QzText notes;
            document.GetItemValue("h_Name", &title);
            document.GetItemValue("c_Amount", &amount);
            document.GetItemValue("c_When", &when);
            document.GetItemValue("c_Owner", &owner);
            document.GetItemValue("c_Notes", &notes);
            benchmark::DoNotOptimize(amount.Get(0));
            document.Close();
            ++rows;
        }
        return rows;
    }

private:
    [[noreturn]] static void Die(const char* text) {
        std::fprintf(stderr, "dataset_bench: %s\n", text);
        std::exit(1);
    }

    std::string m_directory;
    QzPlaceBuilder m_builder;
    CVzFactory m_factory;
    IVzSession* m_session = nullptr;
    ITessaly* m_place = nullptr;
    CVzFolder* m_folder = nullptr;
    CVzForm* m_form = nullptr;
};

BenchPlace& Place(std::size_t pages) {
    return OncePerRun<BenchPlace>(pages, pages);
}

PairedTimes g_times;

// Each fetch is paired with a class-library read of the same pages just
// before it (outside the reported time), so that the load of a shared
// machine weighs on both sides of the ratio alike.
void BM_DataSetFetch(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    BenchPlace& place = Place(pages);
    CString formula;
    place.FetchAll(formula); // the data set's own selection text
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (place.ReadAll(formula) != pages) {
            state.SkipWithError("the class library did not read every page");
        }
        const double library = SecondsSince(start);
        g_times.Record("library", pages, library);
        start = std::chrono::steady_clock::now();
        const std::size_t rows = place.FetchAll(formula);
        const double dataSet = SecondsSince(start);
        g_times.Record("dataset", pages, dataSet);
        state.SetIterationTime(dataSet);
        g_times.Pair("dataset", pages, dataSet / library);
        if (rows != pages) {
            state.SkipWithError("the data set did not fetch every page");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

void BM_ClassLibraryRead(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    BenchPlace& place = Place(pages);
    CString formula;
    place.FetchAll(formula); // the data set's own selection text
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t rows = place.ReadAll(formula);
        g_times.Record("library", pages, SecondsSince(start));
        if (rows != pages) {
            state.SkipWithError("the class library did not read every page");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
}

BENCHMARK(BM_ClassLibraryRead)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DataSetFetch)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseManualTime();
BENCHMARK(BM_DataSetFetch)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    // The ratio is the median of the paired runs; best times beside it.
    for (std::size_t pages : {10000u, 100000u}) {
        const double dataSet = g_times.Best("dataset", pages);
        const double library = g_times.Best("library", pages);
        const double ratio = g_times.PairedMedian("dataset", pages);
        if (dataSet > 0 && library > 0 && ratio > 0) {
            std::printf("%zu pages: data set %.3f s, class library %.3f s (best), ratio %.2f "
                        "(goal <= 1.5)\n",
                        pages, dataSet, library, ratio);
        }
    }
    const double small = g_times.Best("dataset", 10000);
    const double large = g_times.Best("dataset", 100000);
    if (small > 0 && large > 0) {
        std::printf("data set scaling 10k -> 100k: %.2f times (linear: 10)\n", large / small);
    }
    return 0;
}

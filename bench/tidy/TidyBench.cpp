// What the cleaner adds to libtidy: both clean the same exported page, turn
// about, within one benchmark; the counter "ratio" is the cleaner's time over
// libtidy's and must stay at or below 1.20 on realistic pages.
//
// The XHTML column end to end: a select of the body column of every page of
// a 10,000-page place as XHTML through the driver (the store's export, the
// rich-text object, the cleaner, the pieces), and in the same iteration raw
// libtidy buffer to buffer on the same bodies as the store exports them; the
// driver's time per row over libtidy's per body must stay at or below 1.5
// (the median of the pairs). The cleaner alone and the same select as HTML
// are timed beside them, to show where the road's time goes.
//
// Then a table of realistic, sloppy and pathological bodies, each run once by
// raw libtidy and once by the cleaner in a child process of its own: time,
// peak memory and what came of it. The cleaner's peak stays within its fixed multiple of the
// input (Tidy's budget) and it refuses what raw libtidy spends seconds and
// hundreds of megabytes on.
#include "BenchRun.h"
#include "CachedPlace.h"
#include "DriverPlace.h"
#include "PairedTimes.h"
#include "PeakMemory.h"
#include "TidyCleaner.h"
#include "VXTypes.h"

#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A page as rich-text exports look: tables, fonts, links, images, paragraphs
// left open, native accented characters.
std::string MakePage(size_t targetBytes) {
    // Rows leave P, TD, TR and LI open, so both contenders have repair work to do. Whole rows are
    // added until the target is reached, so the page ends up slightly longer than asked.
    std::string html = "<HTML><HEAD><TITLE>Minutes</TITLE></HEAD><BODY>\n";
    for (int row = 0; html.size() < targetBytes; ++row) {
        // A hex escape takes in every hex digit that follows it, so the character after each \xe9
        // or \xef must not be one of 0-9 or a-f.
        html += "<P><FONT face=\"Arial\" size=2>Meeting note " + std::to_string(row) +
                ": caf\xe9, na\xefve r\xe9sum\xe9 \x80 100 &amp; more</FONT>\n";
        html += "<TABLE border=1 width=\"100%\"><TR><TD width=\"30%\"><B>Owner</B><TD>Jos\xe9"
                "<TR><TD><I>Link</I><TD><A href=\"http://example.invalid/p?id=" +
                std::to_string(row) + "\">page</A></TABLE>\n";
        html += "<UL><LI>first<LI>second <IMG src=\"pic.gif\"><LI><U>third</U></UL>\n";
        html += "<DIV align=center><SPAN style=\"color:#FF0000\">red</SPAN> text<BR>line</DIV>\n";
    }
    return html + "</BODY></HTML>\n";
}

// A page as a word processor saves it: styled list paragraphs with their
// conditional markers, spans with long styles.
std::string MakeWordPage(size_t targetBytes) {
    std::string html = "<html><head><style>p.MsoNormal{margin:0in}</style></head>"
                       "<body lang=EN-US style='tab-interval:.5in'><div class=WordSection1>\n";
    for (int item = 0; html.size() < targetBytes; ++item) {
        html += "<p class=MsoListParagraph style='margin-left:.5in;text-indent:-.25in;"
                "mso-list:l0 level1 lfo1'><![if !supportLists]><span style='font-family:Symbol'>"
                "<span style='mso-list:Ignore'>&middot;<span style='font:7.0pt \"Times New "
                "Roman\"'>&nbsp;&nbsp; </span></span></span><![endif]><span "
                "style='font-size:11.0pt;font-family:\"Calibri\",sans-serif'>Item " +
                std::to_string(item) + " with <b>bold</b> and <i>italic</i> text</span></p>\n";
    }
    return html + "</div></body></html>\n";
}

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// The options of the eleven steps, with diagnostics into `diagnostics`.
void SetRawOptions(TidyDoc doc, TidyBuffer& diagnostics) {
    tidyBufInit(&diagnostics);
    tidySetErrorBuffer(doc, &diagnostics);
    tidyOptSetBool(doc, TidyXhtmlOut, yes);
    tidyOptSetInt(doc, TidyDoctypeMode, TidyDoctypeOmit);
    tidyOptSetValue(doc, TidyAltText, "Sorry, The image cannot be displayed");
    tidyOptSetBool(doc, TidyMark, no);
    tidyOptSetInt(doc, TidyShowErrors, 0);
    tidySetInCharEncoding(doc, "latin1");
}

// The eleven steps straight on libtidy, file to file.
void RawTidy(const std::string& input, const std::string& output) {
    TidyDoc doc = tidyCreate();
    TidyBuffer diagnostics;
    SetRawOptions(doc, diagnostics);
    tidyParseFile(doc, input.c_str());
    tidyOptSetBool(doc, TidyXmlDecl, no);
    tidySetOutCharEncoding(doc, "utf8");
    tidyCleanAndRepair(doc);
    tidyOptSetBool(doc, TidyForceOutput, yes);
    tidySaveFile(doc, output.c_str());
    tidyBufFree(&diagnostics);
    tidyRelease(doc);
}

// The same steps on a buffer: the size of the output, which `xhtml` gets
// when given.
size_t RawTidyText(const std::string& html, std::string* xhtml = nullptr) {
    TidyDoc doc = tidyCreate();
    TidyBuffer diagnostics;
    SetRawOptions(doc, diagnostics);
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(html.data())),
                  static_cast<uint>(html.size()));
    tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    tidyOptSetBool(doc, TidyXmlDecl, no);
    tidySetOutCharEncoding(doc, "utf8");
    tidyCleanAndRepair(doc);
    tidyOptSetBool(doc, TidyForceOutput, yes);
    TidyBuffer output;
    tidyBufInit(&output);
    tidySaveBuffer(doc, &output);
    const size_t size = output.size;
    if (xhtml != nullptr) {
        xhtml->assign(reinterpret_cast<const char*>(output.bp), output.size);
    }
    tidyBufFree(&output);
    tidyBufFree(&diagnostics);
    tidyRelease(doc);
    return size;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_CleanerOverRawTidy(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("tidy_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string input = (dir / "page.htm").string();
    const std::string rawOut = (dir / "raw.htm").string();
    const std::string cleanOut = (dir / "clean.htm").string();
    const size_t size = static_cast<size_t>(state.range(0));
    const bool word = state.range(1) != 0;
    std::ofstream(input, std::ios::binary) << (word ? MakeWordPage(size) : MakePage(size));

    CTidyCleaner cleaner;
    double raw = 0;
    double wrapped = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        RawTidy(input, rawOut);
        auto middle = std::chrono::steady_clock::now();
        if (cleaner.CleanFile(input, cleanOut) != 0) {
            state.SkipWithError(cleaner.GetErrorMessage().c_str());
            break;
        }
        auto end = std::chrono::steady_clock::now();
        raw += Seconds(middle - start);
        wrapped += Seconds(end - middle);
    }
    if (raw > 0) {
        state.counters["raw_ms"] = 1000 * raw / static_cast<double>(state.iterations());
        state.counters["cleaner_ms"] = 1000 * wrapped / static_cast<double>(state.iterations());
        state.counters["ratio"] = wrapped / raw;
        std::printf("tidy cleaner / raw libtidy on a %s page of %lld bytes: %.3f (at most "
                    "1.20)\n",
                    word ? "word processor's" : "exported", static_cast<long long>(state.range(0)),
                    wrapped / raw);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_CleanerOverRawTidy)
    ->Args({100 * 1024, 0})
    ->Args({1024 * 1024, 0})
    ->Args({1024 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

// The pages' bodies, as the store exports them for HTML and XHTML alike,
// served through the driver in the table's order.
constexpr const char* kBodyTable = "Index.All";
constexpr const char* kBodyColumn = "Body";
constexpr std::size_t kBodyPages = 10000;

struct BodyPlace {
    BodyPlace()
        : driver(CachedPlace::Get(kBodyPages, KeyRuns::One)) {
        driver.Open();
        driver.SelectRichText(kBodyTable, kBodyColumn, VX_RICHTEXT_HTML,
                              [this](const std::string& html) { bodies.push_back(html); });
        // The road must serve what libtidy makes of the same body.
        std::string served;
        driver.SelectRichText(kBodyTable, kBodyColumn, VX_RICHTEXT_XHTML,
                              [&served](const std::string& xhtml) {
                                  if (served.empty()) {
                                      served = xhtml;
                                  }
                              });
        std::string expected;
        RawTidyText(bodies.front(), &expected);
        if (served != expected) {
            BenchDie("the driver's XHTML differs from libtidy's on the same body:\n" + served +
                     "\n" + expected);
        }
    }
    DriverPlace driver;
    std::vector<std::string> bodies;
};

PairedTimes g_times;

void BM_XhtmlColumnOverRawTidy(benchmark::State& state) {
    BodyPlace& place = OncePerRun<BodyPlace>(kBodyPages);
    const auto rows = static_cast<double>(place.bodies.size());
    for (auto _ : state) {
        std::size_t servedBytes = 0;
        auto start = std::chrono::steady_clock::now();
        place.driver.SelectRichText(
            kBodyTable, kBodyColumn, VX_RICHTEXT_XHTML,
            [&servedBytes](const std::string& xhtml) { servedBytes += xhtml.size(); });
        const double driver = SecondsSince(start);
        std::size_t tidyBytes = 0;
        start = std::chrono::steady_clock::now();
        for (const std::string& html : place.bodies) {
            tidyBytes += RawTidyText(html);
        }
        const double raw = SecondsSince(start);
        // The cleaner alone on the same bodies.
        CTidyCleaner cleaner;
        std::string xhtml;
        start = std::chrono::steady_clock::now();
        std::size_t cleanedBytes = 0;
        for (const std::string& html : place.bodies) {
            cleanedBytes += cleaner.CleanText(html, xhtml) == 0 ? xhtml.size() : 0;
        }
        g_times.Record("cleaner", kBodyPages, SecondsSince(start));
        // The same road without the cleaner: the bodies as exported.
        start = std::chrono::steady_clock::now();
        place.driver.SelectRichText(
            kBodyTable, kBodyColumn, VX_RICHTEXT_HTML,
            [](const std::string& html) { benchmark::DoNotOptimize(html); });
        g_times.Record("html column", kBodyPages, SecondsSince(start));
        if (servedBytes != tidyBytes || cleanedBytes != tidyBytes) {
            state.SkipWithError("the driver or the cleaner made other XHTML than libtidy");
            break;
        }
        state.SetIterationTime(driver);
        g_times.Record("xhtml column", kBodyPages, driver);
        g_times.Record("libtidy", kBodyPages, raw);
        g_times.Pair("xhtml column", kBodyPages, driver / raw);
    }
    state.counters["row_us"] = 1e6 * g_times.Best("xhtml column", kBodyPages) / rows;
    state.counters["libtidy_us"] = 1e6 * g_times.Best("libtidy", kBodyPages) / rows;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rows));
}
BENCHMARK(BM_XhtmlColumnOverRawTidy)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

void PrintXhtmlColumn() {
    const double ratio = g_times.PairedMedian("xhtml column", kBodyPages);
    if (ratio <= 0) {
        return;
    }
    std::printf("XHTML column per row / raw libtidy buffer to buffer per body, %zu pages: %.2f "
                "(at most 1.5); best %.1f us a row, libtidy %.1f us a body; of the road: the "
                "cleaner alone %.1f us a body, the same select as HTML (no cleaner) %.1f us a "
                "row\n",
                kBodyPages, ratio, 1e6 * g_times.Best("xhtml column", kBodyPages) / kBodyPages,
                1e6 * g_times.Best("libtidy", kBodyPages) / kBodyPages,
                1e6 * g_times.Best("cleaner", kBodyPages) / kBodyPages,
                1e6 * g_times.Best("html column", kBodyPages) / kBodyPages);
}

struct Body {
    const char* name;
    std::string html;
    bool raw; // raw libtidy is run on it too
};

std::vector<Body> Bodies() {
    const std::string style = " style=\"color:red;" + std::string(990, 'x') + "\"";
    const std::string longStyle = " style=\"" + std::string(20000, 'y') + "\"";
    std::string attributes;
    for (int i = 0; i < 16000; ++i) {
        attributes += " a" + std::to_string(i) + "=1";
    }
    return {
        {"exported page, 100 KB", MakePage(100 * 1024), true},
        {"exported page, 1 MB", MakePage(1024 * 1024), true},
        {"exported page, 4 MB", MakePage(4 * 1024 * 1024 - 4096), true},
        {"word processor's page, 1 MB", MakeWordPage(1024 * 1024), true},
        {"250 list items, each an unclosed <b>", "<ul>" + Repeat("<li><b>item", 250) + "</ul>",
         true},
        {"250 table rows, each an unclosed <font>",
         "<table>" + Repeat("<tr><td><font color=red>cell", 250) + "</table>", true},
        {"1 MB of one-letter paragraphs, each an unclosed <b>", Repeat("<p><b>x", 262144), true},
        {"200 fonts with 1,000-byte styles over 600 <p>",
         Repeat("<font" + style + ">", 200) + Repeat("<p>x", 600), true},
        {"150 fonts with 1,000-byte styles over 600 <p>",
         Repeat("<font" + style + ">", 150) + Repeat("<p>x", 600), true},
        {"a font with a 20 KB style over 10,000 <p>",
         "<font" + longStyle + ">" + Repeat("<p>x", 10000), true},
        {"a font with a 20 KB style over 5,000 blocks",
         "<font" + longStyle + ">" + Repeat("<div>x</div>", 5000), true},
        {"150 short-attribute fonts over 2,000 <p>",
         Repeat("<font color=red>", 150) + Repeat("<p>x", 2000), true},
        {"one element with 16,000 attributes", "<p" + attributes + ">x", true},
        {"one element with 100,000 attributes", "<p" + Repeat(" a", 100000) + ">x", false},
        {"4 MB of stray end tags", Repeat("</b>", 1024 * 1024 - 1024), true},
        {"1 MB of <p>, each with 64 repeated attributes",
         Repeat("<p" + Repeat(" a", 64) + ">x", 1024 * 1024 / 132), true},
    };
}

// Each body once through raw libtidy and once through the cleaner.
void PrintBodies() {
    std::printf("\n%-52s %9s | %-22s | %-22s %6s | %s\n", "body", "bytes", "raw libtidy", "cleaner",
                "peak/", "cleaner's result");
    std::printf("%-52s %9s | %10s %11s | %10s %11s %6s |\n", "", "", "ms", "peak MB", "ms",
                "peak MB", "input");
    for (const Body& body : Bodies()) {
        MeasuredRun raw;
        if (body.raw) {
            raw = MeasureInChild(
                [&body] { return std::to_string(RawTidyText(body.html)) + " bytes out"; });
        }
        MeasuredRun ours = MeasureInChild([&body] {
            CTidyCleaner cleaner;
            std::string xhtml;
            if (cleaner.CleanText(body.html, xhtml) != 0) {
                return cleaner.GetErrorMessage();
            }
            return std::to_string(xhtml.size()) + " bytes out";
        });
        char rawColumns[64] = "         (not run: seconds)";
        if (raw.ran) {
            std::snprintf(rawColumns, sizeof rawColumns, "%10.1f %11.1f", raw.milliseconds,
                          raw.peakMegabytes);
        }
        std::printf("%-52s %9zu | %s | %10.1f %11.1f %6.1f | %s%s%s\n", body.name, body.html.size(),
                    rawColumns, ours.milliseconds, ours.peakMegabytes,
                    ours.peakMegabytes * 1024 * 1024 / static_cast<double>(body.html.size()),
                    ours.note.c_str(), raw.ran ? "; raw: " : "", raw.note.c_str());
    }
    const CTidyCleaner::Limits limits;
    std::printf("cleaner's bound: Tidy's memory at most %zu times the input plus %zu bytes, %zu "
                "allocations\n",
                limits.maxMemoryFactor, limits.memorySlackBytes, limits.maxAllocations);
}

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv)) {
        return 1;
    }
    PrintXhtmlColumn();
    PrintBodies();
    return 0;
}

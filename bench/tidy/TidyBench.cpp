// What the cleaner adds to libtidy: both clean the same exported page, turn
// about, within one benchmark; the counter "ratio" is the cleaner's time over
// libtidy's and must stay at or below 1.20.
#include "TidyCleaner.h"

#include <benchmark/benchmark.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

// The eleven steps straight on libtidy, file to file.
void RawTidy(const std::string& input, const std::string& output) {
    TidyDoc doc = tidyCreate();
    TidyBuffer diagnostics;
    tidyBufInit(&diagnostics);
    // Attached before the parse; otherwise libtidy would write its messages to stderr, and that
    // output would be timed too.
    tidySetErrorBuffer(doc, &diagnostics);
    tidyOptSetBool(doc, TidyXhtmlOut, yes);
    tidyOptSetInt(doc, TidyDoctypeMode, TidyDoctypeOmit);
    tidyOptSetValue(doc, TidyAltText, "Sorry, The image cannot be displayed");
    tidyOptSetBool(doc, TidyMark, no);
    tidyOptSetInt(doc, TidyShowErrors, 0);
    tidySetInCharEncoding(doc, "latin1");
    tidyParseFile(doc, input.c_str());
    tidyOptSetBool(doc, TidyXmlDecl, no);
    tidySetOutCharEncoding(doc, "utf8");
    tidyCleanAndRepair(doc);
    // Without forced output libtidy saves nothing for a page in which it found errors.
    tidyOptSetBool(doc, TidyForceOutput, yes);
    tidySaveFile(doc, output.c_str());
    tidyBufFree(&diagnostics);
    tidyRelease(doc);
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_CleanerOverRawTidy(benchmark::State& state) {
    // The process id keeps two benchmark processes running at once out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("tidy_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string input = (dir / "page.htm").string();
    const std::string rawOut = (dir / "raw.htm").string();
    const std::string cleanOut = (dir / "clean.htm").string();
    // The temporary stream is destroyed at the end of this statement, so the page is flushed and
    // closed before the first timed read.
    std::ofstream(input, std::ios::binary) << MakePage(static_cast<size_t>(state.range(0)));

    // Built once outside the loop, so its construction is not part of the measured time.
    CTidyCleaner cleaner;
    double raw = 0;
    double wrapped = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        RawTidy(input, rawOut);
        // One clock reading ends the raw half and starts the cleaner's half, leaving no untimed
        // gap between them.
        auto middle = std::chrono::steady_clock::now();
        if (cleaner.CleanFile(input, cleanOut) != 0) {
            state.SkipWithError(cleaner.GetErrorMessage().c_str());
            break;
        }
        auto end = std::chrono::steady_clock::now();
        raw += Seconds(middle - start);
        wrapped += Seconds(end - middle);
    }
    // A cleaner failure in the first iteration leaves before anything is added, so raw is still 0
    // and must not be divided by.
    if (raw > 0) {
        state.counters["raw_ms"] = 1000 * raw / static_cast<double>(state.iterations());
        state.counters["cleaner_ms"] = 1000 * wrapped / static_cast<double>(state.iterations());
        // Both sums cover the same iterations, so the count cancels out: 0.55 s over 0.50 s gives
        // 1.10.
        state.counters["ratio"] = wrapped / raw;
        std::printf("tidy cleaner / raw libtidy on %lld bytes: %.3f (at most 1.20)\n",
                    static_cast<long long>(state.range(0)), wrapped / raw);
    }
    // Counts the nominal size once per iteration, although each iteration cleans the page twice;
    // the reported throughput is that of the pair.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_CleanerOverRawTidy)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

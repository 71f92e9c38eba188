// Times both rich-text converters on generated documents of about 100 KB and
// 1 MB and prints, per converter, the 1 MB time over the 100 KB time: a
// converter linear in its input gives about 10. The bare libxml2 parse of the
// same HTML is measured alongside: the HTML side cannot scale better than it.

#include "HtmlToRtfConverter.h"
#include "RtfToHtmlConverter.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Mixed content: paragraphs with formatting, links, characters outside ASCII,
// lists and a table row now and then, so every path of the converters runs.
std::string MakeHtml(size_t size) {
    std::string html = "<html><head><title>Bench</title></head><body>\n";
    for (int i = 0; html.size() < size; ++i) {
        html += "<p align=\"center\">Paragraph " + std::to_string(i) +
                " with <b>bold</b>, <i>italic</i>, <font face=\"Arial\" color=\"#336699\" "
                "size=\"4\">coloured text</font>, caf\xe9 \x80 &#20013; and a <a "
                "href=\"http://example.com/" +
                std::to_string(i) + "\">link</a>.</p>\n";
        if (i % 10 == 0) {
            html += "<ul><li>first</li><li>second</li></ul><table border=\"1\"><tr><td "
                    "width=\"100\">cell</td><td>other <b>cell</b></td></tr></table>\n";
        }
    }
    return html + "</body></html>\n";
}

HtmlToRtfOptions AllOptions() {
    HtmlToRtfOptions options;
    options.PreserveFontFace = options.PreserveFontSize = options.PreserveFontColor = true;
    options.PreserveTables = options.PreserveAlignment = options.PreserveHyperlinks = true;
    options.PreserveTableWidth = true;
    return options;
}

std::string MakeRtf(size_t size) {
    std::string rtf;
    CHtmlToRtfConverter converter(AllOptions());
    converter.Convert(MakeHtml(size), rtf);
    return rtf;
}

void ParseOnly(const std::string& html) {
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_NONET | HTML_PARSE_COMPACT);
    xmlFreeDoc(document);
}

void BM_LibxmlParse(benchmark::State& state) {
    std::string html = MakeHtml(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ParseOnly(html);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

void BM_HtmlToRtf(benchmark::State& state) {
    std::string html = MakeHtml(static_cast<size_t>(state.range(0)));
    CHtmlToRtfConverter converter(AllOptions());
    std::string rtf;
    for (auto _ : state) {
        converter.Convert(html, rtf);
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

void BM_RtfToHtml(benchmark::State& state) {
    std::string rtf = MakeRtf(static_cast<size_t>(state.range(0)));
    CRtfToHtmlConverter converter;
    std::string html;
    for (auto _ : state) {
        converter.Convert(rtf, html);
        benchmark::DoNotOptimize(html.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}

BENCHMARK(BM_LibxmlParse)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToRtf)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfToHtml)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// Best of at least five runs and half a second, so that a run slowed by other
// work on the machine does not skew the ratio.
template <typename Convert>
double BestSeconds(const std::string& input, Convert convert) {
    double best = 1e9;
    double total = 0;
    for (int run = 0; run < 5 || total < 0.5; ++run) {
        auto start = std::chrono::steady_clock::now();
        convert(input);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        total += elapsed.count();
    }
    return best;
}

void PrintRatios() {
    auto toRtf = [](const std::string& html) {
        std::string rtf;
        CHtmlToRtfConverter(AllOptions()).Convert(html, rtf);
    };
    auto toHtml = [](const std::string& rtf) {
        std::string html;
        CRtfToHtmlConverter().Convert(rtf, html);
    };
    double htmlSmall = BestSeconds(MakeHtml(100 * 1024), toRtf);
    double htmlLarge = BestSeconds(MakeHtml(1024 * 1024), toRtf);
    double parseSmall = BestSeconds(MakeHtml(100 * 1024), ParseOnly);
    double parseLarge = BestSeconds(MakeHtml(1024 * 1024), ParseOnly);
    double rtfSmall = BestSeconds(MakeRtf(100 * 1024), toHtml);
    double rtfLarge = BestSeconds(MakeRtf(1024 * 1024), toHtml);
    std::printf("HTML to RTF: 100 KB %.2f ms, 1 MB %.2f ms, ratio 1 MB/100 KB %.1f (linear: ~10)\n",
                htmlSmall * 1e3, htmlLarge * 1e3, htmlLarge / htmlSmall);
    std::printf("libxml2 parse alone: 100 KB %.2f ms, 1 MB %.2f ms, ratio %.1f; HTML to RTF "
                "takes %.2f times the bare parse at 1 MB\n",
                parseSmall * 1e3, parseLarge * 1e3, parseLarge / parseSmall,
                htmlLarge / parseLarge);
    std::printf("RTF to HTML: 100 KB %.2f ms, 1 MB %.2f ms, ratio 1 MB/100 KB %.1f (linear: ~10)\n",
                rtfSmall * 1e3, rtfLarge * 1e3, rtfLarge / rtfSmall);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}

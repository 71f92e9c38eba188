// Times both rich-text converters on generated documents from 100 KB to 4 MB
// and prints, per converter, the time per megabyte at each size: a converter
// linear in its input keeps it. The bare libxml2 parse of the same HTML is
// measured alongside: the HTML side cannot scale better than it. Then the
// bodies that were quadratic (tens of thousands of font faces or colours, an
// element with tens of thousands of attributes), each run once by the
// converter and once by the bare parse in a child process of its own, with
// time and peak memory.

#include "HtmlToRtfConverter.h"
#include "PeakMemory.h"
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

BENCHMARK(BM_LibxmlParse)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToRtf)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfToHtml)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);

// Best of at least three runs and half a second, so that a run slowed by
// other work on the machine does not skew the ratio.
template <typename Convert>
double BestSeconds(const std::string& input, Convert convert) {
    double best = 1e9;
    double total = 0;
    for (int run = 0; run < 3 || total < 0.5; ++run) {
        auto start = std::chrono::steady_clock::now();
        convert(input);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        total += elapsed.count();
    }
    return best;
}

std::string ToRtf(const std::string& html) {
    std::string rtf;
    if (!CHtmlToRtfConverter(AllOptions()).Convert(html, rtf)) {
        return "failed";
    }
    return std::to_string(rtf.size()) + " bytes of RTF";
}

void PrintLinearity() {
    const size_t sizes[] = {100 * 1024, 1024 * 1024, 4 * 1024 * 1024};
    struct Road {
        const char* name;
        std::string (*make)(size_t);
        void (*convert)(const std::string&);
    };
    const Road roads[] = {
        {"HTML to RTF", MakeHtml, [](const std::string& html) { ToRtf(html); }},
        {"libxml2 parse alone", MakeHtml, ParseOnly},
        {"RTF to HTML", MakeRtf,
         [](const std::string& rtf) {
             std::string html;
             CRtfToHtmlConverter().Convert(rtf, html);
         }},
    };
    std::printf("\n%-22s %14s %14s %14s %s\n", "ms per MB", "100 KB", "1 MB", "4 MB",
                "4 MB over 100 KB (linear: 1)");
    for (const Road& road : roads) {
        double perMegabyte[3];
        for (int i = 0; i < 3; ++i) {
            const std::string input = road.make(sizes[i]);
            perMegabyte[i] = BestSeconds(input, road.convert) * 1e3 /
                             (static_cast<double>(input.size()) / (1024 * 1024));
        }
        std::printf("%-22s %14.2f %14.2f %14.2f %.2f\n", road.name, perMegabyte[0], perMegabyte[1],
                    perMegabyte[2], perMegabyte[2] / perMegabyte[0]);
    }
}

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Bodies that were quadratic, beside the bare parse of the same HTML.
void PrintBodies() {
    std::string faces;
    std::string colors;
    for (int i = 0; i < 40000; ++i) {
        char color[8];
        std::snprintf(color, sizeof color, "#%06x", i);
        faces += "<font face=\"Face" + std::to_string(i) + "\">x</font>";
        colors += "<font color=\"" + std::string(color) + "\">x</font>";
    }
    std::string attributes;
    for (int i = 0; i < 30000; ++i) {
        attributes += " a" + std::to_string(i) + "=\"v\"";
    }
    struct Body {
        const char* name;
        std::string html;
    };
    const Body bodies[] = {
        {"realistic body, 1 MB", MakeHtml(1024 * 1024)},
        {"40,000 font faces", faces},
        {"40,000 colours", colors},
        {"one <p> with 30,000 attributes", "<p" + attributes + ">words</p>"},
        {"one <p> with 100,000 repeated attributes", "<p" + Repeat(" a", 100000) + ">words</p>"},
        {"Word conditional list markers, 1 MB",
         Repeat("<p><![if !supportLists]><span>1.<span>&nbsp; </span></span><![endif]>Item "
                "<![CDATA[a < b]]> &#xZZ; &#99999999;</p>\n",
                1024 * 1024 / 110)},
    };
    std::printf("\n%-38s %9s | %-22s | %-22s | %s\n", "HTML to RTF", "bytes", "converter",
                "bare libxml2 parse", "converter's result");
    std::printf("%-38s %9s | %10s %11s | %10s %11s |\n", "", "", "ms", "peak MB", "ms", "peak MB");
    for (const Body& body : bodies) {
        MeasuredRun ours = MeasureInChild([&body] { return ToRtf(body.html); });
        MeasuredRun parse = MeasureInChild([&body] {
            ParseOnly(body.html);
            return std::string("parsed");
        });
        std::printf("%-38s %9zu | %10.1f %11.1f | %10.1f %11.1f | %s\n", body.name,
                    body.html.size(), ours.milliseconds, ours.peakMegabytes, parse.milliseconds,
                    parse.peakMegabytes, ours.note.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintLinearity();
    PrintBodies();
    return 0;
}

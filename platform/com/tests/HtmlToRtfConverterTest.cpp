/*
 * Runs small HTML texts and stored fixtures through CHtmlToRtfConverter and checks the RTF in up
 * to four ways: by searching it for exact fragments, by opening it in unrtf, by opening it in
 * LibreOffice where present, and by reading it back with CRtfToHtmlConverter. Nearly every test
 * goes through ToRtf, which makes a new converter per call, so no state passes from one conversion
 * to the next; tests that expect a refusal build their own converter and look at its error text.
 * Expected fragments spell out braces, line ends and the order of control words, so a change to
 * the converter's layout shows up here even where a reader would display the same document.
 */
#include "HtmlToRtfConverter.h"
#include "RtfTestSupport.h"
#include "RtfToHtmlConverter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Assigns each flag the same value explicitly, so a case built with false does not depend on the
// defaults of the options. A new option has to be added here too, or the fixture runs leave it at
// its default.
HtmlToRtfOptions AllOptions(bool on) {
    HtmlToRtfOptions options;
    options.PreserveFontFace = on;
    options.PreserveFontSize = on;
    options.PreserveFontColor = on;
    options.PreserveTables = on;
    options.PreserveAlignment = on;
    options.PreserveHyperlinks = on;
    options.PreserveTableWidth = on;
    return options;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Uses EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
// function returning a string. A failed conversion is therefore recorded and the test goes on with
// whatever rtf holds, so the checks after the call may fail as well; the first message, with the
// converter's error text, is the one to read.
std::string ToRtf(const std::string& html, const HtmlToRtfOptions& options = AllOptions(true)) {
    CHtmlToRtfConverter converter(options);
    std::string rtf;
    EXPECT_TRUE(converter.Convert(html, rtf)) << converter.GetErrorText();
    return rtf;
}

// Each fixture's RTF opens in a real RTF reader without complaint and shows the
// fixture's text, whatever the options say.
class HtmlToRtfFixture : public testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(HtmlToRtfFixture, UnrtfShowsTheHtmlText) {
    const std::string name = std::get<0>(GetParam());
    // Cuts at the last dot, so fragment.txt is paired with fragment.expected.txt just as
    // basic.html is with basic.expected.txt.
    const std::string base = name.substr(0, name.rfind('.'));
    CRtfTempDir dir;
    std::string rtf = ToRtf(RtfReadFile(RtfFixturePath(name)), AllOptions(std::get<1>(GetParam())));
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for the prefix.
    ASSERT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    RtfWriteFile(dir.Path("out.rtf"), rtf);
    std::string html;
    std::string errors;
    ASSERT_EQ(RtfRunUnrtf(dir.Path("out.rtf"), html, errors), 0);
    // An exit status of 0 is not enough: unrtf must also have reported nothing, since a reader can
    // complain about a construct and still finish. The RTF is printed on failure because the
    // temporary file is not meant to be looked up afterwards.
    EXPECT_EQ(errors, "") << rtf;
    std::string expected = RtfCollapseSpace(RtfReadFile(RtfFixturePath(base + ".expected.txt")));
    EXPECT_EQ(RtfHtmlText(html, "UTF-8"), expected) << rtf;
}

// Twelve fixtures, each with all options on and all off, make 24 tests. The expected text is the
// same for both settings, because options may change the formatting and not the words.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HtmlToRtfFixture,
    testing::Combine(testing::Values("basic.html", "formatting.html", "charset.html", "lists.html",
                                     "table.html", "links.html", "fonts.html", "images.html",
                                     "broken.html", "empty-body.html", "fragment.txt", "word.html"),
                     testing::Bool()),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a parameter name, so the extension
        // and the hyphens go: empty-body.html with true becomes emptybody_AllKept. Names must also
        // stay distinct, so two fixtures that differ just in extension or hyphens would clash.
        std::string name = std::get<0>(info.param);
        name = name.substr(0, name.rfind('.'));
        std::erase(name, '-');
        return name + (std::get<1>(info.param) ? "_AllKept" : "_NoneKept");
    });

// Each property turns one kind of markup on; off, the RTF carries only the text.
struct PropertyCase {
    const char* name;
    // A pointer to member lets the table say which flag a case turns on, so one test body serves
    // every property.
    bool HtmlToRtfOptions::*property;
    const char* html;
    // Must appear with the property set and be absent with default options, so it has to contain
    // something the property alone produces, not plain text.
    const char* whenOn;
    // Looked for in the RTF made with default options, to show that dropping the markup keeps the
    // words.
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PropertyCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const PropertyCase& c, std::ostream* out) {
    *out << c.name;
}

class HtmlToRtfProperty : public testing::TestWithParam<PropertyCase> {};

// Turns on one property and leaves the others at their defaults, then converts the same HTML with
// all defaults. The second half relies on every default being off: a property that defaulted to on
// would put its markup into the RTF that must not have it.
TEST_P(HtmlToRtfProperty, KeepsItsMarkupOnlyWhenSet) {
    const PropertyCase& c = GetParam();
    HtmlToRtfOptions options;
    // Member access binds tighter than the pointer-to-member operator, so this reads as
    // options.*(c.property).
    options.*c.property = true;
    std::string on = ToRtf(c.html, options);
    EXPECT_NE(on.find(c.whenOn), std::string::npos) << on;
    std::string off = ToRtf(c.html, HtmlToRtfOptions());
    EXPECT_EQ(off.find(c.whenOn), std::string::npos) << off;
    EXPECT_NE(off.find(c.text), std::string::npos) << off;
}

// RTF sizes are in half points: 9pt becomes \fs18, and font size 5 is expected as \fs36, that is
// 18pt. The colour #FF8000 splits into 255, 128 and 0. The colour table opens with an empty entry,
// so the first real colour is \cf1. Of a list of faces the first one, Verdana, gets the font
// entry. In the bookmark case the RTF holds two backslashes before the l, because the field switch
// is itself a backslash that RTF text must escape.
INSTANTIATE_TEST_SUITE_P(
    Properties, HtmlToRtfProperty,
    testing::Values(
        PropertyCase{"FontFace", &HtmlToRtfOptions::PreserveFontFace,
                     "<p><font face=\"Verdana, Arial\">face</font></p>",
                     "{\\f1\\fswiss\\fcharset0 Verdana;}", "face"},
        PropertyCase{"FontFaceFromStyle", &HtmlToRtfOptions::PreserveFontFace,
                     "<p style=\"font-family: 'Courier New'\">mono</p>", "{\\f1 mono}", "mono"},
        PropertyCase{"FontSize", &HtmlToRtfOptions::PreserveFontSize,
                     "<p><font size=\"5\">big</font></p>", "{\\fs36 big}", "big"},
        PropertyCase{"FontSizeFromStyle", &HtmlToRtfOptions::PreserveFontSize,
                     "<p style=\"font-size:9pt\">small</p>", "{\\fs18 small}", "small"},
        PropertyCase{"HeadingSize", &HtmlToRtfOptions::PreserveFontSize, "<h1>Title</h1>",
                     "{\\b\\fs48 Title}", "Title"},
        PropertyCase{"FontColor", &HtmlToRtfOptions::PreserveFontColor,
                     "<p><font color=\"#FF8000\">orange</font></p>",
                     "{\\colortbl;\\red255\\green128\\blue0;}", "orange"},
        PropertyCase{"FontColorFromStyle", &HtmlToRtfOptions::PreserveFontColor,
                     "<p style=\"color: rgb(0, 0, 255)\">blue</p>", "{\\cf1 blue}", "blue"},
        PropertyCase{"Tables", &HtmlToRtfOptions::PreserveTables,
                     "<table><tr><td>a</td><td>b</td></tr></table>", "\\intbl{a}\\cell", "{b}"},
        PropertyCase{"Alignment", &HtmlToRtfOptions::PreserveAlignment,
                     "<p align=\"center\">middle</p>", "\\pard\\qc{middle}", "middle"},
        PropertyCase{"AlignmentFromStyle", &HtmlToRtfOptions::PreserveAlignment,
                     "<div style=\"text-align:right\"><p>right</p></div>", "\\pard\\qr{right}",
                     "right"},
        PropertyCase{
            "Hyperlinks", &HtmlToRtfOptions::PreserveHyperlinks,
            "<p><a href=\"http://example.com/x\">site</a></p>",
            "{\\field{\\*\\fldinst{ HYPERLINK \"http://example.com/x\" }}{\\fldrslt {site}}}",
            "{site}"},
        PropertyCase{"BookmarkLink", &HtmlToRtfOptions::PreserveHyperlinks,
                     "<p><a href=\"#part2\">down</a></p>", "HYPERLINK \\\\l \"part2\"", "{down}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlToRtfTableWidth, CellWidthsFollowTheHtmlOnlyWhenKept) {
    const char* html = "<table width=\"600\"><tr><td width=\"25%\">a</td><td width=\"300\">b</td>"
                       "<td>c</td></tr></table>";
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    std::string equal = ToRtf(html, options);
    // \cellx gives the right edge of a cell, not its width. With widths not kept, the three
    // columns share 9360 twips equally at 3120 each, so the edges are 3120, 6240 and 9360 whatever
    // the HTML asked for.
    EXPECT_NE(equal.find("\\cellx3120"), std::string::npos) << equal;
    EXPECT_NE(equal.find("\\cellx6240"), std::string::npos) << equal;
    EXPECT_NE(equal.find("\\cellx9360"), std::string::npos) << equal;
    options.PreserveTableWidth = true;
    // 600 px = 9000 twips: 25 % is 2250, 300 px is 4500, the rest 2250.
    std::string kept = ToRtf(html, options);
    // The edges are running sums of the widths: 2250, then 2250 + 4500 = 6750, then 6750 + 2250 =
    // 9000.
    EXPECT_NE(kept.find("\\cellx2250"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\\cellx6750"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\\cellx9000"), std::string::npos) << kept;
}

// The spanning cell counts as two of three columns, so its edge lies at 2 x 3120 = 6240 and the
// next cell ends at 9360. Counting cells instead of columns would put the first edge at 4680.
TEST(HtmlToRtfTableWidth, ColumnSpanTakesTheWidthOfItsColumns) {
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    std::string rtf =
        ToRtf("<table><tr><td colspan=\"2\">wide</td><td>narrow</td></tr></table>", options);
    EXPECT_NE(rtf.find("\\cellx6240"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\cellx9360"), std::string::npos) << rtf;
}

// Text or a break directly inside a row has no place in an RTF row, so that row gives up its cells
// and its pieces become paragraphs in document order: a, junk, b. The damage stays within the row;
// the ones before and after it are still written with \intbl and \row.
TEST(HtmlToRtfTableWidth, ContentBetweenCellsTurnsTheRowIntoParagraphs) {
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    std::string rtf = ToRtf("<table><tr><td>ok</td></tr><tr><br><td>a</td>junk<td>b</td></tr>"
                            "<tr><td>last</td></tr></table>",
                            options);
    EXPECT_NE(rtf.find("\\pard\\intbl{ok}\\cell\n\\row"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\pard{a}\\par\n\\pard{junk}\\par\n\\pard{b}\\par"), std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\pard\\intbl{last}\\cell\n\\row"), std::string::npos) << rtf;
}

// The definitions of an RTF document's rows: per row, each cell's merge word
// ("" , "clvmgf" or "clvmrg") and right boundary, in order.
std::vector<std::vector<std::string>> RowDefinitions(const std::string& rtf) {
    std::vector<std::vector<std::string>> rows;
    for (size_t at = rtf.find("\\trowd"); at != std::string::npos;
         at = rtf.find("\\trowd", at + 1)) {
        // A definition runs from \trowd to the end of its line, so this depends on the converter
        // breaking the line after the last \cellx. Without a line end the length is huge and
        // substr stops at the end of the text.
        const std::string definition = rtf.substr(at, rtf.find('\n', at) - at);
        std::vector<std::string> cells;
        std::string merge;
        // Steps from backslash to backslash, which visits the control words in order. For a
        // definition holding \clvmgf\cellx3120\cellx6240 the result is clvmgf3120 and 6240.
        for (size_t word = definition.find('\\'); word != std::string::npos;
             word = definition.find('\\', word + 1)) {
            if (definition.compare(word, 7, "\\clvmgf") == 0 ||
                definition.compare(word, 7, "\\clvmrg") == 0) {
                // A merge word stands before the \cellx of the cell it belongs to, so it is held
                // until that edge is reached and then cleared; otherwise it would stick to the
                // following cells.
                merge = definition.substr(word + 1, 6);
            } else if (definition.compare(word, 6, "\\cellx") == 0) {
                // For the last word there is no further backslash and end is npos; the length then
                // exceeds what is left and substr takes the rest.
                size_t end = definition.find('\\', word + 1);
                cells.push_back(merge + definition.substr(word + 6, end - word - 6));
                merge.clear();
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

// A cell spanning rows starts a vertical merge; each row below it holds an
// empty cell continuing it, on the same column boundaries, so that the cells
// after it stay under their headers.
TEST(HtmlToRtfTables, RowSpansBecomeVerticalMergesOnOneGrid) {
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    struct Case {
        const char* name;
        const char* html;
        std::vector<std::vector<std::string>> rows;
    };
    // Two columns share 9360 as 4680 each, three as 3120 each. A cell spanning two columns and
    // three rows appears as one edge at 9360 in each of its rows. A column with no cell before a
    // continued one still gets its edge, or the continuation would slide left. A span is cut to
    // the rows really written as table rows: rowspan=5 over two rows merges two, and where the
    // next row is empty or turns into paragraphs nothing is left to merge, so no merge word is
    // written at all.
    const Case cases[] = {
        {"FirstColumn",
         "<table><tr><th>Name<th>Day<th>Room<tr><td rowspan=2>Anna<td>Monday<td>A1"
         "<tr><td>Tuesday<td>B2</table>",
         {{"3120", "6240", "9360"},
          {"clvmgf3120", "6240", "9360"},
          {"clvmrg3120", "6240", "9360"}}},
        {"SpanningColumnsAndRows",
         "<table><tr><td>a<td>b<td>c<tr><td>Ben<td colspan=2 rowspan=3>away<tr><td>Cleo"
         "<tr><td>Dan</table>",
         {{"3120", "6240", "9360"},
          {"3120", "clvmgf9360"},
          {"3120", "clvmrg9360"},
          {"3120", "clvmrg9360"}}},
        {"GapBeforeAContinuedCell",
         "<table><tr><td>a<td>b<td rowspan=2>c<tr><td>d</table>",
         {{"3120", "6240", "clvmgf9360"}, {"3120", "6240", "clvmrg9360"}}},
        {"RowWithoutCellsIsNotWritten",
         "<table><tr><td>a<td rowspan=2>b<tr></tr><tr><td>c<td>d</table>",
         {{"4680", "9360"}, {"4680", "9360"}}},
        {"MiddleColumnWithCellsAfter",
         "<table><tr><td>a<td rowspan=2>b<td>c<tr><td>d<td>e</table>",
         {{"3120", "clvmgf6240", "9360"}, {"3120", "clvmrg6240", "9360"}}},
        {"SpanPastTheLastRow",
         "<table><tr><td rowspan=5>a<td>b<tr><td>c</table>",
         {{"clvmgf4680", "9360"}, {"clvmrg4680", "9360"}}},
        {"RowOfParagraphsEndsTheSpan",
         "<table><tr><td rowspan=3>a<td>b<tr>junk<td>c<tr><td>d<td>e</table>",
         {{"4680", "9360"}, {"4680", "9360"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rtf = ToRtf(c.html, options);
        EXPECT_EQ(RowDefinitions(rtf), c.rows) << rtf;
    }
    // Cells land in the right column: the continued row's first RTF cell is
    // empty, the next ones hold the row's own cells.
    std::string rtf = ToRtf(cases[0].html, options);
    EXPECT_NE(rtf.find("\\pard\\intbl\\cell\n\\pard\\intbl{Tuesday}\\cell\n\\pard\\intbl{B2}"
                       "\\cell\n\\row"),
              std::string::npos)
        << rtf;
}

// Characters reach the RTF as escapes a reader of the native code page decodes.
TEST(HtmlToRtfText, CharactersAreEscapedForTheCodePage) {
    struct Case {
        const char* html;
        const char* rtf;
    };
    const Case cases[] = {
        {"<p>a{b}c\\d</p>", "{a\\{b\\}c\\\\d}"},
        {"<p>caf\xe9</p>", "{caf\\'e9}"},
        {"<p>\x80 and &euro;</p>", "{\\'80 and \\'80}"},
        {"<p>&#20013;</p>", "{\\u20013\\'3f}"},
        {"<p>&#xFFFD;</p>", "{\\u-3\\'3f}"},
        {"<p>&#x1F600;</p>", "{\\u-10179\\'3f\\u-8704\\'3f}"},
        {"<p>a&nbsp;b</p>", "{a\\~b}"},
        {"<p>  spaced \n\t out  </p>", "{spaced out}"},
        {"<pre>a\tb\n c</pre>", "a\\tab b\\line  c}"},
        {"<p>one<br>two</p>", "{one\\line two}"},
        {"<div>a<br></div><div><br></div>", "\\pard{a}\\par\n\\pard\\line \\par"},
        {"<p>ctrl\x01\x1f char</p>", "{ctrl char}"},
    };
    for (const Case& c : cases) {
        std::string rtf = ToRtf(c.html);
        EXPECT_NE(rtf.find(c.rtf), std::string::npos) << c.html << "\n" << rtf;
    }
}

// Word's conditional markers go and what they enclose stays, as in a
// browser; a CDATA section is text. Neither leaves markup in the RTF.
TEST(HtmlToRtfText, ConditionalMarkersGoAndCdataIsText) {
    struct Case {
        const char* name;
        const char* html;
        const char* rtf;
    };
    // The CDATA text contains a less-than sign, ampersands and a greater-than sign, and all must
    // come out as characters. A section that is not closed loses its y, but the following
    // paragraph survives. The comment case includes \viewkind4 in the expected text to show that
    // nothing from the comment lands ahead of the first paragraph.
    const Case cases[] = {
        {"ListMarker",
         "<p><![if !supportLists]><span>1.<span>&nbsp; </span></span><![endif]>First item</p>",
         "\\pard{1.\\~ First item}\\par"},
        {"PictureMarker", "<p><![if !vml]><img alt=\"Logo\"><![endif]> Signed</p>",
         "\\pard{Logo Signed}\\par"},
        {"MarkersInAComment", "<!--[if gte mso 9]><xml>settings</xml><![endif]--><p>body</p>",
         "\\viewkind4\n\\pard{body}\\par"},
        {"Cdata", "<p>Code: <![CDATA[a < b && c > d]]> done</p>",
         "\\pard{Code: a < b && c > d done}\\par"},
        {"EmptyCdata", "<p>a<![CDATA[]]>b</p>", "\\pard{ab}\\par"},
        {"CdataNeverClosed", "<p>x<![CDATA[y</p><p>z</p>", "\\pard{x}\\par\n\\pard{z}\\par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rtf = ToRtf(c.html);
        EXPECT_NE(rtf.find(c.rtf), std::string::npos) << rtf;
        // Looks for the two-character pairs, since a lone greater-than sign is legitimate text in
        // the CDATA case.
        EXPECT_EQ(rtf.find("<!"), std::string::npos) << rtf;
        EXPECT_EQ(rtf.find("]>"), std::string::npos) << rtf;
    }
}

// Characters outside the code page, each followed right away by another
// character: RTF readers that skip the fallback after \uN in their own way
// keep every one of them.
const char kScripts[] =
    "<p>Greek &#945;&#946;&#947;, Cyrillic &#1055;&#1088;&#1080;: CJK &#20013;&#25991;. Latin "
    "&#337;&#369;s euro &#8364;5 emoji &#x1F600;!</p>";
const char kScriptsText[] = "Greek \u03b1\u03b2\u03b3, Cyrillic \u041f\u0440\u0438: CJK "
                            "\u4e2d\u6587. Latin \u0151\u0171s euro \u20ac5 emoji \U0001F600!";

TEST(HtmlToRtfText, UnrtfKeepsEveryCharacter) {
    CRtfTempDir dir;
    RtfWriteFile(dir.Path("scripts.rtf"), ToRtf(kScripts));
    std::string html;
    std::string errors;
    ASSERT_EQ(RtfRunUnrtf(dir.Path("scripts.rtf"), html, errors), 0) << errors;
    std::string text = RtfHtmlText(html, "UTF-8");
    // unrtf writes the two halves of a character past U+FFFF apart.
    const std::string expected = kScriptsText;
    // Compares the text before the emoji, which is checked on its own below.
    EXPECT_EQ(text.substr(0, text.find(" emoji")), expected.substr(0, expected.find(" emoji")))
        << html;
    // The two numbers are the surrogates D83D and DE00 of U+1F600. The exclamation mark is part of
    // the check: it shows that the character right after the last fallback was not swallowed with
    // it.
    EXPECT_NE(html.find("&#55357;&#56832;!"), std::string::npos) << html;
}

// LibreOffice, where it is installed, reads the RTF with every character, its
// spanned cells merged and its borders only where the HTML gave them.
TEST(HtmlToRtfText, LibreOfficeReadsEveryCharacterAndTheTables) {
    // Skipping reports the test as skipped, so machines without LibreOffice neither fail nor
    // appear to have checked this.
    if (!RtfHaveLibreOffice()) {
        GTEST_SKIP() << "soffice is not installed";
    }
    CRtfTempDir dir;
    RtfWriteFile(dir.Path("scripts.rtf"), ToRtf(kScripts));
    std::string text;
    ASSERT_EQ(RtfRunLibreOffice(dir.Path("scripts.rtf"), "txt:Text", dir.Path("out"), text), 0);
    // A UTF-8 byte order mark of three bytes may open the exported text and is cut off if present.
    // Unlike the unrtf test, the whole text is compared, emoji included.
    EXPECT_EQ(RtfCollapseSpace(text.substr(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0)),
              kScriptsText);

    RtfWriteFile(dir.Path("tables.rtf"),
                 ToRtf("<table border=1><tr><td>Name<td>Day<tr><td rowspan=2>Anna<td>Mon"
                       "<tr><td>Tue</table><table><tr><td>plain</table>"));
    std::string html;
    ASSERT_EQ(RtfRunLibreOffice(dir.Path("tables.rtf"), "html", dir.Path("out"), html), 0);
    // The cell tag in front of a word.
    auto cellOf = [&html](const char* word) {
        // Takes the first occurrence of the word and walks back to the nearest cell tag before it,
        // returning the tag without its closing bracket. If either is missing the result is empty,
        // so the checks below fail with the HTML shown and substr is not called with npos, which
        // would throw.
        const size_t at = html.find(word);
        const size_t cell = html.rfind("<td", at);
        return at == std::string::npos || cell == std::string::npos
                   ? std::string()
                   : html.substr(cell, html.find('>', cell) - cell);
    };
    EXPECT_NE(cellOf("Anna").find("rowspan=\"2\""), std::string::npos) << html;
    EXPECT_NE(cellOf("Anna").find("border: 1px solid"), std::string::npos) << html;
    EXPECT_NE(cellOf("Tue").find("border: 1px solid"), std::string::npos) << html;
    EXPECT_NE(cellOf("plain").find("border: none"), std::string::npos) << html;
}

TEST(HtmlToRtfText, MetaCharsetDoesNotOverrideTheNativeCharacterSet) {
    std::string rtf =
        ToRtf("<html><head><meta charset=\"utf-8\"></head><body><p>\xc3\xa9</p></body></html>");
    // The two bytes would be one é if the meta tag's UTF-8 were honoured, giving \'e9. Each byte
    // is expected as its own character of the native set instead.
    EXPECT_NE(rtf.find("{\\'c3\\'a9}"), std::string::npos) << rtf;
}

TEST(HtmlToRtfText, ListsBecomeIndentedParagraphsWithTheirMarks) {
    // Every list level adds 720 twips of indent, 720 for the outer and 1440 for the inner list,
    // and \fi-360 pulls the first line back so that the mark hangs to the left of the text. Byte
    // 95 is the bullet of the Windows-1252 code page. The inner list starts at 3, so its first
    // mark is 3.
    std::string rtf = ToRtf("<ul><li>a</li><li>b<ol start=\"3\"><li>c</li></ol></li></ul>");
    EXPECT_NE(rtf.find("\\pard\\li720\\fi-360{\\'95\\tab}{a}\\par"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\pard\\li1440\\fi-360{3.\\tab}{c}\\par"), std::string::npos) << rtf;
}

TEST(HtmlToRtfText, OrderedListsNumberAsTheirTypeSays) {
    struct Case {
        const char* html;
        std::vector<std::string> marks;
    };
    // Letters carry on like spreadsheet columns: 26 is Z and 27 is AA. A type on one item changes
    // that item's mark and not the count, hence I, b, III. A type that is no numbering style falls
    // back to digits, and so does 0 in a lettered list, as there is no letter for it.
    const Case cases[] = {
        {"<ol type=a start=5><li>x<li>y</ol>", {"{e.\\tab}", "{f.\\tab}"}},
        {"<ol type=\"A\" start=26><li>x<li>y</ol>", {"{Z.\\tab}", "{AA.\\tab}"}},
        {"<ol type=i start=3><li>x<li>y</ol>", {"{iii.\\tab}", "{iv.\\tab}"}},
        {"<ol type=I><li>x<li type=a>y<li>z</ol>", {"{I.\\tab}", "{b.\\tab}", "{III.\\tab}"}},
        {"<ol type=square start=2><li>x</ol>", {"{2.\\tab}"}},
        {"<ol type=a start=0><li>x</ol>", {"{0.\\tab}"}},
    };
    for (const Case& c : cases) {
        std::string rtf = ToRtf(c.html);
        size_t at = 0;
        for (const std::string& mark : c.marks) {
            // Searching on from the previous mark checks the order as well as the presence. Once a
            // mark is missing, at is npos and the later ones fail too.
            at = rtf.find(mark, at);
            EXPECT_NE(at, std::string::npos) << c.html << " " << mark << "\n" << rtf;
        }
    }
}

// Tables have borders only when the HTML gives them one.
TEST(HtmlToRtfTables, BordersFollowTheBorderAttribute) {
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    struct Case {
        const char* table;
        bool borders;
    };
    // A border attribute with no value or an unreadable one counts as a border; leaving it out or
    // giving 0 does not. The name is matched in any case. A border of 2 is expected with the same
    // \brdrw10 as a border of 1, so the attribute switches borders on and does not set their
    // width.
    const Case cases[] = {
        {"<table>", false},         {"<table border=1>", true},
        {"<table border>", true},   {"<table border=\"0\">", false},
        {"<table BORDER=2>", true}, {"<table border=x>", true},
    };
    for (const Case& c : cases) {
        std::string rtf = ToRtf(std::string(c.table) + "<tr><td>a<td>b</table>", options);
        EXPECT_NE(rtf.find("\\cellx9360"), std::string::npos) << rtf;
        EXPECT_EQ(rtf.find("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs"
                           "\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx4680") != std::string::npos,
                  c.borders)
            << c.table << "\n"
            << rtf;
        // The check above covers the first cell alone; this one makes sure that a table without
        // borders has no border word anywhere in the RTF.
        EXPECT_EQ(rtf.find("brdr") != std::string::npos, c.borders) << c.table;
    }
}

// Numeric character references read as a browser reads them: what is no
// reference stays text, a number no character has is U+FFFD.
TEST(HtmlToRtfText, CharacterReferencesReadAsBrowsersDo) {
    struct Case {
        const char* html;
        const char* rtf;
    };
    // 0, a surrogate such as D800 and anything past 10FFFF become U+FFFD, written as -3. Numbers
    // 128 to 159 are taken as Windows-1252 bytes, so 128 gives the euro's \'80. A missing
    // semicolon, a capital X and leading zeros are all accepted. Decoding happens once: an escaped
    // ampersand followed by #65; stays as text and does not turn into an A.
    const Case cases[] = {
        {"<p>a&#xZZ;b</p>", "{a&#xZZ;b}"},
        {"<p>a&#;b&#q</p>", "{a&#;b&#q}"},
        {"<p>a&#99999999;b</p>", "{a\\u-3\\'3fb}"},
        {"<p>a&#x110000;b&#0;c&#xD800;d</p>", "{a\\u-3\\'3fb\\u-3\\'3fc\\u-3\\'3fd}"},
        {"<p>&#128; &#x9f; &#129;</p>", "{\\'80 \\'9f \\'81}"},
        {"<p>&#65&#x42;&#X43; &#0068;x</p>", "{ABC Dx}"},
        {"<p>&#x1F600;</p>", "{\\u-10179\\'3f\\u-8704\\'3f}"},
        {"<p title=\"&#xZZ;\">&amp;#65;</p>", "{&#65;}"},
    };
    for (const Case& c : cases) {
        std::string rtf = ToRtf(c.html);
        EXPECT_NE(rtf.find(c.rtf), std::string::npos) << c.html << "\n" << rtf;
    }
}

// Our own reader takes the RTF back: the formatting survives both directions.
TEST(HtmlToRtfRoundTrip, OwnReaderKeepsFormattingLinksAndTables) {
    std::string rtf = ToRtf("<p align=\"right\"><b>bold</b> <i>it</i> <u>un</u> <s>st</s> "
                            "<a href=\"http://example.com/\">link</a> &#x1F600;</p>"
                            "<table><tr><td width=\"100\">c1</td><td>c2</td></tr></table>");
    CRtfToHtmlConverter reader;
    std::string html;
    ASSERT_TRUE(reader.Convert(rtf, html)) << reader.GetErrorText();
    // The 100 pixel cell returns as 75pt, at 96 pixels and 72 points to the inch. 128512 is
    // U+1F600 in decimal, which shows that the reader joined the two surrogates again. The second
    // cell is matched without its style, as the HTML gave it no width.
    const char* const expected[] = {"<p style=\"text-align:right\">",
                                    "<b>bold</b>",
                                    "<i>it</i>",
                                    "<u>un</u>",
                                    "<s>st</s>",
                                    "<a href=\"http://example.com/\">link</a>",
                                    "&#128512;",
                                    "<td style=\"width:75pt\">c1</td>",
                                    ">c2</td></tr>"};
    for (const char* part : expected) {
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
    }
}

// A spanned table comes back from our own reader with its spans, every cell
// under its header.
TEST(HtmlToRtfRoundTrip, RowSpansComeBack) {
    HtmlToRtfOptions options;
    options.PreserveTables = true;
    std::string rtf = ToRtf("<table><tr><td>Name<td>Day<td>Room<tr><td rowspan=2>Anna<td>Monday"
                            "<td>A1<tr><td>Tuesday<td>B2</table>",
                            options);
    CRtfToHtmlConverter reader;
    std::string html;
    ASSERT_TRUE(reader.Convert(rtf, html)) << reader.GetErrorText();
    // 3120 twips at 20 to the point are 156pt. The empty cell that continues the merge in the
    // second RTF row must vanish into the rowspan, so that row comes back with two cells.
    EXPECT_NE(html.find("<tr><td rowspan=\"2\" style=\"width:156pt\">Anna</td><td "
                        "style=\"width:156pt\">Monday</td><td style=\"width:156pt\">A1</td></tr>\n"
                        "<tr><td style=\"width:156pt\">Tuesday</td><td "
                        "style=\"width:156pt\">B2</td></tr>"),
              std::string::npos)
        << html;
}

// Broken or hostile HTML: either sound RTF or a clear failure, never a crash.
TEST(HtmlToRtfBadInput, GivesSoundRtfOrAClearFailure) {
    struct Case {
        const char* name;
        std::string html;
        bool converts;
    };
    // Since 131 is odd, 256 steps in a row hit each byte value once, and 4096 steps hit each one
    // 16 times. The junk thus covers every byte and is the same on each run.
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        binary += static_cast<char>((i * 131 + 7) % 256);
    }
    // The explicit length of 10 keeps the zero byte and what follows it; built from the literal
    // alone the string would end at the a. The deep cases open 100000 and 10000 elements and must
    // be refused, the others must convert.
    const Case cases[] = {
        {"DeepDivs", Repeat("<div>", 100000), false},
        {"DeepInline", Repeat("<b><i>", 5000) + "text", false},
        {"BinaryJunk", binary, true},
        {"NulBytes", std::string("<p>a\0b</p>", 10), true},
        {"UnclosedTags", Repeat("<p><b>x<i>y", 200), true},
        {"StrayEndTags", "</td></tr></table></b></a></p>text</li></ul>", true},
        {"HugeNumbers",
         "<font size=\"99999999999\">a</font><table width=\"1e308\"><tr>"
         "<td width=\"-5\" colspan=\"99999999\">b</td></tr></table>"
         "<p style=\"font-size:1e300pt;color:rgb(999,-1,1e9)\">c</p><ol start=\"-99999999999\">"
         "<li>d</li></ol>",
         true},
        {"TruncatedMarkup", "<p>text <a href=\"http://x", true},
        {"ContentBetweenCells",
         "<table><tr><td>ok</td></tr><tr><br><hr><img alt=\"pic\"><ul><li>x</li></ul><td>a</td>"
         "junk<td>b</td></tr></table>",
         true},
        {"ManyCells", "<table><tr>" + Repeat("<td>cell</td>", 100) + "</tr></table>", true},
    };
    CRtfTempDir dir;
    for (const Case& c : cases) {
        CHtmlToRtfConverter converter(AllOptions(true));
        std::string rtf;
        bool ok = converter.Convert(c.html, rtf);
        EXPECT_EQ(ok, c.converts) << c.name;
        // A refusal has to explain itself and leave the output empty. There is then no RTF for the
        // readers, so the loop moves on to the next case.
        if (!ok) {
            EXPECT_NE(converter.GetErrorText(), "") << c.name;
            EXPECT_EQ(rtf, "") << c.name;
            continue;
        }
        RtfWriteFile(dir.Path("bad.rtf"), rtf);
        std::string html;
        std::string errors;
        EXPECT_EQ(RtfRunUnrtf(dir.Path("bad.rtf"), html, errors), 0) << c.name;
        EXPECT_EQ(errors, "") << c.name;
        // The converter's own reader must accept the same RTF, which unrtf's success does not
        // show.
        CRtfToHtmlConverter reader;
        EXPECT_TRUE(reader.Convert(rtf, html)) << c.name << ": " << reader.GetErrorText();
    }
}

// Output stays within a fixed multiple of the input for the markup that
// expands most, so a hostile document cannot make memory grow without bound.
TEST(HtmlToRtfBadInput, OutputGrowsLinearly) {
    const char* const units[] = {"<td>",
                                 "<tr><td>",
                                 "<p>x",
                                 "<b>x</b>y",
                                 "<li>x",
                                 "<a href=#a><p>x</p></a>",
                                 "<font color=red size=7>x</font>"};
    // Each unit is repeated inside an open font element with a 64-character face, so a face
    // written out per run instead of once in the font table would show in the size. For the bare
    // cell tag the input is 80,093 bytes and the limit about 3.2 million, while growth with the
    // square of the 20000 units would run to hundreds of millions. ToRtf also fails the test if
    // the conversion is refused, so an empty result cannot pass unnoticed.
    for (const char* unit : units) {
        std::string html =
            "<table><tr><td><font face=\"" + std::string(64, 'F') + "\">" + Repeat(unit, 20000);
        std::string rtf = ToRtf(html);
        EXPECT_LT(rtf.size(), html.size() * 40) << unit;
    }
}

// An element keeps its first hundred attributes; the rest are dropped before
// parsing, and with them nothing of the text.
TEST(HtmlToRtfBadInput, AnElementKeepsItsFirstHundredAttributes) {
    struct Case {
        const char* name;
        std::string html;
        bool aligned;
    };
    // Names the attributes a0, a1 and so on, all different, so that they count towards the limit
    // and are not merged as duplicates.
    auto junk = [](int count, const char* value) {
        std::string attributes;
        for (int i = 0; i < count; ++i) {
            attributes += " a" + std::to_string(i) + value;
        }
        return attributes;
    };
    // With 99 fillers the align attribute is the hundredth and takes effect; with 100 it is the
    // hundred and first and is dropped. Quoted values that contain brackets must not end the tag
    // early, or their x would turn up as text. A tag that is never closed yields no paragraph, so
    // its align has no effect although it comes first.
    const Case cases[] = {
        {"HundredthKept", "<p" + junk(99, "") + " align=right>words</p>", true},
        {"HundredAndFirstDropped", "<p" + junk(100, "") + " align=right>words</p>", false},
        {"AHundredThousand", "<p" + junk(100000, "") + ">words</p>", false},
        {"QuotedValuesHoldingBrackets",
         "<p align=right" + junk(200, "=\"<b>x</b>\"") + ">words</p>", true},
        {"UnendedTagEndsTheText", "<p align=right" + junk(150, "=1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rtf = ToRtf(c.html);
        EXPECT_EQ(rtf.find("\\qr") != std::string::npos, c.aligned) << rtf;
        if (c.html.find("words") != std::string::npos) {
            EXPECT_NE(rtf.find("{words}"), std::string::npos) << rtf;
        }
        EXPECT_EQ(rtf.find("x}"), std::string::npos) << rtf;
        // Holds for the case with 100000 attributes as well: none of the dropped markup may reach
        // the output.
        EXPECT_LT(rtf.size(), 400u) << rtf;
    }
}

// Tens of thousands of faces and colours: one table entry each, whatever the
// case of the face, and each run names its own.
TEST(HtmlToRtfBadInput, ManyFacesAndColoursKeepOneEntryEach) {
    const int count = 20000;
    std::string html;
    for (int i = 0; i < count; ++i) {
        char color[8];
        // The hash, six hex digits and the terminating zero fill the eight bytes exactly. As i
        // stays below 20000 the digits do not overflow, and each pass gives a new colour.
        std::snprintf(color, sizeof color, "#%06x", i);
        html += "<font face=\"Face" + std::to_string(i) + "\" color=\"" + color + "\">a</font>";
        html += "<font face=\"FACE" + std::to_string(i) + "\">b</font>";
    }
    std::string rtf = ToRtf(html);
    const size_t table = rtf.find("{\\fonttbl");
    const size_t colors = rtf.find("{\\colortbl;");
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(colors, std::string::npos);
    size_t fonts = 0;
    // Starts one past the table's opening because \fonttbl itself begins with the \f being
    // counted. The colour table marks the end, so the count relies on it following the font table;
    // npos also ends the loop, being larger than colors.
    for (size_t at = rtf.find("{\\f", table + 1); at < colors; at = rtf.find("{\\f", at + 1)) {
        ++fonts;
    }
    // The extra entry is the default font \f0, which is why face number i is found at \f followed
    // by i + 1.
    EXPECT_EQ(fonts, static_cast<size_t>(count) + 1);
    for (int i : {0, 1, count / 2, count - 1}) {
        const std::string font = "\\f" + std::to_string(i + 1);
        const std::string color = "\\cf" + std::to_string(i + 1);
        EXPECT_NE(rtf.find("{\\f" + std::to_string(i + 1) + "\\fnil\\fcharset0 Face" +
                           std::to_string(i) + ";}"),
                  std::string::npos)
            << i;
        // The upper-case spelling shares the entry of the first one, whose spelling the font table
        // keeps. For i = 0 the runs are {\f1\cf1 a}{\f1 b}: the second element names no colour, so
        // its run carries none.
        EXPECT_NE(rtf.find("{" + font + color + " a}{" + font + " b}"), std::string::npos) << i;
    }
}

// A target of 3009 characters makes the link fall away while both paragraphs inside it keep their
// text.
TEST(HtmlToRtfBadInput, OverlongLinkTargetsStayText) {
    std::string rtf =
        ToRtf("<a href=\"http://x/" + std::string(3000, 'a') + "\"><p>one</p><p>two</p></a>");
    EXPECT_EQ(rtf.find("HYPERLINK"), std::string::npos);
    EXPECT_NE(rtf.find("{one}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{two}"), std::string::npos) << rtf;
}

// Matches the message word for word, so rewording it in the converter means changing it here as
// well.
TEST(HtmlToRtfBadInput, DeepNestingNamesTheReason) {
    std::string html = Repeat("<span>", 1000);
    CHtmlToRtfConverter converter;
    std::string rtf;
    ASSERT_FALSE(converter.Convert(html, rtf));
    EXPECT_EQ(converter.GetErrorText(), "The HTML text is nested too deeply to convert.");
}

} // namespace

/*
 * Checks the HTML that CRtfToHtmlConverter makes of RTF in three ways: fragments that must or must
 * not occur for fixture files, exact bodies for short inline RTF, and error texts or size bounds
 * for malformed and extreme input. Most tests pass their RTF through ToHtml, which uses a new
 * converter each time, and then through Body, which takes off the document's fixed frame. Expected
 * text is windows-1252 bytes, so an accented letter may stand as one byte such as \xe9, while the
 * euro sign and characters outside that set appear as numeric references.
 */
#include "RtfToHtmlConverter.h"
#include "RtfTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::string ToHtml(const std::string& rtf) {
    CRtfToHtmlConverter converter;
    std::string html;
    // EXPECT does not stop the test, so after a failed conversion the caller still gets `html` and
    // its own comparison reports too.
    EXPECT_TRUE(converter.Convert(rtf, html)) << converter.GetErrorText();
    return html;
}

std::string Body(const std::string& html) {
    size_t start = html.find("<body>\n");
    size_t end = html.find("</body>");
    // Without both tags the whole text is returned, so a failing comparison shows what really came
    // out.
    if (start == std::string::npos || end == std::string::npos) {
        return html;
    }
    // The 7 is the length of "<body>\n", the newline included, so the result starts at the first
    // paragraph or table.
    return html.substr(start + 7, end - start - 7);
}

// RTF as the common word processors write it: what must come out, and what of
// their tables, pictures and hidden destinations must not.
struct FixtureCase {
    const char* file;
    // Each fragment is searched for on its own, so their order in the list proves nothing about
    // order in the output. Inside a fragment every byte counts, including the order of attributes
    // and the line ends between rows.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FixtureCase. It makes failure messages name the file instead of dumping the whole parameter.
void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.file;
}

class RtfToHtmlFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(RtfToHtmlFixture, KeepsParagraphsFormattingLinksAndTables) {
    const FixtureCase& c = GetParam();
    // A missing fixture makes RtfReadFile throw, which googletest reports as a failure of this
    // case alone.
    std::string html = ToHtml(RtfReadFile(RtfFixturePath(c.file)));
    for (const std::string& part : c.present) {
        // The search covers the whole document, head included, though the message prints only the
        // body.
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << Body(html);
    }
    for (const std::string& part : c.absent) {
        EXPECT_EQ(html.find(part), std::string::npos) << part << "\n" << Body(html);
    }
}

// Text that a word processor keeps in the file but that does not belong to the page. The semicolon
// in "Normal;" and "Times New Roman;" aims at table entries, so the same words could still occur
// in ordinary text or in a style attribute.
const std::vector<std::string> kHidden = {
    "Header text", "Footer text", "Times New Roman;", "Normal;",     "89504e47", "0100090000",
    "datafield",   "Jane Doe",    "Microsoft",        "LibreOffice", "panose"};

INSTANTIATE_TEST_SUITE_P(
    WordProcessors, RtfToHtmlFixture,
    testing::Values(
        FixtureCase{"word2003.rtf",
                    {"<p style=\"text-align:center\"><b><span "
                     "style=\"font-family:'Arial';font-size:16pt\">Quarterly report</span></b></p>",
                     "Sales rose by 5% in the <i>third</i> quarter; see <a "
                     "href=\"http://example.com/q3\"><u><span style=\"color:#0000FF\">the "
                     "details</span></u></a>.</p>",
                     "<span style=\"color:#FF0000\">Red text</span> and a picture:  end.",
                     "<p style=\"margin-left:36pt\"><span style=\"font-family:'Symbol'\">&#8226;\t"
                     "</span>First point</p>",
                     "<tr><td style=\"width:144pt\"><b>Region</b></td><td "
                     "style=\"width:144pt\"><b>Total</b></td></tr>\n<tr><td "
                     "style=\"width:144pt\">North</td><td style=\"width:144pt\">1,200</td></tr>\n"
                     "</table>\n<p>Closing line with &#8220;quotes&#8221; and &#8364;.</p>"},
                    kHidden},
        FixtureCase{
            "word2016.rtf",
            {"<p style=\"text-align:justify\">",
             "<b><span style=\"font-family:'Calibri';font-size:14pt;color:#0563C1\">"
             "Calibri bold</span></b>",
             ">&#945;&#946;&#947;</span>", ">&#20013;&#25991;</span>", "<a href=\"#Mark1\"><u>",
             "bookmark link</span></u></a>", "<p style=\"margin-left:36pt\"><s>",
             "<br>after break\ttabbed &#8212; dash &#8211; &#8226; &#8216;q&#8217; "
             "&#8220;dq&#8221;~non&nbsp;breaking-hyphensoft",
             "<sup><span style=\"font-size:11pt\">up</span></sup><sub>"},
            {"Mark1}", "Tip text", "504b0304", "3c3f786d", "lsdqformat", "wordml", "mmath"}},
        FixtureCase{
            "wordpad.rtf",
            {"<p style=\"text-align:center\"><b><span "
             "style=\"font-family:'Calibri';font-size:14pt\">WordPad title</span></b></p>",
             "<i><span style=\"font-family:'Calibri';font-size:11pt\">italic</span></i>",
             "<u><span style=\"font-family:'Calibri';font-size:11pt\">underlined</span></u>",
             "<s><span style=\"font-family:'Calibri';font-size:11pt\">struck</span></s>",
             "color:#FF0000\">red</span>", "background-color:#004DBB\">marked</span>",
             "<p style=\"margin-left:36pt\"><span "
             "style=\"font-family:'Symbol';font-size:11pt\">&#8226;\t</span>",
             "Greek &#945;&#946; and caf\xe9</span></p>"},
            {"Riched20", "pntxtb"}},
        FixtureCase{"libreoffice.rtf",
                    {"<p><span style=\"font-family:'Liberation Serif'\">Libre paragraph with "
                     "</span><b>",
                     "<a href=\"https://www.example.org/path?x=1&amp;y=2\"><u><span "
                     "style=\"font-family:'Liberation Serif';color:#000080\">a link</span></u></a>",
                     "<p style=\"text-align:right\"><i>",
                     "font-size:18pt;color:#800000\"> big maroon</span>",
                     "<td style=\"width:240.95pt\"><span style=\"font-family:'Liberation "
                     "Serif'\">Cell A1</span></td>",
                     "After table &#8364; \xe4</span></p>"},
                    {"Default Page Style", "Internet Link", "chftnsep"}},
        FixtureCase{
            "libreoffice_tables.rtf",
            {"<p>Formula E=mc<sup>2</sup> and H<sub>2</sub>O.</p>",
             "<tr><td rowspan=\"2\" style=\"width:45.05pt\">Anna</td><td "
             "style=\"width:55.55pt\">Monday</td><td style=\"width:46.55pt\">A1</td></tr>\n"
             "<tr><td style=\"width:55.55pt\">Tuesday</td><td style=\"width:46.55pt\">B2</td></tr>",
             "<td style=\"width:99.6pt\">before<table border=\"1\" cellspacing=\"0\" "
             "cellpadding=\"2\">\n<tr><td style=\"width:47.65pt\">inner 1</td><td "
             "style=\"width:49.15pt\">inner 2</td></tr>\n<tr><td style=\"width:47.65pt\">inner "
             "3</td><td style=\"width:49.15pt\">inner 4</td></tr>\n</table>\nafter</td></tr>\n"
             "<tr><td style=\"width:47.55pt\">outer C</td>"},
            {"<br>inner", "inner 4<br>", "<td></td>"}},
        FixtureCase{"textedit.rtf",
                    {"<p><span style=\"font-family:'Helvetica'\">TextEdit first line</span></p>",
                     "<b><span style=\"font-family:'Helvetica-Bold'\">bold</span></b>",
                     "color:#FB0207\">red</span>",
                     "<p><a href=\"https://apple.example/\"><span "
                     "style=\"font-family:'Helvetica'\">linked</span></a></p>",
                     "<p style=\"text-align:center\"><span "
                     "style=\"font-family:'Helvetica'\">centred line</span></p>\n<p "
                     "style=\"text-align:center\"><br></p>",
                     "Caf\xe9 &#8364; and &#20013;</span>"},
                    {"cssrgb", "Helvetica;"}},
        FixtureCase{"codepages.rtf",
                    {"English </span><span style=\"font-family:'Arial "
                     "CYR'\">&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;</span>",
                     "Japanese &#26085;&#26412;&#35486; &#34920;</span>"},
                    {}},
        FixtureCase{"ansicpg1251.rtf",
                    {"<p>&#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#1084;&#1080;&#1088;</p>"},
                    {}},
        FixtureCase{"unicode.rtf",
                    {"<p>A&#945;BC&#946;DE&#947;F&#8226;G&#948;HI&#128512;J&#8364;&#8364;K</p>"},
                    {"?"}}),
    [](const auto& info) {
        std::string name = info.param.file;
        // Test names may hold only letters, digits and underscores, so "word2003.rtf" becomes
        // "word2003". The names must also be unique, so two fixtures must not differ only after
        // the first dot.
        return name.substr(0, name.find('.'));
    });

TEST(RtfToHtml, WritesAWholeDocumentInTheNativeCharacterSet) {
    // The two escapes take different ways: \'e9 stays the byte \xe9, whereas \'80, the euro sign,
    // is written as &#8364;. The blank after \ansi ends the control word and is not text.
    std::string html = ToHtml("{\\rtf1\\ansi caf\\'e9 \\'80 <&>\"}");
    EXPECT_EQ(html, "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=windows-1252\">\n</head>\n<body>\n<p>caf\xe9 &#8364; "
                    "&lt;&amp;&gt;&quot;</p>\n</body>\n</html>\n");
}

TEST(RtfToHtml, FormattingFollowsGroupsAndPlain) {
    EXPECT_EQ(Body(ToHtml("{\\rtf1 a{\\b b{\\i c}d}\\ul e\\ul0 f\\b g\\plain h}")),
              "<p>a<b>b</b><b><i>c</i></b><b>d</b><u>e</u>f<b>g</b>h</p>\n");
}

TEST(RtfToHtml, HiddenTextStaysHidden) {
    // Hidden text ends in three ways here: at the close of its group, at \v0 and at \plain. Only
    // "hidden", c and e are lost.
    EXPECT_EQ(Body(ToHtml("{\\rtf1 a{\\v hidden}b\\v c\\v0 d\\v e\\plain f}")), "<p>abdf</p>\n");
}

TEST(RtfToHtml, ParagraphPropertiesResetWithPard) {
    // \par ends a paragraph but leaves its properties, so "two" is centred and indented like "one"
    // until \pard clears them. 1440 twips are 72pt. The last \par does not leave an empty
    // paragraph behind it.
    EXPECT_EQ(Body(ToHtml("{\\rtf1\\qc\\li1440 one\\par two\\par\\pard three\\par}")),
              "<p style=\"text-align:center;margin-left:72pt\">one</p>\n"
              "<p style=\"text-align:center;margin-left:72pt\">two</p>\n<p>three</p>\n");
}

TEST(RtfToHtml, ScriptLinksStayText) {
    // A javascript: target yields no <a> but keeps the visible result, and a field that is no
    // HYPERLINK, such as PAGE, is reduced to its result in the same way; together they give
    // "click3".
    std::string body = Body(ToHtml("{\\rtf1{\\field{\\*\\fldinst HYPERLINK "
                                   "\"javascript:alert(1)\"}{\\fldrslt click}}"
                                   "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}"));
    EXPECT_EQ(body, "<p>click3</p>\n");
}

TEST(RtfToHtml, LinkTargetsAreEscaped) {
    // Two escapes lie around each inner quote: the RTF holds \\", which reads as \" in the field
    // instruction, and that in turn as a bare quote inside the target. The quote must then become
    // &quot;, or it would end the href attribute.
    std::string body =
        Body(ToHtml("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x/?a=\\\\\"b\\\\\"&c<d\"}"
                    "{\\fldrslt x}}}"));
    EXPECT_EQ(body, "<p><a href=\"http://x/?a=&quot;b&quot;&amp;c&lt;d\">x</a></p>\n");
}

TEST(RtfToHtml, TablesWithoutRowEndStillClose) {
    // There is no \row, so the end of the text has to close the row and the table. \cellx gives
    // the right edge of a cell, not its width: the second cell runs from 1000 to 3000, and 2000
    // twips are 100pt.
    EXPECT_EQ(Body(ToHtml("{\\rtf1\\trowd\\cellx1000\\cellx3000\\intbl a\\cell b\\cell}")),
              "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr><td "
              "style=\"width:50pt\">a</td><td style=\"width:100pt\">b</td></tr>\n</table>\n");
}

TEST(RtfToHtml, RowIndentAndCellAlignmentShapeTheCells) {
    // The first cell starts at the row's left edge: from -108 to 900 is 1008 twips, or 50.4pt, and
    // from 900 to 2000 is 1100 twips, or 55pt. \qr reaches only the first cell because \pard
    // resets it before the second.
    EXPECT_EQ(Body(ToHtml("{\\rtf1\\trowd\\trleft-108\\cellx900\\cellx2000\\pard\\intbl\\qr a\\cell"
                          "\\pard\\intbl b\\cell\\row}")),
              "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr><td "
              "style=\"width:50.4pt;text-align:right\">a</td><td style=\"width:55pt\">b</td></tr>\n"
              "</table>\n");
}

TEST(RtfToHtml, CellParagraphsBecomeLineBreaks) {
    // \par inside a cell separates paragraphs, so it gives a <br> between them and none after the
    // last. A paragraph after \pard without \intbl ends the table.
    EXPECT_EQ(Body(ToHtml("{\\rtf1\\trowd\\cellx1000\\pard\\intbl one\\par two\\cell\\row"
                          "\\pard after\\par}")),
              "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr><td "
              "style=\"width:50pt\">one<br>two</td></tr>\n</table>\n<p>after</p>\n");
}

TEST(RtfToHtml, RaisedAndLoweredTextIsSuperAndSubscript) {
    EXPECT_EQ(Body(ToHtml("{\\rtf1 x{\\up6 2}y{\\dn4 i}z\\up w\\up0 v\\dn u\\nosupersub t}")),
              "<p>x<sup>2</sup>y<sub>i</sub>z<sup>w</sup>v<sub>u</sub>t</p>\n");
}

// A table in a cell, as \itap, \nestcell and \nestrow write it, stays a table
// in that cell, between the cell's paragraphs; the copy for readers that know
// no nesting is not read.
TEST(RtfToHtml, NestedTablesStayInTheirCells) {
    const char* const table = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";
    struct Case {
        const char* name;
        const char* rtf;
        // Left empty for a case whose output is only checked loosely; the loop below picks its
        // checks by that.
        std::string body;
    };
    // An inner row's \nesttableprops comes after its cells, so the widths are known only once
    // their text has been read. In the first case 400 twips give 20pt, and the \nonesttables copy
    // would show as a second "in 1". In the second the widths fall from 150pt to 100pt to 50pt,
    // and "top" follows the inner table without a <br>.
    const Case cases[] = {
        {"OnlyTheInnerTable",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl outer\\cell"
         "\\pard\\intbl\\itap2 in 1\\nestcell in 2\\nestcell{\\*\\nesttableprops\\trowd"
         "\\cellx400\\cellx800\\nestrow}{\\nonesttables in 1\\tab in 2\\par}"
         "\\pard\\intbl\\itap1\\cell\\row\\pard after\\par}",
         std::string(table) + "<tr><td style=\"width:50pt\">outer</td><td style=\"width:50pt\">" +
             table +
             "<tr><td style=\"width:20pt\">in 1</td><td style=\"width:20pt\">in 2</td></tr>\n"
             "</table>\n</td></tr>\n</table>\n<p>after</p>\n"},
        {"TwoLevelsDeep",
         "{\\rtf1\\trowd\\cellx3000\\pard\\intbl\\itap3 deep\\nestcell{\\*\\nesttableprops"
         "\\trowd\\cellx1000\\nestrow}\\pard\\intbl\\itap2\\nestcell{\\*\\nesttableprops"
         "\\trowd\\cellx2000\\nestrow}\\pard\\intbl\\itap1 top\\cell\\row}",
         std::string(table) + "<tr><td style=\"width:150pt\">" + table +
             "<tr><td style=\"width:100pt\">" + table +
             "<tr><td style=\"width:50pt\">deep</td></tr>\n</table>\n</td></tr>\n</table>\n"
             "top</td></tr>\n</table>\n"},
        // Nesting past the bound joins the deepest table allowed.
        {"NestingPastTheBound",
         "{\\rtf1\\pard\\intbl\\itap99999 x\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000"
         "\\nestrow}\\pard\\intbl\\itap1 y\\cell\\row}",
         ""},
    };
    for (const Case& c : cases) {
        // Adds the case name to failure messages, also to those raised inside ToHtml.
        SCOPED_TRACE(c.name);
        std::string body = Body(ToHtml(c.rtf));
        if (!c.body.empty()) {
            EXPECT_EQ(body, c.body);
        } else {
            EXPECT_NE(body.find(">x</td>"), std::string::npos) << body;
            EXPECT_NE(body.find("y</td></tr>"), std::string::npos) << body;
            // \itap asks for 99999 levels, and one table tag alone takes over 50 bytes, so a body
            // below 2000 bytes proves that the levels were not all written out.
            EXPECT_LT(body.size(), 2000u) << body;
        }
    }
}

// Vertically merged cells become one cell spanning their rows, and the cells
// after them keep their columns.
TEST(RtfToHtml, VerticalMergesBecomeRowSpans) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* body;
    };
    // \clvmgf starts a merge and \clvmrg continues it. In the first case the second row's merged
    // cell writes no <td>, so Tue is the only cell there while Anna spans 2 rows. Where a row has
    // nothing but continued cells, an empty <tr></tr> must remain, since the rowspan above still
    // counts that row.
    const Case cases[] = {
        {"TwoRows",
         "{\\rtf1\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl Anna\\cell Mon\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell Tue\\cell\\row}",
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
         "<tr><td rowspan=\"2\" style=\"width:50pt\">Anna</td><td style=\"width:50pt\">Mon</td>"
         "</tr>\n<tr><td style=\"width:50pt\">Tue</td></tr>\n</table>\n"},
        {"ThreeRowsInTheMiddle",
         "{\\rtf1\\trowd\\cellx1000\\clvmgf\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c"
         "\\cell\\row\\trowd\\cellx1000\\clvmrg\\cellx2000\\cellx3000\\intbl d\\cell\\cell e"
         "\\cell\\row\\trowd\\cellx1000\\clvmrg\\cellx2000\\cellx3000\\intbl f\\cell\\cell g"
         "\\cell\\row}",
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
         "<tr><td style=\"width:50pt\">a</td><td rowspan=\"3\" style=\"width:50pt\">b</td>"
         "<td style=\"width:50pt\">c</td></tr>\n<tr><td style=\"width:50pt\">d</td>"
         "<td style=\"width:50pt\">e</td></tr>\n<tr><td style=\"width:50pt\">f</td>"
         "<td style=\"width:50pt\">g</td></tr>\n</table>\n"},
        // A continued cell that holds words gives them to the cell it joins.
        {"ContinuedCellWithWords",
         "{\\rtf1\\trowd\\clvmgf\\cellx1000\\intbl top\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\intbl kept\\cell\\row}",
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
         "<tr><td rowspan=\"2\" style=\"width:50pt\">top<br>kept</td></tr>\n<tr></tr>\n"
         "</table>\n"},
        // Nothing above to join: an ordinary cell.
        {"ContinuedCellWithoutOrigin", "{\\rtf1\\trowd\\clvmrg\\cellx1000\\intbl alone\\cell\\row}",
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
         "<tr><td style=\"width:50pt\">alone</td></tr>\n</table>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(ToHtml(c.rtf)), c.body);
    }
}

// Hostile and broken RTF fails with a reason; odd but valid RTF converts.
TEST(RtfToHtmlBadInput, FailsWithAReasonOrConvertsSoundly) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because some inputs hold NUL bytes; those are
        // built with an explicit length, such as 11 for NulBytes.
        std::string rtf;
        const char* error; // null when the input converts
    };
    // These 5000 groups are never closed either. The case expects the nesting error, so the depth
    // has to be checked while reading and not after the missing braces are noticed at the end.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i) {
        deep += "{\\b ";
    }
    // The 500 groups and the outer one make 501 levels that must still convert, so lowering the
    // converter's bound beneath that breaks this case.
    std::string nestedOk = "{\\rtf1 ";
    for (int i = 0; i < 500; ++i) {
        nestedOk += "{";
    }
    nestedOk += "deep" + std::string(500, '}') + "}";
    std::string binary = "{\\rtf1 ";
    for (int i = 0; i < 2048; ++i) {
        // 77 is odd, so the formula meets every byte value once in 256 steps, eight times in all.
        // Braces and backslashes are swapped for x, because they would unbalance the groups or
        // start control words.
        char c = static_cast<char>((i * 77 + 3) % 256);
        binary += c == '{' || c == '}' || c == '\\' ? 'x' : c;
    }
    binary += "}";
    std::string codePages = "{\\rtf1 ";
    for (int i = 0; i < 3000; ++i) {
        // Runs through the numbers 0 to 2999, whether or not they name a code page, and gives each
        // a high byte to decode; none may fail the conversion.
        codePages += "\\ansicpg" + std::to_string(i) + " \\'e9";
    }
    codePages += "}";
    // Neighbouring cases mark where one error turns into another: \'4 at the end is cut short,
    // while \'zz has its two characters but no digits. 4294967296 is 2 to the 32nd and would wrap
    // to 0 in 32 bits, so the range must be checked before narrowing, yet 2147483647 and
    // -2147483648 are accepted. In BinaryData the four bytes after "\bin4 " are "}}{{", which must
    // not count as braces. Anything after the outer group closes is ignored.
    const Case cases[] = {
        {"Empty", "", "The input is not RTF text."},
        {"PlainText", "Just some text", "The input is not RTF text."},
        {"HtmlInstead", "<p>html</p>", "The input is not RTF text."},
        {"Junk", std::string("\x00\xff\x7f{\\rtf", 8), "The input is not RTF text."},
        {"Unclosed", "{\\rtf1 abc", "The RTF text ends before its groups are closed."},
        {"UnclosedInner", "{\\rtf1 a{\\b b}", "The RTF text ends before its groups are closed."},
        {"TruncatedHex", "{\\rtf1 a\\'4", "The RTF text ends inside a \\' escape."},
        {"BadHex", "{\\rtf1 a\\'zz}", "The RTF text holds a \\' escape without two hex digits."},
        {"TrailingBackslash", "{\\rtf1 a\\", "The RTF text ends inside a control word."},
        {"HugeParameter", "{\\rtf1\\fs99999999999 a}",
         "The RTF text holds a control word parameter out of range."},
        {"ParameterPast32Bits", "{\\rtf1\\fs4294967296 a}",
         "The RTF text holds a control word parameter out of range."},
        {"LongControlWord", "{\\rtf1\\" + std::string(40, 'a') + " x}",
         "The RTF text holds a control word longer than 32 letters."},
        {"DeepNesting", deep, "The RTF groups are nested too deeply."},
        {"BinaryPastEnd", "{\\rtf1\\bin100 abc}", "The RTF text ends inside binary data."},
        {"NestedWithinBound", nestedOk, nullptr},
        {"BinaryJunkInside", binary, nullptr},
        {"TrailingJunkAfterRoot", "{\\rtf1 a}}}} \x01\x02 junk", nullptr},
        {"BinaryData", "{\\rtf1 a{\\*\\blob\\bin4 }}{{}b}", nullptr},
        {"HugeSkipCount", "{\\rtf1\\uc2147483647\\u8364 skipped all}{\\rtf kept}}", nullptr},
        {"LargestValues",
         "{\\rtf1\\fs2147483647\\li-2147483648\\trowd\\cellx2147483647\\cellx-2147483648"
         "\\f2147483647\\cf2147483647\\u2147483647 \\u-2147483648 x\\intbl y\\cell\\row}",
         nullptr},
        {"LoneSurrogates", "{\\rtf1\\u-10179?a\\u-8704?b}", nullptr},
        {"NulBytes", std::string("{\\rtf1 a\0b}", 11), nullptr},
        {"ManyCodePages", codePages, nullptr},
    };
    for (const Case& c : cases) {
        // A new converter for each case, so an error text cannot be left over from the one before.
        CRtfToHtmlConverter converter;
        std::string html;
        bool ok = converter.Convert(c.rtf, html);
        if (c.error) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(converter.GetErrorText(), c.error) << c.name;
            // `html` started out empty, so this shows that a failed conversion hands over no
            // partial document.
            EXPECT_EQ(html, "") << c.name;
        } else {
            EXPECT_TRUE(ok) << c.name << ": " << converter.GetErrorText();
            // The closing tag comes last, so finding it shows that the document was written to its
            // end.
            EXPECT_NE(html.find("</html>"), std::string::npos) << c.name;
        }
    }
}

TEST(RtfToHtmlBadInput, LongNamesAndTargetsAreCut) {
    std::string body = Body(ToHtml("{\\rtf1{\\fonttbl{\\f1 " + std::string(1000, 'F') +
                                   ";}}{\\field{\\*\\fldinst HYPERLINK \"http://x/" +
                                   std::string(5000, 'a') + "\"}{\\fldrslt\\f1 x}}}"));
    // The quotes on both sides pin the name to exactly 64 letters. The 5000-letter target is
    // treated differently: no link is made at all, as a shortened address would lead elsewhere,
    // and the 200-byte limit shows that none of it slips into the text.
    EXPECT_NE(body.find("'" + std::string(64, 'F') + "'"), std::string::npos) << body;
    EXPECT_EQ(body.find(std::string(65, 'F')), std::string::npos) << body;
    EXPECT_EQ(body.find("<a "), std::string::npos) << body;
    EXPECT_LT(body.size(), 200u) << body;
}

// Output stays within a fixed multiple of the input for the markup that
// expands most, so a hostile document cannot make memory grow without bound.
TEST(RtfToHtmlBadInput, OutputGrowsLinearly) {
    const char* const units[] = {
        "\\cell",      "\\cell\\row",       "\\par",
        "\\b x\\b0 y", "\\qc\\li1440\\par", "{\\i\\ul\\strike\\super\\fs99\\cf1 x}"};
    for (const char* unit : units) {
        // The 64-letter font name is as long as a name may get in the output, so each styled run
        // carries close to the longest markup per input byte.
        std::string rtf = "{\\rtf1{\\fonttbl{\\f0 " + std::string(64, 'F') +
                          ";}}{\\colortbl;\\red1\\green2\\blue3;}\\f0\\intbl ";
        for (int i = 0; i < 20000; ++i) {
            rtf += unit;
        }
        rtf += "}";
        std::string html = ToHtml(rtf);
        // For "\cell", five bytes long, this allows about 200 bytes of output for each unit. With
        // 20000 units the header hardly counts, so growth faster than linear would pass the bound.
        EXPECT_LT(html.size(), rtf.size() * 40) << unit;
    }
}

TEST(RtfToHtmlBadInput, OddValuesComeOutBounded) {
    std::string body = Body(ToHtml("{\\rtf1{\\colortbl;\\red999\\green-5\\blue128;}"
                                   "\\fs2147483647\\cf1\\li99999999 a\\par}"));
    // Colour parts are clamped to 0 to 255, so 999, -5 and 128 become FF, 00 and 80. \cf1 takes
    // the entry after the empty first one. Size and margin stop at fixed maxima, 1638pt and
    // 1584pt.
    EXPECT_EQ(body, "<p style=\"margin-left:1584pt\"><span "
                    "style=\"font-size:1638pt;color:#FF0080\">a</span></p>\n");
    EXPECT_EQ(Body(ToHtml("{\\rtf1 a\\u-10179?b\\u-8704?c\\u99999?d}")), "<p>abc&#65533;d</p>\n");
}

} // namespace

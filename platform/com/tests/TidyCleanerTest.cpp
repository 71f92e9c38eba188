#include "TidyCleaner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TidyCleanerTest : public testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name holds a "/", which must not make a sub-folder.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir =
            fs::temp_directory_path() / ("tidy_test_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before a cleaner opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The XHTML of `html`, or the error message prefixed by "failed: ".
    static std::string Clean(const std::string& html) {
        CTidyCleaner cleaner;
        std::string xhtml;
        if (cleaner.CleanText(html, xhtml) != 0) {
            // Tests that expect success thus show the cleaner's own message when their search for
            // a fragment fails.
            return "failed: " + cleaner.GetErrorMessage();
        }
        return xhtml;
    }

    fs::path m_dir;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(TidyCleanerTest, OutputIsXhtmlWithoutDoctypeDeclarationOrMark) {
    // The paragraph is left open and the tags are in upper case on purpose, so that closing and
    // lower-casing both show in the result.
    std::string xhtml = Clean("<HTML><BODY><P>one<BR>two</BODY></HTML>");
    EXPECT_TRUE(Has(xhtml, "<html xmlns=\"http://www.w3.org/1999/xhtml\">")) << xhtml; // step 1
    EXPECT_TRUE(Has(xhtml, "<br />")) << xhtml;
    EXPECT_TRUE(Has(xhtml, "<p>one<br />\ntwo</p>")) << xhtml; // step 9 closes the paragraph
    EXPECT_FALSE(Has(xhtml, "<!DOCTYPE")) << xhtml;            // step 2
    EXPECT_FALSE(Has(xhtml, "<?xml")) << xhtml;                // step 7
    EXPECT_FALSE(Has(xhtml, "generator")) << xhtml;            // step 4
}

TEST_F(TidyCleanerTest, ImagesWithoutAltTextGetTheFixedOne) {
    std::string xhtml = Clean("<p><img src=\"a.gif\"><img src=\"b.gif\" alt=\"kept\"></p>");
    // Tidy wraps long lines, also between an attribute's name and its value.
    std::erase(xhtml, '\n');
    EXPECT_TRUE(Has(xhtml, "<img src=\"a.gif\" alt=\"Sorry, The image cannot be displayed\""))
        << xhtml; // step 3
    EXPECT_TRUE(Has(xhtml, "<img src=\"b.gif\" alt=\"kept\"")) << xhtml;
}

TEST_F(TidyCleanerTest, NativeInputIsReadAsLatin1AndWrittenAsUtf8) {
    // é (0xE9) and the euro sign (0x80 in the native set); libtidy would read
    // them as broken UTF-8 without the explicit input encoding.
    std::string xhtml = Clean("<p>caf\xe9 \x80 \xa0</p>");
    EXPECT_TRUE(Has(xhtml, "caf\xc3\xa9 \xe2\x82\xac")) << xhtml; // steps 6 and 8
}

TEST_F(TidyCleanerTest, BadMarkupIsStillWrittenAndDiagnosticsStayQuiet) {
    // Errors in the input would stop the output without force-output (step 10);
    // Tidy's warnings must not land on the host's standard error.
    testing::internal::CaptureStderr();
    // The input mixes an end tag without its start, a cell outside a table and an unknown element.
    // The capture must already be running here, or output written during the call would be missed.
    std::string xhtml = Clean("<table><p>x</table></tr><td>y<unknown>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Has(xhtml, "failed")) << xhtml;
    EXPECT_TRUE(Has(xhtml, "</html>")) << xhtml;
}

TEST_F(TidyCleanerTest, EmptyInputGivesAnEmptyDocument) {
    std::string xhtml = Clean("");
    EXPECT_TRUE(Has(xhtml, "<body>")) << xhtml;
}

TEST_F(TidyCleanerTest, CleansAFileOntoItself) {
    std::string path = Path("work.htm");
    // Input and output are the same path, so the cleaner has to finish reading before it replaces
    // the file. The byte 0xE9 must come back as the two bytes C3 A9.
    Write(path, "<b>bold</b> caf\xe9");
    CTidyCleaner cleaner;
    // Fatal on failure, since the file would still hold the input and the checks below would say
    // nothing.
    ASSERT_EQ(cleaner.CleanFile(path, path), 0) << cleaner.GetErrorMessage();
    std::string xhtml = Read(path);
    EXPECT_TRUE(Has(xhtml, "<b>bold</b> caf\xc3\xa9")) << xhtml;
    EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::None);
}

TEST_F(TidyCleanerTest, MissingInputFailsAtTheParseStep) {
    std::string output = Path("out.htm");
    // Existing content shows whether the cleaner opened or emptied the output before it failed.
    Write(output, "earlier");
    CTidyCleaner cleaner;
    EXPECT_EQ(cleaner.CleanFile(Path("absent.htm"), output), -1);
    EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::StepFailed);
    EXPECT_EQ(cleaner.GetFailedStep(), 6);
    EXPECT_TRUE(Has(cleaner.GetErrorMessage(), "absent.htm")) << cleaner.GetErrorMessage();
    EXPECT_EQ(Read(output), "earlier");
}

TEST_F(TidyCleanerTest, UnwritableOutputFailsAtTheSaveStep) {
    std::string input = Path("in.htm");
    Write(input, "<p>x</p>");
    CTidyCleaner cleaner;
    // The parent directories don't exist, so parsing succeeds and the failure comes when the
    // result is written.
    EXPECT_EQ(cleaner.CleanFile(input, Path("no/such/dir/out.htm")), -1);
    EXPECT_EQ(cleaner.GetFailedStep(), 11);
}

TEST_F(TidyCleanerTest, ACleanerServesOneDocumentAfterAnother) {
    CTidyCleaner cleaner;
    std::string xhtml;
    // Stray '<' characters open no elements, so five thousand of them must not count as nesting.
    EXPECT_EQ(cleaner.CleanText(std::string(5000, '<') + "div>", xhtml), 0);
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<div>";
    }
    // 300 open elements are above the default depth limit, which leaves a fault and a message
    // behind for the next call to clear.
    EXPECT_EQ(cleaner.CleanText(deep, xhtml), -1);
    EXPECT_EQ(cleaner.CleanText("<p>again</p>", xhtml), 0);
    EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::None);
    EXPECT_EQ(cleaner.GetErrorMessage(), "");
    EXPECT_TRUE(Has(xhtml, "<p>again</p>"));
}

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct LimitCase {
    const char* name;
    std::string html;
    CTidyCleaner::Fault fault; // None: accepted
};

// GoogleTest prints the parameter of a failing case with this operator, found through the
// namespace of LimitCase.
std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.name;
}

// TidyCleanerTest already derives from testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
class TidyLimitTest : public TidyCleanerTest, public testing::WithParamInterface<LimitCase> {};

// Limits small enough to show each one on small inputs.
CTidyCleaner::Limits SmallLimits() {
    // Limits not set here keep their defaults.
    CTidyCleaner::Limits limits;
    limits.maxInputBytes = 64 * 1024;
    limits.maxNestingDepth = 50;
    limits.maxGrowthFactor = 8;
    return limits;
}

TEST_P(TidyLimitTest, RefusesWhatTidyCannotServeAndLeavesTheOutput) {
    std::string input = Path("in.htm");
    std::string output = Path("out.htm");
    Write(input, GetParam().html);
    Write(output, "earlier");
    CTidyCleaner cleaner(SmallLimits());
    int result = cleaner.CleanFile(input, output);
    EXPECT_EQ(cleaner.GetFault(), GetParam().fault) << cleaner.GetErrorMessage();
    if (GetParam().fault == CTidyCleaner::Fault::None) {
        EXPECT_EQ(result, 0);
        // Checks just that the file was replaced; what the XHTML looks like is left to the other
        // tests.
        EXPECT_NE(Read(output), "earlier");
    } else {
        EXPECT_EQ(result, -1);
        // Step 0 shows that the refusal came before any work by Tidy.
        EXPECT_EQ(cleaner.GetFailedStep(), 0);
        EXPECT_TRUE(Has(cleaner.GetErrorMessage(), "refused")) << cleaner.GetErrorMessage();
        EXPECT_EQ(Read(output), "earlier");
    }
}

using Fault = CTidyCleaner::Fault;

INSTANTIATE_TEST_SUITE_P(
    Limits, TidyLimitTest,
    testing::Values(
        LimitCase{"InputAtTheSizeLimit", std::string(64 * 1024, 'x'), Fault::None},
        LimitCase{"InputAboveTheSizeLimit", std::string(64 * 1024 + 1, 'x'), Fault::InputTooLarge},
        LimitCase{"NestingAtTheBound", Repeat("<div>", 50) + "x" + Repeat("</div>", 50),
                  Fault::None},
        LimitCase{"NestingAboveTheBound", Repeat("<div>", 51) + "x", Fault::NestingTooDeep},
        LimitCase{"ClosedElementsDoNotAddUp", Repeat("<div><span>x</span></div>", 2000),
                  Fault::None},
        LimitCase{"OptionalEndTagsDoNotNest", Repeat("<ul><li>a<li>b</ul><p>c<td>d", 500),
                  Fault::None},
        LimitCase{"EmptyElementsDoNotNest", Repeat("<br><img src=x><hr>", 500), Fault::None},
        LimitCase{"TagsInCommentsAndScriptsDoNotNest",
                  "<!--" + Repeat("<div>", 100) + "--><script>" + Repeat("<div>", 100) +
                      "</script>",
                  Fault::None},
        // End tags that Tidy does not honour leave their element open: an
        // unknown end tag, or an inline end tag with a block above it.
        LimitCase{"UnmatchedEndTagsDoNotClose", Repeat("<div></x>", 51), Fault::NestingTooDeep},
        LimitCase{"InlineEndTagDoesNotCloseABlock", Repeat("<b><div></b>", 26),
                  Fault::NestingTooDeep},
        LimitCase{"BlockEndTagClosesInlineAboveIt", Repeat("<div><b><i>x</div>", 1000),
                  Fault::None},
        // Inline elements left open are re-opened in every block inside them:
        // Tidy's output grows with the square of their number.
        LimitCase{"ReopenedInlineElementsPredicted", Repeat("<font><p>x", 45),
                  Fault::OutputTooLarge},
        LimitCase{"FewReopenedInlineElementsAccepted", Repeat("<font><p>x", 10), Fault::None},
        // Sloppy markup Tidy makes a little more of: list items, rows and
        // cells end the inline elements opened in them, and a bold started
        // right inside a bold ends it.
        LimitCase{"ListItemsWithAnUnclosedBold", "<ul>" + Repeat("<li><b>item", 250) + "</ul>",
                  Fault::None},
        LimitCase{"TableRowsWithAnUnclosedFont",
                  "<table>" + Repeat("<tr><td><font color=red>cell", 250) + "</table>",
                  Fault::None},
        LimitCase{"ParagraphsInItemsWithAnUnclosedBold",
                  "<ul>" + Repeat("<li><b>item<p>more", 250) + "</ul>", Fault::None},
        LimitCase{"BoldAfterBold", "<p>" + Repeat("<b>x", 300), Fault::None},
        LimitCase{"InlineOutsideATableIsNotCopiedIntoItsCells",
                  Repeat("<font>", 40) + "<table>" + Repeat("<tr><td><p>x", 300) + "</table>",
                  Fault::None},
        // A copy carries the attributes of its element.
        LimitCase{"ReopenedAttributesPredicted",
                  Repeat("<font style=\"" + std::string(1000, 'x') + "\">", 20) +
                      Repeat("<p>x", 100),
                  Fault::OutputTooLarge},
        LimitCase{"AttributesAtTheBound", "<p" + Repeat(" a", 100) + ">x", Fault::None},
        LimitCase{"AttributesAboveTheBound", "<p" + Repeat(" a", 101) + ">x",
                  Fault::TooManyAttributes},
        LimitCase{"QuotedAttributesHoldTags",
                  Repeat("<a title=\"<div><div>\" href='x>y'>x</a>", 100), Fault::None}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(TidyCleanerTest, OutputAboveTheGrowthLimitIsRefusedAfterSaving) {
    // Bare ampersands become "&amp;": five times the input, above a factor of 2.
    CTidyCleaner::Limits limits;
    limits.maxGrowthFactor = 2;
    CTidyCleaner cleaner(limits);
    std::string xhtml = "earlier";
    // 20,000 ampersands become about 100,000 bytes, above the 40,000 that a factor of 2 allows.
    // Nothing in the input predicts this, so the size is known only once Tidy has produced the
    // output.
    EXPECT_EQ(cleaner.CleanText(std::string(20000, '&'), xhtml), -1);
    EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::OutputTooLarge);
    EXPECT_TRUE(Has(cleaner.GetErrorMessage(), "output of")) << cleaner.GetErrorMessage();
    // The oversized result must not reach the caller's string.
    EXPECT_EQ(xhtml, "earlier");

    // A factor of 8 allows 160,000 bytes, so the same input now passes and shows that the growth
    // limit alone was the cause.
    limits.maxGrowthFactor = 8;
    CTidyCleaner roomy(limits);
    EXPECT_EQ(roomy.CleanText(std::string(20000, '&'), xhtml), 0) << roomy.GetErrorMessage();
}

// Bodies whose XHTML would take gigabytes: each is refused before Tidy runs,
// from what its markup shows, and nothing is written.
TEST_F(TidyCleanerTest, DefaultLimitsRefuseWhatWouldTakeGigabytes) {
    struct Case {
        const char* name;
        std::string html;
        Fault fault;
    };
    const std::string style = " style=\"color:red;" + std::string(990, 'x') + "\"";
    const std::string longStyle = " style=\"" + std::string(20000, 'y') + "\"";
    const Case cases[] = {
        {"TwoHundredStyledFonts", Repeat("<font" + style + ">", 200) + Repeat("<p>x", 600),
         Fault::NestingTooDeep},
        {"ManyStyledFonts", Repeat("<font" + style + ">", 150) + Repeat("<p>x", 600),
         Fault::OutputTooLarge},
        {"OneLongStyleManyParagraphs", "<font" + longStyle + ">" + Repeat("<p>x", 10000),
         Fault::OutputTooLarge},
        {"OneLongStyleManyBlocks", "<font" + longStyle + ">" + Repeat("<div>x</div>", 5000),
         Fault::OutputTooLarge},
        {"AHundredThousandAttributes", "<p" + Repeat(" a", 100000) + ">x",
         Fault::TooManyAttributes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTidyCleaner cleaner;
        std::string xhtml = "earlier";
        EXPECT_EQ(cleaner.CleanText(c.html, xhtml), -1);
        EXPECT_EQ(cleaner.GetFault(), c.fault) << cleaner.GetErrorMessage();
        EXPECT_FALSE(Has(cleaner.GetErrorMessage(), "output of")) << cleaner.GetErrorMessage();
        EXPECT_EQ(xhtml, "earlier");
    }
}

// Whatever the markup, Tidy's memory and work stay within the budget: it is
// stopped where it passes them, everything it held is freed (the leak checker
// sees to that), nothing is written, and the body cleans within roomier limits.
TEST_F(TidyCleanerTest, TidyIsStoppedAtItsBudget) {
    const std::string page =
        Repeat("<p><font face=Arial>Minutes <b>bold</b> caf\xe9</font><br>line", 300);
    struct Case {
        const char* name;
        size_t memoryFactor;
        size_t allocations;
        Fault fault;
        const char* says;
    };
    const Case cases[] = {
        {"Memory", 2, 4000000, Fault::MemoryTooLarge, "bytes of memory"},
        {"Work", 100, 2000, Fault::TooMuchWork, "2000 allocations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTidyCleaner::Limits limits;
        limits.maxMemoryFactor = c.memoryFactor;
        limits.memorySlackBytes = 0;
        limits.maxAllocations = c.allocations;
        CTidyCleaner tight(limits);
        std::string input = Path("in.htm");
        std::string output = Path("out.htm");
        Write(input, page);
        Write(output, "earlier");
        EXPECT_EQ(tight.CleanFile(input, output), -1);
        EXPECT_EQ(tight.GetFault(), c.fault) << tight.GetErrorMessage();
        EXPECT_TRUE(Has(tight.GetErrorMessage(), c.says)) << tight.GetErrorMessage();
        EXPECT_EQ(Read(output), "earlier");
        CTidyCleaner roomy;
        ASSERT_EQ(roomy.CleanFile(input, output), 0) << roomy.GetErrorMessage();
        EXPECT_TRUE(Has(Read(output), "caf\xc3\xa9"));
    }
}

// Wherever the budget stops Tidy, in parsing, repairing or saving, the
// cleaning is refused cleanly, or it ends with the whole document.
TEST_F(TidyCleanerTest, TidyCanBeStoppedAnywhere) {
    const std::string page =
        Repeat("<p><font face=Arial>Minutes</font> <b>bold</b> <a href=x>link</a>", 100);
    std::string whole;
    ASSERT_EQ(CTidyCleaner().CleanText(page, whole), 0);
    int refused = 0;
    for (size_t allocations = 10; allocations < 40000; allocations = allocations * 3 / 2) {
        SCOPED_TRACE(allocations);
        CTidyCleaner::Limits limits;
        limits.maxAllocations = allocations;
        CTidyCleaner cleaner(limits);
        std::string xhtml = "earlier";
        if (cleaner.CleanText(page, xhtml) == 0) {
            EXPECT_EQ(xhtml, whole);
        } else {
            ++refused;
            EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::TooMuchWork);
            EXPECT_EQ(xhtml, "earlier");
        }
    }
    EXPECT_GT(refused, 10);
}

TEST_F(TidyCleanerTest, DefaultLimitsStopTheCrashingDepth) {
    // libtidy overflows its stack on nested tables tens of thousands deep.
    std::string xhtml;
    CTidyCleaner cleaner;
    // This opens 150,000 elements. The refusal has to come before libtidy parses them, because a
    // stack overflow would end the whole test process and not just this test.
    EXPECT_EQ(cleaner.CleanText(Repeat("<table><tr><td>", 50000), xhtml), -1);
    EXPECT_EQ(cleaner.GetFault(), CTidyCleaner::Fault::NestingTooDeep);
}

} // namespace

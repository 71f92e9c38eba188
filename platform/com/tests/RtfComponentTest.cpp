/*
 * Exercises the two converters through the registry and IComDispatch, by program and method names
 * alone. The HTML2RTF tests pass text in and get RTF back, with switches that persist in the
 * object. The HTMLConvert tests work on files in a temporary directory: the call returns a short
 * status text while the HTML goes to the output path. Both groups check that a failure clears the
 * result and leaves an error text.
 */
#include "ComDispatch.h"
#include "RtfTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// ASSERT macros need a void function, so a failed creation is only recorded here and the pointer
// is still returned; a caller that wants to stop checks it with ASSERT_TRUE.
std::unique_ptr<IComDispatch> Create(const char* progId) {
    std::unique_ptr<IComDispatch> object;
    EXPECT_EQ(ComCreateInstance(progId, object), kComOk) << progId;
    return object;
}

// The driver's calls, in its order: seven properties put to true, then Convert.
TEST(HtmlToRtfComponent, ConvertsAfterTheSevenProperties) {
    std::unique_ptr<IComDispatch> converter = Create("HTML2RTF.Converter");
    ASSERT_TRUE(converter);
    for (const char* name :
         {"PreserveFontFace", "PreserveFontSize", "PreserveFontColor", "PreserveTables",
          "PreserveAlignment", "PreserveHyperlinks", "PreserveTableWidth"}) {
        EXPECT_EQ(converter->PutProperty(name, true), kComOk) << name;
    }
    std::string rtf;
    ASSERT_EQ(converter->Invoke("Convert",
                                {"<p align=center><font color=red>Hi</font> "
                                 "<a href=\"http://x/\">x</a></p>",
                                 "", ""},
                                rtf),
              kComOk)
        << converter->GetErrorText();
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // prefix.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    // The blank between the two inline elements must survive, here as a group of its own between
    // the coloured text and the link field.
    EXPECT_NE(rtf.find("\\qc{\\cf1 Hi}{ }{\\field"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("HYPERLINK \"http://x/\""), std::string::npos) << rtf;
}

// One object serves all three conversions, so the test also shows that a property keeps its value
// until it is put again and affects only later conversions.
TEST(HtmlToRtfComponent, PropertiesStartOffAndNamesIgnoreCase) {
    std::unique_ptr<IComDispatch> converter = Create("HTML2RTF.Converter");
    std::string rtf;
    ASSERT_EQ(converter->Invoke("Convert", {"<p align=center>x</p>", "", ""}, rtf), kComOk);
    EXPECT_EQ(rtf.find("\\qc"), std::string::npos) << rtf;
    EXPECT_EQ(converter->PutProperty("preservealignment", true), kComOk);
    ASSERT_EQ(converter->Invoke("CONVERT", {"<p align=center>x</p>", "", ""}, rtf), kComOk);
    EXPECT_NE(rtf.find("\\qc"), std::string::npos) << rtf;
    EXPECT_EQ(converter->PutProperty("PreserveAlignment", false), kComOk);
    ASSERT_EQ(converter->Invoke("Convert", {"<p align=center>x</p>", "", ""}, rtf), kComOk);
    EXPECT_EQ(rtf.find("\\qc"), std::string::npos) << rtf;
}

TEST(HtmlToRtfComponent, FailuresComeWithAText) {
    std::unique_ptr<IComDispatch> converter = Create("HTML2RTF.Converter");
    std::string rtf = "stale";
    EXPECT_EQ(converter->PutProperty("PreserveEverything", true), kComUnknownName);
    EXPECT_NE(converter->GetErrorText(), "");
    EXPECT_EQ(converter->Invoke("ConvertAll", {"", "", ""}, rtf), kComUnknownName);
    EXPECT_EQ(rtf, "");
    // The two trailing arguments must be present even though they are empty; the HTML alone is
    // refused.
    EXPECT_EQ(converter->Invoke("Convert", {"<p>x</p>"}, rtf), kComInvalidArgument);
    EXPECT_EQ(converter->GetErrorText(),
              "Convert takes three arguments: the HTML text and two empty texts.");
    std::string deep;
    // Unclosed div elements nest inside one another, so this builds 2000 levels, and the
    // conversion has to fail cleanly rather than return partial RTF.
    for (int i = 0; i < 2000; ++i) {
        deep += "<div>";
    }
    EXPECT_EQ(converter->Invoke("Convert", {deep, "", ""}, rtf), kComFail);
    EXPECT_EQ(rtf, "");
    EXPECT_EQ(converter->GetErrorText(), "The HTML text is nested too deeply to convert.");
    // A later success clears the text.
    EXPECT_EQ(converter->Invoke("Convert", {"", "", ""}, rtf), kComOk);
    EXPECT_EQ(converter->GetErrorText(), "");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
}

class RtfToHtmlComponentTest : public testing::Test {
protected:
    void SetUp() override {
        m_converter = Create("Convert.HTMLConvert");
        ASSERT_TRUE(m_converter);
    }
    ComResult Convert(const std::string& input, const std::string& output) {
        // Overwritten before each call, so a result seen afterwards must come from that call.
        m_result = "stale";
        return m_converter->Invoke("HTMLConvert", {input, output}, m_result);
    }

    // Declared first and therefore destroyed last, after the converter, so the files outlive the
    // object that works on them.
    CRtfTempDir m_dir;
    std::unique_ptr<IComDispatch> m_converter;
    std::string m_result;
};

// The driver passes its source file as both input and output.
TEST_F(RtfToHtmlComponentTest, ConvertsAFileOntoItself) {
    std::string path = m_dir.Path("Src1234.tmp");
    RtfWriteFile(path, RtfReadFile(RtfFixturePath("wordpad.rtf")));
    // Sets a mode to recognise later: converting a file onto itself must keep its permissions,
    // however the new content is put in place.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(Convert(path, path), kComOk) << m_converter->GetErrorText();
    EXPECT_EQ(m_result, "0");
    std::string html = RtfReadFile(path);
    EXPECT_EQ(html.rfind("<html>", 0), 0u);
    EXPECT_NE(html.find("WordPad title"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(RtfToHtmlComponentTest, ConvertsIntoANewFile) {
    std::string input = m_dir.Path("in.rtf");
    RtfWriteFile(input, "{\\rtf1 one\\par two}");
    ASSERT_EQ(Convert(input, m_dir.Path("out.html")), kComOk);
    EXPECT_EQ(m_result, "0");
    EXPECT_NE(RtfReadFile(m_dir.Path("out.html")).find("<p>one</p>\n<p>two</p>"),
              std::string::npos);
    EXPECT_EQ(RtfReadFile(input), "{\\rtf1 one\\par two}");
}

// On every failure the output stays as it was, so the caller can store the
// source unconverted.
TEST_F(RtfToHtmlComponentTest, FailuresLeaveTheFilesAlone) {
    struct Case {
        const char* name;
        std::string content; // of the input; null input path when empty
        std::string output;
        // Null where the test fixes no wording; the error text then only has to be non-empty.
        const char* error;
    };
    std::string path = m_dir.Path("source.tmp");
    const Case cases[] = {
        {"NotRtf", "<p>already HTML</p>", path, "The input is not RTF text."},
        {"Unbalanced", "{\\rtf1 {\\b cut", path, "The RTF text ends before its groups are closed."},
        {"MissingInput", "", path, nullptr},
        {"UnwritableOutput", "{\\rtf1 fine}", m_dir.Path("no/such/dir/out.html"), nullptr},
    };
    for (const Case& c : cases) {
        // With no content the input is a file that does not exist, while path, the output, holds
        // "untouched" to show that nothing was written to it.
        std::string input = c.content.empty() ? m_dir.Path("missing.rtf") : path;
        if (!c.content.empty()) {
            RtfWriteFile(path, c.content);
        } else {
            RtfWriteFile(path, "untouched");
        }
        EXPECT_EQ(Convert(input, c.output), kComFail) << c.name;
        EXPECT_EQ(m_result, "") << c.name;
        if (c.error) {
            EXPECT_EQ(m_converter->GetErrorText(), c.error) << c.name;
        } else {
            EXPECT_NE(m_converter->GetErrorText(), "") << c.name;
        }
        // In the first three cases path is the output. In the last it is the input, and the output
        // lies in a directory that does not exist.
        EXPECT_EQ(RtfReadFile(path), c.content.empty() ? "untouched" : c.content) << c.name;
    }
    EXPECT_EQ(RtfReadFile(path), "{\\rtf1 fine}");
}

TEST_F(RtfToHtmlComponentTest, WrongCallsAreRefused) {
    EXPECT_EQ(m_converter->PutProperty("PreserveTables", true), kComUnknownName);
    EXPECT_EQ(m_converter->Invoke("Convert", {"a", "b"}, m_result), kComUnknownName);
    // Method names ignore case, so the lower-case name is found and the call is refused for its
    // single argument.
    EXPECT_EQ(m_converter->Invoke("htmlconvert", {"a"}, m_result), kComInvalidArgument);
    EXPECT_EQ(m_converter->GetErrorText(),
              "HTMLConvert takes two arguments: the input path and the output path.");
    // An empty path counts as a failed conversion, not as an invalid argument.
    EXPECT_EQ(Convert("", m_dir.Path("x")), kComFail);
}

} // namespace

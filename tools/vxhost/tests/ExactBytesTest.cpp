// The bytes that go into a place through the host and come out of it, over
// a small version-7 place: bodies, files and the output streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

// One page whose stored body holds a NUL byte between "a" and "b".
const std::string kPlace = std::string(R"(place bytes
  version 7
form Minutes
  field Title h_Subject
  field Body h_RichText
  field "Show Attachments" h_Attachments
folder Documents
page p1
  form Minutes
  folder Documents
  title "Stored"
  field Title "Stored"
  body html "<p>a)") + '\0' +
                           R"(b</p>"
)";

class ExactBytesTest : public PlaceHostFixture {
protected:
    ExactBytesTest()
        : PlaceHostFixture("bytes", "beta-srv", 20, "Ann Lee", kPlace) {}

    static constexpr const char* kMinutes = "Documents.Minutes";
};

// A stored body is measured by its length, not cut at a NUL it holds.
TEST_F(ExactBytesTest, BodyComesOutWhole) {
    const struct {
        const char* type;
        const char* body;
    } cases[] = {
        {"html", "<p>a\\u0000b</p>"},
        {"text", "a\\u0000b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const HostRunResult run =
            Host(std::string("select ") + kMinutes +
                 " --column Body --search Title=Stored --rich-text " + c.type);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.rfind(std::string("{\"Body\":\"") + c.body, 0), 0u) << run.output;
    }
}

// An HTML body holds no NUL: a body file with one is refused, and nothing
// is written.
TEST_F(ExactBytesTest, BodyFileHoldingNulIsRefused) {
    m_dir.WriteFile("nul.html", std::string("<p>cut", 6) + '\0' + "here</p>");
    const std::string body = " --body-column Body --body-file " + Quote(m_dir / "nul.html");
    for (const std::string& write : {std::string("insert ") + kMinutes + " --set Title=New" + body,
                                     std::string("update ") + kMinutes +
                                         " --set Title=Changed --search Title=Stored" + body}) {
        SCOPED_TRACE(write);
        const HostRunResult run = Host(write);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("] holds a NUL byte after 6 bytes: an HTML body holds none"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_EQ(Host(std::string("select ") + kMinutes + " --column Title").output,
              "{\"Title\":\"Stored\"}\n");
}

// Rows that cannot be written are no success: the run ends with exit code 1
// and says so; an insert's page is written already, so its key is said.
TEST_F(ExactBytesTest, OutputThatCannotBeWrittenFailsTheRun) {
    m_dir.WriteFile("cat.json", "{\"Actions\": []}\n");
    const std::string minutes = std::string(" ") + kMinutes;
    const std::string actions = "run-actions --catalog " + Quote(m_dir / "cat.json") + minutes;
    const struct {
        const char* name;
        std::string arguments;
        const char* inserted; // the title of the page an insert writes
    } cases[] = {
        {"tables", "tables", nullptr},
        {"columns", "columns" + minutes, nullptr},
        {"select", "select" + minutes + " --column Title", nullptr},
        {"select as CSV", "--format csv select" + minutes + " --column Title", nullptr},
        {"native script", "native-script" + minutes + " --formula 'Title;' --search Title=Stored",
         nullptr},
        {"select with actions", actions + " --op select --actions-op update --column Title",
         nullptr},
        {"insert", "insert" + minutes + " --set Title=Lost", "Lost"},
        {"insert with actions", actions + " --op insert --set 'Title=Lost too'", "Lost too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = RunCommand("(" + HostCommand(c.arguments) + " >/dev/full)");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("The output cannot be written: No space left on device"),
                  std::string::npos)
            << run.output;
        if (c.inserted != nullptr) {
            const std::string marker = "the new page's key is ";
            const std::size_t at = run.output.find(marker);
            ASSERT_NE(at, std::string::npos) << run.output;
            const std::string key = run.output.substr(at + marker.size(), 32);
            EXPECT_EQ(
                Host(std::string("select ") + kMinutes + " --column Title --search UNID=" + key)
                    .output,
                std::string("{\"Title\":\"") + c.inserted + "\"}\n");
        }
    }
}
// CSV quotes a field with a control character and writes the ones other
// than tab and line breaks as JSON does, so that no terminal acts on them.
TEST_F(ExactBytesTest, ControlCharactersAreEscapedInCsvAsInJson) {
    const std::string value = "a\x1b[2Jb\tc,d\x01"
                              "e";
    ASSERT_EQ(
        Host(std::string("insert ") + kMinutes + " --set " + Quote("Title=" + value)).exitCode, 0);
    const std::string select =
        std::string("select ") + kMinutes + " --column Title --search " + Quote("Title=" + value);
    EXPECT_EQ(Host("--format csv " + select).output, "Title\n\"a\\u001b[2Jb\tc,d\\u0001e\"\n");
    EXPECT_EQ(Host(select).output, "{\"Title\":\"a\\u001b[2Jb\\tc,d\\u0001e\"}\n");
}

// A file that tells no size (as those of /proc) is attached by reading it
// to its end, not by its reported size of 0.
TEST_F(ExactBytesTest, FileWithoutASizeIsAttachedWhole) {
    const HostRunResult version = RunCommand("cat /proc/version");
    ASSERT_FALSE(version.output.empty());
    ASSERT_EQ(Host(std::string("insert ") + kMinutes + " --set Title=Proc --attach /proc/version")
                  .exitCode,
              0);
    const HostRunResult detached =
        Host(std::string("select ") + kMinutes + " --column Title --search Title=Proc --detach " +
             Quote(m_dir / "out"));
    ASSERT_EQ(detached.exitCode, 0) << detached.output;
    EXPECT_EQ(RunCommand("cat " + Quote(m_dir / "out/version")).output, version.output);
}

} // namespace

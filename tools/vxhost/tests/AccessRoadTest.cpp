// Who may read and write through the host: the version-7 demo place, whose
// server names its users, run as each of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

// Runs the host command as different users and compares its exit code and printed text with what
// each user may do. The fixture carries the place and the temporary directory; Detached adds a
// select that saves attachments and hands back their names. The read tests take Ann's result,
// remove what the welcome page contributes, and use the rest as the expected result for Vera. The
// write test is one sequence over one place, so its cases depend on each other. The last two tests
// turn to the login itself, with a server that knows its users and one that has none.
constexpr const char* kRefused = "The server did not accept the user name and password";
constexpr const char* kWelcome = "Welcome to the Harbour project";

class AccessRoadTest : public PlaceHostFixture {
protected:
    AccessRoadTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    // The files a select's detach left in a fresh private directory.
    std::set<std::string> Detached(const std::string& user, const std::string& name) {
        // The name must be new within a test: create_directory accepts a directory that already
        // exists, and files from an earlier call would then be counted as well.
        const std::string directory = m_dir / name;
        std::filesystem::create_directory(directory);
        // Replaces the mode left by the umask, so that group and others have no rights on the
        // directory.
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
        const HostRunResult run =
            HostAs(user, "select Documents.All --column Title --detach " + Quote(directory));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a set.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::set<std::string> files;
        for (const auto& file : std::filesystem::directory_iterator(directory)) {
            files.insert(file.path().filename().string());
        }
        return files;
    }
};

// The welcome page's readers name Ann, the managers' role and the Harbour
// Team; Vera is in none of them.
TEST_F(AccessRoadTest, UserWhomTheReadersDoNotNameNeverSeesThePage) {
    // No sort is asked for, so the comparisons below also hold the users to the same row order.
    const std::string select = "select Documents.All --column Title --format csv";
    const HostRunResult ann = HostAs("Ann Lee", select);
    ASSERT_EQ(ann.exitCode, 0) << ann.output;
    // Has to be fatal: with the title absent, the erase below would get npos as its position and
    // throw std::out_of_range.
    ASSERT_NE(ann.output.find(kWelcome), std::string::npos) << ann.output;
    std::string withoutWelcome = ann.output;
    // The extra character is the line end after the title. With Title as the single column this
    // removes the whole CSV row and leaves no blank line.
    withoutWelcome.erase(withoutWelcome.find(kWelcome), std::string(kWelcome).size() + 1);
    struct Case {
        const char* user;
        bool seesWelcome;
    };
    // Vera is tried under her full and her short name, and both must lead to the same rows.
    for (const Case& c : {Case{"Ben Ortiz", true}, Case{"Chen Wu", true},
                          Case{"CN=Vera Quinn/O=Visitors", false}, Case{"Vera Quinn", false}}) {
        SCOPED_TRACE(c.user);
        const HostRunResult run = HostAs(c.user, select);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Compares the whole text, so a row too many, a row missing or an added message fails the
        // case.
        EXPECT_EQ(run.output, c.seesWelcome ? ann.output : withoutWelcome);
    }
    // Not by its title, not by a formula, and not sorted: a sort's internal
    // view is a write a reader may not make, so the rows come unsorted.
    const HostRunResult vera =
        HostAs("Vera Quinn", "select Documents.All --column Title --sort Title --format csv");
    EXPECT_EQ(vera.exitCode, 0) << vera.output;
    EXPECT_EQ(vera.output, withoutWelcome);
    // Without --format csv no heading line is expected, so a search without a hit prints nothing
    // at all.
    EXPECT_EQ(HostAs("Vera Quinn", "select Documents.All --column Title --search 'Title=" +
                                       std::string(kWelcome) + "'")
                  .output,
              "");
    EXPECT_EQ(HostAs("Vera Quinn", "select Documents.All --column Title --filter "
                                   "'@Contains(Title; \"Welcome\")'")
                  .output,
              "");
}

TEST_F(AccessRoadTest, DetachLeavesOutTheAttachmentsOfPagesTheUserCannotRead) {
    std::set<std::string> all = Detached("Ann Lee", "ann");
    // Shows that Ann's select did save the map; otherwise its absence for Vera would prove
    // nothing.
    ASSERT_EQ(all.count("harbour.png"), 1u) << "the welcome page's map";
    all.erase("harbour.png");
    // Some other attachment must remain, or the comparison below would also pass if Vera's detach
    // saved no files.
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(Detached("Vera Quinn", "vera"), all);
}

TEST_F(AccessRoadTest, LevelsDecideTheWritesAndRefusedOnesLeaveThePlaceAsItWas) {
    m_dir.WriteFile("notes.txt", "notes");
    // The single quotes keep the space in the view's name from splitting the shell argument, and
    // the trailing space separates it from the option that follows.
    const std::string minutes = "'Documents.Meeting Minutes' ";
    const std::string kickOff = " --search 'Title=Kick-off meeting'";
    struct Case {
        const char* name;
        const char* user;
        std::string arguments;
        int exitCode;
        const char* text;
    };
    // The order matters. Chen's insert creates the page ByChen, which the next cases update and
    // try in vain to delete, until the manager's delete finds it still there and removes it.
    // Moving the insert down would leave those cases without a page to act on.
    const Case cases[] = {
        {"reader inserts", "Vera Quinn", "insert " + minutes + "--set Title=ByVera", 1,
         "You are not authorized to create documents in the database"},
        {"reader updates", "Vera Quinn", "update " + minutes + "--set Decisions=vera" + kickOff, 1,
         "You are not authorized to change the document"},
        {"reader deletes", "Vera Quinn", "delete " + minutes + kickOff, 1,
         "You are not authorized to delete the document"},
        {"author inserts a page naming itself, with an attachment", "Chen Wu",
         "insert " + minutes +
             "--set Title=ByChen --set '$Authors=CN=Chen Wu/O=Harbour' --attach " +
             Quote(m_dir / "notes.txt"),
         0, "\"UNID\""},
        {"author updates its page", "Chen Wu",
         "update " + minutes + "--set Decisions=chen --search Title=ByChen", 0, ""},
        {"author updates a page not naming it", "Chen Wu",
         "update " + minutes + "--set Decisions=chen" + kickOff, 1,
         "You are not authorized to change the document"},
        {"author without the delete right", "Chen Wu",
         "delete " + minutes + "--search Title=ByChen", 1,
         "You are not authorized to delete the document"},
        {"editor updates any page", "Ben Ortiz",
         "update " + minutes + "--set Decisions=ben" + kickOff, 0, ""},
        {"editor without the delete right", "Ben Ortiz",
         "delete " + minutes + "--search Title=ByChen", 1,
         "You are not authorized to delete the document"},
        {"manager deletes", "Ann Lee", "delete " + minutes + "--search Title=ByChen", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = HostAs(c.user, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // An empty expected text is found at position 0 of any output, so for those cases the exit
        // code alone decides.
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    // What the place holds now, read as the manager.
    const HostRunResult back =
        Host("select " + minutes + "--column Title --column Decisions --format csv");
    // Ben's is the one accepted update of this page, so Decisions must read "ben" at the end of
    // the row.
    EXPECT_NE(back.output.find("Kick-off meeting,ben\n"), std::string::npos) << back.output;
    EXPECT_EQ(back.output.find("ByVera"), std::string::npos) << back.output;
    EXPECT_EQ(back.output.find("ByChen"), std::string::npos) << back.output;
    // The search is case-sensitive: it looks for the value "vera" from the refused update, while
    // the check for ByVera covers the refused insert.
    EXPECT_EQ(back.output.find("vera"), std::string::npos) << back.output;
}

TEST_F(AccessRoadTest, WrongPasswordOrUnknownUserIsRefusedAlikeAndNothingIsListed) {
    struct Case {
        const char* user;
        const char* password;
    };
    // Covers a known user with a wrong password, an unknown user with two different ones, and a
    // variable that is set but empty. The empty one must still reach the server and get its
    // refusal, not a complaint about a missing variable.
    for (const Case& c : {Case{"Ann Lee", "wrong"}, Case{"Zed Nobody", "wrong"},
                          Case{"Zed Nobody", "demo"}, Case{"Ann Lee", ""}}) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // The host is a child process and inherits the variable, so it has to be set before each
        // run.
        setenv("TVX_OTHER_PASSWORD", c.password, 1);
        const HostRunResult run = HostAs(c.user, "--password-env TVX_OTHER_PASSWORD tables");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // One exact text for all four cases: the answer does not tell whether the name exists, and
        // no table name is printed beside it.
        EXPECT_EQ(run.output, "vxhost: [Tessaly/Vantry, Database]" + std::string(kRefused) + "\n");
    }
    unsetenv("TVX_OTHER_PASSWORD");
}

TEST_F(AccessRoadTest, PlaceOnAServerWithoutUsersOpensForAnyNameAndPassword) {
    // Both the access list and the page's readers would shut Zed Nobody out. The page is expected
    // all the same, as neither is applied where the server names no users.
    m_dir.WriteFile("open.place", "place open\nacl \"Zed Nobody\"\n  level noaccess\nform Page\n"
                                  "folder Docs\npage a\n  form Page\n  folder Docs\n  title A\n"
                                  "  readers Somebody\n");
    const std::string data = m_dir / "open-data";
    ASSERT_EQ(RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " + Quote(data) +
                         " --server open-srv " + Quote(m_dir / "open.place"))
                  .exitCode,
              0);
    // The section name must equal the --server value given to mkplace and to the host, since it
    // leads from the server name to the data directory.
    m_dir.WriteFile("servers.ini", "[open-srv]\ndirectory=" + data + "\n");
    setenv("TVX_OTHER_PASSWORD", "wrong", 1);
    // Spelled out in full because the server is not the one handed to the fixture's constructor.
    // The single quotes keep the shell from taking the backslashes of the database path as
    // escapes.
    const HostRunResult run = RunCommand(
        std::string(TVX_BINARY) + "/tools/vxhost/vxhost --server open-srv --db 'tessaly\\open\\" +
        "main.qdb' --user 'Zed Nobody' --password-env TVX_OTHER_PASSWORD select Docs.All " +
        "--column Title --format csv");
    // Comes before the expectations, so the variable is gone whatever they report.
    unsetenv("TVX_OTHER_PASSWORD");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The heading and the one page, with no warning around them.
    EXPECT_EQ(run.output, "Title\nA\n");
}

} // namespace

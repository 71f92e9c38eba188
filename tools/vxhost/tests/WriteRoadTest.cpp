// The write commands through the host: insert, update, delete, native
// scripts, attachments and their refusals over the version-7 demo place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

// Drives the write commands by running the host program as a separate process and judging it by
// its exit code and printed text, so what one command wrote is seen through a later select. The
// base fixture builds a new place for each test, which keeps pages of one test out of another,
// while inside a test the order of commands matters. In these cases exit code 2 goes with
// arguments the host turns down itself, and 1 with a failure met at the place or in the driver.
// DamagedPlaceTest reuses the same fixture but first changes the database file with SQL.
class WriteRoadTest : public PlaceHostFixture {
protected:
    // The server name serves twice in the base: mkplace files the place under it, and the settings
    // file has a section of that name, which the host's --server option then picks. Back end 20
    // goes with the version-7 place; the version-8 tests pair demo8 with 21.
    WriteRoadTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    // Inserts a Minutes page: its key, or empty (with the failure recorded).
    std::string Insert(const std::string& arguments) {
        // The fixed date comes first and the caller's arguments follow, so callers add only what
        // their case is about. Cases that expect a refusal call Host directly, because this helper
        // counts a non-zero exit as a test failure.
        const HostRunResult run = Host("insert " + std::string(kMinutes) +
                                       " --set 'Meeting Date=2009-01-02' " + arguments);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do. The test therefore runs on after a failed insert, and
        // callers that need the key check it themselves.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return InsertedKey(run.output);
    }

    // The single quotes are part of the value: the name holds a blank and goes into a shell
    // command line, where it must stay one argument. It must not go through Quote again. Messages
    // from the host show the name without them.
    static constexpr const char* kMinutes = "'Documents.Meeting Minutes'";
};

// Takes the key out of the insert's own output and then asks for it in a select, which ties the
// printed key to the page that was really stored.
TEST_F(WriteRoadTest, InsertPrintsKeyAndTimesAndTheBodyReadsBack) {
    m_dir.WriteFile("body.html", "<p>Hello <b>harbour</b></p>");
    const HostRunResult run =
        Host("insert " + std::string(kMinutes) +
             " --set Title=Agenda --set 'Meeting Date=2009-01-02' --body-file " +
             Quote(m_dir / "body.html") + " --body-column Body");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t at = run.output.find("{\"UNID\":\"");
    ASSERT_NE(at, std::string::npos) << run.output;
    // The text searched for is 9 characters long, so the key starts at `at + 9`; a match at 0
    // gives characters 9 to 40.
    const std::string key = run.output.substr(at + 9, 32);
    // No character outside the upper-case hexadecimal digits may occur. This also catches a short
    // key: the cut of 32 characters would then take in the closing quote, which is no such digit.
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    // The exact time cannot be known beforehand, so only the start of the value is compared: a
    // year that begins with 20.
    EXPECT_NE(run.output.find("\"$CREATION_DATE\":\"20"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"$Modified\":\"20"), std::string::npos) << run.output;

    const HostRunResult back = Host("select " + std::string(kMinutes) +
                                    " --column UNID --column Body --rich-text html "
                                    "--search Title=Agenda");
    EXPECT_EQ(back.exitCode, 0) << back.output;
    // The expected text stops after the closing tag and leaves out the quote that ends the value,
    // so the case does not depend on what may follow the paragraph in the returned body.
    EXPECT_NE(back.output.find("{\"UNID\":\"" + key + "\",\"Body\":\"<p>Hello <b>harbour</b></p>"),
              std::string::npos)
        << back.output;
}

// Two pages start with the same body and only one is named by the update, so a body written to too
// many pages shows on the other.
TEST_F(WriteRoadTest, UpdateReplacesTheBodyOfThePagesItNames) {
    m_dir.WriteFile("old.html", "<p>Draft</p>");
    m_dir.WriteFile("new.html", "<p>Final <i>minutes</i></p>");
    // The keys are not needed here, since the pages are found by title; a failed insert is still
    // recorded inside Insert.
    Insert("--set Title=Edited --body-file " + Quote(m_dir / "old.html") + " --body-column Body");
    Insert("--set Title=Kept --body-file " + Quote(m_dir / "old.html") + " --body-column Body");
    const HostRunResult updated =
        Host("update " + std::string(kMinutes) + " --set Decisions=done --search Title=Edited" +
             " --body-file " + Quote(m_dir / "new.html") + " --body-column Body");
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    // No condition this time: both pages must come back in one listing, the edited one with the
    // new body and the other with the old one.
    const HostRunResult back =
        Host("select " + std::string(kMinutes) + " --column Title --column Body --rich-text html");
    EXPECT_NE(back.output.find("{\"Title\":\"Edited\",\"Body\":\"<p>Final <i>minutes</i></p>"),
              std::string::npos)
        << back.output;
    EXPECT_NE(back.output.find("{\"Title\":\"Kept\",\"Body\":\"<p>Draft</p>"), std::string::npos)
        << back.output;

    // An empty body file empties the body, in every rich-text type.
    m_dir.WriteFile("empty.html", "");
    // Runs on the page that already got its second body, so there is text to remove and an ignored
    // empty file would leave "Final" behind.
    const HostRunResult emptied =
        Host("update " + std::string(kMinutes) + " --set Decisions=none --search Title=Edited" +
             " --body-file " + Quote(m_dir / "empty.html") + " --body-column Body");
    ASSERT_EQ(emptied.exitCode, 0) << emptied.output;
    for (const char* type : {"html", "text"}) {
        SCOPED_TRACE(type);
        // The command ends in an open "Title=", which the two checks below complete with "Edited"
        // or "Kept".
        const std::string select = "select " + std::string(kMinutes) +
                                   " --column Title --column Body --rich-text " + type +
                                   " --search Title=";
        // The whole output is compared, not a part: one row must still be there, and its body must
        // be truly empty, without so much as an empty paragraph.
        EXPECT_EQ(Host(select + "Edited").output, "{\"Title\":\"Edited\",\"Body\":\"\"}\n");
        EXPECT_NE(Host(select + "Kept").output.find("Draft"), std::string::npos);
    }
}

// A body longer than one piece is sent in pieces and read back in pieces.
TEST_F(WriteRoadTest, LongBodyGoesInPieces) {
    // The body is 140008 characters: 3 for the opening tag, 70000, 1, 70000 and 4 for the closing
    // tag. Different letters before and after the single "b" make pieces in the wrong order
    // visible, and a lost or doubled piece moves everything after it.
    const std::string body =
        "<p>" + std::string(70000, 'a') + "b" + std::string(70000, 'c') + "</p>";
    m_dir.WriteFile("long.html", body);
    ASSERT_FALSE(
        Insert("--set Title=Long --body-file " + Quote(m_dir / "long.html") + " --body-column Body")
            .empty());
    const HostRunResult back = Host("select " + std::string(kMinutes) +
                                    " --column Body --rich-text html --search Title=Long");
    // Only the first 200 characters go into the failure message; the whole output would bury it
    // under the body.
    EXPECT_EQ(back.exitCode, 0) << back.output.substr(0, 200);
    // rfind with position 0 tries a match at the very start only, so this asks whether the output
    // begins with the text. The letters and tags used need no escaping in JSON, which lets the
    // file's text be compared as it is.
    EXPECT_EQ(back.output.rfind("{\"Body\":\"" + body, 0), 0u) << back.output.size();
}

// An update's body longer than one piece goes in pieces too, to every page
// the update names.
TEST_F(WriteRoadTest, LongUpdateBodyGoesInPieces) {
    // Both pages start with a short body, so the update has to replace a small stored body with a
    // large one, a different path from inserting the large one at once.
    m_dir.WriteFile("short.html", "<p>short</p>");
    const std::string body =
        "<p>" + std::string(70000, 'x') + "y" + std::string(70000, 'z') + "</p>";
    m_dir.WriteFile("long.html", body);
    for (const char* title : {"Grown", "Kept short"}) {
        // The quotes enclose the whole "Title=..." argument because one of the titles holds a
        // blank.
        ASSERT_FALSE(Insert(std::string("--set 'Title=") + title + "' --body-file " +
                            Quote(m_dir / "short.html") + " --body-column Body")
                         .empty());
    }
    const HostRunResult updated =
        Host("update " + std::string(kMinutes) + " --set Decisions=grown --search Title=Grown" +
             " --body-file " + Quote(m_dir / "long.html") + " --body-column Body");
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    const HostRunResult back = Host("select " + std::string(kMinutes) +
                                    " --column Body --rich-text html --search Title=Grown");
    EXPECT_EQ(back.exitCode, 0) << back.output.substr(0, 200);
    EXPECT_EQ(back.output.rfind("{\"Body\":\"" + body, 0), 0u) << back.output.size();
    // The page outside the condition must still begin with its short body; none of the long body's
    // pieces may have reached it.
    const HostRunResult kept = Host("select " + std::string(kMinutes) +
                                    " --column Body --rich-text html --search 'Title=Kept short'");
    EXPECT_EQ(kept.output.rfind("{\"Body\":\"<p>short</p>", 0), 0u) << kept.output;
}

// An insert is several saves: when the body or a file cannot be saved after
// the page was, the page goes again, so that a retry writes it once.
TEST_F(WriteRoadTest, InsertWhoseLaterStepFailsRemovesItsPage) {
    // Saves the place refuses as a full disk would: any attached file, and a
    // page holding the body below.
    ASSERT_TRUE(RefuseSaves("full_files", "INSERT ON objects"));
    // The condition on the marker lets the page itself through: its first save is an insert and
    // the trigger watches updates, and then only those whose items hold REFUSED. The refusal thus
    // comes at the body, after the page exists, which is the state this test needs.
    ASSERT_TRUE(RefuseSaves("full_body", "UPDATE ON notes", "REFUSED"));
    m_dir.WriteFile("body.html", "<p>REFUSED</p>");
    m_dir.WriteFile("agenda.txt", "the agenda");
    // Each case fails at a different later step, the body or the attached file, and `refused` is
    // the text that names that step. The first case is used again at the end as the retry.
    const struct {
        const char* name;
        std::string arguments;
        const char* refused;
    } cases[] = {
        {"body", "--set Title=Retried --body-column Body --body-file " + Quote(m_dir / "body.html"),
         "The driver refused the body"},
        {"file", "--set Title=Retried --attach " + Quote(m_dir / "agenda.txt"),
         "The driver refused the attachments"},
    };
    const std::string titles = "select " + std::string(kMinutes) + " --column Title";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without the Insert helper, which would record the expected exit code 1 as a
        // failure.
        const HostRunResult run = Host("insert " + std::string(kMinutes) + " " + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.refused), std::string::npos) << run.output;
        // One message has to carry both halves: the reason, which is the text the trigger raises,
        // and what the host then did about the page.
        EXPECT_NE(run.output.find("database or disk is full; the page it made was removed"),
                  std::string::npos)
            << run.output;
        // The page's own save had succeeded, so an empty answer here shows that it was taken away
        // again and not merely never written. It also leaves a clean start for the next case,
        // which uses the same title.
        EXPECT_EQ(Host(titles + " --search Title=Retried").output, "");
    }
    // With the triggers gone the same arguments must succeed; they stand for a user who tries
    // again once there is room.
    ASSERT_EQ(Sql("DROP TRIGGER full_files; DROP TRIGGER full_body;").exitCode, 0);
    ASSERT_FALSE(Insert(cases[0].arguments).empty());
    // Compared as a whole, so that exactly one row is accepted: a page left over from a failed
    // attempt would add a second line.
    EXPECT_EQ(Host(titles + " --search Title=Retried").output, "{\"Title\":\"Retried\"}\n");
}

// A response is listed among the responses of its parent's folder.
TEST_F(WriteRoadTest, ResponseGoesUnderItsParent) {
    // The printed key is the only link between the two inserts: it is given to --parent and must
    // come back in the $REF column of the response.
    const std::string parent = Insert("--set Title=Topic");
    ASSERT_EQ(parent.size(), 32u);
    const HostRunResult reply =
        Host("insert " + std::string(kMinutes) + " --set Title=Answer --parent " + parent);
    ASSERT_EQ(reply.exitCode, 0) << reply.output;
    // The single quotes around $REF keep the shell from replacing it with the value of a variable.
    // The --doc-kind 4 option asks for the responses.
    const HostRunResult back =
        Host("select " + std::string(kMinutes) + " --column Title --column '$REF' --doc-kind 4");
    EXPECT_NE(back.output.find("{\"Title\":\"Answer\",\"$REF\":\"" + parent + "\"}"),
              std::string::npos)
        << back.output;

    // A parent key that names no page writes no response, and the driver says why.
    const std::string orphan = "insert " + std::string(kMinutes) + " --set Title=Orphan --parent ";
    const HostRunResult unknown = Host(orphan + std::string(32, '0'));
    // The key has the right length and passes the host's check of its arguments, so the refusal
    // comes from the driver: exit code 1 with its text. The case below ends earlier, with 2 and
    // the host's own message.
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("Error inserting document, Parent document not found"),
              std::string::npos)
        << unknown.output;
    const HostRunResult empty = Host(orphan + "''");
    EXPECT_EQ(empty.exitCode, 2) << empty.output;
    EXPECT_NE(empty.output.find("--parent needs the parent page's key"), std::string::npos)
        << empty.output;
    // Covers both refused inserts at once, as they share the title; neither may have left a
    // response.
    EXPECT_EQ(Host("select " + std::string(kMinutes) + " --column Title --doc-kind 4 " +
                   "--search Title=Orphan")
                  .output,
              "");
}

// The steps build on each other: the update closes "First" alone, and the delete then removes what
// is closed. Had the update reached both pages, the delete would remove "Second" too.
TEST_F(WriteRoadTest, UpdateAndDeleteWriteOnlyThePagesTheirConditionNames) {
    Insert("--set Title=First --set Decisions=open");
    Insert("--set Title=Second --set Decisions=open");
    const HostRunResult updated =
        Host("update " + std::string(kMinutes) + " --set Decisions=closed --search Title=First");
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    const std::string select =
        "select " + std::string(kMinutes) + " --column Title --column Decisions ";
    HostRunResult back = Host(select);
    EXPECT_NE(back.output.find("{\"Title\":\"First\",\"Decisions\":\"closed\"}"), std::string::npos)
        << back.output;
    EXPECT_NE(back.output.find("{\"Title\":\"Second\",\"Decisions\":\"open\"}"), std::string::npos)
        << back.output;

    // The value is passed apart from the condition: --param fills the question mark, so "closed"
    // needs no quotes inside the SQL text.
    const HostRunResult deleted =
        Host("delete " + std::string(kMinutes) + " --where 'Decisions = ?' --param closed");
    ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
    back = Host(select);
    EXPECT_EQ(back.output.find("\"First\""), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("\"Second\""), std::string::npos) << back.output;
    // This page comes with the demo place and was not made here; it shows that the delete spared
    // older pages as well.
    EXPECT_NE(back.output.find("\"Kick-off meeting\""), std::string::npos) << back.output;

    // Nothing matching is no failure and deletes nothing.
    EXPECT_EQ(Host("delete " + std::string(kMinutes) + " --search Title=Nobody").exitCode, 0);
    EXPECT_NE(Host(select).output.find("\"Second\""), std::string::npos);
}

TEST_F(WriteRoadTest, NativeScriptAnswersPerPageAndPassesTheDriversText) {
    const std::string script =
        "native-script " + std::string(kMinutes) + " --search 'Title=Kick-off meeting' --formula ";
    // This formula and the one below differ in the final semicolon alone, so the syntax error can
    // have no other cause.
    const HostRunResult good = Host(script + "'FIELD Done := 1;'");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    // The text begins with the quote that closes the value before it, so the answer must be the
    // last member of its row, whatever key the row carries.
    EXPECT_NE(good.output.find("\",\"answer\":0}"), std::string::npos) << good.output;

    const HostRunResult bad = Host(script + "'FIELD Done := 1'");
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
    EXPECT_NE(bad.output.find("Formula syntax error"), std::string::npos) << bad.output;
}

// A native script evaluates and saves nothing; its text result can be shown
// in a column of the row.
TEST_F(WriteRoadTest, NativeScriptShowsItsResultAndChangesNoPage) {
    const std::string pages =
        "select " + std::string(kMinutes) + " --column Title --column Decisions";
    // Taken before the first script and compared after the second, so a change saved by either of
    // them would show.
    const std::string before = Host(pages).output;
    const std::string script = "native-script " + std::string(kMinutes) + " --formula ";
    // For the page "Kick-off meeting" with a duration of 90 the parts become "KICK-OFF MEETING",
    // ": ", "90" and " minutes". The formula reads the page's items, h_Name and c_Duration, while
    // --result-column takes a column name of the table.
    const HostRunResult shown =
        Host(script + "'@UpperCase(h_Name) + \": \" + @Text(c_Duration) + \" minutes\"' "
                      "--result-column Decisions --search 'Title=Kick-off meeting'");
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("\"answer\":0,\"Decisions\":\"KICK-OFF MEETING: 90 minutes\"}"),
              std::string::npos)
        << shown.output;
    // The assigned field is one that the listing above shows, so a saved assignment would turn the
    // page's Decisions into "changed" and break the comparison.
    const HostRunResult assigned =
        Host(script + "'FIELD Decisions := \"changed\";' --search 'Title=Kick-off meeting'");
    EXPECT_EQ(assigned.exitCode, 0) << assigned.output;
    EXPECT_EQ(Host(pages).output, before);

    // The three ways a result column can be unfit: it is not in the table, it holds a number, or
    // it holds rich text.
    const struct {
        const char* column;
        const char* text;
    } refused[] = {
        {"Colour", "Column [Colour] is not a column of table [Documents.Meeting Minutes]"},
        {"Duration", "Column [Duration] holds no plain text for the result"},
        {"Body", "Column [Body] holds no plain text for the result"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.column);
        // The formula is a plain item name that evaluates without trouble, which leaves the column
        // as the only reason to refuse.
        const HostRunResult run = Host(script + "'h_Name' --search 'Title=Kick-off meeting' " +
                                       "--result-column " + c.column);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
}

TEST_F(WriteRoadTest, AttachedFileComesBackDetachedAndTheOriginalStays) {
    m_dir.WriteFile("agenda.txt", "the agenda");
    ASSERT_FALSE(Insert("--set Title=Filed --attach " + Quote(m_dir / "agenda.txt")).empty());
    // Attaching must copy: the user's own file is still in its place with its content.
    EXPECT_EQ(RunCommand("cat " + Quote(m_dir / "agenda.txt")).output, "the agenda");

    // The test does not create this directory; detaching has to make it, and its mode is checked
    // below.
    const std::string out = m_dir / "out";
    const HostRunResult detached =
        Host("select " + std::string(kMinutes) + " --column Title --search Title=Filed --detach " +
             Quote(out));
    ASSERT_EQ(detached.exitCode, 0) << detached.output;
    EXPECT_NE(detached.output.find("{\"Title\":\"Filed\",\"detached\":\"" + out + "/agenda.txt\"}"),
              std::string::npos)
        << detached.output;
    EXPECT_EQ(RunCommand("cat " + Quote(out + "/agenda.txt")).output, "the agenda");
    // Detached files come out of a user's pages, so the directory must be open to its owner alone.
    // stat prints the mode in octal followed by a newline.
    EXPECT_EQ(RunCommand("stat -c %a " + Quote(out)).output, "700\n");

    // A second detach keeps the first file and writes beside it.
    const HostRunResult again = Host("select " + std::string(kMinutes) +
                                     " --column Title --search Title=Filed --detach " + Quote(out));
    ASSERT_EQ(again.exitCode, 0) << again.output;
    // The closing quote belongs to the text searched for: it rules out the exact name agenda.txt
    // as the reported path but accepts any other name in the same directory.
    EXPECT_EQ(again.output.find(out + "/agenda.txt\""), std::string::npos) << again.output;
}

// The new form's columns are listed at once and a later run writes to it.
TEST_F(WriteRoadTest, CreatedTableTakesPages) {
    const HostRunResult made =
        Host("create-table Documents.Ledger --column Note:text --column Day:date "
             "--column Text:richtext");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Each text is the beginning of a column's entry and leaves the rest open, so further members
    // may follow without breaking the case.
    for (const char* column : {"{\"column\":\"Note\",\"typeName\":\"h_TextInput\",\"sqlType\":12",
                               "{\"column\":\"Day\",\"typeName\":\"h_DateControl\"",
                               "{\"column\":\"Text\",\"typeName\":\"h_RichText\",\"sqlType\":-4"}) {
        EXPECT_NE(made.output.find(column), std::string::npos) << column << "\n" << made.output;
    }
    m_dir.WriteFile("body.html", "<p>ledger</p>");
    // A separate run of the host, so the form must have been stored in the place and not just kept
    // in memory by the run that made it.
    const HostRunResult inserted = Host("insert Documents.Ledger --set Note=paid --body-file " +
                                        Quote(m_dir / "body.html") + " --body-column Text");
    ASSERT_EQ(inserted.exitCode, 0) << inserted.output;
    const HostRunResult back =
        Host("select Documents.Ledger --column Note --column Text --rich-text html");
    EXPECT_NE(back.output.find("{\"Note\":\"paid\",\"Text\":\"<p>ledger</p>"), std::string::npos)
        << back.output;

    // A type the host does not know is refused before the place is opened;
    // the driver's refusal comes with its text.
    const HostRunResult unknown = Host("create-table Documents.Other --column X:blob");
    EXPECT_EQ(unknown.exitCode, 2) << unknown.output;
    EXPECT_NE(unknown.output.find("--column takes NAME:TYPE"), std::string::npos) << unknown.output;
    // The name has no dot and therefore no folder part, which is why the driver's message ends
    // with an empty pair of brackets.
    const HostRunResult loose = Host("create-table Loose --column Note:text");
    EXPECT_EQ(loose.exitCode, 1) << loose.output;
    EXPECT_NE(loose.output.find("The driver refused to create table [Loose] (0xFFFFFFFF): "
                                "[Tessaly/Vantry, Table]Failed to create folder []"),
              std::string::npos)
        << loose.output;
}

TEST_F(WriteRoadTest, RefusalsNameTheirCause) {
    m_dir.WriteFile("open.pw", "secret\n");
    // Sets the mode explicitly, so that the file is readable by others whatever the umask. It
    // serves as the refused password file and, in other cases, as a body file that can be read.
    RunCommand("chmod 644 " + Quote(m_dir / "open.pw"));
    m_dir.WriteFile("long.html", std::string(70000, 'a'));
    // Two directories are needed, since one cannot hold two files of the same name; the third file
    // differs from the first in the case of its name only.
    m_dir.MakeDirs("a");
    m_dir.MakeDirs("b");
    m_dir.WriteFile("a/notes.txt", "first");
    m_dir.WriteFile("b/notes.txt", "second");
    m_dir.WriteFile("b/Notes.TXT", "second");
    const std::string minutes(kMinutes);
    struct Case {
        const char* name;
        std::string arguments;
        // 2 when the arguments alone are enough to refuse, such as a missing condition or an
        // unreadable file; 1 when the place has to be asked, such as for a column or an existing
        // table.
        int exitCode;
        // A part of the expected message, looked for anywhere in the output, so it may start or
        // stop where paths or other details vary.
        const char* text;
    };
    // The commands pass through C++ and then the shell. In the date case the shell gets "\"Meeting
    // Date\" = '2008-03-06'" and hands the host "Meeting Date" = '2008-03-06', with the column
    // name still in double quotes. The two password cases bring their own option; the base finds
    // --password in the arguments, also as the start of --password-file, and leaves out the demo
    // password, so the refusal concerns that one option.
    const Case cases[] = {
        {"delete without a condition", "delete " + minutes, 2, "delete needs --search or --where"},
        {"update without a condition", "update " + minutes + " --set Title=x", 2,
         "update needs --search or --where"},
        {"update without values", "update " + minutes + " --search Title=x", 2,
         "update needs --set values"},
        {"native script without a condition",
         "native-script " + minutes + " --formula 'FIELD Done := 1;'", 2,
         "native-script needs --search or --where"},
        {"unknown column", "insert " + minutes + " --set Colour=red", 1,
         "Column [Colour] is not a column of table [Documents.Meeting Minutes]"},
        {"unknown search column", "delete " + minutes + " --search Colour=red", 1,
         "Column [Colour] is not a column"},
        {"body column without rich text",
         "insert " + minutes + " --set Title=x --body-file " + Quote(m_dir / "open.pw") +
             " --body-column Title",
         1, "Column [Title] holds no rich text"},
        {"body file missing",
         "insert " + minutes + " --set Title=x --body-file " + Quote(m_dir / "none.html") +
             " --body-column Body",
         2, "cannot be read"},
        {"body file without its column",
         "insert " + minutes + " --set Title=x --body-file " + Quote(m_dir / "open.pw"), 2,
         "--body-column"},
        {"two files of one name",
         "insert " + minutes + " --set Title=x --attach " + Quote(m_dir / "a/notes.txt") +
             " --attach " + Quote(m_dir / "b/notes.txt"),
         2, "b/notes.txt] have one name: a page holds one file of a name"},
        {"two files of one name but for its case",
         "insert " + minutes + " --set Title=x --attach " + Quote(m_dir / "a/notes.txt") +
             " --attach " + Quote(m_dir / "b/Notes.TXT"),
         2, "b/Notes.TXT] have one name"},
        {"read-only table", "insert Documents.All --set Title=x", 1, "The driver refused"},
        {"one column twice",
         "create-table Documents.Ledger --column Note:text --column Note:number", 2,
         "--column Note and Note name one column"},
        {"columns that differ in case",
         "create-table Documents.Ledger --column Note:text --column note:text", 2,
         "--column Note and note name one column: names that differ only in case or blanks name "
         "one item of the page"},
        {"columns that differ in blanks",
         "create-table Documents.Ledger --column 'Due Date:text' --column DueDate:date", 2,
         "--column Due Date and DueDate name one column"},
        {"table that exists", "create-table " + minutes + " --column Note:text", 1,
         "Table [Documents.Meeting Minutes] exists already: create-table makes new tables only"},
        {"table that exists in another case",
         "create-table 'documents.meeting MINUTES' --column Note:text", 1,
         "Table [Documents.Meeting Minutes] exists already"},
        {"date compared with a quoted text",
         "delete " + minutes + " --where \"\\\"Meeting Date\\\" = '2008-03-06'\"", 1,
         "Field <Meeting Date> in Form <Documents.Meeting Minutes>: a quoted text is compared "
         "with a column that holds no text: write a date as {d 'YYYY-MM-DD'}"},
        {"number compared with a quoted text", "delete " + minutes + " --where \"Duration = '90'\"",
         1, "Field <Duration> in Form <Documents.Meeting Minutes>: a quoted text is compared"},
        {"password from the command line", "--password secret tables", 2, "--password"},
        {"password file others can read",
         "--password-file " + Quote(m_dir / "open.pw") + " insert " + minutes + " --set Title=x", 2,
         "must belong to you and be readable by you only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = Host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    // None of the refused writes reached the place.
    const HostRunResult back = Host("select " + minutes + " --column Title --search Title=x");
    // The refused inserts and the update that set a title all use "x", so one search covers them.
    // The refused deletes are covered by the next check: the demo page must still be listed.
    EXPECT_EQ(back.output, "") << back.output;
    EXPECT_NE(Host("select " + minutes + " --column Title").output.find("Kick-off meeting"),
              std::string::npos);
}

// A place another program damaged: what it cannot do is said, with what is
// wrong, and the host ends as it should (no exception, nothing leaked).
struct DamageCase {
    // Becomes the last part of the test's name, where GoogleTest accepts letters and digits but no
    // blanks; it must also be unique in the list.
    const char* name;
    const char* damage; // SQL on the place's database file
    const char* arguments;
    const char* text;
};

// GoogleTest finds this function by the type of its argument, so it must stay in the namespace of
// DamageCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes over the place and helpers of WriteRoadTest but not its tests: those belong to the other
// fixture and do not run again for each damage.
class DamagedPlaceTest : public WriteRoadTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPlaceTest, SaysWhatIsWrong) {
    const DamageCase& c = GetParam();
    // The damage is done after SetUp has built a sound place and before the host opens it. If the
    // SQL fails, the test stops, since the host would then meet an undamaged place.
    ASSERT_EQ(Sql(c.damage).exitCode, 0);
    const HostRunResult run = Host(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    // This is SQLite's text for a result without an error. Seen here it would mean the message was
    // fetched when SQLite had none to give, and the real cause was lost.
    EXPECT_EQ(run.output.find("not an error"), std::string::npos) << run.output;
    // The base fixture switches leak detection on, so in a build with the address sanitizer a leak
    // on the way out of the failure would be reported in the output.
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
}

// The files table without its constraints, and a file without a name on
// each note that holds "Kick-off meeting".
const char* const kLooseFiles =
    "ALTER TABLE objects RENAME TO old; CREATE TABLE objects(note_id, name_key, name, data); "
    "INSERT INTO objects SELECT * FROM old; DROP TABLE old; "
    "INSERT INTO objects SELECT note_id, NULL, NULL, x'00' FROM notes "
    "WHERE instr(items, CAST('Kick-off meeting' AS BLOB)) > 0;";

// The insert attaches nothing and still has to fail, because saving a page touches the files table
// in any case. The text for the nameless file ends before the note's number, which is not fixed
// here. The third damage is met by a command that only reads. Tests get names such as
// Damages/DamagedPlaceTest.SaysWhatIsWrong/FilesTableMissing.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPlaceTest,
    ::testing::Values(
        DamageCase{"FilesTableMissing", "DROP TABLE objects;",
                   "insert 'Documents.Meeting Minutes' --set Title=x",
                   "Storage failure: save attachments: no such table: objects"},
        DamageCase{"FileWithoutName", kLooseFiles,
                   "update 'Documents.Meeting Minutes' --set Decisions=x "
                   "--search 'Title=Kick-off meeting'",
                   "Storage failure: the database is damaged: a file of note "},
        DamageCase{"InfoWithoutKey", "INSERT INTO db_info VALUES(NULL, x'00');", "tables",
                   "Storage failure: the database is damaged: a row of the database info has no "
                   "key"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace

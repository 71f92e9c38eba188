// The write commands through the host: insert, update, delete, native
// scripts, attachments and their refusals over the version-7 demo place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PlaceHostFixture.h"

namespace {

class WriteRoadTest : public PlaceHostFixture {
protected:
    WriteRoadTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    // Inserts a Minutes page: its key, or empty (with the failure recorded).
    std::string Insert(const std::string& arguments) {
        const HostRunResult run = Host("insert " + std::string(kMinutes) +
                                       " --set 'Meeting Date=2009-01-02' " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return InsertedKey(run.output);
    }

    static constexpr const char* kMinutes = "'Documents.Meeting Minutes'";
};

TEST_F(WriteRoadTest, InsertPrintsKeyAndTimesAndTheBodyReadsBack) {
    m_dir.WriteFile("body.html", "<p>Hello <b>harbour</b></p>");
    const HostRunResult run =
        Host("insert " + std::string(kMinutes) +
             " --set Title=Agenda --set 'Meeting Date=2009-01-02' --body-file " +
             Quote(m_dir / "body.html") + " --body-column Body");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t at = run.output.find("{\"UNID\":\"");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string key = run.output.substr(at + 9, 32);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    EXPECT_NE(run.output.find("\"$CREATION_DATE\":\"20"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"$Modified\":\"20"), std::string::npos) << run.output;

    const HostRunResult back = Host("select " + std::string(kMinutes) +
                                    " --column UNID --column Body --rich-text html "
                                    "--search Title=Agenda");
    EXPECT_EQ(back.exitCode, 0) << back.output;
    EXPECT_NE(back.output.find("{\"UNID\":\"" + key + "\",\"Body\":\"<p>Hello <b>harbour</b></p>"),
              std::string::npos)
        << back.output;
}

TEST_F(WriteRoadTest, UpdateReplacesTheBodyOfThePagesItNames) {
    m_dir.WriteFile("old.html", "<p>Draft</p>");
    m_dir.WriteFile("new.html", "<p>Final <i>minutes</i></p>");
    Insert("--set Title=Edited --body-file " + Quote(m_dir / "old.html") + " --body-column Body");
    Insert("--set Title=Kept --body-file " + Quote(m_dir / "old.html") + " --body-column Body");
    const HostRunResult updated =
        Host("update " + std::string(kMinutes) + " --set Decisions=done --search Title=Edited" +
             " --body-file " + Quote(m_dir / "new.html") + " --body-column Body");
    ASSERT_EQ(updated.exitCode, 0) << updated.output;
    const HostRunResult back =
        Host("select " + std::string(kMinutes) + " --column Title --column Body --rich-text html");
    EXPECT_NE(back.output.find("{\"Title\":\"Edited\",\"Body\":\"<p>Final <i>minutes</i></p>"),
              std::string::npos)
        << back.output;
    EXPECT_NE(back.output.find("{\"Title\":\"Kept\",\"Body\":\"<p>Draft</p>"), std::string::npos)
        << back.output;
}

// A body longer than one piece is sent in pieces and read back in pieces.
TEST_F(WriteRoadTest, LongBodyGoesInPieces) {
    const std::string body =
        "<p>" + std::string(70000, 'a') + "b" + std::string(70000, 'c') + "</p>";
    m_dir.WriteFile("long.html", body);
    ASSERT_FALSE(
        Insert("--set Title=Long --body-file " + Quote(m_dir / "long.html") + " --body-column Body")
            .empty());
    const HostRunResult back = Host("select " + std::string(kMinutes) +
                                    " --column Body --rich-text html --search Title=Long");
    EXPECT_EQ(back.exitCode, 0) << back.output.substr(0, 200);
    EXPECT_EQ(back.output.rfind("{\"Body\":\"" + body, 0), 0u) << back.output.size();
}

// An update's body longer than one piece goes in pieces too, to every page
// the update names.
TEST_F(WriteRoadTest, LongUpdateBodyGoesInPieces) {
    m_dir.WriteFile("short.html", "<p>short</p>");
    const std::string body =
        "<p>" + std::string(70000, 'x') + "y" + std::string(70000, 'z') + "</p>";
    m_dir.WriteFile("long.html", body);
    for (const char* title : {"Grown", "Kept short"}) {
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
    const HostRunResult kept = Host("select " + std::string(kMinutes) +
                                    " --column Body --rich-text html --search 'Title=Kept short'");
    EXPECT_EQ(kept.output.rfind("{\"Body\":\"<p>short</p>", 0), 0u) << kept.output;
}

// A response is listed among the responses of its parent's folder.
TEST_F(WriteRoadTest, ResponseGoesUnderItsParent) {
    const std::string parent = Insert("--set Title=Topic");
    ASSERT_EQ(parent.size(), 32u);
    const HostRunResult reply =
        Host("insert " + std::string(kMinutes) + " --set Title=Answer --parent " + parent);
    ASSERT_EQ(reply.exitCode, 0) << reply.output;
    const HostRunResult back =
        Host("select " + std::string(kMinutes) + " --column Title --column '$REF' --doc-kind 4");
    EXPECT_NE(back.output.find("{\"Title\":\"Answer\",\"$REF\":\"" + parent + "\"}"),
              std::string::npos)
        << back.output;

    // A parent key that names no page writes no response, and the driver says why.
    const std::string orphan = "insert " + std::string(kMinutes) + " --set Title=Orphan --parent ";
    const HostRunResult unknown = Host(orphan + std::string(32, '0'));
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("Error inserting document, Parent document not found"),
              std::string::npos)
        << unknown.output;
    const HostRunResult empty = Host(orphan + "''");
    EXPECT_EQ(empty.exitCode, 2) << empty.output;
    EXPECT_NE(empty.output.find("--parent needs the parent page's key"), std::string::npos)
        << empty.output;
    EXPECT_EQ(Host("select " + std::string(kMinutes) + " --column Title --doc-kind 4 " +
                   "--search Title=Orphan")
                  .output,
              "");
}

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

    const HostRunResult deleted =
        Host("delete " + std::string(kMinutes) + " --where 'Decisions = ?' --param closed");
    ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
    back = Host(select);
    EXPECT_EQ(back.output.find("\"First\""), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("\"Second\""), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("\"Kick-off meeting\""), std::string::npos) << back.output;

    // Nothing matching is no failure and deletes nothing.
    EXPECT_EQ(Host("delete " + std::string(kMinutes) + " --search Title=Nobody").exitCode, 0);
    EXPECT_NE(Host(select).output.find("\"Second\""), std::string::npos);
}

TEST_F(WriteRoadTest, NativeScriptAnswersPerPageAndPassesTheDriversText) {
    const std::string script =
        "native-script " + std::string(kMinutes) + " --search 'Title=Kick-off meeting' --formula ";
    const HostRunResult good = Host(script + "'FIELD Done := 1;'");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_NE(good.output.find("\",\"answer\":0}"), std::string::npos) << good.output;

    const HostRunResult bad = Host(script + "'FIELD Done := 1'");
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
    EXPECT_NE(bad.output.find("Formula syntax error"), std::string::npos) << bad.output;
}

TEST_F(WriteRoadTest, AttachedFileComesBackDetachedAndTheOriginalStays) {
    m_dir.WriteFile("agenda.txt", "the agenda");
    ASSERT_FALSE(Insert("--set Title=Filed --attach " + Quote(m_dir / "agenda.txt")).empty());
    EXPECT_EQ(RunCommand("cat " + Quote(m_dir / "agenda.txt")).output, "the agenda");

    const std::string out = m_dir / "out";
    const HostRunResult detached =
        Host("select " + std::string(kMinutes) + " --column Title --search Title=Filed --detach " +
             Quote(out));
    ASSERT_EQ(detached.exitCode, 0) << detached.output;
    EXPECT_NE(detached.output.find("{\"Title\":\"Filed\",\"detached\":\"" + out + "/agenda.txt\"}"),
              std::string::npos)
        << detached.output;
    EXPECT_EQ(RunCommand("cat " + Quote(out + "/agenda.txt")).output, "the agenda");
    EXPECT_EQ(RunCommand("stat -c %a " + Quote(out)).output, "700\n");

    // A second detach keeps the first file and writes beside it.
    const HostRunResult again = Host("select " + std::string(kMinutes) +
                                     " --column Title --search Title=Filed --detach " + Quote(out));
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find(out + "/agenda.txt\""), std::string::npos) << again.output;
}

// The new form's columns are listed at once and a later run writes to it.
TEST_F(WriteRoadTest, CreatedTableTakesPages) {
    const HostRunResult made =
        Host("create-table Documents.Ledger --column Note:text --column Day:date "
             "--column Text:richtext");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const char* column : {"{\"column\":\"Note\",\"typeName\":\"h_TextInput\",\"sqlType\":12",
                               "{\"column\":\"Day\",\"typeName\":\"h_DateControl\"",
                               "{\"column\":\"Text\",\"typeName\":\"h_RichText\",\"sqlType\":-4"}) {
        EXPECT_NE(made.output.find(column), std::string::npos) << column << "\n" << made.output;
    }
    m_dir.WriteFile("body.html", "<p>ledger</p>");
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
    const HostRunResult loose = Host("create-table Loose --column Note:text");
    EXPECT_EQ(loose.exitCode, 1) << loose.output;
    EXPECT_NE(loose.output.find("The driver refused to create table [Loose] (0xFFFFFFFF): "
                                "[Tessaly/Vantry, Table]Failed to create folder []"),
              std::string::npos)
        << loose.output;
}

TEST_F(WriteRoadTest, RefusalsNameTheirCause) {
    m_dir.WriteFile("open.pw", "secret\n");
    RunCommand("chmod 644 " + Quote(m_dir / "open.pw"));
    m_dir.WriteFile("long.html", std::string(70000, 'a'));
    const std::string minutes(kMinutes);
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* text;
    };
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
        {"read-only table", "insert Documents.All --set Title=x", 1, "The driver refused"},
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
    EXPECT_EQ(back.output, "") << back.output;
}

} // namespace

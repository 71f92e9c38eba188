// The demo road end to end: scripts/demo over the built mkplace and vxhost,
// and the host's exit codes and password rules.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostRun.h"
#include "TempDir.h"

namespace {

using Result = HostRunResult;

// The programs under test run as children of the test process, so they see what the tests put into
// the environment with setenv. Whatever a child needs must therefore be set before its RunCommand
// call.
class DemoRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sanitizers' own reports would mix with the output checked here.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    }
    // GoogleTest builds a new fixture object for each test, so the two tests get separate
    // directories and share no place files.
    TempDir m_dir;
};

// The demo runs once and its joined output is checked in three passes: an ordered scan for
// expected texts, then slices between two headings for what must be absent or repeated, then
// counts within the job's section. The later passes rely on the scan having found their headings.
TEST_F(DemoRoadTest, DemoRunsEveryStepAndShowsWhatCameBack) {
    const std::string data = (m_dir / "data");
    const Result run = RunCommand(std::string(TVX_SOURCE) + "/scripts/demo --bin " +
                                  Quote(TVX_BINARY) + " --data " + Quote(data));
    // ASSERT ends the test here, because a demo that stopped early would only show up below as a
    // missing line, far from its cause.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // In the order the demo runs them.
    const std::vector<std::string> expected = {
        "mkplace: built 1 place(s)",
        "== Tables of the place",
        "{\"table\":\"TessalyACL.Members\",\"readOnly\":1}",
        "== Columns of the minutes table",
        "Duration,h_Number,8,8,8,8,1,1",
        "== Minutes with typed values",
        "{\"Title\":\"Kick-off meeting\",\"Meeting Date\":\"2008-03-06 00:00:00\",\"Duration\":90,"
        "\"Attendees\":\"Ann, Ben, Chen\",\"UNID\":\"",
        "{\"Title\":\"Weekly meeting without a date\",\"Meeting Date\":null",
        "== Every page of Documents, sorted by title",
        "{\"Title\":\"Crack in the east wall\"",
        "{\"Title\":\"Kick-off meeting\"",
        "{\"Title\":\"Project plan\"",
        "{\"Title\":\"Welcome to the Harbour project\"",
        "== Main topics of the discussion only",
        "{\"Title\":\"Where do we park the boats?\"",
        "== A page with its body as XHTML",
        "{\"Title\":\"Project plan\",\"Body\":",
        // Tidy's XHTML is UTF-8 already: it reaches the output unchanged.
        "Phase two: caf\u00e9 design.",
        "== The same page with its body as RTF",
        "{\"Title\":\"Project plan\",\"Body\":\"{\\\\rtf1",
        // Who reads what: the welcome page for Ann, not for Vera; a wrong
        // password refused.
        "== Every page of Documents as Ann Lee, the manager",
        "{\"Title\":\"Welcome to the Harbour project\",\"$Readers\":\"[h_Managers],CN=Ann "
        "Lee/O=Harbour,Harbour Team\"}",
        "== The same select as Vera Quinn, a visitor",
        "{\"Title\":\"Project plan\",\"$Readers\":\"\"}",
        "== A wrong password is refused",
        "vxhost: [Tessaly/Vantry, Database]The server did not accept the user name and password",
        // The writes: a page with its body and attachment, a response under
        // it, read back, updated, scripted, detached and deleted with it.
        "== Insert a page with an HTML body and an attachment",
        "{\"UNID\":\"",
        "== Insert a response under it by its key",
        "{\"Title\":\"Re: Spring budget\",\"$REF\":\"",
        "{\"Title\":\"Spring budget\",\"Body\":\"<p>Budget for <b>spring</b> works",
        "== Evaluate a formula on it (nothing is saved)",
        "\"answer\":0,\"Decisions\":\"SPRING BUDGET (APPROVED), written ",
        "== Detach its attachment into a private directory",
        "/detached/notes.txt\"}",
        "== Nothing of them is left",
        // Version 8: a page into a path whose sub-folders the insert made,
        // read from the new sub-folder's table; a blog entry and its
        // comment; a wiki page with its two versions.
        "== Version 8: insert an event report into the new sub-folder path /Rotas/2009",
        "{\"UNID\":\"",
        "== Version 8: read it back from the new sub-folder's own table",
        "{\"Title\":\"Boat rota\",\"Visitors\":8}",
        "== Version 8: and from Projects with its whole tree",
        "{\"Title\":\"Boat rota\",\"FOLDERPATH\":\"/Rotas/2009\"}",
        // A folder whose name holds a slash: its own table, its sub-folder,
        // and the quoted level in FOLDERPATH.
        "== Version 8: a sub-folder Q&A/FAQ of Projects",
        "{\"UNID\":\"",
        "== Version 8: insert into the folder whose name holds a slash",
        "{\"UNID\":\"",
        "== Version 8: read both back from that folder with its tree",
        "{\"Title\":\"Questions\",\"FOLDERPATH\":\"\"}",
        "{\"Title\":\"Answers\",\"FOLDERPATH\":\"/Sub\"}",
        "== Version 8: and from Projects",
        "{\"Title\":\"Answers\",\"FOLDERPATH\":\"/\\\"Q&A/FAQ\\\"/Sub\"}",
        "== Version 8: insert a blog entry",
        "== Version 8: a comment below it, by its key",
        "== Version 8: read the entry back",
        "\"c_Form\":\"BlogEntry\",\"c_Location\":\"North weir\"}",
        "== Version 8: read the comments back",
        "{\"c_Body\":\"What a race!\",\"$REF\":\"",
        "== Version 8: insert a wiki page with two versions",
        "== Version 8: the wiki page and its two versions",
        "\"c_IsCurrentRevision\":\"1\"}",
        "\"c_IsCurrentRevision\":\"0\"}",
        "\"c_IsCurrentRevision\":\"0\"}",
        // The job: the script action changed the long meeting's title before
        // it was written out, the mail action saw the changed title, and the
        // insert carried the file attachment.
        "== A job with actions",
        "{\"Title\":\"Kick-off meeting (long)\",\"Duration\":90}",
        "{\"Title\":\"Weekly meeting\",\"Duration\":0}",
        "vxhost: step 1: select Documents.Meeting Minutes",
        "INFO Applying Action: Mark long meetings",
        "INFO Applying Action: Mail long meetings",
        "vxhost: step 2: insert Documents.Meeting Minutes",
        "INFO Applying Action: Attach the notes",
        "== The mail that arrived: vxmail-",
        "From: demo@harbour.example",
        "To: team@harbour.example",
        "Subject: Long meeting: Kick-off meeting (long)",
        "Kick-off meeting (long) took 90 minutes.",
        "== Done",
    };
    // `at` is the end of the last match. Each search starts there, which enforces the order and
    // makes a repeated entry, such as the bare UNID opening, need a fresh occurrence. The first
    // text is 25 characters long, so a match at 0 moves `at` to 25. Output between two matches is
    // passed over, so new demo lines do no harm.
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = run.output.find(line, at);
        // This must end the test and not just note the miss: adding a length to npos wraps round
        // to a small offset, and the remaining texts would be searched from near the start again.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n"
                                            << run.output;
        at = found + line.size();
    }
    // The main-topic filter keeps responses out.
    const std::size_t filtered = run.output.find("== Main topics");
    // Searching from `filtered` gives the first page heading after the topics, so the slice holds
    // that one select and nothing of later steps, where responses do appear.
    const std::size_t next = run.output.find("== A page", filtered);
    // The opening quote ties the match to a value that begins with "Re: ", the form a response's
    // title has in this demo.
    EXPECT_EQ(run.output.substr(filtered, next - filtered).find("\"Re: "), std::string::npos);
    // Vera's select lists every page Ann's does but the welcome page.
    const std::string annRows =
        run.output.substr(run.output.find("== Every page of Documents as Ann"));
    // The length is the distance between Vera's heading and the one after it. Without that limit
    // the slice would run on into the later steps.
    const std::string veraRows = run.output.substr(
        run.output.find("== The same select as Vera"),
        run.output.find("== A wrong password") - run.output.find("== The same select as Vera"));
    EXPECT_EQ(veraRows.find("Welcome"), std::string::npos) << veraRows;
    // An empty slice would pass the check above as well, so this row shows that Vera's select did
    // return pages.
    EXPECT_NE(veraRows.find("{\"Title\":\"Crack in the east wall\""), std::string::npos)
        << veraRows;
    EXPECT_NE(annRows.find("{\"Title\":\"Crack in the east wall\""), std::string::npos);
    // The comment points to the entry just written, the versions to the wiki page.
    const auto keyAfter = [&run](const std::string& title) {
        // Takes the first key printed after the heading. The heading must be in the output, since
        // substr throws std::out_of_range when given npos; the scan above has found both headings
        // used here.
        return InsertedKey(run.output.substr(run.output.find(title)));
    };
    const std::string entry = keyAfter("== Version 8: insert a blog entry");
    // InsertedKey gives an empty string when no key was printed and a shorter one when the output
    // ends too soon. Either would make the search below look for the wrong reference.
    ASSERT_EQ(entry.size(), 32u);
    // The quote and brace straight after the key make the whole reference match, not just its
    // beginning.
    EXPECT_NE(run.output.find("{\"c_Body\":\"What a race!\",\"$REF\":\"" + entry + "\"}"),
              std::string::npos);
    const std::string wiki = keyAfter("== Version 8: insert a wiki page");
    ASSERT_EQ(wiki.size(), 32u);
    const std::string versions = run.output.substr(run.output.find("== Version 8: the wiki page"));
    const std::string version =
        "\"c_OriginalUNID\":\"" + wiki + "\",\"c_IsCurrentRevision\":\"0\"}";
    // The first and last occurrence differ only when the text is there at least twice, which is
    // what two superseded versions of the same wiki page give. One occurrence makes both positions
    // equal, and none makes both npos, so either case fails.
    EXPECT_NE(versions.find(version), versions.rfind(version)) << versions;
    // Only the one meeting over an hour holds the condition; no action failed.
    const std::string job = run.output.substr(run.output.find("== A job with actions"));
    const auto count = [&job](const std::string& text) {
        int times = 0;
        // This `at` is local to the loop and separate from the scan's offset above. The next
        // search starts one character after the last match, so the same match is not counted
        // twice.
        for (std::size_t at = job.find(text); at != std::string::npos;
             at = job.find(text, at + 1)) {
            ++times;
        }
        return times;
    };
    // The text includes the start of the next column, so it counts only output rows. The mail also
    // holds the changed title, in its subject and its body, and is not counted here.
    EXPECT_EQ(count(" (long)\",\"Duration\""), 1) << job;
    EXPECT_EQ(count("== The mail that arrived"), 1) << job;
    EXPECT_EQ(job.find("ERROR"), std::string::npos) << job;
    EXPECT_EQ(job.find("actions failed"), std::string::npos) << job;
}

// One place is built, then each case runs the host afresh against it. In these cases 0 is success,
// 1 a request refused while signing in or working on tables, and 2 a command line or password
// source refused.
TEST_F(DemoRoadTest, HostExitCodesAndPasswordRules) {
    const std::string data = (m_dir / "data");
    // Every case below needs this place, so a failed build ends the test.
    ASSERT_EQ(RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " + Quote(data) + " " +
                         TVX_SOURCE + "/client/fixtures/places/demo7.place")
                  .exitCode,
              0);
    // The section name must equal the --server value below, and the directory must be the one
    // mkplace was given; together they lead the host to the place.
    m_dir.WriteFile("servers.ini", "[alpha-srv]\ndirectory=" + data + "\n");
    setenv("QZ_SERVERS_FILE", (m_dir / "servers.ini").c_str(), 1);
    m_dir.WriteFile("open.pw", "demo\n");
    // Modes are set explicitly so that they don't depend on the umask. Both files hold the same
    // password, which leaves the mode as the only difference between the two cases: 0644 lets
    // group and others read, 0600 only the owner.
    chmod((m_dir / "open.pw").c_str(), 0644);
    m_dir.WriteFile("private.pw", "demo\n");
    chmod((m_dir / "private.pw").c_str(), 0600);
    setenv("TVX_DEMO_PASSWORD", "demo", 1);
    // The single quotes keep the shell from changing the backslashes or splitting the user name.
    // The trailing space lets a case's arguments be appended directly.
    const std::string host =
        std::string(TVX_BINARY) +
        "/tools/vxhost/vxhost --server alpha-srv --db 'tessaly\\demo7\\main.qdb' --user 'Ann Lee' ";
    // Kept apart from `host` so that a case can leave the password out or name another source for
    // it.
    const std::string signedIn = "--password-env TVX_DEMO_PASSWORD ";
    // `arguments` is pasted into a shell command line, so names with spaces must already be quoted
    // in it. `output` is a text to be found anywhere in the joined output, not the whole of it.
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* output;
    };
    // The CSV texts join the header to the first rows, so they check order as well as content.
    // Sorted downwards, "Welcome" comes before "Weekly" because "l" follows "e" at the third
    // letter.
    const Case cases[] = {
        {"tables", signedIn + "tables", 0, "\"Documents.All\""},
        {"no password", "tables", 1, "The server did not accept the user name and password"},
        {"private password file", "--password-file " + Quote((m_dir / "private.pw")) + " tables", 0,
         "\"Documents.All\""},
        {"password file others can read",
         "--password-file " + Quote((m_dir / "open.pw")) + " tables", 2, "mode 0600"},
        {"password variable missing", "--password-env VXHOST_NO_SUCH_VARIABLE tables", 2,
         "is not set"},
        {"password as an argument", "--password secret tables", 2, ""},
        {"no command", "", 2, ""},
        {"unknown table", signedIn + "columns Nope.Nothing", 1, "Table [Nope.Nothing] not found"},
        {"unknown column", signedIn + "select Documents.All --column Nope", 1,
         "Column [Nope] is not a column"},
        {"attachments are not values",
         signedIn + "select 'Documents.Meeting Minutes' --column 'Show Attachments'", 1,
         "holds attachments"},
        {"refused search value",
         signedIn + "select 'Documents.Meeting Minutes' --search 'Duration=1 | @True'", 1,
         "the value is not a number"},
        {"text outside Windows-1252",
         signedIn + "select Documents.All --search 'Title=\xF0\x9F\x98\x80'", 1,
         "cannot be written in Windows-1252"},
        {"csv output", signedIn + "select 'Documents.Meeting Minutes' --column Title --format csv",
         0, "Title\nKick-off meeting\n"},
        {"descending sort",
         signedIn + "select Documents.All --column Title --sort Title:desc --format csv", 0,
         "Title\nWelcome to the Harbour project\nWeekly meeting without a date\n"},
    };
    // EXPECT lets the remaining cases run after a failure, and the trace names the failing one.
    // Several refusals share an exit code, so the text is what tells them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result run = RunCommand(host + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
    // The environment belongs to the whole test process and would carry over into later tests. No
    // ASSERT stands between the setenv calls and here, so a failed case cannot skip this.
    unsetenv("QZ_SERVERS_FILE");
    unsetenv("TVX_DEMO_PASSWORD");
}

} // namespace

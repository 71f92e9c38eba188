// The action module's road through the host: run-actions and job files over
// the version-7 demo place, with catalogues written for each case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostRun.h"
#include "TempDir.h"

namespace {

// Drives the host's run-actions and job commands as child processes and checks the printed
// records, the announcements of actions and the exit codes. SetUp builds a new place for every
// test and passes its location and the password on through environment variables. A test first
// writes cat.json with Catalogue, then calls RunActions, which reads that file, or Host for a job
// file that names its own catalogue and connection. InOrder then checks that the expected texts
// follow one another in the output. Writes last for the rest of a test, but do not reach the next
// one.
class ActionRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Child processes inherit this. In a host built with AddressSanitizer a leak then ends the
        // run with a failing exit code, which the exit code checks notice.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        const std::string data = m_dir / "data";
        // A fatal failure here skips the test body, which could do nothing without a place;
        // TearDown still runs.
        ASSERT_EQ(RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " + Quote(data) +
                             " " + TVX_SOURCE + "/client/fixtures/places/demo7.place")
                      .exitCode,
                  0);
        m_dir.WriteFile("servers.ini", "[alpha-srv]\ndirectory=" + data + "\n");
        // Tells the host which file maps alpha-srv to the data directory, so it must be set before
        // the first run.
        setenv("QZ_SERVERS_FILE", (m_dir / "servers.ini").c_str(), 1);
        setenv("TVX_DEMO_PASSWORD", "demo", 1);
    }
    void TearDown() override {
        unsetenv("QZ_SERVERS_FILE");
        unsetenv("TVX_DEMO_PASSWORD");
    }

    // The catalogue {"Actions": [actions...]} as cat.json.
    std::string Catalogue(const std::vector<std::string>& actions) {
        // Each call replaces cat.json as a whole, so a test can change its actions between two
        // runs. The entries are put in as they stand and must already be valid JSON.
        std::string text = "{\"Actions\": [";
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // The separator goes before each entry but the first: a and b become [a,\nb], and an
            // empty list gives [].
            text += (i == 0 ? "" : ",\n") + actions[i];
        }
        m_dir.WriteFile("cat.json", text + "]}\n");
        return m_dir / "cat.json";
    }
    // The arguments go into a shell command unchanged, so callers must quote names with spaces,
    // backslashes or dollar signs.
    HostRunResult Host(const std::string& arguments) {
        return RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost " + arguments);
    }
    HostRunResult RunActions(const std::string& arguments) {
        // The connection options come before the command word and the command's own options after
        // it, so `arguments` can hold the table and run-actions options but no further connection
        // options.
        return Host("--server alpha-srv --db 'tessaly\\demo7\\main.qdb' --user 'Ann Lee' "
                    "--password-env TVX_DEMO_PASSWORD run-actions --catalog " +
                    Quote(m_dir / "cat.json") + " " + arguments);
    }

    TempDir m_dir;
};

// True when the texts appear in `output` in this order.
::testing::AssertionResult InOrder(const std::string& output,
                                   const std::vector<std::string>& texts) {
    // The offset moves only forward. Texts may have other output between them, but one listed
    // twice must occur twice, and an empty list succeeds.
    std::size_t at = 0;
    for (const std::string& text : texts) {
        const std::size_t found = output.find(text, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "missing after offset " << at << ": " << text << "\n"
                   << output;
        }
        // Goes on behind the match, so that the same characters cannot serve for two texts.
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// Carries its own single quotes, because the space in the name would otherwise make two shell
// arguments of it.
const char kMinutes[] = "'Documents.Meeting Minutes'";

TEST_F(ActionRoadTest, ScriptActionChangesOnlyTheRecordsItsConditionHolds) {
    struct Case {
        const char* language;
        const char* condition;
        const char* script;
    };
    // The script passes through two layers of escapes: the C++ literal yields \" in the catalogue,
    // and JSON turns that into a plain quote. The VBScript host thus sees Title = Title & "
    // (long)". The two cases differ in the operator that joins strings.
    const Case cases[] = {
        {"vbscript", "Duration > 60", "Title = Title & \\\" (long)\\\""},
        {"javascript", "Duration > 60", "Title = Title + \\\" (long)\\\""},
    };
    // Both rounds use the same place. The second still expects one " (long)", which holds only
    // because a select's actions change the record handed on and not the stored page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The catalogue gives the language as a number and the command line as a word; both are
        // set from the same case so that they agree.
        const std::string type = std::string(c.language) == "javascript" ? "1" : "0";
        Catalogue({std::string("{\"Name\": \"Tag\", \"FirstKey\": \"nightly\", \"SecondKey\": "
                               "\"Documents.Meeting Minutes\", \"OperationMask\": 1, \"Kinds\": 1, "
                               "\"ActionScriptType\": ") +
                   type + ", \"SearchCondition\": \"" + c.condition + "\", \"ScriptText\": \"" +
                   c.script + "\"}"});
        // The job equals the action's FirstKey and the table its SecondKey, which the action needs
        // to run at all. The sort puts Kick-off before Weekly, the order that InOrder expects
        // below.
        const HostRunResult run = RunActions(std::string(kMinutes) +
                                             " --op select --actions-op update --job nightly "
                                             "--column Title --column Duration --script-type " +
                                             c.language + " --sort Title");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The Kick-off record has a Duration of 90, and 90 > 60 holds, so its title grows. The
        // Weekly record must come out with its title unchanged.
        EXPECT_TRUE(InOrder(run.output, {"INFO Applying Action: Tag",
                                         "{\"Title\":\"Kick-off meeting (long)\",\"Duration\":90}",
                                         "{\"Title\":\"Weekly meeting\","}));
        // Starts one character after the first announcement begins, so only a second one can be
        // found. With several records handled, this shows that the message does not repeat for
        // each.
        EXPECT_EQ(run.output.find("Applying Action: Tag", run.output.find("Applying") + 1),
                  std::string::npos)
            << "announced once per job";
        EXPECT_EQ(run.output.find("Weekly meeting (long)"), std::string::npos) << run.output;
    }
}

TEST_F(ActionRoadTest, ActionsOfAnotherJobTableOrOperationDoNotRun) {
    Catalogue({R"j({"Name": "Tag", "FirstKey": "nightly", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 1, "Kinds": 1, "ScriptText": "Title = \"changed\""})j"});
    const std::string select = std::string(kMinutes) + " --op select --column Title ";
    // Each line departs from the action in one point: the job name by a single capital letter,
    // then the operation, then the table. The first one shows that job names are compared with
    // regard to case.
    for (const std::string& arguments :
         {select + "--actions-op update --job Nightly",
          select + "--actions-op insert --job nightly",
          std::string("Documents.All --op select --column Title --actions-op update "
                      "--job nightly")}) {
        SCOPED_TRACE(arguments);
        const HostRunResult run = RunActions(arguments);
        // Finding no action to run is not an error.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("changed"), std::string::npos) << run.output;
        // Makes sure that records were printed, since empty output would also lack the word
        // "changed".
        EXPECT_NE(run.output.find("Kick-off meeting"), std::string::npos) << run.output;
    }
}

TEST_F(ActionRoadTest, NativeScriptAfterASelectRunsOnTheCurrentPage) {
    // The runs in this test give no --job, and the action with the key vxhost is expected to run,
    // so that is the name a run-actions call goes by when none is given.
    Catalogue({R"j({"Name": "Mark", "FirstKey": "vxhost", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 1, "Kinds": 32, "NativeScript": "FIELD Done := 1;"})j"});
    const HostRunResult run =
        RunActions(std::string(kMinutes) + " --op select --actions-op update --column Title "
                                           "--search 'Title=Kick-off meeting'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(InOrder(run.output, {"INFO Applying Action: Mark"}));
    // A failed action does not stop the output of records, so the summary line is looked for
    // separately.
    EXPECT_EQ(run.output.find("actions failed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"Title\":\"Kick-off meeting\"}"), std::string::npos)
        << "the record is still handed on";

    // A native script that is not a formula fails the action, and the run says so; with a
    // log file the action messages go there only.
    Catalogue({R"j({"Name": "Mark", "FirstKey": "vxhost", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 1, "Kinds": 32, "NativeScript": "FIELD Done := 1"})j"});
    // Leaves out the --search of the first run and so covers the whole table. The script differs
    // from the working one only in its missing final semicolon.
    const HostRunResult logged =
        RunActions(std::string(kMinutes) + " --op select --actions-op update --column Title " +
                   "--log " + Quote(m_dir / "run.log"));
    EXPECT_EQ(logged.exitCode, 1) << logged.output;
    // With --log the error text must not show up here as well; the log file is read for it below.
    EXPECT_EQ(logged.output.find("Formula syntax error"), std::string::npos) << logged.output;
    const HostRunResult file = RunCommand("cat " + Quote(m_dir / "run.log"));
    EXPECT_TRUE(InOrder(file.output, {"INFO Applying Action: Mark", "Formula syntax error",
                                      "ERROR Error encountered on this Action: Mark"}));
    // The summary still goes to the normal output. Its count of 4 also shows that the run carries
    // on after the first failed action.
    EXPECT_TRUE(InOrder(logged.output, {"actions failed 4 time(s)"})) << logged.output;
}

TEST_F(ActionRoadTest, WritesRunBetweenTheActions) {
    // Appends one plus sign each time it runs, so the title tells how often the script was
    // applied: "Agenda" becomes "Agenda+" after one run.
    Catalogue({R"j({"Name": "Stamp", "FirstKey": "vxhost", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 7, "Kinds": 1, "ScriptText": "Title = Title & \"+\""})j"});
    const HostRunResult inserted =
        RunActions(std::string(kMinutes) + " --op insert --set Title=Agenda");
    EXPECT_EQ(inserted.exitCode, 0) << inserted.output;
    EXPECT_TRUE(InOrder(inserted.output, {"INFO Applying Action: Stamp"}));

    // The script ran before the insert, so the page carries the changed title.
    const HostRunResult selected =
        RunActions(std::string(kMinutes) + " --op select --actions-op update --job quiet " +
                   "--column Title --search 'Title=Agenda+'");
    EXPECT_EQ(selected.exitCode, 0) << selected.output;
    EXPECT_NE(selected.output.find("{\"Title\":\"Agenda+\"}"), std::string::npos)
        << selected.output;
}

TEST_F(ActionRoadTest, JobRunsItsStepsInOrderWithOneActionObject) {
    // The raw strings need the delimiter j because the scripts contain a closing parenthesis
    // followed by a quote, as in UCase(Title)", which would end a plain raw string early. Two
    // actions share the name Long but belong to different tables, so each step picks its own.
    // Upper has to run before the second Long, whose condition compares with the upper-case title.
    Catalogue({R"j({"Name": "Long", "FirstKey": "weekly", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 1, "Kinds": 1, "SearchCondition": "Duration > 60",
                   "ScriptText": "Title = \"long: \" & Title"})j",
               R"j({"Name": "Upper", "FirstKey": "weekly", "SecondKey": "Documents.All",
                   "OperationMask": 4, "Kinds": 1, "ScriptText": "Title = UCase(Title)"})j",
               R"j({"Name": "Long", "FirstKey": "weekly", "SecondKey": "Documents.All",
                   "OperationMask": 4, "Kinds": 1, "SearchCondition": "Title = \"PROJECT PLAN\"",
                   "ScriptText": "Title = Title & \"!\""})j"});
    // The catalogue is named without a directory and is expected to be found beside the job file.
    // In step 2 the descending sort puts the welcome page ahead of the project plan, which the
    // expected order below relies on.
    m_dir.WriteFile("weekly.json", R"j({
  "connection": {"server": "alpha-srv", "db": "tessaly\\demo7\\main.qdb", "user": "Ann Lee",
                 "passwordEnv": "TVX_DEMO_PASSWORD"},
  "catalog": "cat.json",
  "steps": [
    {"operation": "select", "actions": "update", "table": "Documents.Meeting Minutes",
     "columns": ["Title", "Duration"], "search": {"Title": "Kick-off meeting"}},
    {"operation": "select", "actions": "insert", "table": "Documents.All",
     "columns": ["Title"], "sort": ["Title:desc"], "filter": "@IsMainTopic"}
  ]
}
)j");
    // Uses Host and not RunActions, because the job command refuses connection options on the
    // command line.
    const HostRunResult run = Host("job " + Quote(m_dir / "weekly.json"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The job name defaults to the file's stem; "Long" is announced once for
    // the whole job although two steps run it.
    EXPECT_TRUE(
        InOrder(run.output, {"step 1: select Documents.Meeting Minutes", "Applying Action: Long",
                             "{\"Title\":\"long: Kick-off meeting\",\"Duration\":90}",
                             "step 2: select Documents.All", "Applying Action: Upper",
                             "{\"Title\":\"WELCOME TO THE HARBOUR PROJECT\"}",
                             "{\"Title\":\"PROJECT PLAN!\"}"}));
    // Looks from step 2 onwards. The action itself did run there: the "!" after PROJECT PLAN comes
    // from it, and its condition held because Upper had already changed the title of the same
    // record.
    EXPECT_EQ(run.output.find("Applying Action: Long", run.output.find("step 2")),
              std::string::npos)
        << run.output;
}

TEST_F(ActionRoadTest, RefusalsNameTheirCauseAndExitCode) {
    // A valid catalogue for the cases that are about something else, so that they do not fail on
    // the catalogue first.
    Catalogue({R"j({"Name": "Stamp", "FirstKey": "vxhost", "SecondKey": "Documents.Meeting Minutes",
                   "OperationMask": 7, "Kinds": 1, "ScriptText": "Title = Title & \"+\""})j"});
    // The \n inside the scripts is a JSON escape and becomes a line break in the script. Plant
    // enlarges the attachment array by one and puts in a path that was not given with --attach.
    // Keep only reads the array.
    m_dir.WriteFile("attachments.json", R"j({"Actions": [
 {"Name": "Keep", "FirstKey": "vxhost", "SecondKey": "Documents.Meeting Minutes",
  "OperationMask": 4, "Kinds": 8, "AttachmentScript": "Dim n\nn = UBound(VX_Attachments)"},
 {"Name": "Plant", "FirstKey": "plant", "SecondKey": "Documents.Meeting Minutes",
  "OperationMask": 4, "Kinds": 8, "AttachmentScript":
  "ReDim Preserve VX_Attachments(UBound(VX_Attachments) + 1)\nVX_Attachments(UBound(VX_Attachments)) = \"/etc/hostname\""}]})j");
    m_dir.WriteFile("notes.txt", "notes\n");
    m_dir.WriteFile("bad-catalogue.json", "{\"Actions\": [{\"Name\": \"x\", \"Colour\": 1}]}");
    m_dir.WriteFile("unknown-key.json", R"j({
  "connection": {"db": "tessaly\\demo7\\main.qdb"},
  "catalog": "cat.json",
  "steps": [{"operation": "select", "actions": "update", "table": "Documents.All",
             "sorting": ["Title"]}]
}
)j");
    m_dir.WriteFile("syntax.json", "{\"catalog\": \"cat.json\",\n \"steps\": [1,]}\n");
    m_dir.WriteFile("no-table.json", R"j({"connection": {"db": "x"}, "catalog": "cat.json",
 "steps": [{"operation": "insert"}]})j");
    // The number is in quotes, and a string is refused even though its text reads as a number. The
    // other keys of the step are in order.
    m_dir.WriteFile("wrong-type.json", R"j({"connection": {"db": "x"}, "catalog": "cat.json",
 "steps": [{"operation": "select", "actions": "update", "table": "T", "docKind": "2"}]})j");
    // The database x does not exist in the place, yet the expected message is about the step, so
    // the file has to be checked before the database is opened.
    m_dir.WriteFile("no-condition.json", R"j({"connection": {"db": "x"}, "catalog": "cat.json",
 "steps": [{"operation": "delete", "table": "T"}]})j");
    m_dir.WriteFile("no-actions.json", R"j({"connection": {"db": "x"}, "catalog": "cat.json",
 "steps": [{"operation": "select", "table": "T"}]})j");
    // The step has a table and a search, so the unset password variable is the cause left to
    // report.
    m_dir.WriteFile("no-password.json", R"j({
 "connection": {"server": "alpha-srv", "db": "tessaly\\demo7\\main.qdb",
                "passwordEnv": "VXHOST_NO_SUCH_VARIABLE"},
 "catalog": "cat.json", "steps": [{"operation": "delete", "table": "Documents.All", "search": {"Title": "x"}}]})j");
    // Connection and step are complete here; the catalogue is the one thing that cannot be found.
    m_dir.WriteFile("missing-catalogue.json", R"j({
 "connection": {"server": "alpha-srv", "db": "tessaly\\demo7\\main.qdb", "user": "Ann Lee",
                "passwordEnv": "TVX_DEMO_PASSWORD"},
 "catalog": "nowhere.json", "steps": [{"operation": "delete", "table": "Documents.All", "search": {"Title": "x"}}]})j");
    const std::string host = std::string(TVX_BINARY) + "/tools/vxhost/vxhost ";
    // RunActions is not used in this test because it always passes cat.json, and several cases
    // need another catalogue or a connection placed before job.
    const std::string connection = "--server alpha-srv --db 'tessaly\\demo7\\main.qdb' "
                                   "--user 'Ann Lee' --password-env TVX_DEMO_PASSWORD ";
    const std::string minutes = std::string(" ") + kMinutes;
    // Leaves --op to the cases. One of them adds a second --attach with a missing file, which must
    // be refused although the first file exists.
    const std::string attach = connection + "run-actions --catalog " +
                               Quote(m_dir / "attachments.json") + minutes +
                               " --set Title=New --attach " + Quote(m_dir / "notes.txt");
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::vector<std::string> output;
    };
    // The exit code tells two groups apart. The cases with 2 fail on the command line, the job
    // file, the catalogue or another input that cannot be used. The two with 1 fail later, on what
    // an action's script did or on a column that the table does not have.
    const Case cases[] = {
        {"attachment script naming another file",
         attach + " --op insert --job plant",
         1,
         {"INFO Applying Action: Plant",
          "The attachment [/etc/hostname] is not one of the files given to attach"}},
        {"attachment file missing",
         attach + " --op insert --attach " + Quote(m_dir / "nothing.txt"),
         2,
         {"nothing.txt] cannot be attached"}},
        {"attachments on an update",
         attach + " --op update --search Title=x",
         2,
         {"--attach goes with --op insert only"}},
        {"unknown write column",
         connection + "run-actions --catalog " + Quote(m_dir / "cat.json") + minutes +
             " --op insert --set Colour=red",
         1,
         {"Column [Colour] is not a column of table [Documents.Meeting Minutes]"}},
        {"missing catalogue",
         connection + "run-actions --catalog " + Quote(m_dir / "nowhere.json") + minutes +
             " --op delete --search Title=x",
         2,
         {"the catalogue ", "nowhere.json"}},
        {"catalogue with an unknown field",
         connection + "run-actions --catalog " + Quote(m_dir / "bad-catalogue.json") + minutes +
             " --op delete --search Title=x",
         2,
         {"line 1", "Colour"}},
        {"select without the actions' operation",
         connection + "run-actions --catalog " + Quote(m_dir / "cat.json") + minutes +
             " --op select",
         2,
         {"--op select needs --actions-op"}},
        {"job file with an unknown key",
         "job " + Quote(m_dir / "unknown-key.json"),
         2,
         {"unknown-key.json, line 5, column 14: unknown key \"sorting\""}},
        {"job file that is not JSON",
         "job " + Quote(m_dir / "syntax.json"),
         2,
         {"syntax.json: ", "parse error at line 2, column 14"}},
        {"job step without a table",
         "job " + Quote(m_dir / "no-table.json"),
         2,
         {"line 2, column 13: \"table\" is missing"}},
        {"job value of the wrong type",
         "job " + Quote(m_dir / "wrong-type.json"),
         2,
         {"line 2, column ", "\"docKind\" must be a whole number"}},
        {"select step without the actions' operation",
         "job " + Quote(m_dir / "no-actions.json"),
         2,
         {"a select step needs \"actions\""}},
        {"update without a condition",
         connection + "run-actions --catalog " + Quote(m_dir / "cat.json") + minutes +
             " --op update --set Title=x",
         2,
         {"--op update needs --search or --where"}},
        {"delete step without a condition",
         "job " + Quote(m_dir / "no-condition.json"),
         2,
         {"line 2, column 13: a delete step needs"}},
        {"job file missing", "job " + Quote(m_dir / "nothing.json"), 2, {"cannot be read"}},
        {"job catalogue missing",
         "job " + Quote(m_dir / "missing-catalogue.json"),
         2,
         {"the catalogue ", "nowhere.json"}},
        {"job password variable missing",
         "job " + Quote(m_dir / "no-password.json"),
         2,
         {"the password variable VXHOST_NO_SUCH_VARIABLE is not set"}},
        {"job with a connection on the command line",
         connection + "job " + Quote(m_dir / "unknown-key.json"),
         2,
         {"job takes its connection from the job file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = RunCommand(host + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Cases with two texts leave open what stands between them, such as the directory in front
        // of nowhere.json or the exact column of a wrong value.
        EXPECT_TRUE(InOrder(run.output, c.output));
    }
}

} // namespace

/*
 * Runs stored-procedure actions from a test catalogue against two SQLite files and checks which
 * rows the procedures left behind and what was logged. A test describes its actions with Proc,
 * joins them with Sources in a catalogue, calls Before or After on one action object and reads the
 * files back through In. Both files hold the same procedures, so a row in the wrong file reveals a
 * call that went to the wrong data source. The error tests also check that the record has its old
 * number of fields and that nothing was written.
 */
#include "ActionFixture.h"
#include "VXMAction.h"
#include "VXSqliteDriver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::string>;

// A procedure is a row of vx_procedures: its name and the SQL to run, with a question mark for
// each parameter. The columns of audit, notes and stamps have no declared type, so SQLite stores a
// value as it was bound and typeof can show it. The doubled quotes around done are SQL escapes
// inside a text literal.
constexpr char kProcedures[] = R"(
    CREATE TABLE vx_procedures (name TEXT PRIMARY KEY, sql TEXT);
    CREATE TABLE audit (a, b, c);
    CREATE TABLE notes (x);
    CREATE TABLE stamps (t);
    INSERT INTO vx_procedures VALUES
        ('Log', 'INSERT INTO audit VALUES (?, ?, ?)'),
        ('Note', 'INSERT INTO notes VALUES (?)'),
        ('Stamp', 'INSERT INTO stamps VALUES (''done'')');
)";

std::string Failed(const char* name) {
    return std::string("ERROR Error encountered on this Action: ") + name;
}

// Two destination data sources with the same procedures, and a record.
class StoredProcedureTest : public ActionTest {
protected:
    StoredProcedureTest() {
        // The constructor runs once per test, so registering the driver again in the same process
        // has to answer 0 as well.
        EXPECT_EQ(RegisterSqliteDriver(), 0);
        MakeSqliteFile(Dir() / "a.db", kProcedures);
        MakeSqliteFile(Dir() / "b.db", kProcedures);
        Add(TestField("Status", "Open"));
        Add(TestField("Count", 7));
    }
    // The data-source definitions: A and B, and Gone whose file is missing.
    std::string Sources() const {
        // The result is a list of JSON objects joined by commas, without brackets around it. No
        // code here creates none.db, which makes Gone a data source that is defined but cannot be
        // reached.
        auto source = [&](const char* name, const char* file) {
            return json{
                {"Name", name}, {"DatabasePath", (Dir() / file).string()}, {"BackEndType", 901}}
                .dump();
        };
        return source("A", "a.db") + "," + source("B", "b.db") + "," + source("Gone", "none.db");
    }
    // A stored-procedure action of job "job" on table "People".
    static std::string Proc(const char* name, const char* source, const char* procedure,
                            const char* list, const char* runBefore = "") {
        // Kinds 2 makes the action a stored-procedure call. The parameter list holds script
        // expressions separated by semicolons. An empty runBefore leaves the call to ExecuteAfter;
        // "1" moves it to ExecuteBefore.
        return json{{"Name", name},
                    {"FirstKey", "job"},
                    {"SecondKey", "People"},
                    {"OperationMask", 7},
                    {"Kinds", 2},
                    {"DataSourceName", source},
                    {"ProcedureName", procedure},
                    {"ParameterList", list},
                    {"RunBefore", runBefore}}
            .dump();
    }
    int After(CVXMAction& action) {
        return action.ExecuteAfter(&m_cats, VX_OP_UPDATE, "job", "People", m_fields, nullptr,
                                   nullptr);
    }
    int Before(CVXMAction& action) {
        return action.ExecuteBefore(&m_cats, VX_OP_UPDATE, "job", "People", m_fields, nullptr,
                                    nullptr);
    }
    Rows In(const char* file, const char* query) const { return QueryRows(Dir() / file, query); }
};

TEST_F(StoredProcedureTest, ParametersTakeFieldTypesQuotedTextAndNumbers) {
    // The three expressions fill the three question marks in order: the field's value Open, the
    // literal text and the number 42.
    Catalogue({Proc("Log", "A", "Log", "Status;\"text\";42")}, Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    const int size = m_fields.GetSize();
    EXPECT_EQ(After(action), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(m_fields.GetSize(), size);
    // Columns come back joined by "|", one string per row. The types are queried for the first two
    // parameters; the third is compared by its value only.
    EXPECT_EQ(In("a.db", "SELECT a, typeof(a), b, typeof(b), c FROM audit"),
              (Rows{"Open|text|text|text|42"}));
    EXPECT_TRUE(In("b.db", "SELECT * FROM audit").empty()) << "only the named data source";
}

TEST_F(StoredProcedureTest, RunBeforeDecidesWhenTheProcedureRuns) {
    Catalogue({Proc("Early", "A", "Note", "\"early\"", "1"), Proc("Late", "A", "Note", "\"late\"")},
              Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Before(action), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(In("a.db", "SELECT x FROM notes"), (Rows{"early"}));
    // Late is added and Early does not run a second time, so an action belongs to one of the two
    // calls and not to both.
    EXPECT_EQ(After(action), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(In("a.db", "SELECT x FROM notes"), (Rows{"early", "late"}));
}

// Each action reaches the data source and procedure it names, whatever ran
// before it on the same object; a longer list after a shorter one for the
// same procedure gets all its parameters (the short one is refused by the
// data source, and only it).
TEST_F(StoredProcedureTest, EveryActionRunsItsOwnProcedureOnItsOwnDataSource) {
    // Neighbours in this list differ in data source, procedure or number of parameters, so
    // anything wrongly kept from the action before shows up as a row in the wrong place. Short
    // passes one value to the three question marks of Log and is refused; Long follows with all
    // three. The call answers -1 because of Short, although the other four succeed.
    Catalogue({Proc("NoteA", "A", "Note", "Status"), Proc("NoteB", "B", "Note", "Count"),
               Proc("Short", "A", "Log", "\"x\""), Proc("Long", "A", "Log", "Status;Count;1.5"),
               Proc("Stamp", "B", "Stamp", "")},
              Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The second round starts with whatever the object kept from the first, whose last call was
    // Stamp on B. The expected rows are therefore the same set twice.
    for (int round = 0; round < 2; ++round) {
        ClearLog();
        EXPECT_EQ(After(action), -1);
        EXPECT_EQ(Count(Log(), Failed("Short")), 1) << ::testing::PrintToString(Log());
        EXPECT_EQ(Count(Log(), Failed("Long")), 0);
    }
    EXPECT_EQ(In("a.db", "SELECT x FROM notes"), (Rows{"Open", "Open"}));
    EXPECT_EQ(In("b.db", "SELECT x FROM notes"), (Rows{"7", "7"}));
    EXPECT_EQ(In("a.db", "SELECT * FROM audit"), (Rows{"Open|7|1.5", "Open|7|1.5"}));
    EXPECT_TRUE(In("b.db", "SELECT * FROM audit").empty());
    EXPECT_EQ(In("b.db", "SELECT t FROM stamps"), (Rows{"done", "done"})) << "no parameters";
    EXPECT_TRUE(In("a.db", "SELECT t FROM stamps").empty());
}

TEST_F(StoredProcedureTest, UnknownProcedureLogsTheSourceTextAndMessage18) {
    // The action is defined and A can be reached, but vx_procedures has no row Ghost, so the first
    // error is the data source's own text. The action's two messages follow it.
    Catalogue({Proc("Ghost", "A", "Ghost", "Status")}, Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    const int size = m_fields.GetSize();
    EXPECT_EQ(After(action), -1);
    EXPECT_EQ(m_fields.GetSize(), size);
    EXPECT_TRUE(
        InOrder(Log(), {"ERROR [SQLite, AccessDef]No stored procedure named <Ghost>",
                        "ERROR Problem encountered during Stored Procedure execution: Ghost",
                        Failed("Ghost")}));
}

TEST_F(StoredProcedureTest, FailingParameterScriptCallsNothing) {
    // The first expression is valid and the second is not, so the failure comes midway through the
    // list. No call may be made with the parameters gathered so far, and the field count has to be
    // restored on this path too.
    Catalogue({Proc("Broken", "A", "Log", "Status;= =;1")}, Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    const int size = m_fields.GetSize();
    EXPECT_EQ(After(action), -1);
    EXPECT_EQ(m_fields.GetSize(), size) << "descriptors removed after a failure too";
    EXPECT_TRUE(In("a.db", "SELECT * FROM audit").empty());
    EXPECT_TRUE(
        InOrder(Log(), {"ERROR Problem encountered during VBScript evaluation", Failed("Broken")}));
}

TEST_F(StoredProcedureTest, UnreachableDataSourceFailsEveryCall) {
    Catalogue({Proc("Lost", "Gone", "Note", "Status")}, Sources());
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The second call on the same object has to fail with the same messages; a failed first
    // attempt must not pass for an open connection.
    for (int call = 0; call < 2; ++call) {
        ClearLog();
        EXPECT_EQ(After(action), -1);
        EXPECT_TRUE(
            InOrder(Log(), {"ERROR Cannot connect to the Destination Data Source", Failed("Lost")}))
            << call;
    }
    // SQLite by default creates a missing file when it opens one, so this shows that the driver
    // does not let that happen.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "none.db")) << "nothing is created";
}

// The destination's texts may quote the connection: its password is masked
// where the text puts it, and a long one wherever it stands whole.
TEST_F(StoredProcedureTest, TheDataSourcePasswordNeverReachesTheLog) {
    struct Case {
        const char* password;
        std::string path;
        std::string shown;
    };
    // The first password is two letters long and follows "PWD=", the place where a short one is
    // masked. The second is longer and stands as a directory name in the path, with no key before
    // it, and is masked there too.
    const Case cases[] = {
        {"pw", (Dir() / "none.db;UID=ann;PWD=pw").string(), "none.db;UID=ann;PWD=********>"},
        {"hunter2", (Dir() / "hunter2" / "none.db").string(), "/********/none.db>"},
    };
    for (const Case& c : cases) {
        ClearLog();
        // The definition names an environment variable, not the password, so the variable is set
        // before the action runs. The last argument 1 lets the second case overwrite the first
        // one's value.
        setenv("VXSP_TEST_PASSWORD", c.password, 1);
        Catalogue({Proc("Locked", "Secret", "Note", "Status")},
                  json{{"Name", "Secret"},
                       {"DatabasePath", c.path},
                       {"BackEndType", 901},
                       {"PasswordEnv", "VXSP_TEST_PASSWORD"}}
                      .dump());
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(After(action), -1);
        const Rows log = Log();
        const auto shows = [&](const std::string& part) {
            return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
                return line.find(part) != std::string::npos;
            });
        };
        EXPECT_TRUE(shows(c.shown)) << ::testing::PrintToString(log);
        // The search is for the password in its place, with the characters around it. A bare
        // two-letter text could turn up in some other word and fail the test for no reason.
        EXPECT_FALSE(shows(std::string("PWD=") + c.password + ">"));
        EXPECT_FALSE(shows(std::string("/") + c.password + "/"));
    }
    // The variable belongs to the whole process, so it is removed before other tests run.
    unsetenv("VXSP_TEST_PASSWORD");
}

} // namespace

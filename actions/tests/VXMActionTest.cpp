/*
 * Checks how an action object walks its catalogue: which definitions it selects, in which order
 * their kinds run, what it logs and what it answers. Def builds a definition with harmless
 * defaults, and the Before and After helpers run it for job "job" on table "People". Many tests
 * let a kind fail on purpose, because its error lines show that it ran and when. For native
 * scripts the record set is either a stub with a fixed answer or a real SQLite one. An object
 * remembers which names it has announced, so expected logs depend on whether it was used before.
 */
#include "VXMAction.h"
#include "ActionFixture.h"
#include "VXAccessDef.h"
#include "VXAttach.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXSqliteDriver.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <memory>

namespace {

using json = nlohmann::json;

// Without mail settings the catalogue's mail type is 0, which no mail
// library serves; without expressions a file attachment fails at its name.
constexpr char kNoMailType[] = "ERROR Mail type 0 is not supported";
// Follows kNoMailType in the log. Tests look for it to tell whether the mail kind ran.
constexpr char kNoMailProfile[] = "ERROR Unable to open the Mail Profile";
constexpr char kAttachmentName[] =
    "ERROR Problem encountered during script interpretation for File Attachment Name field";
constexpr char kAttachmentFailed[] = "ERROR Problem encountered during File Attachment";

// An ordinary action of job "job" on table "People" for every operation,
// with `extra` fields replacing the defaults.
std::string Def(const char* name, const json& extra = json::object()) {
    // The default kind 1 is a script with empty text, which succeeds and logs no more than its
    // announcement. update replaces keys that are present and adds those that are not, such as
    // Enabled or SearchCondition.
    json def = {{"Name", name},       {"FirstKey", "job"}, {"SecondKey", "People"},
                {"OperationMask", 7}, {"Kinds", 1},        {"ScriptText", ""}};
    def.update(extra);
    return def.dump();
}

std::string Applying(const char* name) {
    return std::string("INFO Applying Action: ") + name;
}

std::string Failed(const char* name) {
    return std::string("ERROR Error encountered on this Action: ") + name;
}

class ActionObjectTest : public ActionTest {
protected:
    // m_status points at the field in the record, so tests can read what a script wrote and change
    // the field's settings.
    ActionObjectTest() { m_status = &Add(TestField("Status", "Open")); }
    std::string StatusText() const { return m_status->Text(); }

    int Before(CVXMAction& action, VX_OPERATION operation = VX_OP_UPDATE,
               CVXRecordSet* recordSet = nullptr) {
        return action.ExecuteBefore(&m_cats, operation, "job", "People", m_fields, nullptr,
                                    recordSet);
    }
    int After(CVXMAction& action, VX_OPERATION operation = VX_OP_UPDATE,
              CVXRecordSet* recordSet = nullptr) {
        return action.ExecuteAfter(&m_cats, operation, "job", "People", m_fields, nullptr,
                                   recordSet);
    }

    TestField* m_status = nullptr;
};

TEST_F(ActionObjectTest, UnusableCallsLogTheInternalErrorAndFail) {
    Catalogue({Def("A")});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    CPtrArray none;
    CObArray attachments;
    // An unusable call is one with no catalogue or with an empty field list. The number in the
    // message depends on the method: ExecuteBefore and ExecuteReflexive log 0100, ExecuteAfter and
    // ExecuteAttachmentAction 0200.
    EXPECT_EQ(
        action.ExecuteBefore(nullptr, VX_OP_UPDATE, "job", "People", m_fields, nullptr, nullptr),
        -1);
    EXPECT_EQ(action.ExecuteBefore(&m_cats, VX_OP_UPDATE, "job", "People", none, nullptr, nullptr),
              -1);
    EXPECT_EQ(
        action.ExecuteAfter(nullptr, VX_OP_UPDATE, "job", "People", m_fields, nullptr, nullptr),
        -1);
    EXPECT_EQ(
        action.ExecuteAttachmentAction(&m_cats, VX_OP_UPDATE, "job", "People", none, attachments),
        -1);
    // Read at this point because the reflexive call below fails with another number. The "ERROR "
    // in front is part of the log line and not of this text.
    EXPECT_STREQ(action.GetNativeErrorText(), "Action module: Internal Error 0200");
    EXPECT_EQ(action.ExecuteReflexive(nullptr, VX_OP_UPDATE, "job", "People", "Other", m_fields,
                                      m_fields, nullptr, nullptr),
              -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ERROR Action module: Internal Error 0100",
                         "ERROR Action module: Internal Error 0100",
                         "ERROR Action module: Internal Error 0200",
                         "ERROR Action module: Internal Error 0200",
                         "ERROR Action module: Internal Error 0100",
                     }));
}

// Only exact keys, enabled definitions, a mask holding the operation and
// equal source ids select an action.
TEST_F(ActionObjectTest, SelectionNeedsExactKeysEnabledMaskAndEqualSourceIds) {
    // Apart from Match, each definition breaks or narrows one selection rule. Reflexive has the
    // source ids 1 and 2, which differ; the others give none, which counts as equal.
    Catalogue({
        Def("Match"),
        Def("JobCase", {{"FirstKey", "Job"}}),
        Def("TableCase", {{"SecondKey", "people"}}),
        Def("Disabled", {{"Enabled", 0}}),
        Def("InsertOnly", {{"OperationMask", 4}}),
        Def("DeleteOnly", {{"OperationMask", 2}}),
        Def("UpdateOnly", {{"OperationMask", 1}}),
        Def("Reflexive", {{"FirstSourceId", 1}, {"SecondSourceId", 2}}),
    });
    struct Case {
        int operation;
        std::vector<std::string> announced;
    };
    // Mask 7 is 4, 2 and 1 together, for insert, delete and update, so Match is selected for all
    // three. The values 8 and 0 share no bit with it: nothing is selected, and the call still
    // answers 0.
    const Case cases[] = {
        {VX_OP_INSERT, {Applying("Match"), Applying("InsertOnly")}},
        {VX_OP_DELETE, {Applying("Match"), Applying("DeleteOnly")}},
        {VX_OP_UPDATE, {Applying("Match"), Applying("UpdateOnly")}},
        {8, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        ClearLog();
        // A new object for each case, since an object announces a name once; with a shared one,
        // Match would be missing from the log after the first case.
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(Before(action, static_cast<VX_OPERATION>(c.operation)), 0) << c.operation;
        EXPECT_EQ(Log(), c.announced) << c.operation;
    }
}

TEST_F(ActionObjectTest, NameIsAnnouncedOnceForTheObjectsLife) {
    // Two definitions share one name but differ in kind, so the single announcement is tied to the
    // name and not to the definition. It also holds across Before and After and across operations.
    Catalogue({Def("Twice"), Def("Twice", {{"Kinds", 0x20}, {"NativeScript", ""}})});
    {
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(Before(action), 0);
        EXPECT_EQ(After(action), 0);
        EXPECT_EQ(Before(action, VX_OP_INSERT), 0);
        EXPECT_EQ(After(action, VX_OP_DELETE), 0);
        EXPECT_EQ(Count(Log(), Applying("Twice")), 1);
    }
    CVXMAction next(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(After(next), 0);
    // The log was not cleared, so the count of 2 is one line from the first object and one from
    // this one.
    EXPECT_EQ(Count(Log(), Applying("Twice")), 2);
}

TEST_F(ActionObjectTest, AfterAnUpdateFileAttachmentComesBeforeMail) {
    // 4 | 8 asks for mail and file attachment in one action. Both are bound to fail here, and the
    // order of their error lines gives the order in which they ran.
    Catalogue({Def("Both", {{"Kinds", 4 | 8}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Before(action), 0) << "neither kind runs before the operation";
    EXPECT_EQ(After(action), -1);
    EXPECT_TRUE(InOrder(Log(), {Applying("Both"), kAttachmentName, kAttachmentFailed, kNoMailType,
                                kNoMailProfile, Failed("Both")}));
    // Two kinds failed, but the action as a whole is reported once.
    EXPECT_EQ(Count(Log(), Failed("Both")), 1);
}

TEST_F(ActionObjectTest, AttachmentScriptTakesKindEightOutOfExecuteAfter) {
    // An empty attachment script counts as none: Scripted still runs as a plain file attachment
    // and fails. Scripted2 has a script and is passed over here; such scripts run in
    // ExecuteAttachmentAction.
    Catalogue({Def("Scripted", {{"Kinds", 8}, {"AttachmentScript", ""}}),
               Def("Scripted2", {{"Kinds", 8}, {"AttachmentScript", "x = 1"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(After(action), -1);
    EXPECT_EQ(Count(Log(), kAttachmentFailed), 1) << "only the one without a script";
    EXPECT_TRUE(InOrder(Log(), {kAttachmentFailed, Failed("Scripted")}));
}

// The catalogue's other data source must not stand in for a missing one.
TEST_F(ActionObjectTest, ProcedureOnAnUndefinedDataSourceRunsNowhere) {
    // Audit is the only data source defined while the action asks for Nowhere. The exact log shows
    // that the lookup failed by name and that no other source was tried.
    Catalogue({Def("Proc", {{"Kinds", 2}, {"DataSourceName", "Nowhere"}})},
              R"({"Name": "Audit", "DatabasePath": "audit.db", "BackEndType": 901})");
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(After(action), -1);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  Applying("Proc"), "ERROR Cannot connect to the Destination Data Source",
                  "ERROR No data source named \"Nowhere\" in the catalogue", Failed("Proc")}));
}

TEST_F(ActionObjectTest, FailingActionDoesNotStopTheWalk) {
    // The script action between the two failing mails succeeds. Its announcement and the second
    // failure show that the walk went on, and the answer is still -1 for the whole call.
    Catalogue({Def("Mail", {{"Kinds", 4}}), Def("Script"), Def("Mail2", {{"Kinds", 4}})});
    CVXMAction action(VX_SCRIPT_JAVASCRIPT);
    EXPECT_EQ(After(action), -1);
    EXPECT_TRUE(
        InOrder(Log(), {Applying("Mail"), kNoMailProfile, Failed("Mail"), Applying("Script"),
                        Applying("Mail2"), kNoMailProfile, Failed("Mail2")}));
}

// A record set whose native scripts answer a given code.
class ScriptedRecordSet : public CVXRecordSet {
public:
    // The base class gets a null pointer because no query is ever run. The text is stored once as
    // the native error text, where the action picks it up when the answer is an error.
    ScriptedRecordSet(long answer, const char* text)
        : CVXRecordSet(nullptr)
        , m_answer(answer) {
        SetNativeErrorText(text);
    }
    // Keeps the formula so that a test can see what was passed, then gives the fixed answer
    // without running anything.
    long ExecuteNativeScript(const CString& formula) override {
        m_formula = formula;
        return m_answer;
    }
    CString m_formula;

private:
    long m_answer;
};

// A real record set of the SQLite rows driver, which runs no native scripts.
class SqliteRows {
public:
    explicit SqliteRows(const std::filesystem::path& dir) {
        const std::string path = (dir / "rows.db").string();
        sqlite3* db = nullptr;
        // The table and its row are made with plain SQLite and the file is closed again before the
        // driver opens it.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE People (id INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO People VALUES (1, 'Ada');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        EXPECT_EQ(RegisterSqliteDriver(), 0);
        const auto backEnd = static_cast<VXODBCType>(VXODBC_SQLITE_ROWS);
        // Each object is made from the one before: session, database, table, select statement,
        // record set. The row is fetched at the end, so the record set stands on Ada when a test
        // gets it.
        EXPECT_EQ(m_factory.CreateVXSession(backEnd, static_cast<VXConnectionType>(0), "test", "",
                                            "", m_session),
                  0);
        EXPECT_EQ(m_session->Open(), 0);
        EXPECT_EQ(m_factory.CreateVXDatabase(m_session, backEnd, "", "", path.c_str(), m_database),
                  0);
        EXPECT_EQ(m_database->Open(), 0);
        CVXTable* table = nullptr;
        EXPECT_EQ(m_database->CreateTableDef("People", "People", table), 0);
        EXPECT_EQ(m_factory.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT, nullptr,
                                              m_select),
                  0);
        // The field writes into m_name and m_length each time a row is fetched. They are members
        // and not locals so that they live as long as the record set.
        tagVXFieldInfo info;
        info.m_name = "name";
        info.m_cType = 1;
        info.m_data = m_name;
        info.m_bufferLength = sizeof m_name;
        info.m_lengthOrIndicator = &m_length;
        info.m_dataDirection = VX_INOUT_OUTPUT;
        // A constructor cannot use ASSERT. The failure is recorded and m_rows stays null, which
        // the test's own ASSERT_NE then catches.
        if (m_select == nullptr) {
            ADD_FAILURE() << "no select statement";
            return;
        }
        // The field is handed over to the statement; nothing in this class deletes it.
        m_select->AddToFields(new CVXField(table, info));
        EXPECT_EQ(m_select->ExecuteSQL(), 0) << m_select->GetNativeErrorText().GetString();
        EXPECT_EQ(m_select->OpenRecordSet(m_rows), 0);
        EXPECT_EQ(m_rows->FetchNextRecord(), 0);
    }
    // Takes things down in the reverse order of their making, as the record set needs the
    // statement and the statement the database. m_select is null if the constructor gave up early.
    ~SqliteRows() {
        if (m_select != nullptr) {
            m_select->CloseRecordSet();
            m_factory.ReleaseVXAccessDef(m_select);
        }
        m_database->Close();
        m_factory.ReleaseVXDatabase(m_database);
        m_session->Close();
        m_factory.ReleaseVXSession(m_session);
    }
    // A copy would close and release the same objects a second time, and its bound field would
    // still write into the first object's buffer.
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    CVXRecordSet* Rows() const { return m_rows; }

private:
    CVXClassFactory m_factory;
    CVXSession* m_session = nullptr;
    CVXDatabase* m_database = nullptr;
    CVXAccessDef* m_select = nullptr;
    CVXRecordSet* m_rows = nullptr;
    char m_name[32] = {};
    std::int32_t m_length = 0;
};

TEST_F(ActionObjectTest, NativeScriptOnADataSourceWithoutThemLogsMessage23) {
    Catalogue({Def("Native", {{"Kinds", 0x20}, {"NativeScript", "@Now"}})});
    SqliteRows rows(Dir());
    ASSERT_NE(rows.Rows(), nullptr);
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The same record set is passed to both calls. Before leaves no line in the log, which shows
    // that the script was not even tried there.
    EXPECT_EQ(Before(action, VX_OP_UPDATE, rows.Rows()), 0) << "native scripts run after";
    EXPECT_EQ(After(action, VX_OP_UPDATE, rows.Rows()), -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         Applying("Native"),
                         "ERROR This feature is not available for the destination data source: "
                         "Native Script",
                         Failed("Native")}));
}

TEST_F(ActionObjectTest, NativeScriptAnswersDecideTheAction) {
    Catalogue({Def("Native", {{"Kinds", 0x20}, {"NativeScript", "FIELD Done := 1"}}),
               Def("Empty", {{"Kinds", 0x20}, {"NativeScript", ""}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    ScriptedRecordSet good(0, "");
    EXPECT_EQ(After(action, VX_OP_INSERT, &good), 0);
    // Empty runs after Native on the same record set. Had its empty script been passed on, it
    // would have replaced the stored formula, so this also shows that an empty native script is
    // skipped.
    EXPECT_STREQ(good.m_formula, "FIELD Done := 1");

    ClearLog();
    ScriptedRecordSet refused(VX_NATIVE_ERROR, "formula refused");
    EXPECT_EQ(After(action, VX_OP_INSERT, &refused), -1);
    // No "Applying" lines here: the same object announced both names in the call before.
    EXPECT_EQ(Log(), (std::vector<std::string>{"ERROR formula refused", Failed("Native")}));

    ClearLog();
    // With no record set Native fails with a message of its own, while Empty adds no error since
    // it has nothing to run.
    EXPECT_EQ(After(action, VX_OP_INSERT, nullptr), -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"ERROR No record set to run the Native Script on",
                                               Failed("Native")}));
}

// A data source's text that quotes the record keeps its password out of the log.
TEST_F(ActionObjectTest, PasswordValuesOfTheRecordNeverReachTheLog) {
    Add(TestField("h_Password", "s3cr3t"));
    Catalogue({Def("Native", {{"Kinds", 0x20}, {"NativeScript", "x"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The stub quotes the field's value as a data source might in its error text. The mask has
    // eight stars for a value of six characters, so its length does not give away the password's.
    ScriptedRecordSet refused(VX_NATIVE_ERROR, "value 's3cr3t' refused");
    EXPECT_EQ(After(action, VX_OP_INSERT, &refused), -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{Applying("Native"), "ERROR value '********' refused",
                                               Failed("Native")}));
    // The error text kept on the object has to be masked as well as the log line. Find answers -1
    // when the text is absent.
    EXPECT_EQ(action.GetNativeErrorText().Find("s3cr3t"), -1);
}

// A one-letter password is masked where a text puts it and nowhere else: the
// log stays readable.
TEST_F(ActionObjectTest, AShortPasswordLeavesTheLogReadable) {
    Add(TestField("h_Password", "e"));
    Catalogue({Def("Native", {{"Kinds", 0x20}, {"NativeScript", "x"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The letter occurs in "Server", in "refused", in "place" and by itself. Replacing it
    // everywhere would ruin the message, so only the one after "PWD=" is masked.
    ScriptedRecordSet refused(VX_NATIVE_ERROR, "Server refused e; DSN=place;UID=ann;PWD=e");
    EXPECT_EQ(After(action, VX_OP_INSERT, &refused), -1);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{Applying("Native"),
                                        "ERROR Server refused e; DSN=place;UID=ann;PWD=********",
                                        Failed("Native")}));
}

TEST_F(ActionObjectTest, FailingSearchConditionLogsItsTextsAndSkipsTheKinds) {
    // Kinds 1 | 4 covers both calls: the script would run in Before and the mail in After. Since
    // the condition cannot be evaluated, neither may.
    Catalogue({Def("Broken", {{"SearchCondition", "Status = = 1"},
                              {"Kinds", 1 | 4},
                              {"ScriptText", "Status = \"Closed\""}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Before(action), -1);
    const auto log = Log();
    // Guards the access to log[0] below. The engine's own wording is not fixed here, just that an
    // error line comes first.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].rfind("ERROR ", 0), 0u) << "the engine's text comes first";
    EXPECT_TRUE(InOrder(log, {"ERROR Problem encountered during VBScript evaluation",
                              "ERROR Syntax Error in Search Condition", Failed("Broken")}));
    EXPECT_EQ(log.back(), Failed("Broken"));
    // An action is announced once its condition has been met, so a broken condition yields a
    // failure line without an announcement.
    EXPECT_EQ(Count(log, Applying("Broken")), 0);
    EXPECT_EQ(StatusText(), "Open");
    ClearLog();
    // The -1 comes from the condition again. A mail attempt would have logged kNoMailProfile.
    EXPECT_EQ(After(action), -1);
    EXPECT_EQ(Count(Log(), kNoMailProfile), 0) << "the mail kind does not run either";
}

// The object's language reads the condition, the action's own runs its script.
TEST_F(ActionObjectTest, ConditionDecidesAndScriptWritesInputFields) {
    // In VBScript the condition compares Status with "Open"; read as JavaScript it would assign to
    // it. Never has a condition that is false, which is no error: it is neither announced nor run,
    // and the call answers 0.
    Catalogue({Def("Closer", {{"SearchCondition", "Status = \"Open\""},
                              {"ScriptText", "Status = \"Closed\""},
                              {"ActionScriptType", 1}}),
               Def("Never", {{"SearchCondition", "Status = \"Nope\""},
                             {"ScriptText", "Status = \"Never\""}})});
    // Status is marked as an input field before the call, since the test is about scripts writing
    // to such fields.
    m_status->info.m_dataDirection = VX_INOUT_INPUT;
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Before(action), 0) << action.GetNativeErrorText().GetString();
    EXPECT_EQ(StatusText(), "Closed");
    EXPECT_EQ(Log(), std::vector<std::string>{Applying("Closer")});
}

TEST_F(ActionObjectTest, AttachmentActionRunsOnlyAttachmentScripts) {
    // Add shows a script that works and Broken one that does not parse; the three between them
    // must not run: Script is of another kind, NoScript has no attachment script and the condition
    // of Skipped is false. The four backslashes become two in the script and one in the path.
    Catalogue({Def("Add", {{"Kinds", 8},
                           {"ActionScriptType", 1},
                           {"AttachmentScript", "VX_Attachments.push('in\\\\new.txt');"}}),
               Def("Script"), Def("NoScript", {{"Kinds", 8}}),
               Def("Skipped", {{"Kinds", 8},
                               {"SearchCondition", "Status = \"Closed\""},
                               {"AttachmentScript", "x = 1"}}),
               Def("Broken", {{"Kinds", 8},
                              {"ActionScriptType", 1},
                              {"AttachmentScript", "VX_Attachments = [;"}})});
    CObArray attachments;
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // The -1 is due to Broken alone. What Add put into the array stays there although a later
    // action failed.
    EXPECT_EQ(action.ExecuteAttachmentAction(&m_cats, VX_OP_INSERT, "job", "People", m_fields,
                                             attachments),
              -1);
    // ASSERT stops the test here, since the next line reads the first element.
    ASSERT_EQ(attachments.GetSize(), 1);
    auto* added = static_cast<CVXAttach*>(attachments[0]);
    // The name is the part of the path after the backslash; the path keeps what the script pushed.
    EXPECT_STREQ(added->GetAttachName(), "new.txt");
    EXPECT_STREQ(added->GetAttachPath(), "in\\new.txt");
    // The array holds plain pointers, so the caller deletes the attachments it was given.
    delete added;
    const auto log = Log();
    EXPECT_EQ(Count(log, Applying("Add")), 1);
    EXPECT_EQ(Count(log, Applying("Script")), 0);
    EXPECT_EQ(Count(log, Applying("NoScript")), 0);
    EXPECT_EQ(Count(log, Applying("Skipped")), 0);
    EXPECT_TRUE(
        InOrder(log, {Applying("Broken"), "ERROR Problem encountered during JavaScript evaluation",
                      "ERROR Problem encountered during JavaScript evaluation", Failed("Broken")}));
}

} // namespace

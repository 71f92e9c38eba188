/*
 * Runs CVXMAction::ExecuteReflexive over two SQLite files, one with the triggering table People,
 * the other with the applied tables Mirror and Sp. The call reads the triggering record back by
 * its key; matching actions then run a script that sees this record as T_ names and the applied
 * one under plain names, and the applied record is updated or deleted by its own key. Tests
 * compare the statements of both sources, the log and the rows left. The driver must be registered
 * and both files made before the sources open them.
 */
#include "ActionFixture.h"
#include "VXMAction.h"
#include "VXSqliteDriver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::string>;

constexpr char kTriggering[] = R"(
    CREATE TABLE People (id INTEGER PRIMARY KEY, name TEXT, status TEXT);
    INSERT INTO People VALUES (1, 'Ada', 'Open'), (2, 'Bob', 'Open');
)";
// Record 2 of Mirror is the control: a statement without a key condition would change or remove it
// as well. The note column is not among the usual applied fields, so its n must survive an update.
// Sp has both a "Key" and an ID column for the cursor test.
constexpr char kApplied[] = R"(
    CREATE TABLE Mirror (id INTEGER PRIMARY KEY, name TEXT, note TEXT);
    INSERT INTO Mirror VALUES (1, 'old', 'n'), (2, 'other', 'm');
    CREATE TABLE Sp ("Key" INTEGER PRIMARY KEY, ID INTEGER, name TEXT);
    INSERT INTO Sp VALUES (1, 10, 'old');
)";

std::string Failed(const char* name) {
    return std::string("ERROR Error encountered on this Action: ") + name;
}

// A reflexive action of job "job" on the triggering table People.
std::string Reflexive(const char* name, int kinds, const json& extra = json::object()) {
    // Different source ids, 1 and 2, make the action reflexive. Mask 3 covers update (1) and
    // delete (2) but not insert (4). Entries of extra replace defaults of the same name.
    json def = {{"Name", name},
                {"FirstKey", "job"},
                {"SecondKey", "People"},
                {"OperationMask", 3},
                {"Kinds", kinds},
                {"FirstSourceId", 1},
                {"SecondSourceId", 2},
                {"ActionScriptType", 0},
                {"ReflexiveUpdateScript", ""},
                {"ReflexiveDeleteScript", ""}};
    def.update(extra);
    return def.dump();
}

int Selects(const std::vector<std::string>& statements) {
    // With start position 0, rfind can match just at the beginning, so a SELECT inside a longer
    // statement is not counted.
    return static_cast<int>(std::count_if(statements.begin(), statements.end(),
                                          [](auto& line) { return line.rfind("SELECT", 0) == 0; }));
}

// A triggering record (id 1, with stale values the read-back replaces) and
// the applied record's fields (id 1), over two SQLite files.
class ReflexiveTest : public ActionTest {
protected:
    ReflexiveTest() {
        EXPECT_EQ(RegisterSqliteDriver(), 0);
        MakeSqliteFile(Dir() / "trig.db", kTriggering);
        MakeSqliteFile(Dir() / "applied.db", kApplied);
        m_trigger = std::make_unique<SqliteSource>(Dir() / "trig.db");
        m_target = std::make_unique<SqliteSource>(Dir() / "applied.db");
        // The key flag marks the field that identifies the record in the read-back. The T_ names
        // keep this side's script variables apart from the applied side's id and name.
        Side(Add(TestField("id", 1)), "T_id").info.m_keyField = 1;
        m_name = &Side(Add(TestField("name", "stale")), "T_name");
        Side(Add(TestField("status", "stale")), "T_status");
        m_applied.push_back(Applied(TestField("id", 1)));
        m_applied.back()->info.m_keyField = 1;
        // This start value occurs in no expected row, so it would show up if a write took the
        // field without the script's assignment.
        m_appliedName = Applied(TestField("name", "n/a"));
        m_applied.push_back(m_appliedName);
        // The array keeps bare pointers to the info inside each field, so the fields have to stay
        // alive and in place until the fixture is destroyed.
        for (TestField* field : m_applied) {
            m_appliedFields.Add(&field->info);
        }
    }
    ~ReflexiveTest() override {
        // Walks m_owned and not m_applied, because a test may make a further field that it adds to
        // the field array alone.
        for (TestField* field : m_owned) {
            delete field;
        }
    }
    // Both side names get the same text, so the variable's name does not depend on which side the
    // record is taken for.
    static TestField& Side(TestField& field, const char* name) {
        field.info.m_firstSideName = name;
        field.info.m_secondSideName = name;
        return field;
    }
    TestField* Applied(const TestField& field) {
        // Callers pass temporaries. The copy has its own buffer, number and indicator, and the
        // info must point at those; pointers kept from the argument would dangle once the call
        // ends.
        auto* made = new TestField(field);
        // C type 1 is character data and lives in buffer; other types use number.
        made->info.m_data = made->info.m_cType == 1 ? static_cast<void*>(made->buffer)
                                                    : static_cast<void*>(&made->number);
        made->info.m_lengthOrIndicator = &made->indicator;
        m_owned.push_back(made);
        return made;
    }
    int Run(CVXMAction& action, VX_OPERATION operation, const char* trigTable = "People",
            const char* appliedTable = "Mirror") {
        // The databases are fetched at each call, so a test can replace m_target beforehand, as
        // the cursor test does.
        return action.ExecuteReflexive(&m_cats, operation, "job", trigTable, appliedTable, m_fields,
                                       m_appliedFields, m_trigger->Database(),
                                       m_target->Database());
    }
    Rows Mirror() const { return QueryRows(Dir() / "applied.db", "SELECT * FROM Mirror"); }

    std::unique_ptr<SqliteSource> m_trigger;
    std::unique_ptr<SqliteSource> m_target;
    TestField* m_name = nullptr;
    TestField* m_appliedName = nullptr;
    // The key field comes first, and tests reach it through front(). This list does not own the
    // fields; m_owned does.
    std::vector<TestField*> m_applied;
    std::vector<TestField*> m_owned;
    CPtrArray m_appliedFields;
};

// The seed rows of Mirror as QueryRows renders them, with the columns joined by a bar.
const Rows kUnchanged = {"1|old|n", "2|other|m"};

TEST_F(ReflexiveTest, InsertAndOrdinaryActionsRunNothing) {
    // Mask 7 includes insert, so it is not the mask that keeps Back from running. The empty
    // statement list also shows that not even the read-back takes place.
    Catalogue({Reflexive("Back", 1 | 0x100, {{"OperationMask", 7}}),
               Reflexive("Ordinary", 1, {{"SecondSourceId", 1}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Run(action, VX_OP_INSERT), 0);
    EXPECT_TRUE(m_trigger->Statements().empty());
    Catalogue({Reflexive("Ordinary", 1, {{"SecondSourceId", 1}, {"OperationMask", 7}})});
    EXPECT_EQ(Run(action, VX_OP_UPDATE), 0);
    EXPECT_EQ(Run(action, VX_OP_DELETE), 0);
    EXPECT_TRUE(m_trigger->Statements().empty()) << "equal source ids never run here";
    EXPECT_TRUE(m_target->Statements().empty());
    EXPECT_EQ(Mirror(), kUnchanged);
}

// The read-back lands in the triggering fields once per call, and each
// update of the applied side is bound to its key.
TEST_F(ReflexiveTest, UpdateReadsBackOnceAndWritesTheKeyedRecord) {
    // After the read-back T_name is Ada and T_status is Open. One writes "Ada!" and Two then
    // overwrites it with "AdaOpen", so the final row shows Two alone and the statement count has
    // to prove that both ran.
    Catalogue({Reflexive("One", 1, {{"ReflexiveUpdateScript", "name = T_name & \"!\""}}),
               Reflexive("Two", 1, {{"ReflexiveUpdateScript", "name = T_name & T_status"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Run(action, VX_OP_UPDATE), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(m_name->Text(), "Ada");
    EXPECT_EQ(Selects(m_trigger->Statements()), 1);
    const auto writes = m_target->Statements();
    ASSERT_EQ(writes.size(), 2u);
    for (const std::string& write : writes) {
        EXPECT_EQ(write.rfind("UPDATE", 0), 0u) << write;
        EXPECT_NE(write.find("WHERE \"id\" = ?"), std::string::npos) << write;
    }
    EXPECT_EQ(Mirror(), (Rows{"1|AdaOpen|n", "2|other|m"}));
}

TEST_F(ReflexiveTest, KindsAndDeleteFlagDecideTheAppliedWrite) {
    struct Case {
        const char* name;
        int kinds;
        VX_OPERATION operation;
        const char* script;
        Rows mirror;
    };
    // Kind 1 updates and kind 2 deletes the applied record after an update; kind 0x100 deletes it
    // after a delete. Both deletions also need the script to set VX_DELETE. In the first case the
    // colon separates two VBScript statements, and bit 1 beats the requested deletion.
    const Case cases[] = {
        {"update wins over VX_DELETE",
         1 | 2,
         VX_OP_UPDATE,
         "name = \"new\" : VX_DELETE = 1",
         {"1|new|n", "2|other|m"}},
        {"bit 2 deletes when asked", 2, VX_OP_UPDATE, "VX_DELETE = 1", {"2|other|m"}},
        {"bit 2 without VX_DELETE", 2, VX_OP_UPDATE, "name = \"x\"", kUnchanged},
        {"0x100 without VX_DELETE", 0x100, VX_OP_DELETE, "name = \"x\"", kUnchanged},
        {"0x100 deletes when asked", 0x100, VX_OP_DELETE, "VX_DELETE = 1", {"2|other|m"}},
        {"0x100 does not run after updates", 0x100, VX_OP_UPDATE, "VX_DELETE = 1", kUnchanged},
        {"bit 1 does not run after deletes", 1, VX_OP_DELETE, "VX_DELETE = 1", kUnchanged},
    };
    for (const Case& c : cases) {
        // Puts the rows back, since the first case renames record 1 and the second removes it;
        // otherwise each result would depend on the cases before it.
        MakeSqliteFile(Dir() / "applied.db", "DELETE FROM Mirror;"
                                             "INSERT INTO Mirror VALUES (1, 'old', 'n'), "
                                             "(2, 'other', 'm');");
        // The same text serves as update and delete script, so the outcome hangs on kinds and
        // operation and not on one script being empty.
        Catalogue({Reflexive(
            "Act", c.kinds,
            {{"ReflexiveUpdateScript", c.script}, {"ReflexiveDeleteScript", c.script}})});
        CVXMAction action(VX_SCRIPT_VBSCRIPT);
        EXPECT_EQ(Run(action, c.operation), 0) << c.name << ::testing::PrintToString(Log());
        EXPECT_EQ(Mirror(), c.mirror) << c.name;
    }
}

TEST_F(ReflexiveTest, MissingTriggeringTableEndsTheCall) {
    Catalogue({Reflexive("Back", 1), Reflexive("Next", 1)});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Run(action, VX_OP_UPDATE, "Nope"), 0) << "no action is keyed to that table";
    // These two are keyed to the absent table and therefore reach the read-back. It fails for
    // Back, and the exact log shows that Next is not tried: its read-back would fail the same way.
    Catalogue({Reflexive("Back", 1, {{"SecondKey", "Nope"}}),
               Reflexive("Next", 1, {{"SecondKey", "Nope"}})});
    ClearLog();
    EXPECT_EQ(Run(action, VX_OP_UPDATE, "Nope"), -1);
    EXPECT_EQ(Log(), (Rows{"INFO Error: Table <Nope>does not exist occurred during SELECT "
                           "operation of Reflexive Action",
                           "ERROR Problem encountered while reading back from triggering data "
                           "source: Back"}));
    EXPECT_TRUE(m_target->Statements().empty());
}

// A triggering record that is gone leaves the fields as they were; without
// a key the read-back would fetch some other record into them.
TEST_F(ReflexiveTest, ReadBackNeedsTheKeyAndToleratesAMissingRecord) {
    Catalogue({Reflexive("Up", 1, {{"ReflexiveUpdateScript", "name = T_name"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    // Field 0 is the key. People holds ids 1 and 2, so 42 finds nothing; the action still runs,
    // with the stale name, and writes it to applied record 1, whose key is separate.
    auto* id = static_cast<tagVXFieldInfo*>(m_fields[0]);
    *static_cast<std::int32_t*>(id->m_data) = 42;
    EXPECT_EQ(Run(action, VX_OP_UPDATE), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(m_name->Text(), "stale");
    EXPECT_EQ(Mirror(), (Rows{"1|stale|n", "2|other|m"}));

    // With the flag gone the read-back is refused before a SELECT is made. The statement count
    // covers both calls and so stays at 1.
    id->m_keyField = 0;
    ClearLog();
    EXPECT_EQ(Run(action, VX_OP_UPDATE), -1);
    EXPECT_EQ(Log(), (Rows{"INFO Error: no key field identifies the record occurred during "
                           "SELECT operation of Reflexive Action",
                           "ERROR Problem encountered while reading back from triggering data "
                           "source: Up"}));
    EXPECT_EQ(Selects(m_trigger->Statements()), 1) << "only the first call read";
}

// Without a key field the applied statement would reach every record.
TEST_F(ReflexiveTest, AppliedSideWithoutKeyIsNeverWritten) {
    // The triggering side keeps its key, so the read-back still works and the refusal comes from
    // the applied side. Its empty statement list shows that no SQL was sent.
    m_applied.front()->info.m_keyField = 0;
    Catalogue({Reflexive("Up", 1, {{"ReflexiveUpdateScript", "name = \"all\""}}),
               Reflexive("Gone", 0x100, {{"ReflexiveDeleteScript", "VX_DELETE = 1"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Run(action, VX_OP_UPDATE), -1);
    EXPECT_TRUE(
        InOrder(Log(), {"INFO Error: no key field identifies the record occurred during "
                        "UPDATE operation of Reflexive Action",
                        "ERROR Problem encountered while updating data source: Up", Failed("Up")}));
    ClearLog();
    EXPECT_EQ(Run(action, VX_OP_DELETE), -1);
    EXPECT_TRUE(InOrder(Log(), {"INFO Error: no key field identifies the record occurred during "
                                "DELETE operation of Reflexive Action",
                                "ERROR Problem encountered while deleting data source: Gone",
                                Failed("Gone")}));
    EXPECT_TRUE(m_target->Statements().empty());
    EXPECT_EQ(Mirror(), kUnchanged);
}

// A value the applied side refuses (0x202 here) fails the action.
TEST_F(ReflexiveTest, AnyNonZeroAnswerOfTheAppliedSideFails) {
    TestField* odd = Applied(TestField("note", "x"));
    // Changed after Applied chose the data pointer, which therefore still leads to the text
    // buffer; the type alone is what the applied side cannot take.
    odd->info.m_cType = 99;
    odd->info.m_returnedValue = 1; // no script variable, still written
    m_appliedFields.Add(&odd->info);
    Catalogue({Reflexive("Up", 1, {{"ReflexiveUpdateScript", "name = \"new\""}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    EXPECT_EQ(Run(action, VX_OP_UPDATE), -1);
    EXPECT_TRUE(
        InOrder(Log(), {"ERROR Problem encountered while updating data source: Up", Failed("Up")}))
        << ::testing::PrintToString(Log());
    // The script did set a new name, but both fields go into one write, so the refused note keeps
    // the name out too.
    EXPECT_EQ(Mirror(), kUnchanged);
}

// Connection type 12 updates through a cursor and adds the table's "ID".
TEST_F(ReflexiveTest, CursorUpdateAddsTheTablesIdField) {
    m_target = std::make_unique<SqliteSource>(Dir() / "applied.db", 12);
    // The applied fields are now "Key" and name. Neither is called ID, so finding "ID" in the
    // SELECT shows that the action added it.
    m_applied.front()->info.m_name = "Key";
    Catalogue({Reflexive("Cursor", 1, {{"ReflexiveUpdateScript", "name = T_name"}})});
    CVXMAction action(VX_SCRIPT_VBSCRIPT);
    Run(action, VX_OP_UPDATE, "People", "Sp");
    const auto statements = m_target->Statements();
    ASSERT_FALSE(statements.empty()) << ::testing::PrintToString(Log());
    EXPECT_EQ(statements.front().rfind("SELECT", 0), 0u);
    EXPECT_NE(statements.front().find("\"ID\""), std::string::npos) << statements.front();
    EXPECT_NE(statements.front().find("WHERE \"Key\" = ?"), std::string::npos);

    // No applied record: logged, and no failure.
    ClearLog();
    // This number backs the key field's data pointer, and Sp holds just key 1.
    m_applied.front()->number = 99;
    EXPECT_EQ(Run(action, VX_OP_UPDATE, "People", "Sp"), 0) << ::testing::PrintToString(Log());
    EXPECT_EQ(Count(Log(), Failed("Cursor")), 0);
}

// The using declaration makes the copy method public, so the test can call it directly.
class CopyingAction : public CVXMAction {
public:
    CopyingAction()
        : CVXMAction(VX_SCRIPT_VBSCRIPT) {}
    using CVXMAction::CopyVXFieldInfo;
};

TEST_F(ReflexiveTest, DeepCopiesOwnTheirBuffers) {
    CopyingAction action;
    TestField source("name", "Ada");
    source.info.m_data = source.buffer;
    source.info.m_lengthOrIndicator = &source.indicator;
    source.info.m_firstSideName = "T_name";

    tagVXFieldInfo shallow;
    // Mode 0 copies the description but shares the source's data pointer, so such a copy is valid
    // no longer than its source.
    action.CopyVXFieldInfo(shallow, &source.info, 0);
    EXPECT_EQ(shallow.m_data, source.info.m_data);
    EXPECT_EQ(shallow.m_firstSideName, "T_name");

    tagVXFieldInfo deep;
    action.CopyVXFieldInfo(deep, &source.info, 1);
    // Changing the source after the copy tells the two modes apart: a deep copy still reads Ada,
    // with length 3.
    std::strcpy(source.buffer, "Bob");
    EXPECT_STREQ(static_cast<char*>(deep.m_data), "Ada");
    EXPECT_EQ(*deep.m_lengthOrIndicator, 3);
    EXPECT_EQ(deep.m_ownsData, 1);
    EXPECT_EQ(deep.m_ownsIndicator, 1);
    // Freed by hand, the data with the array form and the indicator with the plain one; both
    // ownership flags above are 1.
    delete[] static_cast<char*>(deep.m_data);
    delete deep.m_lengthOrIndicator;

    // With no buffer length the copy is sized from the column: 9 characters plus a terminator give
    // 10 bytes, all zero, and a length of 0.
    source.info.m_bufferLength = 0;
    source.info.m_columnSize = 9;
    tagVXFieldInfo empty;
    action.CopyVXFieldInfo(empty, &source.info, 1);
    EXPECT_EQ(empty.m_bufferLength, 10);
    EXPECT_EQ(*empty.m_lengthOrIndicator, 0);
    EXPECT_EQ(std::string(static_cast<char*>(empty.m_data), 10), std::string(10, '\0'));
    delete[] static_cast<char*>(empty.m_data);
    delete empty.m_lengthOrIndicator;
}

} // namespace

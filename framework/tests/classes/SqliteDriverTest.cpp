// The SQLite rows driver as the action module meets it: writes by key,
// stored procedures made on demand, and values that stay values.

#include "DriverFixture.h"
#include "OdbcTypes.h"
#include "VXAccessDef.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXRecordSet.h"
#include "VXSqliteDatabase.h"
#include "VXTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A text or number value the statement reads, with its own buffer.
struct Value {
    // m_text is zeroed before this body runs and the copy stops one byte short, so the text is
    // always terminated. Anything longer than 63 characters is cut.
    explicit Value(const char* text, short cType = SQL_C_CHAR)
        : m_cType(cType) {
        std::strncpy(m_text, text, sizeof m_text - 1);
    }
    // A number has a fixed size, so the length is set to that of a double in place of VX_NTS.
    explicit Value(double number)
        : m_cType(SQL_C_DOUBLE)
        , m_number(number)
        , m_length(sizeof(double)) {}

    // Hands out the addresses of this object's own members. The Value must therefore not move or
    // end before the statement does its work, and several fields made from one Value share its
    // buffer.
    tagVXFieldInfo Info(const char* name, VXInOut direction, int key = 0) {
        tagVXFieldInfo info;
        info.m_name = name;
        info.m_cType = m_cType;
        // The type chosen at construction decides which of the two buffers is used, and the size
        // on the next line must follow the same choice.
        info.m_data = m_cType == SQL_C_DOUBLE ? static_cast<void*>(&m_number) : m_text;
        info.m_bufferLength = m_cType == SQL_C_DOUBLE ? 8 : sizeof m_text;
        info.m_lengthOrIndicator = &m_length;
        info.m_dataDirection = direction;
        info.m_keyField = key;
        return info;
    }

    short m_cType;
    char m_text[64] = {};
    double m_number = 0;
    // Works both ways: on input it tells how long the value is, and a fetch replaces it with the
    // length received.
    std::int32_t m_length = VX_NTS;
};

// Opens the SQLite driver on a fresh file for each test and builds the table list, because
// Statement looks its tables up there.
class SqliteDriverTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        Open(VXODBC_SQLITE_ROWS, m_file.Path());
        ASSERT_EQ(m_database->BuildTableCollection(""), 0);
    }

    // Passes no SQL text, so the driver has to build the statement from the fields added later.
    // The caller owns the result; as a local of the test it ends before TearDown closes the
    // database.
    std::unique_ptr<CVXAccessDef> Statement(const char* table, VXAccessType access,
                                            VXAccessDefType kind = VX_ACCESSDEF_TABLE) {
        CVXTable* found = nullptr;
        long result = m_database->GetTableDef(table, found);
        // Procedures are not in the table list, so a definition is created for them. A misspelt
        // table name would take this path as well.
        if (result == VX_TABLE_NOT_FOUND) {
            result = m_database->CreateTableDef(table, table, found);
        }
        EXPECT_EQ(result, 0);
        CVXAccessDef* statement = nullptr;
        EXPECT_EQ(m_factory.CreateVXAccessDef(found, kind, access, nullptr, statement), 0);
        return std::unique_ptr<CVXAccessDef>(statement);
    }

    const CStringArray& Log() {
        return static_cast<CVXSqliteDatabase*>(m_database)->GetStatementLog();
    }
    // Needs at least one logged statement, as the index would otherwise be -1.
    CString LastStatement() { return Log().GetAt(Log().GetSize() - 1); }

    SqliteFile m_file;
};

// Follows one row through its life, checking both the SQL the driver logged and the content of the
// file. The key is given as the text "7" although the column is an integer.
TEST_F(SqliteDriverTest, InsertUpdateAndDeleteByKey) {
    Value id("7");
    Value name("Eve");
    Value score(6.5);
    auto insert = Statement("People", VX_ACCESS_INSERT);
    CVXTable* people = insert->GetAssociatedTable();
    insert->AddToFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    insert->AddToFields(new CVXField(people, name.Info("name", VX_INOUT_INPUT)));
    insert->AddToFields(new CVXField(people, score.Info("score", VX_INOUT_INPUT)));
    ASSERT_EQ(insert->PrepareSQL(), 0);
    ASSERT_EQ(insert->ExecuteSQL(), 0) << insert->GetNativeErrorText().GetString();
    // Columns and values keep the order in which the fields were added. The log shows the number
    // 6.5 in quotes like the texts.
    EXPECT_EQ(LastStatement(), "INSERT INTO \"People\" (\"id\", \"name\", \"score\") VALUES (?, "
                               "?, ?) | '7', 'Eve', '6.5'");
    EXPECT_EQ(m_file.Query("SELECT name || '/' || score FROM People WHERE id = 7"), "Eve/6.5");

    // Update: the fields are written, the key search field selects.
    std::strcpy(name.m_text, "Eva");
    auto update = Statement("People", VX_ACCESS_UPDATE);
    update->AddToFields(new CVXField(people, name.Info("name", VX_INOUT_INPUT)));
    update->AddToSearchFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    ASSERT_EQ(update->ExecuteSQL(), 0) << update->GetNativeErrorText().GetString();
    // The SET value comes before the key because the marks are filled from left to right.
    EXPECT_EQ(LastStatement(), "UPDATE \"People\" SET \"name\" = ? WHERE \"id\" = ? | 'Eva', '7'");
    EXPECT_EQ(m_file.Query("SELECT name FROM People WHERE id = 7"), "Eva");
    // A different row is checked too, since an update that lost its condition would have renamed
    // Ada as well.
    EXPECT_EQ(m_file.Query("SELECT name FROM People WHERE id = 1"), "Ada");

    auto remove = Statement("People", VX_ACCESS_DELETE);
    remove->AddToSearchFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    ASSERT_EQ(remove->ExecuteSQL(), 0) << remove->GetNativeErrorText().GetString();
    // Four rows at the start, one inserted and one deleted.
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People"), "4");
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People WHERE id = 7"), "0");
}

// Without a search field the statement would affect the whole table, so the driver refuses to run
// it.
TEST_F(SqliteDriverTest, WritesWithoutAConditionAreRefused) {
    Value name("Nobody");
    auto update = Statement("People", VX_ACCESS_UPDATE);
    update->AddToFields(
        new CVXField(update->GetAssociatedTable(), name.Info("name", VX_INOUT_INPUT)));
    EXPECT_EQ(update->ExecuteSQL(), -1);
    EXPECT_NE(update->GetNativeErrorText().Find("[SQLite, AccessDef]An update needs a condition"),
              -1);
    auto remove = Statement("People", VX_ACCESS_DELETE);
    EXPECT_EQ(remove->ExecuteSQL(), -1);
    EXPECT_NE(remove->GetNativeErrorText().Find("A delete needs a condition"), -1);
    // Read directly from the file, to show that the refusal came before anything was written and
    // not just after.
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People WHERE name = 'Nobody'"), "0");
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People"), "4");
}

// Values are bound to marks and so never become part of the SQL. A column name cannot be bound,
// which is why it is checked against the table's own columns instead.
TEST_F(SqliteDriverTest, ValuesAndNamesCannotChangeTheStatement) {
    // A value shaped like SQL is stored as it is.
    Value id("1");
    Value name("x'; DROP TABLE Pets; --");
    auto update = Statement("People", VX_ACCESS_UPDATE);
    CVXTable* people = update->GetAssociatedTable();
    update->AddToFields(new CVXField(people, name.Info("name", VX_INOUT_INPUT)));
    update->AddToSearchFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    ASSERT_EQ(update->ExecuteSQL(), 0) << update->GetNativeErrorText().GetString();
    EXPECT_EQ(m_file.Query("SELECT name FROM People WHERE id = 1"), "x'; DROP TABLE Pets; --");
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM Pets"), "2");

    // A column name that is not the table's is refused before any SQL runs.
    const int before = Log().GetSize();
    Value value("1");
    auto select = Statement("People", VX_ACCESS_SELECT);
    select->AddToFields(new CVXField(people, value.Info("id\" FROM Pets --", VX_INOUT_OUTPUT)));
    EXPECT_EQ(select->ExecuteSQL(), -1);
    EXPECT_NE(select->GetNativeErrorText().Find("is not a column of table <People>"), -1);
    // An unchanged log size shows that no statement ran, not even one that failed.
    EXPECT_EQ(Log().GetSize(), before);
}

// The values go to ?1 and ?2 in the order of the fields. The names Field0 and Field1 match no
// column and are not looked up as such.
TEST_F(SqliteDriverTest, StoredProcedureIsMadeOnDemandAndTakesItsParametersInOrder) {
    CVXTable* table = nullptr;
    ASSERT_EQ(m_database->GetTableDef("AddPet", table), VX_TABLE_NOT_FOUND)
        << "procedures are not listed as tables";
    ASSERT_EQ(m_database->CreateTableDef("AddPet", "AddPet", table), 0);
    // A procedure has no columns of its own, so its definition stays empty.
    EXPECT_EQ(table->GetFieldCollectionSize(), 0);
    CVXAccessDef* statement = nullptr;
    ASSERT_EQ(m_factory.CreateVXAccessDef(table, VX_ACCESSDEF_PROCEDURE, VX_ACCESS_STORED_PROCEDURE,
                                          nullptr, statement),
              0);
    std::unique_ptr<CVXAccessDef> owned(statement);
    Value owner(4.0);
    // The double quotes are part of the value and must reach the file unchanged.
    Value kind("\"hamster\"");
    statement->AddToFields(new CVXField(table, owner.Info("Field0", VX_INOUT_ANY)));
    statement->AddToFields(new CVXField(table, kind.Info("Field1", VX_INOUT_ANY)));
    ASSERT_EQ(statement->PrepareSQL(), 0) << statement->GetNativeErrorText().GetString();
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText().GetString();
    EXPECT_EQ(statement->CloseRecordSet(), 0);
    // The file starts with two pets, so the inserted one gets id 3. The double 4.0 is stored as
    // the integer 4 in the owner column.
    EXPECT_EQ(m_file.Query("SELECT owner || ':' || kind FROM Pets WHERE id = 3"), "4:\"hamster\"");
    // The text logged is the SQL kept under this name in vx_procedures.
    EXPECT_EQ(LastStatement(),
              "INSERT INTO Pets (owner, kind) VALUES (?1, ?2) | '4', '\"hamster\"'");

    // The same statement runs again with new values in the same buffers.
    owner.m_number = 1;
    // Only the contents of the buffers change. The fields still point at them, so the next run
    // must read them afresh without another PrepareSQL.
    std::strcpy(kind.m_text, "fish");
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText().GetString();
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM Pets WHERE kind = 'fish' AND owner = 1"), "1");
}

// An unknown procedure is found out by PrepareSQL, while a wrong number of values is reported only
// by ExecuteSQL.
TEST_F(SqliteDriverTest, ProcedureRefusalsNameTheFault) {
    auto missing = Statement("NoSuchProc", VX_ACCESS_STORED_PROCEDURE, VX_ACCESSDEF_PROCEDURE);
    EXPECT_EQ(missing->PrepareSQL(), -1);
    EXPECT_NE(missing->GetNativeErrorText().Find("No stored procedure named <NoSuchProc>"), -1);

    auto rename = Statement("Rename", VX_ACCESS_STORED_PROCEDURE, VX_ACCESSDEF_PROCEDURE);
    Value id("1");
    rename->AddToFields(
        new CVXField(rename->GetAssociatedTable(), id.Info("Field0", VX_INOUT_ANY)));
    ASSERT_EQ(rename->PrepareSQL(), 0);
    EXPECT_EQ(rename->ExecuteSQL(), -1);
    // Rename needs an id and a name but only the id was added. It must not run with the name left
    // NULL, which the unchanged "Ada" below confirms.
    EXPECT_NE(rename->GetNativeErrorText().Find("takes 2 parameters but 1 values"), -1)
        << rename->GetNativeErrorText().GetString();
    EXPECT_EQ(m_file.Query("SELECT name FROM People WHERE id = 1"), "Ada");
}

TEST_F(SqliteDriverTest, ReadBackFillsTheCallersSharedBuffers) {
    // As a reflexive read: output copies and an input key copy share the
    // caller's buffers, so the row lands in the caller's fields.
    Value id("3");
    Value name("");
    auto select = Statement("People", VX_ACCESS_SELECT);
    CVXTable* people = select->GetAssociatedTable();
    select->AddToFields(new CVXField(people, id.Info("id", VX_INOUT_OUTPUT, 1)));
    select->AddToFields(new CVXField(people, name.Info("name", VX_INOUT_OUTPUT)));
    // The same buffer supplies the key for the condition and later receives the fetched id. The
    // condition must therefore take its value before the fetch writes to it.
    select->AddToSearchFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    ASSERT_EQ(select->PrepareSQL(), 0);
    ASSERT_EQ(select->ExecuteSQL(), 0) << select->GetNativeErrorText().GetString();
    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(select->OpenRecordSet(rows), 0);
    // Setting the current row to 0 before the first fetch skips nothing: the row is still
    // delivered.
    rows->SetCurrentRow(0);
    ASSERT_EQ(rows->FetchNextRecord(), 0) << rows->GetNativeErrorText().GetString();
    EXPECT_STREQ(name.m_text, "O'Hara");
    // The length was VX_NTS on the way in and now holds the six characters of O'Hara.
    EXPECT_EQ(name.m_length, 6);
    EXPECT_STREQ(id.m_text, "3");
    EXPECT_EQ(rows->FetchNextRecord(), VX_NO_MORE_DATA);
    EXPECT_EQ(select->CloseRecordSet(), 0);
}

TEST_F(SqliteDriverTest, CursorWritesActOnTheFetchedRowOnly) {
    // As a cursor update: the key both ways and as the search field, the
    // other fields input only.
    Value id("2");
    Value name("Bobby");
    Value score(1.5);
    auto select = Statement("People", VX_ACCESS_SELECT);
    CVXTable* people = select->GetAssociatedTable();
    // The key is fetched as well as supplied. The name and score fields are input only, so the
    // fetch must leave Bobby and 1.5 in their buffers for the update to write.
    select->AddToFields(new CVXField(people, id.Info("id", VX_INOUT_BOTH, 1)));
    select->AddToFields(new CVXField(people, name.Info("name", VX_INOUT_INPUT)));
    select->AddToFields(new CVXField(people, score.Info("score", VX_INOUT_INPUT)));
    select->AddToSearchFields(new CVXField(people, id.Info("id", VX_INOUT_INPUT, 1)));
    ASSERT_EQ(select->ExecuteSQL(), 0) << select->GetNativeErrorText().GetString();
    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(select->OpenRecordSet(rows), 0);
    // A cursor write needs a current row, and opening the record set alone does not provide one.
    EXPECT_EQ(rows->CursorUpdate(), -1) << "nothing fetched yet";
    EXPECT_NE(rows->GetNativeErrorText().Find("No row has been fetched"), -1);
    ASSERT_EQ(rows->FetchNextRecord(), 0) << rows->GetNativeErrorText().GetString();
    ASSERT_EQ(rows->CursorUpdate(), 0) << rows->GetNativeErrorText().GetString();
    EXPECT_EQ(m_file.Query("SELECT name || '/' || score FROM People WHERE id = 2"), "Bobby/1.5");
    // Exactly one Bobby shows that the update did not reach beyond the fetched row.
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People WHERE name = 'Bobby'"), "1");
    // The row fetched before the update is still the current one, so it can be deleted without
    // another fetch.
    ASSERT_EQ(rows->CursorDelete(), 0) << rows->GetNativeErrorText().GetString();
    EXPECT_EQ(m_file.Query("SELECT count(*) FROM People"), "3");
    // Deleting a row that no longer exists is an error and not a silent success.
    EXPECT_EQ(rows->CursorDelete(), -1) << "the row is gone";
    EXPECT_EQ(rows->FetchNextRecord(), VX_NO_MORE_DATA);
    EXPECT_EQ(select->CloseRecordSet(), 0);
}

// Uses its own session and database because Open of the fixture would stop at the very failure
// wanted here.
TEST_F(DriverTest, SqliteDatabaseThatCannotOpenSaysWhy) {
    CVXSession* session = nullptr;
    ASSERT_EQ(m_factory.CreateVXSession(static_cast<VXODBCType>(VXODBC_SQLITE_ROWS),
                                        static_cast<VXConnectionType>(0), "", "", "", session),
              0);
    CVXDatabase* database = nullptr;
    // Creation succeeds even with an impossible path; the file is not touched until Open.
    ASSERT_EQ(m_factory.CreateVXDatabase(session, static_cast<VXODBCType>(VXODBC_SQLITE_ROWS), "",
                                         "", "/nonexistent/dir/rows.db", database),
              0);
    EXPECT_EQ(database->Open(), -1);
    EXPECT_NE(database->GetNativeErrorText().Find(
                  "[SQLite, Database]Cannot open the database file </nonexistent/dir/rows.db>"),
              -1)
        << database->GetNativeErrorText().GetString();
    EXPECT_EQ(database->IsConnected(), 0);
    // After the failed Open the object remains usable enough to answer with an error code.
    EXPECT_EQ(database->BuildTableCollection(""), -1);
    // TearDown knows only the fixture's members, so these two are released here, the database
    // before its session.
    m_factory.ReleaseVXDatabase(database);
    m_factory.ReleaseVXSession(session);
}

} // namespace

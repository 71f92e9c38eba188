// The host's road through a driver, as the integration server walks it:
// session, database, table list, table, statement with a parsed WHERE clause
// and parameters, rows into the host's buffers, and everything released.
// Both test drivers must pass the same road.

#include "DriverFixture.h"
#include "OdbcTypes.h"
#include "VXAccessDef.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXNode.h"
#include "VXRecordSet.h"
#include "VXSqliteDatabase.h"
#include "VXTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// One driver to run the tests against. gtest finds PrintTo through the type and prints the name in
// its output instead of the raw bytes of the struct.
struct Road {
    const char* m_name;
    long m_backEnd;
    friend void PrintTo(const Road& road, std::ostream* out) { *out << road.m_name; }
};

// The host's buffers of one row of People.
struct PeopleRow {
    // The fields bound to a statement hold the addresses of these members, so a row must stay
    // where it is for as long as the statement fetches.
    std::int32_t id = 0;
    char name[32] = {};
    double score = 0;
    TIMESTAMP_STRUCT born{};
    // Each length receives the number of bytes delivered, or VX_NULL_DATA when the column is NULL.
    std::int32_t idLength = 0;
    std::int32_t nameLength = 0;
    std::int32_t scoreLength = 0;
    std::int32_t bornLength = 0;
};

// Describes one output column. Only the addresses of the buffer and the length are stored, so both
// must outlive the field made from the result.
tagVXFieldInfo Output(const char* name, short cType, void* data, std::int32_t size,
                      std::int32_t* length) {
    tagVXFieldInfo info;
    info.m_name = name;
    info.m_cType = cType;
    info.m_data = data;
    info.m_bufferLength = size;
    info.m_lengthOrIndicator = length;
    info.m_dataDirection = VX_INOUT_OUTPUT;
    return info;
}

// Binds all four columns to one row, so every fetch overwrites the values of the fetch before. The
// new fields are handed to the statement and not deleted here.
void AddPeopleOutputs(CVXAccessDef& statement, CVXTable* table, PeopleRow& row) {
    statement.AddToFields(
        new CVXField(table, Output("id", SQL_C_LONG, &row.id, sizeof row.id, &row.idLength)));
    // The row comes by reference and name is a real array member, so sizeof gives the full 32
    // bytes and not the size of a pointer.
    statement.AddToFields(new CVXField(
        table, Output("name", SQL_C_CHAR, row.name, sizeof row.name, &row.nameLength)));
    statement.AddToFields(new CVXField(
        table, Output("score", SQL_C_DOUBLE, &row.score, sizeof row.score, &row.scoreLength)));
    statement.AddToFields(new CVXField(
        table, Output("born", SQL_C_TIMESTAMP, &row.born, sizeof row.born, &row.bornLength)));
}

// Runs each test once for each driver given at the end of the suite. Its SetUp, People and Select
// hold the steps common to the tests, so these can state only what differs.
class DriverRoad : public DriverTest, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        // The drivers must be registered before the factory can create anything of theirs. m_file
        // is a member and therefore already filled at this point.
        DriverTest::SetUp();
        Open(GetParam().m_backEnd, m_file.Path());
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. It builds the
    // table list on each call, which relies on a repeated build adding nothing.
    CVXTable* People() {
        EXPECT_EQ(m_database->BuildTableCollection(""), 0) << m_database->GetNativeErrorText();
        CVXTable* table = nullptr;
        EXPECT_EQ(m_database->GetTableDef("People", table), 0);
        return table;
    }

    // A select on People with the given SQL text and parameter values.
    CVXAccessDef* Select(const char* sql, const std::vector<const char*>& parameters) {
        CVXAccessDef* statement = nullptr;
        EXPECT_EQ(m_factory.CreateVXAccessDef(People(), VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT, sql,
                                              statement),
                  0)
            << m_factory.GetNativeErrorText();
        // Parameters are passed as text even for number columns: the score bound is given as "8".
        CStringArray values;
        for (const char* value : parameters) {
            values.Add(value);
        }
        statement->SetParameterValues(values);
        // m_statements becomes the owner. The pointer returned below is only borrowed and ends
        // with TearDown, so tests must not delete it.
        m_statements.emplace_back(statement);
        return statement;
    }

    SqliteFile m_file;
    std::vector<std::unique_ptr<CVXAccessDef>> m_statements; // released before Close
    void TearDown() override {
        // The statements were created on tables of m_database, so they are deleted while that
        // database still exists.
        m_statements.clear();
        DriverTest::TearDown();
    }
};

TEST_P(DriverRoad, ListsItsTablesInOrder) {
    ASSERT_EQ(m_database->BuildTableCollection(""), 0);
    ASSERT_EQ(m_database->BuildTableCollection(""), 0) << "a second build adds nothing";
    std::vector<CString> names;
    POSITION position = m_database->GetStartTablePosition();
    CVXTable* table = nullptr;
    // Any result other than 0 ends the walk, and position carries the place in the list from one
    // call to the next.
    while (m_database->GetNextTable(position, table) == 0) {
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetParent(), m_database);
        names.push_back(table->GetTableName());
    }
    // The SQLite file also contains the table vx_procedures, which must stay out of the list. Both
    // drivers thus show the same two tables.
    EXPECT_EQ(names, (std::vector<CString>{"People", "Pets"}));
    EXPECT_EQ(m_database->GetTableCollectionSize(), 2);
    // An unknown name has its own result code, so a caller can tell it from a real failure and
    // create the definition itself.
    EXPECT_EQ(m_database->GetTableDef("Nobody", table), VX_TABLE_NOT_FOUND);
    EXPECT_EQ(table, nullptr);

    CVXTable* people = People();
    ASSERT_EQ(people->BuildFieldCollection(0), 0);
    EXPECT_EQ(people->GetFieldCollectionSize(), 4);
    CVXField* born = nullptr;
    ASSERT_EQ(people->GetField("born", born), 0);
    EXPECT_EQ(born->GetFieldType(), SQL_TIMESTAMP);
    // The key flag follows the primary key: 0 for born and 1 for id.
    EXPECT_EQ(born->GetFieldInfo().m_keyField, 0);
    CVXField* id = nullptr;
    ASSERT_EQ(people->GetField("id", id), 0);
    EXPECT_EQ(id->GetFieldInfo().m_keyField, 1);
    // Being a key does not take a column out of the ordinary class, so id is counted among the
    // four.
    EXPECT_EQ(people->GetClassificationCollection(VX_CLASS_ORDINARY)->GetCollectionSize(), 4);
}

// Ada passes with 9.5. Bob fails with 7.25 but has no born, so the second half admits him. O'Hara
// reaches 8 but is excluded by name. Dee has a NULL score, which satisfies no comparison, and does
// have a born. Rows 1 and 2 remain.
TEST_P(DriverRoad, SelectWithParsedWhereFetchesRowsIntoHostBuffers) {
    CVXAccessDef* statement =
        Select("SELECT id, name, score, born FROM People "
               "WHERE (score >= ? AND name <> 'O''Hara') OR born IS NULL ORDER BY id",
               {"8"});
    PeopleRow row;
    AddPeopleOutputs(*statement, statement->GetAssociatedTable(), row);

    ASSERT_EQ(statement->PrepareSQL(), 0) << statement->GetNativeErrorText();
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText();
    // The tree is read only after ExecuteSQL, because that is the step which parses the condition.
    ASSERT_NE(statement->GetExpressionTree(), nullptr);
    EXPECT_EQ(statement->GetExpressionTree()->GetOperator(), VX_OPERATOR_OR);
    // One search field per column reference, in walk order.
    ASSERT_EQ(statement->GetSearchFieldSize(), 3);
    EXPECT_EQ(statement->GetFieldFromSearchFields(0)->GetFieldName(), "score");
    EXPECT_EQ(statement->GetFieldFromSearchFields(1)->GetFieldName(), "name");
    EXPECT_EQ(statement->GetFieldFromSearchFields(2)->GetFieldName(), "born");
    EXPECT_EQ(statement->GetFieldFromSearchFields(0)->GetFieldType(), SQL_DOUBLE)
        << "the SQL type is the table column's";

    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(rows), 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetParent(), statement);

    ASSERT_EQ(rows->FetchNextRecord(), 0) << rows->GetNativeErrorText();
    EXPECT_EQ(row.id, 1);
    EXPECT_STREQ(row.name, "Ada");
    // The length leaves out the terminating zero: three for "Ada".
    EXPECT_EQ(row.nameLength, 3);
    EXPECT_EQ(row.score, 9.5);
    EXPECT_EQ(row.born.year, 1815);
    EXPECT_EQ(row.born.month, 12);
    EXPECT_EQ(row.born.day, 10);
    // A TIMESTAMP_STRUCT has six two-byte parts and a four-byte fraction, 16 bytes together.
    EXPECT_EQ(row.bornLength, 16);

    ASSERT_EQ(rows->FetchNextRecord(), 0) << rows->GetNativeErrorText();
    EXPECT_EQ(row.id, 2);
    EXPECT_STREQ(row.name, "Bob");
    EXPECT_EQ(row.score, 7.25);
    // NULL is reported through the length alone, so a host must look there before it uses the
    // buffer.
    EXPECT_EQ(row.bornLength, VX_NULL_DATA);

    // The end of the rows has its own code, distinct from an error, and the attempt does not
    // advance the current row beyond 2.
    EXPECT_EQ(rows->FetchNextRecord(), VX_NO_MORE_DATA);
    EXPECT_EQ(rows->GetCurrentRow(), 2u);
    // This is not the number of rows fetched: it gives kNoRowLimit although two rows were read.
    EXPECT_EQ(rows->GetRowCount(), CVXAccessDef::kNoRowLimit);
    EXPECT_EQ(statement->CloseRecordSet(), 0);
    EXPECT_EQ(statement->GetRecordSet(), nullptr);
}

// Six conditions that must be refused: an unknown column, too few parameters, too many, an
// operator outside the grammar, an unclosed bracket and an SQL comment. For the last three the
// text has to give a position.
TEST_P(DriverRoad, RefusesBadStatementsWithAClearText) {
    struct Case {
        const char* m_sql;
        std::vector<const char*> m_parameters;
        const char* m_textPart;
    };
    const Case cases[] = {
        {"SELECT * FROM People WHERE shoe = 1", {}, "<shoe>"},
        {"SELECT * FROM People WHERE id = ? AND name = ?", {"1"}, "2 parameter marks but 1"},
        {"SELECT * FROM People WHERE id = ?", {"1", "2"}, "1 parameter marks but 2"},
        {"SELECT * FROM People WHERE name LIKE 'A%'", {}, "position"},
        {"SELECT * FROM People WHERE (id = 1", {}, "position"},
        {"SELECT * FROM People WHERE name = 'x' -- '", {}, "position"},
    };
    for (const Case& c : cases) {
        CVXAccessDef* statement = Select(c.m_sql, c.m_parameters);
        PeopleRow row;
        AddPeopleOutputs(*statement, statement->GetAssociatedTable(), row);
        // Preparing still succeeds for each of them; the refusal comes from ExecuteSQL.
        ASSERT_EQ(statement->PrepareSQL(), 0);
        EXPECT_EQ(statement->ExecuteSQL(), VX_NATIVE_ERROR) << c.m_sql;
        EXPECT_NE(statement->GetNativeErrorText().Find(c.m_textPart), -1)
            << c.m_sql << ": " << statement->GetNativeErrorText().GetString();
        // Neither a half-built tree nor the search fields found before the fault may be left
        // behind. In the second case, for example, both columns are valid and only the parameter
        // count is wrong.
        EXPECT_EQ(statement->GetExpressionTree(), nullptr) << c.m_sql;
        EXPECT_EQ(statement->GetSearchFieldSize(), 0) << c.m_sql;
    }
}

// With empty SQL text the driver has to form the condition from the search fields, here name equal
// to one value.
TEST_P(DriverRoad, SearchFieldsSelectWithoutSqlText) {
    CVXAccessDef* statement = Select("", {});
    PeopleRow row;
    AddPeopleOutputs(*statement, statement->GetAssociatedTable(), row);
    tagVXFieldInfo key;
    key.m_name = "name";
    key.m_cType = SQL_C_CHAR;
    key.m_sqlType = SQL_VARCHAR;
    key.m_dataDirection = VX_INOUT_INPUT;
    // The apostrophe stands once, not doubled as in SQL text, because this is a value and not a
    // piece of a statement.
    char value[] = "O'Hara";
    // VX_NTS says that the text ends at its terminating zero, so no byte count is needed. Value
    // and length are locals whose addresses the field keeps, so they must live until the statement
    // has run.
    std::int32_t length = VX_NTS;
    key.m_data = value;
    key.m_lengthOrIndicator = &length;
    key.m_bufferLength = sizeof value;
    statement->AddToSearchFields(new CVXField(statement->GetAssociatedTable(), key));
    ASSERT_EQ(statement->PrepareSQL(), 0);
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText();
    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(rows), 0);
    ASSERT_EQ(rows->FetchNextRecord(), 0) << rows->GetNativeErrorText();
    EXPECT_EQ(row.id, 3);
    EXPECT_EQ(row.score, 8.0);
    EXPECT_EQ(rows->FetchNextRecord(), VX_NO_MORE_DATA);
    EXPECT_EQ(statement->CloseRecordSet(), 0);
}

// O'Hara needs seven bytes with its terminator but only four are offered. The fetch must fail
// instead of cutting the name unnoticed.
TEST_P(DriverRoad, TooSmallBufferIsReportedAndNeverOverrun) {
    CVXAccessDef* statement = Select("SELECT name FROM People WHERE id = ?", {"3"});
    // Arrays of char need no padding, so guard starts directly behind name and catches the first
    // byte written too far.
    struct {
        char name[4];
        char guard[4];
    } buffer;
    std::memset(&buffer, 'G', sizeof buffer);
    std::int32_t length = 0;
    statement->AddToFields(new CVXField(statement->GetAssociatedTable(),
                                        Output("name", SQL_C_CHAR, buffer.name, 4, &length)));
    ASSERT_EQ(statement->PrepareSQL(), 0);
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText();
    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(rows), 0);
    EXPECT_EQ(rows->FetchNextRecord(), VX_NATIVE_ERROR);
    EXPECT_NE(rows->GetNativeErrorText().Find("name"), -1)
        << rows->GetNativeErrorText().GetString();
    // What fits is still delivered and terminated: three characters and the zero.
    EXPECT_STREQ(buffer.name, "O'H");
    EXPECT_EQ(std::memcmp(buffer.guard, "GGGG", 4), 0);
    EXPECT_EQ(statement->CloseRecordSet(), 0);
}

TEST_P(DriverRoad, LongConditionKeepsEveryParameterWithItsColumn) {
    // 3000 terms, each with its own parameter; only ids 2 and 4 exist among
    // the even values, and a mispaired parameter would select another row.
    std::string sql = "SELECT id FROM People WHERE id = ?";
    std::vector<std::string> values{"2"};
    for (int i = 1; i < 3000; ++i) {
        // The two kinds of term alternate, so a list shifted by one place would pair ids with
        // "nobody" texts. Odd i asks for id 2i + 2: 4 for i = 1, 8 for i = 3 and 6000 for i =
        // 2999. Along with the first term's 2, only ids 2 and 4 match a row.
        sql += i % 2 ? " OR id = ?" : " OR name = ?";
        values.push_back(i % 2 ? std::to_string(2 * i + 2) : "nobody" + std::to_string(i));
    }
    // The pointers are collected in a second pass because values may move its strings while it
    // grows, which would leave earlier pointers dangling.
    std::vector<const char*> parameters;
    parameters.reserve(values.size());
    for (const std::string& value : values) {
        parameters.push_back(value.c_str());
    }
    CVXAccessDef* statement = Select(sql.c_str(), parameters);
    std::int32_t id = 0;
    std::int32_t length = 0;
    statement->AddToFields(new CVXField(statement->GetAssociatedTable(),
                                        Output("id", SQL_C_LONG, &id, sizeof id, &length)));
    ASSERT_EQ(statement->PrepareSQL(), 0);
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText().GetString();
    EXPECT_EQ(statement->GetSearchFieldSize(), 3000);
    // The last term has i = 2999, which is odd and so asks for id. This shows that the order holds
    // to the end.
    EXPECT_EQ(statement->GetFieldFromSearchFields(2999)->GetFieldName(), "id");
    CVXRecordSet* rows = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(rows), 0);
    std::vector<std::int32_t> ids;
    while (rows->FetchNextRecord() == 0) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(statement->CloseRecordSet(), 0);
}

// The lambda puts the driver's name into the test name in place of an index. gtest requires these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverRoad,
                         ::testing::Values(Road{"Tiny", kTinyBackEnd},
                                           Road{"Sqlite", VXODBC_SQLITE_ROWS}),
                         [](const auto& info) { return std::string(info.param.m_name); });

// Outside the parameterized suite because it compares the tiny driver's own call log. The order of
// the calls is the contract here, not only their results.
TEST_F(DriverTest, TinyDriverIsCalledInTheHostsOrder) {
    Open(kTinyBackEnd, "");
    ASSERT_EQ(m_database->BuildTableCollection(""), 0);
    CVXTable* table = nullptr;
    ASSERT_EQ(m_database->GetTableDef("Pets", table), 0);
    CVXAccessDef* statement = nullptr;
    ASSERT_EQ(m_factory.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT,
                                          "SELECT kind FROM Pets WHERE owner = 3", statement),
              0);
    char kind[16] = {};
    std::int32_t length = 0;
    statement->AddToFields(
        new CVXField(table, Output("kind", SQL_C_CHAR, kind, sizeof kind, &length)));
    CVXRecordSet* rows = nullptr;
    // The refused call is logged as well, which is why AccessDef::ExecuteSQL appears before
    // AccessDef::PrepareSQL in the list below.
    EXPECT_EQ(statement->ExecuteSQL(), -1) << "the tiny driver wants PrepareSQL first";
    ASSERT_EQ(statement->PrepareSQL(), 0);
    // This form executes and opens the record set in one call; the log still shows both steps.
    ASSERT_EQ(statement->ExecuteSQL(rows), 0) << statement->GetNativeErrorText();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->FetchNextRecord(), 0);
    EXPECT_STREQ(kind, "dog");
    EXPECT_EQ(rows->FetchNextRecord(), VX_NO_MORE_DATA);
    EXPECT_EQ(statement->CloseRecordSet(), 0);
    // Released before Close so that the statement's end is logged ahead of the database's.
    m_factory.ReleaseVXAccessDef(statement);
    // Called here and not left to TearDown, since the closing calls have to be in the log before
    // it is compared.
    Close();
    // The whole log must match, so an additional call fails the test too.
    // Table::BuildFieldCollection is in it although the test never asks for it.
    EXPECT_EQ(TinyCalls(), (std::vector<std::string>{
                               "Session::Construct",
                               "Session::Open",
                               "Database::Construct",
                               "Database::Open",
                               "Database::BuildTableCollection",
                               "AccessDef::Construct",
                               "AccessDef::ExecuteSQL",
                               "AccessDef::PrepareSQL",
                               "Table::BuildFieldCollection",
                               "AccessDef::ExecuteSQL",
                               "AccessDef::OpenRecordSet",
                               "RecordSet::FetchNextRecord",
                               "RecordSet::FetchNextRecord",
                               "AccessDef::CloseRecordSet",
                               "AccessDef::Destruct",
                               "Database::Close",
                               "Database::Destruct",
                               "Session::Close",
                           }));
}

TEST_F(DriverTest, SqliteDriverRecordsTheStatementsItRan) {
    SqliteFile file;
    Open(VXODBC_SQLITE_ROWS, file.Path());
    ASSERT_EQ(m_database->BuildTableCollection(""), 0);
    CVXTable* table = nullptr;
    ASSERT_EQ(m_database->GetTableDef("People", table), 0);
    CVXAccessDef* statement = nullptr;
    ASSERT_EQ(m_factory.CreateVXAccessDef(
                  table, VX_ACCESSDEF_TABLE, VX_ACCESS_SELECT,
                  "SELECT id FROM People WHERE (score >= ? AND name <> 'O''Hara') OR born IS NULL",
                  statement),
              0);
    CStringArray values;
    values.Add("8");
    statement->SetParameterValues(values);
    std::int32_t id = 0;
    std::int32_t length = 0;
    statement->AddToFields(new CVXField(table, Output("id", SQL_C_LONG, &id, 4, &length)));
    // Unlike the tiny driver, this one accepts ExecuteSQL without PrepareSQL.
    ASSERT_EQ(statement->ExecuteSQL(), 0) << statement->GetNativeErrorText();
    m_factory.ReleaseVXAccessDef(statement);
    // The cast is valid only because Open was given VXODBC_SQLITE_ROWS. The log belongs to the
    // database, so it can still be read after the statement is released.
    const CStringArray& log = static_cast<CVXSqliteDatabase*>(m_database)->GetStatementLog();
    ASSERT_GE(log.GetSize(), 2);
    // The driver writes its own SQL instead of passing on the host's text: names are quoted,
    // _rowid_ is added and the literal O'Hara becomes a mark like the parameter. The bound values
    // follow the bar in the order of their marks.
    EXPECT_EQ(log.GetAt(log.GetSize() - 1),
              "SELECT _rowid_, \"id\" FROM \"People\" WHERE ((\"score\" >= ? AND \"name\" <> ?) OR "
              "\"born\" IS NULL) | '8', 'O'Hara'");
}

} // namespace

// The framework's statement: fields it owns, the predicate tree and its
// search fields, the row limit its record sets answer.

#include "VXAccessDef.h"
#include "OdbcTypes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXNode.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The framework statement with the SQL text member open to the test, as it is
// to a driver.
class TestStatement : public CVXAccessDef {
public:
    using CVXAccessDef::CVXAccessDef;
    using CVXAccessDef::m_SQLText;
};

// A framework table with the columns a place form has, built by hand.
class StatementTest : public ::testing::Test {
protected:
    // The members below are built before this body runs, so m_table exists when its columns go in.
    // Four SQL types are spread over six names, which lets the tests tell a wrong column from a
    // wrong type. EXPECT is used because a fatal ASSERT cannot stand in a constructor.
    StatementTest() {
        const std::pair<const char*, short> columns[] = {
            {"Subject", SQL_VARCHAR}, {"Price", SQL_DOUBLE},         {"$Modified", SQL_TIMESTAMP},
            {"UNID", SQL_VARCHAR},    {"Computed_Key", SQL_VARCHAR}, {"Count", SQL_INTEGER}};
        for (const auto& [name, type] : columns) {
            tagVXFieldInfo info;
            info.m_name = name;
            info.m_sqlType = type;
            // The C type simply repeats the SQL type, so no column has SQL_C_CHAR. SearchFields
            // expects SQL_C_CHAR, and a search field that copied its column's C type would fail
            // there.
            info.m_cType = type;
            info.m_classification = VX_CLASS_ORDINARY;
            info.m_nativeDataType = 12;
            EXPECT_EQ(m_table.AddNewField(new CVXField(&m_table, info)), 0);
        }
    }

    // The statement refers to m_table as its parent, so it must not outlive the fixture. Tests
    // keep it in a local unique_ptr, which is gone before the fixture's members are destroyed.
    std::unique_ptr<TestStatement> Statement(const char* sql) {
        return std::make_unique<TestStatement>(VX_ACCESSDEF_TABLE, &m_table, VX_ACCESS_SELECT, sql);
    }

    // The order of these three counts: the database takes the session's address and the table
    // takes the database's. Members are built top down and destroyed bottom up, so each parent
    // outlives its child.
    CVXSession m_session{static_cast<VXConnectionType>(0), "p", "u", "w"};
    CVXDatabase m_database{&m_session, VXODBC_TESSALY, "server", "", "d\\place\\main.qdb"};
    CVXTable m_table{&m_database, "Documents.Page", ""};
};

// "name:sqltype:value" per search field, NULL for an SQL NULL value.
std::string SearchFields(const CVXAccessDef& statement) {
    std::string text;
    for (int i = 0; i < statement.GetSearchFieldSize(); ++i) {
        const tagVXFieldInfo info = statement.GetFieldFromSearchFields(i)->GetFieldInfo();
        // These two checks hold for every search field whatever its column: the value is character
        // data and goes in as input. They only record a failure, so the text is still built.
        EXPECT_EQ(info.m_cType, SQL_C_CHAR);
        EXPECT_EQ(info.m_dataDirection, VX_INOUT_INPUT);
        // The indicator is read first, because m_data means nothing for an SQL NULL. Otherwise it
        // is the length in bytes, and the value is cut by it rather than by a terminating NUL:
        // "K1" has length 2.
        std::string value = *info.m_lengthOrIndicator == VX_NULL_DATA
                                ? "NULL"
                                : std::string(static_cast<const char*>(info.m_data),
                                              std::size_t(*info.m_lengthOrIndicator));
        text += (text.empty() ? "" : " ; ") + std::string(info.m_name.GetString()) + ":" +
                std::to_string(info.m_sqlType) + ":" + value;
    }
    return text;
}

// The parameters replace the question marks from left to right, and the last member is the exact
// text SearchFields must give for the whole WHERE clause.
struct WhereCase {
    const char* m_sql;
    std::vector<const char*> m_parameters;
    const char* m_searchFields;
};

// GoogleTest finds this by the argument's type and prints the SQL of a failing case instead of the
// raw bytes of the struct.
void PrintTo(const WhereCase& c, std::ostream* out) {
    *out << c.m_sql;
}

class SearchFieldsOfWhere : public StatementTest,
                            public ::testing::WithParamInterface<WhereCase> {};

// One search field is expected for each place the WHERE clause names a column, so "Price >= ? OR
// Price <= ?" gives two fields for Price. A refused build prints the statement's own error text.
TEST_P(SearchFieldsOfWhere, OnePerColumnReferenceInWalkOrder) {
    const WhereCase& c = GetParam();
    auto statement = Statement(c.m_sql);
    CStringArray values;
    for (const char* value : c.m_parameters) {
        values.Add(value);
    }
    statement->SetParameterValues(values);
    ASSERT_EQ(statement->BuildPredicateTree(), 0) << statement->GetNativeErrorText().GetString();
    ASSERT_NE(statement->GetExpressionTree(), nullptr);
    EXPECT_EQ(SearchFields(*statement), c.m_searchFields);
}

// The number in the middle is the column's SQL type as the fixture sets it: 12 for SQL_VARCHAR, 8
// for SQL_DOUBLE, 11 for SQL_TIMESTAMP, 4 for SQL_INTEGER. A quoted literal keeps its outer
// quotes, as in 'it's', while a parameter arrives bare, as in abc, so the two stay
// distinguishable. A timestamp literal loses its braces and quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFieldsOfWhere,
    ::testing::Values(
        // The parsed conditions of the selection-formula examples.
        WhereCase{"SELECT * FROM t WHERE Computed_Key = ?", {"K1"}, "Computed_Key:12:K1"},
        WhereCase{"SELECT * FROM t WHERE UNID = '0123456789ABCDEF0123456789ABCDEF'",
                  {},
                  "UNID:12:'0123456789ABCDEF0123456789ABCDEF'"},
        WhereCase{"SELECT * FROM t WHERE Price = 2.5", {}, "Price:8:2.5"},
        // Literals keep their written form; '' is one quote.
        WhereCase{"SELECT * FROM t WHERE Subject = 'it''s'", {}, "Subject:12:'it's'"},
        WhereCase{"SELECT * FROM t WHERE $Modified > {ts '2004-02-29 13:05:09'}",
                  {},
                  "$Modified:11:2004-02-29 13:05:09"},
        // Parameters are taken in order, literals in between take none.
        WhereCase{"SELECT * FROM t WHERE Subject = ? AND Count = 3 OR Price < ?",
                  {"abc", "9.75"},
                  "Subject:12:abc ; Count:4:3 ; Price:8:9.75"},
        WhereCase{"SELECT * FROM t WHERE (Price >= ? OR Price <= ?) AND Subject <> ?",
                  {"1", "2", "x"},
                  "Price:8:1 ; Price:8:2 ; Subject:12:x"},
        // IS NULL still pairs one search field with its column, holding NULL.
        WhereCase{"SELECT * FROM t WHERE Subject IS NULL AND Count = ?",
                  {"7"},
                  "Subject:12:NULL ; Count:4:7"},
        // Names are matched ignoring case and take the table's spelling.
        WhereCase{"SELECT * FROM t WHERE subject = ? ORDER BY Price", {"a"}, "Subject:12:a"},
        // A parameter value is data, whatever it holds.
        WhereCase{"SELECT * FROM t WHERE Subject = ?",
                  {"x\") | @True | (\"'"},
                  "Subject:12:x\") | @True | (\"'"}));

// A build that fails must leave the earlier tree and search fields in place. Each round therefore
// builds a good tree first and then tries a bad text on the same statement.
TEST_F(StatementTest, RefusedWhereChangesNothing) {
    struct Case {
        const char* m_sql;
        std::vector<const char*> m_parameters;
        const char* m_textPart;
    };
    // Positions count characters from 1: "SELECT * FROM t WHERE " is 22 long, so the word after it
    // starts at 23. The second and third cases have a count of marks that differs from the count
    // of values, once in each direction.
    const Case cases[] = {
        {"SELECT * FROM t WHERE Nope = 1", {}, "Column <Nope> at position 23"},
        {"SELECT * FROM t WHERE Subject = ?", {}, "1 parameter marks but 0"},
        {"SELECT * FROM t WHERE Subject = 1", {"extra"}, "0 parameter marks but 1"},
        {"SELECT * FROM t WHERE NOT Subject = 1", {}, "position 23"},
        {"SELECT * FROM t WHERE Subject = 'open", {}, "position"},
    };
    for (const Case& c : cases) {
        // The values go first: setting them forgets a tree built before.
        CStringArray values;
        for (const char* value : c.m_parameters) {
            values.Add(value);
        }
        // The good text must fit the values of the case, or the first build would already fail.
        // With one value it has one question mark, without values it has a literal.
        const bool marked = !c.m_parameters.empty();
        auto statement = Statement(marked ? "SELECT * FROM t WHERE Subject = ?"
                                          : "SELECT * FROM t WHERE "
                                            "Subject = 'kept'");
        statement->SetParameterValues(values);
        ASSERT_EQ(statement->BuildPredicateTree(), 0);
        // The pointer is kept as well as the fields' text, so the check below asks for the same
        // tree object and not just an equal one.
        const CVXNode* tree = statement->GetExpressionTree();
        const std::string kept = SearchFields(*statement);

        // Writing the member directly is essential, since SetSQLText would drop the tree and leave
        // nothing to compare.
        statement->m_SQLText = c.m_sql; // keeps the tree, as a driver sees it
        EXPECT_EQ(statement->BuildPredicateTree(), VX_NATIVE_ERROR) << c.m_sql;
        EXPECT_NE(statement->GetNativeErrorText().Find(c.m_textPart), -1)
            << c.m_sql << ": " << statement->GetNativeErrorText().GetString();
        EXPECT_EQ(statement->GetExpressionTree(), tree) << c.m_sql;
        EXPECT_EQ(SearchFields(*statement), kept) << c.m_sql;
    }
}

// A statement run again with new values builds its tree from them.
TEST_F(StatementTest, NewParameterValuesForgetTheTreeOfTheOldOnes) {
    // Both rounds use one statement. In the second round the null check after SetParameterValues
    // proves something: it shows that the tree of the first round is gone before the new build.
    auto statement = Statement("SELECT * FROM t WHERE Subject = ? AND Count = ?");
    for (const auto& [subject, count] :
         {std::pair<const char*, const char*>{"first", "1"}, {"second", "2"}}) {
        CStringArray values;
        values.Add(subject);
        values.Add(count);
        statement->SetParameterValues(values);
        EXPECT_EQ(statement->GetExpressionTree(), nullptr);
        ASSERT_EQ(statement->BuildPredicateTree(), 0);
        EXPECT_EQ(SearchFields(*statement),
                  "Subject:12:" + std::string(subject) + " ; Count:4:" + std::string(count));
    }
}

TEST_F(StatementTest, NewSqlTextForgetsTreeAndItsSearchFields) {
    auto statement = Statement("SELECT * FROM t WHERE Subject = 'a' AND Price = 1");
    ASSERT_EQ(statement->BuildPredicateTree(), 0);
    ASSERT_EQ(statement->GetSearchFieldSize(), 2);
    // SetSQLText drops the tree and both search fields at once, so a driver cannot pair the new
    // text with old values. The next build then yields one field, not three.
    statement->SetSQLText("SELECT * FROM t WHERE Count = 2");
    EXPECT_EQ(statement->GetExpressionTree(), nullptr);
    EXPECT_EQ(statement->GetSearchFieldSize(), 0);
    ASSERT_EQ(statement->BuildPredicateTree(), 0);
    EXPECT_EQ(SearchFields(*statement), "Count:4:2");
    // A text without a WHERE clause builds no tree and no search fields.
    statement->SetSQLText("SELECT * FROM t ORDER BY Subject");
    EXPECT_EQ(statement->BuildPredicateTree(), 0);
    EXPECT_EQ(statement->GetExpressionTree(), nullptr);
    EXPECT_EQ(statement->GetSearchFieldSize(), 0);
}

// Search fields come either from the host or from a WHERE clause. If the host has added one,
// BuildPredicateTree refuses the clause rather than mixing the two sets.
TEST_F(StatementTest, HostSearchFieldsAndAWhereClauseDoNotMix) {
    auto statement = Statement("SELECT * FROM t WHERE Subject = 'a'");
    tagVXFieldInfo info;
    info.m_name = "Price";
    ASSERT_EQ(statement->AddToSearchFields(new CVXField(&m_table, info)), 0);
    EXPECT_EQ(statement->BuildPredicateTree(), VX_NATIVE_ERROR);
    EXPECT_NE(statement->GetNativeErrorText().Find("1 search fields of its own"), -1);
    // The refusal leaves the host's own field in the list: nothing was added for Subject and
    // nothing removed.
    EXPECT_EQ(statement->GetSearchFieldSize(), 1);
}

// The name Subject is added twice on purpose. Duplicates are kept, so the size is 3, and a lookup
// by name returns the field with the lowest index.
TEST_F(StatementTest, OwnsItsFieldsAndFindsThemByIndexAndName) {
    auto statement = Statement("");
    for (const char* name : {"Subject", "$REF", "Subject"}) {
        tagVXFieldInfo info;
        info.m_name = name;
        info.m_sqlType = SQL_VARCHAR;
        ASSERT_EQ(statement->AddToFields(new CVXField(&m_table, info)), 0);
    }
    // A null field is refused with -1 and takes no place in the list, as the size after it shows.
    EXPECT_EQ(statement->AddToFields(nullptr), -1);
    EXPECT_EQ(statement->GetFieldSize(), 3);
    EXPECT_EQ(statement->GetFieldFromFields("$REF"), statement->GetFieldFromFields(1));
    EXPECT_EQ(statement->GetFieldFromFields("Subject"), statement->GetFieldFromFields(0))
        << "the first field of a name";
    EXPECT_EQ(statement->GetFieldFromFields("subject"), nullptr) << "names compare exactly";
    // Index 3 is one past the last field. Lookups outside the range, below zero included, answer
    // null instead of failing.
    EXPECT_EQ(statement->GetFieldFromFields(3), nullptr);
    EXPECT_EQ(statement->GetFieldFromFields(-1), nullptr);
    // Search fields are a list of their own: three entries in the field list leave it empty.
    EXPECT_EQ(statement->GetFieldFromSearchFields(0), nullptr);
    EXPECT_EQ(statement->GetAssociatedDatabase(), &m_database);
    EXPECT_EQ(statement->GetParent(), &m_table);
    // LeakSanitizer checks that the statement frees the three fields.
}

// The base class answers VX_NOT_SUPPORTED for work that needs a real driver, so a driver that
// forgets an override gets a plain error code. CloseRecordSet differs and succeeds, which lets
// cleanup call it at any time.
TEST_F(StatementTest, FrameworkOnlyOperationsAreNotSupported) {
    auto statement = Statement("");
    CVXRecordSet* recordSet = nullptr;
    CObArray attachments;
    CString value;
    EXPECT_EQ(statement->PrepareSQL(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->ExecuteSQL(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->ExecuteSQL(recordSet), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->OpenRecordSet(recordSet), VX_NOT_SUPPORTED);
    // The pointer went by reference into two refused calls and must still be null, so a caller can
    // test it after a failure.
    EXPECT_EQ(recordSet, nullptr);
    EXPECT_EQ(statement->Execute(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->AttachFile(attachments), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->FindThread(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->CreateThread(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->Commit(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->Rollback(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->SetView("v"), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->CommitBatch(), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->GetNextTSValue(value), VX_NOT_SUPPORTED);
    EXPECT_EQ(statement->CloseRecordSet(), 0) << "closing nothing is fine";
}

TEST_F(StatementTest, RecordSetAnswersTheStatementsRowLimitNotItsRowCounter) {
    auto statement = Statement("");
    // Declared after the statement and therefore destroyed before it, as the record set refers to
    // the statement as its parent.
    CVXRecordSet rows(statement.get());
    EXPECT_EQ(rows.GetParent(), statement.get());
    EXPECT_EQ(rows.GetRowCount(), CVXAccessDef::kNoRowLimit)
        << "an update walks its rows even before the first fetch";
    // The limit is set on the statement after the record set was made, yet the record set answers
    // 5. It asks its parent each time rather than keeping the value from its construction.
    statement->SetRowCount(5);
    EXPECT_EQ(rows.GetRowCount(), 5u);
    EXPECT_EQ(rows.GetCurrentRow(), 0u);
    // The current row is the record set's own counter. It starts at 0 and can be set by hand,
    // although the base class cannot fetch.
    rows.SetCurrentRow(3);
    EXPECT_EQ(rows.GetCurrentRow(), 3u);
    EXPECT_EQ(rows.FetchNextRecord(), VX_NOT_SUPPORTED);
    unsigned int column = 0;
    EXPECT_EQ(rows.GetNeededDataColumn(column), VX_NOT_SUPPORTED);
    EXPECT_EQ(rows.HasParent(), VX_NOT_SUPPORTED);
    rows.SetSavedLength(12);
    EXPECT_EQ(rows.GetSavedLength(), 12);
    rows.ClearSavedLength();
    EXPECT_EQ(rows.GetSavedLength(), 0);
    // The three error values are set and read independently. The base class stores them for a
    // driver to fill and derives none from another.
    rows.SetNativeErrorText("broken");
    rows.SetNativeErrorCode(9999);
    rows.SetZELErrorCode(-9999);
    EXPECT_EQ(rows.GetNativeErrorText(), "broken");
    EXPECT_EQ(rows.GetNativeErrorCode(), 9999);
    EXPECT_EQ(rows.GetZELErrorCode(), -9999);
}

} // namespace

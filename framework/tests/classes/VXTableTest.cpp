// The framework's database and table: the table collection and its walk,
// table definitions made through the driver's table object, and the field
// collection with its five classification collections.

#include "VXTable.h"
#include "OdbcTypes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXSession.h"

#include <gtest/gtest.h>

namespace {

// A database whose driver makes plain framework tables.
class TableMakingDatabase : public CVXDatabase {
public:
    using CVXDatabase::CVXDatabase;
    // CreateTableDef relies on this override for its table object. The result of AddTable is
    // passed on unchanged, which is how VX_KEY_EXISTS for a second "Proc" reaches the caller.
    long CreateVXTableObject(const char* name, const char* secondText) override {
        auto* table = new CVXTable(this, name, secondText);
        const long added = AddTable(name, table);
        // A refused table was not taken over by the collection, so it still belongs to this method
        // and would leak without the delete. After a success the database owns it.
        if (added != VX_SUCCESS) {
            delete table;
        }
        return added;
    }
};

// Fills in just the name, type and classification. The classification decides which of the table's
// collections, 1 to 5, lists the field besides the field collection.
tagVXFieldInfo Column(const char* name, long classification) {
    tagVXFieldInfo info;
    info.m_name = name;
    info.m_sqlType = SQL_VARCHAR;
    info.m_classification = classification;
    return info;
}

class TableTest : public ::testing::Test {
protected:
    // The session has to be declared before the database, which takes its address on construction;
    // members are destroyed in reverse order, so the database also goes first.
    CVXSession m_session{VX_CONNECTION_SHAREPOINT, "p", "u", "w"};
    TableMakingDatabase m_database{&m_session, VXODBC_VANTRY_CORVALE, "server", "second",
                                   "d\\place\\main.qdb"};
};

TEST_F(TableTest, DatabaseKeepsItsConstructorArguments) {
    EXPECT_EQ(m_database.GetSession(), &m_session);
    EXPECT_EQ(m_database.GetParent(), &m_session);
    EXPECT_EQ(m_database.GetSession()->GetVXConnectionType(), VX_CONNECTION_SHAREPOINT);
    EXPECT_EQ(m_database.GetVXODBCType(), VXODBC_VANTRY_CORVALE);
    EXPECT_EQ(m_database.GetServerName(), "server");
    EXPECT_EQ(m_database.GetSecondText(), "second");
    EXPECT_EQ(m_database.GetDatabasePath(), "d\\place\\main.qdb");
    EXPECT_EQ(m_database.IsConnected(), 0);
    // The base class has no driver to open a connection with. Close still succeeds on a database
    // that was never open.
    EXPECT_EQ(m_database.Open(), VX_NOT_SUPPORTED);
    EXPECT_EQ(m_database.Close(), 0);
}

TEST_F(TableTest, TableDefsAreMadeThroughTheDriversTableObject) {
    CVXTable* table = nullptr;
    EXPECT_EQ(m_database.GetTableDef("Proc", table), VX_TABLE_NOT_FOUND);
    EXPECT_EQ(table, nullptr);
    ASSERT_EQ(m_database.CreateTableDef("Proc", "Proc", table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetTableName(), "Proc");
    EXPECT_EQ(table->GetDatabase(), &m_database);
    CVXTable* again = nullptr;
    EXPECT_EQ(m_database.GetTableDef("Proc", again), 0);
    // The lookup returns the very object made above, not a copy, so a change through either
    // pointer is seen through both.
    EXPECT_EQ(again, table);
    EXPECT_EQ(m_database.GetTableDef("proc", again), VX_TABLE_NOT_FOUND) << "names are exact";
    // A second table of the name is refused and the first stays.
    CVXTable* second = nullptr;
    EXPECT_EQ(m_database.CreateTableDef("Proc", "", second), VX_KEY_EXISTS);
    // The refused call must not hand out the first table, nor the new one that the override has
    // already deleted.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_database.GetTableCollectionSize(), 1);
}

TEST_F(TableTest, TableWalkFollowsInsertionOrderAndEndsCleanly) {
    CVXTable* table = nullptr;
    // The names are deliberately not in alphabetical order, so a sorted walk would fail the
    // comparison below.
    for (const char* name : {"b.Page", "a.Page", "c.Page"}) {
        ASSERT_EQ(m_database.CreateTableDef(name, "", table), 0);
    }
    POSITION position = m_database.GetStartTablePosition();
    std::vector<CString> names;
    // Each call returns the table at the position and moves the position on. The end is reported
    // by the return code, so the loop needs no count.
    while (m_database.GetNextTable(position, table) == 0) {
        names.push_back(table->GetTableName());
    }
    EXPECT_EQ(names, (std::vector<CString>{"b.Page", "a.Page", "c.Page"}));
    // Asking again after the end gives the same answer, and the pointer is null instead of still
    // showing the last table.
    EXPECT_EQ(m_database.GetNextTable(position, table), VX_NO_MORE_DATA);
    EXPECT_EQ(table, nullptr);
}

TEST_F(TableTest, FieldsGoToTheirClassificationAndTheFirstOfANameWins) {
    CVXTable table(&m_database, "Documents.Page", "");
    // The table takes over each new field, so the test deletes none of them, not even the
    // duplicate that is dropped below.
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Subject", 1))), 0);
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Body", 2))), 0);
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Files", 3))), 0);
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("h_Name", 4))), 0);
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Members", 5))), 0);
    // Classification 0 has no collection of its own. This field therefore counts in the field
    // collection, which reaches 6, but in none of the five others.
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Other", 0))), 0);
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Subject", 2))), 0)
        << "a duplicate is dropped without failing";
    EXPECT_EQ(table.AddNewField(nullptr), -1);
    EXPECT_EQ(table.GetFieldCollectionSize(), 6);
    // The second "Subject" had classification 2. Were it checked only against that collection, it
    // would have joined "Body" there and made the count 2; a count of 1 shows that the field
    // collection decides first.
    for (long c = 1; c <= 5; ++c) {
        EXPECT_EQ(table.GetClassificationCollection(c)->GetCollectionSize(), 1) << c;
    }
    EXPECT_EQ(table.GetClassificationCollection(0), nullptr);
    EXPECT_EQ(table.GetClassificationCollection(6), nullptr);
    CVXField* subject = nullptr;
    ASSERT_EQ(table.GetField("Subject", subject), 0);
    EXPECT_EQ(subject->GetClassification(), 1);
    EXPECT_EQ(subject->GetTable(), &table);
    // Field names are compared exactly, as table names are, and a miss clears the pointer left
    // from the lookup before.
    EXPECT_EQ(table.GetField("subject", subject), VX_OBJECT_NOT_FOUND);
    EXPECT_EQ(subject, nullptr);

    CString internal;
    EXPECT_EQ(table.GetFieldInternalName("Body", internal), 0);
    EXPECT_EQ(internal, "Body");
    EXPECT_EQ(table.GetFieldInternalName("None", internal), -1);
}

TEST_F(TableTest, AddFieldToCollectionCopiesTheCallersField) {
    CVXTable table(&m_database, "t", "");
    // This field lives on the stack and has no table. The collection cannot own it, so it must
    // store a copy, and that copy has to point to the new table.
    CVXField callers(nullptr, Column("Price", 1));
    EXPECT_EQ(table.AddFieldToCollection(callers), 0);
    CVXField* copy = nullptr;
    ASSERT_EQ(table.GetField("Price", copy), 0);
    EXPECT_NE(copy, &callers);
    EXPECT_EQ(copy->GetTable(), &table);
}

TEST_F(TableTest, EmptiedColumnsStayListedByClassificationUntilTheTableGoes) {
    CVXTable table(&m_database, "t", "");
    ASSERT_EQ(table.AddNewField(new CVXField(&table, Column("Subject", 1))), 0);
    // Only the field collection is emptied. The classification collections still point to the
    // fields, so the table must keep those objects alive until its own end.
    table.EmptyFieldCollection();
    EXPECT_EQ(table.GetFieldCollectionSize(), 0);
    CVXObject* listed = nullptr;
    ASSERT_EQ(table.GetClassificationCollection(1)->GetObject("Subject", listed), 0);
    EXPECT_EQ(static_cast<CVXField*>(listed)->GetFieldName(), "Subject")
        << "the object is still alive";
    // Built again: the field collection takes the new column, its
    // classification collection refuses the name it still lists.
    EXPECT_EQ(table.AddNewField(new CVXField(&table, Column("Subject", 1))), VX_KEY_EXISTS);
    // The error came from the classification collection after the field collection had accepted
    // the column, so VX_KEY_EXISTS does not mean that the field was left out.
    EXPECT_EQ(table.GetFieldCollectionSize(), 1);
    // LeakSanitizer checks that both Subject objects are freed.
}

TEST_F(TableTest, DriverOperationsDefaultToNotSupported) {
    CVXTable table(&m_database, "t", "");
    CStringArray types;
    CString text;
    CVXField field(&table, Column("x", 1));
    // A plain CVXTable has no driver behind it. Each of these operations has to say so instead of
    // reporting success, and a driver's table overrides those it can do.
    EXPECT_EQ(table.BuildFieldCollection(0), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.CreateTable(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.DropTable(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.AlterTable(field), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.SupportedCreateTableTypes(types), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.Execute(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.RefreshDesign(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.GetReturnFields(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table.GetScripts(text), VX_NOT_SUPPORTED);
    // The display name is no driver matter by default: it falls back to the table name.
    EXPECT_EQ(table.GetDisplayTableName(text), 0);
    EXPECT_EQ(text, "t");
    table.SetNewTableType("Simple Form");
    table.GetNewTableType(text);
    EXPECT_EQ(text, "Simple Form");
    EXPECT_EQ(table.GetTableType(), VX_TABLE_TABLE);
    table.SetTableType(VX_TABLE_VIEW);
    EXPECT_EQ(table.GetTableType(), VX_TABLE_VIEW);
    table.SetTableROFlag(1);
    EXPECT_EQ(table.GetTableROFlag(), 1);
}

TEST(FieldTest, OwnedValueIsFreedByTheFieldAndCopiesFreeNothing) {
    tagVXFieldInfo info = Column("Subject", 1);
    info.m_ownsData = 1; // the owner's bookkeeping; the field ignores it
    // The caller's own array, which the field may point to but must never free; the check of its
    // text further down would notice a change.
    char host[8] = "host";
    info.m_data = host;
    CVXField field(nullptr, info);
    EXPECT_EQ(field.GetFieldInfo().m_data, host);
    // From here the field has a buffer of its own: the length is 3 characters, and the buffer
    // length is 4 because it includes the terminating zero.
    field.SetOwnedValue("abc", 3);
    // The copied structure shares its pointers with the field, so it is read before the next
    // SetOwnedValue replaces the value.
    const tagVXFieldInfo copy = field.GetFieldInfo();
    EXPECT_STREQ(static_cast<const char*>(copy.m_data), "abc");
    EXPECT_EQ(*copy.m_lengthOrIndicator, 3);
    EXPECT_EQ(copy.m_bufferLength, 4);
    // A null value is told by the indicator, VX_NULL_DATA, which sets it apart from an empty
    // string of length 0.
    field.SetOwnedValue(nullptr, 0);
    EXPECT_EQ(*field.GetFieldInfo().m_lengthOrIndicator, VX_NULL_DATA);
    EXPECT_STREQ(host, "host");
    field.SetMoreData(1);
    EXPECT_EQ(field.MoreData(), 1);

    tagVXFieldInfo cleared = copy;
    // Resetting only overwrites the members. It must not free through the copied pointers, because
    // the memory belongs to the field.
    InitializeVXField(cleared);
    EXPECT_TRUE(cleared.m_name.IsEmpty());
    EXPECT_EQ(cleared.m_data, nullptr);
    EXPECT_EQ(cleared.m_lengthOrIndicator, nullptr);
    EXPECT_EQ(cleared.m_classification, 0);
    EXPECT_EQ(cleared.m_dataDirection, VX_INOUT_ANY);
}

} // namespace

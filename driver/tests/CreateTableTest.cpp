// Table creation: the folder and form a table's name asks for, made or
// found by the place, and the columns built again from the form.

#include <map>
#include <set>
#include <string>

#include "IVzFolder.h"
#include "IVzForm.h"
#include "PageReader.h"
#include "VzField.h"
#include "WriteFixture.h"

namespace {

// Follows CreateTable from a table that has only the host's columns to one backed by a folder and
// a form of the place. NewTable makes the table object in the fixture's m_database and adds the
// columns; CreateTable then finds or makes folder and form, and on success the form's fields
// replace those columns. The tests look at the form, at the rebuilt columns, or through a second
// connection, which shows what was really stored. Where CreateTable fails, they check that no form
// is attached and, in places, that the columns or the place's table list are unchanged.
class CreateTableTest : public WriteFixture {
protected:
    // A new table of the database with the host's columns (name, SQL type).
    CVXTableVz* NewTable(const char* name,
                         const std::vector<std::pair<const char*, short>>& columns) {
        CVXTable* table = nullptr;
        EXPECT_EQ(m_database->CreateTableDef(name, "", table), 0) << name;
        // A dynamic cast of a null pointer gives null, so a failed CreateTableDef and a table of
        // another class both end in the return below.
        auto* vzTable = dynamic_cast<CVXTableVz*>(table);
        if (vzTable == nullptr) {
            return nullptr;
        }
        for (const auto& column : columns) {
            tagVXFieldInfo info;
            info.m_name = column.first;
            info.m_sqlType = column.second;
            info.m_classification = 1;
            // The local field may go after each pass, because the table makes its own column over
            // a copy of the descriptor. A name that is already present also returns 0, so the
            // check holds for repeated names.
            CVXField field(vzTable, info);
            EXPECT_EQ(vzTable->AddFieldToCollection(field), 0) << column.first;
        }
        return vzTable;
    }

    // The result code can be ignored: GetFolderName empties its argument first, so a table without
    // a folder gives an empty string.
    static std::string FolderName(CVXTableVz* table) {
        CString name;
        table->GetFolderName(name);
        return std::string(name);
    }
};

TEST_F(CreateTableTest, ExistingFormIsReusedInAnyCase) {
    // "minutes" has to find the existing form "Minutes". "Extra" is no field of that form and is
    // there to show what becomes of such a column.
    CVXTableVz* table = NewTable("Projects.minutes", {{"Title", SQL_VARCHAR}, {"Extra", 12}});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->CreateTable(), 0) << static_cast<const char*>(table->GetNativeErrorText());
    IVzForm* form = nullptr;
    ASSERT_EQ(table->GetVzForm(form), 0);
    EXPECT_STREQ(form->GetDisplayName(), "Minutes");
    EXPECT_EQ(FolderName(table), "Projects");
    // The columns are the form's now, each listed once.
    CVXField* column = nullptr;
    // Duration was never among the host's columns and can only come from the form. Extra is gone,
    // because a form that is found is used as it is and gets no new fields.
    EXPECT_EQ(table->GetField("Duration", column), 0);
    EXPECT_NE(table->GetField("Extra", column), 0);
    EXPECT_EQ(table->GetField("Title", column), 0);

    // The folder is found again by a second table of the same folder.
    CVXTableVz* again = NewTable("Projects.Page", {});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->CreateTable(), 0) << static_cast<const char*>(again->GetNativeErrorText());
    EXPECT_EQ(FolderName(again), "Projects");
}

TEST_F(CreateTableTest, NewFormGetsTheColumnsByType) {
    // The name is split at its last point: folder "Archive.2009", form "Ledger". FOLDERPATH and
    // "Subfolder Level 1" make no fields of their own, while "folderpath" becomes an ordinary text
    // field, so that name is matched with its exact case.
    CVXTableVz* table = NewTable("Archive.2009.Ledger", {
                                                            {"FOLDERPATH", SQL_VARCHAR},
                                                            {"Subfolder Level 1", SQL_VARCHAR},
                                                            {"folderpath", SQL_VARCHAR},
                                                            {"Amount", SQL_DOUBLE},
                                                            {"Count", 4},
                                                            {"Stamp", SQL_TIMESTAMP},
                                                            {"Stamp93", 93},
                                                            {"Day", 91},
                                                            {"Clock", SQL_TIME},
                                                            {"Text", SQL_LONGVARBINARY},
                                                            {"Label", SQL_CHAR},
                                                        });
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->CreateTable(), 0) << static_cast<const char*>(table->GetNativeErrorText());
    EXPECT_EQ(FolderName(table), "Archive.2009");
    IVzForm* form = nullptr;
    ASSERT_EQ(table->GetVzForm(form), 0);
    EXPECT_STREQ(form->GetDisplayName(), "Ledger");
    std::map<std::string, int> types;
    int folderPaths = 0;
    for (int i = 0; i < form->m_fieldList.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(form->m_fieldList.GetAt(i));
        // The map keeps one entry per name and would hide a field listed twice, so FOLDERPATH is
        // counted separately.
        types[std::string(field->GetDisplayName())] =
            CVzField::GetEnumFieldType(field->GetFieldType());
        folderPaths += field->GetDisplayName() == "FOLDERPATH" ? 1 : 0;
    }
    // Only the form's own built-in FOLDERPATH: none was made from the column.
    EXPECT_EQ(folderPaths, 1);
    EXPECT_EQ(types.count("Subfolder Level 1"), 0u);
    const std::map<std::string, int> expected = {
        {"folderpath", VZ_FIELD_TEXTINPUT}, {"Stamp", VZ_FIELD_DATECONTROL},
        {"Stamp93", VZ_FIELD_DATECONTROL},  {"Day", VZ_FIELD_DATECONTROL},
        {"Clock", VZ_FIELD_TIMECONTROL},    {"Text", VZ_FIELD_RICHTEXT},
        {"Label", VZ_FIELD_TEXTINPUT},      {"Amount", VZ_FIELD_NUMBER},
        {"Count", VZ_FIELD_NUMBER},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.first);
        // The entry must exist before it is read, since operator[] would insert a zero for a
        // missing name.
        ASSERT_EQ(types.count(entry.first), 1u);
        EXPECT_EQ(types[entry.first], entry.second);
        CVXField* column = nullptr;
        // Each field must also be back in the table as a column, which shows that the columns were
        // rebuilt from the new form.
        EXPECT_EQ(table->GetField(entry.first.c_str(), column), 0);
    }
}

// A created table's number and date-time columns hold numbers and dates:
// written, read back through a second connection and selected by value.
TEST_F(CreateTableTest, NumberAndDateTimeColumnsHoldTheirValues) {
    // The host asks for the timestamp by the number 93, and the column rebuilt from the form
    // reports SQL_TIMESTAMP below.
    CVXTableVz* table =
        NewTable("Ledger.Entry", {{"Amount", SQL_DOUBLE}, {"Booked", 93}, {"Note", SQL_VARCHAR}});
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->CreateTable(), 0) << static_cast<const char*>(table->GetNativeErrorText());
    CVXField* column = nullptr;
    ASSERT_EQ(table->GetField("Amount", column), 0);
    EXPECT_EQ(column->GetFieldType(), SQL_DOUBLE);
    ASSERT_EQ(table->GetField("Booked", column), 0);
    EXPECT_EQ(column->GetFieldType(), SQL_TIMESTAMP);
    const struct {
        const char* note;
        const char* amount;
        const char* booked;
    } pages[] = {{"small", "12.5", "2009-01-02 10:11:12"}, {"large", "3000000000", "2010-06-30"}};
    for (const auto& page : pages) {
        // As the host binds them: text under the column's own SQL type.
        CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
        // release() gives up the test's ownership of the column as it is passed to the statement;
        // nothing here deletes it afterwards.
        insert->AddToFields(TextColumn(table, "Note", page.note).release());
        insert->AddToFields(TextColumn(table, "Amount", page.amount, SQL_DOUBLE).release());
        insert->AddToFields(TextColumn(table, "Booked", page.booked, SQL_TIMESTAMP).release());
        ASSERT_EQ(insert->ExecuteSQL(), 0)
            << static_cast<const char*>(insert->GetNativeErrorText());
        insert->CloseRecordSet();
    }
    // The reader has its own connection, so it sees the stored pages and not values left in this
    // test's objects.
    PageReader reader(kServer, "tessaly\\alpha\\main.qdb");
    const auto all = reader.Rows("Ledger.Entry", {"Note", "Amount", "Booked"});
    ASSERT_EQ(all.size(), 2u);
    // The rows are looked up by their note, because the order in which they arrive is not fixed.
    std::map<std::string, std::pair<std::string, std::string>> stored;
    for (const auto& row : all) {
        stored[row.at("Note")] = {row.at("Amount"), row.at("Booked")};
    }
    EXPECT_EQ(stored["small"],
              std::make_pair(std::string("12.5"), std::string("2009-01-02 10:11:12.000000000")));
    // The amount was bound as the text "3000000000" and comes back as "3e+09", so it was held as a
    // number. The date given without a time is read back as midnight.
    EXPECT_EQ(stored["large"],
              std::make_pair(std::string("3e+09"), std::string("2010-06-30 00:00:00.000000000")));
    // Each filter fits exactly one of the two pages: "Amount > 13" leaves out 12.5, and the date
    // literal lies between the two bookings. The values come once as parameters for the question
    // marks and once as literals in the text, for both kinds of column.
    const struct {
        const char* where;
        std::vector<std::string> parameters;
        const char* note;
    } filters[] = {
        {"Amount = ?", {"12.5"}, "small"},
        {"Amount > 13", {}, "large"},
        {"Booked < {ts '2009-12-31 00:00:00'}", {}, "small"},
        {"Booked = ?", {"2010-06-30 00:00:00"}, "large"},
    };
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter.where);
        const auto rows = reader.Rows("Ledger.Entry", {"Note"}, filter.where, filter.parameters);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("Note"), filter.note);
    }
}

// The store refuses a folder without a name; the table says so and keeps
// its columns.
TEST_F(CreateTableTest, NameWithoutPointAsksForAnEmptyFolderName) {
    // Without a point the name has no folder part, so the place is asked for a folder with an
    // empty name.
    CVXTableVz* table = NewTable("Loose", {{"Title", SQL_VARCHAR}});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->CreateTable(), -1);
    // Only the start of the text is compared, since the details after it come from the store.
    EXPECT_EQ(std::string(table->GetNativeErrorText())
                  .rfind("[Tessaly/Vantry, Table]Failed to create folder [].Details:", 0),
              0u)
        << static_cast<const char*>(table->GetNativeErrorText());
    IVzForm* form = nullptr;
    // The folder is made before the form, so after this failure the table has no form.
    EXPECT_EQ(table->GetVzForm(form), -1);
    CVXField* column = nullptr;
    EXPECT_EQ(table->GetField("Title", column), 0);
}

// Every table name the place lists, read through a second connection.
std::set<std::string> TableNames(const char* server, const char* path) {
    // A separate session and database are used because a database builds its table collection only
    // once; m_database could not show later changes in the place.
    CVXSessionVz session(static_cast<VXConnectionType>(0), "program", "user", "secret");
    CVXDatabaseVz database(&session, VXODBC_TESSALY, server, "", path);
    std::set<std::string> names;
    EXPECT_EQ(database.Open(), 0);
    EXPECT_EQ(database.BuildTableCollection(""), 0);
    POSITION position = database.GetStartTablePosition();
    CVXTable* table = nullptr;
    // The position is tested first, so an empty collection ends the loop before GetNextTable is
    // called.
    while (position != nullptr && database.GetNextTable(position, table) == 0) {
        names.insert(std::string(table->GetTableName()));
    }
    return names;
}

// A column name whose item name would be formula text is refused before
// anything is written; names with blanks and the native set's letters are
// plain item names.
TEST_F(CreateTableTest, ColumnsWhoseItemNameIsFormulaTextAreRefused) {
    const std::set<std::string> before = TableNames(kServer, "tessaly\\alpha\\main.qdb");
    int made = 0;
    // Each name holds at least one character that a plain item name may not have, such as a
    // bracket, "&", a quote or a point. "Meeting Date" beside it is acceptable, so the error must
    // name the second column.
    for (const char* name : {"a)|@True|(b", "Q&A/FAQ", "x\"y", "a.b"}) {
        SCOPED_TRACE(name);
        // Each pass uses a new name, "Ideas1.Notes" to "Ideas4.Notes", because a database makes a
        // table name only once.
        const std::string tableName = "Ideas" + std::to_string(++made) + ".Notes";
        CVXTableVz* table =
            NewTable(tableName.c_str(), {{"Meeting Date", SQL_TIMESTAMP}, {name, SQL_VARCHAR}});
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->CreateTable(), -1);
        const std::string text(table->GetNativeErrorText());
        EXPECT_NE(text.find(std::string("Column [") + name + "]"), std::string::npos) << text;
        EXPECT_NE(text.find("letters of Windows-1252, digits, \"_\" and \"$\""), std::string::npos)
            << text;
        IVzForm* form = nullptr;
        EXPECT_EQ(table->GetVzForm(form), -1);
    }
    // Even a folder left behind on its own would show up here, since the place lists each ordinary
    // folder with each ordinary form.
    EXPECT_EQ(TableNames(kServer, "tessaly\\alpha\\main.qdb"), before);
}

TEST_F(CreateTableTest, NativeLettersAndBlanksMakeColumnsThatSelect) {
    // \xE9 is the letter e with an acute accent in Windows-1252. A hex escape runs on over every
    // hex digit that follows it, so these strings work only because the next character is never a
    // digit or one of the letters a to f.
    CVXTableVz* table = NewTable("R\xE9unions.Notes", {{"R\xE9sum\xE9 Court", SQL_VARCHAR}});
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->CreateTable(), 0) << static_cast<const char*>(table->GetNativeErrorText());
    CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
    insert->AddToFields(TextColumn(table, "R\xE9sum\xE9 Court", "\xE9t\xE9").release());
    ASSERT_EQ(insert->ExecuteSQL(), 0) << static_cast<const char*>(insert->GetNativeErrorText());
    insert->CloseRecordSet();
    PageReader reader(kServer, "tessaly\\alpha\\main.qdb");
    // The column name contains a blank, so the condition puts it in square brackets; the list of
    // columns takes the bare name.
    const auto rows = reader.Rows("R\xE9unions.Notes", {"R\xE9sum\xE9 Court"},
                                  "[R\xE9sum\xE9 Court] = ?", {"\xE9t\xE9"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("R\xE9sum\xE9 Court"), "\xE9t\xE9");
}

TEST_F(CreateTableTest, ClosedPlaceCreatesNothing) {
    CVXTableVz* table = NewTable("Projects.Task", {{"Title", SQL_VARCHAR}});
    ASSERT_NE(table, nullptr);
    // The table object outlives Close, so the call can still be made, but there is no place left
    // to make the folder and the form.
    m_database->Close();
    EXPECT_EQ(table->CreateTable(), -1);
}

} // namespace

// Tables: columns from the form's field definitions, the field-length option
// and the table's own answers.

#include <gtest/gtest.h>

#include <string>

#include "DriverFixture.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNoteData.h"
#include "QzScrivaSession.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "StringArray.h"
#include "VXAccessDefVz.h"
#include "VXField.h"
#include "VXRecordSetVz.h"
#include "VXTableVz.h"

namespace {

// Checks how a table derives its columns from the field definitions of a form, how it reads its
// options, and what it answers when no form is attached. Two kinds of table are used: one found in
// a built place through its folder and form, and one registered by name only. Column tests build
// the place, open the database, list its tables and then build the columns, in that order. Option
// tests rewrite the options file before the table or record set that reads it is created.
const char* const kKinds = R"(place kinds
  version 7
form "Kinds"
  field Body h_RichText
  field Note h_Static static "<p>Read me</p>"
  field Files h_Attachments
  field Due h_DateControl
  field Meeting h_CalendarControl
  field Start h_TimeControl
  field Bytes h_DocSize
  field Count h_Number
  field Markup h_Html
  field Title h_TextInput
  field Owner h_NamePopup
  field unid h_Number
  field Title h_Number system c_Title2
  field Lower h_Static static "<p>Lower</p>"
  field Shouting h_TextInput
folder Documents
)";

class TableTest : public DriverFixture {
protected:
    // Rewrites the type name of a field definition as another writer of the
    // place might have stored it.
    void RetypeField(const char* fieldName, const char* typeName) {
        // The edit uses a session of its own and must be finished before the driver builds the
        // columns, because they are derived from the stored definitions. An assertion failing in
        // here leaves only this helper, not the calling test.
        QzScrivaSession client;
        QzDatabase database;
        ASSERT_EQ(client.GetDatabase("tessaly\\kinds\\main.qdb", &database, kServer), 0u);
        ASSERT_EQ(database.Open(128, ""), 0u);
        const std::string formula =
            std::string("h_Type = \"h_Field\" & h_Name = \"") + fieldName + "\"";
        QzDocumentArray found;
        ASSERT_EQ(database.Search(QzFormula(formula.c_str()), QzSearchOptions(), &found), 0u);
        // Exactly one definition may match; otherwise found[0] might be the wrong field, or not
        // exist.
        ASSERT_EQ(found.GetCount(), 1u);
        QzDocument definition = found[0];
        ASSERT_EQ(definition.Open(0), 0u);
        // Replacing keeps a single type item in the definition instead of adding a second one
        // beside the old.
        ASSERT_EQ(definition.CreateItem("h_FieldType", QzText(typeName), QZ_ITEM_SUMMARY,
                                        QZ_ITEM_OPTION_REPLACE),
                  0u);
        // Until it is saved, the new type exists only in the opened document and the driver would
        // still read the old one.
        ASSERT_EQ(definition.Save(), 0u);
        database.Close();
    }

    // Pass false when the place has already been built and changed: building it again would write
    // the definitions anew and lose the edits. Returns null, with a failure recorded, if the
    // database or its tables cannot be opened.
    CVXTableVz* KindsTable(bool build = true) {
        if (build) {
            Build(kKinds);
        }
        CVXDatabaseVz* database = OpenDatabase("kinds");
        // The tables must be collected first, or the lookup by name below has nothing to find.
        if (database == nullptr || database->BuildTableCollection("") != 0) {
            ADD_FAILURE() << "no tables";
            return nullptr;
        }
        CVXTable* table = nullptr;
        EXPECT_EQ(database->GetTableDef("Documents.Kinds", table), 0);
        return static_cast<CVXTableVz*>(table);
    }

    // Gives a table that has a name but neither form nor folder, for tests that need no columns.
    // The result may be null, so callers assert on it.
    CVXTableVz* UnboundTable() {
        OpenDatabase("kinds");
        if (!m_database) {
            return nullptr;
        }
        m_database->CreateVXTableObject("Some.Table", "");
        CVXTable* table = nullptr;
        m_database->GetTableDef("Some.Table", table);
        return static_cast<CVXTableVz*>(table);
    }
};

TEST_F(TableTest, ColumnTypesFollowTheFieldTypeNames) {
    Build(kKinds);
    // Both edits change only the case of a type name, and come between Build and the opening of
    // the table.
    RetypeField("Lower", "h_static");
    RetypeField("Shouting", "H_NUMBER");
    CVXTableVz* table = KindsTable(false);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->BuildFieldCollection(0), 0)
        << static_cast<const char*>(table->GetNativeErrorText());

    struct Case {
        const char* column;
        const char* typeName;
        int sqlType;
        int size;
        int bufferLength;
        VXInOut direction;
        // The one value is expected for both the writable and the updatable mark.
        int flags;
    };
    // A calendar field becomes two columns, a date list and a duration. Creation date,
    // modification date and document id are there although the form does not define them that way.
    // Of the two Title definitions the first one counts, so the column is text of size 1024 and
    // not a number of size 8.
    const Case cases[] = {
        {"Body", "h_RichText", -4, 1048576, 1048576, VX_INOUT_INPUT, 1},
        {"Note", "h_Static", -4, 1048576, 1048576, VX_INOUT_OUTPUT, 0},
        {"Files", "h_Attachments", -4, 1048576, 1048576, VX_INOUT_INPUT, 1},
        {"Due", "h_DateControl", 11, 16, 0, VX_INOUT_INPUT, 1},
        {"Meeting.CalendarDateTimeList", "h_DateControl", 11, 16, 0, VX_INOUT_INPUT, 1},
        {"Meeting.CalendarDuration", "h_Number", 8, 8, 8, VX_INOUT_INPUT, 1},
        {"Bytes", "h_DocSize", 6, 8, 0, VX_INOUT_INPUT, 1},
        {"$CREATION_DATE", "h_DocCreated", 11, 16, 0, VX_INOUT_INPUT, 1},
        {"$Modified", "h_DocModified", 11, 16, 0, VX_INOUT_INPUT, 1},
        {"UNID", "h_TextInput", 12, 34, 34, VX_INOUT_INPUT, 1},
        {"Start", "h_TimeControl", 11, 16, 0, VX_INOUT_INPUT, 1},
        {"Count", "h_Number", 8, 8, 8, VX_INOUT_INPUT, 1},
        {"Markup", "h_Html", 12, 8000, 8000, VX_INOUT_INPUT, 1},
        {"Title", "h_TextInput", 12, 1024, 1024, VX_INOUT_INPUT, 1},
        {"Owner", "h_NamePopup", 12, 1024, 1024, VX_INOUT_INPUT, 1},
        // Type names match whatever their case; only "h_Static" itself is
        // read-only.
        {"Lower", "h_static", -4, 1048576, 1048576, VX_INOUT_INPUT, 1},
        {"Shouting", "H_NUMBER", 8, 8, 8, VX_INOUT_INPUT, 1},
        // The display name wins over the type; the first "Title" stays.
        {"unid", "h_Number", 12, 34, 34, VX_INOUT_INPUT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        CVXField* field = nullptr;
        ASSERT_EQ(table->GetField(c.column, field), 0);
        const tagVXFieldInfo info = field->GetFieldInfo();
        EXPECT_STREQ(info.m_typeName, c.typeName);
        EXPECT_EQ(info.m_sqlType, c.sqlType);
        EXPECT_EQ(info.m_cType, c.sqlType);
        EXPECT_EQ(info.m_columnSize, c.size);
        EXPECT_EQ(info.m_bufferLength, c.bufferLength);
        EXPECT_EQ(info.m_dataDirection, c.direction);
        EXPECT_EQ(info.m_writable, c.flags);
        EXPECT_EQ(info.m_updatable, c.flags);
        EXPECT_EQ(info.m_reserved, 0);
        EXPECT_EQ(info.m_nativeDataType, 12);
        // Every column is listed again by its classification.
        CVXCollection* group = table->GetClassificationCollection(info.m_classification);
        ASSERT_NE(group, nullptr);
        CVXObject* listed = nullptr;
        EXPECT_EQ(group->GetObject(c.column, listed), 0);
        // Compares pointers: the classification group must list the same field object, not an
        // equal copy.
        EXPECT_EQ(listed, field);
    }

    // Built once.
    const long columns = table->GetFieldCollectionSize();
    // A second build has to succeed without adding the columns again, so the count taken before it
    // must still hold.
    EXPECT_EQ(table->BuildFieldCollection(0), 0);
    EXPECT_EQ(table->GetFieldCollectionSize(), columns);

    CString internal;
    EXPECT_EQ(table->GetFieldInternalName("Count", internal), 0);
    EXPECT_FALSE(internal.IsEmpty());
    EXPECT_EQ(table->GetFieldInternalName("Nothing such", internal), -1);
}

// The option is a number with a default and two limits, and an unusable value never makes the call
// fail.
TEST_F(TableTest, FieldLengthOptionIsANumberWithinBounds) {
    Build(kKinds);
    struct Case {
        const char* line; // under the driver's options section
        unsigned long expected;
    };
    // The key matches in any case and hexadecimal is accepted, 0x4000 giving 16384. A missing,
    // zero or non-numeric value gives the default of 6144. Other values are pulled to the nearest
    // limit: 12 rises to the minimum and 4000000000 drops to the maximum.
    const Case cases[] = {
        {"", 6144},
        {"ScrivaFieldLength = 8192\n", 8192},
        {"scrivafieldlength = 0x4000\n", 16384},
        {"ScrivaFieldLength = 0\n", 6144},
        {"ScrivaFieldLength = many\n", 6144},
        {"ScrivaFieldLength = 12\n", CVXTableVz::kMinimumFieldLength},
        {"ScrivaFieldLength = 4000000000\n", CVXTableVz::kMaximumFieldLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteOptions(c.line);
        CVXTableVz* table = UnboundTable();
        ASSERT_NE(table, nullptr);
        // The first call is the one that reads the file, so the options have to be written before
        // it.
        EXPECT_EQ(table->GetVzFieldLength(), c.expected);
        // Read once per table: a changed option is not seen again.
        WriteOptions("ScrivaFieldLength = 9999\n");
        EXPECT_EQ(table->GetVzFieldLength(), c.expected);
        // The length is remembered by the table, so the next case needs a new database and with it
        // a new table.
        m_database.reset();
    }
}

// Unlike the field length, this option is not tied to the table: one table serves all the cases,
// and each newly opened record set sees the current file. A value that is not a number, such as
// yes, counts as 0.
TEST_F(TableTest, AttachmentFileNameOptionIsReadByEachRecordSet) {
    struct Case {
        const char* line;
        unsigned long expected;
    };
    const Case cases[] = {
        {"", 0},
        {"WriteAttachmentFileName = 1\n", 1},
        {"WriteAttachmentFileName = yes\n", 0},
    };
    CVXTableVz* table = KindsTable();
    ASSERT_NE(table, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteOptions(c.line);
        CVXAccessDefVz statement(VX_ACCESSDEF_TABLE, table, VX_ACCESS_SELECT, "");
        CVXRecordSet* rows = nullptr;
        ASSERT_EQ(statement.OpenRecordSet(rows), 0)
            << static_cast<const char*>(statement.GetNativeErrorText());
        // The statement returns the general record set type; the checked cast proves it is the
        // kind that carries the flag before the flag is read.
        auto* recordSet = dynamic_cast<CVXRecordSetVz*>(rows);
        ASSERT_NE(recordSet, nullptr);
        EXPECT_EQ(recordSet->GetWriteAttachmentFileNameFlag(), c.expected);
        statement.CloseRecordSet();
    }
}

TEST_F(TableTest, AnUnusableOptionsFileGivesTheDefault) {
    Build(kKinds);
    // The text has neither a section nor a key, and the table treats that like a missing option
    // instead of reporting an error.
    m_dir.WriteFile("options.ini", "this is not an options file\n");
    CVXTableVz* table = UnboundTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetVzFieldLength(), CVXTableVz::kDefaultFieldLength);
}

TEST_F(TableTest, ATableWithoutFormAnswersWithoutIt) {
    Build(kKinds);
    CVXTableVz* table = UnboundTable();
    ASSERT_NE(table, nullptr);
    // Having no form is not an error for the build: it succeeds and leaves the table with no
    // columns.
    EXPECT_EQ(table->BuildFieldCollection(0), 0);
    EXPECT_EQ(table->GetFieldCollectionSize(), 0);
    // The address is only a marker and is never dereferenced. It shows that a failed GetVzForm
    // leaves the caller's pointer as it was, so callers cannot rely on getting null.
    IVzForm* form = reinterpret_cast<IVzForm*>(0x1);
    EXPECT_EQ(table->GetVzForm(form), -1);
    EXPECT_EQ(form, reinterpret_cast<IVzForm*>(0x1));
    // The string is filled first to show that GetFormName, unlike GetVzForm, clears its output
    // when it fails.
    CString name = "left";
    EXPECT_EQ(table->GetFormName(name), -1);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(table->GetFolderUNID(name), -1);
    CString internal;
    EXPECT_EQ(table->GetFieldInternalName("Title", internal), -1);
    EXPECT_EQ(table->Execute(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table->RefreshDesign(), VX_NOT_SUPPORTED);
    EXPECT_EQ(table->DropTable(), 0);
    EXPECT_EQ(table->GetReturnFields(), 0);
    CStringArray types;
    // An entry put in beforehand shows that the call appends: "Other" stays at index 0 and the
    // table's own type lands at index 1.
    types.Add("Other");
    EXPECT_EQ(table->SupportedCreateTableTypes(types), 0);
    ASSERT_EQ(types.GetSize(), 2);
    EXPECT_STREQ(types[1], "Simple Form");
    table->SetNativeErrorText("why");
    // The table puts its own prefix before the text, so callers pass only the bare message.
    EXPECT_STREQ(table->GetNativeErrorText(), "[Tessaly/Vantry, Table]why");
}

// A column name can be taken once. Adding a second field of the same name also returns 0, so the
// caller cannot tell from the result that it was ignored.
TEST_F(TableTest, AddedColumnsFollowTheCollectionRules) {
    Build(kKinds);
    CVXTableVz* table = UnboundTable();
    ASSERT_NE(table, nullptr);
    tagVXFieldInfo info;
    info.m_name = "Title";
    info.m_sqlType = 12;
    info.m_classification = 1;
    CVXField first(nullptr, info);
    EXPECT_EQ(table->AddFieldToCollection(first), 0);
    // Only the type differs from the first field, so reading back 12 and not 8 shows which of the
    // two was kept.
    info.m_sqlType = 8;
    CVXField duplicate(nullptr, info);
    EXPECT_EQ(table->AddFieldToCollection(duplicate), 0);
    CVXField* column = nullptr;
    ASSERT_EQ(table->GetField("Title", column), 0);
    EXPECT_EQ(column->GetFieldType(), 12);
    // The field was created without a table; adding it to the collection is what ties it to this
    // one.
    EXPECT_EQ(column->GetTable(), table);
    EXPECT_EQ(table->GetFieldCollectionSize(), 1);
    CVXObject* listed = nullptr;
    // Adding a field also enters it in the group of its classification, here 1, without a separate
    // call.
    EXPECT_EQ(table->GetClassificationCollection(1)->GetObject("Title", listed), 0);
}

} // namespace

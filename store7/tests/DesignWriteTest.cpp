// The place's design writers: folders found or copied from a template view,
// forms with their field definitions. Read back from the file independently
// and through the store's own readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStatus.h"
#include "WriteFixture.h"

namespace {

// The name is the prefix, then day, month, year, hour, minute, second and milliseconds without
// separators. Milliseconds take at least two digits and are not cut: 5 gives "05", 42 gives "42"
// and 142 gives "142", so the whole name can grow by one character.
TEST(FolderViewNameTest, DayMonthYearTimeAndMilliseconds) {
    struct Case {
        WORD milliseconds;
        const char* expected;
    };
    const Case cases[] = {{42, "Orders_0304200809050742"},
                          {142, "Orders_03042008090507142"},
                          {5, "Orders_0304200809050705"}};
    for (const Case& c : cases) {
        SYSTEMTIME time{};
        time.wYear = 2008;
        time.wMonth = 4;
        time.wDay = 3;
        time.wHour = 9;
        time.wMinute = 5;
        time.wSecond = 7;
        time.wMilliseconds = c.milliseconds;
        EXPECT_STREQ(CTessaly::FolderViewSystemName("Orders", time), c.expected);
    }
}

// The tests write through m_place and check through m_db and the stored notes, so a writer that
// only fills its returned object does not pass.
class DesignWriteTest : public WriteFixture {
protected:
    // Name and value text of every item of the stored note, in order.
    std::vector<std::string> Items(DWORD noteId) {
        std::vector<std::string> items;
        for (const QzNoteItem& item : Stored(noteId).items) {
            // The flags are checked here, so a test that lists a note's items also checks the
            // flags of each one.
            EXPECT_EQ(item.flags, 8u) << item.name;
            items.push_back(item.name + "=" + QzDatabaseDump::ValueText(item));
        }
        return items;
    }

    DWORD NoteIdOf(const CString& unid) {
        QzDocument document;
        // An ASSERT cannot be used in a function that returns a value. On a failed lookup the test
        // is marked failed and goes on with the note id of an empty document.
        EXPECT_EQ(m_db.GetDocumentByUNID(unid, &document), 0u);
        return document.GetNoteID();
    }

    // The field definitions of form `systemName` in the order written.
    std::vector<DWORD> Definitions(const CString& systemName) {
        QzSearchOptions options;
        QzDocumentArray found;
        // A field definition belongs to its form through h_ContainerUNID, which holds the form's
        // system name.
        const CString formula = "h_Type = \"h_Field\" & h_ContainerUNID = \"" + systemName + "\"";
        EXPECT_EQ(m_db.Search(QzFormula(formula), options, &found), 0u);
        std::vector<DWORD> ids;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            ids.push_back(found.Get(i).GetNoteID());
        }
        return ids;
    }

    // The value comes back in the dump's notation: a text keeps its quotes, and a missing item
    // reads as <absent>.
    std::string Item(DWORD noteId, const char* name) { return StoredValue(noteId, name); }
};

TEST_F(DesignWriteTest, PublishedFolderIsReturnedAndNothingWritten) {
    const std::string before = Dump();
    // The caller owns the folder that CreateFolder returns, also when it describes one that
    // existed before.
    std::unique_ptr<IVzFolder> folder(m_place->CreateFolder("Documents", VZ_FOLDER_STANDARD_LIST));
    ASSERT_NE(folder, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(folder->GetInternalName(), m_documents->GetInternalName());
    EXPECT_EQ(folder->FolderUNID, m_documents->FolderUNID);
    // A folder has two ids: FolderUNID names its view, and GetFolderDocumentUnid names the
    // separate document that describes it. Both must be those of the existing folder.
    EXPECT_EQ(std::string(folder->GetFolderDocumentUnid()),
              m_builder.GetFolderDocumentUnid("main.qdb", 0));
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

TEST_F(DesignWriteTest, NewFolderGetsViewAliasAndFolderDocument) {
    // The name holds a quote and a backslash, the two characters that must be escaped inside a
    // formula's text constant.
    const char* const name = "Or\"de\\rs";
    std::unique_ptr<IVzFolder> folder(m_place->CreateFolder(name, VZ_FOLDER_HEAD_OR_SLIDE_4));
    ASSERT_NE(folder, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    const CString viewUnid = folder->FolderUNID;
    EXPECT_EQ(viewUnid.GetLength(), 32);
    // The internal name is derived from the view's id: "h_" and 32 characters, 34 in all. The same
    // text is the view's alias, looked up below.
    EXPECT_EQ(folder->GetInternalName(), "h_" + viewUnid);
    EXPECT_EQ(folder->GetDisplayName(), name);

    QzViewFolder view;
    ASSERT_EQ(m_db.GetViewFolder(name, &view), 0u);
    QzUniversalID id;
    view.GetUniversalID(&id);
    EXPECT_EQ(id.GetText(), std::string(viewUnid));
    QzViewFolder byAlias;
    EXPECT_EQ(m_db.GetViewFolder("h_" + viewUnid, &byAlias), 0u);

    const std::string h = "\"h_" + std::string(viewUnid) + "\"";
    // The whole list is compared in order, so an extra, missing or moved item fails the test. The
    // values are in the dump's notation, which puts a backslash before the quote and the backslash
    // of the name.
    const std::vector<std::string> expected = {
        "h_Type=\"1\"",
        "h_Name=\"Or\\\"de\\\\rs\"",
        "h_SystemName=" + h,
        "h_FolderStorage=" + h,
        "Form=\"h_PageUI\"",
        "h_IsPublished=\"1\"",
        "h_CanAddPages=\"1\"",
        "h_FolderStyle=\"4\"",
        "h_FavoredForm=\"30DF3123AEFAF358052567080016723D\"",
        "h_IsInToc=\"1\"",
        "h_SetReadScene=\"h_StdFolderRead\"",
        "h_SetEditScene=\"h_FolderEditOrderedPages\"",
    };
    EXPECT_EQ(Items(NoteIdOf(folder->GetFolderDocumentUnid())), expected);

    // The quoted name is found again as that exact name, and nothing new is made.
    const std::string before = Dump();
    std::unique_ptr<IVzFolder> again(m_place->CreateFolder(name, VZ_FOLDER_HEAD_OR_SLIDE_4));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFolderDocumentUnid(), folder->GetFolderDocumentUnid());
    EXPECT_EQ(Dump(), before);

    // The store's own folder collection lists it.
    CTessaly reopened(m_session.get(), "alpha\\main.qdb", kServer, "main.qdb", "tessaly");
    // A second place object has to read its folders from the database, so nothing that m_place
    // remembers from the creation can help here.
    ASSERT_EQ(reopened.OpenDatabase(), 1);
    ASSERT_EQ(reopened.BuildFolderCollection(), 1);
    bool listed = false;
    for (int i = 0; i < reopened.FolderArray.GetSize(); ++i) {
        auto* found = static_cast<IVzFolder*>(reopened.FolderArray[i]);
        // Name, view id and type must match on one and the same folder; three matches spread over
        // different folders do not count.
        listed = listed || (found->GetDisplayName() == name && found->FolderUNID == viewUnid &&
                            found->VzFolderType == VZ_FOLDER_HEAD_OR_SLIDE_4);
    }
    EXPECT_TRUE(listed);
}

TEST_F(DesignWriteTest, FailedFolderLeavesNothingBehind) {
    struct Case {
        const char* name;
        ::VzFolderType type;
        const char* text;
    };
    // The first case fails because no template exists for the type. The second fails later, when a
    // copied view already exists and has to be removed again for the dump to stay the same.
    const Case cases[] = {
        {"Tables", VZ_FOLDER_CALENDAR,
         "Failed to create folder [Tables].Details[no template for folder type 8]"},
        // The client refuses the empty name after the view was copied.
        {"", VZ_FOLDER_STANDARD_LIST, "Failed to create folder []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string before = Dump();
        // An old message is set first, to show that the failure replaces it and does not append to
        // it.
        m_place->SetErrorMessage("stale");
        EXPECT_EQ(m_place->CreateFolder(c.name, c.type), nullptr);
        // Find gives 0 only when the message starts with the text. What follows is left open, so
        // the second case does not fix its details.
        EXPECT_EQ(m_place->GetErrorMessage().Find(c.text), 0)
            << static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    }
}

TEST_F(DesignWriteTest, FormDefinitionsByColumn) {
    struct Column {
        const char* name;
        const char* type;
        int required;
    };
    struct Definition {
        const char* name;
        const char* systemName;
        const char* type;
        const char* format;
    };
    struct Case {
        const char* label;
        std::vector<Column> columns;
        std::vector<Definition> expected;
    };
    // A column called title, in any case of letters, becomes h_Name; without one, a Title
    // definition is added after the columns. Show Attachments comes last. The first rich text is
    // PageBody, a later one a text area. Other names get "c_" and lose their blanks, as "Due Date"
    // gives c_DueDate, while task and calendar controls have fixed names. A type the writer does
    // not map is stored empty. So "kinds" gives 6 + 2 = 8 definitions, and "title and two rich
    // texts" 3 + 1 = 4.
    const Case cases[] = {
        {"title and two rich texts",
         {{"title", "h_TextInput", 0}, {"Body", "h_RichText", 0}, {"Notes", "h_RichText", 0}},
         {{"title", "h_Name", "h_Subject", "h_BannerRequired"},
          {"Body", "PageBody", "h_RichText", ""},
          {"Notes", "c_Notes", "h_TextArea", ""},
          {"Show Attachments", "h_Attachments", "h_Attachments", ""}}},
        {"no fields",
         {},
         {{"Title", "h_Name", "h_Subject", "h_BannerRequired"},
          {"Show Attachments", "h_Attachments", "h_Attachments", ""}}},
        {"kinds",
         {{"Due Date", "h_DateControl", 1},
          {"Work", "h_TaskControl", 0},
          {"When", "h_CalendarControl", 0},
          {"Ping", "h_NotifyIndicator", 0},
          {"Amount", "h_Number", 0},
          {"Odd", "h_URLLink", 0}},
         {{"Due Date", "c_DueDate", "h_DateControl", ""},
          {"Work", "h_TaskControl", "h_TaskControl", "h_StartDate"},
          {"When", "h_CalendarControl", "h_CalendarControl", "h_All"},
          {"Ping", "c_Ping", "h_NotifyIndicator", "h_NonStaticList"},
          {"Amount", "c_Amount", "h_Number", ""},
          {"Odd", "c_Odd", "", ""},
          {"Title", "h_Name", "h_Subject", "h_BannerRequired"},
          {"Show Attachments", "h_Attachments", "h_Attachments", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CObArray fields;
        for (const Column& column : c.columns) {
            // Input adds the new field to the array and returns it, so the flag can still be set
            // on it.
            Input(fields, column.name, column.type)->RequiredFlag = column.required;
        }
        fields.Add(nullptr); // skipped
        std::unique_ptr<IVzForm> form(m_place->CreateForm(c.label, "about", &fields));
        // The input fields stay the caller's. They are deleted before the first ASSERT, which
        // could leave the loop early, and the form must be usable without them.
        DeleteAll(fields);
        ASSERT_NE(form, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
        const CString systemName = form->GetInternalName();
        EXPECT_EQ(form->GetDisplayName(), c.label);
        EXPECT_EQ(form->GetParentName(), m_place->GetDisplayName());
        // A new form is not tied to a folder; a caller that needs one sets it.
        EXPECT_EQ(form->ParentFolder, nullptr);

        // The form's system name is also the id of its note, so it can be looked up directly.
        const DWORD formNote = NoteIdOf(systemName);
        EXPECT_EQ(Items(formNote),
                  (std::vector<std::string>{
                      "h_Type=\"h_Form\"", "h_Name=\"" + std::string(c.label) + "\"",
                      "h_FormDescription=\"about\"", "h_FormType=\"h_Simple\"",
                      "h_SystemName=\"" + std::string(systemName) + "\"", "h_IsPublished=\"1\"",
                      "h_IsHidden=\"0\"", "Form=\"h_PageUI\"", "h_WorkflowType=\"h_Standard\"",
                      "h_SetPageComponentsView=\"h_FieldDefinitions\""}));

        const std::vector<DWORD> ids = Definitions(systemName);
        // This must be an ASSERT, because the loop indexes c.expected by the position in ids.
        ASSERT_EQ(ids.size(), c.expected.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Definition& d = c.expected[i];
            SCOPED_TRACE(d.name);
            EXPECT_EQ(Item(ids[i], "h_Name"), "\"" + std::string(d.name) + "\"");
            EXPECT_EQ(Item(ids[i], "h_SystemName"), "\"" + std::string(d.systemName) + "\"");
            EXPECT_EQ(Item(ids[i], "h_FieldType"), "\"" + std::string(d.type) + "\"");
            EXPECT_EQ(Item(ids[i], "h_FieldFormat"), "\"" + std::string(d.format) + "\"");
            EXPECT_EQ(Item(ids[i], "h_IsHidden"), "\"1\"");
            // Definitions after the input columns were added by the writer and have no flag to
            // compare: in "kinds", index 6 is Title while the columns end at 5. Only "Due Date" at
            // index 0 is required there. An optional field has no item at all, not a false value.
            const bool required = i < c.columns.size() && c.columns[i].required != 0;
            EXPECT_EQ(Item(ids[i], "h_IsFieldRequired"), required ? "\"h_True\"" : "<absent>");
            // The flag is stored under h_IsFieldRequired only; this similar name must stay unused.
            EXPECT_EQ(Item(ids[i], "h_FieldIsRequired"), "<absent>");
        }
    }
}

// An item name goes into formulas as it is: a column whose item name would
// be formula text is refused and nothing is written; a column with a fixed
// item name (the first rich text is the page body) may have any name.
TEST_F(DesignWriteTest, ItemNamesThatWouldBeFormulaTextWriteNothing) {
    // In the first case a valid column comes before the refused one, so the check has to finish
    // before anything is written. In the second, the first rich text passes as PageBody, but the
    // next would take its item name from its own name and is refused. In the third, the accented
    // letters are single Windows-1252 bytes and count as letters.
    const struct {
        std::vector<std::pair<const char*, const char*>> columns;
        const char* refused; // null: the form is made
    } cases[] = {
        {{{"Meeting Date", "h_DateControl"}, {"a)|@True|(b", "h_TextInput"}}, "a)|@True|(b"},
        {{{"Body (HTML)", "h_RichText"}, {"More (HTML)", "h_RichText"}}, "More (HTML)"},
        {{{"Body (HTML)", "h_RichText"}, {"R\xE9sum\xE9", "h_TextInput"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns.back().first);
        const std::string before = Dump();
        CObArray fields;
        for (const auto& [name, type] : c.columns) {
            Input(fields, name, type);
        }
        std::unique_ptr<IVzForm> form(m_place->CreateForm("Checked", "", &fields));
        DeleteAll(fields);
        if (c.refused == nullptr) {
            EXPECT_NE(form, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
            // This form was really made, so the database has changed and the comparison below
            // would not hold.
            continue;
        }
        EXPECT_EQ(form, nullptr);
        const std::string text(m_place->GetErrorMessage());
        EXPECT_NE(text.find(std::string("The column [") + c.refused + "]"), std::string::npos)
            << text;
        EXPECT_NE(text.find("letters of Windows-1252, digits"), std::string::npos) << text;
        // Neither the form nor the definitions of the columns before the refused one may remain.
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    }
}

// The store's own form reader sees the definitions, the required flag too.
TEST_F(DesignWriteTest, CreatedFormReadsBackThroughTheStore) {
    CObArray fields;
    Input(fields, "Due Date", "h_DateControl")->RequiredFlag = 1;
    std::unique_ptr<IVzForm> created(m_place->CreateForm("Orders", "", &fields));
    DeleteAll(fields);
    ASSERT_NE(created, nullptr);
    // The reader gets only the database and the form's names, so what it finds comes from the
    // stored definitions and not from the created object.
    CVzForm form(m_db, "Orders", created->GetInternalName(), "alpha");
    ASSERT_EQ(form.BuildFieldCollection(), 1) << static_cast<const char*>(form.GetErrorMessage());
    CVzField* due = nullptr;
    ASSERT_EQ(form.GetField("Due Date", due), 1);
    EXPECT_STREQ(due->GetInternalName(), "c_DueDate");
    EXPECT_STREQ(due->GetFieldType(), "h_DateControl");
    // The flag makes the full round: 1 on the input field, "h_True" in the definition, 1 again
    // when read.
    EXPECT_EQ(due->RequiredFlag, 1);
    CVzField* title = nullptr;
    // No Title was passed in; this is the definition the writer adds by itself.
    ASSERT_EQ(form.GetField("Title", title), 1);
    EXPECT_STREQ(title->GetInternalName(), "h_Name");
}

} // namespace

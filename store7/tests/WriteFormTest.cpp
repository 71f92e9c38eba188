// Form writes: a new page with its system, task and calendar defaults and
// input values, an update of an existing page, and the values read back.
// Every result is read back from the database file independently.

#include <gtest/gtest.h>

#include <string>

#include "QzStatus.h"
#include "WriteFixture.h"

namespace {

// Checks what a form stores when it inserts or updates a page, and what it returns when the values
// are read back. A test makes a form, fills a CObArray with input columns, calls the write and
// then inspects the raw note, its item flags and its folder entries. The test owns the columns and
// frees them with DeleteAll. A successful write leaves the global throw mode at 1, while one
// stopped by a bad item leaves it at 0, and several tests depend on that difference.
// UpdateFormTest starts from a page already stored and keeps a handle to it for its updates.
const char* const kPageFormId = "30DF3123AEFAF358052567080016723D";

class WriteFormTest : public WriteFixture {
protected:
    // Inserts a page of `formName` with `fields`; the note id, 0 on failure.
    DWORD InsertPage(CVzForm& form, CObArray& fields, const char* folderName,
                     const char* folderUnid, QzDocument parent = QzDocument(),
                     VzPageType pageType = VZ_PAGE_MAIN, long* result = nullptr) {
        // Every call gets a document of its own, so one form can insert several pages in a test.
        QzDocument document = NewDocument();
        CString unid(folderUnid);
        CString name(folderName);
        const long written = form.Insert(unid, name, fields, document, parent, pageType);
        if (result != nullptr) {
            *result = written;
        }
        // Failure is folded into id 0, so callers compare with 0u; a test that needs the writer's
        // own result passes `result`.
        return written == 0 ? document.GetNoteID() : 0;
    }

    // Returns a copy. Where it is passed as a const char*, the temporary lives until the whole
    // call expression ends, long enough for InsertPage to copy the text.
    CString DocumentsUnid() { return m_documents->FolderUNID; }
};

TEST_F(WriteFormTest, NewPageGetsSystemItemsFormIdAndFolder) {
    auto form = MakeForm("Page");
    CObArray fields;
    Input(fields, "h_Name", "h_TextInput", "Welcome");
    const DWORD id = InsertPage(*form, fields, "Documents", DocumentsUnid());
    // Freed before the assertion, because a failing ASSERT leaves the test at once and would leak
    // the columns.
    DeleteAll(fields);
    ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1); // the writers leave it on

    const QzNoteData note = Stored(id);
    EXPECT_EQ(StoredValue(id, "h_Form"), std::string("\"") + kPageFormId + "\"");
    EXPECT_EQ(StoredValue(id, "h_FolderUNID"), "\"" + std::string(DocumentsUnid()) + "\"");
    EXPECT_EQ(StoredValue(id, "h_Name"), "\"Welcome\"");
    EXPECT_EQ(StoredValue(id, "Form"), "\"h_PageUI\"");
    EXPECT_EQ(StoredValue(id, "h_Position"), "0");
    // The default is the literal text VzNULL, not an empty value.
    EXPECT_EQ(StoredValue(id, "h_AttachmentNamesAlt"), "\"VzNULL\"");
    EXPECT_NE(StoredValue(id, "h_ModifiedDate"), "(none)");
    const QzNoteItem* authors = note.GetItem("h_Authors");
    ASSERT_NE(authors, nullptr);
    // The authors item must carry 104 where the plain name item carries 8; the update test checks
    // that 104 survives an overwrite.
    EXPECT_EQ(authors->flags, 104u);
    EXPECT_EQ(note.GetItem("h_Name")->flags, 8u);
    // Counts by name, since an input added beside the default would leave two h_Name items in the
    // note.
    int names = 0;
    for (const QzNoteItem& item : note.items) {
        names += item.name == "h_Name" ? 1 : 0;
    }
    EXPECT_EQ(names, 1); // the input replaced the default
    EXPECT_TRUE(Filed("Documents", id));
}

// Three outcomes for h_Form: the built-in page form stores a fixed id, a custom form stores its
// own system name, and the members form stores empty text.
TEST_F(WriteFormTest, FormIdFollowsTheFormKind) {
    struct Case {
        const char* form;
        std::string expected;
    };
    const Case cases[] = {
        {"Page", std::string("\"") + kPageFormId + "\""},
        {"Meeting Minutes",
         "\"" + m_builder.GetFormSystemName("main.qdb", "Meeting Minutes") + "\""},
        {"Members", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Members is not among the forms of the fixture's place, so it is constructed by hand with
        // its internal name; the other cases leave this string unused and go through MakeForm.
        CString internal = c.form == std::string("Members") ? "h_Members" : "";
        auto form = c.form == std::string("Members")
                        ? std::make_unique<CVzForm>(m_db, "Members", internal, "alpha", m_documents)
                        : MakeForm(c.form);
        CObArray fields;
        const DWORD id = InsertPage(*form, fields, "Documents", DocumentsUnid());
        ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
        EXPECT_EQ(StoredValue(id, "h_Form"), c.expected);
    }
}

TEST_F(WriteFormTest, PagesOfIndexTasksAndCalendarAreNotFiled) {
    struct Case {
        const char* folder;
        const char* folderUnid;
        const char* storedUnid;
    };
    // For Index the stored folder id must be blank even though one is passed in; the short ids
    // given for Tasks and Calendar must come back unchanged.
    const Case cases[] = {
        {"Index", "Index", "\"\""},
        {"Tasks", "T1", "\"T1\""},
        {"Calendar", "C1", "\"C1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto form = MakeForm("Page");
        CObArray fields;
        const DWORD id = InsertPage(*form, fields, c.folder, c.folderUnid);
        ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
        EXPECT_EQ(StoredValue(id, "h_FolderUNID"), c.storedUnid);
        EXPECT_FALSE(Filed("Documents", id));
        // Filed also answers false when the dump has no section for the folder, so this check
        // doesn't prove that the folder exists.
        EXPECT_FALSE(Filed(c.folder, id));
    }
}

// Each input is skipped for its own reason, such as a reserved display name, a read-only name, the
// null flag or a rich text type. Skipping is not an error: the insert still succeeds and the page
// is saved.
TEST_F(WriteFormTest, InputsThatAreNeverWritten) {
    auto form = MakeForm("Meeting Minutes");
    CObArray fields;
    // Input gives the column one name for both display and item, so the item name is changed
    // afterwards to tell the two apart.
    Input(fields, "$CREATION_DATE", "h_DateControl")->SetInternalName("@Created");
    fields.GetSize();
    static_cast<CVzField*>(fields[0])->DateValue = QzDatetime("01/02/2020 10:00:00");
    Input(fields, "$REF", "h_TextInput", "00000000000000000000000000000000");
    Input(fields, "$RTF_To_Attachment", "h_TextInput", "x")->SetInternalName("c_Rtf");
    Input(fields, "UNID", "h_TextInput", "forged"); // a read-only name
    // Flagged as null, so its text must not replace the default h_Name, which is still empty at
    // the end.
    Input(fields, "h_Name", "h_TextInput", "ignored")->NullValueFlag = 1;
    // Rich text is passed over by Insert; the data set has a separate call, UpdateRTF, for writing
    // it.
    Input(fields, "Body", "h_RichText", "<p>later</p>");
    const DWORD id = InsertPage(*form, fields, "Documents", DocumentsUnid());
    DeleteAll(fields);
    ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
    const QzNoteData note = Stored(id);
    for (const char* name : {"@Created", "$REF", "c_Rtf", "UNID", "Body"}) {
        EXPECT_EQ(note.GetItem(name), nullptr) << name;
    }
    EXPECT_EQ(StoredValue(id, "h_Name"), "\"\""); // the default stays
}

TEST_F(WriteFormTest, ValueKindsAndDueDateKeepsOnlyItsDate) {
    auto form = MakeForm("Task Page");
    // The form's task control field is expected to have raised this flag by the time MakeForm
    // returns; without it the task checks below would be pointless.
    ASSERT_EQ(form->TaskControlFlag, 1);
    CObArray fields;
    // The due date and c_Held receive the same timestamp, so any difference between the stored
    // values comes from how the due date is treated.
    Input(fields, "h_TaskDueDate", "h_DateControl")->DateValue = QzDatetime("03/04/2021 15:30:00");
    Input(fields, "c_Count", "h_Number", "2.5");
    Input(fields, "c_Held", "h_DateControl")->DateValue = QzDatetime("03/04/2021 15:30:00");
    const DWORD id = InsertPage(*form, fields, "Tasks", "T1");
    DeleteAll(fields);
    ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
    const std::string due = StoredValue(id, "h_TaskDueDate");
    // Only a time of day would bring a colon into the text, so its absence shows that 15:30 was
    // dropped. The input is month first: 03/04/2021 is stored as 2021-03-04.
    EXPECT_EQ(due.find(':'), std::string::npos) << due;
    EXPECT_NE(due.find("2021-03-04"), std::string::npos) << due;
    EXPECT_NE(StoredValue(id, "c_Held").find(':'), std::string::npos);
    // The fraction is stored in full; cutting to a whole number happens only when NumberValue is
    // read back.
    EXPECT_EQ(StoredValue(id, "c_Count"), "2.5");
    EXPECT_EQ(StoredValue(id, "h_TaskStartDate"), "(none)");
}

TEST_F(WriteFormTest, CalendarDefaultsUnlessTheInputSetsThem) {
    auto form = MakeForm("Calendar Page");
    ASSERT_EQ(form->CalendarControlFlag, 1);
    CObArray fields;
    // The field list is still empty here, so the duration of 60 and the date list can only be
    // defaults.
    const DWORD first = InsertPage(*form, fields, "Calendar", "C1");
    ASSERT_NE(first, 0u) << static_cast<const char*>(form->GetErrorMessage());
    EXPECT_EQ(StoredValue(first, "h_CalendarDuration"), "60");
    EXPECT_NE(StoredValue(first, "h_DateTimeList"), "(none)");

    // Same form, second page: the input must win over the default, and the first insert must have
    // left nothing in the form that prevents it.
    Input(fields, "h_CalendarDuration", "h_Number", "30");
    const DWORD second = InsertPage(*form, fields, "Calendar", "C1");
    DeleteAll(fields);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(StoredValue(second, "h_CalendarDuration"), "30");
}

// The insert names Documents and passes its id, yet a page with a parent must neither store that
// id nor appear in the folder. Its place is given by the parent alone.
TEST_F(WriteFormTest, ResponsesAndRevisionsAreNotFiled) {
    struct Case {
        VzPageType type;
        const char* pageType;
    };
    const Case cases[] = {{VZ_PAGE_RESPONSE, "\"h_Response\""},
                          {VZ_PAGE_REVISION, "\"h_Revision\""}};
    const std::string parentUnid = m_builder.GetPageUnid("main.qdb", "p1");
    for (const Case& c : cases) {
        auto form = MakeForm("Page");
        QzDocument parent;
        ASSERT_EQ(m_db.GetDocumentByUNID(parentUnid.c_str(), &parent), 0u);
        CObArray fields;
        const DWORD id = InsertPage(*form, fields, "Documents", DocumentsUnid(), parent, c.type);
        ASSERT_NE(id, 0u) << static_cast<const char*>(form->GetErrorMessage());
        EXPECT_EQ(StoredValue(id, "h_PageType"), c.pageType);
        EXPECT_EQ(StoredValue(id, "h_SetParentUnid"), "\"" + parentUnid + "\"");
        EXPECT_EQ(StoredValue(id, "h_FolderUNID"), "\"\"");
        // The parent is recorded twice: as quoted text in h_SetParentUnid and as the $REF link,
        // which prints as a bare id.
        EXPECT_EQ(StoredValue(id, "$REF"), parentUnid);
        EXPECT_FALSE(Filed("Documents", id));
    }
}

TEST_F(WriteFormTest, FailingItemInTheMiddleLeavesNothingSaved) {
    auto form = MakeForm("Page");
    const std::string before = Dump();
    CObArray fields;
    Input(fields, "h_Name", "h_TextInput", "first");
    // A 300-character item name makes the write fail between two valid columns, so one good item
    // has already been handled when the error occurs.
    Input(fields, std::string(300, 'x').c_str(), "h_TextInput", "too long a name");
    Input(fields, "h_Keywords", "h_TextInput", "last");
    long result = 0;
    // Passes `result` because the returned id 0 would not show that the writer answered -1.
    InsertPage(*form, fields, "Documents", DocumentsUnid(), QzDocument(), VZ_PAGE_MAIN, &result);
    DeleteAll(fields);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(form->GetErrorMessage().IsEmpty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    // Equal dumps mean that neither a partial page nor a folder entry reached the file.
    EXPECT_EQ(Dump(), before);
}

TEST_F(WriteFormTest, MissingFolderViewSaysThePageWasSaved) {
    auto form = MakeForm("Page");
    CObArray fields;
    Input(fields, "h_Name", "h_TextInput", "orphan");
    // Created here and not through InsertPage, which would return 0 after the failure and hide the
    // note id needed at the end.
    QzDocument document = NewDocument();
    CString unid("X");
    CString name("No Such Folder");
    QzDocument none;
    // Saving comes before filing, so -1 here does not mean that nothing was written. A caller that
    // simply repeated the insert would end up with two pages, which is why the message must say
    // so.
    EXPECT_EQ(form->Insert(unid, name, fields, document, none, VZ_PAGE_MAIN), -1);
    DeleteAll(fields);
    EXPECT_NE(form->GetErrorMessage().Find("the page was saved"), -1)
        << static_cast<const char*>(form->GetErrorMessage());
    EXPECT_EQ(StoredValue(document.GetNoteID(), "h_Name"), "\"orphan\"");
}

// Starts each test with a stored Meeting Minutes page named "original" whose count is 2.9, and
// with a handle to it for the updates.
class UpdateFormTest : public WriteFormTest {
protected:
    void SetUp() override {
        // Must run first: it builds the place and opens the database handle that MakeForm and
        // InsertPage use.
        WriteFormTest::SetUp();
        m_form = MakeForm("Meeting Minutes");
        CObArray fields;
        Input(fields, "h_Name", "h_TextInput", "original");
        Input(fields, "c_Count", "h_Number", "2.9");
        m_page = InsertPage(*m_form, fields, "Documents", DocumentsUnid());
        DeleteAll(fields);
        ASSERT_NE(m_page, 0u) << static_cast<const char*>(m_form->GetErrorMessage());
        // Fetches the page again by its id, so the updates start from a handle other than the one
        // Insert filled.
        ASSERT_EQ(m_db.GetDocumentByID(m_page, &m_document), 0u);
    }

    long Update(CObArray& fields, const char* folderName = "Documents", WORD kind = 1) {
        // The id is that of Documents whatever folder name is passed, so a test can vary the name
        // alone.
        CString unid = DocumentsUnid();
        CString name(folderName);
        return m_form->Update(unid, name, fields, m_document, kind);
    }

    std::unique_ptr<CVzForm> m_form;
    DWORD m_page = 0;
    // Update writes to whichever page this refers to; the filing test points it at a new page for
    // each case.
    QzDocument m_document;
};

TEST_F(UpdateFormTest, UpdateWritesKeepsAuthorsFlagsAndNeverCreated) {
    CObArray fields;
    Input(fields, "h_Name", "h_TextInput", "changed");
    // Overwrites authors through a name column, where the danger is that the item falls back to
    // the flags of ordinary text.
    Input(fields, "h_Authors", "h_NamePopup", "CN=Ann");
    Input(fields, "$CREATION_DATE", "h_DateControl")->SetInternalName("@Created");
    // Index 2 is the creation date column added just above. It gets a real date, so its absence
    // from the note is not due to an empty value.
    static_cast<CVzField*>(fields[2])->DateValue = QzDatetime("01/02/2020 10:00:00");
    ASSERT_EQ(Update(fields), 0) << static_cast<const char*>(m_form->GetErrorMessage());
    DeleteAll(fields);
    const QzNoteData note = Stored(m_page);
    EXPECT_EQ(StoredValue(m_page, "h_Name"), "\"changed\"");
    ASSERT_NE(note.GetItem("h_Authors"), nullptr);
    EXPECT_EQ(note.GetItem("h_Authors")->flags, 104u);
    EXPECT_EQ(StoredValue(m_page, "h_Authors"), "\"CN=Ann\"");
    EXPECT_EQ(note.GetItem("@Created"), nullptr);
}

TEST_F(UpdateFormTest, FilingFollowsKindAndFolder) {
    struct Case {
        const char* folder;
        WORD kind;
        bool filed;
    };
    // Only kind 1 in Documents is filed. Kinds 4 and 8 are not, nor is 12, which is 4 + 8. The
    // Tasks case passes the Documents id as well, so it is the folder name that keeps the page
    // out.
    const Case cases[] = {
        {"Documents", 1, true},   {"Documents", 4, false}, {"Documents", 8, false},
        {"Documents", 12, false}, {"Tasks", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.kind));
        // A page outside every folder, with a change not yet saved that
        // shows whether the update saved.
        CObArray fields;
        // Inserted under Index, which does no filing, so an entry in Documents afterwards can only
        // come from the update.
        const DWORD id = InsertPage(*m_form, fields, "Index", "Index");
        ASSERT_NE(id, 0u);
        ASSERT_EQ(m_db.GetDocumentByID(id, &m_document), 0u);
        ASSERT_EQ(m_document.Open(0), 0u);
        ASSERT_EQ(m_document.CreateItem("c_Marker", QzText("m"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
        Input(fields, "h_Name", "h_TextInput", "x")->NullValueFlag = 1; // only null fields
        // With only null fields there is no value to write, yet the update must still save the
        // document and do the filing.
        ASSERT_EQ(Update(fields, c.folder, c.kind), 0)
            << static_cast<const char*>(m_form->GetErrorMessage());
        DeleteAll(fields);
        EXPECT_EQ(StoredValue(id, "c_Marker"), "\"m\"");
        EXPECT_EQ(StoredValue(id, "h_Name"), "\"\"");
        EXPECT_EQ(Filed("Documents", id), c.filed);
    }
}

TEST_F(UpdateFormTest, FailingItemInTheMiddleLeavesThePageAsItWas) {
    const std::string before = Dump();
    CObArray fields;
    Input(fields, "h_Name", "h_TextInput", "half");
    Input(fields, std::string(300, 'y').c_str(), "h_TextInput", "too long a name");
    Input(fields, "c_Topic", "h_TextInput", "never");
    // Update works on a page that already exists, so a failure must undo the name already changed
    // as well as stop the save.
    EXPECT_EQ(Update(fields), -1);
    DeleteAll(fields);
    EXPECT_FALSE(m_form->GetErrorMessage().IsEmpty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    EXPECT_EQ(Dump(), before);
    // The caller's handle holds the stored page, not the half-written one.
    QzText name;
    // The name column comes before the failing one, so reading "original" and not "half" shows
    // that the handle was put back.
    ASSERT_EQ(m_document.GetItemValue("h_Name", &name), 0u);
    EXPECT_STREQ(name.GetText(0), "original");
    // This column comes after the failing one and must never have been reached.
    EXPECT_FALSE(m_document.HasItem("c_Topic"));
}

TEST_F(UpdateFormTest, ReturnedValuesTruncateNumbersAndReadTimes) {
    struct Case {
        const char* value;
        int expected;
    };
    // -2.9 must give -2: the fraction is cut off towards zero, whereas rounding down would give
    // -3.
    const Case cases[] = {{"2.9", 2}, {"-2.9", -2}, {"7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CObArray fields;
        Input(fields, "c_Count", "h_Number", c.value);
        ASSERT_EQ(Update(fields), 0);
        // The read columns join the one just written, so index 0 is the count and 1 to 3 are
        // created, modified and name.
        Input(fields, "created", "h_DocCreated")->SetInternalName("@Created");
        Input(fields, "modified", "h_DocModified")->SetInternalName("@Modified");
        Input(fields, "h_Name", "h_TextInput");
        CString unid;
        ASSERT_EQ(m_form->GetTSFieldValues(unid, fields, m_document), 0);
        auto at = [&](int i) { return static_cast<CVzField*>(fields[i]); };
        EXPECT_EQ(at(0)->NumberValue, c.expected);
        // Both times must equal the document's own creation and modification times, not a value
        // supplied by a column.
        EXPECT_EQ(at(1)->DateValue, m_document.GetCreated());
        EXPECT_EQ(at(2)->DateValue, m_document.GetLastModified());
        EXPECT_STREQ(at(3)->TextValue.GetText(), "original");
        DeleteAll(fields);
    }
}

// Two rows written one after the other, the second page lacking an item the
// first had: the values of both are read, whatever mode the writes left on.
TEST_F(UpdateFormTest, SecondRowLackingAnItemStillReadsBack) {
    // Declared outside the block so that the page outlives the form that inserted it.
    QzDocument second;
    {
        CObArray none;
        auto form = MakeForm("Meeting Minutes");
        second = NewDocument();
        CString unid = DocumentsUnid();
        CString name("Documents");
        QzDocument parent;
        ASSERT_EQ(form->Insert(unid, name, none, second, parent, VZ_PAGE_MAIN), 0);
        // Insert always gives a page a default h_Name, so the item has to be removed and the page
        // saved again to get one that really lacks it.
        ASSERT_EQ(second.DeleteItem("h_Name"), 0u); // a page written by someone else
        ASSERT_EQ(second.Save(0), 0u);
    }
    QzDocument rows[] = {m_document, second};
    const char* const names[] = {"original", ""};
    // Row 0 replaces the original 2.9 with 5; row 1 never receives a count, and a missing number
    // must read as 0.
    const int counts[] = {5, 0};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        CObArray fields;
        Input(fields, "c_Topic", "h_TextInput", "agenda");
        CString unid = DocumentsUnid();
        CString folder("Documents");
        if (row == 0) {
            Input(fields, "c_Count", "h_Number", "5");
        }
        ASSERT_EQ(m_form->Update(unid, folder, fields, rows[row], 1), 0)
            << static_cast<const char*>(m_form->GetErrorMessage());
        DeleteAll(fields);
        // This is the state that matters: with the mode at 1, looking up a missing item could
        // throw, and the read below must still return 0.
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1);
        Input(fields, "h_Name", "h_TextInput");
        Input(fields, "c_Count", "h_Number");
        // Preset to a date on purpose. No write here supplies c_Held, so the read has to clear the
        // column instead of leaving the old date to pass for the page's value.
        Input(fields, "c_Held", "h_DateControl")->DateValue = QzDatetime("01/02/2020");
        ASSERT_EQ(m_form->GetTSFieldValues(unid, fields, rows[row]), 0)
            << static_cast<const char*>(m_form->GetErrorMessage());
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1); // the caller's mode is back
        EXPECT_STREQ(static_cast<CVzField*>(fields[0])->TextValue.GetText(), names[row]);
        EXPECT_EQ(static_cast<CVzField*>(fields[1])->NumberValue, counts[row]);
        EXPECT_TRUE(static_cast<CVzField*>(fields[2])->DateValue.IsEmpty());
        DeleteAll(fields);
    }
}

} // namespace

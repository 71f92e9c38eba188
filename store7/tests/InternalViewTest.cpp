// Internal views: the view note's name, selection, column formats and
// collation as the client reads them back, replacement of an earlier view,
// pseudo-column rewriting and the error texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IVzFolder.h"
#include "InternalView.h"
#include "QzDocument.h"
#include "QzItemCodec.h"
#include "StoreClient.h"
#include "StoreFixture.h"
#include "Tessaly.h"
#include "VXField.h"
#include "nSCRIVA.h"

namespace {

// Creates views through CTessaly::CreateViewOnTable, then reads the stored view note back byte by
// byte and walks the view as a client would. The place below supplies one form, one discussion
// folder and three pages whose titles differ in the case of their first letter. A typical test
// fills m_columns, calls Create and looks the view up by the name it returns. The column objects
// are shared with that call, which may rewrite their field names, and the fixture owns and frees
// them.
const char* const kPlace = R"(place alpha
  version 7
form "Page"
folder Discussion
  system h_Discussion
  style 5
page p1
  form Page
  folder Discussion
  title "Banana"
page p2
  form Page
  folder Discussion
  title "apple"
page p3
  form Page
  folder Discussion
  title "Cherry"
)";

// Reads a 16-bit value, low byte first: the bytes 56 43 give 0x4356. The casts through unsigned
// char keep bytes of 0x80 and above from being sign-extended. There is no bounds check, so the
// size must be checked beforehand.
unsigned Word(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// sortOrder is 1 for ascending, 2 for descending and 0 for neither.
struct Column {
    const char* name;
    int sortOrder;
    int nativeType;
    int sqlType;
};

class InternalViewTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Build(kPlace);
        m_place = std::make_unique<CTessaly>(m_session.get(), "alpha\\main.qdb", kServer,
                                             "main.qdb", "tessaly");
        // A failed ASSERT in SetUp keeps the test body from running on a place that did not open.
        ASSERT_EQ(m_place->OpenDatabase(), 1);
        ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    }
    void TearDown() override {
        for (int i = 0; i < m_columns.GetSize(); ++i) {
            delete m_columns[i];
        }
        m_columns.RemoveAll();
        // The place was given a raw pointer to the fixture's session, so it goes before the
        // fixture's own teardown.
        m_place.reset();
        StoreFixture::TearDown();
    }

    // Returns the first folder with that name, or nullptr if there is none. The folder stays in
    // the place's FolderArray, so callers must not delete it.
    IVzFolder* Folder(const char* name) {
        for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<IVzFolder*>(m_place->FolderArray[i]);
            if (folder->GetDisplayName() == name) {
                return folder;
            }
        }
        return nullptr;
    }

    // Appends without clearing, so a test that wants a fresh set must delete and remove the
    // earlier columns itself.
    void AddColumns(const std::vector<Column>& columns) {
        for (const Column& c : columns) {
            tagVXFieldInfo info;
            info.m_name = c.name;
            info.m_sortOrder = static_cast<std::int16_t>(c.sortOrder);
            info.m_nativeDataType = c.nativeType;
            info.m_sqlType = static_cast<std::int16_t>(c.sqlType);
            info.m_decimalDigits = 2;
            m_columns.Add(new CVXField(nullptr, info));
        }
    }

    // Hands on the result, 0 for success and -1 for failure, and fills viewName. The folder's name
    // and the folder object are separate arguments, since an access-control view is created with a
    // name but no folder.
    long Create(const char* folderName, const char* formName, IVzFolder* folder,
                CString& viewName) {
        CString display = formName;
        CString internal = m_builder.GetFormSystemName("main.qdb", formName).c_str();
        CString folderText = folderName;
        return m_place->CreateViewOnTable(display, internal, folderText, folder, m_columns,
                                          viewName);
    }

    // The value bytes (without the type word) of an item of view `name`.
    std::string Item(DWORD db, const char* name, const char* item) {
        ScvNoteId id = 0;
        // EXPECT is used because ASSERT works just in functions that return void; after a failed
        // look-up the code runs on with id 0.
        EXPECT_EQ(ScvFindDesignNote(db, name, 8, &id), 0);
        ScvNote note = 0;
        EXPECT_EQ(ScvNoteOpenById(db, id, 0, &note), 0);
        ScvBlock value;
        DWORD length = 0;
        WORD type = 0;
        std::string bytes;
        // A missing item yields an empty string, so callers check the size before indexing.
        if (ScvItemFind(note, item, static_cast<WORD>(strlen(item)), nullptr, &type, &value,
                        &length) == 0) {
            const char* data = static_cast<const char*>(ScvBlockLock(value));
            bytes.assign(data + 2, length - 2);
        }
        ScvNoteClose(note);
        return bytes;
    }

    DWORD PlaceDb() {
        DWORD db = 0;
        EXPECT_EQ(m_place->GetDBHandle(db), 1);
        return db;
    }

    std::unique_ptr<CTessaly> m_place;
    CObArray m_columns; // owns its fields
};

// "All" drops the h_Form term, and the rows for the folder Index drop the h_FolderUNID term.
// Members and Groups pick pages by h_Type instead, and $ZQ_DBACL asks for h_PageUI alone.
TEST(InternalViewSelectionTest, RulesPickTheTablesPages) {
    struct Case {
        const char* form;
        const char* folderName;
        const char* folderId;
        const char* expected;
    };
    const Case cases[] = {
        {"All", "Documents", "U1",
         "SELECT Form =\"h_PageUI\"| @AllDescendants & h_Type = \"0\" & h_FolderUNID = \"U1\""},
        {"All", "Index", "Index", "SELECT Form =\"h_PageUI\"| @AllDescendants & h_Type = \"0\""},
        {"Page", "Documents", "U1",
         "SELECT Form =\"h_PageUI\" & h_Form = \"I\"| @AllDescendants & h_Type = \"0\" & "
         "h_FolderUNID = \"U1\""},
        {"Page", "Index", "Room Index",
         "SELECT Form =\"h_PageUI\" & h_Form = \"I\"| @AllDescendants & h_Type = \"0\""},
        {"Members", "TessalyACL", "ACL", "SELECT Form =\"h_PageUI\" & h_Type = \"h_Member\""},
        {"Groups", "TessalyACL", "ACL", "SELECT Form =\"h_PageUI\" & h_Type = \"h_Group\""},
        {"$ZQ_DBACL", "TessalyACL", "ACL", "SELECT Form =\"h_PageUI\""},
        // Ids are the place's own, yet they are written as text constants.
        {"Page", "Documents", "U\"1\\",
         "SELECT Form =\"h_PageUI\" & h_Form = \"I\"| @AllDescendants & h_Type = \"0\" & "
         "h_FolderUNID = \"U\\\"1\\\\\""},
    };
    // In the last row the quote and the backslash of the id each gain a backslash; otherwise the
    // quote would end the text constant early.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_STREQ(CInternalView::BuildSelection(c.form, "I", c.folderName, c.folderId),
                     c.expected);
    }
}

TEST_F(InternalViewTest, AscendingNameColumnGivesTheDocumentedBytes) {
    AddColumns({{"h_Name", 1, 0, 12}});
    CString viewName;
    ASSERT_EQ(Create("Discussion", "Page", Folder("Discussion"), viewName), 0)
        << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(viewName, "($VXDiscussion_Page1)");

    const DWORD db = PlaceDb();
    EXPECT_EQ(Item(db, viewName, "$TITLE"), "($VXDiscussion_Page1)");
    // The value is a 10-byte header, a 32-byte record for each column, the column texts and a
    // 38-byte trailer. With one column the texts start at 10 + 32 = 42.
    const std::string format = Item(db, viewName, "$ViewFormat");
    ASSERT_GE(format.size(), 10u + 32u + 38u);
    EXPECT_EQ(format[0], 1);
    EXPECT_EQ(Word(format, 2), 1u);
    EXPECT_EQ(Word(format, 6), 10u);
    const std::string record = format.substr(10, 32);
    EXPECT_EQ(Word(record, 0), 0x4356u);
    EXPECT_EQ(Word(record, 2), 1u);
    EXPECT_EQ(Word(record, 4), 6u);
    EXPECT_EQ(Word(record, 6), 6u);
    EXPECT_EQ(Word(record, 12), 20u);
    EXPECT_EQ(Word(record, 14), 0x0001u);
    EXPECT_EQ(Word(record, 16), 0x0A00u);
    EXPECT_EQ(Word(record, 28), 0x500u);
    EXPECT_EQ(Word(record, 30), 0x2000u);
    // The formula's length is taken from the record, so the total can be checked exactly: header,
    // record, two copies of h_Name at six bytes each, formula and trailer.
    const unsigned formulaLength = Word(record, 8);
    EXPECT_EQ(format.size(), 10u + 32u + 6u + 6u + formulaLength + 38u);
    EXPECT_EQ(format.substr(42, 12), "h_Nameh_Name");
    // Cut from the end, because the formula in front of it varies in length.
    const std::string trailer = format.substr(format.size() - 38);
    EXPECT_EQ(Word(trailer, 0), 38u);
    EXPECT_EQ(Word(trailer, 2), 1u);
    EXPECT_EQ(Word(trailer, 6), 0x0101u);
    EXPECT_EQ(Word(trailer, 8), 0x0A00u);
    EXPECT_EQ(Word(trailer, 10), 0x0001u);
    EXPECT_EQ(Word(trailer, 12), 0x0A00u);

    const std::string collation = Item(db, viewName, "$Collation");
    // Six bytes of header, seven for the column and then its text make 19, which the first word
    // repeats. The column's part holds the direction at 6, the text's offset at 9 and its length
    // at 11.
    ASSERT_EQ(collation.size(), 6u + 7u + 6u);
    EXPECT_EQ(Word(collation, 0), 19u);
    EXPECT_EQ(Word(collation, 2), 1u);
    EXPECT_EQ(collation[5], 0x44);
    EXPECT_EQ(collation[6], 0);
    EXPECT_EQ(collation[7], 0x66);
    EXPECT_EQ(Word(collation, 9), 0u);
    EXPECT_EQ(Word(collation, 11), 6u);
    EXPECT_EQ(collation.substr(13), "h_Name");

    // The client reads the view: the folder's pages of the form, by name.
    QzDatabase database = OpenRaw("tessaly\\alpha\\main.qdb");
    std::vector<std::string> names;
    ASSERT_EQ(VzWalkView(database, viewName,
                         [&](QzDocument& document) {
                             CString name;
                             VzFirstText(document, "h_Name", name);
                             names.emplace_back(name);
                         }),
              1);
    // By byte value "apple" would come last, since capitals precede small letters in ASCII; this
    // order shows that the view sorts without regard to case.
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Cherry"}));
    database.Close();
}

// Creating the same view twice must not leave a second one behind, so the test checks both the
// repeated name and the absence of number 2.
TEST_F(InternalViewTest, SecondCreationReplacesTheFirstUnderNumberOne) {
    AddColumns({{"h_Name", 1, 0, 12}});
    CString first;
    CString second;
    ASSERT_EQ(Create("Discussion", "Page", Folder("Discussion"), first), 0);
    ASSERT_EQ(Create("Discussion", "Page", Folder("Discussion"), second), 0);
    EXPECT_STREQ(second, "($VXDiscussion_Page1)");
    ScvNoteId id = 0;
    EXPECT_EQ(ScvFindDesignNote(PlaceDb(), "($VXDiscussion_Page2)", 8, &id),
              SCV_ERR_NO_DESIGN_NOTE);
}

TEST_F(InternalViewTest, ColumnKindsSetFlagsTypesAndCollation) {
    // The columns are descending, unsorted and ascending in that order; their records start at 10,
    // 42 and 74.
    AddColumns({{"$Modified", 2, 2, 11}, {"h_Name", 0, 0, 12}, {"Price", 1, 1, 8}});
    CString viewName;
    ASSERT_EQ(Create("Discussion", "Page", Folder("Discussion"), viewName), 0)
        << static_cast<const char*>(m_place->GetErrorMessage());
    const DWORD db = PlaceDb();
    const std::string format = Item(db, viewName, "$ViewFormat");
    ASSERT_GE(format.size(), 10u + 3 * 32u);
    const std::string descending = format.substr(10, 32);
    EXPECT_EQ(Word(descending, 2), 5u);
    EXPECT_EQ(Word(descending, 28), 0x400u);
    EXPECT_EQ(descending[27], 2);
    EXPECT_EQ(Word(descending, 4), 9u); // "@Modified"
    const std::string neither = format.substr(42, 32);
    EXPECT_EQ(Word(neither, 2), 0u);
    EXPECT_EQ(Word(neither, 28), 0x500u);
    const std::string number = format.substr(74, 32);
    EXPECT_EQ(Word(number, 28), 0x300u);
    EXPECT_EQ(number[20], 2);

    const std::string collation = Item(db, viewName, "$Collation");
    // Three descriptors of seven bytes put the directions at 6, 13 and 20 and the texts at 6 + 21
    // = 27. The second text follows the nine characters of "@Modified", hence its offset 9. The
    // unsorted column still takes part in the collation, with the same direction byte as a
    // descending one.
    ASSERT_EQ(collation.size(), 6u + 3 * 7u + 9u + 6u + 5u);
    EXPECT_EQ(collation[6], 1);         // descending
    EXPECT_EQ(collation[13], 1);        // neither
    EXPECT_EQ(collation[20], 0);        // ascending
    EXPECT_EQ(Word(collation, 16), 9u); // offset of "h_Name"
    EXPECT_EQ(collation.substr(27), "@Modifiedh_NamePrice");
    // The caller's column carries the formula the view sorts by.
    EXPECT_STREQ(static_cast<CVXField*>(m_columns[0])->GetFieldName(), "@Modified");
}

TEST_F(InternalViewTest, PseudoColumnsAreRewrittenWhateverTheirCase) {
    // The odd case is deliberate: the match ignores it, and the formula brings its own spelling,
    // so COMPUTED_KEY turns into a formula on Computed_Key.
    AddColumns({{"unid", 1, 0, 12}, {"$zq_dbfilename", 1, 0, 12}, {"COMPUTED_KEY", 1, 0, 12}});
    CString viewName;
    ASSERT_EQ(Create("Discussion", "Page", Folder("Discussion"), viewName), 0)
        << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(static_cast<CVXField*>(m_columns[0])->GetFieldName(), "@Text(@DocumentUniqueID)");
    EXPECT_STREQ(static_cast<CVXField*>(m_columns[1])->GetFieldName(),
                 "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)");
    EXPECT_STREQ(static_cast<CVXField*>(m_columns[2])->GetFieldName(),
                 "@GetField(\"Computed_Key\")+@Text(@DocumentUniqueID)");
}

TEST_F(InternalViewTest, AccessControlViewsGoToTheContactsDatabase) {
    AddColumns({{"h_Name", 1, 0, 12}});
    CString viewName;
    // No folder object is passed; the view is placed by the names alone.
    ASSERT_EQ(Create("TessalyACL", "$ZQ_DBACL", nullptr, viewName), 0)
        << static_cast<const char*>(m_place->GetErrorMessage());
    EXPECT_STREQ(viewName, "($VXTessalyACL_$ZQ_DBACL1)");
    DWORD contacts = 0;
    ASSERT_EQ(m_place->GetContactDBHandle(contacts), 1);
    ScvNoteId id = 0;
    EXPECT_EQ(ScvFindDesignNote(contacts, viewName, 8, &id), 0);
    // Looking in the place as well rules out a view written to both databases.
    EXPECT_EQ(ScvFindDesignNote(PlaceDb(), viewName, 8, &id), SCV_ERR_NO_DESIGN_NOTE);
}

// The first column is a formula that breaks off, the second has 300 characters against a limit of
// 255. Either way the result is -1 and the place holds the composed text.
TEST_F(InternalViewTest, FailuresComposeThePlacesErrorText) {
    struct Case {
        const char* column;
        const char* contains;
    };
    // Must outlive cases, which keeps just the pointer from c_str().
    const std::string tooLong(300, 'x');
    const Case cases[] = {
        {"@Left(h_Name;", ". Unable to create internal view.Error in formula line <1>; col <"},
        {tooLong.c_str(), "Unable to create internal view. A column text is longer than 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Without this the bad column of the first round would still be in the list during the
        // second.
        for (int i = 0; i < m_columns.GetSize(); ++i) {
            delete m_columns[i];
        }
        m_columns.RemoveAll();
        AddColumns({{c.column, 1, 0, 12}});
        CString viewName;
        EXPECT_EQ(Create("Discussion", "Page", Folder("Discussion"), viewName), -1);
        const std::string text(m_place->GetErrorMessage());
        // With position 0, rfind can match just at the start, so this is a test for a prefix.
        EXPECT_EQ(text.rfind("[Tessaly, Database][Tessaly] ", 0), 0u) << text;
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        ScvNoteId id = 0;
        EXPECT_EQ(ScvFindDesignNote(PlaceDb(), viewName, 8, &id), SCV_ERR_NO_DESIGN_NOTE);
    }
}

// OpenDatabase is never called on this place, so creation returns -1 and leaves the earlier text
// alone; a -1 does not by itself mean that a new message was set.
TEST_F(InternalViewTest, ClosedPlaceFailsAndKeepsItsText) {
    AddColumns({{"h_Name", 1, 0, 12}});
    CTessaly closed(m_session.get(), "alpha\\main.qdb", kServer, "main.qdb", "tessaly");
    closed.SetErrorMessage("earlier");
    CString display = "Page";
    CString internal = "c_Page";
    CString folderName = "Discussion";
    CString viewName;
    EXPECT_EQ(closed.CreateViewOnTable(display, internal, folderName, nullptr, m_columns, viewName),
              -1);
    EXPECT_STREQ(closed.GetErrorMessage(), "earlier");
}

} // namespace

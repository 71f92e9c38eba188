// Folders of a place: the folder collection with filing ids and kinds, the
// folder look-ups, the current folder, a folder's forms, sub-rooms and pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QzDocument.h"
#include "StoreFixture.h"
#include "Tessaly.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzPage.h"
#include "VzStoreHelpers.h"

namespace {

// Discussion and Library are expected under these two fixed ids, whereas folders with a view of
// their own get an id from the builder. The tests use them both as expected values and as look-up
// keys.
const char* const kDiscussionUnid = "54ABCBBAEEB9929805256708001671F3";
const char* const kLibraryUnid = "CD0EF97D625305B90525670800167213";

// The order of the folders matters, because the tests address them by position from 0: Documents
// is 0, Slides 3, Plain 4, Nameless 5 and " Design Notes " 9. Insert new folders at the end.
// Drafts and Archive are there to be left out: neither appears in the expected collection.
const char* const kFolders = R"(place alpha
  version 7
form "Page"
form "Meeting Minutes"
form "Issue"
folder Documents
folder Discussion
  system h_Discussion
folder Library
  system h_Library
  style 3
folder Slides
  style 4
folder Plain
folder Nameless
folder Tasks
  system h_TaskList
  style h_Task
folder Calendar
  system h_Calendar
  style h_Calendar
folder Members
  style h_Members
folder " Design Notes "
  label designnotes
  style 7
folder Drafts
  unpublished
folder Archive
  nosystem
page p1
  form Page
  folder Documents
page p2
  form "Meeting Minutes"
  folder Documents
page p3
  form "Meeting Minutes"
  folder Documents
page p4
  form Page
  folder Documents
)";

TEST(FolderStyleTest, StyleGivesTheFolderKind) {
    struct Case {
        const char* style;
        VzFolderType type;
    };
    // The style must match as a whole, with the same case and without blanks. "h_task", " 5" and
    // "h_TaskList" come close to a known style and still fall back to the standard list, as do the
    // empty text and "2". No style is rejected with an error.
    const Case cases[] = {
        {"1", VZ_FOLDER_STANDARD_LIST},
        {"3", VZ_FOLDER_HEAD_OR_SLIDE_3},
        {"4", VZ_FOLDER_HEAD_OR_SLIDE_4},
        {"5", VZ_FOLDER_RESPONSE_LIST},
        {"7", VZ_FOLDER_ORDERED_LIST},
        {"h_Calendar", VZ_FOLDER_CALENDAR},
        {"h_Task", VZ_FOLDER_TASK},
        {"h_Index", VZ_FOLDER_INDEX},
        {"h_Members", VZ_FOLDER_HEAD_OR_SLIDE_3},
        {"h_Tailor", VZ_FOLDER_HEAD_OR_SLIDE_3},
        {"", VZ_FOLDER_STANDARD_LIST},
        {"2", VZ_FOLDER_STANDARD_LIST},
        {"h_task", VZ_FOLDER_STANDARD_LIST},
        {" 5", VZ_FOLDER_STANDARD_LIST},
        {"h_TaskList", VZ_FOLDER_STANDARD_LIST},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFolderTypeFromStyle(c.style), c.type) << '"' << c.style << '"';
    }
}

class FolderCollectionTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Build(kFolders);
        // Two folder documents lose an item after they were written.
        QzDatabase database = OpenRaw("tessaly\\alpha\\main.qdb");
        // These two calls use the document's id, not the view id used in the expectations further
        // down. The removal happens before the place object is created, so the place sees the
        // items as missing from the start.
        RemoveItem(database, 4, "h_FolderStyle"); // Plain, after Slides of style 4
        RemoveItem(database, 5, "h_Name");        // Nameless
        database.Close();
        m_place = std::make_unique<CTessaly>(m_session.get(), "alpha\\main.qdb", kServer,
                                             "main.qdb", "tessaly");
    }
    // The place was given the session as a bare pointer, so it has to be destroyed before the base
    // class takes its own parts down.
    void TearDown() override {
        m_place.reset();
        StoreFixture::TearDown();
    }

    void RemoveItem(QzDatabase& database, std::size_t folder, const char* item) {
        QzDocument document;
        const std::string unid = m_builder.GetFolderDocumentUnid("main.qdb", folder);
        ASSERT_EQ(database.GetDocumentByUNID(unid.c_str(), &document), 0u);
        ASSERT_EQ(document.Open(0), 0u);
        ASSERT_EQ(document.DeleteItem(item), 0u);
        ASSERT_EQ(document.Save(0), 0u);
    }

    // Works on a built collection, so BuildFolderCollection has to come first. The positions here
    // are those of the collection and not of kFolders: the access folder takes place 0, which puts
    // Slides at 4 here but at 3 in the text.
    CVzFolder* FolderAt(int i) { return static_cast<CVzFolder*>(m_place->FolderArray[i]); }

    std::unique_ptr<CTessaly> m_place;
};

TEST_F(FolderCollectionTest, AccessFolderFirstThenViewFoldersThenTaskAndCalendar) {
    ASSERT_EQ(m_place->BuildFolderCollection(), 1)
        << static_cast<const char*>(m_place->GetErrorMessage());
    // The contacts database was already open: its message stays behind.
    EXPECT_STREQ(m_place->GetErrorMessage(), "Database already opened");

    struct Expected {
        const char* display;
        const char* internal;
        std::string folderUnid;
        VzFolderType type;
    };
    const auto unid = [this](std::size_t i) { return m_builder.GetFolderUnid("main.qdb", i); };
    // An empty internal name stands for "h_" followed by the folder id. Library carries style 3
    // and is still a standard list, and Discussion has no style but is a response list, so for
    // these two the system name outweighs the style. Tasks and Calendar stand at the end, although
    // Members and " Design Notes " follow them in the text, and they have no folder id.
    const std::vector<Expected> expected = {
        {"TessalyACL", "h_TessalyACL", "TessalyACL", VZ_FOLDER_STANDARD_LIST},
        {"Documents", "", unid(0), VZ_FOLDER_STANDARD_LIST},
        {"Discussion", "h_Discussion", kDiscussionUnid, VZ_FOLDER_RESPONSE_LIST},
        {"Library", "h_Library", kLibraryUnid, VZ_FOLDER_STANDARD_LIST},
        {"Slides", "", unid(3), VZ_FOLDER_HEAD_OR_SLIDE_4},
        {"Plain", "", unid(4), VZ_FOLDER_STANDARD_LIST}, // no style: not Slides' kind
        {"", "", unid(5), VZ_FOLDER_STANDARD_LIST},      // no name: not Plain's name
        {"Members", "", unid(8), VZ_FOLDER_HEAD_OR_SLIDE_3},
        {" Design Notes ", "", unid(9), VZ_FOLDER_ORDERED_LIST},
        {"Tasks", "h_TaskList", "", VZ_FOLDER_TASK},
        {"Calendar", "h_Calendar", "", VZ_FOLDER_CALENDAR},
    };
    // An ASSERT, since the loop below reads as many entries as the table has and would run past
    // the end of a shorter collection.
    ASSERT_EQ(m_place->FolderArray.GetSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(m_place->GetTotalFolder(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        CVzFolder* folder = FolderAt(static_cast<int>(i));
        EXPECT_STREQ(folder->GetDisplayName(), expected[i].display);
        if (expected[i].internal[0] != '\0') {
            EXPECT_STREQ(folder->GetInternalName(), expected[i].internal);
        } else {
            // A folder of its own view is filed by the view's id.
            EXPECT_EQ(std::string(folder->GetInternalName()), "h_" + expected[i].folderUnid);
        }
        EXPECT_EQ(std::string(folder->FolderUNID), expected[i].folderUnid);
        EXPECT_EQ(folder->VzFolderType, expected[i].type);
        // The access folder is the one entry without a parent, so code that climbs from a folder
        // to its place has to expect null.
        EXPECT_EQ(folder->GetParent(), i == 0 ? nullptr : m_place.get());
    }
    // The access-control folder shares the place's group records.
    EXPECT_EQ(FolderAt(0)->GetGroupRecords().GetSize(), m_place->GetGroupRecords().GetSize());
}

TEST_F(FolderCollectionTest, MissingFolderAndRoomViewsAreNoError) {
    // The views are dropped before anything is built. The three folders that remain do not depend
    // on h_Folders, so they show which entries the collection adds by itself.
    DropView("tessaly\\alpha\\main.qdb", "h_Folders");
    DropView("tessaly\\alpha\\main.qdb", "h_AreaView");
    ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    ASSERT_EQ(m_place->FolderArray.GetSize(), 3); // the access folder, tasks and calendar
    EXPECT_STREQ(FolderAt(0)->GetDisplayName(), "TessalyACL");
    EXPECT_STREQ(FolderAt(1)->GetDisplayName(), "Tasks");
    EXPECT_STREQ(FolderAt(2)->GetDisplayName(), "Calendar");
    EXPECT_EQ(m_place->GetSubRooms(1), 1);
    EXPECT_EQ(m_place->GetTotalSubRoom(), 0u);
    // A folder that is not found leaves the output text as it was. The caller has to go by the
    // return value, because an old name may still be in the variable.
    CString systemName("kept");
    EXPECT_EQ(m_place->PingFolder("Documents", systemName), 0);
    EXPECT_STREQ(systemName, "kept");
}

TEST_F(FolderCollectionTest, FolderNameOfAPageKey) {
    ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    const std::string documents = m_builder.GetFolderUnid("main.qdb", 0);
    struct Case {
        std::string key;
        const char* display;
    };
    // A key may be a system name, a bare folder id, or "h_" plus that id, and Documents is reached
    // by both of the last two. Unlike PingFolder, this look-up clears the output when nothing
    // matches: "stale" becomes empty for "h_Unknown" and for the empty key.
    const Case cases[] = {
        {"h_TaskList", "Tasks"},
        {"h_Calendar", "Calendar"},
        {kDiscussionUnid, "Discussion"},
        {kLibraryUnid, "Library"},
        {"h_Library", "Library"},
        {"h_" + documents, "Documents"},
        {documents, "Documents"},
        {"h_TessalyACL", "TessalyACL"},
        {"h_Unknown", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        CString display("stale");
        m_place->GetFolderName(c.key.c_str(), display);
        EXPECT_STREQ(display, c.display) << c.key;
    }
}

TEST_F(FolderCollectionTest, PingFolderAndTheCurrentFolder) {
    CString systemName("unchanged");
    // The empty name counts as found, yet no system name is delivered, so the result 1 alone does
    // not mean that the output was filled. The folder collection is not built in this test: these
    // look-ups work without it.
    EXPECT_EQ(m_place->PingFolder("", systemName), 1);
    EXPECT_STREQ(systemName, "unchanged");
    // Blanks around the stored name, other case, and a path after a backslash.
    EXPECT_EQ(m_place->PingFolder("design NOTES\\2008\\March", systemName), 1);
    EXPECT_EQ(std::string(systemName), "h_" + m_builder.GetFolderUnid("main.qdb", 9));
    EXPECT_EQ(m_place->PingFolder("Nowhere", systemName), 0);

    CVzFolder* folder = nullptr;
    // The look-up uses the part before the backslash, while the folder keeps the full text as its
    // display name. The internal name is that of Library alone.
    ASSERT_EQ(m_place->OpenFolder("Library\\old", folder), 1);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->GetDisplayName(), "Library\\old");
    EXPECT_STREQ(folder->GetInternalName(), "h_Library");
    EXPECT_EQ(folder->VzFolderType, VZ_FOLDER_STANDARD_LIST);
    CVzFolder* second = nullptr;
    // A place has one current folder at a time. A second open is refused and leaves the pointer
    // null until CloseFolder has been called, and closing twice is no error.
    EXPECT_EQ(m_place->OpenFolder("Documents", second), 0);
    EXPECT_STREQ(m_place->GetErrorMessage(), "Folder already opened");
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(m_place->CloseFolder(), 1);
    EXPECT_EQ(m_place->CloseFolder(), 1);
    ASSERT_EQ(m_place->OpenFolder("Documents", second), 1);
    EXPECT_EQ(m_place->OpenFolder("Nowhere", folder), 0);
    // The place is destroyed with its folder still open: LeakSanitizer shows
    // whether the place deletes it.
}

TEST_F(FolderCollectionTest, FormsOfAFolderAndOfTheAccessFolder) {
    ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    CVzFolder* acl = FolderAt(0);
    ASSERT_EQ(acl->BuildFormCollection(), 1);
    CString name("kept");
    EXPECT_EQ(acl->GetTotalForm(), 2u);
    EXPECT_EQ(acl->GetFormDisplayName(0, name), 1);
    EXPECT_STREQ(name, "Members");
    EXPECT_EQ(acl->GetFormDisplayName(1, name), 1);
    EXPECT_STREQ(name, "Groups");
    // Past the last form the two getters differ. The display name is cleared, whereas a refused
    // internal name keeps the old text. The forms of the access folder have a display name but no
    // internal name, so position 0 already gives 0 there.
    EXPECT_EQ(acl->GetFormDisplayName(2, name), 0);
    EXPECT_STREQ(name, "");
    name = "kept";
    EXPECT_EQ(acl->GetFormInternalName(0, name), 0);
    EXPECT_STREQ(name, "kept");

    CVzFolder* documents = FolderAt(1);
    ASSERT_EQ(documents->BuildFormCollection(), 1);
    // The pages name Page, Meeting Minutes, Meeting Minutes and Page in turn. The result keeps the
    // order in which a form first appears, so Page comes first.
    ASSERT_EQ(documents->GetTotalForm(), 2u); // two forms over four pages, each once
    EXPECT_EQ(documents->GetFormDisplayName(0, name), 1);
    EXPECT_STREQ(name, "Page");
    EXPECT_EQ(documents->GetFormDisplayName(1, name), 1);
    EXPECT_STREQ(name, "Meeting Minutes");
    EXPECT_EQ(documents->GetFormInternalName(1, name), 1);
    EXPECT_EQ(std::string(name), m_builder.GetFormSystemName("main.qdb", "Meeting Minutes"));
    EXPECT_EQ(documents->GetFormInternalName(2, name), 0);

    // A folder whose view does not exist has no forms and no error.
    CVzFolder* slides = FolderAt(4);
    QzDatabase none;
    // Built directly and not taken from the place, to get a folder whose view name matches
    // nothing. Slides, checked after it, has a view but no pages, and both cases end with success
    // and 0 forms.
    CVzFolder lost(m_session.get(), none, "Lost", "h_NoSuchView", none, VZ_FOLDER_STANDARD_LIST);
    EXPECT_EQ(lost.BuildFormCollection(), 1);
    EXPECT_EQ(lost.GetTotalForm(), 0u);
    EXPECT_EQ(slides->BuildFormCollection(), 1);
    EXPECT_EQ(slides->GetTotalForm(), 0u);
}

TEST_F(FolderCollectionTest, PlaceFormsInAResponseListGetTheDiscussionColumns) {
    ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    auto* page = static_cast<CVzForm*>(m_place->FormArray[4]);
    page->ParentFolder = FolderAt(2); // Discussion
    ASSERT_EQ(page->BuildFieldCollection(), 1);
    // A response list adds two columns: 31 against 29 in Documents. The second build must start
    // from an empty list, as appending to the first would give 60.
    EXPECT_EQ(page->GetTotalFields(), 31u);
    page->ParentFolder = FolderAt(1); // Documents: the latest build follows the folder
    ASSERT_EQ(page->BuildFieldCollection(), 1);
    EXPECT_EQ(page->GetTotalFields(), 29u);
}

// A room belongs to the database named last above it. "Back Up" therefore lies in team2.qdb and
// points back to team1.qdb, which closes a circle. The blanks around " Design Team " are in the
// stored name and must be gone from the display name and the paths.
const char* const kRooms = R"(place alpha
  version 7
room " Design Team "
  file team1.qdb
room "Unfinished Room"
  nofile

database team1.qdb
  title "Design Team"
room "Sub Team"
  file team2.qdb

database team2.qdb
  title "Sub Team"
room "Back Up"
  file team1.qdb
)";

TEST_F(StoreFixture, SubRoomsWithDepthsAndPaths) {
    Build(kRooms);
    CTessaly place(m_session.get(), "alpha\\main.qdb", kServer, "main.qdb", "tessaly");
    // The argument 1 walks down through the rooms, while 0, used further below, stops after the
    // first level. Depth counts from the place, so a room directly under it has depth 1.
    ASSERT_EQ(place.GetSubRooms(1), 1) << static_cast<const char*>(place.GetErrorMessage());
    // The room without a file is left out; rooms naming an ancestor's file
    // are listed but not walked.
    ASSERT_EQ(place.SubRoomArray.GetSize(), 1);
    EXPECT_EQ(place.GetTotalSubRoom(), 1u);
    auto* team = static_cast<CTessaly*>(place.SubRoomArray[0]);
    EXPECT_STREQ(team->GetDisplayName(), "Design Team");
    EXPECT_STREQ(team->GetScrivaDatabaseName(), "team1.qdb");
    EXPECT_STREQ(team->GetRootVzName(), "alpha");
    EXPECT_STREQ(team->GetSubRoomAbsolutePath(), "alpha\\Design Team");
    EXPECT_EQ(team->GetSubRoomDepth(), 1);
    EXPECT_EQ(team->IsSubRoom(), 1);
    ASSERT_EQ(team->SubRoomArray.GetSize(), 1);
    auto* sub = static_cast<CTessaly*>(team->SubRoomArray[0]);
    EXPECT_STREQ(sub->GetDisplayName(), "Sub Team");
    EXPECT_STREQ(sub->GetRootVzName(), "alpha");
    EXPECT_STREQ(sub->GetSubRoomAbsolutePath(), "alpha\\Design Team\\Sub Team");
    EXPECT_EQ(sub->GetSubRoomDepth(), 2);
    ASSERT_EQ(sub->SubRoomArray.GetSize(), 1);
    auto* back = static_cast<CTessaly*>(sub->SubRoomArray[0]);
    EXPECT_STREQ(back->GetSubRoomAbsolutePath(), "alpha\\Design Team\\Sub Team\\Back Up");
    // The room is listed with its path but has no rooms of its own. Walking into it would lead
    // from team1.qdb to team2.qdb and back again without end.
    EXPECT_EQ(back->SubRoomArray.GetSize(), 0);

    CTessaly flat(m_session.get(), "alpha", kServer, "main.qdb", "tessaly");
    ASSERT_EQ(flat.GetSubRooms(0), 1);
    ASSERT_EQ(flat.SubRoomArray.GetSize(), 1);
    EXPECT_EQ(static_cast<CTessaly*>(flat.SubRoomArray[0])->SubRoomArray.GetSize(), 0);
    EXPECT_STREQ(static_cast<CTessaly*>(flat.SubRoomArray[0])->GetSubRoomAbsolutePath(),
                 "\\Design Team"); // a bare place name has no path of its own

    CTessaly unnamed(m_session.get(), "", kServer, "main.qdb", "tessaly");
    // Without a place name there is nothing to open, and both builds report 0 instead of an empty
    // success.
    EXPECT_EQ(unnamed.GetSubRooms(1), 0);
    EXPECT_EQ(unnamed.BuildFolderCollection(), 0);
}

TEST(PageTest, CopyKeepsDocumentPathAndResponseFlag) {
    CVzPage page;
    EXPECT_STREQ(page.GetDynamicSubfolder(), "");
    EXPECT_EQ(page.IsResponse(), 0);
    EXPECT_TRUE(page.GetDocument().IsEmpty());
    QzDatabase none;
    QzDocument document;
    TempDir dir;
    // Servers registered by earlier tests would still be known, as they are not tied to a fixture,
    // so the list is emptied before and after.
    QzStandinAdmin::ClearServers();
    ASSERT_EQ(QzStandinAdmin::RegisterServer("page-srv", dir.path().c_str(), "PAGE"), 0u);
    QzDatabase made;
    QzDatabaseInfo info;
    ASSERT_EQ(QzStandinAdmin::CreateDatabase("page-srv", "p.qdb", info, &made), 0u);
    ASSERT_EQ(made.CreateDocument(&document), 0u);
    page.SetDocument(document);
    page.SetDynamicSubfolder("A\\B");
    page.SetResponseFlag(1);
    CVzPage copy(page);
    // Equal bodies show that the copy stands for the same document and not for a new one. The
    // assignment further down is checked separately because it overwrites a page that already
    // exists.
    EXPECT_EQ(copy.GetDocument().GetBody(), document.GetBody());
    EXPECT_STREQ(copy.GetDynamicSubfolder(), "A\\B");
    EXPECT_EQ(copy.IsResponse(), 1);
    CVzPage assigned;
    assigned = page;
    EXPECT_EQ(assigned.GetDocument().GetBody(), document.GetBody());
    EXPECT_EQ(assigned.IsResponse(), 1);
    made.Close();
    QzStandinAdmin::ClearServers();
}

} // namespace

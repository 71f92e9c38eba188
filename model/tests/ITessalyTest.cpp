/*
 * Checks what a place keeps, what it deletes and when it gives out database handles. The first two
 * tests need no database and use a destruction log to make the order of deletion visible. The
 * later ones run on the fixture's real database and follow a place from closed to open and closed
 * again. Together they fix the ownership rule: a place deletes its folders, rooms and forms, but
 * does not close its database.
 */
#include <gtest/gtest.h>

#include "ModelDoubles.h"
#include "PlaceFixture.h"
#include "QzDocument.h"
#include "nSCRIVA.h"

namespace {

// The path is split at its backslashes: "main.qdb" becomes the database name and the first part,
// "tessaly", the install path. The middle part "a" appears in neither.
TEST(ITessaly, NewPlaceHasTheGivenNamesAndEmptyCollections) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestPlace place(&session, "Tessaly01/Acme", "tessaly\\a\\main.qdb", nullptr);
    EXPECT_EQ(place.GetServerName(), "Tessaly01/Acme");
    EXPECT_EQ(place.GetScrivaDatabaseName(), "main.qdb");
    EXPECT_EQ(place.GetInstallPath(), "tessaly");
    EXPECT_EQ(place.GetDisplayName(), "");
    EXPECT_EQ(place.GetRootVzName(), "");
    EXPECT_EQ(place.GetSubRoomAbsolutePath(), "");
    EXPECT_EQ(place.GetErrorMessage(), "");
    EXPECT_EQ(place.GetTotalSubRoom(), 0u);
    EXPECT_EQ(place.GetSession(), &session);
    EXPECT_EQ(place.FolderArray.GetSize(), 0);
    EXPECT_EQ(place.FormArray.GetSize(), 0);
    EXPECT_EQ(place.SubRoomArray.GetSize(), 0);
}

// Each double logs its own destruction before its base class deletes the children, so a parent
// comes before its children in the log. The place's folders go first, then the room together with
// its own folder, and the form last.
TEST(ITessaly, DeletesFoldersThenSubRoomsThenFormsSkippingNullEntries) {
    DestructionLog log;
    TestSession session(VZ_TESSALY, "", "", "");
    // Everything is made with new, since the place deletes whatever its three collections hold.
    auto* place = new TestPlace(&session, "Tessaly01/Acme", "top", &log);
    // Added in the opposite order, with a null entry in each collection.
    place->FormArray.Add(nullptr);
    place->FormArray.Add(new TestForm("Page", &log));
    auto* room = new TestPlace(&session, "Tessaly01/Acme", "room", &log);
    room->FolderArray.Add(new TestFolder(&session, "RoomFolder", &log));
    place->SubRoomArray.Add(room);
    place->SubRoomArray.Add(nullptr);
    place->FolderArray.Add(nullptr);
    auto* folder = new TestFolder(&session, "Library", &log);
    folder->SubFolders.Add(new TestFolder(&session, "Sub", &log));
    place->FolderArray.Add(folder);

    // Deleting through the base pointer also proves that the destructor is virtual down to
    // TestPlace.
    delete static_cast<CObject*>(place);
    EXPECT_EQ(log, (DestructionLog{"place top", "folder Library", "folder Sub", "place room",
                                   "folder RoomFolder", "form Page"}));
}

using ITessalyDatabaseTest = PlaceFixture;

TEST_F(ITessalyDatabaseTest, HandlesOnlyForOpenDatabases) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestPlace place(&session, kServer, kPlacePath, nullptr);
    // A recognisable start value shows that a failing call leaves the caller's variable alone
    // instead of zeroing it.
    DWORD handle = 0xDEADBEEF;
    DWORD contactsHandle = 0xDEADBEEF;
    EXPECT_EQ(place.GetDBHandle(handle), 0);
    EXPECT_EQ(place.GetContactDBHandle(contactsHandle), 0);
    EXPECT_EQ(handle, 0xDEADBEEFu);
    EXPECT_EQ(contactsHandle, 0xDEADBEEFu);

    // A page of the place database, to be reached through the handles.
    QzDocument page;
    ASSERT_EQ(m_db.CreateDocument(&page), 0u);
    ASSERT_EQ(page.Save(), 0u);
    // Taken while the page is still open; the id is all that is needed later to find the page
    // again through a raw handle.
    const DWORD noteId = page.GetNoteID();
    page.Close();

    ASSERT_EQ(place.OpenDatabase(), 1);
    EXPECT_EQ(place.GetDBHandle(handle), 1);
    // The two databases open separately: with only the place database open, the contacts handle is
    // still refused.
    EXPECT_EQ(place.GetContactDBHandle(contactsHandle), 0);
    EXPECT_EQ(contactsHandle, 0xDEADBEEFu);
    ScvNote note = 0;
    // Opening the saved page proves that the handle belongs to this very database, which a mere
    // non-zero check would not.
    ASSERT_EQ(ScvNoteOpenById(handle, noteId, 0, &note), 0);
    ScvNoteClose(note);

    // The contacts handle names the other database, which has no such page.
    ASSERT_EQ(place.OpenContacts(kContactsPath), 1);
    EXPECT_EQ(place.GetContactDBHandle(contactsHandle), 1);
    EXPECT_NE(contactsHandle, handle);
    EXPECT_NE(ScvNoteOpenById(contactsHandle, noteId, 0, &note), 0);

    // Closed again: no handle, and the variable keeps what it held.
    place.CloseDatabase();
    DWORD after = 7;
    EXPECT_EQ(place.GetDBHandle(after), 0);
    EXPECT_EQ(after, 7u);
}

TEST_F(ITessalyDatabaseTest, DestroyingThePlaceLeavesItsDatabaseOpen) {
    // Closing is the implementing place's business; copies of the database
    // object elsewhere must stay usable.
    TestSession session(VZ_TESSALY, "", "", "");
    auto* place = new TestPlace(&session, kServer, kPlacePath, nullptr);
    // The place receives the fixture's database object, so the check after the delete looks at the
    // same database through m_db.
    place->SetPlaceDatabase(m_db);
    delete place;
    EXPECT_TRUE(m_db.IsOpen());
}

} // namespace

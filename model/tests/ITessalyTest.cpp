#include <gtest/gtest.h>

#include "ModelDoubles.h"
#include "PlaceFixture.h"

namespace {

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

TEST(ITessaly, DeletesFoldersThenSubRoomsThenFormsSkippingNullEntries) {
    DestructionLog log;
    TestSession session(VZ_TESSALY, "", "", "");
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

    delete static_cast<CObject*>(place);
    EXPECT_EQ(log, (DestructionLog{"place top", "folder Library", "folder Sub", "place room",
                                   "folder RoomFolder", "form Page"}));
}

using ITessalyDatabaseTest = PlaceFixture;

TEST_F(ITessalyDatabaseTest, NoHandleWhileTheDatabasesAreClosed) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestPlace place(&session, kServer, kPlacePath, nullptr);
    DWORD handle = 0xDEADBEEF;
    DWORD contactsHandle = 0xDEADBEEF;
    EXPECT_EQ(place.GetDBHandle(handle), 0);
    EXPECT_EQ(place.GetContactDBHandle(contactsHandle), 0);
    EXPECT_EQ(handle, 0xDEADBEEFu);
    EXPECT_EQ(contactsHandle, 0xDEADBEEFu);
}

TEST_F(ITessalyDatabaseTest, DestroyingThePlaceLeavesItsDatabaseOpen) {
    // Closing is the implementing place's business; copies of the database
    // object elsewhere must stay usable.
    TestSession session(VZ_TESSALY, "", "", "");
    auto* place = new TestPlace(&session, kServer, kPlacePath, nullptr);
    place->SetPlaceDatabase(m_db);
    delete place;
    EXPECT_TRUE(m_db.IsOpen());
}

} // namespace

// The demo place opened the way the driver and the browser use a place:
// every folder paired with every form, and its sub-rooms.

#include <gtest/gtest.h>

#include <string>

#include "SourceFiles.h"
#include "StoreFixture.h"
#include "Tessaly.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzServer.h"

namespace {

// A failed ASSERT in SetUp makes gtest skip the test body, so the test never runs against a place
// that was not read and built.
class DemoPlaceTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadFile(tvxtest::SourcePath("client/fixtures/places/demo7.place"), place),
                  0u)
            << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }
};

TEST_F(DemoPlaceTest, EveryFolderWithEveryFormAndTheSubRoomTree) {
    CVzServer server(m_session.get(), kServer);
    CString path;
    ASSERT_EQ(server.GetTessalys(path), 1);
    ITessaly* listed = nullptr;
    ASSERT_EQ(server.GetTessaly("demo7", listed), 1);

    // This object opens the place by its database path. The listed pointer above only shows that
    // the server's collection can find demo7.
    CTessaly place(m_session.get(), "demo7\\main.qdb", kServer, "main.qdb", "tessaly");
    ASSERT_EQ(place.OpenDatabase(), 1) << static_cast<const char*>(place.GetErrorMessage());
    EXPECT_EQ(m_session->GetPortNumber(), 8080u);
    ASSERT_EQ(place.BuildFolderCollection(), 1);
    // The four pseudo-forms, then the place's named forms.
    ASSERT_GT(place.FormArray.GetSize(), 4);
    // Index 3 is the last of the four pseudo-forms, so the named forms start at index 4. That is
    // why the size must be above 4.
    EXPECT_STREQ(static_cast<IVzForm*>(place.FormArray[3])->GetDisplayName(), "All");
    ASSERT_GE(place.FolderArray.GetSize(), 9);
    EXPECT_STREQ(static_cast<IVzFolder*>(place.FolderArray[0])->GetDisplayName(), "TessalyACL");

    int responseListColumns = 0;
    int responseLists = 0;
    for (int f = 0; f < place.FolderArray.GetSize(); ++f) {
        auto* folder = static_cast<CVzFolder*>(place.FolderArray[f]);
        responseLists += folder->VzFolderType == VZ_FOLDER_RESPONSE_LIST ? 1 : 0;
        for (int i = 0; i < place.FormArray.GetSize(); ++i) {
            auto* form = static_cast<CVzForm*>(place.FormArray[i]);
            // The same form objects serve each folder in turn. ParentFolder has to be set before
            // BuildFieldCollection, because the folder's type decides whether the key columns are
            // among the fields.
            form->ParentFolder = folder;
            ASSERT_EQ(form->BuildFieldCollection(), 1)
                << static_cast<const char*>(form->GetErrorMessage());
            EXPECT_GT(form->GetTotalFields(), 0u);
            CVzField* key = nullptr;
            if (folder->VzFolderType == VZ_FOLDER_RESPONSE_LIST &&
                form->GetField("Computed_Key", key) == 1) {
                ++responseListColumns;
            }
        }
        EXPECT_EQ(folder->BuildFormCollection(), 1);
    }
    // In a response list every form but the access-control list has the key columns.
    EXPECT_GE(responseLists, 1);
    // Counted over all pairs: with 2 response lists and 10 forms, 2 * (10 - 1) = 18 pairs must
    // have a Computed_Key.
    EXPECT_EQ(responseListColumns, responseLists * (place.FormArray.GetSize() - 1));

    // One call reads the whole tree: the team room's own SubRoomArray is used below without a
    // second GetSubRooms.
    ASSERT_EQ(place.GetSubRooms(1), 1);
    ASSERT_EQ(place.SubRoomArray.GetSize(), 1); // the room without a file is left out
    auto* team = static_cast<CTessaly*>(place.SubRoomArray[0]);
    EXPECT_STREQ(team->GetSubRoomAbsolutePath(), "demo7\\Design Team");
    ASSERT_EQ(team->SubRoomArray.GetSize(), 1);
    auto* sub = static_cast<CTessaly*>(team->SubRoomArray[0]);
    EXPECT_STREQ(sub->GetSubRoomAbsolutePath(), "demo7\\Design Team\\Sub Team");
    ASSERT_EQ(sub->BuildFolderCollection(), 1);
    bool ideas = false;
    for (int f = 0; f < sub->FolderArray.GetSize(); ++f) {
        // Once the folder is found, the flag stays true whatever folders follow it.
        ideas = ideas || static_cast<IVzFolder*>(sub->FolderArray[f])->GetDisplayName() == "Ideas";
    }
    EXPECT_TRUE(ideas);
}

} // namespace

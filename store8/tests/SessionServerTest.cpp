// The version-8 session and server: the version-7 behaviour under the
// version-8 classes.

#include <gtest/gtest.h>

#include "Tessaly.h"
#include "VXQzSessionManager.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvalePage.h"
#include "VantryCorvalePlace.h"
#include "VantryCorvaleServer.h"
#include "VantryCorvaleSession.h"
#include "VantryFixture.h"

namespace {

// Adds nothing to the fixture; it gives the server tests a suite name of their own while they use
// its session, builder and helpers.
class VantryServerTest : public VantryFixture {};

// Opens the same built place by two routes. The server's listing hands out a plain CTessaly even
// under a version-8 session, while OpenPlace constructs the version-8 class directly, so code
// holding a listed place must not cast it to CVantryCorvalePlace.
TEST_F(VantryServerTest, ListingGivesVersionSevenPlacesWhileTheFactoryPathGivesVersionEight) {
    BuildDemo();
    CVantryCorvaleServer server(m_session.get(), kServer);
    CString path;
    ASSERT_EQ(server.GetTessalys(path), 1) << static_cast<const char*>(server.GetErrorMessage());
    ITessaly* listed = nullptr;
    ASSERT_EQ(server.GetTessaly("demo8", listed), 1);
    EXPECT_NE(dynamic_cast<CTessaly*>(listed), nullptr);
    EXPECT_EQ(dynamic_cast<CVantryCorvalePlace*>(listed), nullptr);

    CVantryCorvalePlace& place = OpenPlace("demo8");
    EXPECT_STREQ(place.GetDisplayName(), "demo8");
    EXPECT_EQ(m_session->GetVzType(), VZ_VANTRY_CORVALE);
}

TEST(VantrySessionTest, DestroyingThroughTheBaseResetsTheManagerAsVersionSeven) {
    CVXQzSessionManager& manager = *CVXQzSessionManager::GetSessionManager();
    CVantryCorvaleSession kept(VZ_VANTRY_CORVALE, "", "", "");
    ASSERT_EQ(kept.Open(), 1);
    // Read after kept has opened, so the baseline already counts what that session holds, and the
    // later checks measure the second session alone.
    const int slots = manager.GetOpenSlotCount();
    IVzSession* other = new CVantryCorvaleSession(VZ_VANTRY_CORVALE, "", "", "");
    ASSERT_EQ(other->Open(), 1);
    EXPECT_EQ(manager.GetOpenSlotCount(), slots + 1);
    other->Close();
    delete other; // the version-7 destructor resets the manager
    EXPECT_EQ(manager.GetOpenSlotCount(), slots);
    // The reset that comes with deleting the other session must leave a session that is still open
    // with its record.
    EXPECT_NE(kept.GetSessionRecord(), nullptr);
    kept.Close();
}

TEST(VantryPageTest, StartsEmptyAndKeepsWhatTheWritersSet) {
    CVantryCorvalePage page;
    EXPECT_TRUE(page.GetDocument().IsEmpty());
    EXPECT_STREQ(page.GetDynamicSubfolder(), "");
    EXPECT_EQ(page.IsResponse(), 0);
    page.SetDynamicSubfolder("A\\B");
    page.SetResponseFlag(1);
    // Reading through the base pointer shows that version-7 code sees the values written by the
    // version-8 setters.
    CVzPage* base = &page;
    EXPECT_STREQ(base->GetDynamicSubfolder(), "A\\B");
    EXPECT_EQ(base->IsResponse(), 1);
}

} // namespace

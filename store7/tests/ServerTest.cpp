// A server's place listing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "Tessaly.h"
#include "VzServer.h"

namespace {

// Lists the places on a server and looks them up by name. SetUp builds six places on disk from
// description text, four under "tessaly" and two under "sites\east"; a test then creates a
// CVzServer on the fixture's open session, calls GetTessalys with a directory and inspects
// TessalyArray, the counts and GetTessaly. The listing has to come first, because the lookups work
// on the list it leaves behind. The failure tests check that an error gives a message and leaves
// the process-wide throw switch off.
std::string PlaceText(const char* name, const char* install = "tessaly") {
    return std::string("place ") + name + "\n  version 7\n  install \"" + install +
           "\"\nform \"Page\"\nroom \"Team\"\n  file team1.qdb\n\ndatabase team1.qdb\n";
}

// Collects the names into a set, so the order of the listing does not matter. Duplicates would
// collapse here, which is why the list's size is checked separately elsewhere.
std::set<std::string> Names(const CObArray& places) {
    std::set<std::string> names;
    for (int i = 0; i < places.GetSize(); ++i) {
        names.emplace(static_cast<const ITessaly*>(places[i])->GetDisplayName());
    }
    return names;
}

// Listed paths read "dir\place\file" below the server's data directory; a
// place is kept when "\main.qdb" stands anywhere after the first character.
class ServerTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Build(PlaceText("alpha"));
        Build(PlaceText("Beta"));
        Build(PlaceText("help"));
        Build(PlaceText("tutorial"));
        // The description text itself holds two backslashes, which its reader turns into one, so
        // the install directory becomes sites\east.
        Build(PlaceText("gamma", "sites\\\\east"));
        Build(PlaceText("delta", "sites\\\\east"));
    }
};

TEST_F(ServerTest, EmptyPathListsTheDefaultDirectoryInLowerCase) {
    CVzServer server(m_session.get(), kServer);
    // The path is passed by reference: left empty, it comes back holding the default directory
    // that was listed.
    CString path;
    ASSERT_EQ(server.GetTessalys(path), 1) << static_cast<const char*>(server.GetErrorMessage());
    EXPECT_STREQ(path, "tessaly");
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    // help, tutorial, contacts and sub-room databases are not places.
    EXPECT_EQ(Names(server.TessalyArray), (std::set<std::string>{"alpha", "beta"}));
    EXPECT_EQ(server.GetVzDatabaseCount(), 2u);
    EXPECT_EQ(server.GetDatabaseCount(), 12u); // three databases of each of four places

    // Lookup compares case exactly against the lower-cased names, so the place built as "Beta" is
    // found only as "beta". A miss returns 0 and leaves the pointer null.
    ITessaly* place = nullptr;
    EXPECT_EQ(server.GetTessaly("Beta", place), 0);
    EXPECT_EQ(place, nullptr);
    ASSERT_EQ(server.GetTessaly("beta", place), 1);
    ASSERT_NE(place, nullptr);
    EXPECT_STREQ(place->GetScrivaDatabaseName(), "main.qdb");
    EXPECT_STREQ(place->GetInstallPath(), "tessaly");
    EXPECT_STREQ(place->GetRootVzName(), "beta");
    // The listed place opens; the client finds its directory without regard to case.
    EXPECT_EQ(place->OpenDatabase(), 1) << static_cast<const char*>(place->GetErrorMessage());
}

TEST_F(ServerTest, DeeperRelativePathIsDroppedWhole) {
    CVzServer server(m_session.get(), kServer);
    CString path("sites\\east");
    ASSERT_EQ(server.GetTessalys(path), 1) << static_cast<const char*>(server.GetErrorMessage());
    // Both levels of the directory are removed from the names, and the places under "tessaly" do
    // not appear.
    EXPECT_EQ(Names(server.TessalyArray), (std::set<std::string>{"gamma", "delta"}));
    ITessaly* gamma = nullptr;
    ASSERT_EQ(server.GetTessaly("gamma", gamma), 1);
    EXPECT_STREQ(gamma->GetInstallPath(), "sites\\east");
    EXPECT_EQ(gamma->OpenDatabase(), 1) << static_cast<const char*>(gamma->GetErrorMessage());
}

TEST_F(ServerTest, NewListingReplacesTheListAndEarlierPlacesStayAlive) {
    CVzServer server(m_session.get(), kServer);
    CString path;
    ASSERT_EQ(server.GetTessalys(path), 1);
    ITessaly* first = nullptr;
    ASSERT_EQ(server.GetTessaly("alpha", first), 1);
    // The first call filled path with "tessaly", so this one names the directory explicitly. Two
    // entries afterwards, not four, show that the list was replaced and not extended.
    ASSERT_EQ(server.GetTessalys(path), 1);
    EXPECT_EQ(server.TessalyArray.GetSize(), 2);
    EXPECT_EQ(server.GetVzDatabaseCount(), 2u);
    EXPECT_STREQ(first->GetDisplayName(), "alpha"); // a browser item may still point here
}

TEST_F(ServerTest, MissingDirectoryGivesTheStatusTextAndKeepsTheList) {
    CVzServer server(m_session.get(), kServer);
    CString path;
    ASSERT_EQ(server.GetTessalys(path), 1);
    CString nowhere("nowhere");
    EXPECT_EQ(server.GetTessalys(nowhere), 0);
    EXPECT_FALSE(server.GetErrorMessage().IsEmpty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    // The failed listing must not clear the array: the two places from the earlier successful call
    // are still there.
    EXPECT_EQ(server.TessalyArray.GetSize(), 2);

    CVzServer unknown(m_session.get(), "no-such-srv");
    EXPECT_EQ(unknown.GetTessalys(path), 0);
    EXPECT_FALSE(unknown.GetErrorMessage().IsEmpty());
}

TEST_F(ServerTest, ServerOfAnUnopenedSessionRefusesToList) {
    // Open is deliberately not called; GetTessalys must notice this itself and report it through
    // its return value and message.
    CVzSession unopened(VZ_TESSALY, "", "", "");
    CVzServer server(&unopened, kServer);
    CString path;
    EXPECT_EQ(server.GetTessalys(path), 0);
    EXPECT_STREQ(server.GetErrorMessage(), "Error: the session is not open");
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

} // namespace

/*
 * Tests the exported functions that callers use instead of the dialog class, and the sub-room
 * search behind one of them. The search goes from a place down through its sub-rooms until a
 * database file name matches, loading levels as needed. The last test takes away every display
 * setting to see what the browser calls leave in their outputs when no window can be made.
 */
#include "BrowserFixture.h"

#include "ITessaly.h"
#include "IVzServer.h"
#include "TessalyBrowser.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Search {
    const char* name;
    const char* server;
    const char* placeName;
    const char* databaseName;
    // Tells whether the place could be searched, not whether a match was found: a missing file in
    // a known place still gives 1.
    int result;
    int found;               // -7: as the caller passed it
    const char* subRoomPath; // "kept": as the caller passed it
};

class SubRoomSearchTest : public BrowserFixture, public ::testing::WithParamInterface<Search> {};

TEST_P(SubRoomSearchTest, FindsTheSubRoomByItsDatabaseFile) {
    const Search& search = GetParam();
    CString subRoom("kept");
    CString relative("");
    // The outputs start with marker values because a search without a match leaves them alone,
    // while a failed one sets them to 0 and an empty string. A caller must therefore set found
    // beforehand.
    int found = -7;
    EXPECT_EQ(GetVzSubRoomName(search.server, "", search.placeName, search.databaseName, &subRoom,
                               &relative, &found),
              search.result);
    EXPECT_EQ(found, search.found);
    EXPECT_STREQ(subRoom, search.subRoomPath);
    EXPECT_STREQ(relative, ""); // only read
}

// Place names are matched in their listed lower-case form, so "alpha" is found and "Alpha" is not.
const Search kSearches[] = {
    {"SubRoom", "alpha-srv", "alpha", "team1.qdb", 1, 1, "alpha\\Team"},
    {"SubRoomOfASubRoom", "alpha-srv", "alpha", "team2.qdb", 1, 1, "alpha\\Team\\Sub Team"},
    {"ThePlaceItself", "alpha-srv", "alpha", "main.qdb", 1, 1, "alpha"},
    {"DatabaseNameIsCaseSensitive", "alpha-srv", "alpha", "TEAM2.QDB", 1, -7, "kept"},
    {"NoSuchDatabase", "alpha-srv", "alpha", "team9.qdb", 1, -7, "kept"},
    {"PlaceNameIsCaseSensitive", "alpha-srv", "Alpha", "team1.qdb", 0, 0, ""},
    {"UnknownPlace", "alpha-srv", "omega", "main.qdb", 0, 0, ""},
    {"UnknownServer", "no-such-srv", "alpha", "team1.qdb", 0, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Searches, SubRoomSearchTest, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserFixture, SearchLoadsEachLevelOfSubRoomsOnce) {
    CTessalyBrowserDlg dialog;
    dialog.SetServerName(kServer);
    CString subRoom;
    int found = 0;
    // A file that no room names makes the search visit all levels, and it must end although "Back
    // Up" leads to team1.qdb again.
    ASSERT_EQ(dialog.FindSubRoomName("alpha", "none.qdb", &subRoom, &found), 1);
    ITessaly* place = nullptr;
    ASSERT_EQ(dialog.GetServer()->GetTessaly("alpha", place), 1);
    ASSERT_EQ(place->SubRoomArray.GetSize(), 1);
    auto* team = static_cast<ITessaly*>(place->SubRoomArray[0]);
    ASSERT_EQ(team->SubRoomArray.GetSize(), 1);
    auto* sub = static_cast<ITessaly*>(team->SubRoomArray[0]);
    EXPECT_EQ(sub->SubRoomArray.GetSize(), 1); // "Back Up", which names team1.qdb again
    // A second search in the same dialog loads nothing more.
    ASSERT_EQ(dialog.FindSubRoomName("alpha", "team2.qdb", &subRoom, &found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(place->SubRoomArray.GetSize(), 1);
    EXPECT_EQ(team->SubRoomArray.GetSize(), 1);
}

// Unsets a variable for one scope.
class UnsetEnv {
public:
    explicit UnsetEnv(const char* name)
        : m_name(name) {
        if (const char* value = std::getenv(name)) {
            // Copied before the variable is unset, since the pointer from getenv need not stay
            // valid after that.
            m_saved = value;
        }
        unsetenv(name);
    }
    ~UnsetEnv() {
        // A variable that was absent stays absent; one that was set but empty is restored as
        // empty.
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        }
    }
    UnsetEnv(const UnsetEnv&) = delete;
    UnsetEnv& operator=(const UnsetEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST_F(BrowserFixture, WithoutADisplayTheDialogCannotBeMadeAndNothingIsChosen) {
    // Any of the three could lead Qt to a usable platform, so all are gone before either call and
    // come back when the test ends.
    UnsetEnv platform("QT_QPA_PLATFORM");
    UnsetEnv display("DISPLAY");
    UnsetEnv wayland("WAYLAND_DISPLAY");
    CString server(kServer);
    CString selected("before");
    CString subRoom("kept");
    CString relative("tessaly");
    EXPECT_EQ(VzBrowser(1, &server, "", &selected, &subRoom, &relative), 0);
    EXPECT_STREQ(selected, "");
    EXPECT_STREQ(subRoom, "kept");

    // VzBrowser2 is given no sizes, so both buffers have the full kVzBrowserPathMax.
    char selectedBuffer[kVzBrowserPathMax] = "before";
    char subRoomBuffer[kVzBrowserPathMax] = "kept";
    char serverText[] = "alpha-srv";
    char password[] = "";
    char relativeText[] = "tessaly";
    char* selectedPointer = selectedBuffer;
    char* subRoomPointer = subRoomBuffer;
    char* relativePointer = relativeText;
    EXPECT_EQ(VzBrowser2(1, serverText, password, selectedPointer, subRoomPointer, relativePointer),
              0);
    EXPECT_STREQ(subRoomBuffer, "kept"); // nothing copied when nothing was chosen
}

} // namespace

/*
 * Checks the dialog's own logic by calling its handlers directly, with no real window. A test
 * makes the tree with OnInitDialog, connects and shows the server item with a refresh, loads one
 * level at a time by expanding items, and ends with OK or Cancel, which settles the selected path.
 * Each step relies on the one before: items exist only after a refresh, and children only after
 * their parent was expanded. Two table-driven suites repeat one body over item choices and over
 * connection failures.
 */
#include "BrowserFixture.h"

#include "ITessaly.h"
#include "IVzServer.h"
#include "IVzSession.h"
#include "TessalyBrowserApp.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VzFactory.h"

#include <set>

namespace {

using Texts = std::vector<std::string>;

class BrowserDlgTest : public BrowserFixture {
protected:
    // A dialog whose window has appeared.
    CTessalyBrowserDlg& Shown() {
        // The tree control must exist before the first refresh; without this call RefreshTree
        // returns 0 with a tree error.
        m_dialog.OnInitDialog();
        return m_dialog;
    }

    // Gives a set, so tests do not depend on the order of the places. A set also hides duplicates,
    // so a test that cares about them must count Children instead.
    std::set<std::string> Listed(ScriptedUser& user) {
        const Texts places = user.Children(user.Open({}));
        return std::set<std::string>(places.begin(), places.end());
    }

    CTessalyBrowserDlg m_dialog;
};

TEST_F(BrowserDlgTest, RefreshShowsTheServerAndFirstExpansionListsThePlaces) {
    ScriptedUser user(Shown());
    user.Refresh(kServer, "");
    CBrowserTree* tree = m_dialog.GetTreeControl();
    const CBrowserTree::Item root = user.Open({});
    ASSERT_NE(root, 0u);
    EXPECT_STREQ(tree->GetItemText(root), kServer);
    // This value only drives the expand button: it is 1 although no child has been loaded yet.
    EXPECT_EQ(tree->GetItemChildren(root), 1);
    EXPECT_EQ(tree->GetChildItem(root), 0u); // filled on expansion only
    // The path edit was empty, so the refresh fell back to "tessaly".
    EXPECT_STREQ(m_dialog.GetRelativePath(), "tessaly");

    // Listed places are named in lower case; Gamma lies under another path.
    EXPECT_EQ(Listed(user), (std::set<std::string>{"alpha", "beta"}));
    // Beta has the button too, because whether a place has sub-rooms is learned only when it is
    // expanded.
    for (const CBrowserTree::Item place : tree->GetChildren(root)) {
        EXPECT_EQ(tree->GetItemChildren(place), 1);
    }
    // The fixture also gives Alpha a room "No File"; having no database file, it is not listed.
    EXPECT_EQ(user.Children(user.Open({"alpha"})), (Texts{"Team"}));
    EXPECT_EQ(user.Children(user.Open({"alpha", "Team"})), (Texts{"Sub Team"}));
    // "Back Up" names team1.qdb again, so the rooms form a circle. Loading a level per expansion
    // keeps the tree finite.
    EXPECT_EQ(user.Children(user.Open({"alpha", "Team", "Sub Team"})), (Texts{"Back Up"}));

    // A place without sub-rooms loses its expand button.
    const CBrowserTree::Item beta = user.Open({"beta"});
    EXPECT_TRUE(user.Children(beta).empty());
    EXPECT_EQ(tree->GetItemChildren(beta), 0);
}

TEST_F(BrowserDlgTest, ItemKeysAreTheTextsBelowTheRootEachFollowedByABackslash) {
    ScriptedUser user(Shown());
    user.Refresh(kServer, "tessaly");
    EXPECT_STREQ(m_dialog.GetItemKey(user.Open({})), "");
    EXPECT_STREQ(m_dialog.GetItemKey(user.Open({"alpha"})), "alpha\\");
    EXPECT_STREQ(m_dialog.GetItemKey(user.Open({"alpha", "Team", "Sub Team"})),
                 "alpha\\Team\\Sub Team\\");
    CVXObject* object = nullptr;
    // The lookup ignores case: an upper-case key finds the item stored under "alpha\Team\Sub
    // Team\".
    EXPECT_EQ(m_dialog.GetItemCollection()->GetObject("ALPHA\\TEAM\\SUB TEAM\\", object),
              VX_SUCCESS);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(static_cast<ITessaly*>(object)->GetScrivaDatabaseName(), "team2.qdb");
}

TEST_F(BrowserDlgTest, ASecondExpansionDoesNotLoadTheSubRoomsAgain) {
    ScriptedUser user(Shown());
    user.Refresh(kServer, "");
    const CBrowserTree::Item alpha = user.Open({"alpha"});
    // Each Children call sends another expansion of the same item, so the second one here is the
    // repeat under test.
    ASSERT_EQ(user.Children(alpha).size(), 1u);
    ASSERT_EQ(user.Children(alpha).size(), 1u);
    ITessaly* place = nullptr;
    ASSERT_EQ(m_dialog.GetServer()->GetTessaly("alpha", place), 1);
    // The place's own array is checked as well as the tree, since rooms loaded twice could stay
    // unnoticed behind an unchanged tree.
    EXPECT_EQ(place->SubRoomArray.GetSize(), 1);
}

struct Choice {
    // Becomes the last part of the test's name, so it must be unique in the table and free of
    // spaces.
    const char* name;
    const char* relativePath;
    Texts item;  // texts from below the server item; empty: the server item
    bool cancel; // Cancel instead of OK
    int result;
    const char* selectedPath;
    const char* subRoomPath; // "-" when it stays as the caller passed it
};

class BrowserChoiceTest : public BrowserFixture, public ::testing::WithParamInterface<Choice> {};

TEST_P(BrowserChoiceTest, OkReturnsTheDatabasePathOfTheChosenItem) {
    const Choice& choice = GetParam();
    // The script runs inside RunBrowser, while everything it captures by reference still exists.
    // The view is declared before the dialog and so outlives it.
    ScriptedView view([&](CTessalyBrowserDlg& dialog, ScriptedUser& user) {
        // The caller's server and path are already in the edits when the window appears. An empty
        // path stays empty here; it is replaced only for the connection.
        EXPECT_STREQ(dialog.GetServerEditText(), kServer);
        EXPECT_STREQ(dialog.GetRelativePathEditText(), choice.relativePath);
        user.Refresh(dialog.GetServerEditText(), dialog.GetRelativePathEditText());
        // With OK, an empty item means selecting the server item itself, not leaving the tree
        // without a selection.
        if (!choice.item.empty() || !choice.cancel) {
            user.Select(user.Open(choice.item));
        }
        if (choice.cancel) {
            // Moves the selection once more before Cancel, so the empty result cannot come from
            // nothing being selected.
            user.Select(user.Open({"alpha"}));
            dialog.OnCancel();
        } else {
            dialog.OnOK();
        }
    });
    CTessalyBrowserDlg dialog;
    dialog.SetView(&view);
    CString server(kServer);
    // Marker values show what is written. Without a choice the selected path is overwritten with
    // an empty string, while the sub-room path keeps its "-".
    CString selected("before");
    CString subRoom("-");
    CString relative(choice.relativePath);
    EXPECT_EQ(dialog.RunBrowser(1, &server, "", &selected, &subRoom, &relative), choice.result);
    EXPECT_STREQ(selected, choice.selectedPath);
    EXPECT_STREQ(subRoom, choice.subRoomPath);
    EXPECT_STREQ(server, kServer);
    EXPECT_STREQ(relative, choice.relativePath); // only read
    // The modal result tells only which button ended the dialog: OK on the server item gives IDOK
    // although RunBrowser returns 0.
    EXPECT_EQ(dialog.GetModalResult(), choice.cancel ? IDCANCEL : IDOK);
    EXPECT_EQ(view.m_waitDepth, 0);
    // Session and server are released before RunBrowser returns, after OK and Cancel alike.
    EXPECT_EQ(dialog.IsConnected(), 0);
    EXPECT_EQ(dialog.GetServer(), nullptr);
    EXPECT_EQ(dialog.GetSession(), nullptr);
}

// A selected path is data directory, place and database file. Sub-rooms add no level: "Sub Team"
// inside "Team" gives tessaly\alpha\team2.qdb, and only the sub-room path shows the nesting.
const Choice kChoices[] = {
    {"Place", "tessaly", {"alpha"}, false, 1, "tessaly\\alpha\\main.qdb", "alpha"},
    {"SubRoom", "tessaly", {"alpha", "Team"}, false, 1, "tessaly\\alpha\\team1.qdb", "alpha\\Team"},
    {"SubRoomOfASubRoom",
     "tessaly",
     {"alpha", "Team", "Sub Team"},
     false,
     1,
     "tessaly\\alpha\\team2.qdb",
     "alpha\\Team\\Sub Team"},
    {"EmptyPathIsListedAsTessaly", "", {"beta"}, false, 1, "tessaly\\beta\\main.qdb", "beta"},
    {"OtherDataDirectory", "sites", {"gamma"}, false, 1, "sites\\gamma\\main.qdb", "gamma"},
    {"ServerItemChoosesNothing", "tessaly", {}, false, 0, "", "-"},
    {"CancelAfterASelection", "tessaly", {"alpha", "Team"}, true, 0, "", "-"},
};

INSTANTIATE_TEST_SUITE_P(Choices, BrowserChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserDlgTest, OkWithoutASelectionChoosesNothing) {
    ScriptedUser user(Shown());
    user.Refresh(kServer, "");
    // Opening an item expands what lies above it but selects nothing.
    user.Open({"alpha"});
    m_dialog.OnOK();
    EXPECT_STREQ(m_dialog.GetSelectedPath(), "");
    EXPECT_EQ(m_dialog.GetItemCollection()->GetCollectionSize(), 0); // emptied by OK
}

struct Failure {
    const char* name;
    const char* server;
    const char* relativePath;
    int backEnd;
    // True hands the dialog a null factory, so no session can be created.
    bool noFactory;
    const char* text; // null: the store's own message, not empty
};

class BrowserFailureTest : public BrowserFixture, public ::testing::WithParamInterface<Failure> {};

TEST_P(BrowserFailureTest, AFailedConnectionShowsItsTextAsTheOnlyItem) {
    const Failure& failure = GetParam();
    CTessalyBrowserDlg dialog(failure.noFactory ? nullptr : GetTessalyBrowserApp().GetFactory());
    dialog.SetBackEndType(failure.backEnd);
    dialog.OnInitDialog();
    ScriptedUser user(dialog);
    // Twice: a second failed attempt releases what the first one made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second round also follows an OnOK, so the dialog must accept a refresh after it was
        // ended.
        user.Refresh(failure.server, failure.relativePath);
        EXPECT_EQ(dialog.IsConnected(), 0);
        CBrowserTree* tree = dialog.GetTreeControl();
        const auto items = tree->GetChildren(CBrowserTree::kRoot);
        ASSERT_EQ(items.size(), 1u);
        // The error takes the place of the server item at the top level, so the checks below treat
        // it like one: it expands to nothing, and OK on it chooses nothing.
        EXPECT_STREQ(tree->GetItemText(items[0]), dialog.GetErrorText());
        if (failure.text != nullptr) {
            EXPECT_STREQ(dialog.GetErrorText(), failure.text);
        } else {
            EXPECT_FALSE(dialog.GetErrorText().IsEmpty());
        }
        EXPECT_TRUE(user.Children(items[0]).empty());
        tree->SelectItem(items[0]);
        dialog.OnOK();
        EXPECT_STREQ(dialog.GetSelectedPath(), "");
    }
    // The same dialog connects once the user names a listed server.
    if (!failure.noFactory && failure.backEnd != 22) {
        // Only the rows with a wrong server or directory get here. New text in the edits cannot
        // cure a missing factory or a back end without a store.
        user.Refresh(kServer, "tessaly");
        EXPECT_EQ(dialog.IsConnected(), 1);
        EXPECT_EQ(user.Children(user.Open({})).size(), 2u);
    }
}

const Failure kFailures[] = {
    {"UnknownServer", "no-such-srv", "tessaly", 1, false, nullptr},
    {"MissingDataDirectory", "alpha-srv", "nowhere", 1, false, nullptr},
    {"BackEndWithoutStore", "alpha-srv", "", 22, false,
     "Error: tessaly session initialization failed."},
    {"NoFactory", "alpha-srv", "", 1, true, "Error: tessaly session initialization failed."},
};

INSTANTIATE_TEST_SUITE_P(Failures, BrowserFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserDlgTest, WithoutATreeTheConnectionStillSetsTheTreeError) {
    m_dialog.SetServerName(kServer);
    // OnInitDialog was not called, so there is no tree. The connection is made first and kept, so
    // a return of 0 does not mean disconnected.
    EXPECT_EQ(m_dialog.RefreshTree(), 0);
    EXPECT_STREQ(m_dialog.GetErrorText(), "Error: Tree control Initialization failed");
    EXPECT_EQ(m_dialog.IsConnected(), 1);
}

TEST_F(BrowserDlgTest, ARefreshListsAnewThroughAFreshServer) {
    ScriptedUser user(Shown());
    user.Refresh(kServer, "");
    EXPECT_EQ(Listed(user), (std::set<std::string>{"alpha", "beta"}));
    user.Open({"alpha", "Team"});
    IVzSession* session = m_dialog.GetSession();

    // The same server again: each place once.
    user.Refresh(kServer, "");
    // Counts the items rather than using Listed, whose set would hide a place listed twice.
    EXPECT_EQ(user.Children(user.Open({})).size(), 2u);
    EXPECT_EQ(m_dialog.GetServer()->TessalyArray.GetSize(), 2);
    EXPECT_EQ(m_dialog.GetSession(), session); // the open session is kept

    // Another server: only its places, none of the first one's.
    user.Refresh(kOtherServer, "");
    EXPECT_STREQ(m_dialog.GetTreeControl()->GetItemText(user.Open({})), kOtherServer);
    EXPECT_EQ(Listed(user), (std::set<std::string>{"delta"}));
    EXPECT_EQ(user.Open({"alpha"}), 0u);
    CVXObject* object = nullptr;
    // Keys of the first server must go too, or a lookup could still reach one of its places.
    EXPECT_NE(m_dialog.GetItemCollection()->GetObject("ALPHA\\", object), VX_SUCCESS);
}

TEST_F(BrowserDlgTest, TheChosenPathOpensAsTheDriverSplitsIt) {
    for (const Texts& item : {Texts{"alpha"}, Texts{"alpha", "Team", "Sub Team"}}) {
        CTessalyBrowserDlg dialog;
        dialog.OnInitDialog();
        ScriptedUser user(dialog);
        user.Refresh(kServer, "");
        user.Select(user.Open(item));
        dialog.OnOK();
        const CString path = dialog.GetSelectedPath();
        // For "tessaly\alpha\team2.qdb" first is 7 and second is 13: Left(7) is the directory,
        // Mid(8, 5) the place "alpha" and Mid(14) the database file.
        const int first = path.Find('\\');
        const int second = path.Find('\\', first + 1);
        // Also catches a missing backslash, because Find then gives -1, which is never greater
        // than first.
        ASSERT_GT(second, first);
        CVzFactory& factory = *GetTessalyBrowserApp().GetFactory();
        IVzSession* session = nullptr;
        // Success is 0 for the factory's create calls but 1 for Open and OpenDatabase.
        ASSERT_EQ(factory.CreateVzSession(VXODBC_TESSALY, "", "", "", session), 0);
        ASSERT_EQ(session->Open(), 1);
        ITessaly* place = nullptr;
        ASSERT_EQ(factory.CreateVzDatabase(session, path.Mid(first + 1, second - first - 1),
                                           kServer, path.Mid(second + 1), path.Left(first), place),
                  0);
        EXPECT_EQ(place->OpenDatabase(), 1) << place->GetErrorMessage().GetString();
        // Undone in reverse order: the database was created on the session, so it goes first, and
        // both objects return to the factory that made them.
        place->CloseDatabase();
        factory.ReleaseVzDatabase(place);
        session->Close();
        factory.ReleaseVzSession(session);
    }
}

TEST_F(BrowserDlgTest, NamesThatDifferOnlyInCaseShareOneEntry) {
    Build(kServer, R"(place Omega
  version 7
room Team
  file one.qdb
room TEAM
  file two.qdb

database one.qdb
  title "Team"

database two.qdb
  title "TEAM"
)");
    ScriptedUser user(Shown());
    user.Refresh(kServer, "");
    // The tree keeps both rooms, but their keys "omega\Team\" and "omega\TEAM\" are equal to the
    // collection, which ignores case.
    EXPECT_EQ(user.Children(user.Open({"omega"})), (Texts{"Team", "TEAM"}));
    user.Select(user.Open({"omega", "TEAM"}));
    m_dialog.OnOK();
    // The second room was selected, yet the shared entry belongs to the first, so its file one.qdb
    // is returned.
    EXPECT_STREQ(m_dialog.GetSelectedPath(), "tessaly\\omega\\one.qdb");
}

} // namespace

// Who may read and write on a server that names its users: a place built
// with users, groups, roles, an access-control list and pages with readers
// and authors items, opened through the class library as each of them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "QzAttachmentArray.h"
#include "QzDatabase.h"
#include "QzDatabaseArray.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNoteArray.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzScrivaSession.h"
#include "QzSearchOptions.h"
#include "QzServerUsers.h"
#include "QzStandinAdmin.h"
#include "QzVFNavigator.h"
#include "QzViewFolder.h"
#include "TempDir.h"
#include "nSCRIVA.h"

namespace {

constexpr const char* kServer = "gate-srv";
constexpr const char* kPlacePath = "tessaly\\gate\\main.qdb";
// Read looks the folder up by this universal id, so it has to match the folder of the test place.
constexpr const char* kFolderUnid = "0A0A0A0A0B0B0B0B0C0C0C0C0D0D0D0D";

// Searched for in every file of the data directory. A user added to the test place needs its
// password here too, or that search does not cover it.
const char* const kPasswords[] = {"mia-secret",  "ed-secret",  "other-ed-secret", "al-secret",
                                  "rita-secret", "dee-secret", "nora-secret",     "srv-secret"};

using Titles = std::set<std::string>;

QzText OneText(const std::string& text) {
    return QzText(std::vector<std::string>{text});
}

// A page whose title is missing or unreadable gives "", which no expected set contains, so it
// shows up as a mismatch.
std::string Title(QzDocument& document) {
    QzText title;
    return document.GetItemValue("h_Name", &title) == 0 && title.GetCount() > 0 ? title.GetText(0)
                                                                                : "";
}

// The data directory of testdata/access.place (users included) in a fresh
// temp directory, the server registered with it.
class GatePlace : public ::testing::Test {
protected:
    // The server registry is process-wide, so servers left by another test are cleared first. A
    // failed assertion here stops the test before its body runs, and the builder's or reader's
    // message says why.
    void SetUp() override {
        QzStandinAdmin::ClearServers();
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadFile(std::string(TVX_SOURCE_DIR) + "/testdata/access.place", place),
                  0u)
            << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.BuildDataDirectory(kServer, m_dir / "data", "GATE-SRV", 80, {place}),
                  0u)
            << m_builder.GetErrorMessage();
    }
    void TearDown() override { QzStandinAdmin::ClearServers(); }

    // The place database as `login`; the status of the sign-in, the bind or
    // the open, whichever failed first.
    QzStatus OpenAs(const std::string& login, const char* password, QzDatabase& database) {
        QzScrivaSession session;
        session.SetUserName(login.c_str());
        QzStatus status = session.SignIn(password);
        if (status == 0) {
            status = session.GetDatabase(kPlacePath, &database, kServer);
        }
        return status == 0 ? database.Open(128, "") : status;
    }

    std::string Unid(const char* label) const { return m_builder.GetPageUnid("main.qdb", label); }

    // The page as stored, past every access-control list.
    QzDocument Stored(const char* label) {
        QzDatabase database;
        EXPECT_EQ(QzStandinAdmin::OpenDatabase(kServer, kPlacePath, &database), 0u);
        QzDocument document;
        if (database.GetDocumentByUNID(Unid(label).c_str(), &document) == 0) {
            document.Open(0);
        }
        return document;
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
};

// Every road to the pages gives the same titles.
struct Roads {
    Titles search, view, sortedView, folder, byUnid, byNoteId, responses;
};

// The titles of an open view's or folder's entries; each must open.
Titles EntryTitles(QzViewFolder& view) {
    Titles titles;
    QzVFNavigator navigator;
    QzVFEntry entry;
    view.GetNavigator(&navigator);
    // Any non-zero status ends the walk, so an empty view gives an empty set.
    for (QzStatus walk = navigator.GotoFirst(&entry); walk == 0;
         walk = navigator.Goto(QzVFNavigator::kNext, &entry)) {
        QzDocument document;
        EXPECT_EQ(entry.GetDocument(&document), 0u);
        EXPECT_EQ(document.Open(0), 0u) << "views and folders list only pages that open";
        titles.insert(Title(document));
    }
    return titles;
}

Titles ViewTitles(QzDatabase& database, const char* name) {
    QzViewFolder view;
    if (database.GetViewFolder(name, &view) != 0 || view.Open(0) != 0) {
        // ASSERT macros need a function that returns void, so the failure is recorded and an empty
        // set returned.
        ADD_FAILURE() << "view " << name;
        return {};
    }
    return EntryTitles(view);
}

class UsersAgainstPages : public GatePlace {
protected:
    // Collects the titles along every road without knowing who is signed in; the caller compares
    // them with what that user may see. Failures use EXPECT, so one broken road does not hide the
    // results of the others.
    Roads Read(QzDatabase& database) {
        Roads roads;
        QzDocumentArray found;
        QzSearchOptions options;
        EXPECT_EQ(database.Search(QzFormula("h_Type = \"0\""), options, &found), 0u);
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QzDocument document = found.Get(i);
            EXPECT_EQ(document.Open(0), 0u) << "a search hands out only pages that open";
            roads.search.insert(Title(document));
        }
        roads.view = ViewTitles(database, "Pages");
        roads.sortedView = ViewTitles(database, "Pages by title");
        QzNoteArray designs;
        QzSearchOptions designOptions;
        // Only the low 16 bits choose note classes: 0xE0008 & 0xFFFF is 8, views and folders. The
        // default of 1 would find documents only.
        designOptions.SetNoteType(0xE0008);
        EXPECT_EQ(
            database.Search(
                QzFormula(
                    ("@Text(@DocumentUniqueID) = \"" + std::string(kFolderUnid) + "\"").c_str()),
                designOptions, &designs),
            0u);
        QzViewFolder folder;
        // If the folder is not found or does not open, its set stays empty and the comparison in
        // the test fails, because each user there expects at least "Open".
        if (designs.GetCount() == 1 && database.GetViewFolder(designs.Get(0), &folder) == 0 &&
            folder.Open(0) == 0) {
            roads.folder = EntryTitles(folder);
        }
        const DWORD handle = database.GetDatabaseHandle(1);
        for (const char* label :
             {"open", "named", "group", "role", "servers", "nobody", "authored", "reply"}) {
            QzDocument document;
            const QzStatus got = database.GetDocumentByUNID(Unid(label).c_str(), &document);
            if (got == 0 && document.Open(0) == 0) {
                roads.byUnid.insert(Title(document));
            } else {
                // The check is on the lookup's status. A page that was found but then failed to
                // open would fail here as well: a hidden page has to look as if it did not exist.
                EXPECT_EQ(got, QZ_ERR_NOTE_NOT_FOUND) << label;
            }
            ScvNote raw = 0;
            // The same page by note id through the C interface, which has to apply the same
            // readers lists as the classes do.
            const ScvStatus opened =
                ScvNoteOpenById(handle, m_builder.GetPageNoteId("main.qdb", label), 0, &raw);
            if (opened == 0) {
                // The raw handle only proves that the page opens. Its title is read through the
                // class library, which must then find the page too.
                QzDocument again;
                EXPECT_EQ(database.GetDocumentByUNID(Unid(label).c_str(), &again), 0u);
                again.Open(0);
                roads.byNoteId.insert(Title(again));
                ScvNoteClose(raw);
            } else {
                // The status this C call has to give for a page the user may not read.
                EXPECT_EQ(opened, 551) << label;
            }
        }
        QzDocument open;
        // Skipped when the user cannot open the parent page, which leaves `responses` empty.
        if (database.GetDocumentByUNID(Unid("open").c_str(), &open) == 0 && open.Open(0) == 0) {
            QzDocumentArray responses;
            EXPECT_EQ(open.GetAllResponses(&responses), 0u);
            for (DWORD i = 0; i < responses.GetCount(); ++i) {
                QzDocument response = responses.Get(i);
                EXPECT_EQ(response.Open(0), 0u);
                roads.responses.insert(Title(response));
            }
        }
        return roads;
    }
};

// Takes Mia as an example: she expects three titles, so the other five of the eight pages must
// answer "not found" by universal id and 551 by note id, and be absent from the search, both views
// and the folder. The logins mix canonical, abbreviated and common names, so name matching is
// exercised along the way.
TEST_F(UsersAgainstPages, ReadersListsNameUsersGroupsRolesAndServersOnEveryRoad) {
    struct Case {
        const char* login;
        const char* password;
        Titles pages;
    };
    // Readers name Rita, the group Team, the role [Auditors], the servers'
    // group, someone else, or nobody at all (Open, Authored). A manager
    // reads no further than the lists name it. (A depositor reads nothing,
    // not even the views: LevelsAgainstOperations.)
    const Case cases[] = {
        {"CN=Mia Manager/O=Gate", "mia-secret", {"Open", "Role", "Authored"}},
        {"CN=Ed Editor/O=Gate", "ed-secret", {"Open", "Authored"}},
        {"Al Author/Gate", "al-secret", {"Open", "Authored"}},
        {"Rita Reader", "rita-secret", {"Open", "Named", "Group", "Authored"}},
        {"CN=GATE-SRV/O=Gate", "srv-secret", {"Open", "Servers", "Authored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        QzDatabase database;
        ASSERT_EQ(OpenAs(c.login, c.password, database), 0u);
        const Roads roads = Read(database);
        EXPECT_EQ(roads.search, c.pages);
        EXPECT_EQ(roads.view, c.pages);
        EXPECT_EQ(roads.sortedView, c.pages);
        EXPECT_EQ(roads.folder, c.pages);
        EXPECT_EQ(roads.byUnid, c.pages);
        EXPECT_EQ(roads.byNoteId, c.pages);
        EXPECT_EQ(roads.responses, Titles{}) << "the reply's readers name someone else";
    }
}

// A search result is no lasting permission: readers are checked again when the document is opened.
// Rita can find "Open" because it has no readers at first.
TEST_F(UsersAgainstPages, PageWhoseReadersChangeAfterASearchNoLongerOpens) {
    QzDatabase rita;
    ASSERT_EQ(OpenAs("Rita Reader", "rita-secret", rita), 0u);
    QzDocumentArray found;
    ASSERT_EQ(rita.Search(QzFormula("h_Name = \"Open\""), QzSearchOptions(), &found), 0u);
    ASSERT_EQ(found.GetCount(), 1u);
    // The manager narrows the readers between the search and the open.
    QzDatabase mia;
    ASSERT_EQ(OpenAs("Mia Manager", "mia-secret", mia), 0u);
    QzDocument page;
    ASSERT_EQ(mia.GetDocumentByUNID(Unid("open").c_str(), &page), 0u);
    ASSERT_EQ(page.Open(0), 0u);
    // Rita does not hold this role, as the page "Role" is missing from her set in the test above,
    // so the save shuts her out.
    ASSERT_EQ(page.CreateItem("h_Readers", OneText("[Auditors]"), 0x448, 0x20000), 0u);
    ASSERT_EQ(page.Save(0), 0u);
    QzDocument hidden = found.Get(0);
    // She already holds the document, so the answer is "cannot open" and not the "not found" that
    // a fresh lookup of a hidden page gives.
    EXPECT_EQ(hidden.Open(0), QZ_ERR_CANNOT_OPEN);
    EXPECT_FALSE(hidden.IsOpen());
}

TEST_F(GatePlace, SignInChecksTheNameAndPasswordAndSaysNotWhichWasWrong) {
    struct Case {
        const char* name;
        const char* login;
        const char* password;
        QzStatus status;
    };
    // Names match in any case and in canonical, abbreviated or common form, while passwords must
    // match exactly. Two users share the common name "Ed Editor", so that name alone is refused
    // even with the right password of one of them; the full name settles which one is meant.
    const Case cases[] = {
        {"canonical name", "CN=Rita Reader/O=Gate", "rita-secret", 0},
        {"abbreviated name", "Rita Reader/Gate", "rita-secret", 0},
        {"common name in another case", "rita reader", "rita-secret", 0},
        {"password in another case", "Rita Reader", "RITA-SECRET", QZ_ERR_SIGN_IN},
        {"empty password", "Rita Reader", "", QZ_ERR_SIGN_IN},
        {"another user's password", "Rita Reader", "mia-secret", QZ_ERR_SIGN_IN},
        {"unknown user", "Zed Nobody", "wrong", QZ_ERR_SIGN_IN},
        {"unknown user with a known password", "Zed Nobody", "rita-secret", QZ_ERR_SIGN_IN},
        {"known common name in another organisation", "CN=Rita Reader/O=Elsewhere", "rita-secret",
         QZ_ERR_SIGN_IN},
        {"common name of two users", "Ed Editor", "ed-secret", QZ_ERR_SIGN_IN},
        {"full name of one of them", "Ed Editor/Harbour", "other-ed-secret", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QzScrivaSession session;
        session.SetUserName(c.login);
        // The same status is expected from the sign-in and from both later calls: a refused
        // sign-in must leave the server unreachable for opening and for listing.
        EXPECT_EQ(session.SignIn(c.password), c.status);
        QzDatabase database;
        EXPECT_EQ(session.GetDatabase(kPlacePath, &database, kServer), c.status);
        QzDatabaseArray listed;
        EXPECT_EQ(session.GetDatabaseList(kServer, "tessaly", 5, &listed), c.status);
        if (c.status != 0) {
            const std::string text = QzStatusText(c.status);
            // One text for every refusal, so it does not tell an unknown user from a wrong
            // password.
            EXPECT_EQ(text, "The server did not accept the user name and password");
            // Searching for an empty string succeeds at position 0, so the empty password is
            // replaced by a character the message cannot contain.
            EXPECT_EQ(text.find(c.password[0] != '\0' ? c.password : "\x01"), std::string::npos);
        }
    }
    // A session that never signed in, and one whose user changed since.
    QzScrivaSession never;
    never.SetUserName("Rita Reader");
    QzDatabase database;
    EXPECT_EQ(never.GetDatabase(kPlacePath, &database, kServer), QZ_ERR_SIGN_IN);
    QzScrivaSession changed;
    changed.SetUserName("Rita Reader");
    ASSERT_EQ(changed.SignIn("rita-secret"), 0u);
    // Changing the name drops the accepted sign-in. Without that, the session would reach the
    // server as Mia on the strength of Rita's password.
    changed.SetUserName("Mia Manager");
    EXPECT_EQ(changed.GetDatabase(kPlacePath, &database, kServer), QZ_ERR_SIGN_IN);
}

TEST_F(GatePlace, DataDirectoryHoldsOnlySaltedHashes) {
    std::vector<QzServerUser> users;
    ASSERT_EQ(QzServerUsers::Read(m_dir / "data", users), 0u);
    ASSERT_EQ(users.size(), 8u);
    std::set<std::string> hashes;
    for (const QzServerUser& user : users) {
        // A match found at position 0 means the stored value starts with the Argon2id marker.
        EXPECT_EQ(user.passwordHash.rfind("$argon2id$", 0), 0u) << user.name;
        hashes.insert(user.passwordHash);
    }
    // Equal hashes would collapse in the set and make it smaller than the list of users.
    EXPECT_EQ(hashes.size(), users.size()) << "every hash has its own salt";
    struct stat info {};
    ASSERT_EQ(stat((m_dir / "data/server.ini").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Covers the database files as well as the settings, read as raw bytes so that a password
    // inside binary data is found too.
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_dir / "data")) {
        if (!file.is_regular_file()) {
            continue;
        }
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        for (const char* password : kPasswords) {
            EXPECT_EQ(bytes.find(password), std::string::npos) << file.path() << " " << password;
        }
    }
}

TEST_F(GatePlace, ServerWhoseUsersCannotBeReadLetsNobodyIn) {
    // In turn: a user without a password, a user section with an extra key, a section that is not
    // a user, and a key ahead of any section. A file that cannot be understood must close the
    // server, and must not pass for one without users, which would let everybody in.
    for (const char* text : {"[user CN=Rita Reader/O=Gate]\n",
                             "[user CN=Rita Reader/O=Gate]\n"
                             "password=x\ncolour=red\n",
                             "[server]\npassword=x\n", "password=x\n"}) {
        SCOPED_TRACE(text);
        m_dir.WriteFile("data/server.ini", text);
        QzScrivaSession session;
        session.SetUserName("Rita Reader");
        EXPECT_EQ(session.SignIn("rita-secret"), QZ_ERR_SERVER_SETTINGS);
        QzDatabase database;
        // The settings error has to come back here too, so the caller can tell a broken server
        // from a refused user.
        EXPECT_EQ(session.GetDatabase(kPlacePath, &database, kServer), QZ_ERR_SERVER_SETTINGS);
    }
}

TEST_F(GatePlace, ServerWithoutUsersTakesAnyNameAndChecksNothing) {
    // Removing the settings file is what turns this into a server without users; the databases
    // stay as they were built.
    std::filesystem::remove(m_dir / "data/server.ini");
    // The passes share one place, so each overwrites the "Touched" item of the pass before. The
    // empty name is included because no name at all is accepted here.
    for (const char* login : {"CN=Nora None/O=Gate", "Zed Nobody", ""}) {
        SCOPED_TRACE(login);
        QzScrivaSession session;
        session.SetUserName(login);
        EXPECT_EQ(session.SignIn("wrong"), 0u);
        QzDatabase database;
        ASSERT_EQ(session.GetDatabase(kPlacePath, &database, kServer), 0u);
        // Nora's entry says no access: without users the list is not applied.
        ASSERT_EQ(database.Open(128, ""), 0u);
        QzDocumentArray found;
        ASSERT_EQ(database.Search(QzFormula("h_Type = \"0\""), QzSearchOptions(), &found), 0u);
        EXPECT_EQ(found.GetCount(), 8u) << "readers items do not hide pages either";
        QzDocument nobody;
        // The signed-in users of the readers test cannot reach this page; here it can be opened
        // and even saved.
        ASSERT_EQ(database.GetDocumentByUNID(Unid("nobody").c_str(), &nobody), 0u);
        ASSERT_EQ(nobody.Open(0), 0u);
        ASSERT_EQ(nobody.CreateItem("Touched", OneText(login), 8, 0x20000), 0u);
        EXPECT_EQ(nobody.Save(0), 0u);
        QzText touched;
        // Read back through a separate connection, which shows that the save reached the store.
        ASSERT_EQ(Stored("nobody").GetItemValue("Touched", &touched), 0u);
        EXPECT_EQ(touched.GetText(0), std::string(login));
    }
}

// Levels against operations: each user on a fresh place.
struct LevelCase {
    const char* name;
    const char* login;
    const char* password;
    QzStatus open;
    QzStatus read;         // open the page without readers
    QzStatus create;       // a new document
    QzStatus createFolder; // a design note
    QzStatus updateNamed;  // the page whose authors name Al
    QzStatus updateOther;  // a page whose authors name nobody
    QzStatus attach;       // an attachment to the page naming Al
    QzStatus remove;       // deleting the page naming Al
};

// Test names and failures show the case by its name.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelsAgainstOperations : public GatePlace, public ::testing::WithParamInterface<LevelCase> {
protected:
    // Opens the page as given, adds an item and saves: the first failing
    // status.
    static QzStatus Update(QzDatabase& database, const std::string& unid, const char* value) {
        QzDocument page;
        QzStatus status = database.GetDocumentByUNID(unid.c_str(), &page);
        status = status != 0 ? status : page.Open(0);
        status = status != 0 ? status : page.CreateItem("Touched", OneText(value), 8, 0x20000);
        return status != 0 ? status : page.Save(0);
    }
};

// Tries the operations in a fixed order on one place, then looks at what was stored. The statuses
// alone would not show a refusal that had still written something.
TEST_P(LevelsAgainstOperations, LevelAndAuthorsDecideAndARefusalWritesNothing) {
    const LevelCase& c = GetParam();
    QzDatabase database;
    ASSERT_EQ(OpenAs(c.login, c.password, database), c.open);
    if (c.open != 0) {
        EXPECT_FALSE(database.IsOpen());
        return;
    }
    QzDocument open;
    QzStatus read = database.GetDocumentByUNID(Unid("open").c_str(), &open);
    EXPECT_EQ(read != 0 ? read : open.Open(0), c.read);

    QzDocument made;
    // Creating the document in memory succeeds at every level; the right to create is tested by
    // the save.
    ASSERT_EQ(database.CreateDocument(&made), 0u);
    ASSERT_EQ(made.CreateItem("h_Name", OneText(std::string("Made by ") + c.name), 8, 0x20000), 0u);
    EXPECT_EQ(made.Save(0), c.create);

    // The folder's design is copied from a view every level can be given.
    QzDatabase all;
    // Opened before the writes below and used afterwards to look for their results, so it also has
    // to see what other connections have saved since.
    ASSERT_EQ(QzStandinAdmin::OpenDatabase(kServer, kPlacePath, &all), 0u);
    QzViewFolder templateView;
    ASSERT_EQ(all.GetViewFolder("Pages", &templateView), 0u);
    QzViewFolder folder;
    EXPECT_EQ(database.CreateFolder("Made folder", templateView, 0, &folder), c.createFolder);

    EXPECT_EQ(Update(database, Unid("authored"), c.name), c.updateNamed);
    EXPECT_EQ(Update(database, Unid("open"), c.name), c.updateOther);

    m_dir.WriteFile("notes.txt", "notes");
    QzDocument authored;
    // Fetched again after the update above, so the attachment goes onto the page as it is now
    // stored. The refusal may come from the attachment call or from the save; the first failure
    // counts.
    QzStatus attach = database.GetDocumentByUNID(Unid("authored").c_str(), &authored);
    attach = attach != 0 ? attach : authored.Open(0);
    attach = attach != 0 ? attach : authored.CreateAttachment((m_dir / "notes.txt").c_str(), "", 0);
    EXPECT_EQ(attach != 0 ? attach : authored.Save(0), c.attach);

    // Deletion comes last because the update and the attachment need the same page.
    QzDocument doomed;
    QzStatus remove = database.GetDocumentByUNID(Unid("authored").c_str(), &doomed);
    EXPECT_EQ(remove != 0 ? remove : database.DeleteDocument(doomed), c.remove);

    // What is stored, read through another connection that sees everything.
    QzViewFolder madeFolder;
    EXPECT_EQ(all.GetViewFolder("Made folder", &madeFolder),
              c.createFolder == 0 ? 0u : QZ_ERR_VIEW_NOT_FOUND);
    QzDocumentArray found;
    ASSERT_EQ(all.Search(QzFormula(("h_Name = \"Made by " + std::string(c.name) + "\"").c_str()),
                         QzSearchOptions(), &found),
              0u);
    EXPECT_EQ(found.GetCount(), c.create == 0 ? 1u : 0u);
    QzText touched;
    QzDocument other = Stored("open");
    // Compares two truths: the item is stored exactly when the update was accepted.
    EXPECT_EQ(other.GetItemValue("Touched", &touched) == 0, c.updateOther == 0);
    QzDocument named = Stored("authored");
    // After an accepted deletion the page can no longer be found or opened, so Stored returns it
    // empty or unopened.
    EXPECT_EQ(named.IsEmpty() || !named.IsOpen(), c.remove == 0);
    // Only a page that still exists can show its item and attachment. For the editor, who may
    // change but not delete, both have to be there; for the reader, neither.
    if (c.remove != 0) {
        EXPECT_EQ(named.GetItemValue("Touched", &touched) == 0, c.updateNamed == 0);
        EXPECT_EQ(named.HasAttachments(), c.attach == 0);
    }
}

constexpr QzStatus kHidden = QZ_ERR_NOTE_NOT_FOUND; // what a page the user cannot read answers
constexpr QzStatus kCreate = QZ_ERR_CANNOT_CREATE;
constexpr QzStatus kChange = QZ_ERR_CANNOT_CHANGE;
constexpr QzStatus kDelete = QZ_ERR_CANNOT_DELETE;

// The depositor may create but not read, so changes and deletions fail at the lookup with kHidden.
// The reader finds the same pages and gets kChange and kDelete instead. The author may change the
// page that names Al but not the other one, and may not create design notes. The editor may change
// both pages and still lacks the right to delete.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelsAgainstOperations,
    ::testing::Values(
        LevelCase{"NoAccess", "Nora None", "nora-secret", QZ_ERR_NO_ACCESS, 0, 0, 0, 0, 0, 0, 0},
        LevelCase{"Depositor", "Dee Depositor", "dee-secret", 0, kHidden, 0, kCreate, kHidden,
                  kHidden, kHidden, kHidden},
        LevelCase{"Reader", "Rita Reader", "rita-secret", 0, 0, kCreate, kCreate, kChange, kChange,
                  kChange, kDelete},
        LevelCase{"Author", "Al Author", "al-secret", 0, 0, 0, kCreate, 0, kChange, 0, 0},
        LevelCase{"EditorWithoutDeleteRight", "CN=Ed Editor/O=Gate", "ed-secret", 0, 0, 0, 0, 0, 0,
                  0, kDelete},
        LevelCase{"Manager", "Mia Manager", "mia-secret", 0, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

} // namespace

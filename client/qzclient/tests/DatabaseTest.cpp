/*
 * Checks how a database is found, opened, shared, listed and protected through QzScrivaSession and
 * QzDatabase. A session first binds a path to a server, and the file is touched when the database
 * is opened, so failures are expected at one step or the other. Copies of a QzDatabase share one
 * open state, while a second session gets a separate one on the same file and meets the first
 * through saved notes.
 */
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "QzACL.h"
#include "QzACLEntryArray.h"
#include "QzDatabaseArray.h"
#include "QzDocument.h"
#include "QzText.h"

namespace {

using DatabaseTest = ClientFixture;

TEST_F(DatabaseTest, OpensByLowerCasePathAndReportsItsProperties) {
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_EQ(m_db.GetTitle(), "Alpha place");
    EXPECT_EQ(m_db.GetFilename(), "main.qdb");
    // The fixture asked for "tessaly\alpha\main.qdb"; the path comes back in the case used when
    // the directory was made.
    EXPECT_EQ(m_db.GetFilePath(), "tessaly\\Alpha\\main.qdb");
    // The server is likewise reported under the name it was registered to report, not the one used
    // to reach it.
    EXPECT_EQ(m_db.GetServer(), kReported);
    DWORD replica[2] = {0, 0};
    ASSERT_EQ(m_db.GetReplicaID(replica), 0u);
    EXPECT_EQ(replica[0], 0x0A0B0C0Du);
    EXPECT_EQ(replica[1], 0x01020304u);
}

TEST_F(DatabaseTest, UnknownServersMissingFilesAndEscapingPathsAreStatuses) {
    // Binding checks the server and leaves the path alone, so a bad path still binds with 0 and
    // its status comes from Open. The open column is not used when binding fails.
    struct Case {
        const char* server;
        const char* path;
        QzStatus bind;
        QzStatus open;
    } cases[] = {
        {"Nowhere/Acme", "tessaly\\alpha\\main.qdb", QZ_ERR_SERVER_UNKNOWN, 0},
        {kServer, "tessaly\\alpha\\none.qdb", 0, QZ_ERR_FILE_NOT_FOUND},
        {kServer, "tessaly\\beta\\main.qdb", 0, QZ_ERR_DIR_NOT_FOUND},
        {kServer, "..\\..\\etc\\passwd", 0, QZ_ERR_INVALID_ARG},
        {kServer, "/etc/passwd", 0, QZ_ERR_INVALID_ARG},
        {kServer, "", 0, QZ_ERR_INVALID_ARG},
    };
    for (const Case& c : cases) {
        QzDatabase database;
        EXPECT_EQ(m_session.GetDatabase(c.path, &database, c.server), c.bind) << c.path;
        if (c.bind == 0) {
            EXPECT_EQ(database.Open(128, ""), c.open) << c.path;
            EXPECT_FALSE(database.IsOpen());
        }
    }
}

TEST_F(DatabaseTest, CopiesShareTheOpenStateAndOutliveAClose) {
    QzDatabase copy = m_db;
    QzDocument document;
    ASSERT_EQ(copy.CreateDocument(&document), 0u);
    ASSERT_EQ(document.SetForm("Page"), 0u);
    ASSERT_EQ(document.Save(0), 0u);
    // Closing the original has to be visible through the copy and through the document made from
    // that copy.
    m_db.Close();
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(copy.GetTitle(), "");
    QzDocument other;
    EXPECT_EQ(copy.CreateDocument(&other), QZ_ERR_DB_NOT_OPEN);
    EXPECT_EQ(copy.GetDocumentByID(document.GetNoteID(), &other), QZ_ERR_DB_NOT_OPEN);
    EXPECT_EQ(document.Save(0), QZ_ERR_DB_NOT_OPEN);
    // The document is closed first because Open on an open document does nothing and would hide
    // the closed database.
    document.Close();
    EXPECT_EQ(document.Open(0), QZ_ERR_DB_NOT_OPEN);
    // Reopening through any copy serves every copy again.
    ASSERT_EQ(copy.Open(128, ""), 0u);
    EXPECT_EQ(document.Open(0), 0u);
}

TEST_F(DatabaseTest, TwoBodiesOnOneFileSeeEachOthersCommittedWrites) {
    QzScrivaSession other;
    QzDatabase second;
    // Upper case and forward slashes must lead to the same file as the fixture's path.
    ASSERT_EQ(other.GetDatabase("TESSALY/ALPHA/MAIN.QDB", &second, kServer), 0u);
    ASSERT_EQ(second.Open(128, ""), 0u);
    QzDocument written;
    ASSERT_EQ(m_db.CreateDocument(&written), 0u);
    ASSERT_EQ(written.CreateItem("Subject", QzText("first"), 8, 0x20000), 0u);
    ASSERT_EQ(written.Save(0), 0u);
    QzUniversalID unid;
    ASSERT_EQ(written.GetUniversalID(&unid), 0u);

    QzDocument seen;
    ASSERT_EQ(second.GetDocumentByUNID(unid.GetText().c_str(), &seen), 0u);
    ASSERT_EQ(seen.Open(0), 0u);
    QzText subject;
    ASSERT_EQ(seen.GetItemValue("subject", &subject), 0u);
    EXPECT_STREQ(subject.GetText(0), "first");
    // Option 0x20000 replaces the item, so the note holds one Subject with the new value.
    ASSERT_EQ(seen.CreateItem("Subject", QzText("second"), 8, 0x20000), 0u);
    ASSERT_EQ(seen.Save(0), 0u);
    // The first document still has "first" in memory; it must be closed and opened again to read
    // what the other session saved.
    written.Close();
    ASSERT_EQ(written.Open(0), 0u);
    ASSERT_EQ(written.GetItemValue("Subject", &subject), 0u);
    EXPECT_STREQ(subject.GetText(0), "second");
}

TEST_F(DatabaseTest, ListingWithOptionFiveGivesEveryDatabaseBelow) {
    // The order matters: "tessaly\Beta" is made before the directory inside it.
    for (const char* dir : {"tessaly\\Beta", "tessaly\\help", "tessaly\\Beta\\rooms"}) {
        ASSERT_EQ(QzStandinAdmin::CreateDirectories(kServer, dir), 0u);
    }
    // "Names.qdb" lies beside "tessaly", not below it, so it must be absent from the listing, as
    // must the text file written next.
    for (const char* path : {"tessaly\\Beta\\main.qdb", "tessaly\\help\\main.qdb",
                             "tessaly\\Beta\\rooms\\r1.qdb", "Names.qdb"}) {
        QzDatabase made;
        ASSERT_EQ(QzStandinAdmin::CreateDatabase(kServer, path, QzDatabaseInfo(), &made), 0u)
            << path;
    }
    m_dir.WriteFile("data/tessaly/Beta/readme.txt", "not a database");
    QzDatabaseArray list;
    ASSERT_EQ(m_session.GetDatabaseList(kServer, "tessaly", 5, &list), 0u);
    std::vector<std::string> paths;
    for (DWORD i = 0; i < list.GetCount(); ++i) {
        paths.push_back(list[i].GetFilePath());
    }
    // The expected order is by path, not by creation: "help" was created before "rooms" but is
    // listed after it.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "tessaly\\Alpha\\main.qdb", "tessaly\\Beta\\main.qdb",
                         "tessaly\\Beta\\rooms\\r1.qdb", "tessaly\\help\\main.qdb"}));
    // A listed entry is bound to its server and path already, so a plain Open is enough.
    QzDatabase entry = list[1];
    ASSERT_EQ(entry.Open(128, ""), 0u);
    EXPECT_EQ(entry.GetFilename(), "main.qdb");

    EXPECT_EQ(m_session.GetDatabaseList("Nowhere", "tessaly", 5, &list), QZ_ERR_SERVER_UNKNOWN);
    EXPECT_EQ(m_session.GetDatabaseList(kServer, "missing", 5, &list), QZ_ERR_DIR_NOT_FOUND);
    EXPECT_EQ(m_session.GetDatabaseList(kServer, "..", 5, &list), QZ_ERR_INVALID_ARG);
}

TEST_F(DatabaseTest, AccessControlListReadsInOrderWithRolesAndRights) {
    // Each entry holds name, user type, access level, rights bits and roles. The second has level
    // 6 and all of the low eight rights bits; the third has a single right, so reading public
    // documents is allowed and writing them is not.
    std::vector<QzAclEntryData> entries{
        {"-Default-", 5, 0, 0, {}},
        {"CN=Ann Author/O=Acme", 0, 6, 0xFF, {"[h_Managers]", "[h_Members]"}},
        {"h_Readers", 3, 2, QzStore::kRightReadPublicDocuments, {"[h_Members]"}},
    };
    ASSERT_EQ(QzStandinAdmin::SetAcl(m_db, entries, {"[h_Managers]", "[h_Members]"}), 0u);
    QzACL acl;
    ASSERT_EQ(m_db.GetACL(&acl), 0u);
    QzACLEntryArray list;
    ASSERT_EQ(acl.GetEntries(&list), 0u);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list[1].GetName(), "CN=Ann Author/O=Acme");
    EXPECT_EQ(list[1].GetAccessLevel(), 6);
    EXPECT_EQ(list[1].GetRoles().GetCount(), 2u);
    EXPECT_STREQ(list[1].GetRoles().GetText(0), "[h_Managers]");
    EXPECT_EQ(list[1].CanCreateOrvaneScript(), 1);
    EXPECT_EQ(list[2].GetUserType(), 3);
    EXPECT_EQ(list[2].CanReadPublicDocuments(), 1);
    EXPECT_EQ(list[2].CanWritePublicDocuments(), 0);
    EXPECT_EQ(list[0].CanCreateDocuments(), 0);
    // The list's own roles are stored apart from the roles given to entries, so both are counted
    // separately.
    EXPECT_EQ(acl.GetRoles().GetCount(), 2u);
}

} // namespace

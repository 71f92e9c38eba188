/*
 * Checks sessions, servers and folders, the objects tied together by session pointers. The session
 * tests cover construction, null strings and copying. The server and folder tests then show who
 * deletes what: a server leaves its places alone, whereas a folder deletes its whole tree of
 * sub-folders. The port is kept in the session alone, and a folder looks it up there.
 */
#include <gtest/gtest.h>

#include "ModelDoubles.h"

namespace {

TEST(IVzSession, KeepsItsConstructionValuesAndStartsOnTheDefaultPort) {
    for (::VzType type : {VZ_TESSALY, VZ_VANTRY_CORVALE}) {
        TestSession session(type, "program", "user", "secret");
        EXPECT_EQ(session.GetVzType(), type);
        EXPECT_EQ(session.ProgramName, "program");
        EXPECT_EQ(session.GetScrivaUserName(), "user");
        EXPECT_EQ(session.GetScrivaPassword(), "secret");
        EXPECT_EQ(session.GetScrivaIniPath(), "");
        EXPECT_EQ(session.GetErrorMessage(), "");
        EXPECT_EQ(session.GetPortNumber(), 80u);
    }
}

// Null is accepted for each of the three strings and reads back as empty, so callers need not
// replace a missing one.
TEST(IVzSession, NullConnectionStringsAreEmpty) {
    TestSession session(VZ_TESSALY, nullptr, nullptr, nullptr);
    EXPECT_EQ(session.ProgramName, "");
    EXPECT_EQ(session.GetScrivaUserName(), "");
    EXPECT_EQ(session.GetScrivaPassword(), "");
}

// The source differs from a new session in each member, the port with 8080 instead of 80 included.
TEST(IVzSession, CopyAndAssignmentCarryAllSevenMembers) {
    TestSession source(VZ_VANTRY_CORVALE, "program", "user", "secret");
    source.SetScrivaIniPath("/etc/scriva.ini");
    source.SetErrorMessage("error");
    source.SetPortNumber(8080);

    auto expectCopied = [](const IVzSession& copy) {
        EXPECT_EQ(copy.GetScrivaIniPath(), "/etc/scriva.ini");
        EXPECT_EQ(copy.GetErrorMessage(), "error");
        EXPECT_EQ(copy.GetScrivaUserName(), "user");
        EXPECT_EQ(copy.ProgramName, "program");
        EXPECT_EQ(copy.GetScrivaPassword(), "secret");
        EXPECT_EQ(copy.GetVzType(), VZ_VANTRY_CORVALE);
        EXPECT_EQ(copy.GetPortNumber(), 8080u);
    };
    TestSession copied(source);
    expectCopied(copied);
    // Made with another type than the source: assignment replaces the type as well, although no
    // setter can change it.
    TestSession assigned(VZ_TESSALY, "", "", "");
    assigned = source;
    expectCopied(assigned);
}

TEST(IVzServer, StartsEmptyAndLeavesItsPlacesToTheImplementingServer) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestSession other(VZ_TESSALY, "", "", "");
    DestructionLog log;
    // Made with new and deleted by the test itself, because the server below only points to it.
    auto* place = new TestPlace(&session, "Tessaly01/Acme", "tessaly\\a\\main.qdb", &log);
    {
        TestServer server(&session, "Tessaly01/Acme");
        EXPECT_EQ(server.GetServerName(), "Tessaly01/Acme");
        EXPECT_EQ(server.GetDisplayName(), "");
        EXPECT_EQ(server.GetVzDatabaseCount(), 0u);
        EXPECT_EQ(server.GetDatabaseCount(), 0u);
        EXPECT_EQ(server.GetSession(), &session);
        // Only the pointer is exchanged; both sessions belong to the test and outlive the server.
        server.SetSession(&other);
        EXPECT_EQ(server.GetSession(), &other);
        server.TessalyArray.Add(place);
    }
    // The server is gone here. Had it deleted the place, the log would hold an entry and the
    // delete below would be a second one.
    EXPECT_TRUE(log.empty());
    delete place;
    EXPECT_EQ(log.size(), 1u);
}

// The port is asked for at each call and not copied at construction, so the change to 8080 shows
// in a folder made before it. Without a session the folder answers with the default of 80.
TEST(IVzFolder, PortNumberComesFromTheSession) {
    TestSession session(VZ_TESSALY, "", "", "");
    TestFolder folder(&session, "Library", nullptr);
    EXPECT_EQ(folder.GetPortNumber(), 80u);
    session.SetPortNumber(8080);
    EXPECT_EQ(folder.GetPortNumber(), 8080u);
    TestFolder orphan(nullptr, "Library", nullptr);
    EXPECT_EQ(orphan.GetPortNumber(), 80u);
}

TEST(IVzFolder, NewFolderHasItsNamesAndTypeAndNoFilingId) {
    TestSession session(VZ_TESSALY, "", "", "");
    // Inherits the base constructor so that the internal name and the folder type can be given
    // here and read back unchanged.
    class CalendarFolder : public IVzFolder {
    public:
        using IVzFolder::IVzFolder;
    } folder(&session, "Events", "h_Calendar", VZ_FOLDER_CALENDAR);
    EXPECT_EQ(folder.GetDisplayName(), "Events");
    EXPECT_EQ(folder.GetInternalName(), "h_Calendar");
    EXPECT_EQ(folder.VzFolderType, VZ_FOLDER_CALENDAR);
    EXPECT_EQ(folder.FolderUNID, "");
    EXPECT_EQ(folder.GetFolderDocumentUnid(), "");
    EXPECT_EQ(folder.GetServerName(), "");
    EXPECT_EQ(folder.SubFolders.GetSize(), 0);
}

// Deletion goes down level by level, and a null entry on either level is passed over without
// ending the walk.
TEST(IVzFolder, DeletesItsSubFolderTreeSkippingNullEntries) {
    DestructionLog log;
    TestSession session(VZ_TESSALY, "", "", "");
    {
        // The top folder is a local and goes at the end of the block; those below it are made with
        // new, because their parent deletes them.
        TestFolder top(&session, "Top", &log);
        auto* middle = new TestFolder(&session, "Middle", &log);
        middle->SubFolders.Add(nullptr);
        middle->SubFolders.Add(new TestFolder(&session, "Leaf", &log));
        top.SubFolders.Add(nullptr);
        top.SubFolders.Add(middle);
    }
    // A derived destructor runs before its base deletes the sub-folders.
    EXPECT_EQ(log, (DestructionLog{"folder Top", "folder Middle", "folder Leaf"}));
}

} // namespace

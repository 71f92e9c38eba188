// The host's place-browser commands on a real place built by mkplace:
// find-subroom without a window, browse only as far as no person is needed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HostRun.h"
#include "TempDir.h"

namespace {

using Result = HostRunResult;

// Alpha on alpha-srv, with Team on team1.qdb holding Sub Team on team2.qdb.
class BrowseRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        const std::string data = m_dir / "data";
        m_dir.WriteFile("alpha.place", R"(place Alpha
  version 7
room Team
  file team1.qdb

database team1.qdb
  title "Team"
room "Sub Team"
  file team2.qdb

database team2.qdb
  title "Sub Team"
)");
        const Result built = RunCommand(std::string(TVX_BINARY) + "/tools/mkplace/mkplace " +
                                        Quote(data) + " " + Quote(m_dir / "alpha.place"));
        ASSERT_EQ(built.exitCode, 0) << built.output;
        m_dir.WriteFile("servers.ini", "[alpha-srv]\ndirectory=" + data + "\n");
        setenv("QZ_SERVERS_FILE", (m_dir / "servers.ini").c_str(), 1);
    }
    void TearDown() override { unsetenv("QZ_SERVERS_FILE"); }

    static std::string Host() { return std::string(TVX_BINARY) + "/tools/vxhost/vxhost "; }

    TempDir m_dir;
};

TEST_F(BrowseRoadTest, FindSubRoomPrintsThePathOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {"sub-room", "--server alpha-srv find-subroom --place alpha --file team1.qdb", 0,
         "alpha\\Team\n"},
        {"sub-room of a sub-room", "--server alpha-srv find-subroom --place alpha --file team2.qdb",
         0, "alpha\\Team\\Sub Team\n"},
        {"the place itself", "--server alpha-srv find-subroom --place alpha --file main.qdb", 0,
         "alpha\n"},
        {"file name is case-sensitive",
         "--server alpha-srv find-subroom --place alpha --file TEAM2.QDB", 1,
         "no sub-room of the place [alpha] holds the database file [TEAM2.QDB]"},
        {"unknown place", "--server alpha-srv find-subroom --place omega --file main.qdb", 1,
         "does not list the place [omega]"},
        {"unknown server", "--server no-srv find-subroom --place alpha --file main.qdb", 1,
         "the server [no-srv] does not list"},
        {"file missing", "--server alpha-srv find-subroom --place alpha", 2, "--file is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result run = RunCommand(Host() + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
}

TEST_F(BrowseRoadTest, FoundSubRoomDatabaseOpensThroughTheHost) {
    const Result found =
        RunCommand(Host() + "--server alpha-srv find-subroom --place alpha --file team2.qdb");
    ASSERT_EQ(found.exitCode, 0) << found.output;
    // The database the sub-room names is a place database the driver opens.
    const Result tables =
        RunCommand(Host() + "--server alpha-srv --db 'tessaly\\alpha\\team2.qdb' tables");
    EXPECT_EQ(tables.exitCode, 0) << tables.output;
    EXPECT_NE(tables.output.find("\"table\":"), std::string::npos) << tables.output;
}

TEST_F(BrowseRoadTest, BrowseWithoutADisplaySaysSoInsteadOfOpening) {
    const Result run = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Host() +
                                  "--server alpha-srv browse");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("browse needs a display"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("tessaly"), std::string::npos) << run.output;
}

TEST_F(BrowseRoadTest, BrowseNeedsNoDatabaseAndWaitsInTheDialog) {
    // The dialog is modal: on the offscreen platform it opens and waits for a
    // person, so the run is ended after a while. Ending it by the time limit
    // (124) shows it started and neither crashed nor answered on its own.
    const Result run =
        RunCommand("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Quote(m_dir.path()) +
                   " timeout 3 " + Host() + "--server alpha-srv browse --relative-path tessaly");
    EXPECT_EQ(run.exitCode, 124) << run.output;
    EXPECT_EQ(run.output.find("--db is required"), std::string::npos) << run.output;
}

} // namespace

// The host's temporary files over the version-7 demo place: each run keeps
// them in a directory of its own, removed when it ends, and a run killed
// before that leaves one that the next run removes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "PlaceHostFixture.h"

namespace {

class RunDirectoryTest : public PlaceHostFixture {
protected:
    RunDirectoryTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    void SetUp() override {
        PlaceHostFixture::SetUp();
        m_dir.MakeDirs("tmp");
    }

    // The host run with the test's temporary directory.
    HostRunResult Run(const std::string& arguments) {
        return RunCommand("TMPDIR=" + Quote(m_temp) + " " + HostCommand(arguments));
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_temp)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // A process number that no process has any more.
    static pid_t Gone() {
        const pid_t child = fork();
        if (child == 0) {
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        return child;
    }

    const std::string m_temp = m_dir / "tmp";
};

TEST_F(RunDirectoryTest, RunLeavesNothingBehind) {
    m_dir.WriteFile("body.html", "<p>Kept in pieces on the way</p>");
    m_dir.WriteFile("agenda.txt", "the agenda");
    const HostRunResult run =
        Run("insert 'Documents.Meeting Minutes' --set Title=Tidy --body-column Body --body-file " +
            Quote(m_dir / "body.html") + " --attach " + Quote(m_dir / "agenda.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const HostRunResult back =
        Run("select 'Documents.Meeting Minutes' --column Title --column Body --rich-text xhtml "
            "--search Title=Tidy");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_NE(back.output.find("Kept in pieces on the way"), std::string::npos) << back.output;
    EXPECT_TRUE(Entries().empty());
}

// Only directories of runs that are over go: not those of running
// processes, not other entries.
TEST_F(RunDirectoryTest, NextRunRemovesWhatEndedRunsLeft) {
    const std::string stale = "vxhost-" + std::to_string(Gone()) + "-a1b2c3";
    const std::string running = "vxhost-" + std::to_string(getpid()) + "-d4e5f6";
    m_dir.MakeDirs("tmp/" + stale + "/attach-x1y2z3/0");
    m_dir.WriteFile("tmp/" + stale + "/attach-x1y2z3/0/big.bin", std::string(100000, 'x'));
    m_dir.MakeDirs("tmp/" + running);
    m_dir.MakeDirs("tmp/vxhost-other");
    m_dir.WriteFile("tmp/vxhost-123-notmine", "a file, not a run's directory");
    ASSERT_EQ(Run("tables").exitCode, 0);
    EXPECT_EQ(Entries(), (std::set<std::string>{running, "vxhost-other", "vxhost-123-notmine"}));
}

// kill -9 leaves the run's directory; the next run removes it.
TEST_F(RunDirectoryTest, KilledRunsDirectoryGoesWithTheNextRun) {
    const std::string fifo = m_dir / "body.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string command = "exec " +
                                HostCommand("insert 'Documents.Meeting Minutes' --set Title=Killed "
                                            "--body-column Body --body-file " +
                                            Quote(fifo)) +
                                " >/dev/null 2>&1";
    const pid_t host = fork();
    if (host == 0) {
        setenv("TMPDIR", m_temp.c_str(), 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(host, 0);
    // The run waits for its body on the pipe, its directory made.
    const std::string prefix = "vxhost-" + std::to_string(host) + "-";
    std::string made;
    for (int i = 0; i < 3000 && made.empty(); ++i) {
        for (const std::string& name : Entries()) {
            if (name.rfind(prefix, 0) == 0) {
                made = name;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(host, SIGKILL);
    int status = 0;
    waitpid(host, &status, 0);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(), std::set<std::string>{made});

    ASSERT_EQ(Run("tables").exitCode, 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(
        Host("select 'Documents.Meeting Minutes' --column Title --search Title=Killed").output, "");
}

} // namespace

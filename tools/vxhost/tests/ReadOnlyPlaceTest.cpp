// A place that cannot be written, through the host over the version-7 demo
// place: on a read-only medium, and as a file without write permission. It
// is read; writes are refused with a message that says why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "PlaceHostFixture.h"

namespace {

class ReadOnlyPlaceTest : public PlaceHostFixture {
protected:
    ReadOnlyPlaceTest()
        : PlaceHostFixture("demo7", "alpha-srv", 20, "Ann Lee") {}

    void TearDown() override {
        // The files must be removable again whatever a case left.
        if (m_immutable) {
            RunCommand("chattr -i " + Quote(m_place));
        }
        chmod((m_dir / "data/tessaly/demo7").c_str(), 0755);
        PlaceHostFixture::TearDown();
    }

    // Runs the host with the place's directory mounted read-only (in a mount
    // namespace of its own); false when this system allows no such mount.
    bool OnReadOnlyMedium(const std::string& arguments, HostRunResult& run) {
        const std::string directory = m_dir / "data/tessaly/demo7";
        run = RunCommand("unshare -rm sh -c " +
                         Quote("mount --bind " + Quote(directory) + " " + Quote(directory) +
                               " && mount -o remount,bind,ro " + Quote(directory) + " && exec " +
                               HostCommand(arguments)));
        return run.output.find("unshare:") == std::string::npos &&
               run.output.find("mount:") == std::string::npos;
    }

    // Takes the write permission away from the place's file and directory
    // (for the superuser, whom permissions do not stop, the file is made
    // immutable); false when this system allows neither.
    bool WithoutWritePermission() {
        if (geteuid() != 0) {
            return chmod(m_place.c_str(), 0444) == 0 &&
                   chmod((m_dir / "data/tessaly/demo7").c_str(), 0555) == 0;
        }
        m_immutable = RunCommand("chattr +i " + Quote(m_place)).exitCode == 0;
        return m_immutable;
    }

    void ExpectReadButNotWritten(const HostRunResult& select, const HostRunResult& insert) {
        EXPECT_EQ(select.exitCode, 0) << select.output;
        EXPECT_NE(select.output.find("{\"Title\":\"Kick-off meeting\"}"), std::string::npos)
            << select.output;
        EXPECT_EQ(insert.exitCode, 1) << insert.output;
        EXPECT_NE(insert.output.find("Storage failure: save note: the database is open for "
                                     "reading only: its file or the medium it is on cannot be "
                                     "written"),
                  std::string::npos)
            << insert.output;
    }

    const std::string m_place = m_dir / "data/tessaly/demo7/main.qdb";
    bool m_immutable = false;
};

const char kSelect[] = "select 'Documents.Meeting Minutes' --column Title";
const char kInsert[] = "insert 'Documents.Meeting Minutes' --set Title=Refused";

TEST_F(ReadOnlyPlaceTest, ReadOnlyMediumIsReadAndRefusesWrites) {
    HostRunResult select;
    HostRunResult insert;
    if (!OnReadOnlyMedium(kSelect, select) || !OnReadOnlyMedium(kInsert, insert)) {
        GTEST_SKIP() << "no read-only mount on this system: " << select.output;
    }
    ExpectReadButNotWritten(select, insert);
    EXPECT_EQ(Host(std::string(kSelect) + " --search Title=Refused").output, "");
}

TEST_F(ReadOnlyPlaceTest, FileWithoutWritePermissionIsReadAndRefusesWrites) {
    if (!WithoutWritePermission()) {
        GTEST_SKIP() << "the place's file cannot be made unwritable here";
    }
    const HostRunResult select = Host(kSelect);
    const HostRunResult insert = Host(kInsert);
    ExpectReadButNotWritten(select, insert);
    EXPECT_EQ(Host(std::string(kSelect) + " --search Title=Refused").output, "");
}

} // namespace

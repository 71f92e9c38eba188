/*
 * Runs the temporary-file calls against real directories and checks the results with stat and
 * access. Each test gets a fresh scratch directory from the fixture, which also puts TMPDIR back
 * afterwards, since several tests change it for the whole process.
 */
#include "TempFile.h"

#include "TestDirectory.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TMPDIR");
        // Keeps an unset variable apart from an empty one, so that TearDown can restore either
        // state exactly.
        m_previous = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    }
    void TearDown() override {
        if (m_previous) {
            setenv("TMPDIR", m_previous->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    // On a buffer that is too small, GetTempPathA returns the size needed, which is larger than
    // the buffer; the upper check therefore tells a copied path from a refused one.
    static std::string TempPath() {
        char buffer[1024];
        DWORD length = GetTempPathA(sizeof buffer, buffer);
        EXPECT_GT(length, 0u);
        EXPECT_LT(length, sizeof buffer);
        return std::string(buffer, length);
    }

    // Built before SetUp runs and removed with its contents after TearDown, so tests may leave
    // their files behind.
    TestDirectory m_directory;
    std::optional<std::string> m_previous;
};

TEST_F(TempFileTest, DirectoryComesFromTmpdirOrIsTmp) {
    setenv("TMPDIR", m_directory.Path().c_str(), 1);
    EXPECT_EQ(TempPath(), m_directory.Path() + "/");
    // With or without a slash in TMPDIR, the result must end in exactly one.
    setenv("TMPDIR", (m_directory.Path() + "/").c_str(), 1);
    EXPECT_EQ(TempPath(), m_directory.Path() + "/");

    // A directory whose name is not ASCII would make temporary paths that
    // differ natively and on disk.
    const std::string accented = m_directory.Path() + "/caf\xC3\xA9";
    // The directory has to exist, so that its non-ASCII name is the only reason left for falling
    // back to /tmp.
    ASSERT_EQ(mkdir(accented.c_str(), 0700), 0);
    for (const std::string& unusable : {std::string(), std::string("relative/dir"),
                                        std::string("/no/such/directory/here"), accented}) {
        setenv("TMPDIR", unusable.c_str(), 1);
        EXPECT_EQ(TempPath(), "/tmp/") << "TMPDIR=" << unusable;
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(TempPath(), "/tmp/");
}

TEST_F(TempFileTest, SmallBufferGetsTheSizeNeeded) {
    setenv("TMPDIR", m_directory.Path().c_str(), 1);
    DWORD needed = static_cast<DWORD>(m_directory.Path().size() + 2); // '/' and terminator
    char buffer[8] = "unused";
    // One character short of the need: nothing may be copied, and the real array is smaller than
    // the length passed.
    EXPECT_EQ(GetTempPathA(needed - 1, buffer), needed);
    EXPECT_STREQ(buffer, "unused");
    EXPECT_EQ(GetTempPathA(0, nullptr), needed);
}

TEST_F(TempFileTest, FilesAreNewPrivateAndUnique) {
    umask(0); // the mode must not depend on the process's mask
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const char* prefix = i % 2 == 0 ? "Vz" : "Src";
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(m_directory.Path().c_str(), prefix, 0, name), 0u);
        std::string path = name;
        // rfind with position 0 matches only at the start, so this checks how the path begins.
        EXPECT_EQ(path.rfind(m_directory.Path() + "/" + prefix, 0), 0u) << path;
        EXPECT_TRUE(names.insert(path).second) << "name given twice: " << path;
        struct stat info {};
        ASSERT_EQ(stat(name, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
    umask(022);
}

TEST_F(TempFileTest, PrefixIsCutToThreeCharacters) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(m_directory.Path().c_str(), "Source", 0, name), 0u);
    // The extra 1 skips the slash after the directory.
    std::string file = std::string(name).substr(m_directory.Path().size() + 1);
    // Three prefix letters, six random characters, ".tmp".
    EXPECT_EQ(file.rfind("Sou", 0), 0u);
    EXPECT_EQ(file.size(), 3u + 6u + 4u);
}

TEST_F(TempFileTest, UnsafeOrImpossibleRequestsAreRefused) {
    struct Case {
        const char* why;
        std::string directory;
        const char* prefix;
        UINT unique;
        DWORD error;
    };
    // "../" is exactly three characters, so cutting the prefix does not remove its slash. The
    // 250-letter directory does not exist either, yet the length error is expected, because the
    // length is checked before the system is asked to create anything.
    const Case cases[] = {
        {"a number chosen by the caller is predictable", m_directory.Path(), "Vz", 7,
         ERROR_INVALID_PARAMETER},
        {"a prefix with a slash would be a path", m_directory.Path(), "../", 0,
         ERROR_INVALID_PARAMETER},
        {"a missing directory", m_directory.Path() + "/missing", "Vz", 0, ERROR_FILE_NOT_FOUND},
        {"a path longer than MAX_PATH", m_directory.Path() + "/" + std::string(250, 'd'), "Vz", 0,
         ERROR_FILENAME_EXCED_RANGE},
        {"no directory", "", "Vz", 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& refused : cases) {
        // The marker text must survive, as the caller's buffer is written only on success.
        char name[MAX_PATH] = "untouched";
        EXPECT_EQ(GetTempFileNameA(refused.directory.c_str(), refused.prefix, refused.unique, name),
                  0u)
            << refused.why;
        EXPECT_EQ(GetLastError(), refused.error) << refused.why;
        EXPECT_STREQ(name, "untouched") << refused.why;
    }
    EXPECT_EQ(access((m_directory.Path() + "/Vz7.tmp").c_str(), F_OK), -1);
}

// Paths are native: a directory "Réunions €" is "R\xE9unions \x80" to the
// caller and UTF-8 on disk, both ways.
TEST_F(TempFileTest, NativePathsNameTheirFilesOnDisk) {
    const std::string disk = m_directory.Path() + "/R\xC3\xA9unions \xE2\x82\xAC";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    const std::string native = m_directory.Path() + "/R\xE9unions \x80";
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(native.c_str(), "Vz", 0, name), 0u);
    const std::string path = name;
    ASSERT_EQ(path.rfind(native + "/Vz", 0), 0u) << path;
    // The disk path is three bytes longer than the native one: one more for the accented letter,
    // two more for the euro sign. The new file name is therefore cut at the native length and
    // added to the disk directory.
    const std::string onDisk = disk + path.substr(native.size());
    EXPECT_EQ(access(onDisk.c_str(), F_OK), 0) << onDisk;
    EXPECT_EQ(DeleteFileA(name), TRUE);
    EXPECT_EQ(access(onDisk.c_str(), F_OK), -1);

    // A byte Windows-1252 leaves undefined names nothing on disk.
    const std::string undefined = m_directory.Path() + "/\x81";
    // This directory was never made, but the conversion fails before the disk is consulted, so the
    // translation error is reported and not a missing file.
    EXPECT_EQ(GetTempFileNameA(undefined.c_str(), "Vz", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(DeleteFileA(undefined.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(TempFileTest, DeleteRemovesTheFileOnce) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(m_directory.Path().c_str(), "Vz", 0, name), 0u);
    EXPECT_EQ(DeleteFileA(name), TRUE);
    EXPECT_EQ(access(name, F_OK), -1);
    // The second call reaches the system, which finds no such file; the empty name below is
    // refused before any conversion or system call.
    EXPECT_EQ(DeleteFileA(name), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFileA(""), FALSE);
}

} // namespace

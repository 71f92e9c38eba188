/*
 * Checks how callers' paths are matched to files under a data directory, and how server names lead
 * to such directories. The path tests run on a real directory tree with symbolic links, built anew
 * for each test. Resolve turns a path into the absolute disk path and the path as spelled on disk,
 * and List gives the database files below a directory. The server registry is shared by the whole
 * process, so its test clears it before and after use.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "QzPathResolver.h"
#include "QzServerRegistry.h"
#include "TempDir.h"

namespace {

// "data" is the directory handed to the resolver. "outside" lies beside it, and nothing in there
// may be reached through a path or a link.
class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.MakeDirs("data/tessaly/Alpha");
        m_root.MakeDirs("data/tessaly/help");
        m_root.MakeDirs("data/tessaly/Beta/sub");
        m_root.MakeDirs("outside");
        for (const char* file :
             {"data/Names.qdb", "data/tessaly/Alpha/main.qdb", "data/tessaly/Alpha/contacts1.QDB",
              "data/tessaly/Alpha/notes.txt", "data/tessaly/help/main.qdb",
              "data/tessaly/Beta/sub/room.qdb", "outside/secret.qdb"}) {
            m_root.WriteFile(file, "x");
        }
        std::filesystem::create_symlink(m_root / "outside", m_root / "data/tessaly/escape");
        std::filesystem::create_symlink(m_root / "outside/secret.qdb",
                                        m_root / "data/tessaly/Alpha/link.qdb");
        // The target is never created, and create_symlink doesn't mind. To a check that follows
        // links no file exists here, yet creating a file under this name would make one in
        // "outside".
        std::filesystem::create_symlink(m_root / "outside/none.qdb",
                                        m_root / "data/tessaly/Alpha/dangling.qdb");
        std::filesystem::create_symlink(m_root / "data/tessaly/Alpha/main.qdb",
                                        m_root / "data/inner.qdb");
    }

    TempDir m_root;
};

// Both slashes and any letter case are accepted, and the answer has backslashes and the disk's
// case: "TESSALY/ALPHA/Main.QDB" gives "tessaly\Alpha\main.qdb". A missing last name is
// QZ_ERR_FILE_NOT_FOUND, a missing directory on the way QZ_ERR_DIR_NOT_FOUND, and an absolute
// path, a dot component or a link that leads out QZ_ERR_INVALID_ARG.
TEST_F(PathResolverTest, ResolvesCaseBlindInsideTheDataDirectoryOnly) {
    struct Case {
        const char* path;
        // The mode can change the answer for one path. The empty path is the data directory itself
        // as ExistingDirectory but invalid as a file, and the dangling link is merely not found as
        // ExistingFile but refused as NewFile.
        QzPathResolver::Mode mode;
        QzStatus status;
        const char* onDisk;
    } cases[] = {
        {"tessaly\\alpha\\main.qdb", QzPathResolver::ExistingFile, 0, "tessaly\\Alpha\\main.qdb"},
        {"TESSALY/ALPHA/Main.QDB", QzPathResolver::ExistingFile, 0, "tessaly\\Alpha\\main.qdb"},
        {"names.qdb", QzPathResolver::ExistingFile, 0, "Names.qdb"},
        {"inner.qdb", QzPathResolver::ExistingFile, 0, "inner.qdb"}, // link that stays inside
        {"tessaly\\alpha", QzPathResolver::ExistingDirectory, 0, "tessaly\\Alpha"},
        {"", QzPathResolver::ExistingDirectory, 0, ""},
        {"tessaly\\alpha\\new.qdb", QzPathResolver::NewFile, 0, "tessaly\\Alpha\\new.qdb"},
        {"tessaly\\alpha\\missing.qdb", QzPathResolver::ExistingFile, QZ_ERR_FILE_NOT_FOUND, ""},
        {"tessaly\\gamma\\main.qdb", QzPathResolver::ExistingFile, QZ_ERR_DIR_NOT_FOUND, ""},
        {"tessaly\\alpha", QzPathResolver::ExistingFile, QZ_ERR_FILE_NOT_FOUND, ""},
        {"\\etc\\passwd", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"/etc/passwd", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"C:\\data\\main.qdb", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\..\\..\\outside\\secret.qdb", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG,
         ""},
        {"tessaly\\.\\alpha\\main.qdb", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\escape\\secret.qdb", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\alpha\\link.qdb", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\escape\\made.qdb", QzPathResolver::NewFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\alpha\\dangling.qdb", QzPathResolver::NewFile, QZ_ERR_INVALID_ARG, ""},
        {"tessaly\\alpha\\dangling.qdb", QzPathResolver::ExistingFile, QZ_ERR_FILE_NOT_FOUND, ""},
        {"", QzPathResolver::ExistingFile, QZ_ERR_INVALID_ARG, ""},
    };
    for (const Case& c : cases) {
        std::string absolute;
        std::string onDisk;
        EXPECT_EQ(QzPathResolver::Resolve(m_root / "data", c.path, c.mode, absolute, onDisk),
                  c.status)
            << c.path;
        // The spelling on disk is compared only after success; the empty strings in the failing
        // rows are not checked.
        if (c.status == 0) {
            EXPECT_EQ(onDisk, c.onDisk) << c.path;
        }
    }
    // Refusing the new file behind the "escape" link must not leave a file there.
    EXPECT_FALSE(std::filesystem::exists(m_root / "outside/made.qdb"));
}

TEST_F(PathResolverTest, ListingWithOptionFiveRecursesInTheDisksCase) {
    std::vector<std::string> paths;
    // With option 5 the subdirectories are searched as well. The comparison depends on order, so
    // the listing has to come out sorted.
    ASSERT_EQ(QzPathResolver::List(m_root / "data", "TESSALY", 5, paths), 0u);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"tessaly\\Alpha\\contacts1.QDB", "tessaly\\Alpha\\main.qdb",
                                        "tessaly\\Beta\\sub\\room.qdb", "tessaly\\help\\main.qdb"}))
        << "links are not followed, other files are not listed";
    // Option 1 stays in the directory itself. "inner.qdb" lies there too but is a link, so only
    // "Names.qdb" remains; the paths of the first listing must be gone.
    ASSERT_EQ(QzPathResolver::List(m_root / "data", "", 1, paths), 0u);
    EXPECT_EQ(paths, std::vector<std::string>{"Names.qdb"});
    EXPECT_EQ(QzPathResolver::List(m_root / "data", "nowhere", 5, paths), QZ_ERR_DIR_NOT_FOUND);
    EXPECT_EQ(QzPathResolver::List(m_root / "data", "..", 5, paths), QZ_ERR_INVALID_ARG);
}

// Names on disk are UTF-8; callers name them natively (Windows-1252), in any
// letter case, and listings give the native names.
TEST_F(PathResolverTest, NativeNamesMapToUtf8NamesOnDisk) {
    // The two bytes C3 A9 are the UTF-8 form of the letter that Windows-1252 writes as E9.
    m_root.MakeDirs("data/tessaly/R\xC3\xA9unions");
    m_root.WriteFile("data/tessaly/R\xC3\xA9unions/Caf\xC3\xA9 cr\xC3\xA8me.qdb", "x");
    m_root.WriteFile("data/tessaly/R\xC3\xA9unions/\xE6\x97\xA5\xE6\x9C\xAC.qdb",
                     "x");                                             // no native name
    m_root.WriteFile("data/tessaly/R\xC3\xA9unions/bad\xFF.qdb", "x"); // not UTF-8
    struct Case {
        const char* path;
        QzPathResolver::Mode mode;
        // Letter case is ignored beyond ASCII too: C9 from the caller finds the name holding C3
        // A9. For a new file the directory takes the disk's case while the new name stays as
        // given, with 80 stored as E2 82 AC.
        const char* onDisk;
        const char* absoluteEnd;
    } cases[] = {
        {"tessaly\\R\xE9unions\\Caf\xE9 cr\xE8me.qdb", QzPathResolver::ExistingFile,
         "tessaly\\R\xE9unions\\Caf\xE9 cr\xE8me.qdb",
         "/R\xC3\xA9unions/Caf\xC3\xA9 cr\xC3\xA8me.qdb"},
        {"TESSALY\\R\xC9UNIONS\\CAF\xC9 CR\xC8ME.QDB", QzPathResolver::ExistingFile,
         "tessaly\\R\xE9unions\\Caf\xE9 cr\xE8me.qdb",
         "/R\xC3\xA9unions/Caf\xC3\xA9 cr\xC3\xA8me.qdb"},
        {"tessaly\\r\xE9unions\\N\xE9w \x80.qdb", QzPathResolver::NewFile,
         "tessaly\\R\xE9unions\\N\xE9w \x80.qdb", "/R\xC3\xA9unions/N\xC3\xA9w \xE2\x82\xAC.qdb"},
    };
    for (const Case& c : cases) {
        std::string absolute;
        std::string onDisk;
        ASSERT_EQ(QzPathResolver::Resolve(m_root / "data", c.path, c.mode, absolute, onDisk), 0u)
            << c.path;
        EXPECT_EQ(onDisk, c.onDisk);
        const std::string end = c.absoluteEnd;
        // Only the end is compared, since the scratch directory's own path varies. The minimum
        // keeps substr from throwing when the result is too short: 10 characters against 30 start
        // at 0, and the comparison simply fails.
        EXPECT_EQ(absolute.substr(absolute.size() - std::min(absolute.size(), end.size())), end);
    }
    // A name with a byte that Windows-1252 leaves undefined has no disk name.
    std::string absolute;
    std::string onDisk;
    EXPECT_EQ(QzPathResolver::Resolve(m_root / "data", "tessaly\\x\x81.qdb",
                                      QzPathResolver::NewFile, absolute, onDisk),
              QZ_ERR_INVALID_ARG);
    std::vector<std::string> paths;
    ASSERT_EQ(QzPathResolver::List(m_root / "data", "tessaly\\r\xE9unions", 1, paths), 0u);
    // The directory holds three files. The two without a native name are left out, and the listing
    // still succeeds.
    EXPECT_EQ(paths, std::vector<std::string>{"tessaly\\R\xE9unions\\Caf\xE9 cr\xE8me.qdb"});
}

TEST_F(PathResolverTest, ServersComeFromTheSettingsFileOrTheApi) {
    QzServerRegistry::Clear();
    // A section's name is the server's name, and it may be empty. Blanks around the equals sign
    // are dropped, and only the first one divides key from value, so "CN=Tessaly01/O=Acme" is kept
    // whole.
    std::string settings = "; servers\n[Tessaly01/Acme]\ndirectory=" + (m_root / "data") +
                           "\nreported = CN=Tessaly01/O=Acme\n\n[]\ndirectory=" + m_root.path() +
                           "\n";
    m_root.WriteFile("servers.ini", settings);
    ASSERT_EQ(QzServerRegistry::LoadSettingsFile(m_root / "servers.ini"), 0u);
    QzServerRegistry::Server server;
    ASSERT_EQ(QzServerRegistry::Find("tessaly01/acme", server), 0u);
    EXPECT_EQ(server.reported, "CN=Tessaly01/O=Acme");
    ASSERT_EQ(QzServerRegistry::Find("", server), 0u);
    // The section without a "reported" line must overwrite what the previous look-up left in this
    // object.
    EXPECT_EQ(server.reported, "");
    EXPECT_EQ(QzServerRegistry::Find("Other", server), QZ_ERR_SERVER_UNKNOWN);

    // In turn: a key before any section, a section with a port and no directory, a header that
    // isn't closed, and a section with nothing in it.
    const char* badFiles[] = {"directory=/x\n", "[A]\nport=1\n", "[A\ndirectory=/x\n", "[A]\n"};
    for (const char* bad : badFiles) {
        m_root.WriteFile("bad.ini", bad);
        EXPECT_EQ(QzServerRegistry::LoadSettingsFile(m_root / "bad.ini"), QZ_ERR_INVALID_ARG)
            << bad;
    }
    EXPECT_EQ(QzServerRegistry::LoadSettingsFile(m_root / "none.ini"), QZ_ERR_FILE_NOT_FOUND);

    // Emptied so that the look-up further down can succeed only through the file named by the
    // environment.
    QzServerRegistry::Clear();
    setenv(QzServerRegistry::kSettingsVariable, (m_root / "servers.ini").c_str(), 1);
    EXPECT_EQ(QzServerRegistry::LoadFromEnvironment(), 0u);
    // The environment belongs to the whole process, and the last load below needs the variable to
    // be gone.
    unsetenv(QzServerRegistry::kSettingsVariable);
    EXPECT_EQ(QzServerRegistry::Find("TESSALY01/ACME", server), 0u);
    EXPECT_EQ(QzServerRegistry::LoadFromEnvironment(), QZ_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(QzServerRegistry::Register("X", m_root / "nowhere", "X"), QZ_ERR_DIR_NOT_FOUND);
    QzServerRegistry::Clear();
}

} // namespace

// The write commands through the host on the version-8 demo place: a page
// into a new sub-folder path, a blog entry with a comment, a wiki page with
// its versions, updates and deletes, and the refusals of --version-file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "PlaceHostFixture.h"

namespace {

class WriteRoad8Test : public PlaceHostFixture {
protected:
    WriteRoad8Test()
        : PlaceHostFixture("demo8", "river-srv", 21, "Dana Fox") {}

    // Inserts into `table`: the new page's key, or empty (failure recorded).
    std::string Insert(const std::string& table, const std::string& arguments) {
        const HostRunResult run = Host("insert " + Quote(table) + " " + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return InsertedKey(run.output);
    }
    static int Count(const std::string& text, const std::string& part) {
        int times = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++times;
        }
        return times;
    }
};

struct PathCase {
    const char* name;
    const char* columns; // --set arguments naming the path
    const char* table;   // the table of the deepest sub-folder
    const char* path;    // its FOLDERPATH below Projects
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class SubFolderPathTest : public WriteRoad8Test, public ::testing::WithParamInterface<PathCase> {};

// The path's missing sub-folders are made, and a later run lists them as
// tables whose pages can be updated and deleted.
TEST_P(SubFolderPathTest, PageLandsInTheDeepestSubFolder) {
    const PathCase& c = GetParam();
    ASSERT_EQ(Insert("Projects.Event Report", std::string("--set Title=Rota ") + c.columns).size(),
              32u);
    const std::string table = Quote(c.table);
    HostRunResult back = Host("select " + table + " --column Title --column Visitors");
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(back.output, "{\"Title\":\"Rota\",\"Visitors\":0}\n");
    // Filed there only: the folder above lists it with its tree alone.
    EXPECT_EQ(Host("select 'Projects.Event Report' --column Title").output, "");
    EXPECT_EQ(Host("select 'Projects.Event Report' --column Title --column FOLDERPATH --recursive")
                  .output,
              std::string("{\"Title\":\"Rota\",\"FOLDERPATH\":\"") + c.path + "\"}\n");

    ASSERT_EQ(Host("update " + table + " --set Visitors=12 --search Title=Rota").exitCode, 0);
    back = Host("select " + table + " --column Title --column Visitors");
    EXPECT_EQ(back.output, "{\"Title\":\"Rota\",\"Visitors\":12}\n");
    ASSERT_EQ(Host("delete " + table + " --search Title=Rota").exitCode, 0);
    EXPECT_EQ(Host("select " + table + " --column Title").output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SubFolderPathTest,
    ::testing::Values(PathCase{"FolderPath", "--set FOLDERPATH=/Rotas/2009",
                               "Projects\\Rotas\\2009.Event Report", "/Rotas/2009"},
                      PathCase{"LevelColumns",
                               "--set 'Subfolder Level 1=Garden' --set 'Subfolder Level 2=Tools'",
                               "Projects\\Garden\\Tools.Event Report", "/Garden/Tools"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(WriteRoad8Test, BlogEntryTakesACommentByItsKey) {
    const std::string entry = Insert("Events.Blog Entry", "--set c_Location=Weir --set "
                                                          "'c_BlogText1=Ten boats came'");
    ASSERT_EQ(entry.size(), 32u);
    const HostRunResult comment =
        Host("insert Events.BlogComment --set 'c_Body=Well done' --parent " + entry);
    ASSERT_EQ(comment.exitCode, 0) << comment.output;

    const HostRunResult entries = Host("select 'Events.Blog Entry' --column UNID --column c_Form "
                                       "--column c_Location --search c_Location=Weir");
    EXPECT_EQ(entries.output,
              "{\"UNID\":\"" + entry + "\",\"c_Form\":\"BlogEntry\",\"c_Location\":\"Weir\"}\n")
        << entries.output;
    const HostRunResult comments =
        Host("select Events.BlogComment --column c_Body --column '$REF' --column c_Form");
    EXPECT_NE(comments.output.find("{\"c_Body\":\"Well done\",\"$REF\":\"" + entry +
                                   "\",\"c_Form\":\"Comment\"}"),
              std::string::npos)
        << comments.output;
}

TEST_F(WriteRoad8Test, WikiPageKeepsItsVersions) {
    m_dir.WriteFile("v1.html", "<p>Write to Dana.</p>");
    m_dir.WriteFile("v2.html", "<p>Write to the organisers.</p>");
    const std::string page =
        Insert("Projects.Wiki Page", "--set 'c_EditComments=moved' --version-file " +
                                         Quote(m_dir / "v1.html") + " --version-file " +
                                         Quote(m_dir / "v2.html"));
    ASSERT_EQ(page.size(), 32u);
    // The versions are filed in no folder; the index lists every wiki page.
    const HostRunResult back =
        Host("select 'Index.Wiki Page' --column c_OriginalUNID --column c_IsCurrentRevision "
             "--search c_OriginalUNID=" +
             page);
    ASSERT_EQ(back.exitCode, 0) << back.output;
    const std::string version =
        "{\"c_OriginalUNID\":\"" + page + "\",\"c_IsCurrentRevision\":\"0\"}";
    EXPECT_EQ(Count(back.output, version), 2) << back.output;
    EXPECT_EQ(Count(back.output, "\n"), 3) << back.output; // the page itself and its versions
    // The page stays in its folder.
    EXPECT_NE(Host("select 'Projects.Wiki Page' --column UNID").output.find(page),
              std::string::npos);
}

// A version the place refuses takes the page it belongs to with it, and
// the versions written before it: no version is left pointing nowhere.
TEST_F(WriteRoad8Test, WikiPageWhoseVersionIsRefusedIsRemoved) {
    ASSERT_TRUE(RefuseSaves("full", "INSERT ON notes", "REFUSED"));
    m_dir.WriteFile("v1.html", "<p>REFUSED</p>");
    m_dir.WriteFile("v2.html", "<p>Written first, as the newest</p>");
    const HostRunResult run =
        Host("insert 'Projects.Wiki Page' --set c_EditComments=refused --version-file " +
             Quote(m_dir / "v1.html") + " --version-file " + Quote(m_dir / "v2.html"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("database or disk is full; the page it made was removed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(
        Host("select 'Projects.Wiki Page' --column UNID --search c_EditComments=refused").output,
        "");
    // The versions carry the page's values; the index lists every wiki page.
    const HostRunResult versions = Host("select 'Index.Wiki Page' --column c_IsCurrentRevision "
                                        "--search c_EditComments=refused");
    EXPECT_EQ(versions.exitCode, 0) << versions.output;
    EXPECT_EQ(versions.output, "");
}

TEST_F(WriteRoad8Test, VersionFilesAreRefusedWhereTheyCannotGo) {
    m_dir.WriteFile("v1.html", "<p>one</p>");
    const std::string file = " --version-file " + Quote(m_dir / "v1.html");
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"not a wiki page table", "insert Projects.Page --set c_Form=x" + file, 2,
         "--version-file needs a wiki page table"},
        {"with files to attach",
         "insert 'Projects.Wiki Page' --set c_Form=x --attach " + Quote(m_dir / "v1.html") + file,
         2, "cannot go together"},
        {"unreadable version file",
         "insert 'Projects.Wiki Page' --set c_EditComments=lost --version-file " +
             Quote(m_dir / "none.html"),
         2, "The version file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = Host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
    // A version-7 place keeps no versions: they would be dropped.
    const HostRunResult seven = RunCommand(
        std::string(TVX_BINARY) +
        "/tools/vxhost/vxhost --backend 20 --server river-srv --db 'tessaly\\demo8\\main.qdb' "
        "insert 'Projects.Wiki Page' --set c_Form=x" +
        file);
    EXPECT_EQ(seven.exitCode, 2) << seven.output;
    EXPECT_NE(seven.output.find("needs a version-8 place"), std::string::npos) << seven.output;
    // Nothing was written: the file is read before the insert.
    EXPECT_EQ(Host("select 'Projects.Wiki Page' --column UNID --search c_EditComments=lost").output,
              "");
}

} // namespace

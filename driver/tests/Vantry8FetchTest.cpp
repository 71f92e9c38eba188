// Selects over the tables of a version-8 place: every row carries its
// FOLDERPATH, and a blog entry filed in another folder does not break a
// select over the blog form.

#include <map>
#include <string>
#include <vector>

#include "SelectFixture.h"

namespace {

using Paths = std::map<std::string, std::string>; // title -> FOLDERPATH

// The parent lines nest Festival under Summer under Events, while Projects stands apart. Pages
// name their folder by its label, such as festival, but the tests spell tables with the folder
// names, such as Events\Summer. No page is filed in Summer itself, so a select there finds the
// festival plan only by going down.
const char* const kRiverPlace = R"(place river
  version 8
form Page
  field Title h_Subject
form "Blog Entry"
  field Title h_Subject
folder Events
  label events
folder Summer
  label summer
  parent events
folder Festival
  label festival
  parent summer
folder Projects
  label projects
page about
  form Page
  folder events
  title "About"
page plan
  form Page
  folder festival
  title "Festival plan"
page events-blog
  form "Blog Entry"
  folder events
  kind blog
  title "Events blog"
page projects-blog
  form "Blog Entry"
  folder projects
  kind blog
  title "Projects blog"
)";

class Vantry8FetchTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kRiverPlace);
        m_session = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(0), "program",
                                                   "user", "secret");
        ASSERT_EQ(m_session->Open(), 0);
        m_database = std::make_unique<CVXDatabaseVz>(m_session.get(), VXODBC_VANTRY_CORVALE,
                                                     kServer, "", "tessaly\\river\\main.qdb");
        ASSERT_EQ(m_database->Open(), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
        ASSERT_EQ(m_database->BuildTableCollection(""), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
    }

    // The rows of the select over `tableName`.
    Paths Select(const char* tableName, int recursive) {
        Paths paths;
        CVXTableVz* table = Table(tableName);
        // An unknown table gives an empty map, which then fails the caller's comparison instead of
        // using a null table.
        if (table == nullptr) {
            return paths;
        }
        // The qualified name is needed because this class's own Select hides the fixture's.
        CVXAccessDefVz* statement = SelectFixture::Select(table);
        statement->SetRecursiveFetch(recursive);
        HostBuffer& title = Output(statement, table, "Title");
        HostBuffer& path = Output(statement, table, "FOLDERPATH");
        // Both texts are copied for each row into a map keyed by title, so the order of the rows
        // does not matter, but two pages with one title would count as one.
        EXPECT_EQ(Run(statement, [&] { paths[title.Text()] = path.Text(); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return paths;
    }
};

TEST_F(Vantry8FetchTest, RowsCarryTheirFolderPath) {
    // The path is relative to the selected folder: "About" lies in Events itself and gets an empty
    // path, while the plan two levels down gets "/Summer/Festival". Selected from Summer, the same
    // page has only "/Festival" left.
    EXPECT_EQ(Select("Events.Page", 1),
              (Paths{{"About", ""}, {"Festival plan", "/Summer/Festival"}}));
    EXPECT_EQ(Select("Events\\Summer.Page", 1), (Paths{{"Festival plan", "/Festival"}}));
    EXPECT_EQ(Select("Events\\Summer\\Festival.Page", 0), (Paths{{"Festival plan", ""}}));
}

TEST_F(Vantry8FetchTest, BlogEntryOfAnotherFolderDoesNotBreakTheSelect) {
    EXPECT_EQ(Select("Events.Blog Entry", 0), (Paths{{"Events blog", ""}}));
    EXPECT_EQ(Select("Projects.Blog Entry", 0), (Paths{{"Projects blog", ""}}));
}

} // namespace

// Selects over the tables of a version-8 place: every row carries its
// FOLDERPATH, and a blog entry filed in another folder does not break a
// select over the blog form.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SelectFixture.h"

namespace {

using Paths = std::map<std::string, std::string>; // title -> FOLDERPATH

// Summer and Festival nest under Events through their parent labels, while Projects stands apart
// at the top, so the two blog entries share a form but not a folder tree. No page uses Report, so
// a select over it starts with no rows.
const char* const kRiverPlace = R"(place river
  version 8
form Page
  field Title h_Subject
form "Blog Entry"
  field Title h_Subject
form Report
  field Title h_Subject
  field Visitors h_Number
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
        // Each step builds on the one before: the database holds the session's pointer, and tables
        // are collected from the opened database. A failed ASSERT here leaves SetUp early and the
        // test body does not run.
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
        // Keyed by title, so two rows with the same title would leave a single entry; the titles
        // in the place text differ for that reason.
        Paths paths;
        CVXTableVz* table = Table(tableName);
        if (table == nullptr) {
            // An unknown table yields an empty map, so the caller's comparison fails with a
            // readable difference instead of a null pointer being used.
            return paths;
        }
        // The qualified name is needed: this class's own Select hides the fixture's overload that
        // takes a table.
        CVXAccessDefVz* statement = SelectFixture::Select(table);
        statement->SetRecursiveFetch(recursive);
        HostBuffer& title = Output(statement, table, "Title");
        HostBuffer& path = Output(statement, table, "FOLDERPATH");
        EXPECT_EQ(Run(statement, [&] { paths[title.Text()] = path.Text(); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return paths;
    }
};

TEST_F(Vantry8FetchTest, RowsCarryTheirFolderPath) {
    // The path counts from the selected folder, not from the root. The Festival plan page reads
    // "/Summer/Festival" from Events, "/Festival" from Events\Summer and "" from its own folder,
    // as About does from Events.
    EXPECT_EQ(Select("Events.Page", 1),
              (Paths{{"About", ""}, {"Festival plan", "/Summer/Festival"}}));
    EXPECT_EQ(Select("Events\\Summer.Page", 1), (Paths{{"Festival plan", "/Festival"}}));
    EXPECT_EQ(Select("Events\\Summer\\Festival.Page", 0), (Paths{{"Festival plan", ""}}));
}

// The version-8 fetch reads its rows with the version-7 row reader: after an
// insert on the connection, whatever mode the insert left, a select still
// reads the page that lacks the number it asks for, by both roads.
TEST_F(Vantry8FetchTest, SelectAfterAnInsertReadsSparsePages) {
    CVXTableVz* table = Table("Events.Report");
    ASSERT_NE(table, nullptr);
    std::vector<std::string> expected;
    // Two modes times two kinds of page make four inserts, and each is followed by an unsorted and
    // a sorted select, eight in all.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // The casts give both list elements one type; a string literal beside a bare nullptr would
        // not deduce.
        for (const char* visitors :
             {static_cast<const char*>("12"), static_cast<const char*>(nullptr)}) {
            const std::string title =
                std::string(visitors != nullptr ? "counted " : "uncounted ") + std::to_string(mode);
            // Set before the insert, so the insert runs under the mode and the selects below run
            // under whatever it leaves behind.
            QzSetThrowAllErrorsGlobal(mode);
            // The fixture's list owns the statement, and the raw pointer taken from it stays good
            // when the list grows, since only the owning pointers move.
            m_statements.push_back(
                std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, VX_ACCESS_INSERT, ""));
            CVXAccessDefVz* insert = m_statements.back().get();
            insert->AddToFields(TextColumn(table, "Title", title.c_str()).release());
            // A null leaves the field out of the insert altogether, which makes a page without the
            // Visitors item rather than one with an empty value.
            if (visitors != nullptr) {
                insert->AddToFields(TextColumn(table, "Visitors", visitors, SQL_DOUBLE).release());
            }
            ASSERT_EQ(insert->ExecuteSQL(), 0)
                << static_cast<const char*>(insert->GetNativeErrorText());
            insert->CloseRecordSet();
            expected.push_back(title);
            for (const int sorted : {0, 1}) {
                CVXAccessDefVz* statement = SelectFixture::Select(table);
                HostBuffer& read = Output(statement, table, "Title", sorted);
                // The buffer is never read; binding it makes the select ask for the number that
                // the uncounted pages lack.
                Output(statement, table, "Visitors");
                std::vector<std::string> titles;
                EXPECT_EQ(Run(statement, [&] { titles.push_back(read.Text()); }), 0)
                    << static_cast<const char*>(statement->GetNativeErrorText());
                // Rows come in a different order on each road, so both lists are sorted and only
                // their contents are compared.
                std::sort(titles.begin(), titles.end());
                std::vector<std::string> sortedExpected = expected;
                std::sort(sortedExpected.begin(), sortedExpected.end());
                EXPECT_EQ(titles, sortedExpected) << "sorted " << sorted;
            }
            QzSetThrowAllErrorsGlobal(0);
        }
    }
}

TEST_F(Vantry8FetchTest, BlogEntryOfAnotherFolderDoesNotBreakTheSelect) {
    // Checked from both folders, so whichever blog entry is the foreign one, the select still
    // returns its own entry, with an empty path because the page lies directly in the selected
    // folder.
    EXPECT_EQ(Select("Events.Blog Entry", 0), (Paths{{"Events blog", ""}}));
    EXPECT_EQ(Select("Projects.Blog Entry", 0), (Paths{{"Projects blog", ""}}));
}

} // namespace

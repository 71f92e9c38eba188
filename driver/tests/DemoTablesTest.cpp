// Every table of both demo places, through the driver as the integration
// server reads them: a select of all its columns succeeds, and the unsorted
// road (a formula search) and the sorted road (the internal view the place
// writes) list the same rows.

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "SourceFiles.h"

namespace {

// Builds each demo place from its fixture text, opens it through a session and a database, and
// walks the table collection by name. Each table is selected through Rows without sorting and,
// where it has a UNID column, once more sorted on it; the two results are compared as multisets,
// since the rows must agree but not their order. SetUp has to build the place before the open, and
// open it before the table collection, because the later lookups go through m_database.
struct DemoPlace {
    const char* file;   // under client/fixtures/places
    VXODBCType backEnd; // 20 version 7, 21 version 8
    const char* path;
    // Whether the two roads are compared row for row.
    bool sameRows;
};

// Test names and messages show the place, not the struct's bytes.
std::ostream& operator<<(std::ostream& out, const DemoPlace& place) {
    return out << place.file;
}

class DemoTablesTest : public SelectFixture, public ::testing::WithParamInterface<DemoPlace> {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(tvxtest::SourceText(std::string("client/fixtures/places/") + GetParam().file));
        m_session = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(0), "program",
                                                   "user", "secret");
        ASSERT_EQ(m_session->Open(), 0);
        m_database = std::make_unique<CVXDatabaseVz>(m_session.get(), GetParam().backEnd, kServer,
                                                     "", GetParam().path);
        ASSERT_EQ(m_database->Open(), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
        ASSERT_EQ(m_database->BuildTableCollection(""), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
    }

    // Copies the names out first, so the test selects from tables without holding a position in
    // the collection. The walk ends on a non-zero result or on a null table.
    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        POSITION position = m_database->GetStartTablePosition();
        CVXTable* table = nullptr;
        while (m_database->GetNextTable(position, table) == 0 && table != nullptr) {
            names.emplace_back(table->GetTableName());
        }
        return names;
    }

    // Every row of a select of all the table's columns, each row as the text
    // of its columns; sorted on `sortColumn` when it is not empty.
    std::multiset<std::string> Rows(CVXTableVz* table, const std::string& sortColumn,
                                    int& sortedFetch) {
        CVXAccessDefVz* statement = Select(table);
        std::vector<HostBuffer*> buffers;
        CVXCollection& fields = table->GetFieldCollection();
        POSITION position = fields.GetStartObjectPosition();
        while (position != nullptr) {
            auto* field = dynamic_cast<CVXField*>(fields.GetNextObject(position));
            // GetNextObject has already moved the position on, so skipping an object of another
            // type cannot stall the loop.
            if (field == nullptr) {
                continue;
            }
            const std::string name(field->GetFieldName());
            // With an empty sortColumn no named field matches, every column gets sort position 0
            // and the select stays unsorted.
            buffers.push_back(&Output(statement, table, name.c_str(), name == sortColumn ? 1 : 0));
        }
        // A multiset counts duplicates, so a road that drops or repeats one of two equal rows
        // still shows.
        std::multiset<std::string> rows;
        EXPECT_EQ(Run(statement,
                      [&] {
                          std::string row;
                          for (const HostBuffer* buffer : buffers) {
                              const std::size_t length =
                                  buffer->indicator >= 0 &&
                                          static_cast<std::size_t>(buffer->indicator) <
                                              buffer->bytes.size()
                                      ? static_cast<std::size_t>(buffer->indicator)
                                      : buffer->bytes.size();
                              // The indicator goes in front of the bytes so that a NULL and an
                              // empty text differ: the text "Lunch" adds "5:Lunch|", an empty one
                              // "0:|". Giving the length keeps zero bytes inside numbers and
                              // timestamps.
                              row += std::to_string(buffer->indicator) + ":" +
                                     std::string(buffer->bytes.data(), length) + "|";
                          }
                          rows.insert(row);
                      }),
                  0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        sortedFetch = statement->GetSortedFetch();
        return rows;
    }
};

TEST_P(DemoTablesTest, EveryTableSelectsAllColumnsAndBothRoadsListTheSameRows) {
    const std::vector<std::string> names = TableNames();
    // Without this check an almost empty collection would let the loop below pass with next to
    // nothing tested.
    ASSERT_GT(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CVXTableVz* table = Table(name.c_str());
        ASSERT_NE(table, nullptr);
        CVXField* unid = nullptr;
        // GetField returns 0 when the column exists; a table without UNID is read by the unsorted
        // road alone.
        const std::string sortColumn = table->GetField("UNID", unid) == 0 ? "UNID" : "";
        int sortedFetch = -1;
        const std::multiset<std::string> unsorted = Rows(table, "", sortedFetch);
        EXPECT_EQ(sortedFetch, 0);
        if (sortColumn.empty()) {
            continue;
        }
        const std::multiset<std::string> sorted = Rows(table, sortColumn, sortedFetch);
        EXPECT_EQ(sortedFetch, 1);
        if (GetParam().sameRows) {
            // Comparing the sizes separately tells missing or extra rows from rows whose text
            // differs.
            EXPECT_EQ(sorted.size(), unsorted.size());
            EXPECT_TRUE(sorted == unsorted);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DemoTablesTest,
                         ::testing::Values(DemoPlace{"demo7.place", VXODBC_TESSALY,
                                                     "tessaly\\demo7\\main.qdb", true},
                                           DemoPlace{"demo8.place", VXODBC_VANTRY_CORVALE,
                                                     "tessaly\\demo8\\main.qdb", true}),
                         [](const auto& info) {
                             // Test names in GoogleTest cannot hold the dot of the file name, so
                             // the back end supplies the name.
                             return std::string(info.param.backEnd == VXODBC_TESSALY ? "Version7"
                                                                                     : "Version8");
                         });

} // namespace

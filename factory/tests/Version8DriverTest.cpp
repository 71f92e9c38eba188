// The version-8 edition through the driver, as the integration server uses
// it: the demo place opened with back end 21 lists its folder trees as
// tables with whole-path names, and a recursive select reads a folder with
// its sub-folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OdbcTypes.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"
#include "VXAccessDefVz.h"
#include "VXDatabaseVz.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXRecordSetVz.h"
#include "VXSessionVz.h"
#include "VXTableVz.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvalePlace.h"
#include "VantryCorvaleSession.h"

namespace {

// Gives each test its own server in a temporary directory, with the demo place built on it and
// opened through a driver session and database. The helpers then read table names and column
// values the way a client would.
class Version8DriverTest : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";

    void SetUp() override {
        // Saved before anything that can fail: TearDown also runs after a failed SetUp and would
        // otherwise restore the wrong value. The switch is global, so it must be put back for
        // other tests.
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        QzStandinAdmin::ClearServers();
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        m_dir.WriteFile("options.ini", "");
        // Points the driver to an empty options file for the length of the test. The last argument
        // replaces a value that is already set in the environment.
        setenv("TVX_OPTIONS", (m_dir / "options.ini").c_str(), 1);

        const char* source = std::getenv("TVX_SOURCE_DIR");
        // Stops here when the variable is not set, because building a std::string from a null
        // pointer below is undefined.
        ASSERT_NE(source, nullptr);
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(
            reader.ReadFile(std::string(source) + "/client/fixtures/places/demo8.place", place), 0u)
            << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();

        m_session = std::make_unique<CVXSessionVz>(static_cast<VXConnectionType>(0), "program",
                                                   "user", "secret");
        ASSERT_EQ(m_session->Open(), 0);
        m_database = std::make_unique<CVXDatabaseVz>(m_session.get(), VXODBC_VANTRY_CORVALE,
                                                     kServer, "", "tessaly\\demo8\\main.qdb");
        ASSERT_EQ(m_database->Open(), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
        ASSERT_EQ(m_database->BuildTableCollection(""), 0)
            << static_cast<const char*>(m_database->GetNativeErrorText());
    }

    void TearDown() override {
        // Taken down in the reverse order of making: the statement uses a table of the database,
        // and the database was given the session's pointer.
        m_statement.reset();
        m_database.reset();
        m_session.reset();
        unsetenv("TVX_OPTIONS");
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        POSITION position = m_database->GetStartTablePosition();
        CVXTable* table = nullptr;
        // The position is passed by reference and moves on with each call. A result other than 0
        // ends the list.
        while (m_database->GetNextTable(position, table) == 0) {
            names.emplace_back(table->GetTableName());
        }
        return names;
    }

    // The values of `column` a select of `tableName` reads, sorted.
    std::vector<std::string> Values(const char* tableName, const char* column, bool recursive) {
        CVXTable* found = nullptr;
        EXPECT_EQ(m_database->GetTableDef(tableName, found), 0) << tableName;
        auto* table = dynamic_cast<CVXTableVz*>(found);
        // A missing table, or one of another class, gives an empty list, which then fails the
        // caller's comparison as well.
        if (table == nullptr) {
            return {};
        }
        EXPECT_EQ(table->BuildFieldCollection(0), 0);
        // Replaces the statement of an earlier call. It is a member so that TearDown can free it
        // before the database, even when this function returns early.
        m_statement =
            std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, VX_ACCESS_SELECT, "");
        m_statement->SetRecursiveFetch(recursive ? 1 : 0);
        CVXField* title = nullptr;
        EXPECT_EQ(table->GetField(column, title), 0) << column;
        std::vector<char> buffer(256, '\0');
        std::int32_t indicator = 0;
        // A copy of the column's description, so the output binding set below does not alter the
        // table's own field. If the column was not found, an empty description lets the function
        // go on after the failure was recorded.
        tagVXFieldInfo info = title != nullptr ? title->GetFieldInfo() : tagVXFieldInfo{};
        info.m_name = column;
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_OUTPUT;
        info.m_data = buffer.data();
        info.m_bufferLength = static_cast<std::int32_t>(buffer.size());
        info.m_lengthOrIndicator = &indicator;
        m_statement->AddToFields(new CVXField(table, info));

        std::vector<std::string> titles;
        EXPECT_EQ(m_statement->PrepareSQL(), 0);
        EXPECT_EQ(m_statement->ExecuteSQL(), 0)
            << static_cast<const char*>(m_statement->GetNativeErrorText());
        CVXRecordSet* recordSet = nullptr;
        if (m_statement->OpenRecordSet(recordSet) != 0 || recordSet == nullptr) {
            // ASSERT macros cannot be used in a function that returns a value, so the failure is
            // recorded and the function returns by hand.
            ADD_FAILURE() << "no record set";
            return titles;
        }
        long fetched = 0;
        while ((fetched = recordSet->FetchNextRecord()) == 0) {
            // Each fetch writes into the same buffer, so the text has to be copied out before the
            // next one.
            titles.emplace_back(buffer.data());
        }
        // The loop stops on any result other than 0. Only VX_NO_MORE_DATA is a normal end, and
        // this check keeps a failed fetch from passing as a short list.
        EXPECT_EQ(fetched, VX_NO_MORE_DATA)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        // Closed while the buffer and indicator bound to the output field still exist, since both
        // are locals of this function.
        m_statement->CloseRecordSet();
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    std::unique_ptr<CVXSessionVz> m_session;
    std::unique_ptr<CVXDatabaseVz> m_database;
    // Members are destroyed in reverse order of declaration, so this one has to stay below the
    // database and the session.
    std::unique_ptr<CVXAccessDefVz> m_statement; // before the database
    int m_savedSwitch = 0;
};

TEST_F(Version8DriverTest, BackEnd21OpensVersion8ObjectsAndListsFolderTrees) {
    EXPECT_EQ(m_session->GetVzSession()->GetVzType(), VZ_VANTRY_CORVALE);
    EXPECT_NE(dynamic_cast<CVantryCorvaleSession*>(m_session->GetVzSession()), nullptr);
    EXPECT_NE(dynamic_cast<CVantryCorvalePlace*>(m_database->GetVz()), nullptr);

    const std::vector<std::string> names = TableNames();
    // Only the presence of these names is checked, so the demo place may gain further tables. The
    // doubled backslash is a single one in the real name, and it separates the folders of a path.
    for (const char* name : {"Events.Page", "Events\\Summer.Page", "Events\\Summer\\Festival.Page",
                             "Projects\\Garden.Page", "Events.Blog Entry", "Events.BlogComment",
                             "TessalyACL.Members"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

TEST_F(Version8DriverTest, RecursiveSelectReadsTheFolderTree) {
    const std::string about = m_builder.GetPageUnid("main.qdb", "about");
    const std::string plan = m_builder.GetPageUnid("main.qdb", "fest-plan");
    // Without recursion only the folder's own page comes back. The plan page must appear only in
    // the recursive select below, which shows that it lies in a sub-folder.
    EXPECT_EQ(Values("Events.Page", "UNID", false), std::vector<std::string>{about});
    std::vector<std::string> tree{about, plan};
    // The identifiers come from the builder and their order is not known in advance, so the
    // expected list is sorted just as Values sorts its result.
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(Values("Events.Page", "UNID", true), tree);
    // Blog entries by their page kind, with their comments below them.
    EXPECT_EQ(Values("Events.Blog Entry", "c_Form", false),
              (std::vector<std::string>{"BlogEntry", "BlogEntry", "Comment", "Comment"}));
}

} // namespace

/*
 * Gives action tests their surroundings: a record in memory, a catalogue and a log file in a
 * directory of the test's own, and SQLite files as data sources. Tests write the input through
 * Catalogue, Add and MakeSqliteFile, run an action, then check its effects through the record's
 * buffers, Log, QueryRows or the statements of a SqliteSource.
 */
#include "ActionFixture.h"

#include "VXClassFactory.h"
#include "VXDatabase.h"
#include "VXMError.h"
#include "VXSession.h"
#include "VXSqliteDatabase.h"
#include "VXSqliteDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <unistd.h>

TestField::TestField(const char* name, const char* text, VXInOut direction) {
    // The buffer starts zeroed and its last byte is never written, so a text of 70 characters is
    // cut to 63, stays terminated and gets the indicator 63. The descriptor's pointers stay unset
    // here because Add copies the field.
    std::strncpy(buffer, text, sizeof buffer - 1);
    info.m_name = name;
    info.m_cType = 1;
    info.m_sqlType = 12;
    info.m_columnSize = sizeof buffer - 1;
    info.m_bufferLength = sizeof buffer;
    info.m_dataDirection = direction;
    indicator = static_cast<std::int32_t>(std::strlen(buffer));
}

TestField::TestField(const char* name, std::int32_t value, VXInOut direction) {
    number = value;
    info.m_name = name;
    // Add recognises a numeric column by this 4 and then points the descriptor at `number` instead
    // of `buffer`.
    info.m_cType = 4;
    info.m_sqlType = 4;
    info.m_columnSize = 4;
    info.m_bufferLength = 4;
    info.m_dataDirection = direction;
    indicator = 4;
}

TestField::TestField(const char* name, const TIMESTAMP_STRUCT& stamp, VXInOut direction) {
    std::memcpy(buffer, &stamp, sizeof stamp);
    info.m_name = name;
    info.m_cType = SQL_C_TYPE_TIMESTAMP;
    info.m_sqlType = SQL_TYPE_TIMESTAMP;
    info.m_columnSize = 23;
    info.m_bufferLength = sizeof stamp;
    info.m_dataDirection = direction;
    indicator = sizeof stamp;
}

ActionTest::ActionTest() {
    // The process id separates test processes running side by side; the counter separates fixtures
    // within one process.
    static std::atomic<int> counter{0};
    m_dir = std::filesystem::temp_directory_path() /
            ("vxmaction-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_dir);
    m_log = m_dir / "actions.log";
    CString error;
    EXPECT_EQ(CVXMError::SetLogFile(m_log.string().c_str(), error), 0) << error.GetString();
}

ActionTest::~ActionTest() {
    // The log sink is shared by the whole process, so it leaves the file before the directory is
    // deleted. Unsetting the variable keeps options of WriteOptions from reaching the next test,
    // and the error code keeps remove_all from throwing in a destructor.
    CVXMError::SetLogToStandardError();
    unsetenv("TVX_OPTIONS");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void ActionTest::Catalogue(const std::vector<std::string>& actions, const std::string& sources,
                           const std::string& mail) {
    std::string text = "{\"Actions\": [";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        text += (i > 0 ? ",\n" : "\n") + actions[i];
    }
    text += "],\n\"DataSources\": [" + sources + "]";
    text += mail.empty() ? "}" : ",\n\"Mail\": " + mail + "}";
    const std::filesystem::path path = m_dir / "catalogue.json";
    // The temporary stream closes at the end of this statement, so the file is complete when Load
    // reads it.
    std::ofstream(path) << text;
    ASSERT_EQ(m_cats.Load(path.string().c_str()), 0) << m_cats.GetErrorMessage().GetString();
}

TestField& ActionTest::Add(const TestField& field) {
    // The descriptor must point into the stored copy, not into the argument. A deque keeps its
    // elements in place when it grows at the end, so the pointers already in m_fields stay valid.
    TestField& added = m_record.emplace_back(field);
    added.info.m_data = added.info.m_cType == 4 ? static_cast<void*>(&added.number)
                                                : static_cast<void*>(added.buffer);
    added.info.m_lengthOrIndicator = &added.indicator;
    m_fields.Add(&added.info);
    return added;
}

std::vector<std::string> ActionTest::Log() const {
    std::vector<std::string> texts;
    std::ifstream file(m_log);
    for (std::string line; std::getline(file, line);) {
        // Drops the 20-character prefix before the severity word; a line no longer than that is
        // kept whole.
        texts.push_back(line.size() > 20 ? line.substr(20) : line);
    }
    return texts;
}

void ActionTest::ClearLog() {
    std::filesystem::resize_file(m_log, 0);
}

bool InOrder(const std::vector<std::string>& log, const std::vector<std::string>& needles) {
    auto at = log.begin();
    for (const std::string& needle : needles) {
        at = std::find(at, log.end(), needle);
        if (at == log.end()) {
            return false;
        }
        // Moves past the match, so a repeated needle needs a second line: in the log A, B, A the
        // needles A, A are found but B, B are not.
        ++at;
    }
    return true;
}

int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::vector<std::string> QueryRows(const std::filesystem::path& path, const std::string& query) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A query that failed to prepare leaves the statement null, which skips the loop and gives no
    // rows.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            // Values are read as text, so a row of 1 and NULL becomes `1|NULL`.
            row += (i > 0 ? "|" : "") +
                   std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void WriteOptions(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    setenv("TVX_OPTIONS", path.string().c_str(), 1);
}

SqliteSource::SqliteSource(const std::filesystem::path& path, int connectionType) {
    EXPECT_EQ(RegisterSqliteDriver(), 0);
    CVXClassFactory factory;
    const auto backEnd = static_cast<VXODBCType>(VXODBC_SQLITE_ROWS);
    EXPECT_EQ(factory.CreateVXSession(backEnd, static_cast<VXConnectionType>(connectionType),
                                      "test", "", "", m_session),
              0);
    EXPECT_EQ(m_session->Open(), 0);
    EXPECT_EQ(
        factory.CreateVXDatabase(m_session, backEnd, "", "", path.string().c_str(), m_database), 0);
    EXPECT_EQ(m_database->Open(), 0) << m_database->GetNativeErrorText().GetString();
    // The host lists the tables before it hands a database over.
    EXPECT_EQ(m_database->BuildTableCollection(""), 0);
    // Must come last: m_baseline is still 0 here, so Statements counts everything the opening ran.
    // If that was 3, later calls start at index 3.
    m_baseline = static_cast<int>(Statements().size());
}

SqliteSource::~SqliteSource() {
    m_database->Close();
    delete m_database;
    m_session->Close();
    delete m_session;
}

std::vector<std::string> SqliteSource::Statements() const {
    std::vector<std::string> lines;
    const auto* database = dynamic_cast<const CVXSqliteDatabase*>(m_database);
    // A database of another driver class keeps no such log, so the answer is empty.
    if (database == nullptr) {
        return lines;
    }
    const CStringArray& log = database->GetStatementLog();
    for (int i = m_baseline; i < log.GetSize(); ++i) {
        lines.emplace_back(log[i].GetString());
    }
    return lines;
}

/*
 * Builds the surroundings the driver tests run in: a seeded SQLite file on disk, and a session
 * with a database opened through the class factory. The file is filled and inspected over separate
 * SQLite connections, so a test can compare what the driver reports with what is really stored.
 * Opening goes from session to database and closing goes the other way.
 */
#include "DriverFixture.h"

#include "VXDatabase.h"
#include "VXSession.h"

#include <sqlite3.h>

#include <atomic>
#include <unistd.h>

SqliteFile::SqliteFile() {
    // The process id keeps parallel test processes apart and the counter keeps files within one
    // process apart: process 812 gets vxsqlite-812-0, then vxsqlite-812-1.
    static std::atomic<int> counter{0};
    m_directory = std::filesystem::temp_directory_path() /
                  ("vxsqlite-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_directory);
    m_path = (m_directory / "rows.db").string();
    // The NULLs matter: Bob has no born and Dee no score. Rename uses ?2 before ?1, so its values
    // must be bound by number and not by where the mark stands.
    Exec("CREATE TABLE People (id INTEGER PRIMARY KEY, name TEXT, score REAL, born TIMESTAMP);"
         "INSERT INTO People VALUES (1, 'Ada', 9.5, '1815-12-10 00:00:00'),"
         " (2, 'Bob', 7.25, NULL), (3, 'O''Hara', 8, '1990-01-31 12:30:00'),"
         " (4, 'Dee', NULL, '2000-02-29 08:00:00');"
         "CREATE TABLE Pets (id INTEGER PRIMARY KEY, owner INTEGER, kind TEXT);"
         "INSERT INTO Pets VALUES (1, 1, 'cat'), (2, 3, 'dog');"
         "CREATE TABLE vx_procedures (name TEXT PRIMARY KEY, sql TEXT);"
         "INSERT INTO vx_procedures VALUES"
         " ('AddPet', 'INSERT INTO Pets (owner, kind) VALUES (?1, ?2)'),"
         " ('Rename', 'UPDATE People SET name = ?2 WHERE id = ?1');");
}

SqliteFile::~SqliteFile() {
    // With an error_code, remove_all reports failure there instead of throwing a filesystem error,
    // which must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function, so
// the caller carries on.
void SqliteFile::Exec(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message belongs to SQLite and is null on success, so it is copied before it is freed.
    // The result is asserted only after the connection is closed.
    const std::string text = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// SQL that cannot be prepared also gives "", so an empty answer does not prove that the row is
// absent.
std::string SqliteFile::Query(const char* sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open(m_path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            // Copied here because the column text is no longer valid once the statement is
            // finalized.
            result = text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
        }
        // When preparing failed the statement is still null, and finalizing null does nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

void DriverTest::SetUp() {
    // This runs before each test in the same process, so registering a driver again must also
    // return 0.
    ASSERT_EQ(RegisterTinyDriver(), 0);
    ASSERT_EQ(RegisterSqliteDriver(), 0);
    // The call log is shared by all tests, so it is emptied for those that compare it as a whole.
    TinyCalls().clear();
}

// A test may already have called Close itself. The second call relies on the release functions
// leaving the members null.
void DriverTest::TearDown() {
    Close();
}

void DriverTest::Open(long backEnd, const std::string& path) {
    // The session comes first because the database is created from it. The factory's error text is
    // printed on failure since no object exists yet that could be asked.
    ASSERT_EQ(m_factory.CreateVXSession(static_cast<VXODBCType>(backEnd),
                                        static_cast<VXConnectionType>(0), "host", "user", "secret",
                                        m_session),
              0)
        << m_factory.GetNativeErrorText();
    ASSERT_EQ(m_session->Open(), 0);
    ASSERT_EQ(m_factory.CreateVXDatabase(m_session, static_cast<VXODBCType>(backEnd), "server", "",
                                         path.c_str(), m_database),
              0)
        << m_factory.GetNativeErrorText();
    ASSERT_EQ(m_database->Open(), 0) << m_database->GetNativeErrorText();
}

// Reverse order of Open: the database depends on the session and has to go first.
void DriverTest::Close() {
    if (m_database != nullptr) {
        m_database->Close();
        m_factory.ReleaseVXDatabase(m_database);
    }
    if (m_session != nullptr) {
        m_session->Close();
        m_factory.ReleaseVXSession(m_session);
    }
}

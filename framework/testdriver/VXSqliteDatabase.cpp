/*
 * Opens one SQLite file, lists its tables for the framework and logs the statements run on it.
 * Open must come first: BuildTableCollection reads the catalogue through the connection, and
 * FindProcedure finds nothing without one. Each catalogue name goes through CreateVXTableObject,
 * which hands the new table to the base collection. Failure texts pass through SetNativeErrorText,
 * which puts a prefix before them for the base.
 */
#include "VXSqliteDatabase.h"

#include "VXSqliteTable.h"

#include <sqlite3.h>

CVXSqliteDatabase::CVXSqliteDatabase(CVXSession* session, VXODBCType backEnd,
                                     const char* serverName, const char* secondText,
                                     const char* databasePath)
    : CVXDatabase(session, backEnd, serverName, secondText, databasePath) {
    SetDatabaseFile(databasePath);
    tagVXDatabaseInfo info;
    info.m_quoteText = "\"";
    info.m_productText = "SQLite";
    SetDatabaseInfo(info);
}

CVXSqliteDatabase::~CVXSqliteDatabase() {
    // The tables go first: they may still refer to the connection.
    POSITION position = GetStartTablePosition();
    CVXTable* table = nullptr;
    while (GetNextTable(position, table) == VX_SUCCESS) {
        delete table;
    }
    // The entries still point to the tables just deleted, so they are dropped before anything can
    // walk the collection again.
    GetTableCollection().ClearCollection();
    Close();
}

long CVXSqliteDatabase::BuildTableCollection(const char* /*name*/) {
    if (GetTableCollectionSize() > 0) {
        return VX_SUCCESS;
    }
    if (m_connection == nullptr) {
        SetNativeErrorText("The database is not open");
        return -1;
    }
    // In LIKE a bare underscore matches any one character. The escape makes it literal, so
    // sqlite_sequence is left out while a table named sqliteXdata is still listed.
    const char* sql = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                      "'sqlite\\_%' ESCAPE '\\' AND name <> 'vx_procedures' ORDER BY name";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
        SetNativeErrorText(sqlite3_errmsg(m_connection));
        return -1;
    }
    RecordStatement(sql, {});
    long result = VX_SUCCESS;
    int step = SQLITE_OK;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        result = CreateVXTableObject(name, "");
        if (result != VX_SUCCESS) {
            break;
        }
    }
    // The loop ends at SQLITE_DONE, at a failed step or at a refused table. Only the failed step
    // takes its text from SQLite here; a refused table keeps the result it came with.
    if (result == VX_SUCCESS && step != SQLITE_DONE) {
        SetNativeErrorText(sqlite3_errmsg(m_connection));
        result = -1;
    }
    sqlite3_finalize(statement);
    return result;
}

long CVXSqliteDatabase::CreateVXTableObject(const char* name, const char* secondText) {
    if (name == nullptr || *name == '\0') {
        SetNativeErrorText("A table needs a name");
        return -1;
    }
    auto* table = new CVXSqliteTable(this, name, secondText);
    const long added = AddTable(name, table);
    // A refused table is not in the collection, so the destructor would never reach it and it is
    // freed here.
    if (added != VX_SUCCESS) {
        delete table;
    }
    return added;
}

long CVXSqliteDatabase::Open() {
    if (IsConnected()) {
        SetNativeErrorText("The database is open already");
        return -1;
    }
    const CString path = GetDatabasePath();
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(path, &connection, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        // The text is built before the close because sqlite3_errmsg reads from the connection.
        // SQLite usually hands back a connection even when opening fails, so it has to be closed;
        // closing null does nothing.
        CString text;
        text.Format("Cannot open the database file <%s>: %s", path.GetString(),
                    connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(opened));
        sqlite3_close(connection);
        SetNativeErrorText(text);
        return -1;
    }
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(connection, 2000);
    m_connection = connection;
    SetConnected(1);
    return VX_SUCCESS;
}

long CVXSqliteDatabase::Close() {
    if (m_connection != nullptr) {
        // With statements still unfinalized, sqlite3_close would refuse; the v2 call lets the
        // connection live on until the last of them is finalized.
        sqlite3_close_v2(m_connection);
        m_connection = nullptr;
    }
    return CVXDatabase::Close();
}

void CVXSqliteDatabase::SetNativeErrorText(const char* text) {
    CVXDatabase::SetNativeErrorText(CString("[SQLite, Database]") + text);
}

void CVXSqliteDatabase::RecordStatement(const CString& sql, const std::vector<CString>& values) {
    CString entry = sql;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The values 1 and 'a' turn the SQL S into "S | 1, 'a'"; without values the entry is the
        // SQL alone.
        entry += i == 0 ? " | " : ", ";
        entry += values[i];
    }
    m_statementLog.Add(entry);
}

int CVXSqliteDatabase::FindProcedure(const CString& name, CString& sql) {
    if (m_connection == nullptr) {
        return 0;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, "SELECT sql FROM vx_procedures WHERE name = ?1", -1,
                           &statement, nullptr) != SQLITE_OK) {
        return 0; // a file without procedures
    }
    sqlite3_bind_text(statement, 1, name, name.GetLength(), SQLITE_TRANSIENT);
    int found = 0;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // The column text belongs to the statement, so it is copied before the finalize. When 0 is
        // returned, sql keeps what the caller had in it.
        sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        found = 1;
    }
    sqlite3_finalize(statement);
    return found;
}

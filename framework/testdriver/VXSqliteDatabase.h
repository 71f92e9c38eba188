#pragma once

#include "StringArray.h"
#include "VXDatabase.h"

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite file as a framework database (see VXSqliteDriver.h).
//
// Ownership: owns the SQLite connection (closed by Close and the destructor)
// and, through the framework base, its tables.
class CVXSqliteDatabase : public CVXDatabase {
public:
    CVXSqliteDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                      const char* secondText, const char* databasePath);
    ~CVXSqliteDatabase() override;

    long BuildTableCollection(const char* name) override;
    long CreateVXTableObject(const char* name, const char* secondText) override;
    long Open() override;
    long Close() override;
    void SetNativeErrorText(const char* text) override;

    // The open connection, null when closed.
    sqlite3* GetConnection() const { return m_connection; }
    // Records one statement run: its SQL and the values bound to it.
    void RecordStatement(const CString& sql, const std::vector<CString>& values);
    // Every statement run, oldest first: the SQL text, then " | " and the
    // bound values joined with ", " (texts in single quotes, NULL as NULL)
    // when there are any.
    const CStringArray& GetStatementLog() const { return m_statementLog; }

    // 1 when vx_procedures names a procedure of that name, with its SQL.
    int FindProcedure(const CString& name, CString& sql);

private:
    sqlite3* m_connection = nullptr; // owned
    CStringArray m_statementLog;
};

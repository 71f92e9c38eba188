#pragma once

#include "VXAccessDef.h"
#include "VXDatabase.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

#include <optional>
#include <string>
#include <vector>

// A tiny driver over rows held in memory, derived from the framework's bases
// the way a real driver is. Its database serves the tables People (id, name,
// score, born) and Pets (id, owner, kind) with fixed rows, selects rows by
// evaluating the statement's predicate tree (or its search fields) itself,
// and logs every driver call so that tests can check the calling order.

constexpr long kTinyBackEnd = 902;

long RegisterTinyDriver();

// Calls made into the tiny driver, oldest first ("Session::Open", ...).
std::vector<std::string>& TinyCalls();

using TinyRow = std::vector<std::optional<std::string>>;

class CTinySession : public CVXSession {
public:
    CTinySession(VXConnectionType type, const char* program, const char* user,
                 const char* password);
    long Open() override;
    long Close() override;
};

class CTinyDatabase : public CVXDatabase {
public:
    CTinyDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                  const char* secondText, const char* databasePath);
    ~CTinyDatabase() override;
    long BuildTableCollection(const char* name) override;
    long CreateVXTableObject(const char* name, const char* secondText) override;
    long Open() override;
    long Close() override;
};

class CTinyTable : public CVXTable {
public:
    CTinyTable(CVXDatabase* database, const char* name);
    long BuildFieldCollection(int mode) override;
    // Column names in row order; empty for a table the driver has no rows of.
    const std::vector<CString>& GetColumnNames() const { return m_columns; }
    const std::vector<TinyRow>& GetRows() const { return m_rows; }

private:
    std::vector<CString> m_columns;
    std::vector<short> m_sqlTypes;
    std::vector<TinyRow> m_rows;
};

class CTinyAccessDef : public CVXAccessDef {
public:
    CTinyAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access, const char* text);
    ~CTinyAccessDef() override;
    long PrepareSQL() override;
    long ExecuteSQL() override;
    long OpenRecordSet(CVXRecordSet*& recordSet) override;
    long CloseRecordSet() override;
    // Rows the last select matched, as indexes into the table's rows.
    const std::vector<std::size_t>& GetMatches() const { return m_matches; }

private:
    bool Matches(const TinyRow& row, const CVXNode* node, int& fieldIndex, long& error);
    int m_prepared = 0;
    std::vector<std::size_t> m_matches;
};

class CTinyRecordSet : public CVXRecordSet {
public:
    explicit CTinyRecordSet(CTinyAccessDef* accessDef);
    long FetchNextRecord() override;

private:
    std::size_t m_next = 0;
};

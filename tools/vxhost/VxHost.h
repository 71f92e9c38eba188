#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RowWriter.h"

class CVXClassFactory;
class CVXDatabase;
class CVXSession;
class CVXTable;

// How the host reaches a place: the framework's connection strings, the
// back-end type, the server and the database path.
struct VxHostConnection {
    int backEnd = 20;
    std::string server;
    std::string databasePath; // "DATADIR\PLACE\FILE.qdb"
    std::string program;
    std::string user;
    std::string password; // never logged; cleared by the host after Open
};

// One select as the command line gives it.
struct VxSelectOptions {
    std::vector<std::string> columns;                          // empty: every readable column
    std::vector<std::pair<std::string, std::string>> searches; // column, value
    std::string where;
    std::vector<std::string> parameters;
    std::string filter;
    int documentKind = -1;                           // -1: not given
    std::vector<std::pair<std::string, bool>> sorts; // column, descending
    bool recursive = false;
    int richTextType = 3; // xhtml
};

// Drives the connector as the integration server does: a session, a
// database over the place, its tables and their columns, and select
// statements with the host's own buffers, all made through the framework's
// class factory. Texts cross into the driver in its native character set
// (Windows-1252) and come back out as UTF-8.
//
// Results: 0 done; 1 refused by the driver (the message says why).
//
// Ownership: the host owns the factory, the session and the database; the
// tables belong to the database.
class CVxHost {
public:
    CVxHost();
    ~CVxHost();
    CVxHost(const CVxHost&) = delete;
    CVxHost& operator=(const CVxHost&) = delete;

    // Steps 1 to 4: session, database, open, tables.
    int Open(const VxHostConnection& connection);
    // Table names with their read-only flag.
    int Tables(CRowWriter& writer);
    // One row per column: name, types, sizes, direction, classification.
    int Columns(const std::string& table, CRowWriter& writer);
    // The select's rows; the column names (UTF-8) are known before the first
    // row, so the writer is made by `makeWriter`.
    int Select(const std::string& table, const VxSelectOptions& options, CRowWriter::Format format,
               std::FILE* out);

    std::string GetErrorMessage() const { return m_errorMessage; }
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    static const std::vector<std::string>& TableColumnHeader();
    static const std::vector<std::string>& ColumnHeader();

private:
    int Fail(const std::string& message);
    CVXTable* FindTable(const std::string& name);
    void Step(const std::string& text) const;

    std::unique_ptr<CVXClassFactory> m_factory;
    CVXSession* m_session = nullptr;   // owned, released through the factory
    CVXDatabase* m_database = nullptr; // owned, released through the factory
    std::string m_errorMessage;
    bool m_verbose = false;
};

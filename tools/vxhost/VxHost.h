#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RowWriter.h"

class CVXAccessDef;
class CVXClassFactory;
class CVXDatabase;
class CVXMAction;
class CVXRecordSet;
class CVXSession;
class CVXSysCats;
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

// The largest document kind: the statement holds it in 16 bits.
constexpr int kMaxDocumentKind = 65535;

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
    int richTextType = 3;        // xhtml
    std::string detachDirectory; // non-empty: each row's attachments are detached there
};

// "COL" or "COL:desc"/"COL:asc" as a sort column; false for an empty name.
bool ParseSort(const std::string& text, std::pair<std::string, bool>& sort);
// rtf 0, html 1, text 2, anything else xhtml 3.
int RichTextType(const std::string& name);

// One data operation with the action catalogue around it: a select, whose
// every record is handed to the actions as a record of `actionsOperation`,
// or a write of `values` (with the select's search values or WHERE naming
// the records of an update or a delete).
struct VxStep {
    std::string operation = "select"; // select, insert, update, delete
    std::string actionsOperation;     // insert, update, delete; empty: the operation
    std::string table;
    VxSelectOptions select;
    std::vector<std::pair<std::string, std::string>> values; // column, value (writes)
    std::vector<std::string> attachments; // files an insert attaches to the new page
    std::string bodyFile;                 // insert: the rich-text body (HTML), sent in pieces
    std::string bodyColumn;               // the column the body goes to
    std::string parent;                   // insert: the parent page's key; the page is a response
    // insert into a wiki page table: the files whose contents become the
    // page's versions, oldest first (written with the version history on).
    std::vector<std::string> versionFiles;
};

// What runs the actions: the job's action object and catalogue, and the job
// name, the actions' first key. Counts the calls that answered -1. Without
// an action object a step runs with no actions.
struct VxActions {
    CVXMAction* action = nullptr; // the job's, not owned
    CVXSysCats* cats = nullptr;   // not owned
    std::string jobName;
    int failedCalls = 0;
};

// Drives the connector as the integration server does: a session, a
// database over the place, its tables and their columns, and select
// statements with the host's own buffers, all made through the framework's
// class factory. Texts cross into the driver in its native character set
// (Windows-1252) and come back out as UTF-8.
//
// Results: 0 done; 1 refused by the driver, or rows that cannot be written
// (the message says why).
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
    // The step with ExecuteBefore and ExecuteAfter around the operation on
    // each record (second key: the table name). A select writes its rows as
    // they are after ExecuteBefore. Action calls that answer -1 are counted
    // in `actions` (the log says why); every record is still run. An insert
    // with attachments runs the attachment actions before the write; 2 when
    // a file to attach cannot be read.
    int RunStep(const VxStep& step, VxActions& actions, CRowWriter::Format format, std::FILE* out);
    // A write without actions. An insert writes one row: the new page's key
    // and times as the driver handed them back.
    int Write(const VxStep& step, CRowWriter::Format format, std::FILE* out);
    // The formula evaluated on each page the conditions select (nothing is
    // saved); one row per page: its key and the driver's answer, and with a
    // `resultColumn` the formula's text result written into that column.
    // 1 at the first page it fails on.
    int NativeScript(const std::string& table, const VxSelectOptions& options,
                     const std::string& formula, const std::string& resultColumn,
                     CRowWriter::Format format, std::FILE* out);

    // A new table "<folder>.<form>" with these columns (name, SQL type): the
    // place makes or finds the folder and the form. One row per column of
    // the table as the form has it.
    int CreateTable(const std::string& name,
                    const std::vector<std::pair<std::string, short>>& columns, CRowWriter& writer);

    std::string GetErrorMessage() const { return m_errorMessage; }
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    static const std::vector<std::string>& TableColumnHeader();
    static const std::vector<std::string>& ColumnHeader();

private:
    int Fail(const std::string& message);
    // The native form of a text from outside. A text that Windows-1252
    // cannot hold gives "" and is kept (the first one) for Refused(): it is
    // never passed on changed.
    std::string Native(const std::string& utf8, const std::string& what);
    // The same for a value of `column`, whose message names the column.
    std::string NativeValue(const std::string& utf8, const std::string& column);
    std::string Keep(const std::string& utf8, const std::string& message);
    // True (message set) once an input could not be converted: the command
    // then refuses before anything is written.
    bool Refused();
    // 0 once the writer's rows reached the output, else 1 with its message.
    int Written(CRowWriter& writer);
    CVXTable* FindTable(const std::string& name);
    void Step(const std::string& text) const;
    int RunSelect(const std::string& table, const VxSelectOptions& options,
                  CRowWriter::Format format, std::FILE* out, VxActions* actions, int operation);
    int RunWrite(const VxStep& step, VxActions& actions, int operation, CRowWriter::Format format,
                 std::FILE* out);
    // The current page's attachments into `directory` (made when missing;
    // `nativeDirectory` names it to the driver); their paths, one a line, in
    // `paths`.
    int Detach(CVXRecordSet* recordSet, const std::string& directory,
               const std::string& nativeDirectory, std::string& paths);
    // Search values and the WHERE condition of `options` on the statement.
    int AddConditions(CVXTable* table, const std::string& name, const VxSelectOptions& options,
                      CVXAccessDef* statement);

    std::unique_ptr<CVXClassFactory> m_factory;
    CVXSession* m_session = nullptr;   // owned, released through the factory
    CVXDatabase* m_database = nullptr; // owned, released through the factory
    std::string m_errorMessage;
    std::string m_unconvertible; // the refusal of the first text Native could not convert
    bool m_verbose = false;
};

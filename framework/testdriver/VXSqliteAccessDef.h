#pragma once

#include "VXAccessDef.h"
#include "VXFieldInfo.h"

#include <vector>

struct sqlite3_stmt;
class CVXSqliteDatabase;

// A value bound to a statement parameter.
struct VXSqliteValue {
    enum Kind { Null, Text, Blob } m_kind = Null;
    CString m_bytes;
};

// One statement on a SQLite table or stored procedure (see
// VXSqliteDriver.h). ExecuteSQL runs writes and procedures at once; a select
// keeps its prepared statement, whose rows the record set fetches.
//
// Ownership: owns the prepared statement of the last select (finalized by the
// next ExecuteSQL and the destructor).
class CVXSqliteAccessDef : public CVXAccessDef {
public:
    CVXSqliteAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                       const char* text);
    ~CVXSqliteAccessDef() override;

    // 0 when the statement can run: a table with columns, or a procedure the
    // file names; -1 with the native text otherwise.
    long PrepareSQL() override;
    long ExecuteSQL() override;
    long OpenRecordSet(CVXRecordSet*& recordSet) override;
    void SetNativeErrorText(const char* text) override;

    // Cursor writes of the record set on the row of that id: the fields of
    // the statement that are not output-only are written.
    long UpdateRow(long long rowId);
    long DeleteRow(long long rowId);

    // The rows of the last select, null when there are none to fetch. Column 0
    // is the row id, the output fields follow.
    sqlite3_stmt* GetRowStatement() const { return m_rows; }
    // Indexes into the fields of the columns of the last select, in column order.
    const std::vector<int>& GetOutputFields() const { return m_outputFields; }

private:
    CVXSqliteDatabase* GetSqliteDatabase() const;
    long RunSelect();
    long RunInsert();
    long RunUpdate();
    long RunDelete();
    long RunProcedure();
    // The WHERE condition (without the keyword), with its values appended
    // to `values`; empty when the statement has none.
    // The quoted names and values of the fields an insert or update writes;
    // -1 with the native text when there are none.
    long CollectInputs(bool insert, std::vector<CString>& columns,
                       std::vector<VXSqliteValue>& values);
    long BuildCondition(CString& condition, std::vector<VXSqliteValue>& values);
    // BuildCondition, refusing an empty condition; `statement` names the
    // statement in the text ("An update").
    long BuildRequiredCondition(const char* statement, CString& condition,
                                std::vector<VXSqliteValue>& values);
    long AppendTreeCondition(const CVXNode* node, int& fieldIndex, CString& condition,
                             std::vector<VXSqliteValue>& values);
    // The value of a field's descriptor; 0x202 with the native text when it
    // cannot be read as text.
    long ValueOf(const tagVXFieldInfo& info, VXSqliteValue& value);
    // The quoted name of a column of the table; -1 with the native text when
    // the table has no such column.
    long ColumnName(const CString& name, CString& quoted);
    // Prepares, binds and records `sql`; the caller steps and finalizes.
    long Prepare(const CString& sql, const std::vector<VXSqliteValue>& values,
                 sqlite3_stmt*& statement);
    long RunToEnd(const CString& sql, const std::vector<VXSqliteValue>& values);
    void DropRows();
    static VXSqliteValue RowIdValue(long long rowId);

    sqlite3_stmt* m_rows = nullptr; // owned
    std::vector<int> m_outputFields;
};

/*
 * Turns a statement made of fields, search fields or a WHERE text into SQLite SQL with ?
 * parameters, and runs it. ExecuteSQL checks the statement with PrepareSQL, drops the rows of the
 * previous run and hands over to one Run method by access type. Those methods gather a list of
 * values in the same order as the marks in the SQL, and Prepare binds them by position. Writes and
 * procedures are stepped to the end in RunToEnd, while a select leaves its statement in m_rows for
 * the record set. UpdateRow and DeleteRow write by row id instead.
 */
#include "VXSqliteAccessDef.h"

#include "ConvertFieldValue.h"
#include "OdbcTypes.h"
#include "VXField.h"
#include "VXNode.h"
#include "VXSqliteDatabase.h"
#include "VXSqliteRecordSet.h"
#include "VXSqliteTable.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace {

// Doubling the inner quotes keeps a name in one piece as an SQL identifier: a"b becomes "a""b".
CString QuoteName(const CString& name) {
    CString quoted = name;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

bool IsCharacterType(short cType) {
    return cType == SQL_C_CHAR || cType == SQL_VARCHAR || cType == SQL_LONGVARCHAR;
}

bool IsBinaryType(short cType) {
    return cType == SQL_C_BINARY || cType == SQL_VARBINARY || cType == SQL_LONGVARBINARY;
}

// Null marks an operator with no plain comparison, which AppendTreeCondition refuses.
const char* ComparisonText(VXNodeOperator op) {
    switch (op) {
    case VX_OPERATOR_EQUAL:
        return " = ";
    case VX_OPERATOR_NOT_EQUAL:
        return " <> ";
    case VX_OPERATOR_LESS:
        return " < ";
    case VX_OPERATOR_LESS_EQUAL:
        return " <= ";
    case VX_OPERATOR_GREATER:
        return " > ";
    case VX_OPERATOR_GREATER_EQUAL:
        return " >= ";
    default:
        return nullptr;
    }
}

// "a" = ?, "b" = ?
CString Assignments(const std::vector<CString>& columns) {
    CString assignments;
    for (const CString& column : columns) {
        assignments += assignments.IsEmpty() ? "" : ", ";
        assignments += column + " = ?";
    }
    return assignments;
}

// Text for the database's statement record, not for SQL: inner quotes are not doubled, and a blob
// of five bytes shows as <5 bytes>.
CString LogText(const VXSqliteValue& value) {
    switch (value.m_kind) {
    case VXSqliteValue::Null:
        return "NULL";
    case VXSqliteValue::Blob: {
        CString text;
        text.Format("<%d bytes>", value.m_bytes.GetLength());
        return text;
    }
    case VXSqliteValue::Text:
        break;
    }
    return "'" + value.m_bytes + "'";
}

} // namespace

CVXSqliteAccessDef::CVXSqliteAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                                       const char* text)
    : CVXAccessDef(kind, table, access, text) {}

CVXSqliteAccessDef::~CVXSqliteAccessDef() {
    // The record set reads the rows; it goes first.
    CloseRecordSet();
    DropRows();
}

// Checks that the statement could run, without compiling any SQL. It also builds the table's field
// collection, which ColumnName later relies on, so the Run methods must come after it.
long CVXSqliteAccessDef::PrepareSQL() {
    CVXTable* table = GetAssociatedTable();
    CVXSqliteDatabase* database = GetSqliteDatabase();
    if (table == nullptr || database == nullptr || database->GetConnection() == nullptr) {
        SetNativeErrorText("The statement has no open database");
        return -1;
    }
    CString text;
    if (m_accessType == VX_ACCESS_STORED_PROCEDURE) {
        CString sql;
        // A procedure goes by the name of its associated table object and needs no columns, so the
        // field collection is not built.
        if (!database->FindProcedure(table->GetTableName(), sql)) {
            text.Format("No stored procedure named <%s>", table->GetTableName().GetString());
            SetNativeErrorText(text);
            return -1;
        }
        return VX_SUCCESS;
    }
    switch (m_accessType) {
    case VX_ACCESS_SELECT:
    case VX_ACCESS_INSERT:
    case VX_ACCESS_UPDATE:
    case VX_ACCESS_DELETE:
        break;
    default:
        text.Format("Access type %d is not supported", static_cast<int>(m_accessType));
        SetNativeErrorText(text);
        return VX_NOT_SUPPORTED;
    }
    const long built = table->BuildFieldCollection(0);
    if (built != VX_SUCCESS) {
        SetNativeErrorText(table->GetNativeErrorText());
        return -1;
    }
    // A build that succeeds but yields no columns is taken to mean that the table does not exist.
    if (table->GetFieldCollectionSize() == 0) {
        text.Format("No table named <%s>", table->GetTableName().GetString());
        SetNativeErrorText(text);
        return -1;
    }
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::ExecuteSQL() {
    // A refusal here returns before anything is dropped, so the rows and record set of an earlier
    // select stay in place.
    const long prepared = PrepareSQL();
    if (prepared != VX_SUCCESS) {
        return prepared;
    }
    CloseRecordSet();
    DropRows();
    switch (m_accessType) {
    case VX_ACCESS_SELECT:
        return RunSelect();
    case VX_ACCESS_INSERT:
        return RunInsert();
    case VX_ACCESS_UPDATE:
        return RunUpdate();
    case VX_ACCESS_DELETE:
        return RunDelete();
    case VX_ACCESS_STORED_PROCEDURE:
        return RunProcedure();
    default:
        return VX_NOT_SUPPORTED;
    }
}

long CVXSqliteAccessDef::OpenRecordSet(CVXRecordSet*& recordSet) {
    if (m_recordSet == nullptr) {
        m_recordSet = new CVXSqliteRecordSet(this);
        m_recordSet->SetCurrentRow(0);
    }
    recordSet = m_recordSet;
    return VX_SUCCESS;
}

void CVXSqliteAccessDef::SetNativeErrorText(const char* text) {
    CVXAccessDef::SetNativeErrorText(CString("[SQLite, AccessDef]") + text);
}

CVXSqliteDatabase* CVXSqliteAccessDef::GetSqliteDatabase() const {
    return static_cast<CVXSqliteDatabase*>(GetAssociatedDatabase());
}

long CVXSqliteAccessDef::RunSelect() {
    CString columns;
    // Maps result columns to fields. With fields 0 input, 1 output and 2 both, it holds 1 and 2,
    // and result column k belongs to outputs[k - 1], since column 0 is the row id.
    std::vector<int> outputs;
    for (int i = 0; i < GetFieldSize(); ++i) {
        CVXField* field = GetFieldFromFields(i);
        if (field->GetDataDirection() == VX_INOUT_INPUT) {
            continue;
        }
        CString quoted;
        if (ColumnName(field->GetFieldName(), quoted) != VX_SUCCESS) {
            return -1;
        }
        columns += columns.IsEmpty() ? "" : ", ";
        columns += quoted;
        outputs.push_back(i);
    }
    if (outputs.empty()) {
        SetNativeErrorText("The select has no output fields");
        return -1;
    }
    CString condition;
    std::vector<VXSqliteValue> values;
    const long built = BuildCondition(condition, values);
    if (built != VX_SUCCESS) {
        return built;
    }
    // The row id comes first, for the record set's cursor writes.
    CString sql =
        "SELECT _rowid_, " + columns + " FROM " + QuoteName(GetAssociatedTable()->GetTableName());
    if (!condition.IsEmpty()) {
        sql += " WHERE " + condition;
    }
    sqlite3_stmt* statement = nullptr;
    const long prepared = Prepare(sql, values, statement);
    if (prepared != VX_SUCCESS) {
        return prepared;
    }
    // The members are set after a successful prepare, so a failed select leaves no rows. Nothing
    // has been stepped yet.
    m_rows = statement;
    m_outputFields = outputs;
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::RunInsert() {
    std::vector<CString> columns;
    std::vector<VXSqliteValue> values;
    const long collected = CollectInputs(true, columns, values);
    if (collected != VX_SUCCESS) {
        return collected;
    }
    CString names;
    CString marks;
    for (const CString& column : columns) {
        names += names.IsEmpty() ? "" : ", ";
        names += column;
        marks += marks.IsEmpty() ? "?" : ", ?";
    }
    return RunToEnd("INSERT INTO " + QuoteName(GetAssociatedTable()->GetTableName()) + " (" +
                        names + ") VALUES (" + marks + ")",
                    values);
}

long CVXSqliteAccessDef::RunUpdate() {
    std::vector<CString> columns;
    std::vector<VXSqliteValue> values;
    const long collected = CollectInputs(false, columns, values);
    if (collected != VX_SUCCESS) {
        return collected;
    }
    const CString assignments = Assignments(columns);
    CString condition;
    // The SET values are already in the list and the condition appends its own behind them,
    // matching the SQL: SET "a" = ?, "b" = ? WHERE "id" = ? binds a, b, id.
    const long built = BuildRequiredCondition("An update", condition, values);
    if (built != VX_SUCCESS) {
        return built;
    }
    return RunToEnd("UPDATE " + QuoteName(GetAssociatedTable()->GetTableName()) + " SET " +
                        assignments + " WHERE " + condition,
                    values);
}

long CVXSqliteAccessDef::CollectInputs(bool insert, std::vector<CString>& columns,
                                       std::vector<VXSqliteValue>& values) {
    for (int i = 0; i < GetFieldSize(); ++i) {
        const tagVXFieldInfo info = GetFieldFromFields(i)->GetFieldInfo();
        // An insert gives the returned values back rather than writing them.
        if (info.m_dataDirection == VX_INOUT_OUTPUT || (insert && info.m_returnedValue != 0)) {
            continue;
        }
        CString quoted;
        if (ColumnName(info.m_name, quoted) != VX_SUCCESS) {
            return -1;
        }
        VXSqliteValue value;
        const long read = ValueOf(info, value);
        if (read != VX_SUCCESS) {
            return read;
        }
        columns.push_back(quoted);
        values.push_back(value);
    }
    if (values.empty()) {
        SetNativeErrorText(insert ? "The insert has no input fields"
                                  : "The update has no input fields");
        return -1;
    }
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::RunDelete() {
    CString condition;
    std::vector<VXSqliteValue> values;
    const long built = BuildRequiredCondition("A delete", condition, values);
    if (built != VX_SUCCESS) {
        return built;
    }
    return RunToEnd("DELETE FROM " + QuoteName(GetAssociatedTable()->GetTableName()) + " WHERE " +
                        condition,
                    values);
}

// Works beside an open select: RunToEnd uses a statement of its own and m_rows is untouched. The
// search condition plays no part; the row id alone picks the row.
long CVXSqliteAccessDef::UpdateRow(long long rowId) {
    std::vector<CString> columns;
    std::vector<VXSqliteValue> values;
    const long collected = CollectInputs(false, columns, values);
    if (collected != VX_SUCCESS) {
        return collected;
    }
    values.push_back(RowIdValue(rowId));
    return RunToEnd("UPDATE " + QuoteName(GetAssociatedTable()->GetTableName()) + " SET " +
                        Assignments(columns) + " WHERE _rowid_ = ?",
                    values);
}

long CVXSqliteAccessDef::DeleteRow(long long rowId) {
    return RunToEnd("DELETE FROM " + QuoteName(GetAssociatedTable()->GetTableName()) +
                        " WHERE _rowid_ = ?",
                    {RowIdValue(rowId)});
}

// A row id of 17 is bound as the text 17. SQLite gives the row id column integer affinity, so the
// comparison converts the text to a number.
VXSqliteValue CVXSqliteAccessDef::RowIdValue(long long rowId) {
    VXSqliteValue value;
    value.m_kind = VXSqliteValue::Text;
    value.m_bytes.Format("%lld", rowId);
    return value;
}

long CVXSqliteAccessDef::RunProcedure() {
    CString sql;
    GetSqliteDatabase()->FindProcedure(GetAssociatedTable()->GetTableName(), sql);
    std::vector<VXSqliteValue> values;
    // Every field is passed, whatever its direction, in field order. The procedure's parameter
    // count must match, or Prepare refuses it.
    for (int i = 0; i < GetFieldSize(); ++i) {
        VXSqliteValue value;
        const long read = ValueOf(GetFieldFromFields(i)->GetFieldInfo(), value);
        if (read != VX_SUCCESS) {
            return read;
        }
        values.push_back(value);
    }
    return RunToEnd(sql, values);
}

// The WHERE text wins over the search fields when it is present; otherwise the search fields are
// joined with AND. Values are appended without clearing the list, since RunUpdate passes one that
// already holds the SET values.
long CVXSqliteAccessDef::BuildCondition(CString& condition, std::vector<VXSqliteValue>& values) {
    condition.Empty();
    if (!m_SQLText.IsEmpty()) {
        if (GetExpressionTree() == nullptr) {
            const long built = BuildPredicateTree();
            if (built != VX_SUCCESS) {
                return built;
            }
        }
        // Index of the last search field used, so -1 means none yet.
        int fieldIndex = -1;
        return GetExpressionTree() == nullptr
                   ? VX_SUCCESS
                   : AppendTreeCondition(GetExpressionTree(), fieldIndex, condition, values);
    }
    for (int i = 0; i < GetSearchFieldSize(); ++i) {
        const tagVXFieldInfo info = GetFieldFromSearchFields(i)->GetFieldInfo();
        CString quoted;
        if (ColumnName(info.m_name, quoted) != VX_SUCCESS) {
            return -1;
        }
        VXSqliteValue value;
        const long read = ValueOf(info, value);
        if (read != VX_SUCCESS) {
            return read;
        }
        condition += condition.IsEmpty() ? "" : " AND ";
        // In SQL, = NULL is never true, so a null needs IS NULL. That form has no mark, hence no
        // value is pushed; a pushed one would break the count check in Prepare.
        if (value.m_kind == VXSqliteValue::Null) {
            condition += quoted + " IS NULL";
        } else {
            condition += quoted + " = ?";
            values.push_back(value);
        }
    }
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::BuildRequiredCondition(const char* statement, CString& condition,
                                                std::vector<VXSqliteValue>& values) {
    const long built = BuildCondition(condition, values);
    if (built != VX_SUCCESS) {
        return built;
    }
    if (condition.IsEmpty()) {
        // Without one every row of the table would be written.
        SetNativeErrorText(CString(statement) +
                           " needs a condition: search fields or a WHERE clause");
        return -1;
    }
    return VX_SUCCESS;
}

// Walks the tree left to right and writes one comparison per leaf. The value is not taken from the
// literal node: the nth comparison gets its column and value from the nth search field, so the
// visiting order must match the order of those fields.
long CVXSqliteAccessDef::AppendTreeCondition(const CVXNode* node, int& fieldIndex,
                                             CString& condition,
                                             std::vector<VXSqliteValue>& values) {
    if (node == nullptr || node->GetNodeType() != VX_NODE_OPERATOR) {
        SetNativeErrorText("The WHERE clause has a term this driver cannot run");
        return VX_NATIVE_ERROR;
    }
    const VXNodeOperator op = node->GetOperator();
    if (op == VX_OPERATOR_AND || op == VX_OPERATOR_OR) {
        // Each AND or OR gets its own brackets, so the grouping of the tree survives SQL
        // precedence: (a OR b) AND c comes out as ((a OR b) AND c).
        condition += "(";
        long result = AppendTreeCondition(node->GetLeftOperand(), fieldIndex, condition, values);
        condition += op == VX_OPERATOR_AND ? " AND " : " OR ";
        // After a failure on the left the right side is skipped, which keeps the first error text.
        // The condition is then half written and must be discarded.
        if (result == VX_SUCCESS) {
            result = AppendTreeCondition(node->GetRightOperand(), fieldIndex, condition, values);
        }
        condition += ")";
        return result;
    }
    const char* comparison = ComparisonText(op);
    const CVXNode* left = node->GetLeftOperand();
    const CVXNode* right = node->GetRightOperand();
    CVXField* field = GetFieldFromSearchFields(fieldIndex + 1);
    if (comparison == nullptr || left == nullptr || right == nullptr ||
        left->GetNodeType() != VX_NODE_COLUMN || field == nullptr) {
        SetNativeErrorText("The WHERE clause has a term this driver cannot run");
        return VX_NATIVE_ERROR;
    }
    // Advanced before the null test, because a comparison with NULL uses up its search field
    // although it adds no value.
    ++fieldIndex;
    const tagVXFieldInfo info = field->GetFieldInfo();
    CString quoted;
    if (ColumnName(info.m_name, quoted) != VX_SUCCESS) {
        return -1;
    }
    if (right->GetNodeType() == VX_NODE_INTEGER && right->GetNodeValue() == VX_NODE_VALUE_NULL) {
        condition += quoted + " IS NULL";
        return VX_SUCCESS;
    }
    VXSqliteValue value;
    const long read = ValueOf(info, value);
    if (read != VX_SUCCESS) {
        return read;
    }
    // A string literal's search value is the literal as written.
    if (right->GetNodeType() == VX_NODE_STRING && value.m_bytes.GetLength() >= 2 &&
        value.m_bytes[0] == '\'' && value.m_bytes[value.m_bytes.GetLength() - 1] == '\'') {
        // 'abc' has length 5 and becomes Mid(1, 3), which is abc. The test for at least two
        // characters keeps a lone quote from counting as both ends, which would ask for a length
        // of -1.
        value.m_bytes = value.m_bytes.Mid(1, value.m_bytes.GetLength() - 2);
    }
    condition += quoted + comparison + "?";
    values.push_back(value);
    return VX_SUCCESS;
}

// Reads the caller's buffer through the descriptor at the moment of the run, so the data must
// still be valid then. The result is a null, a blob or text; numbers also travel as text.
long CVXSqliteAccessDef::ValueOf(const tagVXFieldInfo& info, VXSqliteValue& value) {
    long length = 0;
    if (info.m_lengthOrIndicator != nullptr) {
        length = *info.m_lengthOrIndicator;
    } else if (IsCharacterType(info.m_cType) || IsBinaryType(info.m_cType)) {
        length = VX_NTS;
    }
    value.m_bytes.Empty();
    if (length == VX_NULL_DATA || info.m_data == nullptr) {
        value.m_kind = VXSqliteValue::Null;
        return VX_SUCCESS;
    }
    if (IsBinaryType(info.m_cType)) {
        if (length < 0) {
            // Binary data has no terminator to look for, so a negative length such as VX_NTS falls
            // back to the full buffer length.
            length = info.m_bufferLength;
        }
        value.m_kind = VXSqliteValue::Blob;
        value.m_bytes = CString(static_cast<const char*>(info.m_data), static_cast<int>(length));
        return VX_SUCCESS;
    }
    // Working room for numbers and other non-character types; text adds its own length, so five
    // characters give 69, plus one for the terminator.
    long size = 64;
    if (IsCharacterType(info.m_cType)) {
        const auto* text = static_cast<const char*>(info.m_data);
        // The length comes from the indicator, or from a scan bounded by the buffer length when
        // that is known. With neither, the text must be null-terminated.
        size +=
            length >= 0 ? length
            : info.m_bufferLength > 0
                ? static_cast<long>(strnlen(text, static_cast<std::size_t>(info.m_bufferLength)))
                : static_cast<long>(std::strlen(text));
    }
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    long written = 0;
    CString error;
    const long converted = ConvertFieldValue(info.m_data, info.m_cType, length, buffer.data(),
                                             SQL_C_CHAR, size + 1, &written, &error);
    if (converted != VX_CONVERT_OK) {
        CString text;
        text.Format("The value of <%s> cannot be passed: %s", info.m_name.GetString(),
                    error.GetString());
        SetNativeErrorText(text);
        return VX_NATIVE_ERROR;
    }
    value.m_kind = VXSqliteValue::Text;
    value.m_bytes = CString(buffer.data(), static_cast<int>(written));
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::ColumnName(const CString& name, CString& quoted) {
    CVXField* column = nullptr;
    // An unknown name must be stopped here: SQLite may read a double-quoted name that matches no
    // column as a string literal, and the statement would run with a constant instead of failing.
    if (GetAssociatedTable()->GetField(name, column) != VX_SUCCESS) {
        CString text;
        text.Format("<%s> is not a column of table <%s>", name.GetString(),
                    GetAssociatedTable()->GetTableName().GetString());
        SetNativeErrorText(text);
        return -1;
    }
    quoted = QuoteName(name);
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::Prepare(const CString& sql, const std::vector<VXSqliteValue>& values,
                                 sqlite3_stmt*& statement) {
    sqlite3* connection = GetSqliteDatabase()->GetConnection();
    statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, sql.GetLength(), &statement, nullptr) != SQLITE_OK) {
        SetNativeErrorText(sqlite3_errmsg(connection));
        sqlite3_finalize(statement);
        statement = nullptr;
        return -1;
    }
    // SQLite treats an unbound parameter as NULL, so a shortage of values would run with wrong
    // data if it were not refused here.
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size())) {
        CString text;
        text.Format("The statement takes %d parameters but %d values were given",
                    sqlite3_bind_parameter_count(statement), static_cast<int>(values.size()));
        SetNativeErrorText(text);
        sqlite3_finalize(statement);
        statement = nullptr;
        return -1;
    }
    std::vector<CString> logged;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const VXSqliteValue& value = values[i];
        if (value.m_kind == VXSqliteValue::Null) {
            sqlite3_bind_null(statement, index);
        } else if (value.m_kind == VXSqliteValue::Blob) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes. A select needs that, since its value
            // list is gone by the time the rows are fetched.
            sqlite3_bind_blob(statement, index, value.m_bytes.GetString(),
                              value.m_bytes.GetLength(), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(statement, index, value.m_bytes, value.m_bytes.GetLength(),
                              SQLITE_TRANSIENT);
        }
        logged.push_back(LogText(value));
    }
    // Recorded before the first step, so a write that then fails on a constraint is in the record,
    // while SQL that does not compile is not.
    GetSqliteDatabase()->RecordStatement(sql, logged);
    return VX_SUCCESS;
}

long CVXSqliteAccessDef::RunToEnd(const CString& sql, const std::vector<VXSqliteValue>& values) {
    sqlite3_stmt* statement = nullptr;
    const long prepared = Prepare(sql, values, statement);
    if (prepared != VX_SUCCESS) {
        return prepared;
    }
    int step = SQLITE_ROW;
    // Rows a procedure returns are stepped over and lost; only SQLITE_DONE counts as success.
    while (step == SQLITE_ROW) {
        step = sqlite3_step(statement);
    }
    long result = VX_SUCCESS;
    if (step != SQLITE_DONE) {
        SetNativeErrorText(sqlite3_errmsg(GetSqliteDatabase()->GetConnection()));
        result = -1;
    }
    sqlite3_finalize(statement);
    return result;
}

void CVXSqliteAccessDef::DropRows() {
    // Finalizing null does nothing, so this also serves when no select has run. Resetting the
    // pointer keeps the next call from finalizing the same statement twice.
    sqlite3_finalize(m_rows);
    m_rows = nullptr;
    m_outputFields.clear();
}

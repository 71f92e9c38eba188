/*
 * Reads a table's columns from the SQLite file and turns each into a framework field.
 * BuildFieldCollection needs the database to be open, since it borrows the connection for its
 * query. SqlTypeOf maps the declared type to an SQL type, and the C type, size and native type are
 * then derived from that.
 */
#include "VXSqliteTable.h"

#include "OdbcTypes.h"
#include "VXField.h"
#include "VXSqliteDatabase.h"

#include <sqlite3.h>

namespace {

// The SQL type of a declared column type, by SQLite's own affinity words.
short SqlTypeOf(CString declared) {
    // The parameter is a copy, so the upper-casing lets "datetime" match without changing the type
    // name kept in the field.
    declared.MakeUpper();
    // The first match wins, so the order counts: "BIGINT" gives SQL_INTEGER and "DATETIME" gives
    // SQL_TIMESTAMP. "VARCHAR(20)" or an empty type matches no word and falls through to
    // SQL_VARCHAR.
    if (declared.Find("INT") >= 0) {
        return SQL_INTEGER;
    }
    if (declared.Find("REAL") >= 0 || declared.Find("FLOA") >= 0 || declared.Find("DOUB") >= 0) {
        return SQL_DOUBLE;
    }
    if (declared.Find("DATE") >= 0 || declared.Find("TIME") >= 0) {
        return SQL_TIMESTAMP;
    }
    if (declared.Find("BLOB") >= 0) {
        return SQL_LONGVARBINARY;
    }
    return SQL_VARCHAR;
}

} // namespace

CVXSqliteTable::CVXSqliteTable(CVXSqliteDatabase* database, const char* name,
                               const char* secondText)
    : CVXTable(database, name, secondText) {}

CVXSqliteTable::~CVXSqliteTable() = default;

long CVXSqliteTable::BuildFieldCollection(int /*mode*/) {
    // Fields already present are kept and not read again. A name without columns leaves the size
    // at 0, so the next call runs the query once more.
    if (GetFieldCollectionSize() > 0) {
        return VX_SUCCESS;
    }
    CVXSqliteDatabase* database = GetSqliteDatabase();
    sqlite3* connection = database == nullptr ? nullptr : database->GetConnection();
    if (connection == nullptr) {
        SetNativeErrorText("The database is not open");
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT name, type, pk FROM pragma_table_info(?1)";
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
        SetNativeErrorText(sqlite3_errmsg(connection));
        return -1;
    }
    const CString name = GetTableName();
    sqlite3_bind_text(statement, 1, name, name.GetLength(), SQLITE_TRANSIENT);
    long result = VX_SUCCESS;
    while (result == VX_SUCCESS && sqlite3_step(statement) == SQLITE_ROW) {
        tagVXFieldInfo info;
        info.m_name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* declared = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        info.m_typeName = declared;
        info.m_sqlType = SqlTypeOf(info.m_typeName);
        // The C type is chosen from the SQL type so that the two stay a pair: a REAL column
        // becomes SQL_DOUBLE and is held as SQL_C_DOUBLE.
        info.m_cType = info.m_sqlType == SQL_INTEGER         ? SQL_C_LONG
                       : info.m_sqlType == SQL_DOUBLE        ? SQL_C_DOUBLE
                       : info.m_sqlType == SQL_TIMESTAMP     ? SQL_C_TIMESTAMP
                       : info.m_sqlType == SQL_LONGVARBINARY ? SQL_C_BINARY
                                                             : SQL_C_CHAR;
        info.m_columnSize = info.m_sqlType == SQL_VARCHAR ? 1024 : 16;
        info.m_nativeDataType = info.m_sqlType == SQL_TIMESTAMP ? VX_NATIVE_DATETIME
                                : info.m_sqlType == SQL_VARCHAR ? 0
                                                                : VX_NATIVE_NUMBER;
        info.m_dataDirection = VX_INOUT_BOTH;
        info.m_writable = 1;
        info.m_updatable = 1;
        // SQLite gives pk as the column's place in the primary key, counted from 1, and 0 outside
        // it. In a key of two columns the values are 1 and 2, and both get the flag.
        info.m_keyField = sqlite3_column_int(statement, 2) > 0 ? 1 : 0;
        info.m_classification = VX_CLASS_ORDINARY;
        result = AddNewField(new CVXField(this, info));
    }
    sqlite3_finalize(statement);
    return result;
}

void CVXSqliteTable::SetNativeErrorText(const char* text) {
    CVXTable::SetNativeErrorText(CString("[SQLite, Table]") + text);
}

CVXSqliteDatabase* CVXSqliteTable::GetSqliteDatabase() const {
    // The cast holds because the constructor accepts only a CVXSqliteDatabase.
    return static_cast<CVXSqliteDatabase*>(GetDatabase());
}

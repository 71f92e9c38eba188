/*
 * Steps through the rows of the access definition's statement and converts each value into the
 * buffers its output fields name. A fetch also remembers the row id, which CursorUpdate and
 * CursorDelete pass back to the access definition through WriteFetchedRow. They therefore need a
 * successful or partly converted fetch before them.
 */
#include "VXSqliteRecordSet.h"

#include "ConvertFieldValue.h"
#include "OdbcTypes.h"
#include "VXField.h"
#include "VXSqliteAccessDef.h"

#include <sqlite3.h>

CVXSqliteRecordSet::CVXSqliteRecordSet(CVXSqliteAccessDef* accessDef)
    : CVXRecordSet(accessDef) {}

CVXSqliteRecordSet::~CVXSqliteRecordSet() = default;

long CVXSqliteRecordSet::FetchNextRecord() {
    auto* accessDef = static_cast<CVXSqliteAccessDef*>(GetAccessDef());
    sqlite3_stmt* rows = accessDef == nullptr ? nullptr : accessDef->GetRowStatement();
    if (rows == nullptr) {
        SetNativeErrorText("The statement has no rows to fetch");
        return -1;
    }
    const int step = sqlite3_step(rows);
    // Cleared before the outcome is looked at, so after the last row or a failed step a cursor
    // write cannot hit the row fetched earlier.
    m_hasRow = 0;
    if (step == SQLITE_DONE) {
        return VX_NO_MORE_DATA;
    }
    if (step != SQLITE_ROW) {
        SetNativeErrorText(sqlite3_errmsg(sqlite3_db_handle(rows)));
        return -1;
    }
    // Result column 0 is read as the row id, so output field 0 comes from result column 1, field 1
    // from column 2, and so on.
    m_rowId = sqlite3_column_int64(rows, 0);
    m_hasRow = 1;
    long result = VX_SUCCESS;
    const std::vector<int>& outputs = accessDef->GetOutputFields();
    for (std::size_t column = 0; column < outputs.size(); ++column) {
        const tagVXFieldInfo info = accessDef->GetFieldFromFields(outputs[column])->GetFieldInfo();
        const int index = static_cast<int>(column) + 1;
        const int type = sqlite3_column_type(rows, index);
        long indicator = VX_NULL_DATA;
        long converted = VX_CONVERT_OK;
        CString error;
        if (type != SQLITE_NULL && info.m_data != nullptr) {
            const bool blob = type == SQLITE_BLOB;
            const void* source = blob ? sqlite3_column_blob(rows, index)
                                      : static_cast<const void*>(sqlite3_column_text(rows, index));
            // The length is asked for after the text or blob call, since reading as text may
            // convert the value. The integer 42 becomes "42" with length 2.
            const long length = sqlite3_column_bytes(rows, index);
            if (source == nullptr) {
                source = ""; // an empty blob has no bytes to point at
            }
            converted =
                ConvertFieldValue(source, blob ? SQL_C_BINARY : SQL_C_CHAR, length, info.m_data,
                                  info.m_cType, info.m_bufferLength, &indicator, &error);
        }
        // A NULL sets only the indicator and leaves the data buffer as it was. After a conversion
        // that neither fits nor truncates, the indicator also keeps its old value.
        if (info.m_lengthOrIndicator != nullptr && type == SQLITE_NULL) {
            *info.m_lengthOrIndicator = VX_NULL_DATA;
        } else if (info.m_lengthOrIndicator != nullptr &&
                   (converted == VX_CONVERT_OK || converted == VX_CONVERT_TRUNCATED)) {
            *info.m_lengthOrIndicator = static_cast<std::int32_t>(indicator);
        }
        // Only the first problem sets the text and the result. The loop goes on so that later
        // columns are still written, and the row stays current and is counted.
        if (converted != VX_CONVERT_OK && result == VX_SUCCESS) {
            CString text;
            text.Format("Column <%s>: %s", info.m_name.GetString(), error.GetString());
            SetNativeErrorText(text);
            result = VX_NATIVE_ERROR;
        }
    }
    CountRow();
    return result;
}

long CVXSqliteRecordSet::CursorUpdate() {
    return WriteFetchedRow(false);
}

long CVXSqliteRecordSet::CursorDelete() {
    return WriteFetchedRow(true);
}

long CVXSqliteRecordSet::GetMoreData() {
    return VX_SUCCESS;
}

void CVXSqliteRecordSet::SetNativeErrorText(const char* text) {
    CVXRecordSet::SetNativeErrorText(CString("[SQLite, RecordSet]") + text);
}

long CVXSqliteRecordSet::WriteFetchedRow(bool remove) {
    if (!m_hasRow) {
        SetNativeErrorText("No row has been fetched");
        return -1;
    }
    auto* accessDef = static_cast<CVXSqliteAccessDef*>(GetAccessDef());
    const long result = remove ? accessDef->DeleteRow(m_rowId) : accessDef->UpdateRow(m_rowId);
    if (result != VX_SUCCESS) {
        // The access definition holds the cause, so its text is carried over to the record set,
        // where the caller looks.
        SetNativeErrorText(accessDef->GetNativeErrorText());
    }
    // A delete ends the current row whatever its result, so another fetch must come before the
    // next cursor write. An update leaves the row current and can be repeated.
    if (remove) {
        m_hasRow = 0;
    }
    return result;
}

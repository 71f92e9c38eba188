#pragma once

#include "VXRecordSet.h"

class CVXSqliteAccessDef;

// The rows of a SQLite select, fetched into the host's buffers.
class CVXSqliteRecordSet : public CVXRecordSet {
public:
    explicit CVXSqliteRecordSet(CVXSqliteAccessDef* accessDef);
    ~CVXSqliteRecordSet() override;

    // 0 with the next row in the output fields' buffers; VX_NO_MORE_DATA after
    // the last row; 0x202 with the native text when a value does not fit its
    // buffer or type (the other columns are still written); -1 when the
    // statement has no rows to fetch or SQLite fails.
    long FetchNextRecord() override;
    // Write the statement's input fields into the fetched row, or delete it;
    // -1 with the native text when no row is fetched or SQLite fails.
    long CursorUpdate() override;
    long CursorDelete() override;
    // Every value is in the buffers after the fetch: 0.
    long GetMoreData() override;
    void SetNativeErrorText(const char* text) override;

private:
    long WriteFetchedRow(bool remove);

    long long m_rowId = 0;
    int m_hasRow = 0; // 1 while a fetched row is current
};

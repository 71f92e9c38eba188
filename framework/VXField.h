#pragma once

#include "VXCodes.h"
#include "VXFieldInfo.h"
#include "VXObject.h"

#include <cstdint>
#include <memory>

class CVXTable;

// One column of a table or one field of a statement: a column descriptor and
// the more-data mark of a long value that is served or received in pieces.
//
// Ownership: the field never frees the buffers its descriptor points at,
// whatever the descriptor's ownership flags say, except a value it was given
// with SetOwnedValue(). Whoever holds the field deletes it: a table owns the
// fields of its field collection, a statement the fields handed to it. The
// table (the parent) must outlive the field; it may be null.
class CVXField : public CVXObject {
public:
    CVXField(CVXTable* table, const tagVXFieldInfo& info);
    ~CVXField() override;

    CVXField(const CVXField&) = delete;
    CVXField& operator=(const CVXField&) = delete;

    // The descriptor, valid until SetFieldInfo or SetOwnedValue; writing
    // through its data and indicator pointers writes the caller's buffers.
    const tagVXFieldInfo& GetFieldInfo() const { return m_info; }
    void SetFieldInfo(const tagVXFieldInfo& info);

    CString GetFieldName() const { return m_info.m_name; }
    // The ODBC SQL type of the column.
    short GetFieldType() const { return m_info.m_sqlType; }
    long GetClassification() const { return m_info.m_classification; }
    long GetNativeDataType() const { return m_info.m_nativeDataType; }
    short GetSortIndex() const { return m_info.m_sortIndex; }
    VXInOut GetDataDirection() const { return m_info.m_dataDirection; }
    CVXTable* GetTable() const;

    void SetMoreData(int flag) { m_moreData = flag; }
    int MoreData() const { return m_moreData; }

    // Gives the field a value buffer of its own: `length` bytes of `data`
    // followed by a NUL, with the indicator set to `length` (or VX_NULL_DATA
    // and an empty buffer when data is null). The descriptor's data pointer,
    // indicator and buffer length then point at this buffer; the field frees
    // it. The C type is left as it is.
    void SetOwnedValue(const void* data, std::int32_t length);

private:
    tagVXFieldInfo m_info;
    int m_moreData = 0;
    std::unique_ptr<char[]> m_ownedData; // owned; only after SetOwnedValue
    std::int32_t m_ownedIndicator = 0;
};

#pragma once

#include "VXTypes.h"

#include <cstdint>

#include "String.h"

// The column descriptor: what a column or parameter is and where its value
// lives. A plain copyable value: copies are handed out and passed around
// freely, and no copy ever frees anything. The data buffer and the length
// indicator belong to whoever allocated them; m_ownsData and m_ownsIndicator
// only record that for the owner's own bookkeeping (the framework never reads
// them). A default-constructed descriptor is already cleared.
//
// The length indicator holds the byte count of the value, VX_NULL_DATA for SQL
// NULL or VX_NTS for a NUL-terminated text.
struct tagVXFieldInfo {
    CString m_name;                   // column name
    CString m_typeName;               // the data source's own type name
    std::int32_t m_columnSize{0};     // characters or bytes the column holds
    std::int32_t m_bufferLength{0};   // bytes at m_data
    std::int16_t m_decimalDigits{0};  // low byte read by the view builder
    std::int32_t m_nativeDataType{0}; // VXNativeDataType, or the driver's own number
    std::int16_t m_cType{0};          // ODBC C type of the value at m_data
    std::int16_t m_sqlType{0};        // ODBC SQL type of the column
    VXInOut m_dataDirection{VX_INOUT_ANY};
    std::int16_t m_sortOrder{0}; // VXSortOrder, 0 unsorted
    std::int16_t m_sortIndex{0}; // 1-based position among the sort columns, 0 unsorted
    std::int32_t* m_lengthOrIndicator{nullptr};
    void* m_data{nullptr};
    int m_writable{0};      // 1 when a statement may write the column
    int m_reserved{0};      // always 0
    int m_updatable{0};     // 1 when a cursor may update the column
    int m_returnedValue{0}; // non-zero: an output a write gives back
    int m_keyField{0};      // non-zero: the column identifies the record
    CString m_scriptName;   // variable name in scripts when not empty
    CString m_firstSideName;
    CString m_secondSideName;
    CString m_extraName;
    std::int32_t m_classification{0}; // VXClassification
    int m_ownsData{0};
    int m_ownsIndicator{0};
};

// Clears every member: texts empty, numbers 0, pointers null.
void InitializeVXField(tagVXFieldInfo& info);

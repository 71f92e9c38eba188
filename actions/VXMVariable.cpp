/*
 * Lends a zeroed text buffer to the caller's field array for the object's lifetime. Name resets
 * buffer and indicator before each expression; Value and WasCut then read what was written through
 * the descriptor.
 */
#include "VXMVariable.h"

#include <cstring>

CVXMVariable::CVXMVariable(CPtrArray& fields, std::int32_t length)
    : m_fields(fields)
    , m_length(length)
    , m_buffer(new char[static_cast<std::size_t>(length) + 1]()) {
    m_info.m_sqlType = 12;
    m_info.m_cType = 1;
    m_info.m_columnSize = length;
    m_info.m_bufferLength = length;
    m_info.m_data = m_buffer.get();
    m_info.m_lengthOrIndicator = &m_indicator;
    m_info.m_dataDirection = VX_INOUT_INPUT;
    m_info.m_ownsData = 1;
    m_fields.Add(&m_info);
}

CVXMVariable::~CVXMVariable() {
    // Matches by address, from the end, because the constructor appended it.
    for (int i = m_fields.GetSize() - 1; i >= 0; --i) {
        if (m_fields[i] == &m_info) {
            m_fields.RemoveAt(i);
            break;
        }
    }
}

void CVXMVariable::Name(const char* name) {
    m_info.m_name = name;
    m_info.m_scriptName = name;
    std::memset(m_buffer.get(), 0, static_cast<std::size_t>(m_length) + 1);
    m_indicator = 0;
}

CString CVXMVariable::Value() const {
    return m_indicator == VX_NULL_DATA ? CString() : CString(m_buffer.get());
}

// Against an indicator of 1023, a text of 1100 bytes gives 1; a negative indicator gives 0.
int CVXMVariable::WasCut(long textLength) const {
    return m_indicator >= 0 && textLength > m_indicator ? 1 : 0;
}

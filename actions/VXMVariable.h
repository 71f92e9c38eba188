#pragma once

#include "PtrArray.h"
#include "String.h"
#include "VXFieldInfo.h"

#include <cstdint>
#include <memory>

// The temporary text variable through which an action evaluates one
// expression at a time: a descriptor appended to the caller's fields by the
// constructor and taken out again by the destructor, so the caller's array
// has its old size on every path. Its buffer holds `length` bytes and the
// terminator.
//
// Ownership: the variable owns its descriptor and buffer; the fields array
// stays the caller's and must outlive the variable.
class CVXMVariable {
public:
    CVXMVariable(CPtrArray& fields, std::int32_t length);
    ~CVXMVariable();

    CVXMVariable(const CVXMVariable&) = delete;
    CVXMVariable& operator=(const CVXMVariable&) = delete;

    // Names the variable for the next expression and empties its value.
    void Name(const char* name);
    // The text read back; empty for NULL.
    CString Value() const;
    // 1 when the value the script gave (of `textLength` bytes) did not fit.
    int WasCut(long textLength) const;
    std::int32_t GetLength() const { return m_length; }

private:
    CPtrArray& m_fields;
    tagVXFieldInfo m_info;
    std::int32_t m_length;
    std::unique_ptr<char[]> m_buffer; // m_length + 1 bytes
    std::int32_t m_indicator = 0;
};

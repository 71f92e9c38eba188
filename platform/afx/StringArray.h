#pragma once

#include "AfxArray.h"
#include "String.h"

extern template class CAfxArray<CString>;

// An array of strings, held by value.
class CStringArray : public CAfxArray<CString> {
public:
    CStringArray() = default;
    ~CStringArray() override;
};

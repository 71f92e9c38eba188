#pragma once

#include "AfxArray.h"

extern template class CAfxArray<void*>;

// An array of untyped pointers. It never deletes what they point to: the
// owner of the array says who does.
class CPtrArray : public CAfxArray<void*> {
public:
    CPtrArray() = default;
    ~CPtrArray() override;
};

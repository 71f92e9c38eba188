#pragma once

#include "AfxArray.h"

extern template class CAfxArray<CObject*>;

// An array of object pointers. It never deletes them: the owner of the array
// says who does.
class CObArray : public CAfxArray<CObject*> {
public:
    CObArray() = default;
    ~CObArray() override;
};

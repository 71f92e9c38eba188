#pragma once

#include "AfxTypes.h"

// The root of the class hierarchy: objects are made with new and destroyed
// through this virtual destructor by whoever owns them.
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject();
};

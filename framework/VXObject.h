#pragma once

#include "Object.h"

// The base of the framework's objects: a parent link and a reference count.
//
// The parent is not owned. The count is only a counter for the framework's
// bookkeeping: Release never deletes the object; its owner does.
class CVXObject : public CObject {
public:
    CVXObject() = default;
    ~CVXObject() override;

    virtual void SetParent(CVXObject* parent);
    virtual CVXObject* GetParent() const;
    // Each returns the count after the call; Release stops at 0.
    virtual long Addref();
    virtual long Release();

private:
    CVXObject* m_parent = nullptr; // not owned
    long m_refCount = 0;
};

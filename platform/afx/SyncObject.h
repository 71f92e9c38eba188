#pragma once

#include "Object.h"

// Something a thread can hold for a while and then let go: the base that
// CSingleLock works on.
class CSyncObject : public CObject {
public:
    CSyncObject() = default;
    ~CSyncObject() override;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    // TRUE when taken within `timeout` milliseconds (INFINITE waits for ever).
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    // TRUE when let go.
    virtual BOOL Unlock() = 0;
};

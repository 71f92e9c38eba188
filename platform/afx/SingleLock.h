#pragma once

#include "SyncObject.h"

// Holds one synchronisation object for a scope: whatever this lock has taken
// it lets go in its destructor, also when an exception leaves the scope.
//
// The object must outlive the lock; the lock does not own it.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    // TRUE when the object is held by this lock within `timeout` milliseconds
    // (also when it was already); FALSE on time-out or without an object.
    BOOL Lock(DWORD timeout = INFINITE);
    // TRUE when this lock no longer holds the object (also when it did not).
    BOOL Unlock();
    BOOL IsLocked() const { return m_acquired ? TRUE : FALSE; }

private:
    CSyncObject* m_object; // not owned
    bool m_acquired = false;
};

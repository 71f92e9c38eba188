#include "SingleLock.h"

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock)
    : m_object(object) {
    if (initialLock) {
        Lock();
    }
}

CSingleLock::~CSingleLock() {
    Unlock();
}

BOOL CSingleLock::Lock(DWORD timeout) {
    if (m_object == nullptr) {
        return FALSE;
    }
    // Taking it twice through one lock would leave it held after one Unlock.
    if (!m_acquired) {
        m_acquired = m_object->Lock(timeout) != FALSE;
    }
    return IsLocked();
}

BOOL CSingleLock::Unlock() {
    if (m_acquired) {
        m_acquired = m_object->Unlock() == FALSE;
    }
    return m_acquired ? FALSE : TRUE;
}

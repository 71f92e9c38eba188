#include "Mutex.h"

#include <chrono>

CMutex::~CMutex() = default;

BOOL CMutex::Lock(DWORD timeout) {
    if (timeout == INFINITE) {
        m_mutex.lock();
    } else if (!m_mutex.try_lock_for(std::chrono::milliseconds(timeout))) {
        return FALSE;
    }
    Taken();
    return TRUE;
}

BOOL CMutex::Unlock() {
    // Letting go of a mutex one does not hold would be undefined; refuse it.
    if (m_owner.load() != std::this_thread::get_id()) {
        return FALSE;
    }
    if (--m_depth == 0) {
        m_owner.store(std::thread::id());
    }
    m_mutex.unlock();
    return TRUE;
}

void CMutex::Taken() {
    if (m_owner.load() == std::this_thread::get_id()) {
        ++m_depth;
    } else {
        m_owner.store(std::this_thread::get_id());
        m_depth = 1;
    }
}

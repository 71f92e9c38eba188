#pragma once

#include "SyncObject.h"

#include <atomic>
#include <mutex>
#include <thread>

// A mutex for the threads of this process. As the system's mutexes are, it is
// recursive: the thread that holds it may take it again and must let it go as
// often.
class CMutex : public CSyncObject {
public:
    CMutex() = default;
    ~CMutex() override;

    BOOL Lock(DWORD timeout = INFINITE) override;
    // FALSE when the calling thread does not hold the mutex.
    BOOL Unlock() override;

private:
    void Taken();

    std::recursive_timed_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{}; // the holding thread, none when free
    int m_depth = 0;                        // times the owner has taken it
};

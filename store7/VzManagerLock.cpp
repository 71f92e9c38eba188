/*
 * Serialises calls into the session manager. RunOnManager wraps the manager's timed mutex as a
 * class-library sync object and passes it with a copy of the process timing to Run, which tries
 * for the lock, runs the call and lets go. The mutex is not recursive, so a call must not enter
 * RunOnManager again for the same manager on its own thread.
 */
#include "VzManagerLock.h"

#include <chrono>
#include <mutex>

#include "SingleLock.h"
#include "SyncObject.h"
#include "Thread.h"
#include "VXQzSessionManager.h"

namespace {

// The manager's synchronisation object seen as one the class library's
// CSingleLock can hold.
class CTimedMutexSync : public CSyncObject {
public:
    explicit CTimedMutexSync(std::timed_mutex& mutex)
        : m_mutex(mutex) {}

    BOOL Lock(DWORD timeout) override {
        // INFINITE is 0xFFFFFFFF, which try_lock_for would take as a limit of about 49.7 days;
        // lock() waits without one.
        if (timeout == INFINITE) {
            m_mutex.lock();
            return TRUE;
        }
        return m_mutex.try_lock_for(std::chrono::milliseconds(timeout)) ? TRUE : FALSE;
    }
    BOOL Unlock() override {
        m_mutex.unlock();
        return TRUE;
    }

private:
    std::timed_mutex& m_mutex; // the manager's; not owned
};

std::mutex g_timingLock;
VzManagerLockTiming g_timing;

} // namespace

VzManagerLockTiming CVzManagerLock::GetTiming() {
    std::lock_guard<std::mutex> guard(g_timingLock);
    return g_timing;
}

void CVzManagerLock::SetTiming(const VzManagerLockTiming& timing) {
    std::lock_guard<std::mutex> guard(g_timingLock);
    g_timing = timing;
}

int CVzManagerLock::Run(CSyncObject* sync, const VzManagerLockTiming& timing,
                        const std::function<void()>& call) {
    CSingleLock lock(sync, FALSE);
    for (int attempt = 0; attempt < timing.Tries; ++attempt) {
        if (lock.Lock(timing.LockTimeout)) {
            // The lock's destructor lets go also when the call throws.
            call();
            lock.Unlock();
            return 1;
        }
        // The sleep follows the last failed attempt too: with the default timing a call is given
        // up after about 100 * (150 + 150) ms = 30 s.
        if (timing.SleepFunction != nullptr) {
            timing.SleepFunction(timing.RetrySleep);
        } else {
            Sleep(timing.RetrySleep);
        }
    }
    return 0;
}

int CVzManagerLock::RunOnManager(CVXQzSessionManager* manager,
                                 const std::function<void(CVXQzSessionManager&)>& call) {
    if (manager == nullptr) {
        return 0;
    }
    CTimedMutexSync sync(manager->GetSyncObject());
    return Run(&sync, GetTiming(), [&] { call(*manager); });
}

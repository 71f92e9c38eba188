#pragma once

#include <functional>

#include "WinTypes.h"

class CSyncObject;
class CVXQzSessionManager;

// How long a call into the session manager waits for the manager's lock:
// up to `Tries` attempts of `LockTimeout` ms, each failure followed by a
// sleep of `RetrySleep` ms. `SleepFunction` (null: the platform's Sleep)
// lets tests count the sleeps on a fake clock.
struct VzManagerLockTiming {
    int Tries = 100;
    DWORD LockTimeout = 150;
    DWORD RetrySleep = 150;
    void (*SleepFunction)(DWORD milliseconds) = nullptr;
};

// Runs one call into the client's session manager while holding its
// synchronisation object. The lock is let go after the call, also when the
// call throws; when every attempt times out the call is skipped.
class CVzManagerLock {
public:
    // The timing every session of the process uses; tests shorten it.
    static VzManagerLockTiming GetTiming();
    static void SetTiming(const VzManagerLockTiming& timing);

    // 1 when `call` ran under the lock, 0 when it was skipped.
    static int Run(CSyncObject* sync, const VzManagerLockTiming& timing,
                   const std::function<void()>& call);
    // The same on the manager's own synchronisation object with the process
    // timing; 0 without a manager.
    static int RunOnManager(CVXQzSessionManager* manager,
                            const std::function<void(CVXQzSessionManager&)>& call);
};

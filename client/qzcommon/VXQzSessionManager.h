#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "VXQzScrivaSession.h"

// The process's one client session manager. Store sessions take a slot and a
// session record from it and give the slot back on close; callers serialise
// their calls through GetSyncObject(), locked with a time-out.
//
// Ownership: the manager owns every record it hands out; a record stays valid
// until DeleteSessionManager, also after its slot is closed and whatever
// other sessions do (Reset never ends other sessions).
class CVXQzSessionManager {
public:
    static CVXQzSessionManager* GetSessionManager();
    static void DeleteSessionManager();

    ~CVXQzSessionManager();
    CVXQzSessionManager(const CVXQzSessionManager&) = delete;
    CVXQzSessionManager& operator=(const CVXQzSessionManager&) = delete;

    // Keeps the password for the next Open (wiping the one kept before). 1.
    int Init(const char* password);
    // A new record and its slot; slots never run out. The record's session
    // is signed in with the kept password for the process's user
    // (QzStandinAdmin's user name), and the password is wiped: servers that
    // did not accept it refuse the session's databases with the client's
    // status. 1.
    int Open(VXQzScrivaSession*& record, int& slot);
    // Gives a slot back; an unknown slot (-1 for a session never opened) is
    // ignored. 1.
    int Close(int slot);
    // Wipes a kept password once no slot is open; live sessions are
    // untouched. 1.
    int Reset();
    int GetOpenSlotCount() const;

    // The synchronisation object sessions lock (try_lock_for) around each call.
    std::timed_mutex& GetSyncObject() { return m_sync; }

private:
    CVXQzSessionManager() = default;

    std::timed_mutex m_sync;
    mutable std::mutex m_lock; // guards the members below
    std::string m_password;    // wiped after use (QzPasswordHash::Wipe)
    int m_nextSlot = 0;
    std::map<int, bool> m_open;                                  // slot -> still open
    std::map<int, std::unique_ptr<VXQzScrivaSession>> m_records; // owns every record
};

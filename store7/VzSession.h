#pragma once

#include "IVzSession.h"
#include "String.h"

struct VXQzScrivaSession;

// The version-7 client session. It opens no client session of its own: it
// takes a slot and a session record from the process's session manager, and
// places and servers reach the client through that record.
//
// Ownership: the record belongs to the session manager. Each call into the
// manager runs under the manager's lock (CVzManagerLock); when the lock
// cannot be had the call is skipped.
class CVzSession : public IVzSession {
public:
    // Hands the password to the manager (Init).
    CVzSession(::VzType type, CString programName, CString userName, CString password);
    CVzSession(const CVzSession& other);
    CVzSession& operator=(const CVzSession& other);
    // Resets the manager.
    ~CVzSession() override;

    // With an ini path, checks that the file has the client's section; then
    // takes a slot and record from the manager and turns the client's
    // throw-all-errors switch off. 1, or 0 with the error text.
    int Open() override;
    // Gives the slot back; 1 always.
    int Close() override;

    void SetMessage(CString text);
    CString GetMessage() const;
    // 0: nothing in this store sets it.
    int IsScrivaInitialized() const;

    // The manager's record after a successful Open, else null.
    VXQzScrivaSession* GetSessionRecord() const;
    int GetSessionSlot() const;

protected:
    CString m_message;
    int m_initialized;
    int m_sessionSlot;                  // -1 until the manager's Open
    VXQzScrivaSession* m_sessionRecord; // the manager's; null until Open
};

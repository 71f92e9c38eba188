#pragma once

#include "VXSession.h"
#include "VXTypes.h"

#include <vector>

class IVzSession;

// The driver's session: the connection type and the three connection strings
// (program name, client user name, client password) and, once the database
// asks for it, the store session of the back-end type's edition.
//
// One store session per back-end type: databases of different types over
// one session each keep the store session their place was opened with.
//
// Ownership: owns the store sessions from Open(backEnd) until Close. The
// framework owns the driver session; every database made over it must be
// destroyed first.
class CVXSessionVz : public CVXSession {
public:
    CVXSessionVz(VXConnectionType connectionType, const char* programName, const char* userName,
                 const char* password);
    ~CVXSessionVz() override;

    // Nothing to do: the database opens the store session. 0.
    long Open() override;
    // Closes and deletes every store session; 0.
    long Close() override;
    // "[Tessaly/Vantry, Session]" followed by the text.
    void SetNativeErrorText(const char* text) override;

    // Makes and opens the store session for the back-end type: 0 (also when
    // it is open already for that type); the factory's refusal (text set); -1
    // when the store session does not open (its text set). A store session of
    // that type that failed to open before is replaced; those of other types
    // stay.
    long Open(VXODBCType backEnd);
    // The store session opened last; null before Open(backEnd) and after
    // Close.
    IVzSession* GetVzSession() const { return m_lastOpened; }
    // The open store session of the back-end type; null when there is none.
    IVzSession* GetVzSession(VXODBCType backEnd) const;

private:
    struct StoreSession {
        VXODBCType backEnd;
        IVzSession* session; // owned
        int open;
    };
    std::vector<StoreSession> m_storeSessions;
    IVzSession* m_lastOpened = nullptr; // one of m_storeSessions
};

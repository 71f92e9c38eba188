#pragma once

#include "VXSession.h"
#include "VXTypes.h"

class IVzSession;

// The driver's session: the connection type and the three connection strings
// (program name, client user name, client password) and, once the database
// asks for it, the store session of the back-end type's edition.
//
// Ownership: owns the store session from Open(backEnd) until Close. The
// framework owns the driver session; every database made over it must be
// destroyed first.
class CVXSessionVz : public CVXSession {
public:
    CVXSessionVz(VXConnectionType connectionType, const char* programName, const char* userName,
                 const char* password);
    ~CVXSessionVz() override;

    // Nothing to do: the database opens the store session. 0.
    long Open() override;
    // Closes and deletes the store session; 0.
    long Close() override;
    // "[Tessaly/Vantry, Session]" followed by the text.
    void SetNativeErrorText(const char* text) override;

    // Makes and opens the store session for the back-end type: 0 (also when
    // it is open already for that type); the factory's refusal (text set); -1
    // when the store session does not open (its text set). A store session
    // that failed to open, or was made for another type, is closed and
    // deleted first.
    long Open(VXODBCType backEnd);
    // The store session; null before Open(backEnd) and after Close.
    IVzSession* GetVzSession() const { return m_storeSession; }

private:
    IVzSession* m_storeSession = nullptr; // owned
    int m_storeSessionOpen = 0;
    VXODBCType m_openBackEnd = VXODBC_TESSALY;
};

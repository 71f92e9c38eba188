#pragma once

#include "ObArray.h"
#include "Object.h"
#include "String.h"

class ITessaly;
class IVzSession;

// One document-database server and the places that its last listing found.
// The stores implement the listing and the look-up by name.
//
// Ownership: TessalyArray holds ITessaly objects that belong to the
// implementing server, which deletes them; this destructor does not. The
// session is not owned and must outlive the server.
class IVzServer : public CObject {
public:
    IVzServer(IVzSession* session, CString serverName);
    ~IVzServer() override;

    IVzServer(const IVzServer&) = delete;
    IVzServer& operator=(const IVzServer&) = delete;

    // Lists the places under `relativePath`; 1, or 0 with the error text set.
    virtual int GetTessalys(CString& relativePath) = 0;
    virtual IVzSession* GetSession() const;
    virtual void SetSession(IVzSession* session);
    virtual void SetErrorMessage(CString text);
    virtual void SetMessage(CString text);
    virtual void SetServerName(CString name);
    virtual void SetDisplayName(CString name);
    virtual CString GetErrorMessage() const;
    virtual CString GetMessage() const;
    virtual CString GetServerName() const;
    virtual CString GetDisplayName() const;
    // The number of places listed.
    virtual unsigned int GetVzDatabaseCount() const;
    // The number of databases the server reported.
    virtual unsigned int GetDatabaseCount() const;
    // 1 with the listed place of that display name, 0 with null.
    virtual int GetTessaly(CString displayName, ITessaly*& place) = 0;

protected:
    CString m_errorMessage;
    CString m_message;
    CString m_serverName;
    CString m_displayName;
    unsigned int m_databaseCount; // as the server reported them
    unsigned int m_placeCount;    // places in TessalyArray

public:
    CObArray TessalyArray; // ITessaly*, owned by the implementing server

protected:
    IVzSession* m_session; // not owned
};

#pragma once

#include "String.h"
#include "VXCodes.h"
#include "VXErrorInfo.h"
#include "VXObject.h"
#include "VXTypes.h"

// A connection to one data source: its connection type and the three
// connection strings (program name, user name, password). A driver derives
// from it and overrides Open and Close; databases are made over a session and
// take it as their parent.
//
// Ownership: whoever made the session deletes it, after every database made
// over it. The password is kept only to be handed to the driver's back end; it
// is never part of a message.
class CVXSession : public CVXObject {
public:
    CVXSession(VXConnectionType connectionType, const char* programName, const char* userName,
               const char* password);
    ~CVXSession() override;

    CVXSession(const CVXSession&) = delete;
    CVXSession& operator=(const CVXSession&) = delete;

    // 0 when open. The framework's session has nothing to open.
    virtual long Open();
    virtual long Close();
    // Not supported by the framework: VX_NOT_SUPPORTED.
    virtual long CreateDatabase();
    virtual long CompactDatabase();
    virtual void SetNativeErrorText(const char* text);

    VXConnectionType GetVXConnectionType() const { return m_connectionType; }
    CString GetProgramName() const { return m_programName; }
    CString GetUserName() const { return m_userName; }
    CString GetPassword() const { return m_password; }

    CString GetNativeErrorText() const;
    long GetNativeErrorCode() const;
    void SetNativeErrorCode(long code);

    // The back-end type the class factory made the session for; 0 when the
    // session was made directly. The factory uses it to refuse a database of
    // another driver over this session.
    long GetFactoryBackEnd() const { return m_factoryBackEnd; }
    void SetFactoryBackEnd(long backEnd) { m_factoryBackEnd = backEnd; }

private:
    VXConnectionType m_connectionType;
    CString m_programName;
    CString m_userName;
    CString m_password;
    CVXErrorInfo m_errorInfo;
    long m_factoryBackEnd = 0;
};

#pragma once

#include "String.h"
#include "VzType.h"

// A client session of one edition of the place server. The stores implement
// Open and Close; everything else is state kept here.
//
// Ownership: nobody but the one who asked the factory for a session owns it;
// servers and places only point to it, so it must outlive them.
class IVzSession {
public:
    // The place server's web port when nothing names another.
    static constexpr unsigned int kDefaultPortNumber = 80;

    // The ini path and the error text start empty; the port starts at 80,
    // the place server's default, until a place reads the real one.
    IVzSession(::VzType type, const char* programName, const char* userName, const char* password);
    IVzSession(const IVzSession& other);
    IVzSession& operator=(const IVzSession& other);
    virtual ~IVzSession();

    // 1 opened, 0 failed (error text set).
    virtual int Open() = 0;
    // 1 closed.
    virtual int Close() = 0;
    virtual void SetScrivaUserName(CString userName);
    virtual CString GetScrivaUserName() const;
    virtual void SetScrivaPassword(CString password);
    virtual CString GetScrivaPassword() const;
    // An empty ini path means that the client's ini file is not checked.
    virtual void SetScrivaIniPath(CString iniPath);
    virtual CString GetScrivaIniPath() const;
    // The type given at construction; it never changes.
    virtual ::VzType GetVzType() const;
    virtual CString GetErrorMessage() const;
    virtual void SetErrorMessage(CString text);
    virtual unsigned int GetPortNumber() const;
    virtual void SetPortNumber(unsigned int port);

protected:
    CString m_iniPath;
    CString m_errorMessage;
    CString m_userName;

public:
    CString ProgramName; // the first connection string; kept, read by nobody

protected:
    CString m_password;

public:
    // Named as its type: in this class and those derived from it the type is
    // spelt ::VzType.
    ::VzType VzType;
    unsigned int PortNumber; // the place server's web port
};

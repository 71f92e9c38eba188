/*
 * Holds the connection data of a session and hands it out by value, leaving the real opening and
 * closing to derived classes. Setters only store: a new user name, password or port does nothing
 * by itself to a session that is already open.
 */
#include "IVzSession.h"

IVzSession::IVzSession(::VzType type, const char* programName, const char* userName,
                       const char* password)
    : m_userName(userName)
    , ProgramName(programName)
    , m_password(password)
    , VzType(type)
    , PortNumber(kDefaultPortNumber) {}

// Memberwise, so a copy also takes over the password and the last error text, and from then on
// changes independently.
IVzSession::IVzSession(const IVzSession& other) = default;

IVzSession& IVzSession::operator=(const IVzSession& other) = default;

IVzSession::~IVzSession() = default;

void IVzSession::SetScrivaUserName(CString userName) {
    m_userName = std::move(userName);
}

CString IVzSession::GetScrivaUserName() const {
    return m_userName;
}

void IVzSession::SetScrivaPassword(CString password) {
    m_password = std::move(password);
}

CString IVzSession::GetScrivaPassword() const {
    return m_password;
}

void IVzSession::SetScrivaIniPath(CString iniPath) {
    m_iniPath = std::move(iniPath);
}

CString IVzSession::GetScrivaIniPath() const {
    return m_iniPath;
}

::VzType IVzSession::GetVzType() const {
    return VzType;
}

CString IVzSession::GetErrorMessage() const {
    return m_errorMessage;
}

void IVzSession::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

unsigned int IVzSession::GetPortNumber() const {
    return PortNumber;
}

void IVzSession::SetPortNumber(unsigned int port) {
    PortNumber = port;
}

/*
 * Keeps the state that every server implementation shares: names, texts, the session pointer and
 * two counters. The constructor zeroes both counters and nothing here changes them later, so an
 * implementing server has to set them itself when it lists its places.
 */
#include "IVzServer.h"

IVzServer::IVzServer(IVzSession* session, CString serverName)
    : m_serverName(std::move(serverName))
    , m_databaseCount(0)
    , m_placeCount(0)
    , m_session(session) {}

IVzServer::~IVzServer() = default;

IVzSession* IVzServer::GetSession() const {
    return m_session;
}

void IVzServer::SetSession(IVzSession* session) {
    m_session = session;
}

void IVzServer::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

void IVzServer::SetMessage(CString text) {
    m_message = std::move(text);
}

void IVzServer::SetServerName(CString name) {
    m_serverName = std::move(name);
}

void IVzServer::SetDisplayName(CString name) {
    m_displayName = std::move(name);
}

CString IVzServer::GetErrorMessage() const {
    return m_errorMessage;
}

CString IVzServer::GetMessage() const {
    return m_message;
}

CString IVzServer::GetServerName() const {
    return m_serverName;
}

CString IVzServer::GetDisplayName() const {
    return m_displayName;
}

unsigned int IVzServer::GetVzDatabaseCount() const {
    // Answers from m_placeCount although the name speaks of databases; GetDatabaseCount is the one
    // that reads m_databaseCount.
    return m_placeCount;
}

unsigned int IVzServer::GetDatabaseCount() const {
    return m_databaseCount;
}

/*
 * Base data-source session that keeps its native error state in one CVXErrorInfo, while opening
 * and closing succeed without doing any work and the database operations only report that they are
 * not supported.
 */
#include "VXSession.h"

CVXSession::CVXSession(VXConnectionType connectionType, const char* programName,
                       const char* userName, const char* password)
    : m_connectionType(connectionType)
    , m_programName(programName)
    , m_userName(userName)
    , m_password(password) {}

CVXSession::~CVXSession() = default;

long CVXSession::Open() {
    return VX_SUCCESS;
}

long CVXSession::Close() {
    return VX_SUCCESS;
}

long CVXSession::CreateDatabase() {
    return VX_NOT_SUPPORTED;
}

long CVXSession::CompactDatabase() {
    return VX_NOT_SUPPORTED;
}

// Virtual, unlike SetNativeErrorCode, so a derived session can replace how the text is recorded.
void CVXSession::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

CString CVXSession::GetNativeErrorText() const {
    return m_errorInfo.GetNativeErrorText();
}

long CVXSession::GetNativeErrorCode() const {
    return m_errorInfo.GetNativeErrorCode();
}

void CVXSession::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

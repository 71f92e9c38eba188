/*
 * Passes the connection details straight to the framework base and puts a prefix on error texts,
 * to show they came from the session.
 */
#include "VXSqliteSession.h"

CVXSqliteSession::CVXSqliteSession(VXConnectionType connectionType, const char* programName,
                                   const char* userName, const char* password)
    : CVXSession(connectionType, programName, userName, password) {}

CVXSqliteSession::~CVXSqliteSession() = default;

void CVXSqliteSession::SetNativeErrorText(const char* text) {
    CVXSession::SetNativeErrorText(CString("[SQLite, Session]") + text);
}

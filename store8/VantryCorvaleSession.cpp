/*
 * Hands the type, program name and credentials straight to the version-7 session. Copying is
 * defaulted, so it goes through the base's copy operations and then member by member.
 */
#include "VantryCorvaleSession.h"

CVantryCorvaleSession::CVantryCorvaleSession(::VzType type, CString programName, CString userName,
                                             CString password)
    : CVzSession(type, programName, userName, password) {}

CVantryCorvaleSession::CVantryCorvaleSession(const CVantryCorvaleSession& other) = default;

CVantryCorvaleSession&
CVantryCorvaleSession::operator=(const CVantryCorvaleSession& other) = default;

CVantryCorvaleSession::~CVantryCorvaleSession() = default;

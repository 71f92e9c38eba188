#pragma once

#include "String.h"
#include "VzSession.h"

// The version-8 client session: a version-7 session in every respect (the
// session manager's slot and record, the ini check), made by the factory
// with the version-8 store type.
//
// Ownership: as CVzSession; the record belongs to the session manager.
class CVantryCorvaleSession : public CVzSession {
public:
    CVantryCorvaleSession(::VzType type, CString programName, CString userName, CString password);
    CVantryCorvaleSession(const CVantryCorvaleSession& other);
    CVantryCorvaleSession& operator=(const CVantryCorvaleSession& other);
    // Resets the session manager, as the version-7 session does.
    ~CVantryCorvaleSession() override;
};

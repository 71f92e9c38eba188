#pragma once

#include "VXSession.h"

// The SQLite driver's session: nothing to connect, the database file is
// opened by the database.
class CVXSqliteSession : public CVXSession {
public:
    CVXSqliteSession(VXConnectionType connectionType, const char* programName, const char* userName,
                     const char* password);
    ~CVXSqliteSession() override;

    void SetNativeErrorText(const char* text) override;
};

#pragma once

#include "String.h"
#include "VzServer.h"

class CVantryCorvaleSession;

// A document-database server seen from a version-8 session. Its listing is
// the version-7 one and yields version-7 place objects; only places opened
// through the factory for a version-8 session are version-8 places.
//
// Ownership: as CVzServer; the server owns the places it listed.
class CVantryCorvaleServer : public CVzServer {
public:
    CVantryCorvaleServer(CVantryCorvaleSession* session, CString serverName);
    ~CVantryCorvaleServer() override;
};

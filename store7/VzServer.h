#pragma once

#include "IVzServer.h"
#include "ObArray.h"
#include "String.h"

class CVzSession;

// A document-database server and the version-7 places its listing found.
//
// Ownership: the server owns the places of TessalyArray and those of earlier
// listings, which stay alive until the server is destroyed because callers
// (the browser's tree) may still point to them. The session is not owned.
class CVzServer : public IVzServer {
public:
    CVzServer(CVzSession* session, CString serverName);
    ~CVzServer() override;

    // Lists the places under `relativePath` ("tessaly" when empty, written
    // back to the caller); a new listing replaces the list. 1, or 0 with the
    // error text (the places listed before the failure stay).
    int GetTessalys(CString& relativePath) override;
    // 1 with the listed place of exactly that display name, else 0 with null.
    int GetTessaly(CString displayName, ITessaly*& place) override;

private:
    CObArray m_retiredPlaces; // owns the places of earlier listings
};

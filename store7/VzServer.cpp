/*
 * Turns a server's database listing into place objects and finds them by display name. GetTessalys
 * fills TessalyArray, the only array GetTessaly searches. A new listing moves the old places to
 * m_retiredPlaces, where lookups no longer see them but callers' pointers stay valid. A place is
 * in one of the two arrays at a time, so the destructor can delete the contents of both.
 */
#include "VzServer.h"

#include "QzDatabaseArray.h"
#include "QzScrivaSession.h"
#include "StoreClient.h"
#include "Tessaly.h"
#include "VXQzScrivaSession.h"
#include "VzSession.h"

CVzServer::CVzServer(CVzSession* session, CString serverName)
    : IVzServer(session, serverName) {
    m_databaseCount = 0;
    m_placeCount = 0;
}

CVzServer::~CVzServer() {
    for (int i = 0; i < TessalyArray.GetSize(); ++i) {
        delete TessalyArray[i];
    }
    TessalyArray.RemoveAll();
    for (int i = 0; i < m_retiredPlaces.GetSize(); ++i) {
        delete m_retiredPlaces[i];
    }
    m_retiredPlaces.RemoveAll();
}

int CVzServer::GetTessalys(CString& relativePath) {
    int result = 1;
    QzSetThrowAllErrorsGlobal(1);
    if (relativePath.IsEmpty()) {
        relativePath = "tessaly";
    }
    // An error thrown inside becomes m_errorMessage and the result 0, so the switch set above is
    // turned off again on that path too.
    result = VzCatching(m_errorMessage, 0, [&] {
        auto* session = dynamic_cast<CVzSession*>(m_session);
        VXQzScrivaSession* record = session != nullptr ? session->GetSessionRecord() : nullptr;
        if (record == nullptr) {
            QzSetThrowAllErrorsGlobal(0);
            m_errorMessage = "Error: the session is not open";
            return 0;
        }
        QzDatabaseArray databases;
        // The listing is fetched before the old places are retired, so an error thrown here leaves
        // the current list as it was.
        record->ScrivaSession.GetDatabaseList(m_serverName, relativePath, 5, &databases);
        // Counts every database listed; m_placeCount counts those that pass the filter below.
        m_databaseCount = databases.GetCount();

        // A new listing replaces the old one; the old places stay alive.
        for (int i = 0; i < TessalyArray.GetSize(); ++i) {
            m_retiredPlaces.Add(TessalyArray[i]);
        }
        TessalyArray.RemoveAll();
        m_placeCount = 0;

        // Both sides are lowered because the comparison is exact: for "Tessaly" the prefix is
        // "tessaly\", and "Tessaly\Sales\main.qdb" becomes "sales\main.qdb".
        CString prefix = relativePath + "\\";
        prefix.MakeLower();
        for (DWORD i = 0; i < databases.GetCount(); ++i) {
            CString path(databases.Get(i).GetFilePath().c_str());
            path.MakeLower();
            // Paths are "dir\place\file"; "\main.qdb" is looked for anywhere.
            if (path.Find("\\main.qdb") <= 0 || path.Find("\\help\\") >= 1 ||
                path.Find("\\tutorial\\") >= 1) {
                continue;
            }
            // Drop the directory given, all its levels; what is left begins
            // with the place name.
            if (path.Left(prefix.GetLength()) == prefix) {
                path = path.Mid(prefix.GetLength());
            } else if (path.Find('\\') > 0) {
                path = path.Mid(path.Find('\\') + 1);
            }
            auto* place = new CTessaly(session, path, m_serverName, "main.qdb", relativePath);
            TessalyArray.Add(place);
            ++m_placeCount;
        }
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    return result;
}

int CVzServer::GetTessaly(CString displayName, ITessaly*& place) {
    place = nullptr;
    for (int i = 0; i < TessalyArray.GetSize(); ++i) {
        auto* candidate = static_cast<ITessaly*>(TessalyArray[i]);
        if (candidate != nullptr && candidate->GetDisplayName() == displayName) {
            place = candidate;
            return 1;
        }
    }
    return 0;
}

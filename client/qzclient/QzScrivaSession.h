#pragma once

#include <string>

#include "QzDatetime.h"
#include "QzInternational.h"
#include "QzStatus.h"
#include "WinTypes.h"

class QzDatabase;
class QzDatabaseArray;

// A client session: the way to a server's databases, the current time and
// the international settings. Its user name is the author of new notes.
// Status-returning calls obey the throw-all-errors switch.
class QzScrivaSession {
public:
    // Listing option bits: databases, and recursion into sub-directories.
    static constexpr DWORD kListDatabases = 1;
    static constexpr DWORD kListRecursive = 4;

    QzScrivaSession();

    // Databases of `server` under `directory` (relative to its data
    // directory); option 5 lists every database below it. Each entry is an
    // unopened database with its file path. QZ_ERR_SERVER_UNKNOWN,
    // QZ_ERR_DIR_NOT_FOUND.
    QzStatus GetDatabaseList(const char* server, const char* directory, DWORD option,
                             QzDatabaseArray* databases);
    // An unopened database of `server` at `path` ("tessaly\alpha\main.qdb").
    // QZ_ERR_SERVER_UNKNOWN for a server not known.
    QzStatus GetDatabase(const char* path, QzDatabase* database, const char* server);
    QzStatus GetCurrentDatetime(QzDatetime* now);
    QzStatus GetInternational(QzInternational* settings);

    const std::string& GetUserName() const { return m_userName; }
    void SetUserName(const char* name) { m_userName = name != nullptr ? name : ""; }

private:
    std::string m_userName;
};

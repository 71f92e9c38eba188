#pragma once

#include <map>
#include <string>

#include "QzDatetime.h"
#include "QzIdentity.h"
#include "QzInternational.h"
#include "QzServerRegistry.h"
#include "QzStatus.h"
#include "WinTypes.h"

class QzDatabase;
class QzDatabaseArray;

// A client session: the way to a server's databases, the current time and
// the international settings. Its user name is the author of new notes.
//
// On a server whose data directory names users (QzServerUsers) the session
// reaches databases only after SignIn accepted its user there, as that
// user; the database's access-control list then says what it may do. On
// any other server the user name is taken as given and nothing is checked.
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
    // QZ_ERR_SERVER_UNKNOWN for a server not known. Both calls answer
    // QZ_ERR_SIGN_IN on a server with users that has not accepted the
    // session's user, and QZ_ERR_SERVER_SETTINGS when its users cannot be read.
    QzStatus GetDatabase(const char* path, QzDatabase* database, const char* server);
    QzStatus GetCurrentDatetime(QzDatetime* now);
    QzStatus GetInternational(QzInternational* settings);

    const std::string& GetUserName() const { return m_userName; }
    // A new user forgets every sign-in of the last.
    void SetUserName(const char* name);
    // Signs the user in with `password` on every known server with users;
    // the password is only read. 0 when every such server accepted it (also
    // when none has users), else QZ_ERR_SIGN_IN or QZ_ERR_SERVER_SETTINGS;
    // the servers that accepted it are reachable either way.
    QzStatus SignIn(const char* password);

private:
    // Who this session is on `server`, or why it may not reach it.
    QzStatus GetIdentity(const QzServerRegistry::Server& server, QzIdentity& identity) const;

    std::string m_userName;
    std::map<std::string, QzIdentity> m_signedIn; // by server name key
};

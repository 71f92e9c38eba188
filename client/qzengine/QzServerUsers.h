#pragma once

#include <string>
#include <vector>

#include "QzIdentity.h"
#include "QzStatus.h"

// One user of a server: the full name, the salted hash of the password
// (QzPasswordHash; never the password) and the groups the user belongs to.
struct QzServerUser {
    std::string name;
    std::string passwordHash;
    std::vector<std::string> groups;
};

// The users a server names, kept in the settings file "server.ini" at the
// top of its data directory:
//
//   [user CN=Ann Lee/O=Harbour]     the user's full name
//   password=$argon2id$v=19$...     the salted hash of the password
//   group=Harbour Team              a group of the user (one line each)
//
// A data directory without the file has no users: its server keeps no
// identities and applies no access-control list. A file that cannot be read
// or holds anything else refuses every sign-in rather than let anyone in.
class QzServerUsers {
public:
    static constexpr const char* kFileName = "server.ini";

    // The users of the data directory `directory`, in file order; none when
    // there is no file. QZ_ERR_SERVER_SETTINGS for a file that cannot be
    // read or is malformed.
    static QzStatus Read(const std::string& directory, std::vector<QzServerUser>& users);
    // Replaces the file (readable by its owner only). QZ_ERR_INVALID_ARG for
    // a user without a name or hash, a name twice, or a name or group that
    // the file cannot hold as given (line breaks, blanks at either end);
    // QZ_ERR_FILE_IO when it cannot be written.
    static QzStatus Write(const std::string& directory, const std::vector<QzServerUser>& users);

    // Signs `login` in with `password`: the user whose full name is `login`
    // in any of its forms, else the one user whose common name it is; 0 with
    // that user's identity, else QZ_ERR_SIGN_IN, alike for an unknown user,
    // an ambiguous common name and a wrong password.
    static QzStatus SignIn(const std::vector<QzServerUser>& users, const std::string& login,
                           const char* password, QzIdentity& identity);
};

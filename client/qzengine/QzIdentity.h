#pragma once

#include <string>
#include <vector>

// Who a session is on one server. On a server that names no users the
// identity is unchecked: the session's user name is taken as given and no
// access-control list applies. On one that does, it is the user the sign-in
// matched, with the groups the server gives that user.
struct QzIdentity {
    std::string userName; // the author of new notes, @UserName
    bool checked = false;
    std::vector<std::string> groups;
};

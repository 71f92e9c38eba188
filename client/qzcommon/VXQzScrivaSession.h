#pragma once

#include "QzScrivaSession.h"

// A session record handed out by the session manager: the client session
// object through which places and servers open and list databases, and the
// slot it was given under.
struct VXQzScrivaSession {
    QzScrivaSession ScrivaSession;
    int Slot = -1;
};

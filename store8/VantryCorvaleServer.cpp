/*
 * Passes the version-8 session and the server name on to the version-7 server.
 */
#include "VantryCorvaleServer.h"

#include "VantryCorvaleSession.h"

CVantryCorvaleServer::CVantryCorvaleServer(CVantryCorvaleSession* session, CString serverName)
    : CVzServer(session, serverName) {}

CVantryCorvaleServer::~CVantryCorvaleServer() = default;

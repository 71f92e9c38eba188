#pragma once

#include <string>
#include <vector>

#include "QzStatus.h"

// The servers this client knows: each name (compared without regard to case;
// "" is the local server) maps to a data directory on disk and the name the
// server reports for itself. Filled by API and, on first use, from the
// settings file named by the environment variable QZ_SERVERS_FILE:
//
//   [Tessaly01/Acme]             the server name
//   directory=/srv/tessaly01     its data directory
//   reported=Tessaly01/Acme      optional; the name as reported (default: the section name)
//
// Process-wide; thread-safe.
class QzServerRegistry {
public:
    static constexpr const char* kSettingsVariable = "QZ_SERVERS_FILE";

    struct Server {
        std::string name;
        std::string directory;
        std::string reported;
    };

    // Adds or replaces a server. QZ_ERR_DIR_NOT_FOUND when the directory does
    // not exist.
    static QzStatus Register(const std::string& name, const std::string& directory,
                             const std::string& reported);
    static void Unregister(const std::string& name);
    static void Clear();
    // Reads a settings file as above. QZ_ERR_FILE_NOT_FOUND, or
    // QZ_ERR_INVALID_ARG for a malformed line (nothing is registered then).
    static QzStatus LoadSettingsFile(const std::string& path);

    // Reads the file named by QZ_SERVERS_FILE now (it is read on first use
    // anyway). QZ_ERR_FILE_NOT_FOUND when the variable is unset or names no
    // file.
    static QzStatus LoadFromEnvironment();

    // 0 with the server, or QZ_ERR_SERVER_UNKNOWN.
    static QzStatus Find(const std::string& name, Server& server);
    // Every server known, in the order they became known.
    static std::vector<Server> GetServers();
};

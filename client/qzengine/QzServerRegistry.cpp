/*
 * Keeps the process-wide list of servers and their data directories, looked up by name without
 * regard to case. One lock guards the list and the flag beside it. Whichever public method first
 * takes the lock also brings in the settings file named by the environment, except Clear, which
 * rules that reading out.
 */
#include "QzServerRegistry.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "QzNoteData.h"
#include "QzSettingsFile.h"

namespace {

std::mutex g_lock;
std::vector<QzServerRegistry::Server> g_servers;
bool g_settingsRead = false;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The caller holds g_lock. Replacing an entry in place keeps names unique and the order of the
// list stable.
void Put(const QzServerRegistry::Server& server) {
    for (auto& entry : g_servers) {
        if (QzNameEquals(entry.name, server.name)) {
            entry = server;
            return;
        }
    }
    g_servers.push_back(server);
}

QzStatus ReadSettings(const std::string& path, std::vector<QzServerRegistry::Server>& servers) {
    std::vector<QzSettingsFile::Line> lines;
    const QzStatus status = QzSettingsFile::Read(path, lines);
    if (status != 0) {
        return status;
    }
    for (const QzSettingsFile::Line& line : lines) {
        // A line without a key opens a new server, and the keys after it fill that one in. The
        // reported name starts as the section's own name, so "reported" may be left out but
        // "directory" may not.
        if (line.key.empty()) {
            servers.push_back({line.section, "", line.section});
        } else if (QzNameEquals(line.key, "directory")) {
            servers.back().directory = line.value;
        } else if (QzNameEquals(line.key, "reported")) {
            servers.back().reported = line.value;
        } else {
            return QZ_ERR_INVALID_ARG;
        }
    }
    for (const auto& server : servers) {
        if (server.directory.empty()) {
            return QZ_ERR_INVALID_ARG;
        }
    }
    return 0;
}

// Reads the file named by the environment once, before the first look-up.
void ReadSettingsOnce() {
    if (g_settingsRead) {
        return;
    }
    // Set before the file is read, so a missing or invalid file is not tried again at each
    // look-up. The caller holds g_lock, which is not recursive; hence the entries go in through
    // Put and not Register.
    g_settingsRead = true;
    const char* path = std::getenv(QzServerRegistry::kSettingsVariable);
    std::vector<QzServerRegistry::Server> servers;
    if (path != nullptr && *path != '\0' && ReadSettings(path, servers) == 0) {
        for (const auto& server : servers) {
            Put(server);
        }
    }
}

} // namespace

QzStatus QzServerRegistry::Register(const std::string& name, const std::string& directory,
                                    const std::string& reported) {
    if (!IsDirectory(directory)) {
        return QzFail(QZ_ERR_DIR_NOT_FOUND, directory);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // The file comes first so that this registration replaces an entry of the same name from it,
    // not the other way round.
    ReadSettingsOnce();
    Put({name, directory, reported});
    return 0;
}

void QzServerRegistry::Unregister(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Without this, a server removed before the first look-up would come back when the file is
    // read.
    ReadSettingsOnce();
    std::erase_if(g_servers,
                  [&name](const Server& server) { return QzNameEquals(server.name, name); });
}

void QzServerRegistry::Clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Marks the file as read without reading it, so the list stays empty until something is
    // registered or loaded.
    g_settingsRead = true;
    g_servers.clear();
}

QzStatus QzServerRegistry::LoadSettingsFile(const std::string& path) {
    std::vector<Server> servers;
    // Parsed before the lock is taken and before the list is touched: a file with one bad entry
    // adds none of its servers.
    QzStatus status = ReadSettings(path, servers);
    if (status != 0) {
        return status;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    ReadSettingsOnce();
    for (const auto& server : servers) {
        Put(server);
    }
    return 0;
}

QzStatus QzServerRegistry::LoadFromEnvironment() {
    const char* path = std::getenv(kSettingsVariable);
    if (path == nullptr || *path == '\0') {
        return QzFail(QZ_ERR_FILE_NOT_FOUND, kSettingsVariable);
    }
    return LoadSettingsFile(path);
}

QzStatus QzServerRegistry::Find(const std::string& name, Server& server) {
    std::lock_guard<std::mutex> guard(g_lock);
    ReadSettingsOnce();
    for (const auto& entry : g_servers) {
        if (QzNameEquals(entry.name, name)) {
            server = entry;
            return 0;
        }
    }
    return QzFail(QZ_ERR_SERVER_UNKNOWN, name);
}

std::vector<QzServerRegistry::Server> QzServerRegistry::GetServers() {
    std::lock_guard<std::mutex> guard(g_lock);
    ReadSettingsOnce();
    // A copy made under the lock, so callers can go through it while other threads change the
    // registry.
    return g_servers;
}

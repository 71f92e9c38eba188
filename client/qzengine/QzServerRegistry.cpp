/*
 * Holds a process-wide table from server name to data directory and reported name. One mutex
 * guards the table and the flag that says whether the environment's settings file was dealt with.
 * The public methods take the lock and, except Clear, call ReadSettingsOnce before they touch the
 * table, so that file's entries come first and later calls override them. The helpers Put and
 * ReadSettingsOnce expect the lock to be held; the mutex is not recursive, so they must not take
 * it themselves.
 */
#include "QzServerRegistry.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "QzNoteData.h"

namespace {

std::mutex g_lock;
std::vector<QzServerRegistry::Server> g_servers;
bool g_settingsRead = false;

// Dropping "\r" as well lets files with CRLF line ends parse.
std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Replaces an entry of the same name in place, which keeps names unique and lets Find stop at the
// first match.
void Put(const QzServerRegistry::Server& server) {
    for (auto& entry : g_servers) {
        if (QzNameEquals(entry.name, server.name)) {
            entry = server;
            return;
        }
    }
    g_servers.push_back(server);
}

// Works on the caller's vector only and so needs no lock. After an error that vector may hold a
// partial list, which callers must discard.
QzStatus ReadSettings(const std::string& path, std::vector<QzServerRegistry::Server>& servers) {
    std::ifstream in(path);
    if (!in) {
        return QzFail(QZ_ERR_FILE_NOT_FOUND, path);
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return QZ_ERR_INVALID_ARG;
            }
            std::string name = Trim(line.substr(1, line.size() - 2));
            // The reported name starts as the section name, and a later "reported" line overwrites
            // it. The directory starts empty so that the final loop can detect a section without
            // one.
            servers.push_back({name, "", name});
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos || servers.empty()) {
            return QZ_ERR_INVALID_ARG;
        }
        std::string key = Trim(line.substr(0, equals));
        std::string value = Trim(line.substr(equals + 1));
        if (QzNameEquals(key, "directory")) {
            servers.back().directory = value;
        } else if (QzNameEquals(key, "reported")) {
            servers.back().reported = value;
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
    // Set before the read, so a missing or malformed file is not tried again on later calls.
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
    // Must come before Put: read later, the file could replace the server registered here.
    ReadSettingsOnce();
    Put({name, directory, reported});
    return 0;
}

void QzServerRegistry::Unregister(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_lock);
    ReadSettingsOnce();
    std::erase_if(g_servers,
                  [&name](const Server& server) { return QzNameEquals(server.name, name); });
}

void QzServerRegistry::Clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Marks the file as read, so the next look-up does not fill the emptied table again.
    g_settingsRead = true;
    g_servers.clear();
}

QzStatus QzServerRegistry::LoadSettingsFile(const std::string& path) {
    // Parsed into a local list first, so an error leaves the table unchanged.
    std::vector<Server> servers;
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
            // Copied under the lock; the caller keeps no reference into the vector, which other
            // threads may change.
            server = entry;
            return 0;
        }
    }
    return QzFail(QZ_ERR_SERVER_UNKNOWN, name);
}

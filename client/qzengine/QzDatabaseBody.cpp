/*
 * Ties a database path to a registered server and later to an opened store. Bind looks up the
 * server and records the path without touching the file; Open then resolves and opens it, while
 * Adopt takes over a store that already exists.
 */
#include "QzDatabaseBody.h"

#include "QzPathResolver.h"

QzStatus QzDatabaseBody::Bind(const std::string& server, const std::string& path,
                              const std::string& userName, std::shared_ptr<QzDatabaseBody>& body) {
    auto bound = std::make_shared<QzDatabaseBody>();
    QzStatus status = QzServerRegistry::Find(server, bound->m_server);
    if (status != 0) {
        return status;
    }
    bound->m_path = path;
    for (char& c : bound->m_path) {
        if (c == '/') {
            c = '\\';
        }
    }
    bound->m_userName = userName;
    // Assigned last, so a failed server lookup leaves the caller's pointer as it was.
    body = std::move(bound);
    return 0;
}

QzStatus QzDatabaseBody::Open() {
    if (m_store != nullptr) {
        return 0;
    }
    std::string absolute;
    std::string onDisk;
    QzStatus status = QzPathResolver::Resolve(m_server.directory, m_path,
                                              QzPathResolver::ExistingFile, absolute, onDisk);
    if (status != 0) {
        return status;
    }
    status = QzStore::Open(absolute, m_store);
    if (status == 0) {
        // The on-disk spelling replaces the requested one only after a successful open; a failed
        // attempt can be repeated with the same path.
        m_path = onDisk;
    }
    return status;
}

void QzDatabaseBody::Adopt(std::unique_ptr<QzStore> store, const std::string& onDiskPath) {
    m_store = std::move(store);
    m_path = onDiskPath;
}

std::string QzDatabaseBody::GetFileName() const {
    // "dir\a.qdb" gives "a.qdb"; a path without a backslash is returned whole.
    std::size_t slash = m_path.rfind('\\');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

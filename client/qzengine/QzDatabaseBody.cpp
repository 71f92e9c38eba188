#include "QzDatabaseBody.h"

#include "QzAccess.h"
#include "QzPathResolver.h"

QzStatus QzDatabaseBody::Bind(const std::string& server, const std::string& path,
                              const QzIdentity& identity, std::shared_ptr<QzDatabaseBody>& body) {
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
    bound->m_identity = identity;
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
    std::unique_ptr<QzStore> store;
    status = QzStore::Open(absolute, store);
    if (status == 0 && m_identity.checked) {
        std::vector<QzAclEntryData> entries;
        std::vector<std::string> roles;
        status = store->GetAcl(entries, roles);
        auto access = QzAccess::Resolve(m_identity, entries);
        if (status == 0 && access->GetLevel() == QzAccess::kNoAccess) {
            status = QZ_ERR_NO_ACCESS;
        }
        store->SetAccess(std::move(access));
    }
    if (status == 0) {
        m_store = std::move(store);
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

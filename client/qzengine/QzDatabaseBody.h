#pragma once

#include <memory>
#include <string>

#include "QzIdentity.h"
#include "QzServerRegistry.h"
#include "QzStatus.h"
#include "QzStore.h"

// The shared state behind every copy of one class-library database object
// (and, later, its procedural handle): which server and path it names, and
// the open store while it is open. Close() on any holder closes it for all;
// holders then get QZ_ERR_DB_NOT_OPEN, never a dangling store. A checked
// identity's rights in the database are resolved when it opens and kept by
// its store (QzAccess).
class QzDatabaseBody {
public:
    // Binds to a server (must be known) and a path for `identity`; opens
    // nothing.
    static QzStatus Bind(const std::string& server, const std::string& path,
                         const QzIdentity& identity, std::shared_ptr<QzDatabaseBody>& body);

    // Resolves the path inside the server's data directory and opens the
    // file. QZ_ERR_NO_ACCESS (nothing left open) when the identity is
    // checked and the access-control list gives it no access.
    QzStatus Open();
    void Close() { m_store.reset(); }
    bool IsOpen() const { return m_store != nullptr; }
    // The open store, or null (then QZ_ERR_DB_NOT_OPEN for the caller).
    QzStore* GetStore() const { return m_store.get(); }
    // Takes a store made elsewhere (a database just created by the admin API).
    void Adopt(std::unique_ptr<QzStore> store, const std::string& onDiskPath);

    const QzServerRegistry::Server& GetServer() const { return m_server; }
    // Relative path with backslashes: as given until opened, then in the
    // disk's letter case.
    const std::string& GetFilePath() const { return m_path; }
    // The last element of the path.
    std::string GetFileName() const;
    const std::string& GetUserName() const { return m_identity.userName; }
    const QzIdentity& GetIdentity() const { return m_identity; }

private:
    QzServerRegistry::Server m_server;
    std::string m_path;
    QzIdentity m_identity;
    std::unique_ptr<QzStore> m_store;
};

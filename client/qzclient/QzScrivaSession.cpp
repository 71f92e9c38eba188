#include "QzScrivaSession.h"

#include <vector>

#include "QzDatabase.h"
#include "QzDatabaseArray.h"
#include "QzDatabaseBody.h"
#include "QzPathResolver.h"
#include "QzServerUsers.h"
#include "QzStandinAdmin.h"

QzScrivaSession::QzScrivaSession()
    : m_userName(QzStandinAdmin::GetDefaultUserName()) {}

QzStatus QzScrivaSession::GetDatabaseList(const char* server, const char* directory, DWORD option,
                                          QzDatabaseArray* databases) {
    if (databases == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    QzServerRegistry::Server found;
    QzStatus status = QzServerRegistry::Find(server != nullptr ? server : "", found);
    QzIdentity identity;
    if (status == 0) {
        status = GetIdentity(found, identity);
    }
    std::vector<std::string> paths;
    if (status == 0) {
        status = QzPathResolver::List(found.directory, directory != nullptr ? directory : "",
                                      option, paths);
    }
    if (status != 0) {
        return QzResult(status);
    }
    QzDatabaseArray listed;
    for (const std::string& path : paths) {
        std::shared_ptr<QzDatabaseBody> body;
        status = QzDatabaseBody::Bind(found.name, path, identity, body);
        if (status != 0) {
            return QzResult(status);
        }
        listed.Append(QzDatabase(std::move(body)));
    }
    *databases = listed;
    return 0;
}

QzStatus QzScrivaSession::GetDatabase(const char* path, QzDatabase* database, const char* server) {
    if (path == nullptr || database == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    QzServerRegistry::Server found;
    QzStatus status = QzServerRegistry::Find(server != nullptr ? server : "", found);
    QzIdentity identity;
    if (status == 0) {
        status = GetIdentity(found, identity);
    }
    std::shared_ptr<QzDatabaseBody> body;
    if (status == 0) {
        status = QzDatabaseBody::Bind(found.name, path, identity, body);
    }
    if (status == 0) {
        *database = QzDatabase(std::move(body));
    }
    return QzResult(status);
}

QzStatus QzScrivaSession::GetCurrentDatetime(QzDatetime* now) {
    if (now == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    *now = QzDatetime::Now();
    return 0;
}

QzStatus QzScrivaSession::GetInternational(QzInternational* settings) {
    if (settings == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    *settings = QzInternational::Current();
    return 0;
}

void QzScrivaSession::SetUserName(const char* name) {
    m_userName = name != nullptr ? name : "";
    m_signedIn.clear();
}

QzStatus QzScrivaSession::SignIn(const char* password) {
    m_signedIn.clear();
    QzStatus result = 0;
    for (const QzServerRegistry::Server& server : QzServerRegistry::GetServers()) {
        std::vector<QzServerUser> users;
        QzStatus status = QzServerUsers::Read(server.directory, users);
        QzIdentity identity;
        if (status == 0 && !users.empty()) {
            status = QzServerUsers::SignIn(users, m_userName, password, identity);
        }
        if (status == 0 && identity.checked) {
            m_signedIn[QzNameKey(server.name)] = identity;
        }
        result = result != 0 ? result : status;
    }
    return QzResult(result);
}

QzStatus QzScrivaSession::GetIdentity(const QzServerRegistry::Server& server,
                                      QzIdentity& identity) const {
    std::vector<QzServerUser> users;
    const QzStatus status = QzServerUsers::Read(server.directory, users);
    if (status != 0) {
        return status;
    }
    if (users.empty()) {
        identity = QzIdentity{m_userName, false, {}};
        return 0;
    }
    const auto found = m_signedIn.find(QzNameKey(server.name));
    if (found == m_signedIn.end()) {
        return QZ_ERR_SIGN_IN;
    }
    identity = found->second;
    return 0;
}

/*
 * Answers a session's requests by binding a server and path to unopened database handles, or by
 * copying out the current time or settings. Each call rejects a null output pointer and reports
 * failures through QzResult. The user name is read from the process-wide default at construction
 * and then goes into each Bind call the session makes.
 */
#include "QzScrivaSession.h"

#include <vector>

#include "QzDatabase.h"
#include "QzDatabaseArray.h"
#include "QzDatabaseBody.h"
#include "QzPathResolver.h"
#include "QzStandinAdmin.h"

QzScrivaSession::QzScrivaSession()
    : m_userName(QzStandinAdmin::GetDefaultUserName()) {}

QzStatus QzScrivaSession::GetDatabaseList(const char* server, const char* directory, DWORD option,
                                          QzDatabaseArray* databases) {
    if (databases == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    QzServerRegistry::Server found;
    // A null server is looked up as the empty name, and a null directory is listed as the empty
    // path.
    QzStatus status = QzServerRegistry::Find(server != nullptr ? server : "", found);
    std::vector<std::string> paths;
    if (status == 0) {
        status = QzPathResolver::List(found.directory, directory != nullptr ? directory : "",
                                      option, paths);
    }
    if (status != 0) {
        return QzResult(status);
    }
    // Collected locally, so a Bind failure part way through leaves the caller's list unchanged.
    QzDatabaseArray listed;
    for (const std::string& path : paths) {
        std::shared_ptr<QzDatabaseBody> body;
        // Binds under the name the registry returned, not the caller's argument.
        status = QzDatabaseBody::Bind(found.name, path, m_userName, body);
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
    std::shared_ptr<QzDatabaseBody> body;
    QzStatus status = QzDatabaseBody::Bind(server != nullptr ? server : "", path, m_userName, body);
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

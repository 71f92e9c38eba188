/*
 * Prepares servers, process-wide settings and databases for fixtures, and writes notes straight
 * into a database's store. The settings calls hand over to the registry, clock, time zone and id
 * generator, with little more than null handling of their own. The database calls bind a body to a
 * server and path, open or create its file, and fill in the caller's database only on success. The
 * note calls then reach the store through that body and lift its access while they run, so the
 * database must be open first. The default user name is the state kept here, and it goes into the
 * identity each database is bound with.
 */
#include "QzStandinAdmin.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

#include "QzAccess.h"
#include "QzClock.h"
#include "QzDatabase.h"
#include "QzDatabaseBody.h"
#include "QzDatetime.h"
#include "QzIdGenerator.h"
#include "QzItemCodec.h"
#include "QzPathResolver.h"
#include "QzServerRegistry.h"

namespace {

// Guards the default user name below, which any thread may read or replace. The name is taken from
// the environment once, at static initialisation, so a later change of the variable has no effect.
std::mutex g_userLock;
// The client's own user until a caller names another: the setting QZ_USER,
// as an installation's identity names it, else "Anonymous".
std::string g_defaultUser = std::getenv(QzStandinAdmin::kUserVariable) != nullptr
                                ? std::getenv(QzStandinAdmin::kUserVariable)
                                : "Anonymous";

// Null when the database has no body, or a body without a store. Callers answer both with
// QZ_ERR_DB_NOT_OPEN. The pointer is borrowed: the body keeps the store.
QzStore* StoreOf(QzDatabase& database) {
    return database.GetBody() != nullptr ? database.GetBody()->GetStore() : nullptr;
}

// Fixture writes and reads go past the access of whoever opened the
// database, for as long as this lives.
class Unchecked {
public:
    // Remembers the store's access and sets none in its place. A null store is accepted and makes
    // the guard do nothing, so callers may build it before they test the store.
    explicit Unchecked(QzStore* store)
        : m_store(store)
        , m_access(store != nullptr ? store->GetAccess() : nullptr) {
        if (m_store != nullptr) {
            m_store->SetAccess(nullptr);
        }
    }
    // Puts the access back on every way out, early error returns included.
    ~Unchecked() {
        if (m_store != nullptr) {
            m_store->SetAccess(m_access);
        }
    }
    // A copy would put the access back a second time, possibly after someone had set another.
    Unchecked(const Unchecked&) = delete;
    Unchecked& operator=(const Unchecked&) = delete;

private:
    // Not owned: the store has to outlive the guard.
    QzStore* m_store;
    // Shares ownership, so the access stays alive while the store no longer holds it.
    std::shared_ptr<const QzAccess> m_access;
};

} // namespace

QzStatus QzStandinAdmin::RegisterServer(const char* name, const char* directory,
                                        const char* reported) {
    if (name == nullptr || directory == nullptr) {
        return QZ_ERR_INVALID_ARG;
    }
    // Without a reported name the server reports the name it is registered under.
    return QzServerRegistry::Register(name, directory, reported != nullptr ? reported : name);
}

QzStatus QzStandinAdmin::LoadServerSettings(const char* path) {
    return path == nullptr ? QZ_ERR_INVALID_ARG : QzServerRegistry::LoadSettingsFile(path);
}

void QzStandinAdmin::ClearServers() {
    QzServerRegistry::Clear();
}

void QzStandinAdmin::SetInternational(const QzInternational& settings) {
    QzInternational::SetCurrent(settings);
}

QzStatus QzStandinAdmin::SetTimeZone(const char* setting) {
    QzTimeZone zone;
    // Parsed into a local zone first, so a setting that cannot be read leaves the current zone as
    // it was.
    QzStatus status = QzTimeZone::FromSetting(setting, zone);
    if (status == 0) {
        QzTimeZone::SetCurrent(zone);
    }
    return status;
}

void QzStandinAdmin::SetClock(std::int64_t utcHundredths) {
    QzClock::SetFixed(utcHundredths);
}

void QzStandinAdmin::AdvanceClock(std::int64_t hundredths) {
    QzClock::Advance(hundredths);
}

void QzStandinAdmin::UseSystemClock() {
    QzClock::UseSystemClock();
}

void QzStandinAdmin::SeedIds(std::uint64_t seed) {
    QzIdGenerator::Seed(seed);
}

void QzStandinAdmin::SetDefaultUserName(const char* name) {
    std::lock_guard<std::mutex> guard(g_userLock);
    // Null gives an empty name; it does not bring back "Anonymous" or the environment's name.
    g_defaultUser = name != nullptr ? name : "";
}

std::string QzStandinAdmin::GetDefaultUserName() {
    std::lock_guard<std::mutex> guard(g_userLock);
    // Returned by value, because a reference would be read after the lock is released.
    return g_defaultUser;
}

QzStatus QzStandinAdmin::OpenDatabase(const char* server, const char* path, QzDatabase* database) {
    if (path == nullptr || database == nullptr) {
        return QZ_ERR_INVALID_ARG;
    }
    std::shared_ptr<QzDatabaseBody> body;
    // A null server is looked up as the empty name. The identity carries only the default user's
    // name, its other fields being false and empty.
    QzStatus status = QzDatabaseBody::Bind(server != nullptr ? server : "", path,
                                           QzIdentity{GetDefaultUserName(), false, {}}, body);
    if (status == 0) {
        status = body->Open();
    }
    // Assigned last, so a failed bind or open leaves the caller's database untouched.
    if (status == 0) {
        *database = QzDatabase(std::move(body));
    }
    return status;
}

QzStatus QzStandinAdmin::CreateDirectories(const char* server, const char* path) {
    QzServerRegistry::Server found;
    QzStatus status = QzServerRegistry::Find(server != nullptr ? server : "", found);
    // An unknown server is reported ahead of a null path.
    if (status != 0 || path == nullptr) {
        return status != 0 ? status : QZ_ERR_INVALID_ARG;
    }
    // One level at a time, each checked to stay inside the data directory.
    std::string prefix;
    std::string rest = path;
    for (char& c : rest) {
        // Both separators are accepted, and from here on only the backslash counts.
        c = c == '/' ? '\\' : c;
    }
    std::size_t start = 0;
    // For "tessaly\alpha" the first pass takes 0 to 7, "tessaly", and the second starts at 8,
    // finds no further separator and takes "alpha". The bound includes the size itself, so an
    // empty path or a trailing separator gives one empty element and ends normally.
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        std::string element = rest.substr(start, end == std::string::npos ? end : end - start);
        // Leading, doubled and trailing separators give empty elements, which are skipped.
        if (!element.empty()) {
            prefix += (prefix.empty() ? "" : "\\") + element;
            std::string absolute;
            std::string onDisk;
            status = QzPathResolver::Resolve(found.directory, prefix,
                                             QzPathResolver::ExistingDirectory, absolute, onDisk);
            // Only a missing directory is made; any other failure ends the call. The second
            // resolve asks for the path of something that does not exist yet, which mkdir then
            // creates.
            if (status == QZ_ERR_DIR_NOT_FOUND) {
                status = QzPathResolver::Resolve(found.directory, prefix, QzPathResolver::NewFile,
                                                 absolute, onDisk);
                if (status == 0 && mkdir(absolute.c_str(), 0755) != 0) {
                    status = QzFail(QZ_ERR_FILE_IO, absolute);
                }
            }
            // Levels made before the failure stay on disk.
            if (status != 0) {
                return status;
            }
            // The next level builds on the name the resolver gave back, not on the caller's
            // spelling.
            prefix = onDisk;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return 0;
}

QzStatus QzStandinAdmin::CreateDatabase(const char* server, const char* path, QzDatabaseInfo info,
                                        QzDatabase* database) {
    if (path == nullptr || database == nullptr) {
        return QZ_ERR_INVALID_ARG;
    }
    std::shared_ptr<QzDatabaseBody> body;
    QzStatus status = QzDatabaseBody::Bind(server != nullptr ? server : "", path,
                                           QzIdentity{GetDefaultUserName(), false, {}}, body);
    std::string absolute;
    std::string onDisk;
    if (status == 0) {
        // Resolved as a new file before anything is generated, so a path that is refused costs no
        // ids.
        status = QzPathResolver::Resolve(body->GetServer().directory, path, QzPathResolver::NewFile,
                                         absolute, onDisk);
    }
    if (status != 0) {
        return status;
    }
    // Generated only when both halves are zero; a value with one half set is kept. `info` is a
    // copy, so the caller finds the generated values in the new database and not in its own
    // argument.
    if (info.unidFilePart[0] == 0 && info.unidFilePart[1] == 0) {
        QzIdGenerator::NewFilePart(info.unidFilePart);
    }
    if (info.replicaId[0] == 0 && info.replicaId[1] == 0) {
        QzIdGenerator::NewFilePart(info.replicaId);
    }
    if (info.created.IsEmpty()) {
        info.created = QzDatetime::Now().GetTimeDate();
    }
    std::unique_ptr<QzStore> store;
    status = QzStore::Create(absolute, info, store);
    if (status == 0) {
        // The body takes over the store just created, so the database is handed back open without
        // a call to Open.
        body->Adopt(std::move(store), onDisk);
        *database = QzDatabase(std::move(body));
    }
    return status;
}

QzStatus QzStandinAdmin::SetDatabaseInfo(QzDatabase& database, const QzDatabaseInfo& info) {
    QzStore* store = StoreOf(database);
    return store == nullptr ? QZ_ERR_DB_NOT_OPEN : store->SetInfo(info);
}

QzStatus QzStandinAdmin::WriteNote(QzDatabase& database, QzNoteData& note) {
    // Goes through the batch call so that one note and many obey the same rules. On success the
    // caller's note receives what was filled in; on failure it is unchanged.
    std::vector<QzNoteData> notes{note};
    QzStatus status = WriteNotes(database, notes);
    if (status == 0) {
        note = std::move(notes[0]);
    }
    return status;
}

QzStatus QzStandinAdmin::WriteNotes(QzDatabase& database, std::vector<QzNoteData>& notes) {
    QzStore* store = StoreOf(database);
    if (store == nullptr) {
        return QZ_ERR_DB_NOT_OPEN;
    }
    Unchecked unchecked(store);
    // Defaults are filled into a copy, so the caller's notes change only once the whole batch is
    // stored.
    std::vector<QzNoteData> written = notes;
    // Read once, so all notes of a batch without times of their own get the same time.
    QzTimeDate now = QzDatetime::Now().GetTimeDate();
    for (QzNoteData& note : written) {
        // The checks run before SaveNotes, so one bad note means that none is written.
        if (note.noteClass != QZ_NOTE_CLASS_DOCUMENT && note.noteClass != QZ_NOTE_CLASS_VIEW) {
            return QZ_ERR_INVALID_ARG;
        }
        for (const QzNoteItem& item : note.items) {
            if (item.name.empty() || item.name.size() > 255) {
                return QZ_ERR_INVALID_ARG;
            }
        }
        // A new universal id joins the database's own file part with a freshly generated note
        // part; an id that is given is kept.
        if (note.unid.IsNull()) {
            UNIVERSALNOTEID_tag unid;
            unid.File[0] = store->GetInfo().unidFilePart[0];
            unid.File[1] = store->GetInfo().unidFilePart[1];
            QzIdGenerator::NewNotePart(unid.Note);
            note.unid = QzUniversalID(unid);
        }
        if (note.created.IsEmpty()) {
            note.created = now;
        }
        if (note.modified.IsEmpty()) {
            note.modified = now;
        }
    }
    QzStatus status = store->SaveNotes(written);
    if (status == 0) {
        notes = std::move(written);
    }
    return status;
}

void QzStandinAdmin::AttachBytes(QzNoteData& note, const std::string& name, std::string bytes,
                                 const QzTimeDate& created, const QzTimeDate& modified) {
    QzObjectInfo info;
    info.name = name;
    // The size has to be taken before the bytes are moved away at the end.
    info.size = static_cast<DWORD>(bytes.size());
    info.created = created;
    info.modified = modified;
    std::string value;
    QzItemCodec::EncodeObject(info, value);
    note.items.push_back({"$FILE", QZ_TYPE_OBJECT, 0, value});
    // The item describes the file and this entry carries its content, both under the same name.
    // Nothing is stored until the note is written.
    note.newObjects.push_back({name, std::make_shared<const std::string>(std::move(bytes))});
}

QzStatus QzStandinAdmin::ReadNote(QzDatabase& database, DWORD noteId, QzNoteData& note) {
    QzStore* store = StoreOf(database);
    // Built before the null test below, which works because the guard accepts a null store.
    Unchecked unchecked(store);
    return store == nullptr ? QZ_ERR_DB_NOT_OPEN : store->LoadNote(noteId, note);
}

QzStatus QzStandinAdmin::DeleteNote(QzDatabase& database, DWORD noteId) {
    QzStore* store = StoreOf(database);
    Unchecked unchecked(store);
    return store == nullptr ? QZ_ERR_DB_NOT_OPEN : store->DeleteNote(noteId);
}

QzStatus QzStandinAdmin::AddFolderMember(QzDatabase& database, DWORD folderId, DWORD noteId) {
    QzStore* store = StoreOf(database);
    Unchecked unchecked(store);
    return store == nullptr ? QZ_ERR_DB_NOT_OPEN : store->AddFolderMember(folderId, noteId);
}

QzStatus QzStandinAdmin::SetAcl(QzDatabase& database, const std::vector<QzAclEntryData>& entries,
                                const std::vector<std::string>& roles) {
    QzStore* store = StoreOf(database);
    return store == nullptr ? QZ_ERR_DB_NOT_OPEN : store->SetAcl(entries, roles);
}

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QzItemText.h"
#include "QzNoteData.h"
#include "QzPackedItems.h"
#include "QzStatus.h"
#include "QzTimeDate.h"
#include "QzUniversalID.h"

struct sqlite3;
struct sqlite3_stmt;
class QzAccess;

// One access-control entry as stored.
struct QzAclEntryData {
    std::string name;
    WORD userType = 0;    // 0 person .. 5 unspecified
    WORD accessLevel = 0; // 0 no access .. 6 manager
    DWORD rights = 0;     // QzStore::kRight* bits
    std::vector<std::string> roles;
};

// One stored note as a scan reads it: the header and the items where they
// lie in the row, valid only while the scan's callback runs.
struct QzNoteRow {
    DWORD noteId = 0;
    QzUniversalID unid;
    WORD noteClass = 0;
    QzTimeDate created;
    QzTimeDate modified;
    std::string_view author;
    bool deleted = false;
    QzPackedItems items; // none for a deletion stub

    // The note as a load gives it, its items filled in place (reusing the
    // note's storage); with `withOrigin` also the origin a save merges from.
    void Unpack(QzNoteData& note, bool withOrigin) const;
};

// Database-wide properties.
struct QzDatabaseInfo {
    std::string title;
    DWORD replicaId[2] = {0, 0};
    DWORD unidFilePart[2] = {0, 0};
    QzTimeDate created;
};

// One ".qdb" database file: an SQLite database (WAL journal, busy time-out)
// holding notes with their items packed into one value per note, attached
// files, folder members and the access-control list. Every write is one
// transaction; a failed write changes nothing. One connection per QzStore;
// two QzStores on one file see each other's committed writes.
//
// A store given an access (QzAccess, the user's rights in this database)
// keeps to it on every road: notes the user may not read answer
// QZ_ERR_CANNOT_OPEN and are left out of scans, responses and folder
// members; writes the user may not make are refused before anything is
// written. Without one, everything is allowed.
//
// Not thread-safe: callers serialise the use of one QzStore.
class QzStore {
public:
    static constexpr DWORD kRightCreateDocuments = 0x01;
    static constexpr DWORD kRightCreatePersonalAgents = 0x02;
    static constexpr DWORD kRightCreateScript = 0x04;
    static constexpr DWORD kRightCreatePersonalFolders = 0x08;
    static constexpr DWORD kRightCreateSharedFolders = 0x10;
    static constexpr DWORD kRightDeleteDocuments = 0x20;
    static constexpr DWORD kRightReadPublicDocuments = 0x40;
    static constexpr DWORD kRightWritePublicDocuments = 0x80;

    ~QzStore();
    QzStore(const QzStore&) = delete;
    QzStore& operator=(const QzStore&) = delete;

    // Opens an existing database file: for reading only when the file or its
    // medium cannot be written, and then every write fails with
    // QZ_ERR_STORAGE and a text that says so. QZ_ERR_FILE_NOT_FOUND, or
    // QZ_ERR_STORAGE for a file that is not a database of this client. A file
    // of the first format opened for writing is given the kept item texts
    // first (ForEachCandidate), once; while another connection writes to it,
    // a later open goes on with that.
    static QzStatus Open(const std::string& absolutePath, std::unique_ptr<QzStore>& store);
    // Makes a new database file (refused when the file exists).
    static QzStatus Create(const std::string& absolutePath, const QzDatabaseInfo& info,
                           std::unique_ptr<QzStore>& store);

    // The rights this store keeps to; null for none.
    void SetAccess(std::shared_ptr<const QzAccess> access) { m_access = std::move(access); }
    const std::shared_ptr<const QzAccess>& GetAccess() const { return m_access; }

    const QzDatabaseInfo& GetInfo() const { return m_info; }
    QzStatus SetInfo(const QzDatabaseInfo& info);

    // The note with that id. QZ_ERR_NOTE_NOT_FOUND for an id never used;
    // QZ_ERR_CANNOT_OPEN for a deletion stub (header filled, no items) and
    // for a note the access does not let the user read (nothing filled).
    QzStatus LoadNote(DWORD noteId, QzNoteData& note);
    // Note id of a universal id, 0 when none; `deleted` tells of a stub.
    QzStatus FindNote(const QzUniversalID& unid, DWORD& noteId, bool& deleted);
    // Writes the note; a new one (id 0) gets the next id, which is never
    // reused. The modified time is `note.modified` as given (callers set it).
    // A note loaded from the store writes only what it changed since
    // (QzNoteMerge) onto the note as stored at this moment, in the same
    // transaction; without `force`, a note another writer changed since it
    // was loaded gives QZ_ERR_CONFLICT and nothing is written. A note without
    // an origin (new, or made whole by a caller) is written as it is.
    // Attached files whose data is in memory are written; stored files the
    // result no longer lists are removed. A deleted note stays deleted
    // (QZ_ERR_CANNOT_OPEN). On success `note` is the note as now stored; on
    // failure it is unchanged.
    QzStatus SaveNote(QzNoteData& note, bool force = true);
    // Writes several notes in one transaction, each as SaveNote with force
    // does: all or none.
    QzStatus SaveNotes(std::vector<QzNoteData>& notes);
    // Leaves a stub (id, universal id, class, times) and removes the items,
    // the attached files and the folder memberships.
    QzStatus DeleteNote(DWORD noteId);
    // Live notes whose class is in `classMask`, in ascending id order. The
    // callback answers false to stop. The notes carry no origin: saved, they
    // are written whole.
    QzStatus ForEachNote(WORD classMask, const std::function<bool(QzNoteData&)>& callback);
    // The live notes of ForEachNote(classMask) that may meet every choice of
    // `choices` (QzItemText): all that do, perhaps others, ascending ids.
    // Each note keeps its "h_Type" and "h_SystemName" texts beside it,
    // indexed but for the texts most notes have (pages' "0", no system name).
    // The first choice whose terms name only those items and other texts is
    // answered from the indexes, with the notes whose item is not one text;
    // without one, every note is read, as it is in a file of the first format
    // opened for reading only.
    QzStatus ForEachCandidate(WORD classMask, const std::vector<QzItemTextChoice>& choices,
                              const std::function<bool(QzNoteData&)>& callback);
    // Live notes (any class) with ids from `first` to `last`, ascending: one
    // range read where a look-up per note would cost a transaction each.
    // The callback answers false to stop.
    QzStatus ForEachNoteInRange(DWORD first, DWORD last,
                                const std::function<bool(QzNoteData&)>& callback);
    // The notes of `noteIds` that are stored live and readable, in the order
    // given, in one read of the file: a look-up per note without a
    // transaction each. The callback gets each note's position in the list
    // and answers false to stop.
    QzStatus ForEachNoteOf(const std::vector<DWORD>& noteIds,
                           const std::function<bool(std::size_t, QzNoteData&)>& callback);
    // Live notes whose class is in `classMask` with ids above `after` up to
    // `last` that may meet every choice of `choices` (as ForEachCandidate
    // finds them), ascending, as rows read in place: a search that unpacks
    // only what it selects. The callback answers false to stop; it may load
    // other notes meanwhile. Each call is one read of the file, whose writes
    // since the last call it sees.
    QzStatus ScanNotes(WORD classMask, const std::vector<QzItemTextChoice>& choices, DWORD after,
                       DWORD last, const std::function<bool(const QzNoteRow&)>& callback);
    // The highest note id ever given (deleted notes count), 0 for none.
    QzStatus GetLastNoteId(DWORD& noteId);
    // The universal ids that the first parent references of live notes name,
    // each once.
    QzStatus GetParents(std::vector<QzUniversalID>& parents);
    // A stamp that changes whenever a stored note may have changed since it
    // was last taken: a write through this store, or a commit by any other
    // connection to the file. Stamps are unique over every store of the
    // process, so a stamp of one store never matches another's; 0 is never a
    // stamp. One cheap read (the file's data version) per call.
    QzStatus GetChangeStamp(std::uint64_t& stamp);
    // A stamp that changes with every write through this store, unique over
    // every store of the process like the change stamp but blind to other
    // connections: it reads nothing, so a reader may compare it per note to
    // see its own writes at once.
    std::uint64_t GetWriteStamp();
    // Live notes whose first parent reference is `parent`, ascending ids.
    QzStatus FindResponses(const QzUniversalID& parent, std::vector<DWORD>& noteIds);
    // The stored bytes of an attached file.
    QzStatus LoadObject(DWORD noteId, const std::string& name, std::string& data);

    QzStatus AddFolderMember(DWORD folderId, DWORD noteId);
    QzStatus GetFolderMembers(DWORD folderId, std::vector<DWORD>& noteIds);

    QzStatus GetAcl(std::vector<QzAclEntryData>& entries, std::vector<std::string>& roles);
    // Replaces the whole list.
    QzStatus SetAcl(const std::vector<QzAclEntryData>& entries,
                    const std::vector<std::string>& roles);

private:
    QzStore() = default;
    QzStatus Fail(const char* what);
    // The connection to the file, read-only as m_readOnly says (with
    // `readOnlyOptions` added to its name), and the file's application id.
    QzStatus Connect(const std::string& absolutePath, const char* readOnlyOptions,
                     int& applicationId);
    // Rolls back and fails with QZ_ERR_STORAGE for a row that breaks the
    // schema (`what` says which).
    QzStatus Damaged(const std::string& what);
    QzStatus Prepare(sqlite3_stmt*& statement, const char* sql);
    QzStatus Exec(const char* sql);
    // Inside an open transaction: `note` as it is to be stored, its changes
    // applied onto the stored note; QZ_ERR_CANNOT_OPEN for a deleted note,
    // QZ_ERR_CONFLICT without `force` when another writer changed it.
    QzStatus Merge(const QzNoteData& note, bool force, QzNoteData& merged);
    // The row and attached files of one note inside an open transaction; on
    // success the note has its id and its new origin.
    QzStatus WriteNote(QzNoteData& note);
    // Rolls the open transaction back and answers `status`.
    // Reads note `noteId` as stored into `note` (its storage reused), through
    // `row`: 0, QZ_ERR_CANNOT_OPEN for a deleted note (its stub read),
    // QZ_ERR_NOTE_NOT_FOUND, or the failure. No access check.
    QzStatus ReadStored(DWORD noteId, QzNoteRow& row, QzNoteData& note);
    QzStatus Abandon(QzStatus status);
    // Gives a file made before the kept item texts the texts and their
    // indexes, in steps; stops, keeping the steps made, while another
    // connection writes to it.
    QzStatus Upgrade();
    // The query of the ids ForEachCandidate reads for `choices`, its texts
    // bound from parameter `firstText` on; `ids` empty: every note.
    QzStatus CandidateIds(const std::vector<QzItemTextChoice>& choices, int firstText,
                          std::string& ids, std::vector<const std::string*>& texts);
    // Whether the file keeps and indexes the item texts: read again where
    // another connection may have upgraded the file since this one opened it.
    QzStatus ReadFormat();
    QzStatus ReadInfo();
    QzStatus WriteInfo(const QzDatabaseInfo& info);
    // The first column of every row as note ids.
    QzStatus CollectIds(sqlite3_stmt* query, std::vector<DWORD>& noteIds, const char* what);
    // The row as it lies, into `row`: false for one that breaks the schema.
    static bool ReadRow(sqlite3_stmt* statement, QzNoteRow& row);
    // The row's note through `row`; with `withOrigin` also its origin, which
    // a scan that hands out no note to save can do without.
    static bool ReadNoteRow(sqlite3_stmt* statement, QzNoteRow& row, QzNoteData& note,
                            bool withOrigin);
    // Rows of a prepared note query to `callback`, then the statement reset.
    QzStatus ForEachRow(sqlite3_stmt* query, const std::function<bool(QzNoteData&)>& callback,
                        bool withOrigin);
    // Every write calls this first: the next stamp differs from all before.
    void Changing() {
        m_stamp = 0;
        m_writeStamp = 0;
    }
    // The note as stored, whatever the access says.
    QzStatus LoadStored(DWORD noteId, QzNoteData& note);
    bool Readable(const QzNoteData& note) const;
    // 0 when the access lets the note be written over what is stored now.
    QzStatus PermitSave(const QzNoteData& note);
    // Drops the ids of notes the access does not let the user read.
    QzStatus KeepReadable(std::vector<DWORD>& noteIds);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_loadNote = nullptr;
    sqlite3_stmt* m_scanNotes = nullptr;
    sqlite3_stmt* m_scanDesign = nullptr;
    sqlite3_stmt* m_rangeNotes = nullptr;
    sqlite3_stmt* m_scanRows = nullptr;
    sqlite3_stmt* m_dataVersion = nullptr;
    std::int64_t m_seenDataVersion = 0;
    std::uint64_t m_stamp = 0;      // 0: take a new one
    std::uint64_t m_writeStamp = 0; // 0: take a new one
    QzDatabaseInfo m_info;
    std::shared_ptr<const QzAccess> m_access;
    std::string m_reason; // of the last failure, until the next statement is prepared
    bool m_readOnly = false;
    int m_formatVersion = 0;
    bool m_keepsTexts = false;   // saves write each note's item texts beside it
    bool m_indexedTexts = false; // every note has them, indexed for look-ups
};

/*
 * Keeps one database in an SQLite file: notes with their packed items, attached files, folder
 * membership and the access list. Open or Create gives a connected store, and Open brings an older
 * file format up to date. A save passes a permission check, then a write transaction with Merge
 * against the stored note and WriteNote; the caller's note changes only after the commit. The
 * scans read rows, unpack them into notes and leave out those the access object refuses. Fail ends
 * an open transaction, so callers can return its status at once.
 */
#include "QzStore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "QzAccess.h"
#include "QzItemCodec.h"
#include "QzNoteMerge.h"

namespace {

constexpr int kApplicationId = 0x517A4442; // "QzDB"
// 1: the first format. 2: every save writes the note's kept item texts
// (kKeptItems) beside it, and an upgrade from 1 is filling them in for the
// notes written before. 3: every note has them, indexed. 4: the design notes
// (every class but documents) have an index of their own, so that a view is
// found by its name without reading the pages.
constexpr int kFormatVersion = 4;
constexpr int kKeptTextsVersion = 2;
constexpr int kIndexedTextsVersion = 3;
constexpr int kDesignIndexVersion = 4;
// How long a statement waits for another connection's lock, here 5 seconds, before it fails with
// SQLITE_BUSY.
constexpr int kBusyMilliseconds = 5000;
// With the WAL journal a commit survives a crash of the process without an
// fsync per transaction; only a power loss can drop the last commits.
const char* const kConnectionPragmas = "PRAGMA synchronous=NORMAL";

// There are no foreign keys: objects and folder_members are tidied by WriteNote and DeleteNote. A
// deleted note keeps its row, so its id and unid stay taken. The columns for kept item texts are
// missing here because KeptColumnsSql adds them, for new files as well as in an upgrade.
const char* const kSchema = R"sql(
CREATE TABLE db_info(key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE notes(
  note_id  INTEGER PRIMARY KEY AUTOINCREMENT,
  unid     BLOB NOT NULL UNIQUE,
  class    INTEGER NOT NULL,
  created  BLOB NOT NULL,
  modified BLOB NOT NULL,
  author   TEXT NOT NULL DEFAULT '',
  deleted  INTEGER NOT NULL DEFAULT 0,
  parent   BLOB,
  items    BLOB NOT NULL);
CREATE INDEX notes_parent ON notes(parent) WHERE parent IS NOT NULL;
CREATE TABLE objects(
  note_id INTEGER NOT NULL, name_key TEXT NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(note_id, name_key));
CREATE TABLE folder_members(folder_id INTEGER NOT NULL, note_id INTEGER NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(folder_id, note_id));
CREATE INDEX folder_members_order ON folder_members(folder_id, seq);
CREATE TABLE acl_entries(seq INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  user_type INTEGER NOT NULL, access_level INTEGER NOT NULL, rights INTEGER NOT NULL,
  roles TEXT NOT NULL);
CREATE TABLE acl_roles(seq INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
)sql";

// Items whose text each note keeps in a column of its own, so that the notes
// with a given text are found without reading every note. The index leaves out
// the text most notes have (`common`), which a look-up never serves.
struct KeptItem {
    // Matched through QzNameEquals in FindKept, not byte by byte.
    const char* item;
    // Goes into SQL as a name, both for the column and, after "notes_", for its index.
    const char* column;
    // Placed between single quotes in the index condition as it stands, so it must not hold a
    // quote.
    const char* common;
};
// This table shapes the file: its columns, its indexes and the parameters of each save. A file
// already at the current version is not given a column added here later, so a change needs a new
// format version and an upgrade step.
constexpr KeptItem kKeptItems[] = {
    {"h_Type", "h_type", "0"},
    {"h_SystemName", "h_system_name", ""},
};
constexpr std::size_t kKeptCount = std::size(kKeptItems);
// The design notes' index, and the condition that lets a query use it.
constexpr const char* kDesignIndexSql =
    "CREATE INDEX IF NOT EXISTS notes_design ON notes(note_id) WHERE deleted=0 AND class!=1;";
// SQLite uses a partial index only for a query whose WHERE implies the index's own condition, so
// these terms have to stay the same as those of notes_design.
constexpr const char* kDesignNotesSql = "deleted=0 AND class!=1";
// Notes whose texts an upgrade fills in per transaction.
constexpr int kUpgradeBatch = 1000;

// The columns allow NULL and have no default, so notes written before them read as NULL, which
// FillKeptTexts takes as still to be done.
std::string KeptColumnsSql() {
    std::string sql;
    for (const KeptItem& kept : kKeptItems) {
        sql += std::string("ALTER TABLE notes ADD COLUMN ") + kept.column + " TEXT;";
    }
    return sql;
}

// What a row must meet to be in the column's index.
std::string KeptIndexedSql(const KeptItem& kept) {
    // IS NOT also holds for NULL, where != would give NULL and drop the row. Notes whose text is
    // not known thus stay in the index and can be found by CandidateIdsSql. For h_Type this gives
    // "deleted=0 AND h_type IS NOT '0'".
    return std::string("deleted=0 AND ") + kept.column + " IS NOT '" + kept.common + "'";
}

std::string KeptIndexesSql() {
    std::string sql;
    for (const KeptItem& kept : kKeptItems) {
        sql += std::string("CREATE INDEX notes_") + kept.column + " ON notes(" + kept.column +
               ") WHERE " + KeptIndexedSql(kept) + ";";
    }
    return sql;
}

// The item's text as its column keeps it: the text of a text item or of a text
// list of one (of none: ""), and "" for a note without the item, as a formula
// reads them. False (the column's NULL) for any other value, which might read
// as any text, so that a look-up by text always includes it.
bool KeptText(const QzNoteData& note, const char* name, std::string& text) {
    // A text "A" and a list of the one text "A" both give "A", and an empty list gives "". A list
    // of "A" and "B", a number or a value that cannot be decoded gives false, so the column
    // becomes NULL.
    const QzNoteItem* item = note.GetItem(name);
    text.clear();
    if (item == nullptr) {
        return true;
    }
    if (item->type == QZ_TYPE_TEXT) {
        text = item->value;
        return true;
    }
    QzText texts;
    if (item->type != QZ_TYPE_TEXT_LIST ||
        QzItemCodec::DecodeText(item->type, reinterpret_cast<const BYTE*>(item->value.data()),
                                item->value.size(), texts) != 0 ||
        texts.GetCount() > 1) {
        return false;
    }
    if (texts.GetCount() == 1) {
        text = texts.GetTexts()[0];
    }
    return true;
}

// A note's texts of kKeptItems, as their columns keep them.
struct KeptTexts {
    std::string text[kKeptCount];
    // False means that the column is stored as NULL and the text beside it is not used.
    bool known[kKeptCount] = {};

    KeptTexts() = default; // none known: the texts of a damaged note
    explicit KeptTexts(const QzNoteData& note) {
        for (std::size_t k = 0; k < kKeptCount; ++k) {
            known[k] = KeptText(note, kKeptItems[k].item, text[k]);
        }
    }

    // Into the statement's parameters from `first` on.
    void Bind(sqlite3_stmt* statement, int first) const {
        for (std::size_t k = 0; k < kKeptCount; ++k) {
            const int index = first + static_cast<int>(k);
            if (known[k]) {
                // SQLite makes its own copy, so the KeptTexts may be a temporary that is gone
                // before the statement runs, as in WriteNote.
                sqlite3_bind_text(statement, index, text[k].data(),
                                  static_cast<int>(text[k].size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
    }
};

// ", h_type, h_system_name": the kept texts' columns.
std::string KeptColumnNames() {
    std::string list;
    for (const KeptItem& kept : kKeptItems) {
        list += std::string(", ") + kept.column;
    }
    return list;
}

// ", ?9, ?10": their parameters from `first` on.
std::string KeptParameters(int first) {
    std::string list;
    for (std::size_t k = 0; k < kKeptCount; ++k) {
        list += ", ?" + std::to_string(first + static_cast<int>(k));
    }
    return list;
}

// The file's format version (0 with SQLite's result code on failure).
int ReadUserVersion(sqlite3* db, int& version) {
    sqlite3_stmt* query = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &query, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(query);
        version = rc == SQLITE_ROW ? sqlite3_column_int(query, 0) : 0;
        rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    sqlite3_finalize(query);
    return rc;
}

// Inside a write transaction, the kept texts of the next notes after
// `after` that lack them; with the last ones the indexes, and the file is of
// kIndexedTextsVersion (`done`).
int FillKeptTexts(sqlite3* db, std::int64_t& after, bool& done) {
    // One batch of the upgrade. The caller holds the write transaction and commits or rolls back;
    // `after` carries the position from one batch to the next.
    std::string sql = "UPDATE notes SET ";
    std::string lacking;
    // Parameter 1 is the note id, so the texts start at 2: "h_type=?2, h_system_name=?3". A note
    // is read again if at least one of its columns is still NULL.
    for (std::size_t k = 0; k < kKeptCount; ++k) {
        sql += std::string(k ? ", " : "") + kKeptItems[k].column + "=?" + std::to_string(k + 2);
        lacking += std::string(k ? " OR " : "") + kKeptItems[k].column + " IS NULL";
    }
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    int rc = sqlite3_prepare_v2(db, (sql + " WHERE note_id=?1").c_str(), -1, &write, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db,
                                ("SELECT note_id, items FROM notes WHERE note_id>?1 AND "
                                 "deleted=0 AND (" +
                                 lacking + ") ORDER BY note_id LIMIT ?2")
                                    .c_str(),
                                -1, &read, nullptr);
    }
    // Read first, then written: no note is written while a read of it is open.
    std::vector<std::pair<std::int64_t, KeptTexts>> batch;
    QzNoteData note;
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(read, 1, after);
        sqlite3_bind_int(read, 2, kUpgradeBatch);
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            // Moves on past notes whose text stays NULL too. Without it such a note would still
            // count as lacking, be picked again by the next batch, and the upgrade might not end.
            after = sqlite3_column_int64(read, 0);
            const auto* items = static_cast<const BYTE*>(sqlite3_column_blob(read, 1));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(read, 1));
            // A note whose items cannot be unpacked gets NULL in its columns instead of stopping
            // the upgrade. Look-ups by text then still come across it.
            batch.emplace_back(after,
                               note.UnpackItems(items, length) ? KeptTexts(note) : KeptTexts());
        }
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    for (std::size_t i = 0; rc == SQLITE_OK && i < batch.size(); ++i) {
        sqlite3_reset(write);
        sqlite3_bind_int64(write, 1, batch[i].first);
        batch[i].second.Bind(write, 2);
        rc = sqlite3_step(write) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    // A batch that is not full was the last. 2500 notes take batches of 1000, 1000 and 500;
    // exactly 2000 take a third, empty one.
    done = batch.size() < static_cast<std::size_t>(kUpgradeBatch);
    if (rc == SQLITE_OK && done) {
        // The indexes and the new version number belong to the caller's transaction, so no file
        // claims the version without having its indexes.
        rc = sqlite3_exec(
            db,
            (KeptIndexesSql() + "PRAGMA user_version=" + std::to_string(kIndexedTextsVersion))
                .c_str(),
            nullptr, nullptr, nullptr);
    }
    return rc;
}

// The kept item of that name, or null.
const KeptItem* FindKept(const std::string& name) {
    for (const KeptItem& kept : kKeptItems) {
        if (QzNameEquals(name, kept.item)) {
            return &kept;
        }
    }
    return nullptr;
}

// A query of the ids of the live notes that may meet the choice, binding its
// texts from parameter `firstText` on into `texts`; false when a term names an
// item not kept, or the text the index leaves out.
bool CandidateIdsSql(const QzItemTextChoice& choice, int firstText, std::string& sql,
                     std::vector<const std::string*>& texts) {
    // Columns whose NULL rows are already part of the query, so that two terms on one item add
    // them once.
    std::set<const KeptItem*> unknownOf;
    for (const QzItemText& term : choice) {
        const KeptItem* kept = FindKept(term.item);
        // The partial index holds no rows with the common text. A look-up for it through the index
        // would miss them, so the caller has to scan instead.
        if (kept == nullptr || term.text == kept->common) {
            return false;
        }
        // The pointer leads into the caller's choice, which must live until the texts are bound.
        texts.push_back(&term.text);
        // The terms of a choice are alternatives, joined by UNION ALL; an id found twice does no
        // harm inside IN. With firstText 2 the first term gets 1 - 1 + 2 = ?2 and the second ?3.
        // The index condition is repeated so that SQLite can use the index.
        sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT note_id FROM notes WHERE " +
               KeptIndexedSql(*kept) + " AND " + kept->column + "=?" +
               std::to_string(static_cast<int>(texts.size()) - 1 + firstText);
        // A note with an unknown text may match, so it is a candidate as well and the final test
        // is left to whoever receives the note.
        if (unknownOf.insert(kept).second) {
            sql += std::string(" UNION ALL SELECT note_id FROM notes WHERE ") +
                   KeptIndexedSql(*kept) + " AND " + kept->column + " IS NULL";
        }
    }
    // A choice without terms gives no query, and so it cannot narrow the scan.
    return !choice.empty();
}

// Finalises a statement at scope end.
struct Statement {
    // Null until prepared; sqlite3_finalize accepts null, so an early return before that needs no
    // special care.
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

std::string TimeDateBytes(const QzTimeDate& value) {
    BYTE bytes[QzTimeDate::kSize];
    value.ToBytes(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string UnidBytes(const QzUniversalID& unid) {
    BYTE bytes[16];
    unid.ToBytes(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string DwordPairBytes(const DWORD pair[2]) {
    // The pair is laid out as the file half of a universal id, of which the first 8 of 16 bytes
    // are kept. ReadInfo turns them back by filling the other half with zeros.
    return UnidBytes(QzUniversalID(UNIVERSALNOTEID_tag{{pair[0], pair[1]}, {0, 0}})).substr(0, 8);
}

void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
    // Copied by SQLite, since callers pass temporaries such as UnidBytes(...). An empty string is
    // bound as a blob of length 0, not as NULL, which the NOT NULL columns need.
    sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// False when the file, or the medium it is on, cannot be written by us.
bool Writable(const std::string& path) {
    struct statvfs medium {};
    if (statvfs(path.c_str(), &medium) == 0 && (medium.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    return access(path.c_str(), W_OK) == 0;
}

// The path as the path part of a "file:" name: the characters that would
// end it or start an escape are escaped.
std::string UriPath(const std::string& path) {
    // Needed for read-only opens, where the path is followed by "?mode=ro". For example
    // "/data/a#1?.db" becomes "/data/a%231%3F.db"; unescaped, the name would end at the "#". The
    // buffer holds "%", two digits and the NUL.
    std::string escaped;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The text of a column: false for SQL NULL, which only a damaged row holds.
bool ColumnText(sqlite3_stmt* statement, int column, std::string& text) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    if (value == nullptr) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(value),
                static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    return true;
}

std::string ColumnBytes(sqlite3_stmt* statement, int column) {
    // NULL and a blob of length 0 both give an empty string, so a caller that must tell them apart
    // cannot use this.
    const void* data = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    return data != nullptr
               ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
               : std::string();
}

// The first parent reference of a note's "$REF" item, as stored bytes.
bool ParentOf(const QzNoteData& note, std::string& parent) {
    // The parent column is filled from this, and FindResponses and GetParents read it. A note
    // without the item, with one that cannot be decoded, or with an empty list counts as having no
    // parent; references after the first are not looked at.
    const QzNoteItem* ref = note.GetItem("$REF");
    std::vector<QzUniversalID> ids;
    if (ref == nullptr ||
        QzItemCodec::DecodeNoteRefs(ref->type, reinterpret_cast<const BYTE*>(ref->value.data()),
                                    ref->value.size(), ids) != 0 ||
        ids.empty()) {
        return false;
    }
    parent = UnidBytes(ids[0]);
    return true;
}

// Change stamps come from one counter, so that no two stores share one.
std::uint64_t NextStamp() {
    // The first stamp is 1, which leaves 0 free to mean that a store has no stamp yet.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\n" : "") + lines[i];
    }
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    // An empty text is a list of no lines, not of one empty line, so that JoinLines of an empty
    // list comes back empty.
    if (text.empty()) {
        return lines;
    }
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The part after the last line break, or the whole text when there is none: "a\nb" gives "a"
    // and "b".
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

// The cached statements go before the connection they belong to. A statement newly kept as a
// member has to be finalised here as well.
QzStore::~QzStore() {
    sqlite3_finalize(m_loadNote);
    sqlite3_finalize(m_scanNotes);
    sqlite3_finalize(m_scanDesign);
    sqlite3_finalize(m_rangeNotes);
    sqlite3_finalize(m_scanRows);
    sqlite3_finalize(m_dataVersion);
    sqlite3_close_v2(m_db);
}

// Reports the connection's latest error and rolls back an open transaction, so a caller must
// return and not go on with its write. An extended result code is cut to its low 8 bits, the
// primary code, before it is compared.
QzStatus QzStore::Fail(const char* what) {
    // After the rollback the connection tells of no error: a caller that
    // fails in turn (a statement could not be prepared) gives the first
    // failure's reason.
    if (m_db == nullptr) {
        m_reason = "no connection";
    } else if ((sqlite3_errcode(m_db) & 0xFF) == SQLITE_READONLY) {
        m_reason = m_readOnly
                       ? "the database is open for reading only: its file or the medium "
                         "it is on cannot be written"
                       : "the database cannot be written: " + std::string(sqlite3_errmsg(m_db));
    } else if (sqlite3_errcode(m_db) != SQLITE_OK || m_reason.empty()) {
        m_reason = sqlite3_errmsg(m_db);
    }
    // Put together before the rollback, because the rollback replaces the connection's error
    // message.
    const std::string detail = std::string(what) + ": " + m_reason;
    if (m_db != nullptr && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return QzFail(QZ_ERR_STORAGE, detail);
}

// For rows that SQLite read without an error but whose contents cannot be used: the connection has
// no message to give, so the caller supplies one. Ends an open transaction as Fail does.
QzStatus QzStore::Damaged(const std::string& what) {
    if (m_db != nullptr && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return QzFail(QZ_ERR_STORAGE, "the database is damaged: " + what);
}

QzStatus QzStore::Prepare(sqlite3_stmt*& statement, const char* sql) {
    // On failure SQLite sets the statement to null, so a cached one is prepared afresh at the next
    // call.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        return Fail("prepare");
    }
    // A reason left from an earlier failure must not turn up in the report of a later one.
    m_reason.clear();
    return 0;
}

QzStatus QzStore::Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Fail(sql);
    }
    return 0;
}

QzStatus QzStore::Open(const std::string& absolutePath, std::unique_ptr<QzStore>& store) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory or a
    // device counts as not found.
    if (stat(absolutePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return QzFail(QZ_ERR_FILE_NOT_FOUND, absolutePath);
    }
    std::unique_ptr<QzStore> opened(new QzStore());
    // A file or medium that cannot be written is read without writing: the
    // journal setting is left as the file has it, and a medium where the
    // journal's index cannot be made either is read as unchanging.
    opened->m_readOnly = !Writable(absolutePath);
    int applicationId = 0;
    QzStatus status = opened->Connect(absolutePath, "", applicationId);
    if (status != 0 && opened->m_readOnly) {
        // A fresh store, since the failed one may hold a connection. "immutable=1" makes SQLite
        // read without locks and without looking for changes, so it comes second, after the plain
        // read-only open has failed.
        opened.reset(new QzStore());
        opened->m_readOnly = true;
        status = opened->Connect(absolutePath, "&immutable=1", applicationId);
    }
    if (status != 0) {
        return status;
    }
    // Checked before the journal mode is set or an upgrade begins, so an SQLite file of another
    // program is not changed by opening it.
    if (applicationId != kApplicationId) {
        return QzFail(QZ_ERR_STORAGE, "not a database of this client: " + absolutePath);
    }
    if (!opened->m_readOnly) {
        // The journal mode is stored in the file itself, which is why it is left alone for a
        // read-only store.
        status = opened->Exec("PRAGMA journal_mode=WAL");
    }
    if (status == 0) {
        status = opened->Exec(kConnectionPragmas); // per connection, not kept in the file
    }
    if (status == 0) {
        status = opened->ReadInfo();
    }
    if (status == 0) {
        status = opened->ReadFormat();
    }
    // Needs the version from ReadFormat. A read-only store keeps an older format, and its look-ups
    // go by the flags set there.
    if (status == 0 && !opened->m_readOnly && opened->m_formatVersion < kFormatVersion) {
        status = opened->Upgrade();
    }
    if (status != 0) {
        return status;
    }
    // `store` is assigned on success alone; on the returns above the new store closes its
    // connection as it goes out of scope.
    store = std::move(opened);
    return 0;
}

QzStatus QzStore::ReadFormat() {
    int version = 0;
    if (ReadUserVersion(m_db, version) != SQLITE_OK) {
        return Fail("read the file's format");
    }
    // Version 2 means that the columns exist and saves must fill them. Version 3 means that they
    // are filled and indexed, so searches may rely on them. In between, searches still read all
    // notes.
    m_formatVersion = version;
    m_keepsTexts = version >= kKeptTextsVersion;
    m_indexedTexts = version >= kIndexedTextsVersion;
    return 0;
}

QzStatus QzStore::Upgrade() {
    Changing();
    // One step per transaction, so that other writers get their turn and the
    // journal stays small: the columns, then the texts of a batch of notes at
    // a time, the indexes with the last batch, then the design notes' index.
    // Another connection may take steps meanwhile: each reads the version
    // again.
    std::int64_t after = 0;
    int rc = SQLITE_OK;
    int version = 0;
    // A file at version 1 with 2500 notes takes five transactions: the columns, three batches of
    // texts, and the design index. If another connection has finished in the meantime, the version
    // read is already the last and an empty transaction ends the loop.
    while (rc == SQLITE_OK && version < kFormatVersion) {
        // IMMEDIATE takes the write lock at once, so the version read next cannot change before
        // the commit.
        rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = ReadUserVersion(m_db, version);
        }
        int reached = version;
        if (rc == SQLITE_OK && version < kKeptTextsVersion) {
            rc = sqlite3_exec(
                m_db,
                (KeptColumnsSql() + "PRAGMA user_version=" + std::to_string(kKeptTextsVersion))
                    .c_str(),
                nullptr, nullptr, nullptr);
            reached = kKeptTextsVersion;
        } else if (rc == SQLITE_OK && version < kIndexedTextsVersion) {
            bool done = false;
            rc = FillKeptTexts(m_db, after, done);
            // Until the last batch the file stays at version 2, so an interrupted upgrade starts
            // again at the first note but reads just those still lacking a text.
            reached = done ? kIndexedTextsVersion : kKeptTextsVersion;
        } else if (rc == SQLITE_OK && version < kDesignIndexVersion) {
            rc = sqlite3_exec(m_db,
                              (std::string(kDesignIndexSql) +
                               "PRAGMA user_version=" + std::to_string(kDesignIndexVersion))
                                  .c_str(),
                              nullptr, nullptr, nullptr);
            reached = kDesignIndexVersion;
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
        // Taken over after the commit, so a step that did not reach the file is not counted.
        if (rc == SQLITE_OK) {
            version = reached;
        }
    }
    if (rc == SQLITE_OK) {
        m_formatVersion = kFormatVersion;
        m_keepsTexts = true;
        m_indexedTexts = true;
        return 0;
    }
    // Copied before the rollback, which would replace the message.
    const std::string reason = sqlite3_errmsg(m_db);
    if (!sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A file another connection is writing, or without room for the next
    // step, keeps the steps made: it is read as it is, and a later open goes on.
    const int primary = rc & 0xFF;
    // The low byte is the primary result code, so extended forms such as those of SQLITE_BUSY are
    // covered too. ReadFormat then sets the flags to the version actually reached, and the store
    // works with that.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL ||
        primary == SQLITE_READONLY) {
        return ReadFormat();
    }
    return QzFail(QZ_ERR_STORAGE, "upgrade the file: " + reason);
}

QzStatus QzStore::Connect(const std::string& absolutePath, const char* readOnlyOptions,
                          int& applicationId) {
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so a store must not
    // be used by two threads at the same time. SQLITE_OPEN_URI is needed for the options behind
    // the path. Neither form creates a missing file.
    const int opened =
        m_readOnly
            ? sqlite3_open_v2(
                  ("file:" + UriPath(absolutePath) + "?mode=ro" + readOnlyOptions).c_str(), &m_db,
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
            : sqlite3_open_v2(absolutePath.c_str(), &m_db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        return Fail("open");
    }
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    // Opening does not yet read the file; this first query does. A file that is no database, or
    // one whose journal cannot be used, therefore fails here, which is what lets Open try again
    // with other options.
    Statement check;
    if (Prepare(check.handle, "PRAGMA application_id") != 0 ||
        sqlite3_step(check.handle) != SQLITE_ROW) {
        return Fail("not a database");
    }
    applicationId = sqlite3_column_int(check.handle, 0);
    return 0;
}

QzStatus QzStore::Create(const std::string& absolutePath, const QzDatabaseInfo& info,
                         std::unique_ptr<QzStore>& store) {
    struct stat existing {};
    // lstat does not follow links, so even a link that leads nowhere counts as existing and
    // nothing is created through it.
    if (lstat(absolutePath.c_str(), &existing) == 0) {
        return QzFail(QZ_ERR_INVALID_ARG, "exists: " + absolutePath);
    }
    std::unique_ptr<QzStore> created(new QzStore());
    if (sqlite3_open_v2(absolutePath.c_str(), &created->m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        return created->Fail("create");
    }
    sqlite3_busy_timeout(created->m_db, kBusyMilliseconds);
    sqlite3_exec(created->m_db, kConnectionPragmas, nullptr, nullptr, nullptr);
    // Run before BEGIN because SQLite cannot switch to WAL inside a transaction.
    std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                          "; PRAGMA user_version=" + std::to_string(kFormatVersion) +
                          "; PRAGMA journal_mode=WAL";
    QzStatus status = created->Exec(pragmas.c_str());
    if (status == 0) {
        status = created->Exec("BEGIN IMMEDIATE");
    }
    if (status == 0) {
        status = created->Exec(kSchema);
    }
    if (status == 0) {
        // A new file gets its columns and indexes from the same functions as an upgraded one, so
        // the two end up with the same layout.
        status = created->Exec((KeptColumnsSql() + KeptIndexesSql() + kDesignIndexSql).c_str());
    }
    if (status == 0) {
        status = created->WriteInfo(info);
    }
    if (status == 0) {
        status = created->Exec("COMMIT");
    }
    if (status != 0) {
        // The connection is closed before its file is removed. The file was made by this call, as
        // the test at the top found none, so nothing older is lost.
        created.reset();
        std::remove(absolutePath.c_str());
        return status;
    }
    created->m_info = info;
    created->m_formatVersion = kFormatVersion;
    created->m_keepsTexts = true;
    created->m_indexedTexts = true;
    store = std::move(created);
    return 0;
}

QzStatus QzStore::ReadInfo() {
    Statement query;
    QzStatus status = Prepare(query.handle, "SELECT key, value FROM db_info");
    if (status != 0) {
        return status;
    }
    // Filled aside and taken over when the rows were read to the end. Keys that are not known
    // here, and ids that are not 8 bytes long, are passed over and leave the default.
    QzDatabaseInfo info;
    int rc = 0;
    while ((rc = sqlite3_step(query.handle)) == SQLITE_ROW) {
        std::string key;
        if (!ColumnText(query.handle, 0, key)) {
            return Damaged("a row of the database info has no key");
        }
        std::string value = ColumnBytes(query.handle, 1);
        BYTE raw[16] = {};
        if (key == "title") {
            info.title = value;
        } else if ((key == "replica_id" || key == "unid_file_part") && value.size() == 8) {
            // The 8 stored bytes become the first half of a 16-byte id whose rest is zero; its
            // file part is the pair. This undoes DwordPairBytes.
            std::copy(value.begin(), value.end(), raw);
            QzUniversalID pair = QzUniversalID::FromBytes(raw);
            DWORD* target = key == "replica_id" ? info.replicaId : info.unidFilePart;
            target[0] = pair.GetUNID().File[0];
            target[1] = pair.GetUNID().File[1];
        } else if (key == "created") {
            QzTimeDate::FromBytes(reinterpret_cast<const BYTE*>(value.data()), value.size(),
                                  info.created);
        }
    }
    if (rc != SQLITE_DONE) {
        return Fail("read database info");
    }
    m_info = info;
    return 0;
}

// Leaves the transaction to its callers: Create writes the info together with the schema, and
// SetInfo opens a transaction for it.
QzStatus QzStore::WriteInfo(const QzDatabaseInfo& info) {
    Statement put;
    QzStatus status =
        Prepare(put.handle, "INSERT OR REPLACE INTO db_info(key, value) VALUES(?1, ?2)");
    if (status != 0) {
        return status;
    }
    const std::pair<const char*, std::string> rows[] = {
        {"title", info.title},
        {"replica_id", DwordPairBytes(info.replicaId)},
        {"unid_file_part", DwordPairBytes(info.unidFilePart)},
        {"created", TimeDateBytes(info.created)},
    };
    for (const auto& row : rows) {
        // A statement that has been stepped must be reset before it takes new values.
        sqlite3_reset(put.handle);
        // The keys are string literals and outlive the statement, so SQLite need not copy them.
        sqlite3_bind_text(put.handle, 1, row.first, -1, SQLITE_STATIC);
        BindBlob(put.handle, 2, row.second);
        if (sqlite3_step(put.handle) != SQLITE_DONE) {
            return Fail("write database info");
        }
    }
    return 0;
}

QzStatus QzStore::SetInfo(const QzDatabaseInfo& info) {
    Changing();
    QzStatus status = Exec("BEGIN IMMEDIATE");
    if (status == 0) {
        status = WriteInfo(info);
    }
    if (status == 0) {
        status = Exec("COMMIT");
    }
    // The copy in memory follows the file: if the commit fails, m_info keeps the old values.
    if (status == 0) {
        m_info = info;
    }
    return status;
}

// Fills a note that may still hold the one before it, so the new objects and the origin are
// cleared first. A deleted note gets no items and no origin.
void QzNoteRow::Unpack(QzNoteData& note, bool withOrigin) const {
    note.noteId = noteId;
    note.unid = unid;
    note.noteClass = noteClass;
    note.created = created;
    note.modified = modified;
    note.author.assign(author);
    note.deleted = deleted;
    note.newObjects.clear();
    note.origin.known = false;
    if (deleted) {
        note.items.clear();
        return;
    }
    note.UnpackItems(items);
    // The origin is the note as stored, against which Merge later detects changes by others. It
    // costs a copy of the packed items, so scans leave it out; a note saved without it is written
    // over the stored one with no comparison.
    if (withOrigin) {
        note.origin.known = true;
        note.origin.noteClass = noteClass;
        note.origin.modified = modified;
        note.origin.items.assign(reinterpret_cast<const char*>(items.Data()), items.Size());
    }
}

// The columns must come in the order of the SELECTs that use this: id, unid, class, created,
// modified, author, deleted, items. The author is a view into SQLite's memory and is good only
// until the statement is stepped or reset.
bool QzStore::ReadRow(sqlite3_stmt* statement, QzNoteRow& row) {
    // Set before the first check, so that a report of a damaged row can name the note.
    row.noteId = static_cast<DWORD>(sqlite3_column_int64(statement, 0));
    const void* unid = sqlite3_column_blob(statement, 1);
    if (unid == nullptr || sqlite3_column_bytes(statement, 1) != 16) {
        return false;
    }
    row.unid = QzUniversalID::FromBytes(static_cast<const BYTE*>(unid));
    row.noteClass = static_cast<WORD>(sqlite3_column_int(statement, 2));
    // The row is used again for note after note, so the times are cleared before they are read and
    // none is carried over from the note before.
    row.created = QzTimeDate();
    QzTimeDate::FromBytes(static_cast<const BYTE*>(sqlite3_column_blob(statement, 3)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, 3)),
                          row.created);
    row.modified = QzTimeDate();
    QzTimeDate::FromBytes(static_cast<const BYTE*>(sqlite3_column_blob(statement, 4)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, 4)),
                          row.modified);
    const unsigned char* author = sqlite3_column_text(statement, 5);
    row.author =
        author != nullptr
            ? std::string_view(reinterpret_cast<const char*>(author),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, 5)))
            : std::string_view();
    row.deleted = sqlite3_column_int(statement, 6) != 0;
    if (row.deleted) {
        return row.items.Reset(nullptr, 0);
    }
    return row.items.Reset(static_cast<const BYTE*>(sqlite3_column_blob(statement, 7)),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement, 7)));
}

bool QzStore::ReadNoteRow(sqlite3_stmt* statement, QzNoteRow& row, QzNoteData& note,
                          bool withOrigin) {
    if (!ReadRow(statement, row)) {
        // The callers that scan have just the note at hand for their message, so it is given the
        // id even though nothing else was unpacked.
        note.noteId = row.noteId;
        return false;
    }
    row.Unpack(note, withOrigin);
    return true;
}

// The form of reading that respects access. A note that may not be read gives the same status as a
// deleted one, and its contents are wiped from `note` down to the id. LoadStored skips this check,
// for callers that decide on rights themselves.
QzStatus QzStore::LoadNote(DWORD noteId, QzNoteData& note) {
    const QzStatus status = LoadStored(noteId, note);
    if (status == 0 && !Readable(note)) {
        note = QzNoteData();
        note.noteId = noteId;
        return QZ_ERR_CANNOT_OPEN;
    }
    return status;
}

QzStatus QzStore::LoadStored(DWORD noteId, QzNoteData& note) {
    // Read aside, so that a failure leaves the caller's note as it was.
    QzNoteRow row;
    QzNoteData loaded;
    const QzStatus status = ReadStored(noteId, row, loaded);
    // A deleted note is handed over as well: it has its unid and times but no items.
    if (status == 0 || status == QZ_ERR_CANNOT_OPEN) {
        note = std::move(loaded);
    }
    return status;
}

// Reads into the storage of the caller's row and note and checks no access; ForEachNoteOf uses it
// this way for many notes in turn. The note comes back with its origin, so it can be saved with a
// check for conflicts.
QzStatus QzStore::ReadStored(DWORD noteId, QzNoteRow& row, QzNoteData& note) {
    if (m_loadNote == nullptr) {
        QzStatus status = Prepare(m_loadNote, "SELECT note_id, unid, class, created, modified, "
                                              "author, deleted, items FROM notes WHERE note_id=?1");
        if (status != 0) {
            return status;
        }
    }
    sqlite3_reset(m_loadNote);
    sqlite3_bind_int64(m_loadNote, 1, noteId);
    int rc = sqlite3_step(m_loadNote);
    if (rc == SQLITE_DONE) {
        return QZ_ERR_NOTE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW) {
        return Fail("load note");
    }
    bool ok = ReadNoteRow(m_loadNote, row, note, true);
    // Reset as soon as the note is unpacked, so that no read stays open. From here on the row's
    // author no longer points to valid memory.
    sqlite3_reset(m_loadNote);
    if (!ok) {
        return QzFail(QZ_ERR_STORAGE, "note " + std::to_string(noteId) + " is damaged");
    }
    return note.deleted ? QZ_ERR_CANNOT_OPEN : 0;
}

// An unknown unid is not an error: the status is 0 and noteId is 0. A deleted note is found too,
// with `deleted` set, because its row is kept.
QzStatus QzStore::FindNote(const QzUniversalID& unid, DWORD& noteId, bool& deleted) {
    Statement query;
    QzStatus status = Prepare(query.handle, "SELECT note_id, deleted FROM notes WHERE unid=?1");
    if (status != 0) {
        return status;
    }
    BindBlob(query.handle, 1, UnidBytes(unid));
    int rc = sqlite3_step(query.handle);
    noteId = 0;
    deleted = false;
    if (rc == SQLITE_ROW) {
        noteId = static_cast<DWORD>(sqlite3_column_int64(query.handle, 0));
        deleted = sqlite3_column_int(query.handle, 1) != 0;
    } else if (rc != SQLITE_DONE) {
        return Fail("find note");
    }
    return 0;
}

// Without `force`, a note changed by someone else since it was read gives QZ_ERR_CONFLICT; with
// it, both sets of changes are merged. Merge, WriteNote and Exec end the transaction themselves
// when they fail, so this needs no rollback.
QzStatus QzStore::SaveNote(QzNoteData& note, bool force) {
    const QzStatus permitted = PermitSave(note);
    if (permitted != 0) {
        return permitted;
    }
    // Called before the transaction starts, so the stamp is given up even when the save fails.
    Changing();
    QzStatus status = Exec("BEGIN IMMEDIATE");
    QzNoteData merged;
    if (status == 0) {
        status = Merge(note, force, merged);
    }
    if (status == 0) {
        status = WriteNote(merged);
    }
    if (status == 0) {
        status = Exec("COMMIT");
    }
    if (status != 0) {
        return status;
    }
    // The caller's note now holds what was stored: its id if it was new, merged items, and an
    // origin for the next save. On failure it keeps the caller's edits, so the save can be tried
    // again.
    note = std::move(merged);
    return 0;
}

// One transaction for the whole list: if one note fails, none is stored and `notes` stays as it
// was. The permissions are checked for the whole list before the first write. Notes are merged as
// with `force`, so a change by others is no conflict here.
QzStatus QzStore::SaveNotes(std::vector<QzNoteData>& notes) {
    for (const QzNoteData& note : notes) {
        const QzStatus permitted = PermitSave(note);
        if (permitted != 0) {
            return permitted;
        }
    }
    Changing();
    QzStatus status = Exec("BEGIN IMMEDIATE");
    std::vector<QzNoteData> merged(notes.size());
    for (std::size_t i = 0; status == 0 && i < notes.size(); ++i) {
        status = Merge(notes[i], true, merged[i]);
        if (status == 0) {
            status = WriteNote(merged[i]);
        }
    }
    if (status == 0) {
        status = Exec("COMMIT");
    }
    if (status != 0) {
        return status;
    }
    notes = std::move(merged);
    return 0;
}

// The result of the rollback is not looked at, since Fail may already have ended the transaction.
// The status passed in is what the caller has to see.
QzStatus QzStore::Abandon(QzStatus status) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return status;
}

// Decides what is written for `note` and expects an open write transaction. When it returns an
// error the transaction has been rolled back; on success it stays open for WriteNote.
QzStatus QzStore::Merge(const QzNoteData& note, bool force, QzNoteData& merged) {
    merged = note;
    // A new note has nothing stored to compare with.
    if (note.noteId == 0) {
        return 0;
    }
    // Read inside the write transaction: no other writer can come between
    // this read and the write.
    QzNoteData stored;
    QzStatus status = LoadNote(note.noteId, stored);
    if (status == QZ_ERR_CANNOT_OPEN) {
        // A copy opened before another deleted the note must not bring it back.
        return Abandon(QZ_ERR_CANNOT_OPEN);
    }
    // Without a stored row the note is inserted under the id it brings. Without an origin there is
    // no common state to compare with, so the caller's version replaces the stored one as it is.
    if (status == QZ_ERR_NOTE_NOT_FOUND || (status == 0 && !note.origin.known)) {
        return 0;
    }
    if (status != 0) {
        return Abandon(status);
    }
    const QzNoteOrigin& origin = note.origin;
    // Compares the packed bytes, the class and the modified time as they were read with those
    // stored now. If the note was read with items A and another writer has since stored B, the
    // save stops here unless `force` is set.
    if (!force && (stored.origin.items != origin.items || stored.noteClass != origin.noteClass ||
                   !(stored.modified == origin.modified))) {
        return Abandon(QZ_ERR_CONFLICT);
    }
    if (stored.origin.items != origin.items) {
        QzNoteData loaded;
        if (!loaded.UnpackItems(reinterpret_cast<const BYTE*>(origin.items.data()),
                                origin.items.size())) {
            return Abandon(QzFail(QZ_ERR_STORAGE, "the note's origin is damaged"));
        }
        // Merge from three states: the items as they were read, as the caller has them, and as
        // they are stored now. When the stored items have not changed, this is skipped and the
        // caller's items are taken as they are.
        merged.items = QzNoteMerge::Apply(loaded.items, note.items, stored.items);
    }
    // A class the caller did not change gives way to the stored one, so a change of class by
    // another writer is kept.
    if (note.noteClass == origin.noteClass) {
        merged.noteClass = stored.noteClass;
    }
    return 0;
}

// Writes the row first, then the attached files, which need the note's id. Must run inside a write
// transaction, since a failure between these steps would otherwise leave the row and its files out
// of step.
QzStatus QzStore::WriteNote(QzNoteData& note) {
    QzStatus status = 0;
    std::string parent;
    bool hasParent = ParentOf(note, parent);
    DWORD noteId = note.noteId;
    std::string packed = note.PackItems();
    // Another connection may have added the columns since this store was opened. Without a fresh
    // look this save would leave them unfilled in a file that promises them.
    if (!m_keepsTexts && (status = ReadFormat()) != 0) {
        return status;
    }
    {
        // The kept texts are parameters 9 on, where the file keeps them.
        const std::string columns = m_keepsTexts ? KeptColumnNames() : "";
        const std::string values = m_keepsTexts ? KeptParameters(9) : "";
        // Parameter 8, the id, is named only when the note has one; otherwise SQLite picks the id.
        // The kept texts stay at 9 and 10 in both cases, so their binding need not know which form
        // is used.
        std::string sql = "INSERT INTO notes(unid, class, created, modified, author, deleted, "
                          "parent, items" +
                          columns + (noteId == 0 ? "" : ", note_id") +
                          ") VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, ?7" + values +
                          (noteId == 0 ? "" : ", ?8") + ")";
        // With an id the same statement serves both cases: it inserts the row if it is missing and
        // else updates it in place. `deleted` is not touched, as Merge has already refused deleted
        // notes.
        if (noteId != 0) {
            sql += " ON CONFLICT(note_id) DO UPDATE SET unid=?1, class=?2, created=?3, "
                   "modified=?4, author=?5, parent=?6, items=?7";
            for (std::size_t k = 0; m_keepsTexts && k < kKeptCount; ++k) {
                sql += std::string(", ") + kKeptItems[k].column + "=?" + std::to_string(9 + k);
            }
        }
        Statement write;
        if ((status = Prepare(write.handle, sql.c_str())) != 0) {
            return Fail("save note");
        }
        if (m_keepsTexts) {
            KeptTexts(note).Bind(write.handle, 9);
        }
        BindBlob(write.handle, 1, UnidBytes(note.unid));
        sqlite3_bind_int(write.handle, 2, note.noteClass);
        BindBlob(write.handle, 3, TimeDateBytes(note.created));
        BindBlob(write.handle, 4, TimeDateBytes(note.modified));
        BindText(write.handle, 5, note.author);
        // Left unbound the parameter is NULL, which clears the parent of a note that lost its
        // reference and keeps the row out of notes_parent.
        if (hasParent) {
            BindBlob(write.handle, 6, parent);
        }
        BindBlob(write.handle, 7, packed);
        if (noteId != 0) {
            sqlite3_bind_int64(write.handle, 8, noteId);
        }
        if (sqlite3_step(write.handle) != SQLITE_DONE) {
            return Fail("save note");
        }
        // SQLite chose the id; the attachment rows below and the caller's note need it.
        if (noteId == 0) {
            noteId = static_cast<DWORD>(sqlite3_last_insert_rowid(m_db));
        }
    }
    // Attached files: write the new ones the note still lists, drop stored
    // ones it no longer lists.
    std::set<std::string> listed;
    for (const QzNoteItem& item : note.items) {
        QzObjectInfo info;
        if (item.type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                      item.value.size(), info) == 0) {
            // File names are compared by their key, the same one that is stored in name_key.
            listed.insert(QzNameKey(info.name));
        }
    }
    {
        Statement put;
        if (Prepare(put.handle, "INSERT OR REPLACE INTO objects(note_id, name_key, name, data) "
                                "VALUES(?1, ?2, ?3, ?4)") != 0) {
            return Fail("save attachments");
        }
        for (const QzNoteObject& object : note.newObjects) {
            // An attachment added and taken out again before the save is no longer listed and is
            // not stored. A name already stored is replaced by the new data.
            if (listed.count(QzNameKey(object.name)) == 0 || !object.data) {
                continue;
            }
            sqlite3_reset(put.handle);
            sqlite3_bind_int64(put.handle, 1, noteId);
            BindText(put.handle, 2, QzNameKey(object.name));
            BindText(put.handle, 3, object.name);
            BindBlob(put.handle, 4, *object.data);
            if (sqlite3_step(put.handle) != SQLITE_DONE) {
                return Fail("save attachments");
            }
        }
    }
    {
        Statement keys;
        Statement drop;
        if (Prepare(keys.handle, "SELECT name_key FROM objects WHERE note_id=?1") != 0 ||
            Prepare(drop.handle, "DELETE FROM objects WHERE note_id=?1 AND name_key=?2") != 0) {
            return Fail("save attachments");
        }
        sqlite3_bind_int64(keys.handle, 1, noteId);
        // Collected first and deleted afterwards, so that no row is removed while the query on the
        // same table is still running.
        std::vector<std::string> stale;
        int rc = 0;
        while ((rc = sqlite3_step(keys.handle)) == SQLITE_ROW) {
            std::string key;
            if (!ColumnText(keys.handle, 0, key)) {
                return Damaged("a file of note " + std::to_string(noteId) + " has no name");
            }
            if (listed.count(key) == 0) {
                stale.push_back(key);
            }
        }
        if (rc != SQLITE_DONE) {
            return Fail("save attachments");
        }
        for (const std::string& key : stale) {
            sqlite3_reset(drop.handle);
            sqlite3_bind_int64(drop.handle, 1, noteId);
            BindText(drop.handle, 2, key);
            if (sqlite3_step(drop.handle) != SQLITE_DONE) {
                return Fail("save attachments");
            }
        }
    }
    note.noteId = noteId;
    note.deleted = false;
    note.newObjects.clear();
    // What was just written becomes the origin, so saving the same note again finds no conflict
    // with itself. The new objects are cleared above because they are in the file now.
    note.origin = QzNoteOrigin{true, note.noteClass, note.modified, std::move(packed)};
    return 0;
}

// Leaves a stub behind instead of removing the row, so FindNote can report the unid as deleted and
// an old copy cannot bring the note back. An id without a row changes nothing and still gives 0.
QzStatus QzStore::DeleteNote(DWORD noteId) {
    if (m_access != nullptr) {
        QzNoteData stored;
        const QzStatus found = LoadStored(noteId, stored);
        const QzStatus permitted = found == 0 ? m_access->CheckDelete(stored) : 0;
        if (permitted != 0) {
            return permitted;
        }
    }
    Changing();
    QzStatus status = Exec("BEGIN IMMEDIATE");
    if (status != 0) {
        return status;
    }
    // The items column is NOT NULL, hence the empty blob. The last statement takes the note out of
    // its folders and, if it is a folder itself, drops its member list; the members are not
    // deleted.
    const char* const statements[] = {
        "UPDATE notes SET deleted=1, items=x'', parent=NULL WHERE note_id=?1",
        "DELETE FROM objects WHERE note_id=?1",
        "DELETE FROM folder_members WHERE note_id=?1 OR folder_id=?1",
    };
    for (const char* sql : statements) {
        Statement step;
        if (Prepare(step.handle, sql) != 0) {
            return Fail("delete note");
        }
        sqlite3_bind_int64(step.handle, 1, noteId);
        if (sqlite3_step(step.handle) != SQLITE_DONE) {
            return Fail("delete note");
        }
    }
    return Exec("COMMIT");
}

// Visits the live notes of the given classes in order of id until the callback returns false. The
// notes come without an origin. The statement is kept and reused, so the callback must not start
// another such scan on this store.
QzStatus QzStore::ForEachNote(WORD classMask, const std::function<bool(QzNoteData&)>& callback) {
    // Design notes alone are read through their index (a file opened for
    // reading only before it had one reads them all the same).
    const bool design = (classMask & QZ_NOTE_CLASS_DOCUMENT) == 0;
    // A reference, so that Prepare fills the member and later calls find the statement ready.
    sqlite3_stmt*& scan = design ? m_scanDesign : m_scanNotes;
    if (scan == nullptr) {
        const std::string sql = std::string("SELECT note_id, unid, class, created, modified, "
                                            "author, deleted, items FROM notes WHERE ") +
                                (design ? kDesignNotesSql : "deleted=0") +
                                " AND (class & ?1) != 0 ORDER BY note_id";
        QzStatus status = Prepare(scan, sql.c_str());
        if (status != 0) {
            return status;
        }
    }
    sqlite3_reset(scan);
    sqlite3_bind_int(scan, 1, classMask);
    return ForEachRow(scan, callback, false);
}

// Leaves in `ids` a query that narrows the scan, or nothing when all notes have to be read. One
// choice is used, the first that the indexes can serve; the others are not applied, and the found
// notes may also fail the one used, so the receiver has to test them.
QzStatus QzStore::CandidateIds(const std::vector<QzItemTextChoice>& choices, int firstText,
                               std::string& ids, std::vector<const std::string*>& texts) {
    ids.clear();
    texts.clear();
    // Another connection may have finished an upgrade since.
    if (!m_indexedTexts && !choices.empty()) {
        const QzStatus status = ReadFormat();
        if (status != 0) {
            return status;
        }
    }
    bool indexed = false;
    // CandidateIdsSql may give up after having added some terms, so both results are cleared
    // before each try and once more if none succeeds.
    for (std::size_t c = 0; m_indexedTexts && !indexed && c < choices.size(); ++c) {
        ids.clear();
        texts.clear();
        indexed = CandidateIdsSql(choices[c], firstText, ids, texts);
    }
    if (!indexed) {
        ids.clear();
        texts.clear();
    }
    return 0;
}

// ForEachNote with fewer rows to read: the notes visited may be more than those that meet the
// choices, so the callback still has to test each one. Without a usable index it scans the classes
// in full.
QzStatus QzStore::ForEachCandidate(WORD classMask, const std::vector<QzItemTextChoice>& choices,
                                   const std::function<bool(QzNoteData&)>& callback) {
    std::string ids;
    std::vector<const std::string*> texts;
    const QzStatus status = CandidateIds(choices, 2, ids, texts);
    if (status != 0) {
        return status;
    }
    if (ids.empty()) {
        return ForEachNote(classMask, callback);
    }
    Statement query;
    const std::string sql = "SELECT note_id, unid, class, created, modified, author, deleted, "
                            "items FROM notes WHERE note_id IN (" +
                            ids + ") AND deleted=0 AND (class & ?1) != 0 ORDER BY note_id";
    if (Prepare(query.handle, sql.c_str()) != 0) {
        return Fail("find notes");
    }
    sqlite3_bind_int(query.handle, 1, classMask);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Parameter 1 is the class mask, so the first text is parameter 2, as CandidateIds was
        // told above.
        BindText(query.handle, static_cast<int>(i) + 2, *texts[i]);
    }
    return ForEachRow(query.handle, callback, false);
}

// Both ends belong to the range: 10 to 12 visits 10, 11 and 12. Unlike the scans by class, it
// hands out notes with their origin, so they can be saved with a check for conflicts.
QzStatus QzStore::ForEachNoteInRange(DWORD first, DWORD last,
                                     const std::function<bool(QzNoteData&)>& callback) {
    if (m_rangeNotes == nullptr) {
        QzStatus status =
            Prepare(m_rangeNotes, "SELECT note_id, unid, class, created, modified, author, "
                                  "deleted, items FROM notes WHERE note_id BETWEEN ?1 AND ?2 "
                                  "AND deleted=0 ORDER BY note_id");
        if (status != 0) {
            return status;
        }
    }
    sqlite3_reset(m_rangeNotes);
    sqlite3_bind_int64(m_rangeNotes, 1, first);
    sqlite3_bind_int64(m_rangeNotes, 2, last);
    return ForEachRow(m_rangeNotes, callback, true);
}

QzStatus QzStore::ForEachRow(sqlite3_stmt* query, const std::function<bool(QzNoteData&)>& callback,
                             bool withOrigin) {
    // Row and note are reused from one step to the next, so a callback that wants to keep a note
    // has to copy it or move it away.
    QzNoteRow row;
    QzNoteData note;
    int rc = 0;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        if (!ReadNoteRow(query, row, note, withOrigin)) {
            sqlite3_reset(query);
            return QzFail(QZ_ERR_STORAGE, "note " + std::to_string(note.noteId) + " is damaged");
        }
        if (Readable(note) && !callback(note)) {
            break;
        }
    }
    // After an early stop by the callback rc is still SQLITE_ROW, which is no failure.
    bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    // Ends the read and leaves a cached statement ready for the next call, whether the scan ran to
    // its end or not.
    sqlite3_reset(query);
    return failed ? Fail("scan notes") : 0;
}

// The callback must not save through this store: SQLite has no nested transactions, so the BEGIN
// of the save would fail and roll this one back. Notes are visited in the order of noteIds.
QzStatus QzStore::ForEachNoteOf(const std::vector<DWORD>& noteIds,
                                const std::function<bool(std::size_t, QzNoteData&)>& callback) {
    // One read transaction for all of them.
    QzStatus status = Exec("BEGIN");
    if (status != 0) {
        return status;
    }
    // Each note is read into the storage the callback left, as a scan does.
    QzNoteRow row;
    QzNoteData note;
    for (std::size_t i = 0; i < noteIds.size(); ++i) {
        status = ReadStored(noteIds[i], row, note);
        // Missing, deleted and unreadable notes are passed over. `i` is the place in noteIds, so
        // the callback sees gaps there: if the second of three is deleted, it gets 0 and 2.
        if (status == QZ_ERR_CANNOT_OPEN || status == QZ_ERR_NOTE_NOT_FOUND) {
            continue;
        }
        if (status != 0) {
            return Abandon(status);
        }
        if (!Readable(note)) {
            continue;
        }
        if (!callback(i, note)) {
            break;
        }
    }
    // Nothing was written; the commit ends the read transaction, also after an early stop.
    return Exec("COMMIT");
}

// Hands out rows without unpacking them into notes. The range leaves out `after` and takes in
// `last`, so neighbouring pieces such as 0 to 1000 and 1000 to 2000 share no note. A row is good
// only during the callback.
QzStatus QzStore::ScanNotes(WORD classMask, const std::vector<QzItemTextChoice>& choices,
                            DWORD after, DWORD last,
                            const std::function<bool(const QzNoteRow&)>& callback) {
    constexpr const char* kColumns = "SELECT note_id, unid, class, created, modified, author, "
                                     "deleted, items FROM notes WHERE ";
    constexpr const char* kRange =
        "note_id > ?2 AND note_id <= ?3 AND deleted=0 AND (class & ?1) != 0 ORDER BY note_id";
    std::string ids;
    std::vector<const std::string*> texts;
    QzStatus status = CandidateIds(choices, 4, ids, texts);
    if (status != 0) {
        return status;
    }
    // The candidates' query is made per call; the scan of every note, the
    // common case, is kept.
    Statement candidates;
    sqlite3_stmt* query = m_scanRows;
    if (!ids.empty()) {
        const std::string sql = std::string(kColumns) + "note_id IN (" + ids + ") AND " + kRange;
        if (Prepare(candidates.handle, sql.c_str()) != 0) {
            return Fail("find notes");
        }
        query = candidates.handle;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Parameters 1 to 3 are the class mask and the range, so the texts start at 4.
            BindText(query, static_cast<int>(i) + 4, *texts[i]);
        }
    } else if (query == nullptr) {
        status = Prepare(m_scanRows, (std::string(kColumns) + kRange).c_str());
        if (status != 0) {
            return status;
        }
        query = m_scanRows;
    }
    sqlite3_reset(query);
    sqlite3_bind_int(query, 1, classMask);
    sqlite3_bind_int64(query, 2, after);
    sqlite3_bind_int64(query, 3, last);
    QzNoteRow row;
    QzNoteData access; // what the access decides on
    int rc = 0;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        if (!ReadRow(query, row)) {
            sqlite3_reset(query);
            return QzFail(QZ_ERR_STORAGE, "note " + std::to_string(row.noteId) + " is damaged");
        }
        // The access object decides on a note, not a row, so rows are unpacked here when there is
        // one. Without it this cost is saved.
        if (m_access != nullptr) {
            row.Unpack(access, false);
            if (!Readable(access)) {
                continue;
            }
        }
        if (!callback(row)) {
            break;
        }
    }
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    sqlite3_reset(query);
    return failed ? Fail("scan notes") : 0;
}

// An upper end for ScanNotes. Deleted notes count, as their rows remain; for an empty table max
// gives NULL, which reads as 0.
QzStatus QzStore::GetLastNoteId(DWORD& noteId) {
    noteId = 0;
    Statement query;
    if (Prepare(query.handle, "SELECT max(note_id) FROM notes") != 0 ||
        sqlite3_step(query.handle) != SQLITE_ROW) {
        return Fail("read the last note id");
    }
    noteId = static_cast<DWORD>(sqlite3_column_int64(query.handle, 0));
    return 0;
}

QzStatus QzStore::GetParents(std::vector<QzUniversalID>& parents) {
    parents.clear();
    Statement query;
    // Deleting a note clears its parent: the index alone answers.
    if (Prepare(query.handle, "SELECT DISTINCT parent FROM notes WHERE parent IS NOT NULL") != 0) {
        return Fail("read parents");
    }
    int rc = 0;
    while ((rc = sqlite3_step(query.handle)) == SQLITE_ROW) {
        // A stored parent that is not 16 bytes long cannot be a universal id and is left out.
        if (sqlite3_column_bytes(query.handle, 0) == 16) {
            parents.push_back(QzUniversalID::FromBytes(
                static_cast<const BYTE*>(sqlite3_column_blob(query.handle, 0))));
        }
    }
    return rc == SQLITE_DONE ? 0 : Fail("read parents");
}

// Equal stamps mean that nothing was committed between the two calls, so a caller can keep what it
// has read. A new stamp is drawn when the store has none or when SQLite's data version differs
// from the one last seen.
QzStatus QzStore::GetChangeStamp(std::uint64_t& stamp) {
    // The data version tells of other connections' commits only; this
    // store's own writes clear m_stamp (Changing).
    if (m_dataVersion == nullptr) {
        QzStatus status = Prepare(m_dataVersion, "PRAGMA data_version");
        if (status != 0) {
            return status;
        }
    }
    int rc = sqlite3_step(m_dataVersion);
    const std::int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(m_dataVersion, 0) : 0;
    sqlite3_reset(m_dataVersion);
    if (rc != SQLITE_ROW) {
        return Fail("read data version");
    }
    if (m_stamp == 0 || version != m_seenDataVersion) {
        m_seenDataVersion = version;
        m_stamp = NextStamp();
    }
    stamp = m_stamp;
    return 0;
}

// Does not ask SQLite, so a commit by another connection alone does not bring a new stamp here,
// unlike in GetChangeStamp.
std::uint64_t QzStore::GetWriteStamp() {
    if (m_writeStamp == 0) {
        m_writeStamp = NextStamp();
    }
    return m_writeStamp;
}

// Finds direct responses only, through the parent column that WriteNote fills. Access is checked
// after the query has been read to its end, since that loads each note with another statement.
QzStatus QzStore::FindResponses(const QzUniversalID& parent, std::vector<DWORD>& noteIds) {
    Statement query;
    if (Prepare(query.handle,
                "SELECT note_id FROM notes WHERE parent=?1 AND deleted=0 ORDER BY note_id") != 0) {
        return Fail("find responses");
    }
    BindBlob(query.handle, 1, UnidBytes(parent));
    const QzStatus status = CollectIds(query.handle, noteIds, "find responses");
    return status == 0 ? KeepReadable(noteIds) : status;
}

// The ids are gathered aside, so noteIds keeps its old contents when the query fails halfway.
QzStatus QzStore::CollectIds(sqlite3_stmt* query, std::vector<DWORD>& noteIds, const char* what) {
    std::vector<DWORD> found;
    int rc = 0;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        found.push_back(static_cast<DWORD>(sqlite3_column_int64(query, 0)));
    }
    if (rc != SQLITE_DONE) {
        return Fail(what);
    }
    noteIds = std::move(found);
    return 0;
}

// A file is as readable as its note, so with an access object the note is loaded first and its
// status is passed on. Without one, the files of a deleted note are simply not found, because
// DeleteNote removes them.
QzStatus QzStore::LoadObject(DWORD noteId, const std::string& name, std::string& data) {
    if (m_access != nullptr) {
        QzNoteData note;
        const QzStatus readable = LoadNote(noteId, note);
        if (readable != 0) {
            return readable;
        }
    }
    Statement query;
    if (Prepare(query.handle, "SELECT data FROM objects WHERE note_id=?1 AND name_key=?2") != 0) {
        return Fail("load attachment");
    }
    sqlite3_bind_int64(query.handle, 1, noteId);
    // The same key as in WriteNote, so the name is matched as it was when the file was stored.
    BindText(query.handle, 2, QzNameKey(name));
    int rc = sqlite3_step(query.handle);
    if (rc == SQLITE_DONE) {
        return QZ_ERR_ATTACHMENT_NOT_FOUND;
    }
    if (rc != SQLITE_ROW) {
        return Fail("load attachment");
    }
    data = ColumnBytes(query.handle, 0);
    return 0;
}

QzStatus QzStore::AddFolderMember(DWORD folderId, DWORD noteId) {
    if (m_access != nullptr) {
        // Filing is part of making a document: the same right. (A page whose
        // readers leave out the author who just made it is still filed.)
        const QzStatus permitted = m_access->CheckCreate(QZ_NOTE_CLASS_DOCUMENT);
        if (permitted != 0) {
            return permitted;
        }
    }
    Changing();
    Statement put;
    // MAX without GROUP BY gives a row even for an empty folder, so the first member gets 0 + 1 =
    // 1, and after a highest seq of 5 the next gets 6. A note already in the folder is ignored and
    // keeps its place. As a single statement it needs no transaction of its own.
    if (Prepare(put.handle, "INSERT OR IGNORE INTO folder_members(folder_id, note_id, seq) "
                            "SELECT ?1, ?2, COALESCE(MAX(seq), 0) + 1 FROM folder_members "
                            "WHERE folder_id=?1") != 0) {
        return Fail("add folder member");
    }
    sqlite3_bind_int64(put.handle, 1, folderId);
    sqlite3_bind_int64(put.handle, 2, noteId);
    if (sqlite3_step(put.handle) != SQLITE_DONE) {
        return Fail("add folder member");
    }
    return 0;
}

// Gives the members in the order they were added. With an access object the unreadable ones are
// left out, so the list may be shorter than the folder.
QzStatus QzStore::GetFolderMembers(DWORD folderId, std::vector<DWORD>& noteIds) {
    Statement query;
    if (Prepare(query.handle,
                "SELECT note_id FROM folder_members WHERE folder_id=?1 ORDER BY seq") != 0) {
        return Fail("read folder members");
    }
    sqlite3_bind_int64(query.handle, 1, folderId);
    const QzStatus status = CollectIds(query.handle, noteIds, "read folder members");
    return status == 0 ? KeepReadable(noteIds) : status;
}

QzStatus QzStore::GetAcl(std::vector<QzAclEntryData>& entries, std::vector<std::string>& roles) {
    Statement query;
    Statement roleQuery;
    if (Prepare(query.handle, "SELECT name, user_type, access_level, rights, roles FROM "
                              "acl_entries ORDER BY seq") != 0 ||
        Prepare(roleQuery.handle, "SELECT name FROM acl_roles ORDER BY seq") != 0) {
        return Fail("read access list");
    }
    // Both lists are built aside and handed over together, so a failure in the roles does not
    // leave the caller with new entries and old roles.
    std::vector<QzAclEntryData> readEntries;
    int rc = 0;
    while ((rc = sqlite3_step(query.handle)) == SQLITE_ROW) {
        QzAclEntryData entry;
        // The roles of this one entry, stored as lines in one column; inside the loop the name
        // hides the parameter.
        std::string roles;
        if (!ColumnText(query.handle, 0, entry.name) || !ColumnText(query.handle, 4, roles)) {
            return Damaged("an entry of the access list has no name or no roles");
        }
        entry.userType = static_cast<WORD>(sqlite3_column_int(query.handle, 1));
        entry.accessLevel = static_cast<WORD>(sqlite3_column_int(query.handle, 2));
        entry.rights = static_cast<DWORD>(sqlite3_column_int64(query.handle, 3));
        entry.roles = SplitLines(roles);
        readEntries.push_back(std::move(entry));
    }
    if (rc != SQLITE_DONE) {
        return Fail("read access list");
    }
    std::vector<std::string> readRoles;
    while ((rc = sqlite3_step(roleQuery.handle)) == SQLITE_ROW) {
        readRoles.emplace_back();
        if (!ColumnText(roleQuery.handle, 0, readRoles.back())) {
            return Damaged("a role of the access list has no name");
        }
    }
    if (rc != SQLITE_DONE) {
        return Fail("read access list");
    }
    entries = std::move(readEntries);
    roles = std::move(readRoles);
    return 0;
}

// Replaces the whole list in one transaction, so readers see the old list or the new one. Entries
// that differ only in the case of their names break the table's UNIQUE rule; the insert then fails
// and the old list stays.
QzStatus QzStore::SetAcl(const std::vector<QzAclEntryData>& entries,
                         const std::vector<std::string>& roles) {
    for (const QzAclEntryData& entry : entries) {
        // The limits allow user types 0 to 5 and access levels 0 to 6.
        if (entry.name.empty() || entry.userType > 5 || entry.accessLevel > 6) {
            return QZ_ERR_INVALID_ARG;
        }
        for (const std::string& role : entry.roles) {
            // The roles of an entry are stored joined by line breaks. A break inside a name would
            // come back as two roles, and a single empty name as none.
            if (role.empty() || role.find('\n') != std::string::npos) {
                return QZ_ERR_INVALID_ARG;
            }
        }
    }
    Changing();
    QzStatus status = Exec("BEGIN IMMEDIATE");
    if (status == 0) {
        status = Exec("DELETE FROM acl_entries; DELETE FROM acl_roles");
    }
    if (status != 0) {
        return status;
    }
    Statement putEntry;
    Statement putRole;
    if (Prepare(putEntry.handle, "INSERT INTO acl_entries(name, user_type, access_level, rights, "
                                 "roles) VALUES(?1, ?2, ?3, ?4, ?5)") != 0 ||
        Prepare(putRole.handle, "INSERT INTO acl_roles(name) VALUES(?1)") != 0) {
        return Fail("write access list");
    }
    // The tables were emptied, so SQLite numbers the rows from 1 in this order, and GetAcl returns
    // them in the same order by seq.
    for (const QzAclEntryData& entry : entries) {
        sqlite3_reset(putEntry.handle);
        BindText(putEntry.handle, 1, entry.name);
        sqlite3_bind_int(putEntry.handle, 2, entry.userType);
        sqlite3_bind_int(putEntry.handle, 3, entry.accessLevel);
        sqlite3_bind_int64(putEntry.handle, 4, entry.rights);
        BindText(putEntry.handle, 5, JoinLines(entry.roles));
        if (sqlite3_step(putEntry.handle) != SQLITE_DONE) {
            return Fail("write access list");
        }
    }
    for (const std::string& role : roles) {
        sqlite3_reset(putRole.handle);
        BindText(putRole.handle, 1, role);
        if (sqlite3_step(putRole.handle) != SQLITE_DONE) {
            return Fail("write access list");
        }
    }
    return Exec("COMMIT");
}

// A store without an access object lets each note be read.
bool QzStore::Readable(const QzNoteData& note) const {
    return m_access == nullptr || m_access->MayRead(note);
}

// Asks for the right to create or to change, depending on what the save will do. It reads the
// stored note itself and runs before the write transaction.
QzStatus QzStore::PermitSave(const QzNoteData& note) {
    if (m_access == nullptr) {
        return 0;
    }
    QzNoteData stored;
    // An id that has no row counts as new, because WriteNote would insert the note under that id.
    const QzStatus status =
        note.noteId == 0 ? QZ_ERR_NOTE_NOT_FOUND : LoadStored(note.noteId, stored);
    if (status == QZ_ERR_NOTE_NOT_FOUND) {
        return m_access->CheckCreate(note.noteClass);
    }
    if (status == QZ_ERR_CANNOT_OPEN) {
        return 0; // deleted: the write itself refuses it
    }
    // Judged by the note as stored, not by the caller's copy, so edits in that copy do not count
    // towards the right to make them.
    return status == 0 ? m_access->CheckChange(stored) : status;
}

// Loads each note in full, as access depends on its contents; without an access object the list is
// returned untouched at no cost. Unreadable, deleted and missing notes drop out, and the order of
// the rest is kept.
QzStatus QzStore::KeepReadable(std::vector<DWORD>& noteIds) {
    if (m_access == nullptr) {
        return 0;
    }
    std::vector<DWORD> kept;
    for (DWORD noteId : noteIds) {
        QzNoteData note;
        const QzStatus status = LoadNote(noteId, note);
        if (status == 0) {
            kept.push_back(noteId);
        } else if (status != QZ_ERR_CANNOT_OPEN && status != QZ_ERR_NOTE_NOT_FOUND) {
            // A real failure ends the check and leaves noteIds as it was, so a caller does not
            // take a shortened list for the answer.
            return status;
        }
    }
    noteIds = std::move(kept);
    return 0;
}

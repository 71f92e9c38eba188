#include "QzNote.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>

#include "CharacterSet.h"
#include "QzAttachmentArray.h"
#include "QzClock.h"
#include "QzDatabase.h"
#include "QzDatabaseBody.h"
#include "QzDocumentArray.h"
#include "QzItem.h"
#include "QzItemCodec.h"
#include "QzItemNames.h"
#include "QzNoteBody.h"
#include "QzNoteReadAhead.h"
#include "QzRichText.h"

namespace {

// Length limit in bytes for item names and attachment names alike: 255 passes, 256 is refused.
constexpr std::size_t kMaxItemName = 255;

const BYTE* Data(const std::string& bytes) {
    return reinterpret_cast<const BYTE*>(bytes.data());
}

// Takes the first reference in "$REF". A missing item, one that does not decode and an empty list
// all give QZ_ERR_NOTE_NOT_FOUND, with `parent` unchanged; IsResponse relies on this to mean "no
// parent".
QzStatus ParentId(const QzNoteData& note, QzUniversalID& parent) {
    const QzNoteItem* ref = note.GetItem("$REF");
    std::vector<QzUniversalID> ids;
    if (ref == nullptr ||
        QzItemCodec::DecodeNoteRefs(ref->type, Data(ref->value), ref->value.size(), ids) != 0 ||
        ids.empty()) {
        return QZ_ERR_NOTE_NOT_FOUND;
    }
    parent = ids[0];
    return 0;
}

// Converts to hundredths of a second and cuts off the rest: 12 s and 345678901 ns become 1200 + 34
// = 1234.
QzTimeDate FileTime(const struct timespec& time) {
    std::int64_t hundredths =
        static_cast<std::int64_t>(time.tv_sec) * 100 + time.tv_nsec / 10000000;
    return QzDatetime::FromUtcHundredths(hundredths).GetTimeDate();
}

// Both separators count, so "/tmp/a\b.txt" gives "b.txt"; a path without one comes back whole.
std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Returns the bare status, so that callers can combine it with their own checks before QzResult is
// applied.
QzStatus QzNote::CheckOpen() const {
    if (m_body == nullptr) {
        return QZ_ERR_EMPTY_OBJECT;
    }
    return m_body->open ? 0 : QZ_ERR_DOC_NOT_OPEN;
}

QzStatus QzNote::Open(DWORD /*option*/) {
    if (m_body == nullptr) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    // An open note is not loaded again, as that would overwrite changes that have not been saved.
    if (m_body->open) {
        return 0;
    }
    QzStore* store = m_body->database ? m_body->database->GetStore() : nullptr;
    if (store == nullptr) {
        return QzResult(QZ_ERR_DB_NOT_OPEN);
    }
    // Note id 0 marks a note that was never saved. After Close its items are gone and the store
    // has nothing to load, so it cannot be reopened.
    if (m_body->note.noteId == 0 || m_body->note.deleted) {
        return QzResult(QZ_ERR_CANNOT_OPEN);
    }
    QzNoteData loaded;
    // Notes from a search load through the read-ahead they share, by their position in the
    // results; others go straight to the store. Either way the data lands in `loaded`, so a failed
    // load leaves the note's header intact.
    QzStatus status = m_body->readAhead ? m_body->readAhead->Load(*store, m_body->readAheadIndex,
                                                                  m_body->note.noteId, loaded)
                                        : store->LoadNote(m_body->note.noteId, loaded);
    if (status == QZ_ERR_NOTE_NOT_FOUND) {
        status = QZ_ERR_CANNOT_OPEN;
    }
    if (status == QZ_ERR_CANNOT_OPEN) {
        // Remembers a deletion found while loading, so that the next Open stops at the check
        // above.
        m_body->note.deleted = loaded.deleted;
    }
    if (status == 0) {
        m_body->note = std::move(loaded);
        m_body->open = true;
    }
    return QzResult(status);
}

QzStatus QzNote::Close() {
    if (m_body != nullptr) {
        m_body->open = false;
        if (m_body->readAhead) {
            m_body->readAhead->Recycle(m_body->note);
        }
        m_body->note.ReleaseItems();
    }
    return 0;
}

bool QzNote::IsOpen() const {
    return m_body != nullptr && m_body->open;
}

QzStatus QzNote::Save(DWORD flags) {
    QzStatus status = CheckOpen();
    QzStore* store = status == 0 ? m_body->database->GetStore() : nullptr;
    if (status == 0 && store == nullptr) {
        status = QZ_ERR_DB_NOT_OPEN;
    }
    if (status == 0) {
        QzTimeDate before = m_body->note.modified;
        m_body->note.modified = QzDatetime::Now().GetTimeDate();
        status = store->SaveNote(m_body->note, (flags & QZ_SAVE_CHECK_CONFLICT) == 0);
        if (status != 0) {
            m_body->note.modified = before;
        }
    }
    return QzResult(status);
}

DWORD QzNote::GetNoteID() const {
    return m_body != nullptr ? m_body->note.noteId : 0;
}

WORD QzNote::GetNoteClass() const {
    return m_body != nullptr ? m_body->note.noteClass : 0;
}

QzStatus QzNote::GetUniversalID(QzUniversalID* unid) const {
    QzStatus status = unid == nullptr     ? QZ_ERR_INVALID_ARG
                      : m_body == nullptr ? QZ_ERR_EMPTY_OBJECT
                                          : 0;
    if (status == 0) {
        *unid = m_body->note.unid;
    }
    return QzResult(status);
}

QzDatetime QzNote::GetCreated() const {
    return m_body != nullptr ? QzDatetime(m_body->note.created) : QzDatetime();
}

QzDatetime QzNote::GetLastModified() const {
    return m_body != nullptr ? QzDatetime(m_body->note.modified) : QzDatetime();
}

DWORD QzNote::GetSize() const {
    return m_body != nullptr ? m_body->note.GetSize() : 0;
}

std::string QzNote::GetAuthor() const {
    return m_body != nullptr ? m_body->note.author : "";
}

QzDatabase QzNote::GetParentDatabase() const {
    return m_body != nullptr ? QzDatabase(m_body->database) : QzDatabase();
}

// False also covers a closed note and a null name, so it does not prove that the item is absent
// from the stored note.
bool QzNote::HasItem(const char* name) const {
    return IsOpen() && name != nullptr && m_body->note.FindItem(name) >= 0;
}

QzStatus QzNote::GetItem(const char* name, QzItem* item) const {
    return GetItem(name, QZ_ITEM_POSITION_ANY, item);
}

QzStatus QzNote::GetItemValue(const char* name, QzText* value) const {
    return GetItemValue(name, QZ_ITEM_POSITION_ANY, value);
}

QzStatus QzNote::GetItemValue(const char* name, QzNumbers* value) const {
    return GetItemValue(name, QZ_ITEM_POSITION_ANY, value);
}

QzStatus QzNote::GetItemValue(const char* name, QzDatetimes* value) const {
    return GetItemValue(name, QZ_ITEM_POSITION_ANY, value);
}

QzStatus QzNote::GetItemValue(const char* name, QzRichText* value) const {
    QzStatus status = name == nullptr || value == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    std::vector<QzNoteItem> items;
    if (status == 0) {
        // Rich text can be spread over several items of one name, so all are collected in note
        // order. Each search resumes one past the last hit: found at 2, continue from 3;
        // restarting at 2 would never end.
        for (int at = m_body->note.FindItem(name); at >= 0;
             at = m_body->note.FindItem(name, static_cast<std::size_t>(at) + 1)) {
            items.push_back(m_body->note.items[static_cast<std::size_t>(at)]);
        }
        status = items.empty() ? QZ_ERR_ITEM_NOT_FOUND : 0;
    }
    if (status == 0) {
        *value = QzRichText(std::move(items));
    }
    return QzResult(status);
}

QzStatus QzNote::FindItems(const QzItemNames& names, std::vector<int>& positions) const {
    positions.assign(names.GetCount(), -1);
    const QzStatus status = CheckOpen();
    if (status != 0) {
        return QzResult(status);
    }
    std::size_t left = names.GetCount();
    int at = 0;
    for (const QzNoteItem& item : m_body->note.items) {
        const int name = names.Find(item.name);
        if (name >= 0 && positions[static_cast<std::size_t>(name)] < 0) {
            positions[static_cast<std::size_t>(name)] = at;
            if (--left == 0) {
                break;
            }
        }
        ++at;
    }
    return 0;
}

QzStatus QzNote::GetItem(const char* name, int position, QzItem* item) const {
    QzStatus status = name == nullptr || item == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    const QzNoteItem* found = status == 0 ? ItemAt(name, position) : nullptr;
    if (status == 0 && found == nullptr) {
        status = QZ_ERR_ITEM_NOT_FOUND;
    }
    if (status == 0) {
        *item = QzItem(m_body, found->name, found->type, found->flags, found->value);
    }
    return QzResult(status);
}

QzStatus QzNote::GetItemValue(const char* name, int position, QzText* value) const {
    return ReadValue(name, position, value, &QzItemCodec::DecodeText);
}

QzStatus QzNote::GetItemValue(const char* name, int position, QzNumbers* value) const {
    return ReadValue(name, position, value, &QzItemCodec::DecodeNumbers);
}

QzStatus QzNote::GetItemValue(const char* name, int position, QzDatetimes* value) const {
    return ReadValue(name, position, value, &QzItemCodec::DecodeDatetimes);
}

const QzNoteItem* QzNote::ItemAt(const char* name, int position) const {
    const std::vector<QzNoteItem>& items = m_body->note.items;
    if (position == -1) {
        return nullptr;
    }
    if (position >= 0 && static_cast<std::size_t>(position) < items.size() &&
        QzNameEquals(items[static_cast<std::size_t>(position)].name, name)) {
        return &items[static_cast<std::size_t>(position)];
    }
    return m_body->note.GetItem(name);
}

template <typename Value>
QzStatus QzNote::ReadValue(const char* name, int position, Value* value,
                           QzStatus (*decode)(WORD, const BYTE*, std::size_t, Value&)) const {
    QzStatus status = name == nullptr || value == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    const QzNoteItem* found = status == 0 ? ItemAt(name, position) : nullptr;
    if (status == 0) {
        status = found == nullptr
                     ? QZ_ERR_ITEM_NOT_FOUND
                     : decode(found->type, Data(found->value), found->value.size(), *value);
    }
    return QzResult(status);
}

// The single place where items are added by name. Without QZ_ITEM_OPTION_REPLACE the item is
// appended even if the name exists, and GetItem keeps finding the earlier one. With it, all items
// of the name go first, and the new one still lands at the end.
QzStatus QzNote::PutItem(const char* name, WORD type, std::string value, DWORD flags, DWORD option,
                         QzItem* item) {
    QzStatus status = CheckOpen();
    if (status == 0 && (name == nullptr || *name == '\0' || std::strlen(name) > kMaxItemName)) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status != 0) {
        return QzResult(status);
    }
    // Removal waits until all checks have passed, so a refused call does not cost the note its old
    // value.
    if (option & QZ_ITEM_OPTION_REPLACE) {
        m_body->note.RemoveItems(name);
    }
    // Filled before `value` is moved into the note on the next statement; afterwards the string
    // would no longer hold the bytes.
    if (item != nullptr) {
        *item = QzItem(m_body, name, type, flags, value);
    }
    m_body->note.items.push_back({name, type, flags, std::move(value)});
    return 0;
}

// Encodes before PutItem runs, so a value that cannot be encoded never removes the item it was to
// replace. PutItem applies QzResult itself, hence only an encoding error is wrapped here.
template <typename Value>
QzStatus QzNote::WriteValue(const char* name, const Value& value,
                            QzStatus (*encode)(const Value&, WORD&, std::string&), DWORD flags,
                            DWORD option, QzItem* item) {
    WORD type = 0;
    std::string bytes;
    QzStatus status = encode(value, type, bytes);
    return status != 0 ? QzResult(status)
                       : PutItem(name, type, std::move(bytes), flags, option, item);
}

QzStatus QzNote::CreateItem(const char* name, const QzText& value, DWORD flags, DWORD option,
                            QzItem* item) {
    return WriteValue(name, value, &QzItemCodec::EncodeText, flags, option, item);
}

QzStatus QzNote::CreateItem(const char* name, const QzNumbers& value, DWORD flags, DWORD option,
                            QzItem* item) {
    return WriteValue(name, value, &QzItemCodec::EncodeNumbers, flags, option, item);
}

QzStatus QzNote::CreateItem(const char* name, const QzDatetimes& value, DWORD flags, DWORD option,
                            QzItem* item) {
    return WriteValue(name, value, &QzItemCodec::EncodeDatetimes, flags, option, item);
}

QzStatus QzNote::CreateItem(const char* name, WORD type, const void* data, DWORD length,
                            DWORD flags, DWORD option, QzItem* item) {
    if (data == nullptr && length != 0) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    // Null data with length 0 is allowed and creates an item with an empty value. The bytes are
    // stored as given, without checking them against `type`.
    std::string bytes(static_cast<const char*>(data), data != nullptr ? length : 0);
    return PutItem(name, type, std::move(bytes), flags, option, item);
}

QzStatus QzNote::DeleteItem(const char* name) {
    QzStatus status = name == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    // RemoveItems takes out every item of the name and returns how many there were; 0 means there
    // was nothing to delete.
    if (status == 0 && m_body->note.RemoveItems(name) == 0) {
        status = QZ_ERR_ITEM_NOT_FOUND;
    }
    return QzResult(status);
}

QzStatus QzNote::SetForm(const char* formName) {
    return CreateItem("Form", QzText(formName), QZ_ITEM_SUMMARY, QZ_ITEM_OPTION_REPLACE);
}

bool QzNote::IsResponse() const {
    QzUniversalID parent;
    return IsOpen() && ParentId(m_body->note, parent) == 0;
}

// Needs only the parent's universal id, so the parent may be closed or not yet saved. This note
// must be open. An earlier "$REF" is replaced, leaving one parent, and the link reaches the store
// with the next Save.
QzStatus QzNote::MakeResponse(const QzNote& parent) {
    QzStatus status = parent.IsEmpty() ? QZ_ERR_EMPTY_OBJECT : 0;
    std::string bytes;
    if (status == 0) {
        status = QzItemCodec::EncodeNoteRefs({parent.m_body->note.unid}, bytes);
    }
    if (status != 0) {
        return QzResult(status);
    }
    return PutItem("$REF", QZ_TYPE_NOTEREF_LIST, std::move(bytes), QZ_ITEM_SUMMARY,
                   QZ_ITEM_OPTION_REPLACE, nullptr);
}

QzStatus QzNote::GetParentDocument(QzDocument* parent) const {
    QzStatus status = parent == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    QzUniversalID parentId;
    if (status == 0) {
        status = ParentId(m_body->note, parentId);
    }
    if (status != 0) {
        return QzResult(status);
    }
    // A temporary QzDatabase on the same body reuses its lookup, so a deleted parent or a closed
    // database is reported there. The parent is returned unopened.
    QzDatabase database(m_body->database);
    return database.GetDocumentByUNID(parentId, parent);
}

// Works on a closed note too, as only its ids are used, but the database must be open. Results are
// gathered in `found` and assigned at the end, so an error halfway leaves the caller's array as it
// was.
QzStatus QzNote::GetAllResponses(QzDocumentArray* responses) const {
    QzStatus status = responses == nullptr ? QZ_ERR_INVALID_ARG
                      : m_body == nullptr  ? QZ_ERR_EMPTY_OBJECT
                                           : 0;
    QzStore* store = status == 0 ? m_body->database->GetStore() : nullptr;
    if (status == 0 && store == nullptr) {
        status = QZ_ERR_DB_NOT_OPEN;
    }
    if (status != 0) {
        return QzResult(status);
    }
    // Depth first, parents before children, with an explicit stack so that
    // long chains cannot exhaust the call stack; `seen` guards against loops.
    QzDocumentArray found;
    // Starting with this note's own id keeps it out of its own responses when references form a
    // loop.
    std::set<DWORD> seen{m_body->note.noteId};
    std::vector<DWORD> stack;
    auto pushChildren = [&](const QzUniversalID& unid) {
        std::vector<DWORD> ids;
        QzStatus result = store->FindResponses(unid, ids);
        // Pushed in reverse because the stack is popped from the back. For children 5 and 9 it
        // holds 9, 5: 5 comes out first, its own responses go on top, and 9 follows after that
        // whole branch.
        stack.insert(stack.end(), ids.rbegin(), ids.rend());
        return result;
    };
    status = pushChildren(m_body->note.unid);
    while (status == 0 && !stack.empty()) {
        DWORD id = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second) {
            continue;
        }
        QzNoteData child;
        status = store->LoadNote(id, child);
        if (status != 0) {
            break;
        }
        QzUniversalID childId = child.unid;
        auto body = std::make_shared<QzNoteBody>();
        body->database = m_body->database;
        // Only the header is kept, so a large response tree does not hold the items of every note
        // in memory.
        body->note = child.Header();
        found.Append(QzDocument(std::move(body)));
        status = pushChildren(childId);
    }
    if (status == 0) {
        *responses = found;
    }
    return QzResult(status);
}

bool QzNote::HasAttachments() const {
    if (!IsOpen()) {
        return false;
    }
    for (const QzNoteItem& item : m_body->note.items) {
        if (item.type == QZ_TYPE_OBJECT) {
            return true;
        }
    }
    return false;
}

QzStatus QzNote::GetAttachments(QzAttachmentArray* attachments) const {
    QzStatus status = attachments == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status != 0) {
        return QzResult(status);
    }
    QzAttachmentArray found;
    for (const QzNoteItem& item : m_body->note.items) {
        QzObjectInfo info;
        // Object items that do not decode are skipped without an error. HasAttachments looks at
        // the type alone, so it can be true while this list is empty.
        if (item.type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(item.type, Data(item.value), item.value.size(), info) == 0) {
            found.Append(QzAttachment(m_body, info));
        }
    }
    *attachments = found;
    return 0;
}

QzStatus QzNote::GetAttachment(const char* name, QzAttachment* attachment) const {
    QzStatus status = name == nullptr || attachment == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    int at = status == 0 ? m_body->note.FindObjectItem(name) : -1;
    if (status == 0 && at < 0) {
        status = QZ_ERR_ATTACHMENT_NOT_FOUND;
    }
    if (status == 0) {
        const QzNoteItem& item = m_body->note.items[static_cast<std::size_t>(at)];
        QzObjectInfo info;
        QzItemCodec::DecodeObject(item.type, Data(item.value), item.value.size(), info);
        *attachment = QzAttachment(m_body, info);
    }
    return QzResult(status);
}

// Removes both the item and any bytes still waiting in newObjects; otherwise an attachment added
// and then deleted would leave its data behind in the note. The change is in memory until Save.
QzStatus QzNote::DeleteAttachment(const char* name) {
    QzStatus status = name == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    int at = status == 0 ? m_body->note.FindObjectItem(name) : -1;
    if (status == 0 && at < 0) {
        status = QZ_ERR_ATTACHMENT_NOT_FOUND;
    }
    if (status == 0) {
        m_body->note.items.erase(m_body->note.items.begin() + at);
        std::erase_if(m_body->note.newObjects, [name](const QzNoteObject& object) {
            return QzNameEquals(object.name, name);
        });
    }
    return QzResult(status);
}

QzStatus QzNote::CreateAttachment(const char* path, const char* name, int /*compress*/,
                                  QzAttachment* attachment) {
    QzStatus status = path == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    // The path is native; its name on disk is UTF-8.
    std::string disk;
    if (status == 0 && ConvertCp1252ToUtf8(path, disk) != TRUE) {
        status = QzFail(QZ_ERR_FILE_NOT_FOUND, path);
    }
    struct stat info {};
    if (status == 0 && (stat(disk.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
        status = QzFail(QZ_ERR_FILE_NOT_FOUND, path);
    }
    if (status == 0 && static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu) {
        status = QZ_ERR_INVALID_ARG; // sizes are 32-bit; refuse before reading it all
    }
    auto data = std::make_shared<std::string>();
    if (status == 0) {
        std::ifstream in(disk, std::ios::binary);
        data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            status = QzFail(QZ_ERR_FILE_IO, path);
        }
    }
    QzObjectInfo object;
    object.name = name != nullptr && *name != '\0' ? name : BaseName(path);
    if (status == 0 && (object.name.empty() || object.name.size() > kMaxItemName)) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status != 0) {
        return QzResult(status);
    }
    object.size = static_cast<DWORD>(data->size());
    object.created = FileTime(info.st_ctim);
    object.modified = FileTime(info.st_mtim);
    std::string bytes;
    QzItemCodec::EncodeObject(object, bytes);
    int existing = m_body->note.FindObjectItem(object.name);
    if (existing >= 0) {
        m_body->note.items.erase(m_body->note.items.begin() + existing);
    }
    std::erase_if(m_body->note.newObjects, [&object](const QzNoteObject& pending) {
        return QzNameEquals(pending.name, object.name);
    });
    m_body->note.items.push_back({"$FILE", QZ_TYPE_OBJECT, 0, bytes});
    m_body->note.newObjects.push_back({object.name, data});
    if (attachment != nullptr) {
        *attachment = QzAttachment(m_body, object);
    }
    return 0;
}

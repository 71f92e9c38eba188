#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QzDatetime.h"
#include "QzDatetimes.h"
#include "QzNumbers.h"
#include "QzStatus.h"
#include "QzText.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

class QzAttachment;
class QzAttachmentArray;
class QzDatabase;
class QzDocument;
class QzDocumentArray;
class QzItem;
class QzItemNames;
class QzRichText;
struct QzNoteBody;
struct QzNoteItem;

// Item creation options.
constexpr DWORD QZ_ITEM_OPTION_REPLACE = 0x20000; // replaces every item of the name
constexpr DWORD QZ_ITEM_OPTION_APPEND = 0x10000;  // adds without replacing

// A position that FindItems never gives: a read by position with it looks
// the name up as the reads by name do.
constexpr int QZ_ITEM_POSITION_ANY = -2;

// Save flags. Without QZ_SAVE_CHECK_CONFLICT a save writes the changes this
// handle made onto the note as stored at that moment (other writers' changes
// to other items stay); with it, a note another writer changed since it was
// opened gives QZ_ERR_CONFLICT and nothing is written.
constexpr DWORD QZ_SAVE_CHECK_CONFLICT = 0x0001;

// A note of a database: a document (class 1) or a design note (class 8).
// Copies share one in-memory note: Open loads it, item calls change it, Save
// writes it back, Close drops unsaved changes. A handle bound to no note is
// empty. Item look-ups ignore case and take the first item of a name.
// Status-returning calls obey the throw-all-errors switch.
class QzNote {
public:
    QzNote() = default;
    explicit QzNote(std::shared_ptr<QzNoteBody> body)
        : m_body(std::move(body)) {}

    // Open an open note: 0. 551 for a deleted note or one never saved.
    QzStatus Open(DWORD option = 0);
    QzStatus Close();
    bool IsOpen() const;
    bool IsEmpty() const { return m_body == nullptr; }
    // Writes the note (the first save assigns its id) and sets its
    // last-modified time; afterwards the note holds what is stored, other
    // writers' items included. A failed save leaves note and file as they were.
    QzStatus Save(DWORD flags = 0);

    DWORD GetNoteID() const;
    WORD GetNoteClass() const;
    QzStatus GetUniversalID(QzUniversalID* unid) const;
    QzDatetime GetCreated() const;
    QzDatetime GetLastModified() const;
    // Item value bytes plus attached file sizes.
    DWORD GetSize() const;
    std::string GetAuthor() const;
    QzDatabase GetParentDatabase() const;

    bool HasItem(const char* name) const;
    // QZ_ERR_ITEM_NOT_FOUND when the note has no item of that name;
    // QZ_ERR_WRONG_TYPE when the item holds another kind of value.
    QzStatus GetItem(const char* name, QzItem* item) const;
    QzStatus GetItemValue(const char* name, QzText* value) const;
    QzStatus GetItemValue(const char* name, QzNumbers* value) const;
    QzStatus GetItemValue(const char* name, QzDatetimes* value) const;
    // Every item of the name, in note order.
    QzStatus GetItemValue(const char* name, QzRichText* value) const;

    // The first item of every name of `names`, found in one walk over the
    // items: `positions[i]` the position of name i's first item, -1 when the
    // note has none. The positions hold until the note's items change.
    QzStatus FindItems(const QzItemNames& names, std::vector<int>& positions) const;
    // The reads above by a position FindItems gave for `name`: the item there
    // while it still has that name, no item for -1 (QZ_ERR_ITEM_NOT_FOUND);
    // any other position looks the name up.
    QzStatus GetItem(const char* name, int position, QzItem* item) const;
    QzStatus GetItemValue(const char* name, int position, QzText* value) const;
    QzStatus GetItemValue(const char* name, int position, QzNumbers* value) const;
    QzStatus GetItemValue(const char* name, int position, QzDatetimes* value) const;

    // Typed items; `option` QZ_ITEM_OPTION_REPLACE removes every item of the
    // name first, anything else adds one. QZ_ERR_INVALID_ARG for an empty
    // name, one over 255 bytes, or a value that does not fit its encoding.
    QzStatus CreateItem(const char* name, const QzText& value, DWORD flags, DWORD option,
                        QzItem* item = nullptr);
    QzStatus CreateItem(const char* name, const QzNumbers& value, DWORD flags, DWORD option,
                        QzItem* item = nullptr);
    QzStatus CreateItem(const char* name, const QzDatetimes& value, DWORD flags, DWORD option,
                        QzItem* item = nullptr);
    // An item of any type from its value bytes (without the type word).
    QzStatus CreateItem(const char* name, WORD type, const void* data, DWORD length, DWORD flags,
                        DWORD option, QzItem* item = nullptr);
    // Removes every item of the name; QZ_ERR_ITEM_NOT_FOUND when none.
    QzStatus DeleteItem(const char* name);
    // The text item "Form".
    QzStatus SetForm(const char* formName);

    // A response has a "$REF" item naming its parent.
    bool IsResponse() const;
    // Writes "$REF" with the parent's universal id; saved by the caller.
    QzStatus MakeResponse(const QzNote& parent);
    // The (unopened) parent; QZ_ERR_NOTE_NOT_FOUND when it is gone.
    QzStatus GetParentDocument(QzDocument* parent) const;
    // Every descendant, depth first, parents before their children.
    QzStatus GetAllResponses(QzDocumentArray* responses) const;

    bool HasAttachments() const;
    QzStatus GetAttachments(QzAttachmentArray* attachments) const;
    // QZ_ERR_ATTACHMENT_NOT_FOUND when there is none of that name.
    QzStatus GetAttachment(const char* name, QzAttachment* attachment) const;
    QzStatus DeleteAttachment(const char* name);
    // Copies the file at `path` (native; UTF-8 on disk) into the note under
    // `name` (the file's own name when empty), replacing one of that name;
    // saved by the caller.
    // QZ_ERR_FILE_NOT_FOUND / QZ_ERR_FILE_IO when it cannot be read.
    QzStatus CreateAttachment(const char* path, const char* name, int compress,
                              QzAttachment* attachment = nullptr);

    // The shared body, for the stand-in's own interfaces.
    const std::shared_ptr<QzNoteBody>& GetBody() const { return m_body; }

protected:
    // 0 when the note is open (QZ_ERR_EMPTY_OBJECT / QZ_ERR_DOC_NOT_OPEN else).
    QzStatus CheckOpen() const;
    // The item a read by `name` and `position` takes (see GetItem), or null;
    // the note must be open.
    const QzNoteItem* ItemAt(const char* name, int position) const;
    // That item decoded by `decode`.
    template <typename Value>
    QzStatus ReadValue(const char* name, int position, Value* value,
                       QzStatus (*decode)(WORD, const BYTE*, std::size_t, Value&)) const;
    // A new item of the name with the value encoded by `encode`.
    template <typename Value>
    QzStatus WriteValue(const char* name, const Value& value,
                        QzStatus (*encode)(const Value&, WORD&, std::string&), DWORD flags,
                        DWORD option, QzItem* item);
    QzStatus PutItem(const char* name, WORD type, std::string value, DWORD flags, DWORD option,
                     QzItem* item);

    std::shared_ptr<QzNoteBody> m_body;
};

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QzTimeDate.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

// Note classes.
constexpr WORD QZ_NOTE_CLASS_DOCUMENT = 1;
constexpr WORD QZ_NOTE_CLASS_VIEW = 8;

// Item flags, kept in the class library's form (summary 8, authors 0x20,
// names 0x40, readers 0x400; bits 0x1 and 0x2 as given). The procedural
// interface maps its own summary flag (4) to 8 and back.
constexpr DWORD QZ_ITEM_SUMMARY = 0x0008;
constexpr DWORD QZ_ITEM_AUTHORS = 0x0020;
constexpr DWORD QZ_ITEM_NAMES = 0x0040;
constexpr DWORD QZ_ITEM_READERS = 0x0400;

// One item of a note: name, data type, flags and value bytes without the
// type word, kept exactly as written.
struct QzNoteItem {
    std::string name;
    WORD type = 0;
    DWORD flags = 0;
    std::string value;

    bool operator==(const QzNoteItem& other) const = default;
};

// A file attached since the note was loaded, written by the next save. The
// note's "$FILE" item (type QZ_TYPE_OBJECT) describes it; stored files are
// read on demand (QzStore::LoadObject).
struct QzNoteObject {
    std::string name;
    std::shared_ptr<const std::string> data;
};

// The stored note a copy was loaded from, or last saved as: a save applies
// only what the copy changed since onto the note as stored then, and can tell
// whether another writer changed the note meanwhile.
struct QzNoteOrigin {
    bool known = false; // false: a new note, or one given whole (written as it is)
    WORD noteClass = 0;
    QzTimeDate modified;
    std::string items; // packed, as QzNoteData::PackItems writes them
};

// A note in memory, as loaded from or about to be saved to a database: the
// header, the items in note order and the files attached since loading. Several items may
// share a name; look-ups by name ignore ASCII case and take the first.
struct QzNoteData {
    DWORD noteId = 0; // 0 until the first save
    QzUniversalID unid;
    WORD noteClass = QZ_NOTE_CLASS_DOCUMENT;
    QzTimeDate created;
    QzTimeDate modified;
    std::string author;
    bool deleted = false;
    std::vector<QzNoteItem> items;
    std::vector<QzNoteObject> newObjects; // in attach order
    QzNoteOrigin origin;                  // set by loads and saves of the store

    // Index of the first item named `name` at or after `from`, or -1.
    int FindItem(const std::string& name, std::size_t from = 0) const;
    const QzNoteItem* GetItem(const std::string& name) const;
    // Removes every item of that name; returns how many went.
    std::size_t RemoveItems(const std::string& name);
    // Index of the "$FILE" item that describes the attached file `name`, or -1.
    int FindObjectItem(const std::string& name) const;
    // Sum of the item value lengths and the attached file sizes.
    DWORD GetSize() const;
    // A copy of the header alone: no items, no attached files, no origin.
    QzNoteData Header() const;
    // Drops the items, the attached files and the origin with their storage,
    // so that a note kept closed holds no memory for them.
    void ReleaseItems();

    // The item list as one stored value (see QzNoteData.cpp for the layout).
    std::string PackItems() const;
    // False (items unchanged) when the bytes are not a valid item list.
    bool UnpackItems(const BYTE* data, std::size_t length);
};

// ASCII case-blind equality, the rule for item, view and path names.
bool QzNameEquals(std::string_view a, std::string_view b);
std::string QzNameKey(const std::string& name);

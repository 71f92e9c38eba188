#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QzTimeDate.h"
#include "QzUniversalID.h"
#include "WinTypes.h"

// What the formula engine reads of a note, so that one evaluator serves the
// class library's in-memory document, the procedural interface's raw note and
// the search over stored notes alike.
//
// Item values are the stored bytes without the leading type word. Pointers
// handed out stay valid until the note is changed or destroyed.
class IQzFormulaNote {
public:
    // One item's type and value bytes, as FindItem gives them.
    struct ItemRef {
        WORD type = 0;
        const BYTE* value = nullptr;
        std::size_t length = 0;
    };

    virtual ~IQzFormulaNote() = default;

    // The first item of that name (without regard to case): true with its
    // type and value bytes; false when the note has none.
    virtual bool FindItem(std::string_view name, WORD& type, const BYTE*& value,
                          std::size_t& length) const = 0;

    // Every item of that name in note order (a rich-text body written as MIME
    // spans several items). The default gives the first item only.
    virtual void FindItems(std::string_view name, std::vector<ItemRef>& items) const {
        items.clear();
        ItemRef item;
        if (FindItem(name, item.type, item.value, item.length)) {
            items.push_back(item);
        }
    }

    virtual DWORD GetNoteID() const = 0;
    virtual UNIVERSALNOTEID_tag GetUniversalID() const = 0;
    virtual QzTimeDate GetCreated() const = 0;
    virtual QzTimeDate GetModified() const = 0;
    virtual std::string GetAuthor() const = 0;
    // True when the note has a parent reference.
    virtual bool IsResponse() const = 0;

    // Replaces every item of that name by one item of the given type and
    // value, in memory only (saving is the caller's). False when the note
    // cannot be changed; the formula then fails with that status.
    virtual bool SetItem(std::string_view name, WORD type, const BYTE* value,
                         std::size_t length) = 0;
};

// What the engine reads of the database the note lives in.
class IQzFormulaDatabase {
public:
    virtual ~IQzFormulaDatabase() = default;

    virtual std::string GetTitle() const = 0;
    // The server name as the client reports it, and the path relative to the
    // server's data directory with backslashes ("tessaly\alpha\main.qdb").
    virtual std::string GetServer() const = 0;
    virtual std::string GetFilePath() const = 0;
};

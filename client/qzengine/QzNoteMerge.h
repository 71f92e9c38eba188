#pragma once

#include <vector>

#include "QzNoteData.h"

// Applies the item changes one copy of a note made onto the note as another
// writer stored it meanwhile, so that concurrent writers of different items
// both land. An item is known by its name, ignoring case; an attached file's
// "$FILE" item by the file's name, so that attachments merge one by one.
// Every name whose items (in order, bytes, type and flags) the copy changed
// since its origin — created, replaced or removed — takes the copy's items,
// in the place of the stored ones (new names at the end); every other name
// keeps the stored items, also those another writer added or removed. A copy
// of a note no one changed since is taken exactly as it is; a copy that
// changed nothing gives the stored items.
class QzNoteMerge {
public:
    static std::vector<QzNoteItem> Apply(const std::vector<QzNoteItem>& origin,
                                         const std::vector<QzNoteItem>& copy,
                                         const std::vector<QzNoteItem>& stored);
};

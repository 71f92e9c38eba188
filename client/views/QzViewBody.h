#pragma once

#include <memory>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzNoteData.h"

// The one state behind every copy of a QzViewFolder handle and its
// navigators: the design note as loaded (and changed by SetName/SetAlias
// until saved), and while open the entry snapshot with the navigator's
// position. The database body is shared with the database handles.
struct QzViewBody {
    std::shared_ptr<QzDatabaseBody> database;
    QzNoteData design;
    bool open = false;
    std::vector<DWORD> entries; // note ids in view order
    std::size_t position = 0;   // the navigator's entry; entries.size() past the end
};

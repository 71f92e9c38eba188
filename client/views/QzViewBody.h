#pragma once

#include <memory>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzNoteData.h"
#include "QzNoteReadAhead.h"

// The one state behind every copy of a QzViewFolder handle and its
// navigators: the design note as loaded (and changed by SetName/SetAlias
// until saved), and while open the entry snapshot with the navigator's
// position. The database body is shared with the database handles.
struct QzViewBody {
    std::shared_ptr<QzDatabaseBody> database;
    QzNoteData design;
    bool open = false;
    // While open: the entries' note ids in view order, whose documents are
    // read ahead as they are opened.
    std::shared_ptr<QzNoteReadAhead> entries;
    std::size_t position = 0; // the navigator's entry; EntryCount() past the end

    std::size_t EntryCount() const { return entries ? entries->GetNoteIds().size() : 0; }
};

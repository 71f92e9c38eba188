#pragma once

#include <memory>

#include "QzDatabaseBody.h"
#include "QzNoteData.h"

class QzNoteReadAhead;

// The one in-memory note behind every copy of a QzNote/QzDocument handle.
// Open() loads the stored note into `note`; item operations change it; Save()
// writes it back; Close() drops the items (unsaved changes are lost) and
// keeps the header. The database body is shared with the database handles.
struct QzNoteBody {
    std::shared_ptr<QzDatabaseBody> database;
    bool open = false;
    QzNoteData note; // header always; items while open
    // A search result's notes: Open() reads position `readAheadIndex` of the
    // result through it (shared by the result's bodies).
    std::shared_ptr<QzNoteReadAhead> readAhead;
    std::size_t readAheadIndex = 0;
};

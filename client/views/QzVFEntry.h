#pragma once

#include <cstddef>
#include <memory>

#include "QzStatus.h"
#include "WinTypes.h"

class QzDocument;
class QzDatabaseBody;
class QzNoteReadAhead;

// One entry of an open view or folder: a document's note id. The document it
// gives is unopened; opening it reads it ahead with the entries after it (as
// stored when that batch was read) and answers 551 when the note was deleted
// since the view was opened.
class QzVFEntry {
public:
    QzVFEntry() = default;
    // Entry `position` of a view's `entries`.
    QzVFEntry(std::shared_ptr<QzDatabaseBody> database, std::shared_ptr<QzNoteReadAhead> entries,
              std::size_t position);

    bool IsEmpty() const { return m_database == nullptr; }
    DWORD GetNoteID() const { return m_noteId; }
    // QZ_ERR_EMPTY_OBJECT for an entry of no view.
    QzStatus GetDocument(QzDocument* document) const;

private:
    std::shared_ptr<QzDatabaseBody> m_database;
    DWORD m_noteId = 0;
    std::shared_ptr<QzNoteReadAhead> m_entries;
    std::size_t m_position = 0;
};

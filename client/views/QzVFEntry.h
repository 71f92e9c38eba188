#pragma once

#include <memory>

#include "QzStatus.h"
#include "WinTypes.h"

class QzDocument;
class QzDatabaseBody;

// One entry of an open view or folder: a document's note id. The document it
// gives is unopened; opening it answers 551 when the note was deleted since
// the view was opened.
class QzVFEntry {
public:
    QzVFEntry() = default;
    QzVFEntry(std::shared_ptr<QzDatabaseBody> database, DWORD noteId)
        : m_database(std::move(database))
        , m_noteId(noteId) {}

    bool IsEmpty() const { return m_database == nullptr; }
    DWORD GetNoteID() const { return m_noteId; }
    // QZ_ERR_EMPTY_OBJECT for an entry of no view.
    QzStatus GetDocument(QzDocument* document) const;

private:
    std::shared_ptr<QzDatabaseBody> m_database;
    DWORD m_noteId = 0;
};

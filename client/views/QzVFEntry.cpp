/*
 * Turns a view entry into a document handle by filling a new note body with just the database and
 * the note id; no store call is made here.
 */
#include "QzVFEntry.h"

#include "QzDocument.h"
#include "QzNoteBody.h"

QzStatus QzVFEntry::GetDocument(QzDocument* document) const {
    if (document == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    if (m_database == nullptr) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    auto body = std::make_shared<QzNoteBody>();
    body->database = m_database;
    body->note.noteId = m_noteId;
    *document = QzDocument(std::move(body));
    return 0;
}

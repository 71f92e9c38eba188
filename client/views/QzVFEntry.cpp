/*
 * Carries one position of a view's entries over to a document, whose new body gets the note id and
 * the shared read-ahead; no note is loaded here.
 */
#include "QzVFEntry.h"

#include "QzDocument.h"
#include "QzNoteBody.h"
#include "QzNoteReadAhead.h"

// The id is read before `entries` is moved from, because m_noteId is declared before m_entries.
// `position` must be below the entry count.
QzVFEntry::QzVFEntry(std::shared_ptr<QzDatabaseBody> database,
                     std::shared_ptr<QzNoteReadAhead> entries, std::size_t position)
    : m_database(std::move(database))
    , m_noteId(entries->GetNoteIds()[position])
    , m_entries(std::move(entries))
    , m_position(position) {}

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
    body->readAhead = m_entries;
    body->readAheadIndex = m_position;
    *document = QzDocument(std::move(body));
    return 0;
}

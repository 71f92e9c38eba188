#pragma once

#include <memory>

#include "QzDocument.h"
#include "QzStatus.h"
#include "WinTypes.h"

class QzDatabaseBody;
class QzNoteReadAhead;

// The documents a search selects, read as they are wanted
// (QzDatabase::Search into a cursor): the search evaluates the next notes
// whenever the documents read so far are used up and hands the selected ones
// to the documents it gives out, so a result of any size costs one batch of
// memory. Documents come in ascending note-id order; each was selected, and
// is opened, as stored when its batch was read (QzNoteReadAhead says when
// writes since are seen). Notes made after the search started are not
// searched. Copies share one position; Next and GetCount obey the
// throw-all-errors switch.
class QzDocumentCursor {
public:
    // True while Next gives a document or a failure; may read the next batch.
    bool HasNext();
    // The next document, unopened (opening it takes it from its batch).
    // QZ_ERR_END_OF_ENTRIES after the last; QZ_ERR_DB_NOT_OPEN while the
    // database is closed; a failed read once, then the end.
    QzStatus Next(QzDocument* document);
    // The number of documents the search selects, counted by a search of its
    // own over the same notes; the position stays.
    QzStatus GetCount(DWORD* count);
    // Bound to no search: no documents.
    void Clear();

private:
    friend class QzDatabase;

    std::shared_ptr<QzDatabaseBody> m_database;
    std::shared_ptr<QzNoteReadAhead> m_readAhead;
};

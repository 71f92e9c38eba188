// The view and folder operations of QzDatabase.
#include "QzDatabase.h"

#include "QzDatabaseBody.h"
#include "QzNote.h"
#include "QzNoteBody.h"
#include "QzViewBody.h"
#include "QzViewCatalog.h"
#include "QzViewDesign.h"
#include "QzViewFolder.h"

namespace {

// A view handle over the stored design note `noteId`.
QzStatus LoadView(const std::shared_ptr<QzDatabaseBody>& database, DWORD noteId,
                  QzViewFolder* view) {
    // The body is new on every call, so two look-ups of one view give handles with separate open
    // states, entries and positions; only copies of a handle share them.
    auto body = std::make_shared<QzViewBody>();
    body->database = database;
    QzStatus status = database->GetStore()->LoadNote(noteId, body->design);
    // A missing or unopenable note is told to the caller as a missing view; other store statuses
    // pass through unchanged.
    if (status == QZ_ERR_NOTE_NOT_FOUND || status == QZ_ERR_CANNOT_OPEN) {
        status = QZ_ERR_VIEW_NOT_FOUND;
    }
    // The id may belong to a note of another class, for instance when a caller passes a document
    // as the design.
    if (status == 0 && body->design.noteClass != QZ_NOTE_CLASS_VIEW) {
        status = QZ_ERR_VIEW_NOT_FOUND;
    }
    if (status == 0) {
        *view = QzViewFolder(std::move(body));
    }
    return status;
}

} // namespace

QzStatus QzDatabase::GetViewFolder(const char* name, QzViewFolder* view) {
    QzStatus status = (name == nullptr || view == nullptr) ? QZ_ERR_INVALID_ARG : CheckOpen();
    DWORD noteId = 0;
    if (status == 0) {
        status = QzViewCatalog::FindByName(*m_body->GetStore(), name, noteId);
    }
    if (status == 0) {
        status = LoadView(m_body, noteId, view);
    }
    return QzResult(status);
}

// The view is loaded from the store by the note's id, so changes made to `design` in memory and
// not saved are not seen.
QzStatus QzDatabase::GetViewFolder(const QzNote& design, QzViewFolder* view) {
    QzStatus status = view == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    const std::shared_ptr<QzNoteBody>& note = design.GetBody();
    if (status == 0 && (note == nullptr || note->note.noteId == 0)) {
        status = QZ_ERR_EMPTY_OBJECT;
    }
    // Bodies are compared by address: the id of a note from another database body would be looked
    // up in the wrong store.
    if (status == 0 && note->database != m_body) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status == 0) {
        status = LoadView(m_body, note->note.noteId, view);
    }
    return QzResult(status);
}

QzStatus QzDatabase::CreateFolder(const char* name, QzViewFolder& templateView, int sharing,
                                  QzViewFolder* folder) {
    QzStatus status = (name == nullptr || *name == '\0' || folder == nullptr || sharing != 0)
                          ? QZ_ERR_INVALID_ARG
                          : CheckOpen();
    if (status == 0 && templateView.IsEmpty()) {
        status = QZ_ERR_EMPTY_OBJECT;
    }
    auto body = std::make_shared<QzViewBody>();
    body->database = m_body;
    QzNote made;
    if (status == 0) {
        status = CreateNote(QZ_NOTE_CLASS_VIEW, &made);
    }
    if (status == 0) {
        // The new note's header fields go into the body first; MakeFolder then replaces only its
        // class and items.
        body->design = made.GetBody()->note;
        status = QzViewDesign::MakeFolder(templateView.GetBody()->design, name, body->design);
    }
    if (status == 0) {
        status = m_body->GetStore()->SaveNote(body->design);
    }
    // The caller's handle is replaced only once the folder is stored; after a failure it keeps its
    // former view.
    if (status == 0) {
        *folder = QzViewFolder(std::move(body));
    }
    return QzResult(status);
}

/*
 * Scans the view-class notes and stops at the first match by returning false from the callback; an
 * id still 0 after the scan means that none matched.
 */
#include "QzViewCatalog.h"

#include "QzViewDesign.h"

QzStatus QzViewCatalog::FindByName(QzStore& store, const std::string& name, DWORD& noteId) {
    noteId = 0;
    const QzStatus status = store.ForEachNote(QZ_NOTE_CLASS_VIEW, [&](QzNoteData& note) {
        if (QzViewDesign::HasName(note, name)) {
            noteId = note.noteId;
            return false;
        }
        return true;
    });
    if (status != 0) {
        return status;
    }
    return noteId != 0 ? 0 : QZ_ERR_VIEW_NOT_FOUND;
}

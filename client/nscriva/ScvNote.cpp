// Databases, raw notes and design-note look-up of the procedural interface.
#include <cstring>

#include "QzDatabase.h"
#include "QzDatetime.h"
#include "QzNote.h"
#include "QzNoteBody.h"
#include "QzStatusException.h"
#include "QzViewCatalog.h"
#include "ScvHandles.h"
#include "nSCRIVA.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

ScvStatus Code(QzStatus status) {
    return QzErrorNumber(status);
}

// The open store of a database handle, or the status that says why not.
QzStatus OpenStore(ScvDb db, std::shared_ptr<QzDatabaseBody>& body) {
    // The caller must hold Lock(). The shared pointer handed back keeps the body alive for the
    // rest of the call, as the table itself holds it only weakly.
    body = ScvHandles::Get().FindDatabase(db);
    if (body == nullptr) {
        return QZ_ERR_INVALID_HANDLE;
    }
    return body->GetStore() != nullptr ? 0 : QZ_ERR_DB_NOT_OPEN;
}

} // namespace

// Takes the lock itself, and std::mutex is not recursive. Code that already holds Lock(), such as
// the calls below, must therefore not come here, not even through QzDatabase::GetDatabaseHandle.
ScvDb ScvDatabaseHandle(const std::shared_ptr<QzDatabaseBody>& database) {
    Guard guard(ScvHandles::Get().Lock());
    return ScvHandles::Get().AddDatabase(database);
}

ScvStatus ScvNoteOpenById(ScvDb db, ScvNoteId noteId, DWORD /*flags*/, ScvNote* note) {
    if (note == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *note = 0;
    Guard guard(ScvHandles::Get().Lock());
    std::shared_ptr<QzDatabaseBody> body;
    QzStatus status = OpenStore(db, body);
    QzNoteData data;
    if (status == 0) {
        // Id 0 is answered as not found without asking the store.
        status = noteId == 0 ? QZ_ERR_NOTE_NOT_FOUND : body->GetStore()->LoadNote(noteId, data);
    }
    if (status == 0) {
        *note = ScvHandles::Get().AddNote(std::make_unique<ScvRawNote>(body, std::move(data)));
        status = *note != 0 ? 0 : QZ_ERR_NO_MEMORY;
    }
    return Code(status);
}

ScvStatus ScvNoteOpenLoaded(const std::shared_ptr<QzNoteBody>& loaded, ScvNote* note) {
    if (note == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *note = 0;
    if (loaded == nullptr || !loaded->open || loaded->database == nullptr) {
        return Code(QZ_ERR_CANNOT_OPEN);
    }
    Guard guard(ScvHandles::Get().Lock());
    *note = ScvHandles::Get().AddNote(std::make_unique<ScvRawNote>(loaded->database, loaded->note));
    return *note != 0 ? 0 : Code(QZ_ERR_NO_MEMORY);
}

ScvStatus ScvNoteClose(ScvNote note) {
    Guard guard(ScvHandles::Get().Lock());
    return ScvHandles::Get().RemoveNote(note) ? 0 : Code(QZ_ERR_INVALID_HANDLE);
}

ScvStatus ScvNoteCreate(ScvDb db, ScvNote* note) {
    if (note == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *note = 0;
    Guard guard(ScvHandles::Get().Lock());
    std::shared_ptr<QzDatabaseBody> body;
    const QzStatus status = OpenStore(db, body);
    if (status != 0) {
        return Code(status);
    }
    // The class library makes new notes (universal id, times, author); its
    // status is taken as returned, whatever the switch says.
    QzNote made;
    QzStatus created = 0;
    // With the throw switch on, the class library reports a failure by exception. It is turned
    // back into a status here, because callers of this interface expect return values.
    try {
        created = QzDatabase(body).CreateNote(QZ_NOTE_CLASS_DOCUMENT, &made);
    } catch (const QzStatusException& thrown) {
        created = thrown.status();
    }
    if (created != 0) {
        return Code(created);
    }
    *note = ScvHandles::Get().AddNote(std::make_unique<ScvRawNote>(body, made.GetBody()->note));
    return *note != 0 ? 0 : Code(QZ_ERR_NO_MEMORY);
}

// Copies one field into the caller's memory. The size depends on the field, for example 2 bytes
// for the class and 4 for the id, and the caller has to provide that much room. memcpy is used
// because the untyped pointer promises no alignment.
ScvStatus ScvNoteGetInfo(ScvNote note, WORD field, void* value) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (value == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    const QzNoteData& data = raw->GetNote();
    switch (field) {
    case SCV_NOTE_ID:
        std::memcpy(value, &data.noteId, sizeof(DWORD));
        return 0;
    case SCV_NOTE_UNID: {
        const UNIVERSALNOTEID_tag unid = data.unid.GetUNID();
        std::memcpy(value, &unid, sizeof(unid));
        return 0;
    }
    case SCV_NOTE_CLASS:
        std::memcpy(value, &data.noteClass, sizeof(WORD));
        return 0;
    case SCV_NOTE_MODIFIED:
        std::memcpy(value, &data.modified, sizeof(QzTimeDate));
        return 0;
    case SCV_NOTE_CREATED:
        std::memcpy(value, &data.created, sizeof(QzTimeDate));
        return 0;
    default:
        return Code(QZ_ERR_INVALID_ARG);
    }
}

ScvStatus ScvNoteSetInfo(ScvNote note, WORD field, const void* value) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (value == nullptr || field != SCV_NOTE_CLASS) {
        return Code(QZ_ERR_INVALID_ARG); // only the class may be set
    }
    WORD noteClass = 0;
    std::memcpy(&noteClass, value, sizeof(WORD));
    if (noteClass != QZ_NOTE_CLASS_DOCUMENT && noteClass != QZ_NOTE_CLASS_VIEW) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    // Changes only the note in memory; the store sees the new class with the next ScvNoteUpdate.
    raw->GetNote().noteClass = noteClass;
    return 0;
}

ScvStatus ScvNoteUpdate(ScvNote note, WORD flags) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    QzStore* store = raw->GetDatabase().GetStore();
    if (store == nullptr) {
        return Code(QZ_ERR_DB_NOT_OPEN);
    }
    // Written from a copy, so that a failed write leaves the raw note as it was.
    QzNoteData written = raw->GetNote();
    written.modified = QzDatetime::Now().GetTimeDate();
    const QzStatus status = store->SaveNote(written, (flags & SCV_UPDATE_FORCE) != 0);
    if (status == 0) {
        raw->Saved(std::move(written));
    }
    return Code(status);
}

ScvStatus ScvNoteDelete(ScvDb db, ScvNoteId noteId, WORD /*flags*/) {
    Guard guard(ScvHandles::Get().Lock());
    std::shared_ptr<QzDatabaseBody> body;
    QzStatus status = OpenStore(db, body);
    if (status == 0) {
        QzNoteData existing;
        // The note is loaded only to learn whether it exists, so a missing one is reported with
        // the status of the load and nothing is deleted. Raw notes already open on this id are not
        // touched and keep their handles.
        status = noteId == 0 ? QZ_ERR_NOTE_NOT_FOUND : body->GetStore()->LoadNote(noteId, existing);
    }
    if (status == 0) {
        status = body->GetStore()->DeleteNote(noteId);
    }
    return Code(status);
}

ScvStatus ScvFindDesignNote(ScvDb db, const char* name, WORD noteClass, ScvNoteId* noteId) {
    if (name == nullptr || noteId == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *noteId = 0;
    Guard guard(ScvHandles::Get().Lock());
    std::shared_ptr<QzDatabaseBody> body;
    QzStatus status = OpenStore(db, body);
    // Tests for the view bit instead of equality, so a class value that combines it with other
    // bits is accepted.
    if (status == 0 && (noteClass & QZ_NOTE_CLASS_VIEW) == 0) {
        status = QZ_ERR_NO_DESIGN_NOTE; // views and folders are the only design notes
    }
    if (status == 0) {
        status = QzViewCatalog::FindByName(*body->GetStore(), name, *noteId);
        // The catalog's own status for a missing view is translated, so callers see one status for
        // "no such design note", whether the class or the name did not fit. Other failures pass
        // unchanged.
        if (status == QZ_ERR_VIEW_NOT_FOUND) {
            status = QZ_ERR_NO_DESIGN_NOTE;
        }
    }
    return Code(status);
}

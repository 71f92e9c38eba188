#include "QzDatabase.h"

#include "QzACL.h"
#include "QzClock.h"
#include "QzDatabaseBody.h"
#include "QzDatetime.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzDocumentCursor.h"
#include "QzFormula.h"
#include "QzFormulaBlock.h"
#include "QzFormulaSearch.h"
#include "QzIdGenerator.h"
#include "QzNoteArray.h"
#include "QzNoteBody.h"
#include "QzNoteReadAhead.h"
#include "QzSearchOptions.h"

namespace {

// Builds an open note in memory without writing to the store. The database must be open, since its
// store is used unchecked. The file half of the universal id comes from the database and the note
// half is freshly generated, so the id can be used, for example by MakeResponse, before the first
// save.
std::shared_ptr<QzNoteBody> NewNote(const std::shared_ptr<QzDatabaseBody>& database,
                                    WORD noteClass) {
    auto body = std::make_shared<QzNoteBody>();
    body->database = database;
    body->open = true;
    const QzDatabaseInfo& info = database->GetStore()->GetInfo();
    UNIVERSALNOTEID_tag unid;
    unid.File[0] = info.unidFilePart[0];
    unid.File[1] = info.unidFilePart[1];
    QzIdGenerator::NewNotePart(unid.Note);
    body->note.unid = QzUniversalID(unid);
    body->note.noteClass = noteClass;
    body->note.created = QzDatetime::Now().GetTimeDate();
    body->note.modified = body->note.created;
    body->note.author = database->GetUserName();
    return body;
}

// Runs the formula engine's search and hands out unopened notes of `database`.
template <typename Note, typename Array>
QzStatus SearchInto(const std::shared_ptr<QzDatabaseBody>& database, const QzFormula& formula,
                    const QzSearchOptions& options, Array* results) {
    std::vector<QzNoteData> found;
    const QzStatus status =
        QzFormulaSearch::Run(*database, formula.GetText(), options.GetClassMask(), found);
    if (status == 0) {
        // The ids are collected before the loop below moves the headers out of `found`. Their
        // order must equal the order of `found`, because position i is how a note later asks the
        // read-ahead for its data.
        std::vector<DWORD> ids;
        ids.reserve(found.size());
        for (const QzNoteData& header : found) {
            ids.push_back(header.noteId);
        }
        // One read-ahead is shared by all notes of this search and lives as long as one of their
        // bodies holds it.
        auto readAhead = std::make_shared<QzNoteReadAhead>(std::move(ids));
        for (std::size_t i = 0; i < found.size(); ++i) {
            auto body = std::make_shared<QzNoteBody>();
            body->database = database;
            body->note = std::move(found[i]);
            body->readAhead = readAhead;
            body->readAheadIndex = i;
            results->Append(Note(std::move(body)));
        }
    }
    return status;
}

} // namespace

// Returns the bare status. The public methods merge it with their own checks and pass the outcome
// through QzResult, where the throw-all-errors switch applies.
QzStatus QzDatabase::CheckOpen() const {
    if (m_body == nullptr) {
        return QZ_ERR_EMPTY_OBJECT;
    }
    return m_body->IsOpen() ? 0 : QZ_ERR_DB_NOT_OPEN;
}

QzStatus QzDatabase::Open(DWORD /*option*/, const char* /*second*/) {
    if (m_body == nullptr) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    return QzResult(m_body->Open());
}

QzStatus QzDatabase::Close() {
    if (m_body != nullptr) {
        m_body->Close();
    }
    return 0;
}

bool QzDatabase::IsOpen() const {
    return m_body != nullptr && m_body->IsOpen();
}

// The title is read from the store and so needs an open database; file name, path and server come
// from the body and also work while closed.
std::string QzDatabase::GetTitle() const {
    return IsOpen() ? m_body->GetStore()->GetInfo().title : "";
}

std::string QzDatabase::GetFilename() const {
    return m_body != nullptr ? m_body->GetFileName() : "";
}

std::string QzDatabase::GetFilePath() const {
    return m_body != nullptr ? m_body->GetFilePath() : "";
}

std::string QzDatabase::GetServer() const {
    return m_body != nullptr ? m_body->GetServer().reported : "";
}

QzStatus QzDatabase::GetReplicaID(DWORD replica[2]) const {
    QzStatus status = replica == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status == 0) {
        replica[0] = m_body->GetStore()->GetInfo().replicaId[0];
        replica[1] = m_body->GetStore()->GetInfo().replicaId[1];
    }
    return QzResult(status);
}

QzStatus QzDatabase::CreateDocument(QzDocument* document) {
    QzStatus status = document == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status == 0) {
        *document = QzDocument(NewNote(m_body, QZ_NOTE_CLASS_DOCUMENT));
    }
    return QzResult(status);
}

// Classes other than document and view are refused with QZ_ERR_INVALID_ARG, and `*note` then keeps
// its old value.
QzStatus QzDatabase::CreateNote(WORD noteClass, QzNote* note) {
    QzStatus status = note == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status == 0 && noteClass != QZ_NOTE_CLASS_DOCUMENT && noteClass != QZ_NOTE_CLASS_VIEW) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status == 0) {
        *note = QzNote(NewNote(m_body, noteClass));
    }
    return QzResult(status);
}

QzStatus QzDatabase::GetDocumentByUNID(const QzUniversalID& unid, QzDocument* document) {
    QzStatus status = document == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    DWORD noteId = 0;
    bool deleted = false;
    if (status == 0) {
        status = m_body->GetStore()->FindNote(unid, noteId, deleted);
    }
    // The store can succeed and still give note id 0 for an unknown id, or a valid id flagged as
    // deleted; callers see the same status for both.
    if (status == 0 && (noteId == 0 || deleted)) {
        status = QZ_ERR_NOTE_NOT_FOUND;
    }
    if (status != 0) {
        return QzResult(status);
    }
    return GetDocumentByID(noteId, document);
}

QzStatus QzDatabase::GetDocumentByUNID(const char* unidText, QzDocument* document) {
    QzUniversalID unid;
    // Malformed text counts as an id that matches nothing, and is answered before the database or
    // `document` is checked.
    if (unid.SetText(unidText) != 0) {
        return QzResult(QZ_ERR_NOTE_NOT_FOUND);
    }
    return GetDocumentByUNID(unid, document);
}

QzStatus QzDatabase::GetDocumentByID(DWORD noteId, QzDocument* document) {
    QzStatus status = document == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    QzNoteData header;
    if (status == 0) {
        status = m_body->GetStore()->LoadNote(noteId, header);
        // A lookup reports a note that cannot be loaded as not found. QzNote::Open maps the other
        // way, from not found to QZ_ERR_CANNOT_OPEN.
        if (status == QZ_ERR_CANNOT_OPEN) {
            status = QZ_ERR_NOTE_NOT_FOUND;
        }
    }
    if (status == 0) {
        auto body = std::make_shared<QzNoteBody>();
        body->database = m_body;
        body->note = header.Header();
        *document = QzDocument(std::move(body));
    }
    return QzResult(status);
}

QzStatus QzDatabase::DeleteDocument(QzDocument& document) {
    QzStatus status = document.IsEmpty() ? QZ_ERR_EMPTY_OBJECT : CheckOpen();
    QzNoteBody* body = status == 0 ? document.GetBody().get() : nullptr;
    // The document may come from another QzDatabase object, as long as that one has the same
    // server directory and the same path, compared by QzNameEquals. Only then does its note id
    // mean the same note here.
    if (status == 0 && body->database != m_body &&
        (body->database->GetServer().directory != m_body->GetServer().directory ||
         !QzNameEquals(body->database->GetFilePath(), m_body->GetFilePath()))) {
        status = QZ_ERR_INVALID_ARG; // a document of another database
    }
    if (status == 0 && body->note.noteId == 0) {
        status = QZ_ERR_CANNOT_OPEN; // never saved: nothing to delete
    }
    if (status == 0) {
        status = m_body->GetStore()->DeleteNote(body->note.noteId);
    }
    if (status == 0) {
        // Done only after the store has deleted the note, so a failure leaves the document usable.
        // The deleted flag makes a later QzNote::Open fail without asking the store.
        body->open = false;
        body->note.deleted = true;
        body->note.ReleaseItems();
    }
    return QzResult(status);
}

QzStatus QzDatabase::GetACL(QzACL* acl) {
    QzStatus status = acl == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    std::vector<QzAclEntryData> entries;
    std::vector<std::string> roles;
    if (status == 0) {
        status = m_body->GetStore()->GetAcl(entries, roles);
    }
    if (status == 0) {
        *acl = QzACL(std::move(entries), std::move(roles));
    }
    return QzResult(status);
}

QzStatus QzDatabase::Search(const QzFormula& formula, const QzSearchOptions& options,
                            QzDocumentArray* results) {
    QzStatus status = results == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status == 0) {
        // Cleared before the search runs, so a failed search leaves an empty array, not the
        // previous results.
        results->Clear();
        status = SearchInto<QzDocument>(m_body, formula, options, results);
    }
    return QzResult(status);
}

QzStatus QzDatabase::Search(const QzFormula& formula, const QzSearchOptions& options,
                            QzNoteArray* results) {
    QzStatus status = results == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status == 0) {
        results->Clear();
        status = SearchInto<QzNote>(m_body, formula, options, results);
    }
    return QzResult(status);
}

QzStatus QzDatabase::Search(const QzFormula& formula, const QzSearchOptions& options,
                            QzDocumentCursor* results) {
    QzStatus status = results == nullptr ? QZ_ERR_INVALID_ARG : CheckOpen();
    if (status != 0) {
        return QzResult(status);
    }
    results->Clear();
    QzFormulaError error;
    auto program = QzFormulaBlock::GetProgram(formula.GetText(), error);
    if (!program) {
        return QzResult(error.status);
    }
    auto readAhead =
        std::make_shared<QzNoteReadAhead>(m_body, std::move(program), options.GetClassMask());
    status = readAhead->Start(*m_body->GetStore());
    if (status == 0) {
        results->m_database = m_body;
        results->m_readAhead = std::move(readAhead);
    }
    return QzResult(status);
}

/*
 * Works on a view or folder through the one QzViewBody that the handle shares with its navigators.
 * Open decodes the design, has the entry ids built from the store and keeps them as a snapshot,
 * which navigators walk until Close or the next Open. Name and alias changes stay in memory until
 * Save writes the design. The longer operations carry one status from step to step, skip the rest
 * after the first failure and pass it through QzResult at the end.
 */
#include "QzViewFolder.h"

#include "QzBodyDatabase.h"
#include "QzDatetime.h"
#include "QzDocument.h"
#include "QzNoteBody.h"
#include "QzViewBody.h"
#include "QzViewDesign.h"
#include "QzViewIndex.h"

// Answers a plain status, which the callers pass through QzResult after their own steps.
QzStatus QzViewFolder::CheckBound() const {
    if (m_body == nullptr) {
        return QZ_ERR_EMPTY_OBJECT;
    }
    return m_body->database->GetStore() != nullptr ? 0 : QZ_ERR_DB_NOT_OPEN;
}

QzStatus QzViewFolder::Open(DWORD /*option*/) {
    QzStatus status = CheckBound();
    QzViewDesign design;
    if (status == 0) {
        status = QzViewDesign::Decode(m_body->design, design);
    }
    std::vector<DWORD> entries;
    if (status == 0) {
        // The context keeps a pointer to this local, so it must live until Build has returned.
        QzBodyDatabase database(*m_body->database);
        QzFormulaContext context;
        context.database = &database;
        context.userName = m_body->database->GetUserName();
        status = QzViewIndex::Build(*m_body->database->GetStore(), design, context, entries);
    }
    // The shared state changes only after every step has worked: a failed reopening leaves the
    // earlier entries and position in place.
    if (status == 0) {
        m_body->entries = std::make_shared<QzNoteReadAhead>(std::move(entries));
        m_body->position = 0;
        m_body->open = true;
    }
    return QzResult(status);
}

QzStatus QzViewFolder::Close() {
    if (m_body != nullptr) {
        m_body->open = false;
        // Drops only the body's share: entries already handed out hold their own and can still
        // give documents.
        m_body->entries.reset();
        m_body->position = 0;
    }
    return 0;
}

bool QzViewFolder::IsOpen() const {
    return m_body != nullptr && m_body->open;
}

bool QzViewFolder::IsFolder() const {
    return m_body != nullptr && QzViewDesign::IsFolderNote(m_body->design);
}

DWORD QzViewFolder::GetEntryCount() const {
    return IsOpen() ? static_cast<DWORD>(m_body->EntryCount()) : 0;
}

// The size is ignored; only a handle without a body is refused.
QzStatus QzViewFolder::SetCacheSize(DWORD /*entries*/) {
    return QzResult(m_body == nullptr ? QZ_ERR_EMPTY_OBJECT : 0);
}

// The view need not be open: the navigator looks at the shared body on each call, so one taken
// before Open works after it.
QzStatus QzViewFolder::GetNavigator(QzVFNavigator* navigator) {
    if (navigator == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    if (m_body == nullptr) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    *navigator = QzVFNavigator(m_body);
    return 0;
}

QzStatus QzViewFolder::FolderAddDocument(QzDocument& document) {
    QzStatus status = CheckBound();
    if (status == 0 && !IsFolder()) {
        status = QZ_ERR_NOT_FOLDER;
    }
    const std::shared_ptr<QzNoteBody>& note = document.GetBody();
    if (status == 0 && note == nullptr) {
        status = QZ_ERR_EMPTY_OBJECT;
    }
    // Only a saved document of this very database can be a member.
    if (status == 0 && (note->note.noteId == 0 || note->database != m_body->database ||
                        note->note.noteClass != QZ_NOTE_CLASS_DOCUMENT)) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status == 0 && m_body->design.noteId == 0) {
        status = QZ_ERR_INVALID_ARG; // a folder never saved has no id to file under
    }
    // Only the store changes here; the snapshot of an open folder and its entry count stay as they
    // are until the next Open.
    if (status == 0) {
        status =
            m_body->database->GetStore()->AddFolderMember(m_body->design.noteId, note->note.noteId);
    }
    return QzResult(status);
}

std::string QzViewFolder::GetName() const {
    return m_body != nullptr ? QzViewDesign::ReadTitle(m_body->design) : std::string();
}

// Needs no open database, unlike Save, because just the design in memory changes.
QzStatus QzViewFolder::SetName(const char* name) {
    QzStatus status = m_body == nullptr ? QZ_ERR_EMPTY_OBJECT : 0;
    if (status == 0 && (name == nullptr || *name == '\0')) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status == 0) {
        status = QzViewDesign::SetTitle(m_body->design, name);
    }
    return QzResult(status);
}

QzStatus QzViewFolder::SetAlias(const char* alias) {
    QzStatus status = m_body == nullptr ? QZ_ERR_EMPTY_OBJECT : 0;
    if (status == 0 && (alias == nullptr || *alias == '\0')) {
        status = QZ_ERR_INVALID_ARG;
    }
    if (status == 0) {
        status = QzViewDesign::SetAliases(m_body->design, {alias});
    }
    return QzResult(status);
}

QzStatus QzViewFolder::Save(DWORD /*flags*/) {
    QzStatus status = CheckBound();
    if (status == 0) {
        // Written from a copy, so that a failed save leaves the design as it was.
        QzNoteData written = m_body->design;
        written.modified = QzDatetime::Now().GetTimeDate();
        status = m_body->database->GetStore()->SaveNote(written);
        if (status == 0) {
            m_body->design = std::move(written);
        }
    }
    return QzResult(status);
}

QzStatus QzViewFolder::GetUniversalID(QzUniversalID* unid) const {
    QzStatus status = unid == nullptr ? QZ_ERR_INVALID_ARG : 0;
    if (status == 0 && m_body == nullptr) {
        status = QZ_ERR_EMPTY_OBJECT;
    }
    if (status == 0) {
        *unid = m_body->design.unid;
    }
    return QzResult(status);
}

// 0 stands both for a handle without a body and for a design that was never saved.
DWORD QzViewFolder::GetNoteID() const {
    return m_body != nullptr ? m_body->design.noteId : 0;
}

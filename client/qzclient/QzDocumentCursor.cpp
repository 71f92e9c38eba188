#include "QzDocumentCursor.h"

#include "QzDatabaseBody.h"
#include "QzNoteBody.h"
#include "QzNoteReadAhead.h"

bool QzDocumentCursor::HasNext() {
    QzStore* store = m_database != nullptr ? m_database->GetStore() : nullptr;
    if (m_readAhead == nullptr) {
        return false;
    }
    return store == nullptr || m_readAhead->HasNext(*store);
}

QzStatus QzDocumentCursor::Next(QzDocument* document) {
    if (document == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    *document = QzDocument();
    if (m_readAhead == nullptr) {
        return QzResult(QZ_ERR_END_OF_ENTRIES);
    }
    QzStore* store = m_database->GetStore();
    if (store == nullptr) {
        return QzResult(QZ_ERR_DB_NOT_OPEN);
    }
    auto body = std::make_shared<QzNoteBody>();
    std::size_t index = 0;
    const QzStatus status = m_readAhead->Next(*store, index, body->note);
    if (status != 0) {
        return QzResult(status);
    }
    body->database = m_database;
    body->readAhead = m_readAhead;
    body->readAheadIndex = index;
    *document = QzDocument(std::move(body));
    return 0;
}

QzStatus QzDocumentCursor::GetCount(DWORD* count) {
    if (count == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    *count = 0;
    if (m_readAhead == nullptr) {
        return 0;
    }
    QzStore* store = m_database->GetStore();
    if (store == nullptr) {
        return QzResult(QZ_ERR_DB_NOT_OPEN);
    }
    std::size_t counted = 0;
    const QzStatus status = m_readAhead->Count(*store, counted);
    *count = static_cast<DWORD>(counted);
    return QzResult(status);
}

void QzDocumentCursor::Clear() {
    m_database.reset();
    m_readAhead.reset();
}

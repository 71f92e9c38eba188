#include "QzAttachment.h"

#include <fstream>

#include "CharacterSet.h"
#include "QzDatabaseBody.h"
#include "QzNoteBody.h"

QzStatus QzAttachment::Detach(const char* path) const {
    if (m_body == nullptr) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    if (path == nullptr || *path == '\0') {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    // A file attached since the note was opened is still in memory.
    std::shared_ptr<const std::string> data;
    for (const QzNoteObject& object : m_body->note.newObjects) {
        if (QzNameEquals(object.name, m_info.name)) {
            data = object.data;
        }
    }
    if (data == nullptr) {
        QzStore* store = m_body->database ? m_body->database->GetStore() : nullptr;
        if (store == nullptr) {
            return QzResult(QZ_ERR_DB_NOT_OPEN);
        }
        auto stored = std::make_shared<std::string>();
        QzStatus status = store->LoadObject(m_body->note.noteId, m_info.name, *stored);
        if (status != 0) {
            return QzResult(status);
        }
        data = stored;
    }
    // The path is native; its name on disk is UTF-8.
    std::string disk;
    if (ConvertCp1252ToUtf8(path, disk) != TRUE) {
        return QzResult(QzFail(QZ_ERR_FILE_IO, path));
    }
    std::ofstream out(disk, std::ios::binary | std::ios::trunc);
    out.write(data->data(), static_cast<std::streamsize>(data->size()));
    out.close();
    if (!out) {
        return QzResult(QzFail(QZ_ERR_FILE_IO, path));
    }
    return 0;
}

#pragma once

#include <memory>
#include <string>

#include "QzDatetime.h"
#include "QzItemCodec.h"
#include "QzStatus.h"

struct QzNoteBody;

// A file attached to a note, described by its "$FILE" item.
class QzAttachment {
public:
    QzAttachment() = default;
    QzAttachment(std::shared_ptr<QzNoteBody> body, QzObjectInfo info)
        : m_body(std::move(body))
        , m_info(std::move(info)) {}

    bool IsEmpty() const { return m_body == nullptr; }
    std::string GetAttachmentName() const { return m_info.name; }
    DWORD GetFileSize() const { return m_info.size; }
    QzDatetime GetFileCreated() const { return QzDatetime(m_info.created); }
    QzDatetime GetFileModified() const { return QzDatetime(m_info.modified); }
    // Writes the file's bytes to `path` (native; UTF-8 on disk), replacing a
    // file there.
    // QZ_ERR_FILE_IO when it cannot be written.
    QzStatus Detach(const char* path) const;

private:
    std::shared_ptr<QzNoteBody> m_body;
    QzObjectInfo m_info;
};

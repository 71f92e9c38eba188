/*
 * Reads and changes one item value through QzItemCodec. Each QzItem holds its own encoded copy,
 * which the getters decode on every call. The setters encode first and then go through Write,
 * which updates both the note and this copy, so a value that cannot be encoded changes neither.
 */
#include "QzItem.h"

#include "QzItemCodec.h"
#include "QzNoteBody.h"

namespace {

const BYTE* Data(const std::string& bytes) {
    return reinterpret_cast<const BYTE*>(bytes.data());
}

} // namespace

QzItem::QzItem(std::shared_ptr<QzNoteBody> body, std::string name, WORD type, DWORD flags,
               std::string value)
    : m_body(std::move(body))
    , m_name(std::move(name))
    , m_type(type)
    , m_flags(flags)
    , m_value(std::move(value)) {}

QzStatus QzItem::GetValue(QzText* value) const {
    if (value == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    return QzResult(QzItemCodec::DecodeText(m_type, Data(m_value), m_value.size(), *value));
}

QzStatus QzItem::GetValue(QzNumbers* value) const {
    if (value == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    return QzResult(QzItemCodec::DecodeNumbers(m_type, Data(m_value), m_value.size(), *value));
}

QzStatus QzItem::GetValue(QzDatetimes* value) const {
    if (value == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    return QzResult(QzItemCodec::DecodeDatetimes(m_type, Data(m_value), m_value.size(), *value));
}

// Needs the note open and an item of this name still in it; if the item was deleted meanwhile the
// status is QZ_ERR_ITEM_NOT_FOUND and nothing changes.
QzStatus QzItem::Write(WORD type, std::string value) {
    if (m_body == nullptr) {
        return QZ_ERR_EMPTY_OBJECT;
    }
    if (!m_body->open) {
        return QZ_ERR_DOC_NOT_OPEN;
    }
    int at = m_body->note.FindItem(m_name);
    if (at < 0) {
        return QZ_ERR_ITEM_NOT_FOUND;
    }
    QzNoteItem& item = m_body->note.items[static_cast<std::size_t>(at)];
    item.type = type;
    // Copied here because the same string is moved into this object's own copy two lines down;
    // swapping the two would store an emptied value in the note.
    item.value = value;
    m_type = type;
    m_value = std::move(value);
    return 0;
}

QzStatus QzItem::SetValue(const QzText& value) {
    WORD type = 0;
    std::string bytes;
    QzStatus status = QzItemCodec::EncodeText(value, type, bytes);
    return QzResult(status != 0 ? status : Write(type, std::move(bytes)));
}

QzStatus QzItem::SetValue(const QzNumbers& value) {
    WORD type = 0;
    std::string bytes;
    QzStatus status = QzItemCodec::EncodeNumbers(value, type, bytes);
    return QzResult(status != 0 ? status : Write(type, std::move(bytes)));
}

QzStatus QzItem::SetValue(const QzDatetimes& value) {
    WORD type = 0;
    std::string bytes;
    QzStatus status = QzItemCodec::EncodeDatetimes(value, type, bytes);
    return QzResult(status != 0 ? status : Write(type, std::move(bytes)));
}

// Starts from this object's copy of the value, not from the note's current one. Decoding "a" and
// appending "b" writes the list "a", "b" back; an item that does not decode as text is left alone.
QzStatus QzItem::Append(const char* text) {
    QzText texts;
    QzStatus status = QzItemCodec::DecodeText(m_type, Data(m_value), m_value.size(), texts);
    if (status == 0) {
        texts.Append(text);
        WORD type = 0;
        std::string bytes;
        status = QzItemCodec::EncodeText(texts, type, bytes);
        if (status == 0) {
            status = Write(type, std::move(bytes));
        }
    }
    return QzResult(status);
}

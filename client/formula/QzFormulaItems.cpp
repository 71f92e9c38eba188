// Field references: item bytes to formula values and back.

#include <algorithm>
#include <bit>
#include <cstring>

#include "QzFormulaLimits.h"
#include "QzFormulaOp.h"
#include "QzItemCodec.h"
#include "QzPlainText.h"

namespace {

// Shared by the decoding branches of QzFormulaReadField, so damaged bytes give the same message
// whatever the item's type.
const char* const kUnreadable = "The item's value cannot be read";

} // namespace

// Looks up the first item of the name and turns its bytes into a value according to the stored
// type. A result of 1 means the item exists, even if it is empty or of a kind that reads as "",
// while 0 is kept for a missing item. Lists that decode to no elements become the one text "",
// because operands must have at least one element.
int QzFormulaReadField(QzFormulaFrame& frame, std::string_view name, QzFormulaValue& out) {
    WORD type = 0;
    const BYTE* data = nullptr;
    std::size_t length = 0;
    if (!frame.note->FindItem(name, type, data, length)) {
        // The register is filled even when the answer is 0, so a caller can use it without testing
        // for a missing item.
        out.SetText("");
        return 0;
    }
    using Type = QzFormulaValue::Type;
    switch (type) {
    case QZ_TYPE_TEXT:
        // The hot case: one text, straight into the register.
        out.SetText(std::string_view(reinterpret_cast<const char*>(data), length));
        return 1;
    case QZ_TYPE_NUMBER: {
        // Also hot: one little-endian double, read without building a list.
        static_assert(std::endian::native == std::endian::little);
        double number = 0;
        // The size must match exactly: an item of 4 or 9 bytes is reported as unreadable rather
        // than read in part or past its end.
        if (length != sizeof number) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        // Copied bytewise because item bytes carry no alignment promise; reading through a cast
        // double pointer would be undefined behaviour.
        std::memcpy(&number, data, sizeof number);
        out.SetNumber(number);
        return 1;
    }
    case QZ_TYPE_TEXT_LIST: {
        QzText texts;
        if (QzItemCodec::DecodeText(type, data, length, texts) != 0) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        if (texts.GetCount() == 0) {
            out.SetText("");
            return 1;
        }
        // Reset comes before the loop because the elements are then assigned by index.
        out.Reset(Type::Text, texts.GetCount());
        for (DWORD i = 0; i < texts.GetCount(); ++i) {
            out.Texts()[i] = texts.GetTexts()[i];
        }
        return 1;
    }
    case QZ_TYPE_NUMBER_LIST: {
        QzNumbers numbers;
        if (QzItemCodec::DecodeNumbers(type, data, length, numbers) != 0) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        // An empty number list turns into text, not into the number 0, so the value's type here
        // differs from the item's.
        if (numbers.GetCount() == 0) {
            out.SetText("");
            return 1;
        }
        out.Reset(Type::Number, numbers.GetCount());
        std::copy(numbers.GetValues().begin(), numbers.GetValues().end(), out.Numbers().begin());
        return 1;
    }
    // One time and a list of times share this branch; the decoder is told which by the type, and
    // one time gives a list of one.
    case QZ_TYPE_TIME:
    case QZ_TYPE_TIME_LIST: {
        QzDatetimes times;
        if (QzItemCodec::DecodeDatetimes(type, data, length, times) != 0) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        if (times.GetCount() == 0) {
            out.SetText("");
            return 1;
        }
        out.Reset(Type::Time, times.GetCount());
        std::copy(times.GetValues().begin(), times.GetValues().end(), out.Times().begin());
        return 1;
    }
    case QZ_TYPE_NOTEREF_LIST: {
        std::vector<QzUniversalID> ids;
        if (QzItemCodec::DecodeNoteRefs(type, data, length, ids) != 0) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        if (ids.empty()) {
            out.SetText("");
            return 1;
        }
        out.Reset(Type::Unid, ids.size());
        // Only the UNID of each reference goes into the value.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out.Unids()[i] = ids[i].GetUNID();
        }
        return 1;
    }
    case QZ_TYPE_MIME_PART:
    case QZ_TYPE_COMPOSITE: {
        // Rich text reads as its plain text, from every item of the name.
        std::vector<IQzFormulaNote::ItemRef> refs;
        // FindItem gave just the first item, but rich text may be spread over several of the same
        // name, so all of them are fetched again here.
        frame.note->FindItems(name, refs);
        std::vector<QzNoteItem> copies;
        copies.reserve(refs.size());
        for (const auto& ref : refs) {
            copies.push_back(
                QzNoteItem{std::string(name), ref.type, 0,
                           std::string(reinterpret_cast<const char*>(ref.value), ref.length)});
        }
        // Addresses are taken in a second loop, once the vector of copies has stopped growing; a
        // reallocation would leave earlier pointers dangling.
        std::vector<const QzNoteItem*> pointers;
        pointers.reserve(copies.size());
        for (const QzNoteItem& copy : copies) {
            pointers.push_back(&copy);
        }
        std::string text;
        const QzStatus status = QzPlainText::FromItems(pointers, text);
        // Only a storage error stops the evaluation; any other nonzero status falls through and
        // gives "".
        if (status == QZ_ERR_STORAGE) {
            QzFormulaFail(frame, QZ_ERR_STORAGE, kUnreadable);
            return -1;
        }
        // Items of mixed kinds have no plain text: "" as for other kinds.
        out.SetText(status == 0 ? text : std::string());
        return 1;
    }
    default:
        // Attachments, design items and other kinds read as "".
        out.SetText("");
        return 1;
    }
}

// Encodes the value by its type, hands the bytes to the note and marks the frame as modified. Each
// failure sets the frame's error and answers false before the flag is touched.
bool QzFormulaWriteField(QzFormulaFrame& frame, std::string_view name,
                         const QzFormulaValue& value) {
    if (name.empty()) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "A field name is empty");
        return false;
    }
    using Type = QzFormulaValue::Type;
    // For texts, numbers and times the encoder fills in the item type; for UNIDs it is set by
    // hand, since that encoder returns bytes only.
    WORD type = 0;
    std::string bytes;
    QzStatus status = 0;
    switch (value.GetType()) {
    case Type::Text:
        status = QzItemCodec::EncodeText(QzText(value.Texts()), type, bytes);
        break;
    case Type::Number: {
        QzNumbers numbers;
        for (double number : value.Numbers()) {
            numbers.Append(number);
        }
        status = QzItemCodec::EncodeNumbers(numbers, type, bytes);
        break;
    }
    case Type::Time: {
        QzDatetimes times;
        for (const auto& time : value.Times()) {
            times.Append(time);
        }
        status = QzItemCodec::EncodeDatetimes(times, type, bytes);
        break;
    }
    case Type::Unid: {
        std::vector<QzUniversalID> ids;
        for (const auto& unid : value.Unids()) {
            ids.emplace_back(unid);
        }
        type = QZ_TYPE_NOTEREF_LIST;
        status = QzItemCodec::EncodeNoteRefs(ids, bytes);
        break;
    }
    }
    if (status != 0) {
        QzFormulaFail(frame, status, "The value cannot be stored in an item");
        return false;
    }
    // A note may refuse the change, as QzFormulaMemoryNote does when it is not writable.
    if (!frame.note->SetItem(name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             bytes.size())) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "The note cannot be changed");
        return false;
    }
    frame.modified = true;
    return true;
}

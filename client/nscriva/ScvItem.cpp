// Items and value blocks of raw notes.
#include <string>

#include "QzItemCodec.h"
#include "ScvHandles.h"
#include "nSCRIVA.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

// Leaves room for the 2 that Report adds to a value's size: 0xFFFFFFF0 + 2 still fits in a DWORD.
constexpr std::size_t kMaxItemValue = 0xFFFFFFF0u;

ScvStatus Code(QzStatus status) {
    return QzErrorNumber(status);
}

// Procedural item flags in the stored form: the summary flag 4 is stored as 8.
DWORD StoredFlags(WORD flags) {
    // Besides the summary flag only the two lowest bits are kept, and others are dropped: 5 is
    // stored as 9, and 0x10 as 0.
    return ((flags & SCV_ITEM_SUMMARY) != 0 ? QZ_ITEM_SUMMARY : 0) | (flags & 0x0003);
}

// Shared end of both searches. A negative index means no match, and then no answer is written.
// Otherwise item and value receive the same block, made of the note handle and the item's number,
// which ScvBlockLock later resolves. Each answer is optional.
ScvStatus Report(ScvRawNote& raw, DWORD handle, int index, ScvBlock* item, WORD* type,
                 ScvBlock* value, DWORD* length) {
    if (index < 0) {
        return Code(QZ_ERR_NO_SUCH_ITEM);
    }
    const QzNoteItem& found = raw.GetNote().items[static_cast<std::size_t>(index)];
    const ScvBlock block{handle, raw.GetItemNumber(static_cast<std::size_t>(index))};
    if (item != nullptr) {
        *item = block;
    }
    if (value != nullptr) {
        *value = block;
    }
    if (type != nullptr) {
        *type = found.type;
    }
    if (length != nullptr) {
        *length = static_cast<DWORD>(found.value.size() + 2);
    }
    return 0;
}

bool ValidName(const char* name, WORD length) {
    return name != nullptr && length > 0;
}

} // namespace

ScvStatus ScvItemFind(ScvNote note, const char* name, WORD nameLength, ScvBlock* item, WORD* type,
                      ScvBlock* value, DWORD* length) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (!ValidName(name, nameLength)) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    // Number 0 stands for no previous item, so the search starts at the beginning of the note.
    return Report(*raw, note, raw->FindItem(std::string(name, nameLength), 0), item, type, value,
                  length);
}

ScvStatus ScvItemFindNext(ScvNote note, ScvBlock previous, const char* name, WORD nameLength,
                          ScvBlock* item, WORD* type, ScvBlock* value, DWORD* length) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    // The previous block must come from this very note. Its number may not be 0, since that would
    // start again at the first match, and a loop over equal names would not end.
    if (raw == nullptr || previous.pool != note || previous.block == 0) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (!ValidName(name, nameLength)) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    return Report(*raw, note, raw->FindItem(std::string(name, nameLength), previous.block), item,
                  type, value, length);
}

ScvStatus ScvItemAppend(ScvNote note, WORD flags, const char* name, WORD nameLength, WORD type,
                        const void* value, DWORD length) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    // Null is accepted as the value only together with length 0, which appends an item with an
    // empty value.
    if (!ValidName(name, nameLength) || (value == nullptr && length != 0) ||
        length > kMaxItemValue) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    QzNoteItem added;
    added.name.assign(name, nameLength);
    added.type = type;
    added.flags = StoredFlags(flags);
    if (length != 0) {
        added.value.assign(static_cast<const char*>(value), length);
    }
    raw->AppendItem(std::move(added));
    return 0;
}

// Sets a text item by name, with the summary flag. Here the name ends at its null character,
// unlike in the calls above, while the text is counted and may contain null characters. Length 0
// stores an empty text rather than removing the item.
ScvStatus ScvItemSetText(ScvNote note, const char* name, const char* text, WORD length) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (name == nullptr || *name == '\0' || (text == nullptr && length != 0)) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    QzNoteItem item;
    item.name = name;
    item.type = QZ_TYPE_TEXT;
    item.flags = QZ_ITEM_SUMMARY;
    if (length != 0) {
        item.value.assign(text, length);
    }
    raw->ReplaceItems(item.name, item);
    return 0;
}

void* ScvBlockLock(ScvBlock block) {
    Guard guard(ScvHandles::Get().Lock());
    ScvRawNote* raw = ScvHandles::Get().FindNote(block.pool);
    if (raw == nullptr || block.block == 0) {
        return nullptr;
    }
    // The pointer leads to the note's own value and not to a copy, so it must not be used after
    // the note is closed.
    const std::string* value = raw->LockValue(block.block);
    return value != nullptr ? const_cast<char*>(value->data()) : nullptr;
}

// Keeps no lock count: only the note handle is checked, and the item number is not looked at.
ScvStatus ScvBlockUnlock(ScvBlock block) {
    Guard guard(ScvHandles::Get().Lock());
    return ScvHandles::Get().FindNote(block.pool) != nullptr ? 0 : Code(QZ_ERR_INVALID_HANDLE);
}

#include "QzNoteData.h"

#include <cstring>

#include "QzItemCodec.h"

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

constexpr std::size_t kItemHeader = 12; // WORD name length, WORD type, DWORD flags, DWORD length

// Notes read one after another into the same storage mostly repeat the names
// (and many values) of the one before at the same place: a compare is much
// cheaper than an assignment.
void Assign(std::string& target, const BYTE* bytes, std::size_t length) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (target.size() != length || std::memcmp(target.data(), text, length) != 0) {
        target.assign(text, length);
    }
}

} // namespace

bool QzNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    if (a == b) {
        return true; // names are mostly spelt alike: one compare of the bytes
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::string QzNameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        c = Fold(c);
    }
    return key;
}

int QzNoteData::FindItem(const std::string& name, std::size_t from) const {
    for (std::size_t i = from; i < items.size(); ++i) {
        if (QzNameEquals(items[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const QzNoteItem* QzNoteData::GetItem(const std::string& name) const {
    int index = FindItem(name);
    return index < 0 ? nullptr : &items[static_cast<std::size_t>(index)];
}

std::size_t QzNoteData::RemoveItems(const std::string& name) {
    std::size_t before = items.size();
    std::erase_if(items, [&name](const QzNoteItem& item) { return QzNameEquals(item.name, name); });
    return before - items.size();
}

int QzNoteData::FindObjectItem(const std::string& name) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        QzObjectInfo info;
        if (items[i].type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(items[i].type,
                                      reinterpret_cast<const BYTE*>(items[i].value.data()),
                                      items[i].value.size(), info) == 0 &&
            QzNameEquals(info.name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

DWORD QzNoteData::GetSize() const {
    std::uint64_t size = 0;
    for (const QzNoteItem& item : items) {
        size += item.value.size();
        QzObjectInfo info;
        if (item.type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                      item.value.size(), info) == 0) {
            size += info.size;
        }
    }
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

QzNoteData QzNoteData::Header() const {
    QzNoteData header;
    header.noteId = noteId;
    header.unid = unid;
    header.noteClass = noteClass;
    header.created = created;
    header.modified = modified;
    header.author = author;
    header.deleted = deleted;
    return header;
}

void QzNoteData::ReleaseItems() {
    std::vector<QzNoteItem>().swap(items);
    std::vector<QzNoteObject>().swap(newObjects);
    // Assigning an empty origin would keep the packed copy's buffer.
    std::string().swap(origin.items);
    origin = QzNoteOrigin();
}

// Layout: DWORD item count, then per item WORD name length, WORD type,
// DWORD flags, DWORD value length, the name, the value. One value per note
// keeps a full read to one row (several times faster than a row per item).
std::string QzNoteData::PackItems() const {
    std::size_t total = 4;
    for (const QzNoteItem& item : items) {
        total += kItemHeader + item.name.size() + item.value.size();
    }
    std::string out;
    out.reserve(total);
    PutLE(out, static_cast<std::uint32_t>(items.size()), 4);
    for (const QzNoteItem& item : items) {
        PutLE(out, static_cast<std::uint32_t>(item.name.size()), 2);
        PutLE(out, item.type, 2);
        PutLE(out, item.flags, 4);
        PutLE(out, static_cast<std::uint32_t>(item.value.size()), 4);
        out += item.name;
        out += item.value;
    }
    return out;
}

bool QzNoteData::UnpackItems(const BYTE* data, std::size_t length) {
    QzPackedItems packed;
    if (!packed.Reset(data, length)) {
        return false;
    }
    UnpackItems(packed);
    return true;
}

void QzNoteData::UnpackItems(const QzPackedItems& packed) {
    items.resize(packed.Count());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QzPackedItems::Item item = packed.Get(i);
        QzNoteItem& target = items[i];
        target.type = item.type;
        target.flags = item.flags;
        Assign(target.name, reinterpret_cast<const BYTE*>(item.name.data()), item.name.size());
        Assign(target.value, item.value, item.length);
    }
}

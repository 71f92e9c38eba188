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

std::uint32_t GetLE(const BYTE* in, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return value;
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
    if (length == 0) {
        items.clear();
        return true;
    }
    if (data == nullptr || length < 4) {
        return false;
    }
    std::uint32_t count = GetLE(data, 4);
    if (count > (length - 4) / kItemHeader) {
        return false;
    }
    // Check every length first, so that a bad value leaves the items as they
    // were; then fill the items in place, reusing their storage (a scan over
    // all notes keeps one QzNoteData and allocates almost nothing).
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (length - at < kItemHeader) {
            return false;
        }
        std::size_t nameLength = GetLE(data + at, 2);
        std::size_t valueLength = GetLE(data + at + 8, 4);
        at += kItemHeader;
        if (nameLength > length - at || valueLength > length - at - nameLength) {
            return false;
        }
        at += nameLength + valueLength;
    }
    if (at != length) {
        return false;
    }
    items.resize(count);
    at = 4;
    for (QzNoteItem& item : items) {
        std::size_t nameLength = GetLE(data + at, 2);
        item.type = static_cast<WORD>(GetLE(data + at + 2, 2));
        item.flags = GetLE(data + at + 4, 4);
        std::size_t valueLength = GetLE(data + at + 8, 4);
        at += kItemHeader;
        Assign(item.name, data + at, nameLength);
        at += nameLength;
        Assign(item.value, data + at, valueLength);
        at += valueLength;
    }
    return true;
}

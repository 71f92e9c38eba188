/*
 * Checks a packed item list once, in full, then reads it in place. Reset walks the headers and
 * records where each one starts; Get and Find jump to those offsets with no bounds check of their
 * own, so they rely on the last Reset having succeeded and on the bytes staying unchanged since.
 */
#include "QzPackedItems.h"

#include "QzNoteData.h"

namespace {

constexpr std::size_t kItemHeader = 12; // WORD name length, WORD type, DWORD flags, DWORD length

std::uint32_t GetLE(const BYTE* in, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return value;
}

} // namespace

bool QzPackedItems::Reset(const BYTE* data, std::size_t length) {
    m_data = nullptr;
    m_length = 0;
    m_offsets.clear();
    if (length == 0) {
        return true;
    }
    if (data == nullptr || length < 4 || length > UINT32_MAX) {
        return false;
    }
    const std::uint32_t count = GetLE(data, 4);
    // An item takes at least its 12-byte header, so an impossible count is refused before the
    // walk: 28 bytes leave 24 after the count, room for two items at most.
    if (count > (length - 4) / kItemHeader) {
        return false;
    }
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (length - at < kItemHeader) {
            m_offsets.clear();
            return false;
        }
        const std::size_t nameLength = GetLE(data + at, 2);
        const std::size_t valueLength = GetLE(data + at + 8, 4);
        m_offsets.push_back(static_cast<std::uint32_t>(at));
        at += kItemHeader;
        // Tested by subtraction so that no sum can wrap. With 10 bytes left, a name of 4 and a
        // value of 7 fail, as 7 > 6.
        if (nameLength > length - at || valueLength > length - at - nameLength) {
            m_offsets.clear();
            return false;
        }
        at += nameLength + valueLength;
    }
    // Bytes left over after the last item make the whole list invalid.
    if (at != length) {
        m_offsets.clear();
        return false;
    }
    m_data = data;
    m_length = length;
    return true;
}

// The index must be below Count(); the name and value returned point into the caller's bytes.
QzPackedItems::Item QzPackedItems::Get(std::size_t index) const {
    const BYTE* header = m_data + m_offsets[index];
    Item item;
    const std::size_t nameLength = GetLE(header, 2);
    item.type = static_cast<WORD>(GetLE(header + 2, 2));
    item.flags = GetLE(header + 4, 4);
    item.length = GetLE(header + 8, 4);
    item.name = std::string_view(reinterpret_cast<const char*>(header + kItemHeader), nameLength);
    item.value = header + kItemHeader + nameLength;
    return item;
}

int QzPackedItems::Find(std::string_view name, std::size_t from) const {
    for (std::size_t i = from; i < m_offsets.size(); ++i) {
        const BYTE* header = m_data + m_offsets[i];
        // The length first: most names differ there.
        if (GetLE(header, 2) == name.size() &&
            QzNameEquals(
                std::string_view(reinterpret_cast<const char*>(header + kItemHeader), name.size()),
                name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

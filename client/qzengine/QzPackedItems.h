#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "WinTypes.h"

// The items of a note read where they lie, in the packed form the store
// keeps them in (QzNoteData::PackItems): a scan can look at a row's items
// without making a string of each. Look-ups by name ignore ASCII case and
// take the first, as QzNoteData's do.
//
// Ownership: refers to bytes it does not own, which must outlive it or be
// replaced with Reset before the next use. One object may be Reset over many
// rows; it then allocates only when a row has more items than any before.
class QzPackedItems {
public:
    struct Item {
        std::string_view name;
        WORD type = 0;
        DWORD flags = 0;
        const BYTE* value = nullptr;
        std::size_t length = 0;
    };

    // Takes `length` bytes at `data` (none for an empty list). False, with no
    // items, when they are not a valid item list.
    bool Reset(const BYTE* data, std::size_t length);

    std::size_t Count() const { return m_offsets.size(); }
    Item Get(std::size_t index) const;
    // Index of the first item named `name` at or after `from`, or -1.
    int Find(std::string_view name, std::size_t from = 0) const;
    const BYTE* Data() const { return m_data; }
    std::size_t Size() const { return m_length; }

private:
    const BYTE* m_data = nullptr;
    std::size_t m_length = 0;
    std::vector<std::uint32_t> m_offsets; // of each item's header
};

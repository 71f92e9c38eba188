#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A set of item names that a caller reads from note after note: QzNote's
// FindItems finds the first item of every name of the set in one walk over
// the note's items. Names ignore ASCII case, as every item look-up does; a
// name added twice is one name.
class QzItemNames {
public:
    // The index of `name` in the set, added when it is not there yet.
    std::size_t Add(const std::string& name);
    std::size_t GetCount() const { return m_names.size(); }
    void Clear();

    // The index of the set's name that `name` is, or -1.
    int Find(const std::string& name) const {
        // Most of a note's items end at the first or second test.
        const std::size_t length = name.size();
        if ((m_lengths & (std::uint64_t{1} << (length < 63 ? length : 63))) == 0) {
            return -1;
        }
        const unsigned slot = Slot(name);
        if ((m_slots[slot / 64] & (std::uint64_t{1} << (slot % 64))) == 0) {
            return -1;
        }
        return Compare(name, slot);
    }

private:
    // A slot of 256 by the name's length and two of its letters, folded:
    // names of the set mark theirs (and their lengths), and a name whose
    // length or slot is unmarked is none of them without a compare.
    static unsigned Slot(const std::string& name) {
        const std::size_t length = name.size();
        if (length == 0) {
            return 0;
        }
        const auto last = static_cast<unsigned char>(name[length - 1]) | 0x20u;
        const auto middle = static_cast<unsigned char>(name[length / 2]) | 0x20u;
        return (static_cast<unsigned>(length) * 37u + last * 11u + middle * 3u) & 255u;
    }
    int Compare(const std::string& name, unsigned slot) const;

    struct Name {
        std::string text;
        unsigned slot;
    };
    std::vector<Name> m_names;
    std::uint64_t m_lengths = 0; // bit n: a name of n bytes (63: of 63 or more)
    std::uint64_t m_slots[4] = {0, 0, 0, 0};
};

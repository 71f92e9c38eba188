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
    int Find(const std::string& name) const;

private:
    // Bit n set: some name of the set is n bytes long (bit 63 for 63 or more),
    // so that most of a note's items are passed over by their length alone.
    static std::uint64_t LengthBit(std::size_t length);

    std::vector<std::string> m_names;
    std::uint64_t m_lengths = 0;
};

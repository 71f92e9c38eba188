#include "QzItemNames.h"

#include "QzNoteData.h"

std::uint64_t QzItemNames::LengthBit(std::size_t length) {
    return std::uint64_t{1} << (length < 63 ? length : 63);
}

std::size_t QzItemNames::Add(const std::string& name) {
    const int found = Find(name);
    if (found >= 0) {
        return static_cast<std::size_t>(found);
    }
    m_names.push_back(name);
    m_lengths |= LengthBit(name.size());
    return m_names.size() - 1;
}

void QzItemNames::Clear() {
    m_names.clear();
    m_lengths = 0;
}

int QzItemNames::Find(const std::string& name) const {
    if ((m_lengths & LengthBit(name.size())) == 0) {
        return -1;
    }
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (QzNameEquals(m_names[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

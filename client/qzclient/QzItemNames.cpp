#include "QzItemNames.h"

#include "QzNoteData.h"

std::size_t QzItemNames::Add(const std::string& name) {
    const int found = Find(name);
    if (found >= 0) {
        return static_cast<std::size_t>(found);
    }
    const unsigned slot = Slot(name);
    m_names.push_back({name, slot});
    m_lengths |= std::uint64_t{1} << (name.size() < 63 ? name.size() : 63);
    m_slots[slot / 64] |= std::uint64_t{1} << (slot % 64);
    return m_names.size() - 1;
}

void QzItemNames::Clear() {
    m_names.clear();
    m_lengths = 0;
    for (std::uint64_t& slots : m_slots) {
        slots = 0;
    }
}

int QzItemNames::Compare(const std::string& name, unsigned slot) const {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const Name& candidate = m_names[i];
        if (candidate.slot == slot && QzNameEquals(candidate.text, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

#include "ScvRawNote.h"

ScvRawNote::ScvRawNote(std::shared_ptr<QzDatabaseBody> database, QzNoteData note)
    : m_database(std::move(database))
    , m_note(std::move(note)) {
    Renumber();
}

int ScvRawNote::FindItem(const std::string& name, DWORD after) const {
    std::size_t from = 0;
    if (after != 0) {
        std::size_t i = 0;
        while (i < m_numbers.size() && m_numbers[i] != after) {
            ++i;
        }
        if (i == m_numbers.size()) {
            return -1;
        }
        from = i + 1;
    }
    return m_note.FindItem(name, from);
}

const std::string* ScvRawNote::LockValue(DWORD number) {
    auto locked = m_locked.find(number);
    if (locked != m_locked.end()) {
        return locked->second.get();
    }
    for (std::size_t i = 0; i < m_numbers.size(); ++i) {
        if (m_numbers[i] == number) {
            const QzNoteItem& item = m_note.items[i];
            auto block = std::make_unique<std::string>();
            block->reserve(item.value.size() + 2);
            // Low byte first: type 0x0501 is stored as 01 05.
            block->push_back(static_cast<char>(item.type & 0xFF));
            block->push_back(static_cast<char>(item.type >> 8));
            block->append(item.value);
            return m_locked.emplace(number, std::move(block)).first->second.get();
        }
    }
    return nullptr;
}

void ScvRawNote::AppendItem(QzNoteItem item) {
    m_note.items.push_back(std::move(item));
    m_numbers.push_back(m_nextNumber++);
}

void ScvRawNote::ReplaceItems(const std::string& name, QzNoteItem item) {
    // Going from the back keeps the indexes still to be visited right after an erase.
    for (std::size_t i = m_note.items.size(); i-- > 0;) {
        if (QzNameEquals(m_note.items[i].name, name)) {
            m_note.items.erase(m_note.items.begin() + static_cast<std::ptrdiff_t>(i));
            m_numbers.erase(m_numbers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    AppendItem(std::move(item));
}

void ScvRawNote::Renumber() {
    m_numbers.clear();
    for (std::size_t i = 0; i < m_note.items.size(); ++i) {
        m_numbers.push_back(m_nextNumber++);
    }
}

void ScvRawNote::Saved(QzNoteData stored) {
    const bool sameItems = stored.items == m_note.items;
    m_note = std::move(stored);
    if (!sameItems) {
        Renumber();
    }
}

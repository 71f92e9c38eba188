/*
 * Keeps the entries in a vector in insertion order and finds them through a hash index from key
 * text to vector slot. The two change together, and entries leave only all at once, so an indexed
 * slot stays valid. A walk carries nothing but a slot number, so an entry added before the last
 * one is handed out is still reached.
 */
#include "VXCollection.h"

#include "VXCodes.h"

#include <cstdint>

namespace {

// A position is the entry's index plus one, so that null ends a walk; it is
// never dereferenced.
POSITION ToPosition(std::size_t index) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(index + 1));
}

std::size_t FromPosition(POSITION position) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(position)) - 1;
}

} // namespace

CVXCollection::CVXCollection(int blockSize)
    : m_blockSize(blockSize > 0 ? static_cast<std::size_t>(blockSize) : 1) {}

CVXCollection::~CVXCollection() = default;

LONG CVXCollection::AddObject(const CString& key, CVXObject* object) {
    const std::string text(key.GetString(), static_cast<std::size_t>(key.GetLength()));
    if (m_index.count(text) != 0) {
        return VX_KEY_EXISTS;
    }
    if (m_entries.size() == m_entries.capacity()) {
        // With a block size of 10, the first add reserves at least 10 slots.
        m_entries.reserve(m_entries.size() + m_blockSize);
    }
    m_entries.emplace_back(key, object);
    // The new entry is the last one, so the first key added maps to slot 0.
    m_index.emplace(text, m_entries.size() - 1);
    return VX_SUCCESS;
}

LONG CVXCollection::GetObject(const CString& key, CVXObject*& object) const {
    const auto found =
        m_index.find(std::string(key.GetString(), static_cast<std::size_t>(key.GetLength())));
    if (found == m_index.end()) {
        object = nullptr;
        return VX_OBJECT_NOT_FOUND;
    }
    object = m_entries[found->second].second;
    return VX_SUCCESS;
}

POSITION CVXCollection::GetStartObjectPosition() const {
    return m_entries.empty() ? nullptr : ToPosition(0);
}

CVXObject* CVXCollection::GetNextObject(POSITION& position) const {
    CString key;
    return GetNextObject(position, key);
}

CVXObject* CVXCollection::GetNextObject(POSITION& position, CString& key) const {
    // A position past the end, such as one kept across ClearCollection, ends the walk instead of
    // reading outside the vector.
    if (position == nullptr || FromPosition(position) >= m_entries.size()) {
        position = nullptr;
        return nullptr;
    }
    const std::size_t index = FromPosition(position);
    // With three entries, position 3 means index 2, the last, so the position becomes null while
    // that object is still returned.
    position = index + 1 < m_entries.size() ? ToPosition(index + 1) : nullptr;
    key = m_entries[index].first;
    return m_entries[index].second;
}

int CVXCollection::GetCollectionSize() const {
    return static_cast<int>(m_entries.size());
}

void CVXCollection::ClearCollection() {
    m_entries.clear();
    m_index.clear();
}

#pragma once

#include <vector>

#include "WinTypes.h"

// The list shape every class-library array shares: values in order,
// GetCount, Get(i) and operator[]. Get past the end gives an empty value.
template <typename T>
class QzArray {
public:
    DWORD GetCount() const { return static_cast<DWORD>(m_items.size()); }
    T Get(DWORD index) const { return index < m_items.size() ? m_items[index] : T(); }
    T operator[](DWORD index) const { return Get(index); }
    void Append(const T& item) { m_items.push_back(item); }
    void Clear() { m_items.clear(); }

private:
    std::vector<T> m_items;
};

#pragma once

#include "InvalidArgException.h"
#include "Object.h"

#include <vector>

// The shared body of CStringArray, CObArray and CPtrArray: a growable array of
// values indexed from 0. An index outside the array throws a new
// CInvalidArgException instead of reaching outside it. Pointer elements are
// held, never deleted: each owner says in a comment who deletes them.
template <typename TYPE>
class CAfxArray : public CObject {
public:
    CAfxArray() = default;
    CAfxArray(const CAfxArray&) = delete;
    CAfxArray& operator=(const CAfxArray&) = delete;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }

    const TYPE& GetAt(int index) const { return m_items[Checked(index)]; }
    void SetAt(int index, const TYPE& element) { m_items[Checked(index)] = element; }
    TYPE& operator[](int index) { return m_items[Checked(index)]; }
    const TYPE& operator[](int index) const { return m_items[Checked(index)]; }

    // The index of the new element.
    int Add(const TYPE& element) {
        m_items.push_back(element);
        return GetSize() - 1;
    }

    // Inserts `count` copies of `element` before `index`; an index at or past
    // the end first grows the array to `index` elements.
    void InsertAt(int index, const TYPE& element, int count = 1) {
        if (index < 0 || count < 0) {
            AfxThrowInvalidArgException();
        }
        const std::size_t at = static_cast<std::size_t>(index);
        if (at > m_items.size()) {
            m_items.resize(at, TYPE());
        }
        m_items.insert(m_items.begin() + index, static_cast<std::size_t>(count), element);
    }

    // Removes `count` elements from `index` on; all of them must exist.
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || index > GetSize() - count) {
            AfxThrowInvalidArgException();
        }
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }

    void RemoveAll() { m_items.clear(); }

    // New elements are empty (null for pointers). `growBy` is accepted for the
    // callers' sake; the array grows as it needs.
    void SetSize(int newSize, int growBy = -1) {
        (void)growBy;
        if (newSize < 0) {
            AfxThrowInvalidArgException();
        }
        m_items.resize(static_cast<std::size_t>(newSize), TYPE());
    }

private:
    std::size_t Checked(int index) const {
        if (index < 0 || index >= GetSize()) {
            AfxThrowInvalidArgException();
        }
        return static_cast<std::size_t>(index);
    }

    std::vector<TYPE> m_items;
};

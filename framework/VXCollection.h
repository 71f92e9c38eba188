#pragma once

#include "String.h"
#include "VXObject.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Framework objects by text key (compared exactly), walked in the order they
// were added.
//
// Ownership: the collection never deletes its objects, not even in
// ClearCollection or its destructor; whoever fills it says who does.
class CVXCollection : public CObject {
public:
    // `blockSize` is how many entries to make room for at a time.
    explicit CVXCollection(int blockSize = 10);
    ~CVXCollection() override;
    CVXCollection(const CVXCollection&) = delete;
    CVXCollection& operator=(const CVXCollection&) = delete;

    // VX_SUCCESS when added; VX_KEY_EXISTS, with nothing added, when the key
    // is present already.
    LONG AddObject(const CString& key, CVXObject* object);
    // VX_SUCCESS with the object; VX_OBJECT_NOT_FOUND with null.
    LONG GetObject(const CString& key, CVXObject*& object) const;

    // A walk: start at GetStartObjectPosition, call GetNextObject until the
    // position is null. Null at once for an empty collection.
    POSITION GetStartObjectPosition() const;
    // The object at `position` (its key in `key`), and `position` moved on;
    // null with `position` null when the walk has ended.
    CVXObject* GetNextObject(POSITION& position) const;
    CVXObject* GetNextObject(POSITION& position, CString& key) const;

    int GetCollectionSize() const;
    // Forgets every entry; deletes nothing.
    void ClearCollection();

private:
    std::size_t m_blockSize;
    std::vector<std::pair<CString, CVXObject*>> m_entries; // in insertion order, not owned
    std::unordered_map<std::string, std::size_t> m_index;  // key -> entry
};

#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

// The live objects behind one kind of handle. Private to this library.
//
// Handles given to callers are the objects' addresses; every call looks its
// handle up here first, so that a closed or made-up handle is refused instead
// of being followed. Find() hands out shared ownership, so an object closed by
// one thread stays valid for a call already running on another.
template <typename T>
class HandleTable {
public:
    T* Add(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        T* handle = object.get();
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    // The object of `handle`, or null when it is not open.
    std::shared_ptr<T> Find(const void* handle) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_objects.find(static_cast<T*>(const_cast<void*>(handle)));
        return found == m_objects.end() ? nullptr : found->second;
    }

    // Takes the object of `handle` out of the table; null when it was not open.
    std::shared_ptr<T> Remove(const void* handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_objects.find(static_cast<T*>(const_cast<void*>(handle)));
        if (found == m_objects.end()) {
            return nullptr;
        }
        std::shared_ptr<T> object = std::move(found->second);
        m_objects.erase(found);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<T*, std::shared_ptr<T>> m_objects; // owns the open objects
};

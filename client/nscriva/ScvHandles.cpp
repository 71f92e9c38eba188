/*
 * Hands out 32-bit handle numbers for the objects behind the procedural calls and turns them back
 * into pointers. Notes, memory blocks and computations share one Table template, while databases
 * use a pair of maps, from handle to weak pointer and from body address to handle. Nothing here
 * takes the mutex, so callers hold Lock() around a call and for as long as they use a raw pointer
 * it returned.
 */
#include "ScvHandles.h"

template <typename T>
DWORD ScvHandles::Table<T>::Add(std::unique_ptr<T> object) {
    if (next == 0) {
        return 0; // all 2^32 - 1 numbers used: refuse rather than reuse
    }
    // After 0xFFFFFFFF has been given out, next wraps to 0, which the check above takes as used
    // up. 0 is thus never a valid handle and can report failure.
    const DWORD handle = next++;
    objects.emplace(handle, std::move(object));
    return handle;
}

template <typename T>
T* ScvHandles::Table<T>::Find(DWORD handle) {
    auto found = objects.find(handle);
    return found == objects.end() ? nullptr : found->second.get();
}

ScvHandles& ScvHandles::Get() {
    static ScvHandles* handles = new ScvHandles(); // lives as long as the process
    return *handles;
}

DWORD ScvHandles::AddDatabase(const std::shared_ptr<QzDatabaseBody>& database) {
    if (database == nullptr) {
        return 0;
    }
    auto known = m_databaseHandles.find(database.get());
    if (known != m_databaseHandles.end()) {
        auto held = m_databases.find(known->second);
        if (held != m_databases.end() && held->second.lock() == database) {
            return known->second;
        }
        // A new body at the address of one that is gone: a new handle.
    }
    if (m_nextDatabase == 0) {
        return 0;
    }
    const DWORD handle = m_nextDatabase++;
    m_databases[handle] = database;
    m_databaseHandles[database.get()] = handle;
    return handle;
}

std::shared_ptr<QzDatabaseBody> ScvHandles::FindDatabase(DWORD handle) {
    auto found = m_databases.find(handle);
    if (found == m_databases.end()) {
        return nullptr;
    }
    std::shared_ptr<QzDatabaseBody> database = found->second.lock();
    if (database == nullptr) {
        // A stale entry is dropped on look-up. Its address stays in m_databaseHandles, where
        // AddDatabase notices that the handle no longer leads to a living body.
        m_databases.erase(found);
    }
    return database;
}

DWORD ScvHandles::AddNote(std::unique_ptr<ScvRawNote> note) {
    return m_notes.Add(std::move(note));
}

ScvRawNote* ScvHandles::FindNote(DWORD handle) {
    return m_notes.Find(handle);
}

bool ScvHandles::RemoveNote(DWORD handle) {
    return m_notes.Remove(handle);
}

DWORD ScvHandles::AddMem(std::unique_ptr<ScvMemBlock> block) {
    return m_mems.Add(std::move(block));
}

ScvMemBlock* ScvHandles::FindMem(DWORD handle) {
    return m_mems.Find(handle);
}

ScvMemBlock* ScvHandles::FindLockedMem(const void* data) {
    // A linear search, as blocks are keyed by handle and not by address; a pointer into the middle
    // of a block does not match.
    for (auto& [handle, block] : m_mems.objects) {
        if (block->locks > 0 && block->bytes.data() == data) {
            return block.get();
        }
    }
    return nullptr;
}

bool ScvHandles::RemoveMem(DWORD handle) {
    return m_mems.Remove(handle);
}

DWORD ScvHandles::AddCompute(std::unique_ptr<QzFormulaComputation> compute) {
    return m_computes.Add(std::move(compute));
}

QzFormulaComputation* ScvHandles::FindCompute(DWORD handle) {
    return m_computes.Find(handle);
}

bool ScvHandles::RemoveCompute(DWORD handle) {
    return m_computes.Remove(handle);
}

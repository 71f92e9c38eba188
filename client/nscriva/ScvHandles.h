#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzFormulaComputation.h"
#include "ScvRawNote.h"
#include "WinTypes.h"

// A memory block of the procedural interface.
struct ScvMemBlock {
    WORD type = 0;
    std::vector<BYTE> bytes;
    int locks = 0;
};

// The process-wide handle tables of the procedural interface: databases, raw
// notes, memory blocks and computations. Handle numbers count up and are never
// reused, so a stale handle finds nothing instead of another object. Every
// procedural call holds Lock() for its whole run.
//
// Ownership: the tables own the notes, blocks and computations until they are
// closed, freed or stopped; databases are held weakly (the class library owns
// them), so a handle of a database whose objects are all gone goes stale.
class ScvHandles {
public:
    static ScvHandles& Get();
    std::mutex& Lock() { return m_mutex; }

    // The one handle of a database body (made on first use).
    DWORD AddDatabase(const std::shared_ptr<QzDatabaseBody>& database);
    std::shared_ptr<QzDatabaseBody> FindDatabase(DWORD handle);

    DWORD AddNote(std::unique_ptr<ScvRawNote> note);
    ScvRawNote* FindNote(DWORD handle);
    bool RemoveNote(DWORD handle);

    DWORD AddMem(std::unique_ptr<ScvMemBlock> block);
    ScvMemBlock* FindMem(DWORD handle);
    // The block whose locked bytes start at `data`, or null.
    ScvMemBlock* FindLockedMem(const void* data);
    bool RemoveMem(DWORD handle);

    DWORD AddCompute(std::unique_ptr<QzFormulaComputation> compute);
    QzFormulaComputation* FindCompute(DWORD handle);
    bool RemoveCompute(DWORD handle);

private:
    template <typename T>
    struct Table {
        DWORD next = 1;
        std::unordered_map<DWORD, std::unique_ptr<T>> objects; // owns them
        DWORD Add(std::unique_ptr<T> object);
        T* Find(DWORD handle);
        bool Remove(DWORD handle) { return objects.erase(handle) != 0; }
    };

    std::mutex m_mutex;
    DWORD m_nextDatabase = 1;
    std::unordered_map<DWORD, std::weak_ptr<QzDatabaseBody>> m_databases;
    std::unordered_map<const QzDatabaseBody*, DWORD> m_databaseHandles;
    Table<ScvRawNote> m_notes;
    Table<ScvMemBlock> m_mems;
    Table<QzFormulaComputation> m_computes;
};

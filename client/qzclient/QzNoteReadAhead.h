#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzStore.h"

// The notes of one search result, read ahead in batches while they are
// opened in result order: one range read of the next notes instead of a
// look-up (a transaction) per note. Nothing is kept from the search itself,
// so a result of any size costs one batch of memory.
//
// A note read ahead is handed out only while the store's change stamp is
// still the one taken before its batch was read: any write since then, by
// this store or another connection, sends the open to the store again, so an
// open sees the note as stored at open time. A note not in a batch (deleted,
// or opened a second time) is looked up as QzStore::LoadNote does.
//
// Shared by the result's note bodies; not thread-safe, like the store.
class QzNoteReadAhead {
public:
    // `noteIds`: the result in order (ascending ids read ahead best).
    explicit QzNoteReadAhead(std::vector<DWORD> noteIds);

    // The note of result position `index`, with QzStore::LoadNote's results
    // for `noteId` (the id at that position).
    QzStatus Load(QzStore& store, std::size_t index, DWORD noteId, QzNoteData& note);
    // Takes the items of a note being closed, to read later notes into their
    // storage instead of allocating it again; `items` is left empty.
    void Recycle(std::vector<QzNoteItem>& items);

private:
    // Reads the batch that starts at result position `index`.
    QzStatus Fill(QzStore& store, std::size_t index);
    // Forgets the batch, keeping the storage of what it still held.
    void Drop();

    std::vector<DWORD> m_noteIds;
    std::size_t m_first = 0;         // result position of m_batch[0]
    std::vector<QzNoteData> m_batch; // noteId 0: not read, or handed out
    std::uint64_t m_stamp = 0;       // the store's stamp before the batch was read
    std::size_t m_batchSize;         // adapts to how the result is opened
    std::size_t m_used = 0;          // notes of the batch handed out
    std::size_t m_last = static_cast<std::size_t>(-1); // position opened last
    std::vector<std::vector<QzNoteItem>> m_spare;      // storage of closed notes
};

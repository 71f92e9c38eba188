#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzStore.h"

class QzFormulaProgram;

// The notes of one search result, read ahead in batches while they are
// opened in result order: one read of the next notes instead of a look-up (a
// transaction) per note. A result known whole (its note ids) is read by
// ranges of ids, or where its ids do not run in ascending order (a sorted
// view) by a look-up per note in one read; a streamed result is read by the
// search itself, which evaluates the next notes and hands the selected ones
// straight into the batch, so that nothing is kept per result and a result of
// any size costs one batch of memory.
//
// Freshness is checked once per batch: a batch is served as it was stored
// when it was read, and writes of other connections since then are seen from
// the next batch on. A note that was no longer stored when its batch was
// read, or that is opened a second time, is looked up as QzStore::LoadNote
// does, so a note deleted before its batch was read answers as deleted.
// Writes through the same store are seen at once (its write stamp, which
// costs no read): after one, the notes left in the batch are looked up again,
// and a streamed result decides them again.
//
// Shared by the result's note bodies; not thread-safe, like the store.
class QzNoteReadAhead {
public:
    // A result known whole: `noteIds` in order (ascending ids read ahead best).
    explicit QzNoteReadAhead(std::vector<DWORD> noteIds);
    // A streamed result: the documents of `classMask` in `database` that
    // `program` selects, in ascending note-id order.
    QzNoteReadAhead(std::shared_ptr<QzDatabaseBody> database,
                    std::shared_ptr<const QzFormulaProgram> program, WORD classMask);
    ~QzNoteReadAhead();
    QzNoteReadAhead(const QzNoteReadAhead&) = delete;
    QzNoteReadAhead& operator=(const QzNoteReadAhead&) = delete;

    // The result known whole, in order.
    const std::vector<DWORD>& GetNoteIds() const { return m_noteIds; }

    // A streamed result: fixes the notes searched (those stored now) and
    // reads the first batch. 0, or the store's status.
    QzStatus Start(QzStore& store);
    // A streamed result: the result position and the header (no items) of
    // the next result, reading the next batch when the last is used up.
    // QZ_ERR_END_OF_ENTRIES after the last; a failed read is the status
    // once, then the end.
    QzStatus Next(QzStore& store, std::size_t& index, QzNoteData& header);
    // A streamed result: false only when Next would answer the end.
    bool HasNext(QzStore& store);
    // A streamed result: the number of results, counted by a search of its
    // own over the notes the result searches.
    QzStatus Count(QzStore& store, std::size_t& count);

    // The note of result position `index`, with QzStore::LoadNote's results
    // for `noteId` (the id at that position).
    QzStatus Load(QzStore& store, std::size_t index, DWORD noteId, QzNoteData& note);
    // Takes the storage of a note being closed (items and origin), to read
    // later notes into instead of allocating it again; both are left empty.
    void Recycle(QzNoteData& note);

private:
    struct Search;
    // The result known whole: reads the batch that starts at position `index`.
    QzStatus Fill(QzStore& store, std::size_t index);
    // The streamed result: reads the batch after the last one.
    QzStatus FillStreamed(QzStore& store);
    // Hands out the note of position `index` from the batch.
    void Take(std::size_t index, QzNoteData& note);
    // Forgets the batch, keeping the storage of what it still held.
    void Drop();
    // Gives the note in slot `slot` storage given back by closed notes.
    void Refit(QzNoteData& slot);

    std::vector<DWORD> m_noteIds;     // the result known whole
    std::vector<DWORD> m_lookups;     // the notes a batch looks up one by one
    std::unique_ptr<Search> m_search; // the streamed result's search
    std::size_t m_first = 0;          // result position of m_batch[0]
    std::vector<QzNoteData> m_batch;  // noteId 0: not read, or handed out
    std::size_t m_filled = 0;         // notes in m_batch
    std::uint64_t m_stamp = 0;        // the store's write stamp when the batch was read
    std::size_t m_batchSize;          // adapts to how the result is opened
    std::size_t m_used = 0;           // notes of the batch handed out
    std::size_t m_last = static_cast<std::size_t>(-1); // position opened last
    std::size_t m_next = 0;                            // streamed: the next position
    DWORD m_handedOut = 0;                             // streamed: the note handed out last
    QzStatus m_failed = 0;                             // streamed: a read not yet answered
    std::vector<std::vector<QzNoteItem>> m_spare;      // storage of closed notes
    std::vector<std::string> m_spareOrigins;
};

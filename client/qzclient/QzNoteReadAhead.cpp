#include "QzNoteReadAhead.h"

#include <algorithm>

namespace {

// Small enough that a batch's notes stay in the processor's cache until they
// are opened; large enough that its two reads (stamp, range) cost little.
constexpr std::size_t kMaxBatch = 64;
// Below this a batch does not pay for its own read: single look-ups.
constexpr std::size_t kMinBatch = 4;
// A batch spans at most this many ids per note it wants, so that a sparse
// result does not read the notes between its own.
constexpr DWORD kMaxSpanPerNote = 4;

} // namespace

QzNoteReadAhead::QzNoteReadAhead(std::vector<DWORD> noteIds)
    : m_noteIds(std::move(noteIds))
    , m_batchSize(kMaxBatch) {}

QzStatus QzNoteReadAhead::Load(QzStore& store, std::size_t index, DWORD noteId, QzNoteData& note) {
    if (index >= m_noteIds.size() || m_noteIds[index] != noteId) {
        return store.LoadNote(noteId, note);
    }
    const bool sequential = index == m_last + 1;
    m_last = index;
    const bool inBatch = index >= m_first && index - m_first < m_batch.size();
    if (inBatch && m_batch[index - m_first].noteId == noteId) {
        std::uint64_t stamp = 0;
        QzStatus status = store.GetChangeStamp(stamp);
        if (status != 0) {
            return status;
        }
        if (stamp == m_stamp) {
            ++m_used;
            note = std::move(m_batch[index - m_first]);
            m_batch[index - m_first].noteId = 0;
            return 0;
        }
        // Written meanwhile: the rest of the batch is suspect too.
        Drop();
        m_batchSize = std::max<std::size_t>(1, m_batchSize / 4);
        return store.LoadNote(noteId, note);
    }
    if (inBatch) {
        return store.LoadNote(noteId, note); // gone when read, or opened before
    }
    // Batches grow while they are used up and shrink when opens jump about,
    // so that a result opened out of order reads no more than it opens.
    if (!m_batch.empty() ? m_used == m_batch.size() : sequential) {
        m_batchSize = std::min(kMaxBatch, m_batchSize * 2);
    } else if (!m_batch.empty() && m_used <= 1) {
        m_batchSize = std::max<std::size_t>(1, m_batchSize / 4);
    }
    Drop();
    if (m_batchSize < kMinBatch) {
        return store.LoadNote(noteId, note);
    }
    QzStatus status = Fill(store, index);
    if (status != 0) {
        Drop();
        return status;
    }
    if (m_batch.front().noteId != noteId) {
        return store.LoadNote(noteId, note);
    }
    m_used = 1;
    note = std::move(m_batch.front());
    m_batch.front().noteId = 0;
    return 0;
}

void QzNoteReadAhead::Recycle(std::vector<QzNoteItem>& items) {
    if (m_spare.size() < kMaxBatch && items.capacity() > 0) {
        m_spare.push_back(std::move(items));
    }
    std::vector<QzNoteItem>().swap(items);
}

void QzNoteReadAhead::Drop() {
    for (QzNoteData& left : m_batch) {
        if (left.noteId != 0) {
            Recycle(left.items);
        }
    }
    m_batch.clear();
    m_used = 0;
}

QzStatus QzNoteReadAhead::Fill(QzStore& store, std::size_t index) {
    Drop();
    m_first = index;
    // The stamp first: a write between stamp and read only makes the batch
    // newer than its stamp says, never older.
    QzStatus status = store.GetChangeStamp(m_stamp);
    if (status != 0) {
        return status;
    }
    const DWORD first = m_noteIds[index];
    const std::uint64_t limit = first + std::uint64_t{kMaxSpanPerNote} * m_batchSize;
    std::size_t end = index + 1;
    while (end < m_noteIds.size() && end - index < m_batchSize &&
           m_noteIds[end] > m_noteIds[end - 1] && m_noteIds[end] < limit) {
        ++end;
    }
    m_batch.resize(end - index);
    std::size_t next = index;
    status = store.ForEachNoteInRange(first, m_noteIds[end - 1], [&](QzNoteData& read) {
        while (next < end && m_noteIds[next] < read.noteId) {
            ++next; // not stored live: looked up when opened
        }
        if (next < end && m_noteIds[next] == read.noteId) {
            // The store reads the next note into spare storage: no allocation
            // per item once closed notes came back.
            std::vector<QzNoteItem> spare;
            if (!m_spare.empty()) {
                spare = std::move(m_spare.back());
                m_spare.pop_back();
            }
            QzNoteData& slot = m_batch[next - index];
            std::swap(slot, read);
            read.items.swap(spare);
            ++next;
        }
        return next < end;
    });
    return status;
}

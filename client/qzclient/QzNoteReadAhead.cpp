#include "QzNoteReadAhead.h"

#include <algorithm>

#include "QzBodyDatabase.h"
#include "QzFormulaSearch.h"

namespace {

// Small enough that a batch's notes stay in the processor's cache until they
// are opened; large enough that its read costs little per note.
constexpr std::size_t kMaxBatch = 64;
// Below this a batch does not pay for its own read: single look-ups.
constexpr std::size_t kMinBatch = 4;
// A batch spans at most this many ids per note it wants, so that a sparse
// result does not read the notes between its own.
constexpr DWORD kMaxSpanPerNote = 4;

} // namespace

// The search of a streamed result, with what its formula reads of the
// database.
struct QzNoteReadAhead::Search {
    Search(std::shared_ptr<QzDatabaseBody> searched, std::shared_ptr<const QzFormulaProgram> source,
           WORD classes)
        : database(std::move(searched))
        , view(*database)
        , program(std::move(source))
        , classMask(classes) {
        context.database = &view;
        context.userName = database->GetUserName();
        cursor = std::make_unique<QzFormulaSearch::Cursor>(program, classMask, context);
    }

    std::shared_ptr<QzDatabaseBody> database;
    QzBodyDatabase view; // refers to *database
    std::shared_ptr<const QzFormulaProgram> program;
    WORD classMask;
    QzFormulaContext context; // refers to view
    std::unique_ptr<QzFormulaSearch::Cursor> cursor;
};

QzNoteReadAhead::QzNoteReadAhead(std::vector<DWORD> noteIds)
    : m_noteIds(std::move(noteIds))
    , m_batchSize(kMaxBatch) {}

QzNoteReadAhead::QzNoteReadAhead(std::shared_ptr<QzDatabaseBody> database,
                                 std::shared_ptr<const QzFormulaProgram> program, WORD classMask)
    : m_search(std::make_unique<Search>(std::move(database), std::move(program), classMask))
    , m_batchSize(kMaxBatch) {}

QzNoteReadAhead::~QzNoteReadAhead() = default;

QzStatus QzNoteReadAhead::Start(QzStore& store) {
    if (m_search == nullptr) {
        return 0;
    }
    QzStatus status = m_search->cursor->Start(store);
    if (status == 0) {
        status = FillStreamed(store);
    }
    return status;
}

bool QzNoteReadAhead::HasNext(QzStore& store) {
    if (m_search == nullptr) {
        return false;
    }
    if (m_failed != 0) {
        return true;
    }
    if (m_next - m_first < m_filled) {
        if (store.GetWriteStamp() == m_stamp) {
            return true;
        }
        // Written through this store since the batch was read: the notes not
        // handed out yet are decided again as they are stored now, in smaller
        // batches while writes come between the rows.
        m_search->cursor->Resume(m_handedOut);
        m_batchSize = std::max<std::size_t>(1, m_batchSize / 4);
    } else if (m_search->cursor->AtEnd()) {
        return false;
    } else {
        m_batchSize = std::min(kMaxBatch, m_batchSize * 2);
    }
    m_failed = FillStreamed(store);
    return m_filled > 0 || m_failed != 0;
}

QzStatus QzNoteReadAhead::Next(QzStore& store, std::size_t& index, QzNoteData& header) {
    if (!HasNext(store)) {
        return QZ_ERR_END_OF_ENTRIES;
    }
    if (m_next - m_first >= m_filled) {
        const QzStatus failed = m_failed;
        m_failed = 0;
        return failed;
    }
    index = m_next++;
    header = m_batch[index - m_first].Header();
    m_handedOut = header.noteId;
    return 0;
}

QzStatus QzNoteReadAhead::Count(QzStore& store, std::size_t& count) {
    count = 0;
    if (m_search == nullptr) {
        count = m_noteIds.size();
        return 0;
    }
    QzFormulaSearch::Cursor counting(m_search->program, m_search->classMask, m_search->context);
    return counting.Count(store, count);
}

void QzNoteReadAhead::Take(std::size_t index, QzNoteData& note) {
    note = std::move(m_batch[index - m_first]);
    m_batch[index - m_first].noteId = 0;
}

QzStatus QzNoteReadAhead::Load(QzStore& store, std::size_t index, DWORD noteId, QzNoteData& note) {
    const bool inBatch = index >= m_first && index - m_first < m_filled;
    const bool wanted = inBatch && m_batch[index - m_first].noteId == noteId;
    // Once per batch: only a write through this store since then (a cheap
    // compare, no read) makes what the batch holds suspect.
    const bool fresh = wanted && store.GetWriteStamp() == m_stamp;
    if (m_search != nullptr || index >= m_noteIds.size() || m_noteIds[index] != noteId) {
        // A streamed result is opened in order: what is not in the batch
        // was opened before.
        if (fresh) {
            Take(index, note);
            return 0;
        }
        return store.LoadNote(noteId, note);
    }
    const bool sequential = index == m_last + 1;
    m_last = index;
    if (fresh) {
        ++m_used;
        Take(index, note);
        return 0;
    }
    if (wanted) {
        // Written here meanwhile: the rest of the batch is suspect too.
        Drop();
        m_batchSize = std::max<std::size_t>(1, m_batchSize / 4);
        return store.LoadNote(noteId, note);
    }
    if (inBatch) {
        return store.LoadNote(noteId, note); // gone when read, or opened before
    }
    // Batches grow while they are used up and shrink when opens jump about,
    // so that a result opened out of order reads no more than it opens.
    if (m_filled != 0 ? m_used == m_filled : sequential) {
        m_batchSize = std::min(kMaxBatch, m_batchSize * 2);
    } else if (m_filled != 0 && m_used <= 1) {
        m_batchSize = std::max<std::size_t>(1, m_batchSize / 4);
    }
    Drop();
    if (m_batchSize < kMinBatch) {
        return store.LoadNote(noteId, note);
    }
    const QzStatus filled = Fill(store, index);
    if (filled != 0) {
        Drop();
        return filled;
    }
    if (m_batch.front().noteId != noteId) {
        return store.LoadNote(noteId, note);
    }
    m_used = 1;
    Take(index, note);
    return 0;
}

void QzNoteReadAhead::Recycle(QzNoteData& note) {
    if (m_spare.size() < kMaxBatch && note.items.capacity() > 0) {
        m_spare.push_back(std::move(note.items));
    }
    std::vector<QzNoteItem>().swap(note.items);
    if (m_spareOrigins.size() < kMaxBatch &&
        note.origin.items.capacity() > std::string().capacity()) {
        m_spareOrigins.push_back(std::move(note.origin.items));
    }
    std::string().swap(note.origin.items);
}

void QzNoteReadAhead::Refit(QzNoteData& slot) {
    if (slot.items.capacity() == 0 && !m_spare.empty()) {
        slot.items.swap(m_spare.back());
        m_spare.pop_back();
    }
    if (slot.origin.items.capacity() <= std::string().capacity() && !m_spareOrigins.empty()) {
        slot.origin.items.swap(m_spareOrigins.back());
        m_spareOrigins.pop_back();
    }
}

void QzNoteReadAhead::Drop() {
    // The slots keep their storage for the next batch.
    for (std::size_t i = 0; i < m_filled; ++i) {
        m_batch[i].noteId = 0;
    }
    m_filled = 0;
    m_used = 0;
}

QzStatus QzNoteReadAhead::Fill(QzStore& store, std::size_t index) {
    Drop();
    m_first = index;
    m_stamp = store.GetWriteStamp();
    const DWORD first = m_noteIds[index];
    const std::uint64_t limit = first + std::uint64_t{kMaxSpanPerNote} * m_batchSize;
    std::size_t end = index + 1;
    while (end < m_noteIds.size() && end - index < m_batchSize &&
           m_noteIds[end] > m_noteIds[end - 1] && m_noteIds[end] < limit) {
        ++end;
    }
    if (end - index < kMinBatch) {
        // Not in ascending runs (a sorted view): a look-up per note, all in
        // one read.
        end = std::min(m_noteIds.size(), index + m_batchSize);
        m_lookups.assign(m_noteIds.begin() + static_cast<std::ptrdiff_t>(index),
                         m_noteIds.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (m_batch.size() < end - index) {
        m_batch.resize(end - index);
    }
    m_filled = end - index;
    // The store reads the next note into the slot's old storage, or into
    // storage closed notes gave back.
    auto take = [this](std::size_t slot, QzNoteData& read) {
        std::swap(m_batch[slot], read);
        Refit(read);
    };
    if (!m_lookups.empty()) {
        const QzStatus status =
            store.ForEachNoteOf(m_lookups, [&](std::size_t at, QzNoteData& read) {
                take(at, read);
                return true;
            });
        m_lookups.clear();
        return status;
    }
    std::size_t next = index;
    return store.ForEachNoteInRange(first, m_noteIds[end - 1], [&](QzNoteData& read) {
        while (next < end && m_noteIds[next] < read.noteId) {
            ++next; // not stored live: looked up when opened
        }
        if (next < end && m_noteIds[next] == read.noteId) {
            take(next - index, read);
            ++next;
        }
        return next < end;
    });
}

QzStatus QzNoteReadAhead::FillStreamed(QzStore& store) {
    Drop();
    m_first = m_next;
    m_batch.resize(m_batchSize);
    for (QzNoteData& slot : m_batch) {
        Refit(slot);
    }
    m_stamp = store.GetWriteStamp();
    return m_search->cursor->Read(store, m_batch, m_filled);
}

#pragma once

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <csetjmp>
#include <cstddef>

// The allocator of one Tidy document and of its buffers, within a budget: at
// most `maxBytes` held at once and `maxAllocations` allocations in all (Tidy's
// work is counted by them: about one for every tag of an ordinary page,
// several for every repair it reports). Tidy cannot be asked to stop, so an
// allocation that would pass the budget during Run() leaves Tidy by a long
// jump back into Run(), the way libtidy's documentation offers to allocators
// that must not abort (it is safe as long as Tidy reads and writes buffers,
// not files); every block Tidy held is then freed by the budget.
//
// After an exceeded budget the document and the buffers made with it are
// freed already and must not be touched again, not even released.
//
// Ownership: the budget owns every block it handed out and that was not given
// back; its destructor frees them. It must outlive every document and buffer
// made with it; it can be neither copied nor moved, since Tidy keeps its address.
class CTidyBudget {
public:
    enum class Exceeded { None, Memory, Allocations };
    using Call = int (*)(TidyDoc doc, TidyBuffer* buffer);

    CTidyBudget(size_t maxBytes, size_t maxAllocations);
    ~CTidyBudget();
    CTidyBudget(const CTidyBudget&) = delete;
    CTidyBudget& operator=(const CTidyBudget&) = delete;

    TidyAllocator* GetAllocator() { return &m_allocator.base; }
    // Runs call(doc, buffer) with the budget enforced: true with `status` set
    // to its answer, false when the budget stopped it (everything is freed then).
    bool Run(Call call, TidyDoc doc, TidyBuffer* buffer, int& status);
    Exceeded GetExceeded() const { return m_exceeded; }
    size_t GetPeakBytes() const { return m_peak; }
    size_t GetAllocations() const { return m_allocations; }

private:
    // A block's bookkeeping, in front of what Tidy sees: sixteen bytes, which
    // keep Tidy's part aligned as malloc's is. Its size is malloc's.
    struct alignas(16) Block {
        Block* previous;
        Block* next;
    };
    static size_t SizeOf(Block* block);
    struct Allocator {
        TidyAllocator base; // first, so that Tidy's pointer is the object's
        CTidyBudget* budget;
    };

    static const TidyAllocatorVtbl* Table();
    static void* TIDY_CALL Alloc(TidyAllocator* self, size_t size);
    static void* TIDY_CALL Realloc(TidyAllocator* self, void* data, size_t size);
    static void TIDY_CALL Free(TidyAllocator* self, void* data);
    static void TIDY_CALL Panic(TidyAllocator* self, ctmbstr message);

    void* Grow(void* data, size_t size);
    void Release(void* data);
    // Leaves the running call when `extra` more bytes would pass the budget.
    void Check(size_t extra);
    [[noreturn]] void Escape(Exceeded why);
    void Link(Block* block);
    void Unlink(Block* block);
    void FreeAll();

    Allocator m_allocator;
    size_t m_maxBytes;
    size_t m_maxAllocations;
    Block* m_blocks = nullptr; // every block held, most recent first
    size_t m_live = 0;
    size_t m_peak = 0;
    size_t m_allocations = 0;
    bool m_running = false;
    Exceeded m_exceeded = Exceeded::None;
    std::jmp_buf m_escape;
};

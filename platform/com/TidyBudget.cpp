#include "TidyBudget.h"

#include <malloc.h>

#include <cstdlib>

CTidyBudget::CTidyBudget(size_t maxBytes, size_t maxAllocations)
    : m_allocator{{Table()}, this}
    , m_maxBytes(maxBytes)
    , m_maxAllocations(maxAllocations) {}

CTidyBudget::~CTidyBudget() {
    FreeAll();
}

bool CTidyBudget::Run(Call call, TidyDoc doc, TidyBuffer* buffer, int& status) {
    // Between here and Escape() lie only Tidy's frames and the allocator's,
    // which hold nothing with a destructor: the jump skips no clean-up.
    if (setjmp(m_escape) != 0) {
        m_running = false;
        FreeAll();
        return false;
    }
    m_running = true;
    status = call(doc, buffer);
    m_running = false;
    return true;
}

void* CTidyBudget::Alloc(TidyAllocator* self, size_t size) {
    return reinterpret_cast<Allocator*>(self)->budget->Grow(nullptr, size);
}

void* CTidyBudget::Realloc(TidyAllocator* self, void* data, size_t size) {
    return reinterpret_cast<Allocator*>(self)->budget->Grow(data, size);
}

void CTidyBudget::Free(TidyAllocator* self, void* data) {
    reinterpret_cast<Allocator*>(self)->budget->Release(data);
}

void CTidyBudget::Panic(TidyAllocator* /*self*/, ctmbstr /*message*/) {
    // Tidy calls it only on a broken tree of its own; going on would be worse.
    std::abort();
}

size_t CTidyBudget::SizeOf(Block* block) {
    return malloc_usable_size(block);
}

void* CTidyBudget::Grow(void* data, size_t size) {
    Block* old = data != nullptr ? static_cast<Block*>(data) - 1 : nullptr;
    const size_t held = old != nullptr ? SizeOf(old) : 0;
    ++m_allocations;
    Check(sizeof(Block) + size > held ? sizeof(Block) + size - held : 0);
    if (old != nullptr) {
        Unlink(old);
    }
    void* grown = std::realloc(old, sizeof(Block) + size);
    if (grown == nullptr) {
        if (old != nullptr) {
            Link(old);
        }
        if (m_running) {
            Escape(Exceeded::Memory);
        }
        // Outside Run() only Tidy's setup allocates, a few kilobytes, and
        // Tidy cannot take a failed allocation.
        std::abort();
    }
    Block* block = static_cast<Block*>(grown);
    Link(block);
    return block + 1;
}

void CTidyBudget::Release(void* data) {
    if (data == nullptr) {
        return;
    }
    Block* block = static_cast<Block*>(data) - 1;
    Unlink(block);
    std::free(block);
}

void CTidyBudget::Check(size_t extra) {
    if (!m_running) {
        return;
    }
    if (extra > m_maxBytes || m_live > m_maxBytes - extra) {
        Escape(Exceeded::Memory);
    }
    if (m_allocations > m_maxAllocations) {
        Escape(Exceeded::Allocations);
    }
}

void CTidyBudget::Escape(Exceeded why) {
    m_exceeded = why;
    std::longjmp(m_escape, 1);
}

void CTidyBudget::Link(Block* block) {
    block->previous = nullptr;
    block->next = m_blocks;
    if (m_blocks != nullptr) {
        m_blocks->previous = block;
    }
    m_blocks = block;
    m_live += SizeOf(block);
    if (m_live > m_peak) {
        m_peak = m_live;
    }
}

void CTidyBudget::Unlink(Block* block) {
    if (block->previous != nullptr) {
        block->previous->next = block->next;
    } else {
        m_blocks = block->next;
    }
    if (block->next != nullptr) {
        block->next->previous = block->previous;
    }
    m_live -= SizeOf(block);
}

void CTidyBudget::FreeAll() {
    while (m_blocks != nullptr) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
    m_live = 0;
}

const TidyAllocatorVtbl* CTidyBudget::Table() {
    static const TidyAllocatorVtbl table = {&Alloc, &Realloc, &Free, &Panic};
    return &table;
}

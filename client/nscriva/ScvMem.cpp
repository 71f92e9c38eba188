// Memory blocks of the procedural interface.
#include "ScvHandles.h"
#include "nSCRIVA.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

// Larger requests are refused rather than attempted.
constexpr DWORD kMaxBlock = 256u * 1024u * 1024u;

ScvStatus Code(QzStatus status) {
    return QzErrorNumber(status);
}

} // namespace

ScvStatus ScvMemAlloc(WORD type, DWORD size, ScvMem* mem) {
    if (mem == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *mem = 0;
    if (size > kMaxBlock) {
        return Code(QZ_ERR_NO_MEMORY);
    }
    auto block = std::make_unique<ScvMemBlock>();
    block->type = type;
    // New blocks are filled with zeros.
    block->bytes.assign(size, 0);
    block->bytes.reserve(1); // a lock of an empty block still gives a pointer
    Guard guard(ScvHandles::Get().Lock());
    *mem = ScvHandles::Get().AddMem(std::move(block));
    return *mem != 0 ? 0 : Code(QZ_ERR_NO_MEMORY);
}

ScvStatus ScvMemRealloc(ScvMem mem, DWORD size) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = ScvHandles::Get().FindMem(mem);
    if (block == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    // Resizing may move the bytes while a caller still holds a pointer from ScvMemLock, so every
    // lock must be released first.
    if (block->locks > 0) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    if (size > kMaxBlock) {
        return Code(QZ_ERR_NO_MEMORY);
    }
    // Growth is filled with zeros and shrinking cuts off the end. Shrinking does not reduce a
    // vector's capacity, so a block from ScvMemAlloc resized to 0 still gives a pointer when
    // locked.
    block->bytes.resize(size, 0);
    return 0;
}

ScvStatus ScvMemSize(ScvMem mem, DWORD* size) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = ScvHandles::Get().FindMem(mem);
    if (block == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    if (size == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *size = static_cast<DWORD>(block->bytes.size());
    return 0;
}

void* ScvMemLock(ScvMem mem) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = ScvHandles::Get().FindMem(mem);
    if (block == nullptr) {
        return nullptr;
    }
    // Locks are counted: after two locks and one unlock the block is still locked, and
    // ScvMemRealloc refuses it.
    ++block->locks;
    return block->bytes.data();
}

ScvStatus ScvMemUnlock(ScvMem mem) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = ScvHandles::Get().FindMem(mem);
    if (block == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    // An unlock without a matching lock succeeds and leaves the count at 0. A negative count would
    // make the next lock look like none.
    if (block->locks > 0) {
        --block->locks;
    }
    return 0;
}

ScvStatus ScvMemFree(ScvMem mem) {
    Guard guard(ScvHandles::Get().Lock());
    // The number is not given out again, so freeing twice reports an invalid handle the second
    // time.
    return ScvHandles::Get().RemoveMem(mem) ? 0 : Code(QZ_ERR_INVALID_HANDLE);
}

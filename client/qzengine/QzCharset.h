#pragma once

#include <cstddef>

#include "WinTypes.h"

// Character-set translation between the client's set and the native one.
// Both are Windows-1252 here, so translation is a bounded copy; it never cuts
// inside a UTF-8 sequence that a caller's text holds.
class QzCharset {
public:
    static constexpr WORD kNativeToClient = 0;
    static constexpr WORD kClientToNative = 1;

    // Copies `length` bytes of `in` to `out` (NUL-terminated, at most
    // `size` - 1 bytes); returns the bytes written without the NUL.
    static std::size_t Translate(WORD mode, const char* in, std::size_t length, char* out,
                                 std::size_t size);
};

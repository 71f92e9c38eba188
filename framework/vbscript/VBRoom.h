#pragma once

#include <cstddef>

// What a value the interpreter is about to make may take: a text of at most
// `maxText` bytes, and no more bytes than the script's memory has left.
// Checked before the value is made, so that a refused value never exists.
struct tagVBRoom {
    std::size_t maxText;
    long long memoryLeft;
    long memoryLimit;

    // Throws the Limit error when `bytes` more do not fit in the memory left.
    void Check(long long bytes) const;
    // The same for a text of `length` bytes, which must also fit `maxText`.
    void CheckText(std::size_t length) const;
};

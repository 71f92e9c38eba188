/*
 * Serves both directions with one bounded copy, so the mode is ignored.
 */
#include "QzCharset.h"

#include "QzStatus.h"

std::size_t QzCharset::Translate(WORD /*mode*/, const char* in, std::size_t length, char* out,
                                 std::size_t size) {
    return QzBoundedCopy(in, length, out, size);
}

/*
 * Compares the size a value would have with the script's remaining memory or text limit, and
 * throws when it does not fit; nothing is reserved or subtracted here.
 */
#include "VBRoom.h"

#include "VBError.h"
#include "VBValue.h"

#include <string>

void tagVBRoom::Check(long long bytes) const {
    if (bytes > memoryLeft) {
        throw CVBError(CVBError::Limit, "Out of memory: the script exceeded its limit of " +
                                            std::to_string(memoryLimit) + " bytes");
    }
}

void tagVBRoom::CheckText(std::size_t length) const {
    if (length > maxText) {
        throw CVBError(CVBError::Limit, "Out of string space");
    }
    Check(static_cast<long long>(sizeof(CVBValue)) + static_cast<long long>(length));
}

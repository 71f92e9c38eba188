/*
 * Holds what the exception kinds share: an empty default message, self-deletion and the bounded
 * copy.
 */
#include "Exception.h"

#include <algorithm>
#include <cstring>

CException::~CException() = default;

BOOL CException::GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext) {
    CopyMessage("", error, maxError, helpContext);
    return FALSE;
}

void CException::Delete() {
    delete this;
}

BOOL CException::CopyMessage(const char* message, char* error, unsigned maxError,
                             unsigned* helpContext) {
    if (helpContext != nullptr) {
        *helpContext = 0;
    }
    // Must come before the subtraction below, where a maxError of 0 would wrap round to a huge
    // length.
    if (error == nullptr || maxError == 0) {
        return FALSE;
    }
    // With maxError 5, "Out of memory." is cut to "Out " plus the NUL.
    const std::size_t length = std::min<std::size_t>(std::strlen(message), maxError - 1);
    std::memcpy(error, message, length);
    error[length] = '\0';
    return TRUE;
}

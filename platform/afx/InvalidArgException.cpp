/*
 * Gives the invalid-argument exception its fixed text and throws it as a new object.
 */
#include "InvalidArgException.h"

BOOL CInvalidArgException::GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext) {
    return CopyMessage("Invalid argument.", error, maxError, helpContext);
}

void AfxThrowInvalidArgException() {
    throw new CInvalidArgException;
}

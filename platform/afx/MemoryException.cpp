/*
 * Supplies the fixed out-of-memory text and the function that throws it.
 */
#include "MemoryException.h"

BOOL CMemoryException::GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext) {
    return CopyMessage("Out of memory.", error, maxError, helpContext);
}

void AfxThrowMemoryException() {
    throw new CMemoryException;
}

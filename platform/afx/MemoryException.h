#pragma once

#include "Exception.h"

// Thrown when memory cannot be had.
class CMemoryException : public CException {
public:
    BOOL GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext = nullptr) override;
};

// Throws a new CMemoryException.
[[noreturn]] void AfxThrowMemoryException();

#pragma once

#include "Exception.h"

// Thrown for an argument outside what an operation accepts, such as an array
// index outside the array.
class CInvalidArgException : public CException {
public:
    BOOL GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext = nullptr) override;
};

// Throws a new CInvalidArgException.
[[noreturn]] void AfxThrowInvalidArgException();

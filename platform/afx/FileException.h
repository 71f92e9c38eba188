#pragma once

#include "Exception.h"
#include "String.h"

// Thrown when a file cannot be opened, read or written. The message names the
// cause and the file.
class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr);

    BOOL GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext = nullptr) override;

    int m_cause;
    LONG m_lOsError; // the system's error number, -1 when unknown
    CString m_strFileName;
};

// Throws a new CFileException.
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1,
                                        const char* fileName = nullptr);

#pragma once

#include "Object.h"

// The root of the class library's exceptions. They are thrown as pointers to
// objects made with new (`throw new CMemoryException`); the handler that
// catches one (`catch (CException* e)`) takes it over and ends with
// e->Delete().
class CException : public CObject {
public:
    CException() = default;
    ~CException() override;

    // Copies the message into `error` (at most `maxError` bytes with the
    // terminating NUL, cut when longer) and sets `*helpContext` to 0 when
    // given. TRUE when a message was written; FALSE, with `error` empty, when
    // this kind has none or `maxError` is 0.
    virtual BOOL GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext = nullptr);

    // Destroys an exception thrown with new.
    void Delete();

protected:
    // The shared copy step of the concrete kinds.
    static BOOL CopyMessage(const char* message, char* error, unsigned maxError,
                            unsigned* helpContext);
};

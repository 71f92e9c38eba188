#pragma once

#include "Object.h"
#include "String.h"

// The native error of the last failed operation of an object: the code and
// the text of the layer that failed. Both stay until set again; a new object
// has code 0 and an empty text.
class CVXErrorInfo : public CObject {
public:
    CVXErrorInfo() = default;
    ~CVXErrorInfo() override;

    long GetNativeErrorCode() const;
    CString& GetNativeErrorText();
    const CString& GetNativeErrorText() const;
    void SetNativeErrorCode(long code);
    void SetNativeErrorText(const char* text); // null clears it

private:
    long m_nativeErrorCode = 0;
    CString m_nativeErrorText;
};

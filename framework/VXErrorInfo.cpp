/*
 * Stores a native error code and text independently: setting one leaves the other, so a new text
 * can stand beside an older code.
 */
#include "VXErrorInfo.h"

CVXErrorInfo::~CVXErrorInfo() = default;

long CVXErrorInfo::GetNativeErrorCode() const {
    return m_nativeErrorCode;
}

CString& CVXErrorInfo::GetNativeErrorText() {
    return m_nativeErrorText;
}

const CString& CVXErrorInfo::GetNativeErrorText() const {
    return m_nativeErrorText;
}

void CVXErrorInfo::SetNativeErrorCode(long code) {
    m_nativeErrorCode = code;
}

void CVXErrorInfo::SetNativeErrorText(const char* text) {
    m_nativeErrorText = text;
}

// Helpers that several files of the data set's implementation share.
#pragma once

#include <cstdint>

#include "StoreClient.h"
#include "String.h"
#include "WinTypes.h"

namespace vzdataset {

// Opens a note with its items as stored, for the procedural calls.
constexpr DWORD kRawOpenFlags = 0x3000000;

// A value for the inside of a formula string constant: place data carries no
// quotes, but a stray one must not end the constant early.
inline CString FormulaText(const CString& value) {
    const CString quoted = VzFormulaString(value);
    return quoted.Mid(1, quoted.GetLength() - 2);
}

inline void* ToPointer(DWORD handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

inline DWORD ToHandle(void* pointer) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace vzdataset

#pragma once

#include "WinTypes.h"

// Result codes of the framework's operations.
constexpr LONG VX_SUCCESS = 0;
constexpr LONG VX_NO_MORE_DATA = 0x301;
// Failure; the object's native error text says why.
constexpr LONG VX_NATIVE_ERROR = 0x202;
constexpr LONG VX_FAILURE = -1;
constexpr LONG VX_NOT_SUPPORTED = static_cast<LONG>(0x80000108);
// CVXCollection::AddObject: the key is already present.
constexpr LONG VX_KEY_EXISTS = static_cast<LONG>(0x80000107);
// CVXCollection::GetObject: no object under the key.
constexpr LONG VX_OBJECT_NOT_FOUND = static_cast<LONG>(0x80000109);

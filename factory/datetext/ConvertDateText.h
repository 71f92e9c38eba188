#pragma once

#include <cstddef>

#include "String.h"
#include "WinTypes.h"

// Rewrites a date ("YYYY-MM-DD"), time ("hh:mm:ss") or timestamp
// ("YYYY-MM-DD hh:mm:ss.fff") into the date order and separators of the
// client's international settings, so that the client reads it back as the
// same moment. The kind is taken from the text ("-" and ":" a timestamp, "-"
// alone a date, anything else a time); `kind` (the caller's SQL type) is not
// used. Characters are copied by position and nothing is validated:
// positions past the end of the text contribute nothing.
//
// The version-8 store and the driver both link this one copy.
CString ConvertDateTextToLocalFormat(const char* text, WORD kind);

// The same into `out`, cut to `outSize` bytes with the NUL (at least 39
// bytes hold every result). Nothing is written when `out` is null or
// `outSize` is 0.
void ConvertDateTextToLocalFormat(const char* text, WORD kind, char* out, std::size_t outSize);

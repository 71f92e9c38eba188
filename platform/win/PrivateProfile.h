#pragma once

#include "WinTypes.h"

// Reading of a section of a private INI file (the client's ini check).
//
// The file is read with the same reader as the registry options: a file that
// does not parse cleanly (a syntax error, a line longer than 196 characters, a
// name longer than 48) counts as missing. Section names compare without
// regard to ASCII case.

// Copies the lines of section `appName` of `fileName` into `returnedString`
// as "name=value" texts, each ending with a NUL, the last followed by a
// second NUL; an indented line that continues a value is copied as its text.
// Returns the number of characters copied without the final NUL; when the
// buffer of `size` characters is too small the list is cut and size - 2 is
// returned. Returns 0 (and an empty list) for a missing or unusable file, a
// missing section or a section without lines; GetLastError then tells
// ERROR_FILE_NOT_FOUND or ERROR_BADDB.
DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName);

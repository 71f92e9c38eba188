#pragma once

#include "WinTypes.h"

// The temporary directory and unique temporary files in it.
//
// The directory is $TMPDIR when that names an existing directory by an
// absolute path, else /tmp. Each file is created by the operating system
// under a random name, atomically and with mode 0600, so that no other user
// can predict, pre-create or read it. Files stay until DeleteFileA.

// Copies the temporary directory, ending with '/', into `buffer`. Returns its
// length without the terminator; when `bufferLength` cannot hold it with its
// terminator, returns the size needed (terminator included) and leaves the
// buffer alone.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// Creates an empty file in directory `pathName` whose name begins with the
// first three characters of `prefix`, and copies its path into
// `tempFileName`, which must hold MAX_PATH characters. Returns a non-zero
// number on success (it carries no meaning here), 0 on failure with
// GetLastError set: ERROR_INVALID_PARAMETER for a non-zero `unique` (a name
// chosen by the caller is predictable, so it is not offered) or a prefix with
// a '/', ERROR_FILENAME_EXCED_RANGE when the path would not fit MAX_PATH, the
// operating system's reason otherwise.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Deletes the file `fileName`. TRUE on success; FALSE with GetLastError set.
BOOL DeleteFileA(LPCSTR fileName);

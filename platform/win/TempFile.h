#pragma once

#include "WinTypes.h"

// The temporary directory and unique temporary files in it.
//
// The directory is $TMPDIR when that names an existing directory by an
// absolute path in ASCII, else /tmp. Each file is created by the operating
// system under a random name, atomically and with mode 0600, so that no other
// user can predict, pre-create or read it. Files stay until DeleteFileA.
//
// Paths are native (Windows-1252), as every path the system hands on; names
// on disk are UTF-8, so each call converts at the operating system. A
// temporary path is ASCII (its directory as said, its file name of the
// prefix, random letters and ".tmp"), so that it reads the same in both and
// whoever opens it may take it as it stands.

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
// a '/', ERROR_FILENAME_EXCED_RANGE when the path would not fit MAX_PATH,
// ERROR_NO_UNICODE_TRANSLATION for a directory that has no name on disk (one
// of the bytes Windows-1252 leaves undefined), the operating system's reason
// otherwise.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Deletes the file `fileName` (native: attachment copies of any name pass
// here too). TRUE on success; FALSE with GetLastError set.
BOOL DeleteFileA(LPCSTR fileName);

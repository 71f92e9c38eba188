#pragma once

#include "WinTypes.h"

#include <cstdint>

// Registry options, read from one INI file.
//
// The file is named by the environment variable TVX_OPTIONS (default
// /etc/tvx/options.ini) and is never written. A key path is a section, named
// exactly as the path is given (backslashes kept, compared without regard to
// ASCII case); a value name is a key of that section, compared the same way:
//
//   [SOFTWARE\Morvent Technology, Inc.\Tavrix\Server\ZelOptions]
//   ScrivaFieldLength = 8192
//
// A value that is a decimal or 0x-hexadecimal number of 32 bits is REG_DWORD;
// every other value is REG_SZ, its text. When a name occurs twice in a section
// the first one counts.
//
// The file is read when a key opens; the open key keeps what it read, so a
// change of the file is seen by the next open. A file that does not parse
// cleanly (a syntax error, an indented line, a line longer than 196
// characters, a value name longer than 48) is not used at all: every key then
// fails to open with ERROR_BADDB, and every caller takes its default.
//
// Callers read through RegGetValueA with the type they want. RRF_RT_REG_DWORD:
// a text, a malformed or an out-of-range number fails with
// ERROR_UNSUPPORTED_TYPE, where RegQueryValueExA would hand the characters
// of a REG_SZ over as bytes. RRF_RT_REG_SZ: every value comes as its text,
// digits included, always terminated.
//
// Ownership: a key from RegOpenKeyExA is the caller's until RegCloseKey.
// Thread-safe; a closed or unknown key is refused with ERROR_INVALID_HANDLE.

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Access masks; any is accepted, since nothing is ever written.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

// Type restrictions of RegGetValueA.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;

constexpr const char* kOptionsVariable = "TVX_OPTIONS";
constexpr const char* kDefaultOptionsPath = "/etc/tvx/options.ini";

// Opens `subKey` under `key` (HKEY_LOCAL_MACHINE or an open key, whose path
// then comes first, joined by a backslash). ERROR_SUCCESS with the key in
// `*result`; ERROR_FILE_NOT_FOUND when the file or the section is missing;
// ERROR_BADDB when the file is not used (see above); ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER for a bad call. `*result` is null on failure.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);

// Reads the value `valueName` of an open key. `*type` (when given) gets its
// type; with `data` null, `*dataSize` gets the size it needs (4 for REG_DWORD,
// the text with its terminator for REG_SZ). ERROR_MORE_DATA when `*dataSize`
// is smaller than that size (then set to it, nothing copied);
// ERROR_FILE_NOT_FOUND for a missing value.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);

// Reads `valueName` of `subKey` under `key` (null or empty: the key itself),
// restricted to the types of `flags` (RRF_RT_*; RRF_RT_REG_SZ alone takes
// a number as its text). The results of RegQueryValueExA, plus
// ERROR_UNSUPPORTED_TYPE for a value of another type.
LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, DWORD* type,
                     void* data, DWORD* dataSize);

// Closes an open key. ERROR_INVALID_HANDLE for a key that is not open.
LSTATUS RegCloseKey(HKEY key);

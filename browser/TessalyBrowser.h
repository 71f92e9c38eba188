#pragma once

#include "String.h"

#include <cstddef>

// The browser library's exports: the place browser dialog and the windowless
// search for a sub-room by database file.

// The longest result VzBrowser2 copies, its terminating NUL included: its
// callers' buffers must hold this many bytes.
constexpr std::size_t kVzBrowserPathMax = 260;

extern "C" {

// Runs dialog 4001. 1 when a place or sub-room was chosen: *selectedPath its
// database path (relative path, root place, database file, joined by
// backslashes) and *subRoomPath its sub-room path. 0 otherwise, with
// *selectedPath empty, also when no window can be made. *server gets the
// server name last used in the dialog; *relativePath is only read.
int VzBrowser(int kind, CString* server, CString password, CString* selectedPath,
              CString* subRoomPath, CString* relativePath);

// Without a window: 1 when the server lists `placeName` and, when its tree of
// sub-rooms holds the database file `databaseName` (exact case), *found = 1
// and *subRoomPath that sub-room's path (both kept otherwise). 0 with
// *subRoomPath "" and *found 0 when the place is not listed or the server
// cannot be reached. Always a version-7 session; *relativePath is only read.
int GetVzSubRoomName(CString server, CString password, CString placeName, CString databaseName,
                     CString* subRoomPath, CString* relativePath, int* found);
}

// VzBrowser for callers that hold C strings. On 1 the selected path and the
// sub-room path are copied with their NUL into the buffers *selectedPath and
// *subRoomPath point to, which must hold kVzBrowserPathMax bytes. A result
// that does not fit is not copied: both buffers get "" and the result is 0.
// The server name is not copied back.
int VzBrowser2(int kind, char* server, char* password, char*& selectedPath, char*& subRoomPath,
               char*& relativePath);

// VzBrowser2 with the buffers' sizes: on 1 both results are copied with their
// NUL; a result that does not fit its buffer gives 0 and "" in both buffers
// (when they have room for it).
int VzBrowser2Sized(int kind, const char* server, const char* password, char* selectedPath,
                    std::size_t selectedSize, char* subRoomPath, std::size_t subRoomSize,
                    const char* relativePath);

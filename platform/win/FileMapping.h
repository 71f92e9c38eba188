#pragma once

#include "WinTypes.h"

#include <string>

// Named shared memory sections, on POSIX shared memory.
//
// A section made with CreateFileMappingA under a name is one POSIX object;
// a second handle of the same name, in this process or in another process of
// the same user, opens the same object and shares its bytes. The object's
// name is derived from the caller's name (see SharedMemoryObjectName): the
// caller's text never becomes a path, and every user has names of their own.
// Objects are created with mode 0600; one of another owner, or readable by
// others, is refused.
//
// Lifetime, as on the platform: a section lives while any handle or view of
// it is open in any process. The last close, in whatever process, removes
// the object; the next create starts from zeroed bytes. A section left behind
// by a process that died is treated as absent: the next create clears it.
// Processes count as holders through a lock on the object, which the system
// drops when a process ends.
//
// Ownership: the caller owns each handle until CloseHandle and each view until
// UnmapViewOfFile; a view stays valid after its handle is closed. Thread-safe;
// a closed or unknown handle or view is refused with ERROR_INVALID_HANDLE.

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Protections of a section.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// Access asked for a view or an opened section.
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Makes or opens the section `name` of the given size (high and low 32 bits).
// `file` must be INVALID_HANDLE_VALUE (memory, not a file, backs sections
// here); `attributes` is ignored. On success returns the handle and sets the
// last error to ERROR_ALREADY_EXISTS when the section was open already (it
// then keeps its size), else ERROR_SUCCESS. A null or empty name makes a
// section of this handle's own. Null on failure, with the last error set.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);

// Opens the section `name` when it is open somewhere; null with
// ERROR_FILE_NOT_FOUND when not. `inheritHandle` is ignored.
HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);

// Maps `bytes` of the section from the offset (a multiple of the page size);
// 0 bytes maps up to the end. Null on failure with the last error set.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                    SIZE_T bytes);

// Unmaps a view by the address MapViewOfFile returned.
BOOL UnmapViewOfFile(const void* view);

// Closes a section handle.
BOOL CloseHandle(HANDLE object);

// The POSIX object name behind the section `name`: "/tvx-<user id>-", up to
// 40 characters of the name with every character but letters, digits, '-',
// '_' and '.' turned into '_', then '-' and 16 hexadecimal digits of a hash of
// the whole name, which keeps names apart that differ only in those characters.
std::string SharedMemoryObjectName(const char* name);

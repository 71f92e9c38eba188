#pragma once

#include "WinTypes.h"

// Suspends the calling thread for `milliseconds`.
void Sleep(DWORD milliseconds);

// The calling thread's last-error value, set by the calls of this layer.
DWORD GetLastError();
void SetLastError(DWORD error);

// The last-error value that stands for the POSIX `errno` value `error`, for
// the calls of this layer that fail in the operating system.
DWORD ErrorFromErrno(int error);

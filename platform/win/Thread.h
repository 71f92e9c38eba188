#pragma once

#include "WinTypes.h"

// Suspends the calling thread for `milliseconds`.
void Sleep(DWORD milliseconds);

// The calling thread's last-error value, set by the calls of this layer.
DWORD GetLastError();
void SetLastError(DWORD error);

#pragma once

#include "WinTypes.h"

// A calendar time broken into fields, to the millisecond.
struct SYSTEMTIME {
    WORD wYear;         // e.g. 2024
    WORD wMonth;        // 1 (January) to 12
    WORD wDayOfWeek;    // 0 (Sunday) to 6
    WORD wDay;          // 1 to 31
    WORD wHour;         // 0 to 23
    WORD wMinute;       // 0 to 59
    WORD wSecond;       // 0 to 59 (60 in a leap second)
    WORD wMilliseconds; // 0 to 999
};

// The current time in the process's time zone (TZ) and in UTC. A null
// argument is ignored.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

/*
 * Reads the real-time clock once per call and splits that reading into calendar fields, in local
 * time or UTC according to the flag the two public calls pass to Fill.
 */
#include "SystemTime.h"

#include <ctime>

namespace {

void Fill(SYSTEMTIME* time, bool local) {
    if (time == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm fields{};
    bool converted = local ? localtime_r(&now.tv_sec, &fields) != nullptr
                           : gmtime_r(&now.tv_sec, &fields) != nullptr;
    if (!converted) {
        // Only a clock beyond the calendar's range gets here; keep the epoch.
        fields = std::tm{};
        // tm_year counts from 1900, so 70 becomes 1970 below, and the zeroed tm_mon becomes 1,
        // January. That day was a Thursday, hence weekday 4.
        fields.tm_year = 70;
        fields.tm_mday = 1;
        fields.tm_wday = 4;
        now.tv_nsec = 0;
    }
    time->wYear = static_cast<WORD>(fields.tm_year + 1900);
    time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    time->wDay = static_cast<WORD>(fields.tm_mday);
    time->wHour = static_cast<WORD>(fields.tm_hour);
    time->wMinute = static_cast<WORD>(fields.tm_min);
    time->wSecond = static_cast<WORD>(fields.tm_sec);
    // The division drops the remainder, so 999999999 nanoseconds give 999, not 1000.
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

} // namespace

void GetLocalTime(SYSTEMTIME* time) {
    Fill(time, true);
}

void GetSystemTime(SYSTEMTIME* time) {
    Fill(time, false);
}

#pragma once

#include <cstddef>
#include <cstdint>

#include "WinTypes.h"

// The stored and procedural form of one date-time value, 12 bytes:
// day number (days since 1970-01-01; kNoDate when absent), hundredths since
// midnight (kNoTime when absent), zone in minutes east of UTC, daylight-saving
// flag, one reserved byte. With both parts the day and time are UTC and the
// zone is the offset in effect for the writer (daylight saving included, the
// flag tells whether it was); a date-only or time-only value is wall clock.
struct QzTimeDate {
    static constexpr std::int32_t kNoDate = 0x7FFFFFFF;
    static constexpr std::int32_t kNoTime = -1;
    static constexpr std::size_t kSize = 12;

    std::int32_t Day = kNoDate;
    std::int32_t Hundredths = kNoTime;
    std::int16_t Zone = 0;
    BYTE Dst = 0;
    BYTE Reserved = 0;

    bool HasDate() const { return Day != kNoDate; }
    bool HasTime() const { return Hundredths != kNoTime; }
    bool IsEmpty() const { return !HasDate() && !HasTime(); }

    void ToBytes(BYTE out[kSize]) const;
    // False (and `out` unchanged) when the bytes are not a valid value.
    static bool FromBytes(const BYTE* in, std::size_t length, QzTimeDate& out);

    bool operator==(const QzTimeDate& other) const;
};

constexpr std::int32_t kHundredthsPerDay = 8640000;

// Proleptic Gregorian calendar helpers.
std::int32_t QzDaysFromCivil(int year, int month, int day);
void QzCivilFromDays(std::int32_t days, int& year, int& month, int& day);
bool QzIsValidDate(int year, int month, int day);
int QzDaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday.
int QzWeekday(std::int32_t days);

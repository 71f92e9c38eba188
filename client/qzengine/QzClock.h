#pragma once

#include <cstdint>

// The stand-in's "now": creation and modification times, the session's current
// date-time and new ids all read it, so tests and fixtures can fix it.
// Process-wide; thread-safe.
class QzClock {
public:
    // UTC hundredths of a second since 1970-01-01.
    static std::int64_t NowHundredths();

    // From now on NowHundredths() answers `hundredths` until Advance or
    // UseSystemClock.
    static void SetFixed(std::int64_t hundredths);
    // Moves a fixed clock forward (no effect on the system clock).
    static void Advance(std::int64_t hundredths);
    static void UseSystemClock();
};

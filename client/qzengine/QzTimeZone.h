#pragma once

#include <cstdint>
#include <string>

#include "QzStatus.h"

// A time zone and its daylight-saving rule, read from a POSIX TZ text such as
// "CET-1CEST,M3.5.0,M10.5.0/3", so that no zone database is needed. Offsets
// are minutes east of UTC (the TZ text counts hours west).
//
// Current() is the client's zone, process-wide; it starts from the process's
// TZ variable (UTC when unset or not a POSIX rule).
class QzTimeZone {
public:
    QzTimeZone() = default; // UTC, no daylight saving

    // 0, or QZ_ERR_INVALID_ARG (and `zone` unchanged) for a text that is not a
    // POSIX TZ rule.
    static QzStatus Parse(const char* text, QzTimeZone& zone);

    static QzTimeZone Current();
    static void SetCurrent(const QzTimeZone& zone);

    const std::string& GetText() const { return m_text; }
    int GetStandardOffset() const { return m_stdOffset; }
    int GetDaylightOffset() const { return m_dstOffset; }
    bool ObservesDaylightSaving() const { return m_hasDst; }

    // Daylight saving in effect at a UTC instant (seconds since 1970).
    bool IsDaylightAt(std::int64_t utcSeconds) const;
    int OffsetAt(std::int64_t utcSeconds) const;
    // UTC instant of a local wall-clock time; in the hour that repeats the
    // earlier instant, in the hour that is skipped the wall clock is read with
    // the standard offset.
    std::int64_t LocalToUtc(std::int64_t localSeconds) const;

private:
    struct Rule {
        char kind = 'M'; // 'J' day 1-365 without Feb 29, 'D' day 0-365, 'M' month.week.day
        int day = 0;
        int week = 0;
        int month = 0;
        int seconds = 7200; // local time of the change
    };

    static bool ParseRule(const char*& p, Rule& rule);
    std::int64_t TransitionLocal(int year, const Rule& rule) const;

    std::string m_text;
    int m_stdOffset = 0;
    int m_dstOffset = 0;
    bool m_hasDst = false;
    Rule m_start;
    Rule m_end;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QzStatus.h"

// A time zone: its daylight-saving rule from a POSIX TZ text such as
// "CET-1CEST,M3.5.0,M10.5.0/3", or a zone of the system's zone database
// ("Europe/Berlin") read from its file: the file's changes up to its last
// one, then the POSIX rule at its end (the current rules). Offsets are
// minutes east of UTC (the TZ text counts hours west).
//
// Current() is the client's zone, process-wide; it starts from the process's
// TZ variable (UTC when unset or neither a rule nor a zone name).
//
// Copies share the changes read from a zone file (immutable).
class QzTimeZone {
public:
    QzTimeZone() = default; // UTC, no daylight saving

    // 0, or QZ_ERR_INVALID_ARG (and `zone` unchanged) for a text that is not a
    // POSIX TZ rule.
    static QzStatus Parse(const char* text, QzTimeZone& zone);
    // The zone of that name ("Europe/Berlin", "UTC") from its file under the
    // zone directory (TZDIR, else /usr/share/zoneinfo). QZ_ERR_INVALID_ARG for
    // a name that is no relative path of plain parts (no "..", no leading
    // "/"), QZ_ERR_FILE_NOT_FOUND when there is no such file, QZ_ERR_STORAGE
    // for a file that is no zone file; `zone` is then unchanged.
    static QzStatus Load(const char* name, QzTimeZone& zone);
    // What a TZ setting says: ":name" or a zone name (Load), or a POSIX rule
    // (Parse). The status of Load when it is neither.
    static QzStatus FromSetting(const char* text, QzTimeZone& zone);

    static QzTimeZone Current();
    static void SetCurrent(const QzTimeZone& zone);

    // The POSIX rule, or the zone's name.
    const std::string& GetText() const { return m_text; }
    // Of the current rules (for a zone file, its last rule).
    int GetStandardOffset() const { return m_stdOffset; }
    int GetDaylightOffset() const { return m_dstOffset; }
    bool ObservesDaylightSaving() const { return m_hasDst; }

    // Daylight saving in effect at a UTC instant (seconds since 1970).
    bool IsDaylightAt(std::int64_t utcSeconds) const;
    int OffsetAt(std::int64_t utcSeconds) const;
    // UTC instant of a local wall-clock time. In the hour that repeats (the
    // change back) the earlier instant; a wall time that does not exist (the
    // hour skipped) is read with the offset in effect before the change, so
    // it moves forward by the length of the gap: 02:30 on the spring day of
    // "Europe/Berlin" is 03:30 summer time.
    std::int64_t LocalToUtc(std::int64_t localSeconds) const;

private:
    struct Rule {
        char kind = 'M'; // 'J' day 1-365 without Feb 29, 'D' day 0-365, 'M' month.week.day
        int day = 0;
        int week = 0;
        int month = 0;
        int seconds = 7200; // local time of the change
    };
    // One local time type of a zone file.
    struct LocalType {
        int offset = 0; // minutes east
        bool dst = false;
    };
    // The changes of a zone file: from `at` (UTC seconds, ascending) on,
    // `types[type]` is in effect; before the first, `initial`.
    struct History {
        std::vector<std::int64_t> at;
        std::vector<LocalType> types; // one per change
        LocalType initial;
        bool ruleAfter = false; // the POSIX rule takes over after the last change
    };

    static bool ParseRule(const char*& p, Rule& rule);
    static QzStatus ReadZoneFile(const std::string& bytes, QzTimeZone& zone);
    std::int64_t TransitionLocal(int year, const Rule& rule) const;
    // The local type in effect at an instant.
    LocalType TypeAt(std::int64_t utcSeconds) const;
    bool RuleIsDaylightAt(std::int64_t utcSeconds) const;

    std::string m_text;
    int m_stdOffset = 0;
    int m_dstOffset = 0;
    bool m_hasDst = false;
    Rule m_start;
    Rule m_end;
    std::shared_ptr<const History> m_history; // zone files only
};

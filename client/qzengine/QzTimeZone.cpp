/*
 * Reads a POSIX TZ text into offsets and two yearly change rules, and works out from them whether
 * daylight saving holds at a UTC instant. The parse helpers share one cursor and may leave it
 * anywhere on failure, so Parse gives up at the first failure and hands out its result only once
 * the whole text is used. OffsetAt and LocalToUtc both rest on IsDaylightAt, which computes the
 * two changes of one year. The process-wide zone sits behind one lock and is filled on first use.
 */
#include "QzTimeZone.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "QzTimeDate.h"

namespace {

// A plain name takes letters only; the bracketed form takes any characters up to the closing one,
// as in "<+03>-3". Either needs at least three, brackets not counted.
bool ParseName(const char*& p) {
    if (*p == '<') {
        const char* start = ++p;
        while (*p != '\0' && *p != '>') {
            ++p;
        }
        if (*p != '>' || p - start < 3) {
            return false;
        }
        ++p;
        return true;
    }
    const char* start = p;
    while (std::isalpha(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p - start >= 3;
}

// [+|-]hh[:mm[:ss]] into seconds; hours up to `maxHours`.
bool ParseTime(const char*& p, int& seconds, int maxHours) {
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    int parts[3] = {0, 0, 0};
    // Minutes and seconds are optional, but a colon must be followed by a digit. The cap of three
    // digits lets 167 hours through and keeps the value small.
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
        int value = 0;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 3) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        parts[i] = value;
        if (*p != ':' || i == 2) {
            break;
        }
        ++p;
    }
    if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool ParseNumber(const char*& p, int& value, int low, int high) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    value = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    return value >= low && value <= high;
}

std::mutex g_zoneLock;
bool g_zoneSet = false;
QzTimeZone g_zone;

} // namespace

bool QzTimeZone::ParseRule(const char*& p, Rule& rule) {
    if (*p == 'J') {
        ++p;
        rule.kind = 'J';
        if (!ParseNumber(p, rule.day, 1, 365)) {
            return false;
        }
    } else if (*p == 'M') {
        ++p;
        rule.kind = 'M';
        // Each *p++ steps over the dot it has just tested. At the end of the text the terminator
        // fails that test and stops the chain, so nothing beyond it is read.
        if (!ParseNumber(p, rule.month, 1, 12) || *p++ != '.' || !ParseNumber(p, rule.week, 1, 5) ||
            *p++ != '.' || !ParseNumber(p, rule.day, 0, 6)) {
            return false;
        }
    } else {
        rule.kind = 'D';
        if (!ParseNumber(p, rule.day, 0, 365)) {
            return false;
        }
    }
    rule.seconds = 7200;
    if (*p == '/') {
        ++p;
        if (!ParseTime(p, rule.seconds, 167)) {
            return false;
        }
    }
    return true;
}

QzStatus QzTimeZone::Parse(const char* text, QzTimeZone& zone) {
    if (text == nullptr) {
        return QZ_ERR_INVALID_ARG;
    }
    QzTimeZone result;
    result.m_text = text;
    const char* p = text;
    if (*p == ':') {
        return QZ_ERR_INVALID_ARG;
    }
    int west = 0;
    if (!ParseName(p) || !ParseTime(p, west, 24)) {
        return QZ_ERR_INVALID_ARG;
    }
    // TZ counts west, so the sign flips: "IST-5:30" gives west = -19800 and an offset of 330.
    result.m_stdOffset = -west / 60;
    result.m_dstOffset = result.m_stdOffset;
    if (*p != '\0') {
        if (!ParseName(p)) {
            return QZ_ERR_INVALID_ARG;
        }
        result.m_hasDst = true;
        result.m_dstOffset = result.m_stdOffset + 60;
        if (*p != '\0' && *p != ',') {
            int dstWest = 0;
            if (!ParseTime(p, dstWest, 24)) {
                return QZ_ERR_INVALID_ARG;
            }
            result.m_dstOffset = -dstWest / 60;
        }
        if (*p == ',') {
            ++p;
            if (!ParseRule(p, result.m_start) || *p++ != ',' || !ParseRule(p, result.m_end)) {
                return QZ_ERR_INVALID_ARG;
            }
        } else {
            // The rule POSIX systems assume when none is given.
            result.m_start = Rule{'M', 0, 2, 3, 7200};
            // The initialiser follows the field order kind, day, week, month, seconds: this is
            // M11.1.0, the first Sunday of November at 02:00.
            result.m_end = Rule{'M', 0, 1, 11, 7200};
        }
        if (*p != '\0') {
            return QZ_ERR_INVALID_ARG;
        }
    }
    zone = result;
    return 0;
}

QzTimeZone QzTimeZone::Current() {
    std::lock_guard<std::mutex> guard(g_zoneLock);
    // TZ is consulted at most once. The flag is also set when the text is absent or refused, and
    // g_zone then stays at its default.
    if (!g_zoneSet) {
        const char* tz = std::getenv("TZ");
        QzTimeZone zone;
        if (tz != nullptr && Parse(tz, zone) == 0) {
            g_zone = zone;
        }
        g_zoneSet = true;
    }
    return g_zone;
}

void QzTimeZone::SetCurrent(const QzTimeZone& zone) {
    std::lock_guard<std::mutex> guard(g_zoneLock);
    g_zone = zone;
    // Keeps a later Current() from replacing this zone with the one in TZ.
    g_zoneSet = true;
}

std::int64_t QzTimeZone::TransitionLocal(int year, const Rule& rule) const {
    std::int32_t day = 0;
    if (rule.kind == 'J') {
        // Day 1-365, February 29 never counted.
        day = QzDaysFromCivil(year, 1, 1) + rule.day - 1;
        // J60 is March 1 in every year. In 2024, January 1 plus 59 days is February 29, so one
        // more day is added.
        if (rule.day >= 60 && QzDaysInMonth(year, 2) == 29) {
            ++day;
        }
    } else if (rule.kind == 'D') {
        day = QzDaysFromCivil(year, 1, 1) + rule.day;
    } else {
        std::int32_t first = QzDaysFromCivil(year, rule.month, 1);
        // Days from the 1st to the first wanted weekday. For M10.5.0 in 2024 the 1st is a Tuesday,
        // so shift is 5 and week 5 lands on November 3; the loop below steps back to October 27,
        // the last Sunday.
        int shift = (rule.day - QzWeekday(first) + 7) % 7;
        day = first + shift + 7 * (rule.week - 1);
        int last = QzDaysFromCivil(year, rule.month, QzDaysInMonth(year, rule.month));
        while (day > last) {
            day -= 7;
        }
    }
    return static_cast<std::int64_t>(day) * 86400 + rule.seconds;
}

bool QzTimeZone::IsDaylightAt(std::int64_t utcSeconds) const {
    if (!m_hasDst) {
        return false;
    }
    std::int64_t standardLocal = utcSeconds + m_stdOffset * 60;
    // Rounds down for instants before 1970 too: -1 second belongs to day -1, where plain division
    // would give day 0.
    std::int64_t day = standardLocal >= 0 ? standardLocal / 86400 : (standardLocal - 86399) / 86400;
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    QzCivilFromDays(static_cast<std::int32_t>(day), year, month, dayOfMonth);
    // The start is given in standard time, the end in daylight time.
    std::int64_t start = TransitionLocal(year, m_start) - m_stdOffset * 60;
    std::int64_t end = TransitionLocal(year, m_end) - m_dstOffset * 60;
    // With start before end, daylight time lies between them. Otherwise it runs over the new year,
    // and the span from end to start is the standard time.
    if (start < end) {
        return utcSeconds >= start && utcSeconds < end;
    }
    return !(utcSeconds >= end && utcSeconds < start);
}

int QzTimeZone::OffsetAt(std::int64_t utcSeconds) const {
    return IsDaylightAt(utcSeconds) ? m_dstOffset : m_stdOffset;
}

std::int64_t QzTimeZone::LocalToUtc(std::int64_t localSeconds) const {
    // Daylight time is tried first, which picks the earlier instant in the repeated hour. With the
    // CET rule, 02:30 on 2024-10-27 gives 00:30 UTC, before the change at 01:00 UTC.
    std::int64_t asDaylight = localSeconds - m_dstOffset * 60;
    if (m_hasDst && IsDaylightAt(asDaylight)) {
        return asDaylight;
    }
    return localSeconds - m_stdOffset * 60;
}

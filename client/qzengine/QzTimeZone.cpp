/*
 * Turns a time zone setting, either a POSIX rule text or the name of a zone file, into a
 * QzTimeZone, then answers which offset holds at an instant and which instant a local time means.
 * FromSetting chooses between Parse and Load; Load passes the bytes to ReadZoneFile, which calls
 * Parse again for the rule at the file's end. Look-ups go through TypeAt, which prefers the file's
 * transitions and otherwise works out the yearly rule. Offsets are minutes east of UTC, instants
 * seconds since 1970-01-01. Parse, Load and ReadZoneFile fill a local result first, so a failure
 * leaves the caller's zone unchanged.
 */
#include "QzTimeZone.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

#include "QzTimeDate.h"

namespace {

// Steps over a zone name without keeping it: three or more letters, or three or more characters of
// any kind between angle brackets. The quoted form lets a name hold digits and signs, as in
// "<+03>-3", which would otherwise run into the offset.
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
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
        int value = 0;
        int digits = 0;
        // Stopping after three digits keeps the value far from overflow; a digit left over is
        // refused by the range check or by whatever the caller expects next.
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 3) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        parts[i] = value;
        if (*p != ':' || i == 2) {
            break;
        }
        // A colon must be followed by another number, so "5:" fails on the next round.
        ++p;
    }
    if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    // The sign covers the whole time: "-3:30" gives -(10800 + 1800) = -12600.
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

// Reads at most four digits and checks them against the inclusive range; `p` stays advanced even
// when the range check fails, so callers give up on false instead of trying another form.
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

// A zone name is a relative path of plain parts: no way out of the zone
// directory, nothing a shell or a reader could take for anything else.
bool IsZoneName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        for (char c : part) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '+' &&
                c != '.') {
                return false;
            }
        }
        // After the last part this is one past the size, which ends the loop; an empty part, as in
        // "a//b", was already refused above.
        start = end + 1;
    }
    return true;
}

// Big-endian reads over the bytes of a zone file; any read past the end
// fails the reader for good.
struct ZoneReader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;

    bool Has(std::uint64_t count) {
        // `at` never exceeds the size, so the subtraction cannot wrap, whereas `at + count` could
        // for a huge count.
        ok = ok && count <= bytes.size() - at;
        return ok;
    }
    std::int64_t Signed(int width) {
        if (!Has(static_cast<std::size_t>(width))) {
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = value << 8 | static_cast<unsigned char>(bytes[at++]);
        }
        // Four bytes FF FF FF FF read as 0xFFFFFFFF and become -1 here. Eight bytes need no
        // extension, and a shift by 64 would be undefined.
        if (width < 8 && (value >> (8 * width - 1)) != 0) {
            value |= ~std::uint64_t{0} << (8 * width); // sign extension
        }
        return static_cast<std::int64_t>(value);
    }
    // Counts are unsigned, so the mask removes the sign extension that Signed adds.
    std::uint64_t Count() { return static_cast<std::uint64_t>(Signed(4)) & 0xFFFFFFFFu; }
    void Skip(std::uint64_t count) {
        if (Has(count)) {
            at += static_cast<std::size_t>(count);
        }
    }
};

constexpr std::size_t kMaxZoneFile = 1 << 20;

// Guards both g_zoneSet and g_zone; the flag says the current zone is settled, whether by
// SetCurrent or by the first call of Current.
std::mutex g_zoneLock;
bool g_zoneSet = false;
QzTimeZone g_zone;

} // namespace

// Reads one end of the daylight period: "J" with a day 1-365, "M" with month.week.weekday, or a
// bare day 0-365, each with an optional "/time".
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
        // The order of the tests matters: a separator is consumed only after the number before it
        // was read, and a NUL in its place fails the test before anything beyond it is read.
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
    // A change without a time happens at 02:00.
    rule.seconds = 7200;
    if (*p == '/') {
        ++p;
        // The time may be negative or exceed a day, moving the change to another date: "/-1" means
        // 23:00 on the day before.
        if (!ParseTime(p, rule.seconds, 167)) {
            return false;
        }
    }
    return true;
}

// Reads name, offset, then optionally a daylight name, its offset and the two rules; anything left
// over makes the text invalid.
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
    // The text counts hours west of UTC as positive, the zone keeps minutes east: "EST5" gives
    // -18000 / 60 = -300, "CET-1" gives 60.
    result.m_stdOffset = -west / 60;
    result.m_dstOffset = result.m_stdOffset;
    if (*p != '\0') {
        if (!ParseName(p)) {
            return QZ_ERR_INVALID_ARG;
        }
        result.m_hasDst = true;
        // Daylight time is one hour ahead of standard unless the text gives its own offset.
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
            result.m_end = Rule{'M', 0, 1, 11, 7200};
        }
        if (*p != '\0') {
            return QZ_ERR_INVALID_ARG;
        }
    }
    zone = result;
    return 0;
}

QzStatus QzTimeZone::Load(const char* name, QzTimeZone& zone) {
    if (name == nullptr || !IsZoneName(name)) {
        return QZ_ERR_INVALID_ARG;
    }
    const char* directory = std::getenv("TZDIR");
    const std::string path =
        std::string(directory != nullptr && *directory != '\0' ? directory
                                                               : "/usr/share/zoneinfo") +
        "/" + name;
    struct stat info {};
    // A well-formed name can still be a directory, such as "Europe", so only a regular file is
    // accepted.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return QzFail(QZ_ERR_FILE_NOT_FOUND, path);
    }
    // Checked before reading, since the whole file is taken into memory.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxZoneFile) {
        return QzFail(QZ_ERR_STORAGE, "not a zone file: " + path);
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return QzFail(QZ_ERR_FILE_IO, path);
    }
    QzTimeZone read;
    if (ReadZoneFile(bytes, read) != 0) {
        return QzFail(QZ_ERR_STORAGE, "not a zone file: " + path);
    }
    // Parse may have left the text of the file's closing rule here; the zone keeps the name it was
    // loaded by.
    read.m_text = name;
    zone = read;
    return 0;
}

// The layout: a header ("TZif", version, 15 reserved bytes, six counts),
// the data with 4-byte times; from version 2 on, a second header and the
// same data with 8-byte times, then the POSIX rule between newlines.
QzStatus QzTimeZone::ReadZoneFile(const std::string& bytes, QzTimeZone& zone) {
    ZoneReader in{bytes};
    auto header = [&in](char& version, std::uint64_t counts[6]) {
        if (!in.Has(20) || in.bytes.compare(in.at, 4, "TZif") != 0) {
            return false;
        }
        version = in.bytes[in.at + 4];
        in.at += 20;
        for (int i = 0; i < 6; ++i) {
            counts[i] = in.Count();
        }
        return in.ok;
    };
    char version = 0;
    std::uint64_t counts[6] = {}; // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    if (!header(version, counts)) {
        return QZ_ERR_STORAGE;
    }
    int timeSize = 4;
    if (version >= '2') {
        // Passes over the 4-byte data block: 5 bytes per transition (time and type index), 6 per
        // type, 8 per leap second. The counts are below 2^32, so the 64-bit sum cannot overflow. A
        // skip past the end makes the next header fail.
        in.Skip(counts[3] * 5 + counts[4] * 6 + counts[5] + counts[2] * 8 + counts[1] + counts[0]);
        char second = 0;
        if (!header(second, counts)) {
            return QZ_ERR_STORAGE;
        }
        timeSize = 8;
    }
    const std::uint64_t transitions = counts[3];
    const std::uint64_t typeCount = counts[4];
    // A type index is one byte, hence at most 256 types; the other bound rejects transition counts
    // the file could not hold.
    if (typeCount < 1 || typeCount > 256 || transitions > bytes.size()) {
        return QZ_ERR_STORAGE;
    }
    auto history = std::make_shared<History>();
    for (std::uint64_t i = 0; i < transitions && in.ok; ++i) {
        history->at.push_back(in.Signed(timeSize));
        // TypeAt searches these times by halves, so they must rise strictly.
        if (i > 0 && history->at[i] <= history->at[i - 1]) {
            return QZ_ERR_STORAGE;
        }
    }
    std::vector<std::uint64_t> typeOf;
    for (std::uint64_t i = 0; i < transitions && in.ok; ++i) {
        typeOf.push_back(static_cast<std::uint64_t>(in.Signed(1)) & 0xFF);
        if (typeOf.back() >= typeCount) {
            return QZ_ERR_STORAGE;
        }
    }
    std::vector<LocalType> types;
    for (std::uint64_t i = 0; i < typeCount && in.ok; ++i) {
        const std::int64_t offset = in.Signed(4);
        const bool dst = in.Signed(1) != 0;
        in.Skip(1); // abbreviation index
        if (offset < -26 * 3600 || offset > 26 * 3600) {
            return QZ_ERR_STORAGE;
        }
        // Minutes, as date-times keep them; a local mean time's seconds round.
        const auto seconds = static_cast<int>(offset);
        // Half a minute is added away from zero because the division truncates towards it: 3208
        // gives 3238 / 60 = 53, -3230 gives -3260 / 60 = -54.
        types.push_back({(seconds >= 0 ? seconds + 30 : seconds - 30) / 60, dst});
    }
    in.Skip(counts[5] + counts[2] * (timeSize + 4) + counts[1] + counts[0]);
    // A failed read sticks and ends the loops early, possibly leaving `types` short, so this check
    // must come before the look-ups below.
    if (!in.ok) {
        return QZ_ERR_STORAGE;
    }
    for (std::uint64_t type : typeOf) {
        history->types.push_back(types[static_cast<std::size_t>(type)]);
    }
    history->initial = types[0];
    QzTimeZone result;
    const LocalType last = history->types.empty() ? history->initial : history->types.back();
    // Without a closing rule, the type of the last transition holds from then on.
    result.m_stdOffset = last.offset;
    result.m_dstOffset = last.offset;
    if (timeSize == 8 && in.at < bytes.size()) {
        const std::size_t end = bytes.find('\n', in.at + 1);
        if (bytes[in.at] != '\n' || end == std::string::npos) {
            return QZ_ERR_STORAGE;
        }
        const std::string rule = bytes.substr(in.at + 1, end - in.at - 1);
        // An empty line between the newlines means no rule, and the fallback offsets above stay.
        if (!rule.empty()) {
            if (Parse(rule.c_str(), result) != 0) {
                return QZ_ERR_STORAGE;
            }
            history->ruleAfter = true;
        }
    }
    // Must follow Parse, which replaces the whole of `result`.
    result.m_history = std::move(history);
    zone = result;
    return 0;
}

QzStatus QzTimeZone::FromSetting(const char* text, QzTimeZone& zone) {
    if (text == nullptr) {
        return QZ_ERR_INVALID_ARG;
    }
    if (*text == ':') {
        return Load(text + 1, zone);
    }
    // A rule wins over a file of the same name: "EST5EDT" is parsed, while "UTC" lacks an offset
    // and is loaded.
    return Parse(text, zone) == 0 ? 0 : Load(text, zone);
}

// Reads TZ at most once, on the first call, and not at all if SetCurrent came earlier; the caller
// gets a copy.
QzTimeZone QzTimeZone::Current() {
    std::lock_guard<std::mutex> guard(g_zoneLock);
    if (!g_zoneSet) {
        const char* tz = std::getenv("TZ");
        QzTimeZone zone;
        if (tz != nullptr && FromSetting(tz, zone) == 0) {
            g_zone = zone;
        }
        // Set even when TZ is absent or unusable, so the default zone stays and the setting is not
        // tried again.
        g_zoneSet = true;
    }
    return g_zone;
}

void QzTimeZone::SetCurrent(const QzTimeZone& zone) {
    std::lock_guard<std::mutex> guard(g_zoneLock);
    g_zone = zone;
    g_zoneSet = true;
}

// The moment of a rule's change in `year`, in seconds since 1970-01-01 on the local clock; the
// caller subtracts the offset in effect before the change.
std::int64_t QzTimeZone::TransitionLocal(int year, const Rule& rule) const {
    std::int32_t day = 0;
    if (rule.kind == 'J') {
        // Day 1-365, February 29 never counted.
        day = QzDaysFromCivil(year, 1, 1) + rule.day - 1;
        // J60 is always March 1; in a leap year the plain count lands on February 29, so one day
        // is added.
        if (rule.day >= 60 && QzDaysInMonth(year, 2) == 29) {
            ++day;
        }
    } else if (rule.kind == 'D') {
        day = QzDaysFromCivil(year, 1, 1) + rule.day;
    } else {
        std::int32_t first = QzDaysFromCivil(year, rule.month, 1);
        // Days from the 1st to the first wanted weekday. For M3.2.0 in 2024, March 1 is a Friday
        // (5): (0 - 5 + 7) % 7 = 2 gives March 3, and one more week March 10.
        int shift = (rule.day - QzWeekday(first) + 7) % 7;
        day = first + shift + 7 * (rule.week - 1);
        int last = QzDaysFromCivil(year, rule.month, QzDaysInMonth(year, rule.month));
        // Week 5 means the last such weekday: M10.5.0 in 2024 reaches November 3 and steps back to
        // October 27.
        while (day > last) {
            day -= 7;
        }
    }
    return static_cast<std::int64_t>(day) * 86400 + rule.seconds;
}

bool QzTimeZone::RuleIsDaylightAt(std::int64_t utcSeconds) const {
    if (!m_hasDst) {
        return false;
    }
    std::int64_t standardLocal = utcSeconds + m_stdOffset * 60;
    // Rounds down for times before 1970 too: -1 belongs to day -1, where plain division would give
    // day 0.
    std::int64_t day = standardLocal >= 0 ? standardLocal / 86400 : (standardLocal - 86399) / 86400;
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    QzCivilFromDays(static_cast<std::int32_t>(day), year, month, dayOfMonth);
    // The start is given in standard time, the end in daylight time.
    std::int64_t start = TransitionLocal(year, m_start) - m_stdOffset * 60;
    std::int64_t end = TransitionLocal(year, m_end) - m_dstOffset * 60;
    if (start < end) {
        return utcSeconds >= start && utcSeconds < end;
    }
    // The start falls later in the year than the end, as in the southern hemisphere, so daylight
    // time spans the new year and is everything outside end to start.
    return !(utcSeconds >= end && utcSeconds < start);
}

// The one place that decides between history and rule; IsDaylightAt and OffsetAt both read its
// answer.
QzTimeZone::LocalType QzTimeZone::TypeAt(std::int64_t utcSeconds) const {
    if (m_history != nullptr) {
        const History& history = *m_history;
        // The rule takes over from the last transition on, or for all time when the file lists
        // none.
        const bool byRule =
            history.ruleAfter && (history.at.empty() || utcSeconds >= history.at.back());
        if (!byRule) {
            // Finds the first transition after the instant, so the one before it applies, and an
            // instant equal to a transition already has the new type. Before the first, the
            // initial type holds.
            auto after = std::upper_bound(history.at.begin(), history.at.end(), utcSeconds);
            return after == history.at.begin()
                       ? history.initial
                       : history.types[static_cast<std::size_t>(after - history.at.begin() - 1)];
        }
    }
    const bool dst = RuleIsDaylightAt(utcSeconds);
    return {dst ? m_dstOffset : m_stdOffset, dst};
}

bool QzTimeZone::IsDaylightAt(std::int64_t utcSeconds) const {
    return TypeAt(utcSeconds).dst;
}

int QzTimeZone::OffsetAt(std::int64_t utcSeconds) const {
    return TypeAt(utcSeconds).offset;
}

std::int64_t QzTimeZone::LocalToUtc(std::int64_t localSeconds) const {
    // Around a change, the offsets in effect a day before and a day after
    // are the two sides of it; an instant fits when its own offset is the one
    // it was read with.
    const int before = OffsetAt(localSeconds - 86400);
    const int after = OffsetAt(localSeconds + 86400);
    bool found = false;
    std::int64_t earliest = 0;
    for (int offset : {before, after}) {
        const std::int64_t utc = localSeconds - offset * 60LL;
        // When clocks go back, both readings fit and the earlier wins: 01:30 in New York on
        // 2024-11-03 is 05:30 or 06:30 UTC, and 05:30 is taken.
        if (OffsetAt(utc) == offset && (!found || utc < earliest)) {
            earliest = utc;
            found = true;
        }
    }
    // Neither fits a time skipped when clocks go forward; the offset from before is used, so 02:30
    // in New York on 2024-03-10 becomes 07:30 UTC, which the clock there shows as 03:30.
    return found ? earliest : localSeconds - before * 60LL;
}

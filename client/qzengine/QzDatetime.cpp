#include "QzDatetime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "QzClock.h"

namespace {

constexpr std::int64_t kPerDay = kHundredthsPerDay;

// Rounds toward minus infinity, where C++ division rounds toward zero. Instants before 1970 are
// negative, and the time of day left after taking out whole days must never be. One hundredth
// before 1970 is -1: this gives day -1 and time 8639999 (23:59:59.99), while plain division would
// give day 0 and time -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Takes the day in 64 bits so that callers can test a result before narrowing it to the 32-bit
// field.
bool InYearRange(std::int64_t day) {
    return day >= QzDaysFromCivil(1, 1, 1) && day <= QzDaysFromCivil(9999, 12, 31);
}

// A small reader over the text being parsed.
struct Reader {
    const char* p;

    void SkipBlanks() {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
    }
    bool Number(int& value, int maxDigits, int* digitsRead = nullptr) {
        int digits = 0;
        value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < maxDigits) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digitsRead != nullptr) {
            *digitsRead = digits;
        }
        return digits > 0 && !std::isdigit(static_cast<unsigned char>(*p));
    }
    bool Literal(const std::string& text) {
        if (!text.empty() && std::strncmp(p, text.c_str(), text.size()) == 0) {
            p += text.size();
            return true;
        }
        return false;
    }
    bool LiteralNoCase(const std::string& text) {
        if (text.empty()) {
            return false;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(p[i])) !=
                std::toupper(static_cast<unsigned char>(text[i]))) {
                return false;
            }
        }
        p += text.size();
        return true;
    }
};

// A year written with one or two digits: 0-49 are 2000-2049, 50-99 are
// 1950-1999. Three or four digits are the year as written.
int FullYear(int year, int digits) {
    if (digits > 2) {
        return year;
    }
    return year < 50 ? 2000 + year : 1900 + year;
}

bool ParseDate(Reader& in, const QzInternational& settings, std::int32_t& day) {
    Reader start = in;
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    const std::string& separator = settings.GetDateSeparator();
    for (int i = 0; i < 3; ++i) {
        if (!in.Number(parts[i], 4, &digits[i])) {
            in = start;
            return false;
        }
        if (i < 2) {
            bool ok = in.Literal(separator) ||
                      (settings.GetDateOrder() == QzInternational::OrderYMD && in.Literal("-"));
            if (!ok) {
                in = start;
                return false;
            }
        }
    }
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    switch (settings.GetDateOrder()) {
    case QzInternational::OrderYMD:
        year = FullYear(parts[0], digits[0]), month = parts[1], dayOfMonth = parts[2];
        break;
    case QzInternational::OrderDMY:
        dayOfMonth = parts[0], month = parts[1], year = FullYear(parts[2], digits[2]);
        break;
    default:
        month = parts[0], dayOfMonth = parts[1], year = FullYear(parts[2], digits[2]);
        break;
    }
    if (!QzIsValidDate(year, month, dayOfMonth)) {
        in = start;
        return false;
    }
    day = QzDaysFromCivil(year, month, dayOfMonth);
    return true;
}

// Hour and minute are required; seconds, fraction and AM/PM text are optional. The reader is not
// restored on failure, as SetText gives up then, and the output is written only on success.
bool ParseTime(Reader& in, const QzInternational& settings, std::int32_t& hundredths) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;
    if (!in.Number(hour, 2) || !in.Literal(settings.GetTimeSeparator()) || !in.Number(minute, 2)) {
        return false;
    }
    // A second separator makes the seconds mandatory: "10:30" is a time, "10:30:" is not.
    if (in.Literal(settings.GetTimeSeparator())) {
        if (!in.Number(second, 2)) {
            return false;
        }
        if (in.Literal(settings.GetDecimalSeparator())) {
            int digits = 0;
            int value = 0;
            while (std::isdigit(static_cast<unsigned char>(*in.p)) && digits < 3) {
                value = value * 10 + (*in.p++ - '0');
                ++digits;
            }
            if (std::isdigit(static_cast<unsigned char>(*in.p))) {
                return false;
            }
            // Scales the fraction to three digits, then cuts the last: ".5" becomes 500 and then
            // 50 hundredths, ".129" becomes 12. Cutting instead of rounding means ".999" gives 99
            // and never carries into the seconds.
            while (digits < 3) {
                value *= 10;
                ++digits;
            }
            fraction = value / 10;
        }
    }
    in.SkipBlanks();
    // The AM/PM texts are accepted whichever clock the settings choose.
    bool am = in.LiteralNoCase(settings.GetAMText());
    bool pm = !am && in.LiteralNoCase(settings.GetPMText());
    if (am || pm) {
        if (hour < 1 || hour > 12) {
            return false;
        }
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is hour 0, 12 PM is
        // 12, 3 PM is 15.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    hundredths = ((hour * 60 + minute) * 60 + second) * 100 + fraction;
    return true;
}

// Expects a wall-clock day, with the zone offset already applied by the caller. Separators hold at
// most 4 bytes, so the text fits the buffer.
std::string FormatDate(std::int32_t day, const QzInternational& settings) {
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    QzCivilFromDays(day, year, month, dayOfMonth);
    char text[64];
    const char* separator = settings.GetDateSeparator().c_str();
    switch (settings.GetDateOrder()) {
    case QzInternational::OrderYMD:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
        break;
    case QzInternational::OrderDMY:
        std::snprintf(text, sizeof text, "%02d%s%02d%s%04d", dayOfMonth, separator, month,
                      separator, year);
        break;
    default:
        std::snprintf(text, sizeof text, "%02d%s%02d%s%04d", month, separator, dayOfMonth,
                      separator, year);
        break;
    }
    return text;
}

// Takes a wall-clock time of day. Hundredths are not written, so a value read back from its own
// text loses them.
std::string FormatTime(std::int32_t hundredths, const QzInternational& settings) {
    int seconds = hundredths / 100;
    int hour = seconds / 3600;
    int minute = seconds / 60 % 60;
    int second = seconds % 60;
    const char* separator = settings.GetTimeSeparator().c_str();
    char text[64];
    if (settings.Is24Hour()) {
        std::snprintf(text, sizeof text, "%02d%s%02d%s%02d", hour, separator, minute, separator,
                      second);
    } else {
        // Hours 0 and 12 both show as 12: 00:05 is "12:05 AM" and 13:05 is "01:05 PM" with the
        // default texts.
        int shown = hour % 12 == 0 ? 12 : hour % 12;
        const std::string& suffix = hour < 12 ? settings.GetAMText() : settings.GetPMText();
        std::snprintf(text, sizeof text, "%02d%s%02d%s%02d %s", shown, separator, minute, separator,
                      second, suffix.c_str());
    }
    return text;
}

} // namespace

QzDatetime::QzDatetime(const char* text) {
    QzResult(SetText(text));
}

QzDatetime QzDatetime::FromUtcHundredths(std::int64_t hundredths) {
    QzDatetime value;
    value.SetFromUtc(hundredths, QzTimeZone::Current());
    return value;
}

QzDatetime QzDatetime::Now() {
    return FromUtcHundredths(QzClock::NowHundredths());
}

// The 0 for a partial value is also the true result for midnight UTC on 1 January 1970; use
// HasDate and HasTime to tell them apart.
std::int64_t QzDatetime::GetUtcHundredths() const {
    if (!HasDate() || !HasTime()) {
        return 0;
    }
    return static_cast<std::int64_t>(m_value.Day) * kPerDay + m_value.Hundredths;
}

// The offset is in minutes, each 6000 hundredths. At 23:30 UTC and offset 120 the sum is 8460000 +
// 720000 = 9180000, which is 01:30 on the next day. For a partial value the sum would be the
// offset alone, so callers check for both parts first.
std::int64_t QzDatetime::WallHundredths() const {
    return GetUtcHundredths() + static_cast<std::int64_t>(m_value.Zone) * 6000;
}

// Looks up the offset and the daylight flag at this very instant, so the same zone can give
// different offsets in summer and winter.
void QzDatetime::SetFromUtc(std::int64_t utcHundredths, const QzTimeZone& zone) {
    std::int64_t seconds = FloorDiv(utcHundredths, 100);
    std::int64_t day = FloorDiv(utcHundredths, kPerDay);
    m_value.Day = static_cast<std::int32_t>(day);
    m_value.Hundredths = static_cast<std::int32_t>(utcHundredths - day * kPerDay);
    m_value.Zone = static_cast<std::int16_t>(zone.OffsetAt(seconds));
    m_value.Dst = zone.IsDaylightAt(seconds) ? 1 : 0;
}

// The zone converts whole seconds, so the hundredths are set aside and added back afterwards.
// Flooring keeps them within 0-99 before 1970 too. One copy of the zone serves both steps, so a
// change of the current zone in between cannot mix two zones.
void QzDatetime::SetFromClientWall(std::int64_t wallHundredths) {
    QzTimeZone zone = QzTimeZone::Current();
    std::int64_t wallSeconds = FloorDiv(wallHundredths, 100);
    std::int64_t fraction = wallHundredths - wallSeconds * 100;
    SetFromUtc(zone.LocalToUtc(wallSeconds) * 100 + fraction, zone);
}

QzStatus QzDatetime::SetDate(int month, int day, int year) {
    if (!QzIsValidDate(year, month, day)) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    std::int64_t newDay = QzDaysFromCivil(year, month, day);
    // Keeps the time of day as shown and reads it again in the client's zone. A value showing
    // 10:00 in another zone becomes 10:00 in the client's zone on the new date.
    if (HasDate() && HasTime()) {
        std::int64_t wall = WallHundredths();
        std::int64_t timeOfDay = wall - FloorDiv(wall, kPerDay) * kPerDay;
        SetFromClientWall(newDay * kPerDay + timeOfDay);
    } else if (HasTime()) {
        // The stored time was a bare wall clock; with a date it becomes an instant, so both parts
        // are converted to UTC.
        SetFromClientWall(newDay * kPerDay + m_value.Hundredths);
    } else {
        m_value.Day = static_cast<std::int32_t>(newDay);
        m_value.Zone = 0;
        m_value.Dst = 0;
    }
    return 0;
}

QzStatus QzDatetime::SetTime(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    std::int32_t timeOfDay = ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
    if (HasDate() && HasTime()) {
        // The day to keep is the one shown, not the stored UTC day: 23:00 UTC at offset 120
        // already shows the next date.
        std::int64_t wallDay = FloorDiv(WallHundredths(), kPerDay);
        SetFromClientWall(wallDay * kPerDay + timeOfDay);
    } else if (HasDate()) {
        SetFromClientWall(static_cast<std::int64_t>(m_value.Day) * kPerDay + timeOfDay);
    } else {
        m_value.Hundredths = timeOfDay;
        m_value.Zone = 0;
        m_value.Dst = 0;
    }
    return 0;
}

QzStatus QzDatetime::GetDate(int* month, int* day, int* year) const {
    if (!HasDate()) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    // For a full value the stored day is the UTC day, which can differ from the shown one by the
    // offset.
    std::int64_t shownDay = HasTime() ? FloorDiv(WallHundredths(), kPerDay) : m_value.Day;
    int y = 0;
    int m = 0;
    int d = 0;
    QzCivilFromDays(static_cast<std::int32_t>(shownDay), y, m, d);
    if (month != nullptr) {
        *month = m;
    }
    if (day != nullptr) {
        *day = d;
    }
    if (year != nullptr) {
        *year = y;
    }
    return 0;
}

QzStatus QzDatetime::GetTime(int* hour, int* minute, int* second, int* hundredths) const {
    if (!HasTime()) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    std::int64_t timeOfDay = m_value.Hundredths;
    if (HasDate()) {
        std::int64_t wall = WallHundredths();
        timeOfDay = wall - FloorDiv(wall, kPerDay) * kPerDay;
    }
    // Less than one day, at most 8639999, so it fits an int. For 4530050 the divisions below give
    // hour 12, minute 755 % 60 = 35, second 45300 % 60 = 0 and hundredths 50.
    auto t = static_cast<int>(timeOfDay);
    if (hour != nullptr) {
        *hour = t / 360000;
    }
    if (minute != nullptr) {
        *minute = t / 6000 % 60;
    }
    if (second != nullptr) {
        *second = t / 100 % 60;
    }
    if (hundredths != nullptr) {
        *hundredths = t % 100;
    }
    return 0;
}

int QzDatetime::GetWeekday() const {
    if (!HasDate()) {
        return -1;
    }
    // The weekday follows the shown date, as in GetDate.
    std::int64_t shownDay = HasTime() ? FloorDiv(WallHundredths(), kPerDay) : m_value.Day;
    return QzWeekday(static_cast<std::int32_t>(shownDay));
}

// Passes the unchanged instant back through SetFromUtc, which leaves day and time as they were and
// replaces the offset and the daylight flag.
QzStatus QzDatetime::AdjustToTimeZone(const QzTimeZone& zone) {
    if (HasDate() && HasTime()) {
        SetFromUtc(GetUtcHundredths(), zone);
    }
    return 0;
}

QzStatus QzDatetime::AdjustToTimeZone(const QzInternational& settings) {
    return AdjustToTimeZone(settings.GetZone());
}

bool QzDatetime::ShownInClientZone(QzTimeZone& zone) const {
    zone = QzTimeZone::Current();
    const std::int64_t seconds = FloorDiv(GetUtcHundredths(), 100);
    return m_value.Zone == zone.OffsetAt(seconds) &&
           (m_value.Dst != 0) == zone.IsDaylightAt(seconds);
}

QzStatus QzDatetime::MoveTo(std::int64_t utcHundredths) {
    const std::int64_t day = FloorDiv(utcHundredths, kPerDay);
    if (!InYearRange(day)) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    QzTimeZone zone;
    if (ShownInClientZone(zone)) {
        SetFromUtc(utcHundredths, zone); // the zone's offset at the new instant
    } else {
        m_value.Day = static_cast<std::int32_t>(day);
        m_value.Hundredths = static_cast<std::int32_t>(utcHundredths - day * kPerDay);
    }
    return 0;
}

QzStatus QzDatetime::AdjustHour(int hours) {
    if (!HasDate() || !HasTime()) {
        return 0;
    }
    return MoveTo(GetUtcHundredths() + static_cast<std::int64_t>(hours) * 360000);
}

QzStatus QzDatetime::Adjust(int years, int months, int days, int hours, int minutes, int seconds) {
    if (IsEmpty()) {
        return 0;
    }
    const bool full = HasDate() && HasTime();
    std::int64_t wall = full        ? WallHundredths()
                        : HasDate() ? static_cast<std::int64_t>(m_value.Day) * kPerDay
                                    : m_value.Hundredths;
    std::int64_t day = FloorDiv(wall, kPerDay);
    std::int64_t timeOfDay = wall - day * kPerDay;
    if (HasDate()) {
        int y = 0;
        int m = 0;
        int d = 0;
        QzCivilFromDays(static_cast<std::int32_t>(day), y, m, d);
        std::int64_t monthIndex =
            static_cast<std::int64_t>(y) * 12 + (m - 1) + years * 12LL + months;
        std::int64_t newYear = FloorDiv(monthIndex, 12);
        if (newYear < 1 || newYear > 9999) {
            return QzResult(QZ_ERR_INVALID_ARG);
        }
        int newMonth = static_cast<int>(monthIndex - newYear * 12) + 1;
        int maxDay = QzDaysInMonth(static_cast<int>(newYear), newMonth);
        day = QzDaysFromCivil(static_cast<int>(newYear), newMonth, d > maxDay ? maxDay : d) +
              static_cast<std::int64_t>(days);
        if (!InYearRange(day)) {
            return QzResult(QZ_ERR_INVALID_ARG);
        }
    }
    const std::int64_t clock =
        (static_cast<std::int64_t>(hours) * 3600 + minutes * 60LL + seconds) * 100;
    if (full) {
        // Years, months and days keep the wall clock of the zone the value is
        // shown in (a skipped wall time moves forward); hours, minutes and
        // seconds then move the instant.
        // A value shown in another zone keeps the offset it shows.
        std::int64_t utc = GetUtcHundredths();
        if (years != 0 || months != 0 || days != 0) {
            const std::int64_t moved = day * kPerDay + timeOfDay;
            const std::int64_t movedSeconds = FloorDiv(moved, 100);
            QzTimeZone zone;
            const std::int64_t utcSeconds = ShownInClientZone(zone)
                                                ? zone.LocalToUtc(movedSeconds)
                                                : movedSeconds - m_value.Zone * 60LL;
            utc = utcSeconds * 100 + (moved - movedSeconds * 100);
        }
        return MoveTo(utc + clock);
    }
    if (HasTime()) {
        const std::int64_t moved = timeOfDay + clock;
        m_value.Hundredths = static_cast<std::int32_t>(moved - FloorDiv(moved, kPerDay) * kPerDay);
    } else {
        m_value.Day = static_cast<std::int32_t>(day);
    }
    return 0;
}

// Equality ignores the zone: two full values at one instant are equal even when they show
// different clocks. Mixed kinds meet on one scale, where a date-only value counts as midnight
// without zone and a time-only value as a time on 1 January 1970.
int QzDatetime::Compare(const QzDatetime& other) const {
    auto key = [](const QzDatetime& value) -> std::int64_t {
        if (value.HasDate() && value.HasTime()) {
            return value.GetUtcHundredths();
        }
        if (value.HasDate()) {
            return static_cast<std::int64_t>(value.m_value.Day) * kPerDay;
        }
        return value.m_value.Hundredths;
    };
    // Settled before the keys are built, since an empty value has no day or time to make a key
    // from.
    if (IsEmpty() || other.IsEmpty()) {
        return IsEmpty() == other.IsEmpty() ? 0 : IsEmpty() ? -1 : 1;
    }
    std::int64_t a = key(*this);
    std::int64_t b = key(other);
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string QzDatetime::GetText() const {
    return GetText(QzInternational::Current());
}

// The settings decide only the layout; the clock shown uses the offset stored in the value, not
// the zone of the settings.
std::string QzDatetime::GetText(const QzInternational& settings) const {
    if (IsEmpty()) {
        return "";
    }
    if (HasDate() && HasTime()) {
        std::int64_t wall = WallHundredths();
        std::int64_t day = FloorDiv(wall, kPerDay);
        return FormatDate(static_cast<std::int32_t>(day), settings) + " " +
               FormatTime(static_cast<std::int32_t>(wall - day * kPerDay), settings);
    }
    if (HasDate()) {
        return FormatDate(m_value.Day, settings);
    }
    return FormatTime(m_value.Hundredths, settings);
}

QzStatus QzDatetime::SetText(const char* text) {
    return SetText(text, QzInternational::Current());
}

// Builds the result in a local value and assigns it last, so each error return leaves this object
// as it was. The settings' zone is not used: a full text is read in the client's current zone.
QzStatus QzDatetime::SetText(const char* text, const QzInternational& settings) {
    if (text == nullptr) {
        return QzResult(QZ_ERR_BAD_DATETIME);
    }
    Reader in{text};
    in.SkipBlanks();
    // These markers stay in place for a part that is not in the text and are stored as they are,
    // which makes the value date-only or time-only.
    std::int32_t day = QzTimeDate::kNoDate;
    std::int32_t hundredths = QzTimeDate::kNoTime;
    bool hasDate = ParseDate(in, settings, day);
    if (hasDate) {
        in.SkipBlanks();
    }
    bool hasTime = false;
    if (*in.p != '\0') {
        hasTime = ParseTime(in, settings, hundredths);
        if (!hasTime) {
            return QzResult(QZ_ERR_BAD_DATETIME);
        }
    }
    in.SkipBlanks();
    // Refuses trailing characters, and also empty or blank text, where neither part was found.
    if (*in.p != '\0' || (!hasDate && !hasTime)) {
        return QzResult(QZ_ERR_BAD_DATETIME);
    }
    QzDatetime value;
    if (hasDate && hasTime) {
        value.SetFromClientWall(static_cast<std::int64_t>(day) * kPerDay + hundredths);
    } else {
        value.m_value.Day = day;
        value.m_value.Hundredths = hundredths;
    }
    *this = value;
    return 0;
}

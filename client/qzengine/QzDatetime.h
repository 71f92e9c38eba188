#pragma once

#include <cstdint>
#include <string>

#include "QzInternational.h"
#include "QzStatus.h"
#include "QzTimeDate.h"

// A date-time value of the client: empty, date only, time only, or date and
// time (with hundredths). A full value is one instant (kept in UTC) shown in
// its zone: the client's zone when set, another after AdjustToTimeZone.
// Date-only and time-only values are wall-clock values without zone.
//
// Status-returning operations obey the throw-all-errors switch.
class QzDatetime {
public:
    QzDatetime() = default;
    // Parses the client's text form under the current international settings;
    // an invalid text leaves the value empty (thrown with the switch on).
    explicit QzDatetime(const char* text);
    explicit QzDatetime(const QzTimeDate& value)
        : m_value(value) {}

    // A full value for a UTC instant, shown in the client's zone.
    static QzDatetime FromUtcHundredths(std::int64_t hundredths);
    // The clock's now as a full value (QzClock).
    static QzDatetime Now();

    bool IsEmpty() const { return m_value.IsEmpty(); }
    bool IsNull() const { return m_value.IsEmpty(); }
    bool HasDate() const { return m_value.HasDate(); }
    bool HasTime() const { return m_value.HasTime(); }
    void SetEmpty() { m_value = QzTimeDate(); }

    // Parts are read in the client's zone. 0, or QZ_ERR_INVALID_ARG for parts
    // out of range (month 1-12, day of that month, year 1-9999; hour 0-23,
    // minute and second 0-59, hundredths 0-99); the value is then unchanged.
    QzStatus SetDate(int month, int day, int year);
    QzStatus SetTime(int hour, int minute, int second, int hundredths);
    // Parts in the value's zone; null pointers are skipped. QZ_ERR_EMPTY_OBJECT
    // when the part is absent (outputs untouched).
    QzStatus GetDate(int* month, int* day, int* year) const;
    QzStatus GetTime(int* hour, int* minute, int* second, int* hundredths) const;
    // 0 Sunday .. 6 Saturday, -1 without a date.
    int GetWeekday() const;

    // Shows a full value in another zone (the instant stays); other values are
    // left as they are.
    QzStatus AdjustToTimeZone(const QzTimeZone& zone);
    QzStatus AdjustToTimeZone(const QzInternational& settings);
    // Zone in minutes east in effect for the value, and whether daylight
    // saving is in effect at it (0 for values without date and time).
    int GetZone() const { return m_value.Zone; }
    bool IsDaylightSaving() const { return m_value.Dst != 0; }

    // Moves the instant by whole hours. A value shown in the client's zone
    // shows the zone's offset at the new instant; one shown in another zone
    // keeps its offset.
    QzStatus AdjustHour(int hours);
    // Calendar arithmetic: years and months first (the day clamped to the
    // month's end), then days, on the wall clock, which a full value keeps in
    // the client's zone across summer-time changes (a wall time the zone
    // skips moves forward, see QzTimeZone::LocalToUtc); then hours, minutes
    // and seconds move the instant, as AdjustHour does. Absent parts are not
    // moved. QZ_ERR_INVALID_ARG when the result leaves years 1-9999.
    QzStatus Adjust(int years, int months, int days, int hours, int minutes, int seconds);

    // -1, 0, 1; empty values first; full values by instant.
    int Compare(const QzDatetime& other) const;
    bool operator==(const QzDatetime& other) const { return Compare(other) == 0; }

    // Text form under the settings: date in their order and separator
    // (year-month-day always with "-"), time "hh:mm:ss" (12-hour with the
    // AM/PM text when the settings say so), joined by a blank; "" when empty.
    std::string GetText() const;
    std::string GetText(const QzInternational& settings) const;
    // Parses a date, a time, or both; the time may end in the decimal
    // separator and 0-3 fraction digits and carry an AM/PM text. A year of
    // one or two digits is 2000-2049 for 0-49 and 1950-1999 for 50-99. 0, or
    // QZ_ERR_BAD_DATETIME with the value unchanged.
    QzStatus SetText(const char* text);
    QzStatus SetText(const char* text, const QzInternational& settings);

    const QzTimeDate& GetTimeDate() const { return m_value; }
    void SetTimeDate(const QzTimeDate& value) { m_value = value; }
    // UTC hundredths since 1970 of a full value (0 otherwise).
    std::int64_t GetUtcHundredths() const;

private:
    // Wall clock of the value in hundredths since 1970 (full values).
    std::int64_t WallHundredths() const;
    // Makes this a full value from a wall clock read in the client's zone.
    void SetFromClientWall(std::int64_t wallHundredths);
    void SetFromUtc(std::int64_t utcHundredths, const QzTimeZone& zone);
    // True (with the zone) when a full value shows the client's zone's offset
    // at its instant.
    bool ShownInClientZone(QzTimeZone& zone) const;
    // A full value moved to that instant, in the zone it is shown in.
    QzStatus MoveTo(std::int64_t utcHundredths);

    QzTimeDate m_value;
};

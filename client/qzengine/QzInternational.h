#pragma once

#include <cstddef>
#include <string>

#include "QzStatus.h"
#include "QzTimeZone.h"
#include "WinTypes.h"

// The client's international settings: date order, separators, clock, and the
// time zone with its daylight-saving rule. One process-wide setting (Current)
// feeds the date-time and number text forms, the formula language and the
// procedural settings record, so that every reader agrees.
class QzInternational {
public:
    enum DateOrder { OrderMDY, OrderDMY, OrderYMD };

    // Flags of the procedural record.
    static constexpr WORD kFlagClock24 = 0x0002;
    static constexpr WORD kFlagMDY = 0x0020;
    static constexpr WORD kFlagYMD = 0x0080;
    static constexpr std::size_t kRecordSize = 139;
    static constexpr std::size_t kSeparatorMax = 4; // bytes, without the NUL

    QzInternational(); // month-day-year, "/", ":", ".", 24-hour, UTC

    // The process-wide settings; the zone is QzTimeZone::Current().
    static QzInternational Current();
    // Sets the settings and makes their zone the client's zone.
    static void SetCurrent(const QzInternational& settings);

    DateOrder GetDateOrder() const { return m_order; }
    void SetDateOrder(DateOrder order) { m_order = order; }
    const std::string& GetDateSeparator() const { return m_dateSeparator; }
    const std::string& GetTimeSeparator() const { return m_timeSeparator; }
    const std::string& GetDecimalSeparator() const { return m_decimalSeparator; }
    // 0, or QZ_ERR_INVALID_ARG for an empty separator or one over 4 bytes.
    QzStatus SetDateSeparator(const char* separator);
    QzStatus SetTimeSeparator(const char* separator);
    QzStatus SetDecimalSeparator(const char* separator);
    bool Is24Hour() const { return m_clock24; }
    void Set24Hour(bool on) { m_clock24 = on; }
    const std::string& GetAMText() const { return m_am; }
    const std::string& GetPMText() const { return m_pm; }
    // 0, or QZ_ERR_INVALID_ARG for texts over 6 bytes.
    QzStatus SetAMPMTexts(const char* am, const char* pm);

    const QzTimeZone& GetZone() const { return m_zone; }
    void SetZone(const QzTimeZone& zone) { m_zone = zone; }
    // Standard offset of the zone, minutes east of UTC.
    int GetTimeZone() const { return m_zone.GetStandardOffset(); }
    bool IsDaylightSavingObserved() const { return m_zone.ObservesDaylightSaving(); }

    // The 139-byte procedural record: bytes 0-1 flags, 28/33/38 decimal, date
    // and time separators (5 bytes each, NUL-terminated), 43 AM and 50 PM texts
    // (7 bytes each), 57-58 zone in minutes east, 59 daylight saving observed.
    void FillRecord(BYTE record[kRecordSize]) const;

private:
    DateOrder m_order = OrderMDY;
    std::string m_dateSeparator = "/";
    std::string m_timeSeparator = ":";
    std::string m_decimalSeparator = ".";
    bool m_clock24 = true;
    std::string m_am = "AM";
    std::string m_pm = "PM";
    QzTimeZone m_zone;
};

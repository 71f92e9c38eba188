/*
 * Reads a bound value into one timestamp structure and remembers which parts of it count. Read
 * must come first: it sets the kind and the structure that the text and date holder methods then
 * use. The kind can change from timestamp to time while reading, so later steps go by the stored
 * kind, not by the SQL type.
 */
#include "ColumnDate.h"

#include "ConvertDateText.h"
#include "ConvertFieldValue.h"

namespace {

bool Converted(long result) {
    // Truncation counts as read, since the parts asked for have arrived and a fraction of a second
    // would be dropped anyway.
    return result == VX_CONVERT_OK || result == VX_CONVERT_TRUNCATED;
}

} // namespace

bool CColumnDate::KindOf(short sqlType, Kind& kind) {
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        kind = Date;
        return true;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        kind = Time;
        return true;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        kind = Timestamp;
        return true;
    default:
        return false;
    }
}

bool CColumnDate::Read(const void* data, short cType, long length, short sqlType,
                       bool takesTimeAlone) {
    if (!KindOf(sqlType, m_kind)) {
        return false;
    }
    m_stamp = TIMESTAMP_STRUCT{};
    bool read = false;
    if (m_kind == Timestamp) {
        read = Converted(
            ConvertFieldValue(data, cType, length, &m_stamp, SQL_C_TIMESTAMP, sizeof m_stamp));
        // For 14:30:00 in a time control the timestamp conversion fails, the kind becomes Time,
        // and the time block below reads the value. Without the flag the kind stays Timestamp and
        // the value is refused.
        if (!read && takesTimeAlone) {
            m_kind = Time;
        }
    } else if (m_kind == Date) {
        DATE_STRUCT date{};
        read = Converted(ConvertFieldValue(data, cType, length, &date, SQL_C_DATE, sizeof date));
        m_stamp.year = date.year;
        m_stamp.month = date.month;
        m_stamp.day = date.day;
    }
    if (m_kind == Time && !read) {
        TIME_STRUCT time{};
        read = Converted(ConvertFieldValue(data, cType, length, &time, SQL_C_TIME, sizeof time));
        m_stamp.hour = time.hour;
        m_stamp.minute = time.minute;
        m_stamp.second = time.second;
    }
    m_stamp.fraction = 0;
    if (!read) {
        return false;
    }
    // A time alone leaves the year at 0, so the year range is checked for the other two kinds
    // only.
    return m_kind == Time || (m_stamp.year >= 1 && m_stamp.year <= 9999);
}

const char* CColumnDate::RefusalText() const {
    switch (m_kind) {
    case Date:
        return "the value is not a date";
    case Time:
        return "the value is not a time";
    default:
        return "the value is not a timestamp";
    }
}

QzDatetime CColumnDate::ToDatetime() const {
    QzDatetime value;
    if (m_kind != Time) {
        value.SetDate(m_stamp.month, m_stamp.day, m_stamp.year);
    }
    if (m_kind != Date) {
        value.SetTime(m_stamp.hour, m_stamp.minute, m_stamp.second, 0);
    }
    return value;
}

CString CColumnDate::LocalText() const {
    CString date;
    date.Format("%04d-%02u-%02u", m_stamp.year, unsigned{m_stamp.month}, unsigned{m_stamp.day});
    CString time;
    time.Format("%02u:%02u:%02u", unsigned{m_stamp.hour}, unsigned{m_stamp.minute},
                unsigned{m_stamp.second});
    const CString text = m_kind == Date ? date : m_kind == Time ? time : date + " " + time;
    const WORD kind = m_kind == Date ? SQL_DATE : m_kind == Time ? SQL_TIME : SQL_TIMESTAMP;
    return ConvertDateTextToLocalFormat(text, kind);
}

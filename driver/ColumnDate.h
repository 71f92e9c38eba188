#pragma once

#include "OdbcTypes.h"
#include "QzDatetime.h"
#include "String.h"

// One date, time or timestamp value of a statement column, read from any C
// type the framework binds for it (text, or a date, time or timestamp
// structure) and written out as the place's date holder or as the text the
// client reads back as the same moment. The SQL type says which kind the
// value is: 9 and 91 a date, 10 and 92 a time, 11 and 93 a timestamp.
// Fractions of a second are not kept.
class CColumnDate {
public:
    enum Kind { Date, Time, Timestamp };

    // The kind an SQL type names; false for the other types.
    static bool KindOf(short sqlType, Kind& kind);

    // Reads the value as the kind its SQL type names; a timestamp column
    // that `takesTimeAlone` (a time control) also takes a time without date.
    // A timestamp given for a date keeps its date, one given for a time its
    // time. False for a value that is none of them, or a date outside the
    // years 1 to 9999.
    bool Read(const void* data, short cType, long length, short sqlType, bool takesTimeAlone);

    Kind GetKind() const { return m_kind; }
    // Why Read refused: "the value is not a date", "... a time" or "... a
    // timestamp", by the kind the column asked for.
    const char* RefusalText() const;
    // The value as the client keeps it: date only, time only, or both.
    QzDatetime ToDatetime() const;
    // "YYYY-MM-DD", "hh:mm:ss" or both, in the client's order and
    // separators.
    CString LocalText() const;

private:
    Kind m_kind = Timestamp;
    TIMESTAMP_STRUCT m_stamp{};
};

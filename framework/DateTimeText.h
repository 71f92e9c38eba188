#pragma once

#include <string_view>

#include "OdbcTypes.h"

// The framework's date and time texts, read strictly: "YYYY-MM-DD",
// "hh:mm:ss" and "YYYY-MM-DD hh:mm:ss[.f]" (1 to 9 fraction digits). Shared by
// the value conversion and the WHERE parser's {d}, {t} and {ts} literals.
enum class VXDateTimeForm { Date, Time, Timestamp };

// True when `text` is exactly of `form` with every part in range (years 1 to
// 9999, real calendar days); the parts go into `value` (others 0).
bool ReadDateTimeText(std::string_view text, VXDateTimeForm form, TIMESTAMP_STRUCT& value);

bool IsValidCalendarDate(int year, int month, int day);
bool IsValidClockTime(int hour, int minute, int second);

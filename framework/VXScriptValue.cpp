/*
 * Narrows a script's numeric result to an int, prints a date by its form, and compares two values
 * by kind first and then by the payload which that kind uses. A leftover payload of another kind
 * therefore does not make two values differ. The three functions keep no state and do not call one
 * another.
 */
#include "VXScriptValue.h"

#include <climits>
#include <cmath>
#include <cstdio>

int ScriptResultOfNumber(double number) {
    if (std::isnan(number) || number == 0) {
        return 0;
    }
    // The range test comes before the cast, because converting a double outside the int range is
    // undefined. 3.0 gives 3, while 2.5 and 3e9 both fall through to 1.
    if (number >= INT_MIN && number <= INT_MAX && std::trunc(number) == number) {
        return static_cast<int>(number);
    }
    return 1;
}

std::string FormatScriptDate(const tagVXScriptValue& value) {
    const TIMESTAMP_STRUCT& d = value.date;
    char text[48];
    switch (value.dateForm) {
    case tagVXScriptValue::DateOnly:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        break;
    case tagVXScriptValue::TimeOnly:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", d.hour, d.minute, d.second);
        break;
    default:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second);
        // The fraction counts nanoseconds: 120000000 gives ".120", while 999999 is below one
        // millisecond and adds no suffix.
        if (d.fraction / 1000000 != 0) {
            char milliseconds[8];
            std::snprintf(milliseconds, sizeof milliseconds, ".%03u",
                          static_cast<unsigned>(d.fraction / 1000000 % 1000));
            return std::string(text) + milliseconds;
        }
        break;
    }
    return text;
}

bool SameScriptValue(const tagVXScriptValue& a, const tagVXScriptValue& b) {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case tagVXScriptValue::Boolean:
        return a.boolean == b.boolean;
    case tagVXScriptValue::Integer:
        return a.integer == b.integer;
    case tagVXScriptValue::Number:
        // NaN is not equal to itself, so without the second test an untouched NaN would count as
        // changed.
        return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    case tagVXScriptValue::Date:
        return a.dateForm == b.dateForm && a.date.year == b.date.year &&
               a.date.month == b.date.month && a.date.day == b.date.day &&
               a.date.hour == b.date.hour && a.date.minute == b.date.minute &&
               a.date.second == b.date.second && a.date.fraction == b.date.fraction;
    case tagVXScriptValue::Text:
        return a.text == b.text;
    default:
        return true;
    }
}

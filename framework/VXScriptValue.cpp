/*
 * Reduces a script's numeric result to an int, and writes a date value as text in the form its
 * dateForm selects.
 */
#include "VXScriptValue.h"

#include <climits>
#include <cmath>
#include <cstdio>

int ScriptResultOfNumber(double number) {
    if (std::isnan(number) || number == 0) {
        return 0;
    }
    // The range test guards the cast, since converting an out-of-range double to int is undefined.
    // So 3.0 gives 3, while 0.5 and 3e9 give 1.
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
        break;
    }
    return text;
}

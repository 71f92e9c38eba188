#pragma once

#include "OdbcTypes.h"

#include <cstdint>
#include <string>

// One value crossing between a record and a script, in neither language's
// own terms. Engines read it when a variable is set and fill it when one is
// read back; CVXScript converts it to and from the descriptor's C type.
struct tagVXScriptValue {
    enum Kind { Missing, Empty, Null, Boolean, Integer, Number, Date, Text };
    enum DateForm { DateOnly, TimeOnly, Timestamp };

    Kind kind{Missing};
    bool boolean{false};
    std::int64_t integer{0};
    double number{0};
    TIMESTAMP_STRUCT date{};
    DateForm dateForm{Timestamp};
    // The value as text: the text itself for Text, and when an engine reads
    // a variable back, the language's own text form of any other kind.
    std::string text;
};

// The expression result of both languages: a whole number in the int range
// as itself, any other non-zero number 1, zero and NaN 0.
int ScriptResultOfNumber(double number);

// The canonical text of a date value by its form: "YYYY-MM-DD", "hh:mm:ss"
// or "YYYY-MM-DD hh:mm:ss", the last with ".mmm" when the value has
// milliseconds (the precision both languages keep).
std::string FormatScriptDate(const tagVXScriptValue& value);

// True when both are the same value: same kind and, by the kind, the same
// payload. A variable that reads back as it was set was not changed.
bool SameScriptValue(const tagVXScriptValue& a, const tagVXScriptValue& b);

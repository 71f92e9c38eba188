/*
 * Creates script values, converts them between kinds, and reads and writes numbers and dates as
 * text. Booleans, numbers and dates share m_number, while texts and arrays have members of their
 * own. A date is a count of days from 1899-12-30 whose fraction is the time of day. The
 * conversions throw a Runtime error for Null, for unsuitable kinds or texts and for results out of
 * range, while the two parsers only return false, so that callers can try another reading.
 */
#include "VBValue.h"

#include "VBError.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Being [[noreturn]], this and NullUse may end a switch case without a break; control does not
// fall into the next case.
[[noreturn]] void Mismatch() {
    throw CVBError(CVBError::Runtime, "Type mismatch");
}

[[noreturn]] void NullUse() {
    throw CVBError(CVBError::Runtime, "Invalid use of Null");
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long DaysFromCivil(long y, long m, long d) {
    // Counts years from March, so that a leap day is the last day of its year. For 1970-01-01, y
    // becomes 1969, the era is 4, doe is 135080, and 584388 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, where C++ would
    // round towards zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, using the same years that begin in March.
void CivilFromDays(long z, int& year, int& month, int& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 is March, 9 is December and 10 is January. January and
    // February belong to the next calendar year, hence the added 1 below.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day 0 of script dates. It comes to -25569, so 1970-01-01 is date 25569.
const long kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table; DateFromParts tests it before calling.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads 1 to `most` digits at `at`.
bool Digits(const std::string& text, std::size_t& at, int most, int& value) {
    // The limit on digits also keeps `value` from overflowing. Further digits stay unread, and
    // callers that need an exact count compare `at` with its start.
    std::size_t start = at;
    value = 0;
    while (at < text.size() && at - start < static_cast<std::size_t>(most) &&
           std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start;
}

void Blanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
}

// Reads YYYY-M-D or M/D/YYYY, checking the form but not the ranges. On failure `at` is put back so
// that a time can be tried from the same place. The parts are written only after a '-' or '/',
// which no time has there, so ParseDate's defaults survive for a time alone.
bool ReadDatePart(const std::string& text, std::size_t& at, int& y, int& m, int& d) {
    std::size_t start = at;
    int first = 0;
    if (!Digits(text, at, 4, first) || at >= text.size()) {
        at = start;
        return false;
    }
    if (text[at] == '-' && at - start == 4) {
        ++at;
        y = first;
        if (!Digits(text, at, 2, m) || at >= text.size() || text[at] != '-') {
            at = start;
            return false;
        }
        ++at;
        if (!Digits(text, at, 2, d)) {
            at = start;
            return false;
        }
        return true;
    }
    if (text[at] == '/' && at - start <= 2) {
        ++at;
        m = first;
        if (!Digits(text, at, 2, d) || at >= text.size() || text[at] != '/') {
            at = start;
            return false;
        }
        ++at;
        std::size_t yearStart = at;
        if (!Digits(text, at, 4, y) || at - yearStart != 4) {
            at = start;
            return false;
        }
        return true;
    }
    at = start;
    return false;
}

// Reads h:mm or h:mm:ss with an optional AM or PM, and puts `at` back on failure. An hour above 23
// passes here and is refused by DateFromParts.
bool ReadTimePart(const std::string& text, std::size_t& at, int& h, int& mi, int& s) {
    std::size_t start = at;
    s = 0;
    if (!Digits(text, at, 2, h) || at >= text.size() || text[at] != ':') {
        at = start;
        return false;
    }
    ++at;
    std::size_t minuteStart = at;
    if (!Digits(text, at, 2, mi) || at - minuteStart != 2) {
        at = start;
        return false;
    }
    if (at < text.size() && text[at] == ':') {
        ++at;
        std::size_t secondStart = at;
        if (!Digits(text, at, 2, s) || at - secondStart != 2) {
            at = start;
            return false;
        }
    }
    std::size_t beforeMarker = at;
    Blanks(text, at);
    if (at + 1 < text.size() && (text[at + 1] == 'M' || text[at + 1] == 'm')) {
        char marker = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
        if (marker == 'A' || marker == 'P') {
            if (h < 1 || h > 12) {
                at = start;
                return false;
            }
            // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
            h = (h % 12) + (marker == 'P' ? 12 : 0);
            at += 2;
            return true;
        }
    }
    at = beforeMarker;
    return true;
}

} // namespace

CVBValue CVBValue::MakeBoolean(bool value) {
    CVBValue v;
    v.m_kind = Boolean;
    // True is stored as -1, so it takes part in arithmetic as -1.
    v.m_number = value ? -1 : 0;
    return v;
}

CVBValue CVBValue::MakeLong(std::int32_t value) {
    CVBValue v;
    v.m_kind = Long;
    v.m_number = value;
    return v;
}

CVBValue CVBValue::MakeDouble(double value) {
    CVBValue v;
    v.m_kind = Double;
    v.m_number = value;
    return v;
}

CVBValue CVBValue::MakeNumber(double value) {
    // The range is tested before the cast, which would be undefined for larger values. 3.0 becomes
    // a Long; 2.5, 2147483648, infinities and NaN stay Double.
    if (std::trunc(value) == value && value >= INT32_MIN && value <= INT32_MAX) {
        return MakeLong(static_cast<std::int32_t>(value));
    }
    return MakeDouble(value);
}

CVBValue CVBValue::MakeDate(double value) {
    // Written as a negation so that NaN is refused too. The limits are the day numbers of
    // 0100-01-01 and 10000-01-01, the latter excluded.
    if (!(value >= -657434.0 && value < 2958466.0)) {
        throw CVBError(CVBError::Runtime, "Overflow");
    }
    CVBValue v;
    v.m_kind = Date;
    v.m_number = value;
    return v;
}

CVBValue CVBValue::MakeString(std::string value) {
    CVBValue v;
    v.m_kind = String;
    v.m_text = std::move(value);
    return v;
}

CVBValue CVBValue::MakeNull() {
    CVBValue v;
    v.m_kind = Null;
    return v;
}

CVBValue CVBValue::MakeArray(std::vector<CVBValue> elements) {
    CVBValue v;
    v.m_kind = Array;
    v.m_elements = std::move(elements);
    return v;
}

bool CVBValue::IsNumeric() const {
    return m_kind == Boolean || m_kind == Long || m_kind == Double || m_kind == Date ||
           m_kind == Empty;
}

double CVBValue::ToDouble() const {
    switch (m_kind) {
    case Empty:
        return 0;
    case Null:
        NullUse();
    case Boolean:
    case Long:
    case Double:
    case Date:
        return m_number;
    case String: {
        double number = 0;
        if (!ParseNumber(m_text, number)) {
            Mismatch();
        }
        return number;
    }
    case Array:
        break;
    }
    Mismatch();
}

std::int32_t CVBValue::ToLong() const {
    return RoundToLong(ToDouble());
}

bool CVBValue::ToBoolean() const {
    switch (m_kind) {
    case Empty:
        return false;
    case Null:
        NullUse();
    case String: {
        std::string upper = m_text;
        for (char& ch : upper) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        if (upper == "TRUE") {
            return true;
        }
        if (upper == "FALSE") {
            return false;
        }
        // Other texts count by their numeric value: "0" is false, "2" is true and "abc" is a type
        // mismatch.
        return ToDouble() != 0;
    }
    case Array:
        Mismatch();
    default:
        return m_number != 0;
    }
}

std::string CVBValue::ToString() const {
    switch (m_kind) {
    case Empty:
        return "";
    case Null:
        NullUse();
    case Boolean:
        return m_number != 0 ? "True" : "False";
    case Long:
    case Double:
        return FormatDouble(m_number);
    case Date:
        return FormatDate(m_number);
    case String:
        return m_text;
    case Array:
        break;
    }
    Mismatch();
}

// Avoids copying a text. The result refers either to this value or to `scratch`, so it is valid
// only while that one lives unchanged.
const std::string& CVBValue::TextOf(std::string& scratch) const {
    if (m_kind == String) {
        return m_text;
    }
    scratch = ToString();
    return scratch;
}

double CVBValue::ToDate() const {
    double date = 0;
    switch (m_kind) {
    case Null:
        NullUse();
    case Array:
        Mismatch();
    case String:
        // The date forms are tried first, then a plain number taken as a day count, so "25569"
        // means 1970-01-01.
        if (!ParseDate(m_text, date) && !ParseNumber(m_text, date)) {
            Mismatch();
        }
        break;
    default:
        date = m_number;
        break;
    }
    // Goes through MakeDate only for its range check.
    return MakeDate(date).m_number;
}

// Counts nested arrays in full. A text counts as sizeof(CVBValue) plus its length, the same sum
// that tagVBRoom::CheckText tests beforehand.
std::size_t CVBValue::Footprint() const {
    std::size_t size = sizeof(CVBValue) + m_text.size();
    for (const CVBValue& element : m_elements) {
        size += element.Footprint();
    }
    return size;
}

// Checks the form itself before calling strtod, which would also accept "inf", "nan" and
// hexadecimal. "5." and ".5" pass, "." does not.
bool CVBValue::ParseNumber(const std::string& text, double& number) {
    std::size_t at = 0;
    Blanks(text, at);
    std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    bool digits = false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        ++at;
        digits = true;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t mark = at++;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        bool exponent = false;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            exponent = true;
        }
        if (!exponent) {
            // An E without digits is given back, so the end-of-text test below refuses "1E".
            at = mark;
        }
    }
    std::string body = text.substr(start, at - start);
    Blanks(text, at);
    if (at != text.size()) {
        return false;
    }
    number = std::strtod(body.c_str(), nullptr);
    // Too large a number, such as "1E999", becomes infinite in strtod and is refused here.
    return std::isfinite(number);
}

bool CVBValue::ParseDate(const std::string& text, double& date) {
    std::size_t at = 0;
    Blanks(text, at);
    // A time alone keeps this date, which is day 0, so its value is only the fraction.
    int y = 1899, m = 12, d = 30, h = 0, mi = 0, s = 0;
    bool hasDate = ReadDatePart(text, at, y, m, d);
    if (hasDate) {
        std::size_t beforeTime = at;
        Blanks(text, at);
        // The time must be set off from the date by a blank. If none is read, `at` goes back, and
        // whatever remains is refused below.
        if (at == beforeTime || !ReadTimePart(text, at, h, mi, s)) {
            at = beforeTime;
        }
    } else if (!ReadTimePart(text, at, h, mi, s)) {
        return false;
    }
    Blanks(text, at);
    if (at != text.size()) {
        return false;
    }
    bool valid = false;
    date = DateFromParts(y, m, d, h, mi, s, valid);
    return valid;
}

std::string CVBValue::FormatDouble(double value) {
    char text[64];
    // Whole numbers below 1e15 are written in plain digits, and a negative zero loses its sign.
    // Others get up to 15 significant digits: 0.1 + 0.2 shows as 0.3, and 1e15 as 1E+15.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return std::string(text) == "-0" ? "0" : text;
    }
    std::snprintf(text, sizeof text, "%.15G", value);
    return text;
}

std::string CVBValue::FormatDate(double date) {
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    PartsOfDate(date, y, m, d, h, mi, s);
    char text[48];
    bool hasTime = h != 0 || mi != 0 || s != 0;
    // Only a time on day 0 is written without its date; day 0 at midnight shows as 1899-12-30.
    if (std::trunc(date) == 0 && hasTime) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
    } else if (!hasTime) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
    }
    return text;
}

double CVBValue::DateFromParts(int year, int month, int day, int hour, int minute, int second,
                               bool& valid, int millisecond) {
    valid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
            day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
            minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
    if (!valid) {
        return 0;
    }
    double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
    double time =
        (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before day 0 the time is subtracted, because the fraction counts away from zero: 1899-12-29
    // 06:00 is -1.25, not -0.75.
    return days < 0 ? days - time : days + time;
}

// Rounds to whole seconds, or to milliseconds if the caller passes a place for them. The size of
// the fraction is the time of day, also for negative dates.
void CVBValue::PartsOfDate(double date, int& year, int& month, int& day, int& hour, int& minute,
                           int& second, int* millisecond) {
    const long long perSecond = millisecond != nullptr ? 1000 : 1;
    const long long perDay = 86400 * perSecond;
    double whole = std::trunc(date);
    long long ticks = std::llround(std::fabs(date - whole) * static_cast<double>(perDay));
    // Rounding can fill up the day: 1.999999 gives 86400 ticks, which become midnight of day 2.
    // Negative dates carry away from zero for the same reason.
    if (ticks >= perDay) {
        ticks -= perDay;
        whole += date < 0 ? -1 : 1;
    }
    const long long seconds = ticks / perSecond;
    CivilFromDays(static_cast<long>(whole) + kEpoch, year, month, day);
    hour = static_cast<int>(seconds / 3600);
    minute = static_cast<int>(seconds / 60 % 60);
    second = static_cast<int>(seconds % 60);
    if (millisecond != nullptr) {
        *millisecond = static_cast<int>(ticks % perSecond);
    }
}

std::int32_t CVBValue::RoundToLong(double value) {
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    // The range is tested after rounding, so 2147483647.4 fits while 2147483647.5 overflows; NaN
    // fails the test as well.
    double rounded = std::nearbyint(value);
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) {
        throw CVBError(CVBError::Runtime, "Overflow");
    }
    return static_cast<std::int32_t>(rounded);
}

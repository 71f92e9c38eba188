/*
 * Reads date and time texts strictly, from left to right. ReadDateTimeText picks the parts a form
 * needs, and the Take functions share the position `at`, each continuing where the one before
 * stopped. A text counts only when the parts match and `at` ends exactly at its end, so blanks or
 * extra characters around it make it fail.
 */
#include "DateTimeText.h"

#include <cstdint>

namespace {

// Needs exactly `count` digits, so "7" is no two-digit month. `at` moves only on success, while
// `value` may already hold part of the number on failure.
bool TakeDigits(std::string_view text, size_t& at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        char ch = text[at + i];
        if (ch < '0' || ch > '9') {
            return false;
        }
        value = value * 10 + (ch - '0');
    }
    at += count;
    return true;
}

bool TakeChar(std::string_view text, size_t& at, char expected) {
    if (at < text.size() && text[at] == expected) {
        ++at;
        return true;
    }
    return false;
}

bool TakeDate(std::string_view text, size_t& at, TIMESTAMP_STRUCT& value) {
    int year = 0;
    int month = 0;
    int day = 0;
    // The parts go into `value` only after the calendar check, so a date such as 2023-02-30 leaves
    // it unchanged. The check also keeps the year within 1 to 9999, which fits the 16-bit field.
    if (!TakeDigits(text, at, 4, year) || !TakeChar(text, at, '-') ||
        !TakeDigits(text, at, 2, month) || !TakeChar(text, at, '-') ||
        !TakeDigits(text, at, 2, day) || !IsValidCalendarDate(year, month, day)) {
        return false;
    }
    value.year = static_cast<int16_t>(year);
    value.month = static_cast<uint16_t>(month);
    value.day = static_cast<uint16_t>(day);
    return true;
}

bool TakeTime(std::string_view text, size_t& at, TIMESTAMP_STRUCT& value) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!TakeDigits(text, at, 2, hour) || !TakeChar(text, at, ':') ||
        !TakeDigits(text, at, 2, minute) || !TakeChar(text, at, ':') ||
        !TakeDigits(text, at, 2, second) || !IsValidClockTime(hour, minute, second)) {
        return false;
    }
    value.hour = static_cast<uint16_t>(hour);
    value.minute = static_cast<uint16_t>(minute);
    value.second = static_cast<uint16_t>(second);
    return true;
}

// ".f" with 1 to 9 digits, as nanoseconds.
bool TakeFraction(std::string_view text, size_t& at, TIMESTAMP_STRUCT& value) {
    if (!TakeChar(text, at, '.')) {
        return false;
    }
    uint32_t fraction = 0;
    size_t digits = 0;
    // Reads up to ten digits so that a tenth one is noticed and refused below. Ten digits can wrap
    // the 32-bit number, but that result is discarded; nine digits always fit.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10) {
        fraction = fraction * 10 + static_cast<uint32_t>(text[at] - '0');
        ++digits;
        ++at;
    }
    if (digits == 0 || digits > 9) {
        return false;
    }
    // Scales to nanoseconds by filling up to nine digits: ".25" gives 25 with two digits, and
    // seven multiplications by ten make it 250000000.
    for (; digits < 9; ++digits) {
        fraction *= 10;
    }
    value.fraction = fraction;
    return true;
}

} // namespace

bool IsValidCalendarDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    // Gregorian leap years: 2000 is one because 400 divides it, 1900 is not, so February 29 passes
    // only for the first.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidClockTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

bool ReadDateTimeText(std::string_view text, VXDateTimeForm form, TIMESTAMP_STRUCT& value) {
    // Clears all parts first, so those the form lacks stay 0. On failure `value` can still hold a
    // part already read, such as the date before a bad time.
    value = TIMESTAMP_STRUCT{};
    size_t at = 0;
    switch (form) {
    case VXDateTimeForm::Date:
        return TakeDate(text, at, value) && at == text.size();
    case VXDateTimeForm::Time:
        return TakeTime(text, at, value) && at == text.size();
    case VXDateTimeForm::Timestamp:
        if (!TakeDate(text, at, value) || !TakeChar(text, at, ' ') || !TakeTime(text, at, value)) {
            return false;
        }
        // The fraction is optional, but a lone "." after the seconds fails because TakeFraction
        // wants at least one digit.
        return at == text.size() || (TakeFraction(text, at, value) && at == text.size());
    }
    return false;
}

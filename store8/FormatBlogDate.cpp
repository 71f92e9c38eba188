/*
 * Reads a date in the blog form or an ISO form and rewrites it in the one blog form. Each reader
 * checks the fixed separator positions, takes the numbers through Digits into a Moment and rejects
 * what is out of range; FormatBlogDate tries the blog form first and writes `formatted` only once
 * a reader has accepted the text.
 */
#include "FormatBlogDate.h"

#include <cctype>
#include <string>

namespace {

// The value of `count` decimal digits at `at`, or -1 when any is no digit.
int Digits(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// False when nothing is left from `at` on, so a time ending in a bare "." is refused.
bool AllDigits(const std::string& text, std::size_t at) {
    for (std::size_t i = at; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return at < text.size();
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The lower bounds also catch the -1 that Digits returns for a part that is not numeric, so the
// readers need no test of their own. February has 29 days in 2024 and 2000 but 28 in 1900.
bool IsDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const int days = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    return day <= days;
}

struct Moment {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0; // 0 to 23
    int minute = 0;
};

// "MM/DD/YYYY hh:mm AM|PM", the hour 00 to 12.
bool ReadBlogForm(const std::string& text, Moment& moment) {
    if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ' ' || text[18] != 'M') {
        return false;
    }
    const char half = text[17];
    moment.month = Digits(text, 0, 2);
    moment.day = Digits(text, 3, 2);
    moment.year = Digits(text, 6, 4);
    const int hour = Digits(text, 11, 2);
    moment.minute = Digits(text, 14, 2);
    if ((half != 'A' && half != 'P') || hour < 0 || hour > 12 || moment.minute < 0 ||
        moment.minute > 59 || !IsDate(moment.year, moment.month, moment.day)) {
        return false;
    }
    // The remainder folds 12 to 0 before the half day is added: 12:30 AM gives 0, 12:30 PM gives
    // 12 and 01:30 PM gives 13.
    moment.hour = hour % 12 + (half == 'P' ? 12 : 0);
    return true;
}

// "YYYY-MM-DD" with an optional " hh:mm[:ss[.f...]]" ("T" for the blank).
bool ReadIsoForm(const std::string& text, Moment& moment) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    moment.year = Digits(text, 0, 4);
    moment.month = Digits(text, 5, 2);
    moment.day = Digits(text, 8, 2);
    if (!IsDate(moment.year, moment.month, moment.day)) {
        return false;
    }
    // A date alone leaves hour and minute at 0 and comes out as "00:00 AM". ReadBlogForm cannot
    // have changed them, since it refuses any text that is not 19 long before it stores a part.
    if (text.size() == 10) {
        return true;
    }
    if ((text[10] != ' ' && text[10] != 'T') || text.size() < 16 || text[13] != ':') {
        return false;
    }
    moment.hour = Digits(text, 11, 2);
    moment.minute = Digits(text, 14, 2);
    if (moment.hour < 0 || moment.hour > 23 || moment.minute < 0 || moment.minute > 59) {
        return false;
    }
    if (text.size() == 16) {
        return true;
    }
    // Seconds are checked though they are not kept. A text that stops after the second ":" or
    // after one digit gives -1 here and is refused.
    const int second = Digits(text, 17, 2);
    if (text[16] != ':' || second < 0 || second > 59) {
        return false;
    }
    if (text.size() == 19) {
        return true;
    }
    // Getting here takes two valid second digits and a length other than 19, so there are at least
    // 20 characters and index 19 exists.
    return text[19] == '.' && AllDigits(text, 20);
}

} // namespace

int FormatBlogDate(const CString& text, CString& formatted) {
    const std::string value = static_cast<const char*>(text);
    if (value.empty()) {
        formatted = "";
        return 1;
    }
    Moment moment;
    if (!ReadBlogForm(value, moment) && !ReadIsoForm(value, moment)) {
        return 0;
    }
    // Noon and midnight stay "00:xx PM" and "00:xx AM": the place server
    // parses the hour as written here, so the usual "12" would move them.
    formatted.Format("%02d/%02d/%04d %02d:%02d %s", moment.month, moment.day, moment.year,
                     moment.hour % 12, moment.minute, moment.hour >= 12 ? "PM" : "AM");
    return 1;
}

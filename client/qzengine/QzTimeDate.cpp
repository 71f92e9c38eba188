/*
 * Packs a QzTimeDate into a fixed little-endian layout and back, and converts between Gregorian
 * dates and day numbers counted from 1970-01-01. ToBytes writes the fields unchecked, while
 * FromBytes rejects values out of range. The calendar functions keep no state.
 */
#include "QzTimeDate.h"

namespace {

void PutLE(BYTE* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

std::uint32_t GetLE(const BYTE* in, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return value;
}

// Days from 0001-01-01 to 9999-12-31: the range the text forms can show.
constexpr std::int32_t kMinDay = -719162;
constexpr std::int32_t kMaxDay = 2932896;

} // namespace

void QzTimeDate::ToBytes(BYTE out[kSize]) const {
    PutLE(out, static_cast<std::uint32_t>(Day), 4);
    PutLE(out + 4, static_cast<std::uint32_t>(Hundredths), 4);
    PutLE(out + 8, static_cast<std::uint16_t>(Zone), 2);
    out[10] = Dst;
    out[11] = Reserved;
}

bool QzTimeDate::FromBytes(const BYTE* in, std::size_t length, QzTimeDate& out) {
    if (in == nullptr || length < kSize) {
        return false;
    }
    QzTimeDate value;
    value.Day = static_cast<std::int32_t>(GetLE(in, 4));
    value.Hundredths = static_cast<std::int32_t>(GetLE(in + 4, 4));
    // The 16-bit cast restores the sign: zone -60 is stored as C4 FF, read as 65476, and becomes
    // -60 again.
    value.Zone = static_cast<std::int16_t>(GetLE(in + 8, 2));
    value.Dst = in[10];
    value.Reserved = in[11];
    if (value.HasDate() && (value.Day < kMinDay || value.Day > kMaxDay)) {
        return false;
    }
    if (value.HasTime() && (value.Hundredths < 0 || value.Hundredths >= kHundredthsPerDay)) {
        return false;
    }
    if (value.Zone < -24 * 60 || value.Zone > 24 * 60 || value.Dst > 1) {
        return false;
    }
    // Assigned only after every check, so a failed read leaves `out` untouched.
    out = value;
    return true;
}

// Reserved is not compared, so equal values can still differ in their bytes.
bool QzTimeDate::operator==(const QzTimeDate& other) const {
    return Day == other.Day && Hundredths == other.Hundredths && Zone == other.Zone &&
           Dst == other.Dst;
}

std::int32_t QzDaysFromCivil(int year, int month, int day) {
    // Years start in March here, which puts the leap day last: 1970-01-01 counts as day 306 of
    // year 1969.
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void QzCivilFromDays(std::int32_t days, int& year, int& month, int& day) {
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int doe = days - era * 146097;
    // The divisions take out leap days first; without the last one, day 146096 of an era would
    // give year 400 instead of 399.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

int QzDaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A month outside 1 to 12 has 0 days, so no day passes.
bool QzIsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && day >= 1 && day <= QzDaysInMonth(year, month);
}

int QzWeekday(std::int32_t days) {
    // 1970-01-01 was a Thursday.
    int weekday = static_cast<int>((static_cast<std::int64_t>(days) + 4) % 7);
    // 0 is Sunday. The remainder can be negative: day -5 gives -1, which becomes 6, Saturday.
    return weekday < 0 ? weekday + 7 : weekday;
}

/*
 * Compares GetSystemTime and GetLocalTime with the C library clock and with each other in several
 * time zones. Both results are turned into seconds by the same UTC conversion, so their difference
 * is the zone's offset. A separate test checks that the milliseconds advance.
 */
#include "SystemTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>

namespace {

// timegm ignores the time zone, so a local time gives a count shifted by the offset. March 2024
// becomes tm_year 124 and tm_mon 2; the milliseconds are dropped.
std::time_t Seconds(const SYSTEMTIME& time) {
    std::tm fields{};
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_hour = time.wHour;
    fields.tm_min = time.wMinute;
    fields.tm_sec = time.wSecond;
    return timegm(&fields);
}

void ExpectSane(const SYSTEMTIME& time) {
    EXPECT_GE(time.wYear, 2024);
    EXPECT_GE(time.wMonth, 1);
    EXPECT_LE(time.wMonth, 12);
    EXPECT_GE(time.wDay, 1);
    EXPECT_LE(time.wDay, 31);
    EXPECT_LE(time.wDayOfWeek, 6);
    EXPECT_LE(time.wHour, 23);
    EXPECT_LE(time.wMinute, 59);
    // 60 leaves room for a leap second.
    EXPECT_LE(time.wSecond, 60);
    EXPECT_LE(time.wMilliseconds, 999);
}

struct ZoneCase {
    const char* zone;
    long offsetSeconds; // local minus UTC
};

// Test names carry the case; the printed parameter does too.
void PrintTo(const ZoneCase& testCase, std::ostream* out) {
    *out << testCase.zone;
}

class SystemTimeTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(SystemTimeTest, LocalTimeIsUtcShiftedByTheZone) {
    setenv("TZ", GetParam().zone, 1);
    // The C library takes up a changed TZ for certain once tzset has run.
    tzset();
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    std::time_t before = std::time(nullptr);
    GetSystemTime(&utc);
    GetLocalTime(&local);
    std::time_t after = std::time(nullptr);
    ExpectSane(utc);
    ExpectSane(local);
    EXPECT_GE(Seconds(utc), before);
    // time() reads a coarse clock that may still show the previous second.
    EXPECT_LE(Seconds(utc), after + 1);
    // The two clocks are read one after the other and cut to whole seconds, so the difference may
    // be slightly off the exact offset.
    EXPECT_NEAR(static_cast<double>(Seconds(local) - Seconds(utc)),
                static_cast<double>(GetParam().offsetSeconds), 2.0);
    // The day of the week agrees with the date.
    std::tm fields{};
    std::time_t localSeconds = Seconds(local);
    gmtime_r(&localSeconds, &fields);
    EXPECT_EQ(local.wDayOfWeek, fields.tm_wday);
    unsetenv("TZ");
    tzset();
}

// POSIX zone strings count westward: "EST+5" is five hours behind UTC, or -18000 seconds, and
// "IST-5:30" is 19800 ahead. Tests are named by index because these strings contain characters a
// test name may not have.
INSTANTIATE_TEST_SUITE_P(Zones, SystemTimeTest,
                         ::testing::Values(ZoneCase{"UTC0", 0}, ZoneCase{"EST+5", -5 * 3600},
                                           ZoneCase{"IST-5:30", 5 * 3600 + 1800}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(SystemTimeMilliseconds, MillisecondsMove) {
    SYSTEMTIME first{};
    GetSystemTime(&first);
    SYSTEMTIME later = first;
    // Stops at the first change; 1000 pauses of 0.3 ms allow about 0.3 seconds.
    for (int i = 0; i < 1000 && later.wMilliseconds == first.wMilliseconds; ++i) {
        struct timespec pause {
            0, 300000
        };
        nanosleep(&pause, nullptr);
        GetSystemTime(&later);
    }
    EXPECT_NE(later.wMilliseconds, first.wMilliseconds);
    GetLocalTime(nullptr); // ignored, no crash
}

} // namespace

/*
 * Checks QzDatetime from outside: text in and out under several settings, setting and reading
 * parts, zone changes, calendar and clock arithmetic, and comparison. The tests share the fixture,
 * which makes a Central European rule the client's zone beforehand and puts the earlier settings
 * back afterwards. Two kinds of input meet in a check: the current settings supply the zone for a
 * wall clock, while the text layout is passed explicitly to SetText and GetText. Tests that use
 * names such as "Europe/Berlin" read the system's zone files, so those must be installed. The
 * clock and the throw switch are global too, and the tests that change them put them back
 * themselves.
 */
#include <gtest/gtest.h>

#include "AwkwardValues.h"
#include "QzClock.h"
#include "QzDatetime.h"
#include "QzStatusException.h"

namespace {

// Sets the client's zone and settings for one test and restores them after.
class DatetimeTest : public ::testing::Test {
protected:
    // The copy must be taken before UseZone replaces the current settings, or TearDown would
    // restore the test zone. The rule is a POSIX text, so the default zone needs no zone file.
    void SetUp() override {
        m_saved = QzInternational::Current();
        UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    }
    // GoogleTest runs this even when an ASSERT has ended the test body early, so a zone set by
    // UseZone does not leak into the next test.
    void TearDown() override { QzInternational::SetCurrent(m_saved); }

    // A TZ setting: a zone name or a POSIX rule.
    void UseZone(const char* setting) {
        // Starts from a copy of the current settings so that the zone alone changes and the date
        // order and separators stay.
        QzInternational settings = QzInternational::Current();
        QzTimeZone zone;
        // An ASSERT leaves just this helper. If the setting cannot be read, the failure is
        // recorded, the current settings stay as they were and the calling test carries on in the
        // previous zone.
        ASSERT_EQ(QzTimeZone::FromSetting(setting, zone), 0u) << setting;
        settings.SetZone(zone);
        QzInternational::SetCurrent(settings);
    }

    // Builds settings for reading or writing text without making them current. They start from the
    // current settings, so they also carry whichever zone is current at the time of the call. The
    // checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
    static QzInternational Settings(QzInternational::DateOrder order, const char* dateSeparator,
                                    const char* timeSeparator, const char* decimal) {
        QzInternational settings = QzInternational::Current();
        settings.SetDateOrder(order);
        EXPECT_EQ(settings.SetDateSeparator(dateSeparator), 0u);
        EXPECT_EQ(settings.SetTimeSeparator(timeSeparator), 0u);
        EXPECT_EQ(settings.SetDecimalSeparator(decimal), 0u);
        return settings;
    }

    QzInternational m_saved;
};

TEST_F(DatetimeTest, TextRoundTripsUnderEachOrder) {
    struct Case {
        QzInternational::DateOrder order;
        const char* dateSeparator;
        const char* timeSeparator;
        // The year-first row sets "/" as separator and still expects dashes, 2008-03-15: that
        // order is written in ISO form here. The last row shows that separators may be longer than
        // one character.
        const char* expected;
    } cases[] = {
        {QzInternational::OrderMDY, "/", ":", "03/15/2008 14:30:45"},
        {QzInternational::OrderDMY, ".", ":", "15.03.2008 14:30:45"},
        {QzInternational::OrderDMY, "/", ".", "15/03/2008 14.30.45"},
        {QzInternational::OrderYMD, "/", ":", "2008-03-15 14:30:45"},
        {QzInternational::OrderMDY, "--", "::", "03--15--2008 14::30::45"},
    };
    for (const Case& c : cases) {
        QzInternational settings = Settings(c.order, c.dateSeparator, c.timeSeparator, ",");
        QzDatetime value;
        ASSERT_EQ(value.SetDate(3, 15, 2008), 0u);
        ASSERT_EQ(value.SetTime(14, 30, 45, 0), 0u);
        EXPECT_EQ(value.GetText(settings), c.expected);
        QzDatetime back;
        // The written text is read back under the same settings; the same digits under another
        // order or separator could be another date or be refused.
        ASSERT_EQ(back.SetText(c.expected, settings), 0u) << c.expected;
        EXPECT_EQ(back.Compare(value), 0) << c.expected;
        EXPECT_EQ(back.GetText(settings), c.expected);
    }
}

// The decimal separator here is ",", so the comma that ends the first text introduces an empty
// fraction, and ",123" is a fraction that the shown text leaves out. With a marker, 12 am is hour
// 0 and 02:05 PM is 14:05. Missing seconds read as 0.
TEST_F(DatetimeTest, ParsesTheFormsTheSystemWrites) {
    struct Case {
        const char* text;
        bool date;
        bool time;
        const char* shown;
    } cases[] = {
        {"15.03.2008 14:30:45,", true, true, "15.03.2008 14:30:45"},    // trailing separator
        {"15.03.2008 14:30:45,123", true, true, "15.03.2008 14:30:45"}, // 3 fraction digits
        {"15.03.2008", true, false, "15.03.2008"},
        {"14:30:45", false, true, "14:30:45"},
        {"14:30", false, true, "14:30:00"},
        {"  15.03.2008   02:05 PM ", true, true, "15.03.2008 14:05:00"},
        {"15.03.2008 12:00 am", true, true, "15.03.2008 00:00:00"},
    };
    QzInternational settings = Settings(QzInternational::OrderDMY, ".", ":", ",");
    for (const Case& c : cases) {
        QzDatetime value;
        ASSERT_EQ(value.SetText(c.text, settings), 0u) << c.text;
        // A text with one part must leave the other absent, not zero: "14:30" has no date, and
        // GetText then writes the time alone.
        EXPECT_EQ(value.HasDate(), c.date) << c.text;
        EXPECT_EQ(value.HasTime(), c.time) << c.text;
        EXPECT_EQ(value.GetText(settings), c.shown) << c.text;
    }
}

// One or two digits up to 49 fall in 2000-2049, and 50 to 99 in 1950-1999: 49 gives 2049, 50 gives
// 1950. The number of digits decides, not the value, so "024" stays year 24 while "24" becomes
// 2024.
TEST_F(DatetimeTest, TwoDigitYearsFollowThePivot) {
    struct Case {
        QzInternational::DateOrder order;
        const char* separator;
        const char* text;
        const char* shown; // year-month-day
    } cases[] = {
        {QzInternational::OrderMDY, "/", "3/5/24", "2024-03-05"},
        {QzInternational::OrderMDY, "/", "03/05/00", "2000-03-05"},
        {QzInternational::OrderMDY, "/", "3/5/7", "2007-03-05"},
        {QzInternational::OrderMDY, "/", "3/5/49", "2049-03-05"},
        {QzInternational::OrderMDY, "/", "3/5/50", "1950-03-05"},
        {QzInternational::OrderMDY, "/", "3/5/99 10:00", "1999-03-05 10:00:00"},
        {QzInternational::OrderDMY, ".", "05.03.24", "2024-03-05"},
        {QzInternational::OrderYMD, "-", "24-03-05", "2024-03-05"},
        // Three or four digits are the year as written.
        {QzInternational::OrderMDY, "/", "3/5/024", "0024-03-05"},
        {QzInternational::OrderMDY, "/", "3/5/0099", "0099-03-05"},
        {QzInternational::OrderMDY, "/", "2/29/2024", "2024-02-29"},
    };
    // One fixed year-first layout for the results, so that the expected column shows the full
    // four-digit year whatever order the input was read in.
    const QzInternational shown = Settings(QzInternational::OrderYMD, "-", ":", ".");
    for (const Case& c : cases) {
        QzDatetime value;
        ASSERT_EQ(value.SetText(c.text, Settings(c.order, c.separator, ":", ".")), 0u) << c.text;
        EXPECT_EQ(value.GetText(shown), c.shown) << c.text;
    }
    QzDatetime leap;
    EXPECT_EQ(leap.SetText("2/29/23", Settings(QzInternational::OrderMDY, "/", ":", ".")),
              QZ_ERR_BAD_DATETIME)
        << "2023 has no February 29";
}

// The awkward dates and times read as documented (a two-digit year by the
// pivot, a wall time the zone skips moved forward) and the text written
// back reads as the same value.
TEST_F(DatetimeTest, AwkwardDateTimesReadAsDocumentedAndRoundTrip) {
    UseZone("Europe/Berlin");
    // In the second row 02:30 falls in the skipped hour. Read with the offset before the change,
    // 60 minutes, it is 01:30 UTC; shown with the 120 minutes then in effect it is 03:30.
    const std::pair<std::string, std::string> expected[] = {
        {"2008-03-15 14:30:00.25", "2008-03-15 14:30:00"},
        {"2024-03-31 02:30:00", "2024-03-31 03:30:00"},
        {"2008-03-15", "2008-03-15"},
        {"13:45:30", "13:45:30"},
        {"3/5/24", "2024-03-05"},
    };
    const QzInternational iso = Settings(QzInternational::OrderYMD, "-", ":", ".");
    const QzInternational us = Settings(QzInternational::OrderMDY, "/", ":", ".");
    // Counts the values checked, so that the test fails if a kind yields an empty list. A new
    // awkward value of these kinds needs a row in `expected` and a higher count at the end.
    int seen = 0;
    for (const char* kind : {"date", "datetime", "time"}) {
        for (const tvxtest::AwkwardValue& awkward : tvxtest::AwkwardValues(kind)) {
            const std::string* shown = nullptr;
            // The binding must be a reference: `shown` keeps the address of a string inside
            // `expected`, which outlives the loop. With a copy per round it would point to a
            // destroyed string.
            for (const auto& [text, result] : expected) {
                shown = text == awkward.value ? &result : shown;
            }
            ASSERT_NE(shown, nullptr) << "no expectation for " << awkward.value;
            QzDatetime value;
            // The slash form is month first and needs the other settings; the remaining texts are
            // year first with dashes or a time alone.
            const bool slashes = awkward.value.find('/') != std::string::npos;
            ASSERT_EQ(value.SetText(awkward.value.c_str(), slashes ? us : iso), 0u)
                << awkward.value << ": " << awkward.why;
            EXPECT_EQ(value.GetText(iso), *shown) << awkward.why;
            QzDatetime back;
            // The text written for a moved wall time is itself a time that exists, so 03:30 reads
            // back as 03:30 and is not moved a second time.
            ASSERT_EQ(back.SetText(value.GetText(iso).c_str(), iso), 0u) << awkward.value;
            EXPECT_EQ(back.GetText(iso), *shown) << awkward.value;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 5);
}

// The texts cover different reasons for refusal: empty or blank, days and months outside the
// calendar (29.02.2007 is no leap day), hours and minutes out of range, a fourth fraction digit,
// hour 13 with a PM marker, a separator other than the one set, and leftover text after a complete
// value.
TEST_F(DatetimeTest, RefusesTextsThatAreNoDateTime) {
    const char* cases[] = {"",
                           "   ",
                           "abc",
                           "32.03.2008",
                           "29.02.2007",
                           "15.13.2008",
                           "25:00",
                           "14:60",
                           "14:30:45,1234",
                           "15.03.2008 x",
                           "13:00 PM",
                           "15/03/2008",
                           "15.03.2008 14:30:45 extra",
                           "0.0.0"};
    QzInternational settings = Settings(QzInternational::OrderDMY, ".", ":", ",");
    for (const char* text : cases) {
        QzDatetime value;
        // A known value goes in first, so that a partial write by a refused SetText shows up. The
        // arguments are month, day, year: 1, 2, 2003 is written day first as 02.01.2003.
        ASSERT_EQ(value.SetDate(1, 2, 2003), 0u);
        EXPECT_EQ(value.SetText(text, settings), QZ_ERR_BAD_DATETIME) << text;
        EXPECT_EQ(value.GetText(settings), "02.01.2003") << "value changed by " << text;
    }
}

TEST_F(DatetimeTest, PartsAreKeptAndAbsentPartsAreAStatus) {
    QzDatetime value;
    EXPECT_TRUE(value.IsEmpty());
    // -1 is no month, so it reveals whether a failed GetDate writes to its outputs. Null pointers
    // stand for parts the caller does not want.
    int month = -1;
    EXPECT_EQ(value.GetDate(&month, nullptr, nullptr), QZ_ERR_EMPTY_OBJECT);
    EXPECT_EQ(month, -1);
    ASSERT_EQ(value.SetTime(13, 45, 30, 25), 0u);
    EXPECT_FALSE(value.HasDate());
    int h = 0, mi = 0, s = 0, hu = 0;
    ASSERT_EQ(value.GetTime(&h, &mi, &s, &hu), 0u);
    // Packs the four parts into one number to compare them at once: 13 * 1000000 + 45 * 10000 + 30
    // * 100 + 25 = 13453025.
    EXPECT_EQ(h * 1000000 + mi * 10000 + s * 100 + hu, 13453025);
    ASSERT_EQ(value.SetDate(2, 29, 2004), 0u);
    int d = 0, y = 0;
    ASSERT_EQ(value.GetDate(&month, &d, &y), 0u);
    EXPECT_EQ(month * 1000000 + d * 10000 + y, 2292004);
    // Setting the date must leave the time set earlier as it was, hundredths included.
    ASSERT_EQ(value.GetTime(&h, &mi, &s, &hu), 0u);
    EXPECT_EQ(h * 1000000 + mi * 10000 + s * 100 + hu, 13453025);

    struct Bad {
        // Month, day and year. The rows sit just outside the limits: months 0 and 13, February 30
        // in a leap year, years 0 and 10000.
        int a, b, c;
    } badDates[] = {{0, 1, 2000}, {13, 1, 2000}, {2, 30, 2000}, {1, 1, 0}, {1, 1, 10000}};
    for (const Bad& bad : badDates) {
        EXPECT_EQ(value.SetDate(bad.a, bad.b, bad.c), QZ_ERR_INVALID_ARG);
    }
    EXPECT_EQ(value.SetTime(24, 0, 0, 0), QZ_ERR_INVALID_ARG);
    EXPECT_EQ(value.SetTime(0, 0, 0, 100), QZ_ERR_INVALID_ARG);
    ASSERT_EQ(value.GetDate(&month, &d, &y), 0u);
    EXPECT_EQ(month * 1000000 + d * 10000 + y, 2292004) << "failed sets changed the value";
}

// 14:00 on a July day at 120 minutes east is 12:00 UTC, and New York, then 240 minutes west, shows
// 8:00 for that same instant.
TEST_F(DatetimeTest, ZoneAdjustmentMovesTheShownClockNotTheInstant) {
    QzDatetime value;
    ASSERT_EQ(value.SetDate(7, 15, 2024), 0u);
    ASSERT_EQ(value.SetTime(14, 0, 0, 0), 0u);
    EXPECT_EQ(value.GetZone(), 120);
    EXPECT_TRUE(value.IsDaylightSaving());
    std::int64_t instant = value.GetUtcHundredths();

    QzTimeZone newYork;
    ASSERT_EQ(QzTimeZone::Parse("EST5EDT,M3.2.0,M11.1.0", newYork), 0u);
    ASSERT_EQ(value.AdjustToTimeZone(newYork), 0u);
    int h = 0;
    ASSERT_EQ(value.GetTime(&h, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(value.GetUtcHundredths(), instant);

    // Unlike the zone change, this moves the instant; the value stays in New York's zone, so its
    // clock goes from 8 to 7.
    ASSERT_EQ(value.AdjustHour(-1), 0u);
    ASSERT_EQ(value.GetTime(&h, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(h, 7);

    // The same wall clock in January: GetZone includes daylight saving when in effect, so it is 60
    // here against 120 in July.
    QzDatetime winter;
    ASSERT_EQ(winter.SetDate(1, 15, 2024), 0u);
    ASSERT_EQ(winter.SetTime(14, 0, 0, 0), 0u);
    EXPECT_FALSE(winter.IsDaylightSaving());
    EXPECT_EQ(winter.GetZone(), 60);
}

// The client's zone from a zone name keeps summer time, as a POSIX rule does.
TEST_F(DatetimeTest, WallClocksOfZoneNamesKeepSummerTime) {
    struct Case {
        const char* setting;
        int month;
        int zone;
        bool dst;
    } cases[] = {
        {"Europe/Berlin", 7, 120, true},
        {"Europe/Berlin", 1, 60, false},
        {"America/New_York", 7, -240, true},
        {"Australia/Sydney", 7, 600, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 7, 120, true},
    };
    for (const Case& c : cases) {
        UseZone(c.setting);
        QzDatetime value;
        ASSERT_EQ(value.SetDate(c.month, 15, 2024), 0u);
        ASSERT_EQ(value.SetTime(14, 0, 0, 0), 0u);
        EXPECT_EQ(value.GetZone(), c.zone) << c.setting;
        EXPECT_EQ(value.IsDaylightSaving(), c.dst) << c.setting;
        // The expected instant is worked out from the day number and the row's offset, without
        // QzTimeZone. For Berlin in July that is 14 * 3600 - 120 * 60 = 43200, 12:00 UTC; a
        // western offset is negative and adds to it, giving 18:00 for New York. Sydney has
        // standard time in July, which catches a rule that assumes northern seasons.
        EXPECT_EQ(value.GetUtcHundredths() / 100,
                  static_cast<std::int64_t>(QzDaysFromCivil(2024, c.month, 15)) * 86400 +
                      14 * 3600 - c.zone * 60)
            << c.setting;
        int hour = 0;
        ASSERT_EQ(value.GetTime(&hour, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(hour, 14) << c.setting;
    }
}

// January 31 plus one month has no matching day and becomes February 29 in 2024; with a further
// year it becomes February 28, 2025. Days and hours are not clamped but carry into the next month.
TEST_F(DatetimeTest, CalendarAdjustClampsToTheMonthEnd) {
    struct Case {
        int years, months, days, hours;
        const char* expected;
    } cases[] = {
        {0, 1, 0, 0, "02/29/2024 23:30:00"},  {1, 1, 0, 0, "02/28/2025 23:30:00"},
        {0, 0, 1, 0, "02/01/2024 23:30:00"},  {0, 0, 0, 1, "02/01/2024 00:30:00"},
        {0, -2, 0, 0, "11/30/2023 23:30:00"},
    };
    QzInternational settings = Settings(QzInternational::OrderMDY, "/", ":", ".");
    for (const Case& c : cases) {
        QzDatetime value;
        ASSERT_EQ(value.SetText("01/31/2024 23:30:00", settings), 0u);
        ASSERT_EQ(value.Adjust(c.years, c.months, c.days, c.hours, 0, 0), 0u);
        EXPECT_EQ(value.GetText(settings), c.expected);
    }
    // The day after 12/31/9999 lies beyond the last year SetDate accepts, so Adjust reports an
    // invalid argument.
    QzDatetime edge;
    ASSERT_EQ(edge.SetDate(12, 31, 9999), 0u);
    EXPECT_EQ(edge.Adjust(0, 0, 1, 0, 0, 0), QZ_ERR_INVALID_ARG);
}

// Days, months and years keep the wall clock across summer-time changes;
// hours, minutes and seconds move the instant. Both kinds of zone setting.
TEST_F(DatetimeTest, AdjustKeepsTheWallClockForDaysAndMovesTheInstantForHours) {
    struct Case {
        const char* setting;
        const char* start;
        int years, months, days, hours, minutes;
        const char* expected;
        int zone;
    } cases[] = {
        {"Europe/Berlin", "2024-03-30 12:00:00", 0, 0, 1, 0, 0, "2024-03-31 12:00:00", 120},
        {"Europe/Berlin", "2024-03-30 12:00:00", 0, 0, 0, 24, 0, "2024-03-31 13:00:00", 120},
        {"Europe/Berlin", "2024-10-26 12:00:00", 0, 0, 1, 0, 0, "2024-10-27 12:00:00", 60},
        {"Europe/Berlin", "2024-10-26 12:00:00", 0, 0, 0, 24, 0, "2024-10-27 11:00:00", 60},
        {"Europe/Berlin", "2024-02-29 12:00:00", 0, 1, 0, 0, 0, "2024-03-29 12:00:00", 60},
        {"Europe/Berlin", "2023-10-29 12:00:00", 1, 0, 0, 0, 0, "2024-10-29 12:00:00", 60},
        {"Europe/Berlin", "2024-01-31 12:00:00", 0, 6, 0, 0, 0, "2024-07-31 12:00:00", 120},
        // A wall time the day does not have moves forward by the gap.
        {"Europe/Berlin", "2024-03-30 02:30:00", 0, 0, 1, 0, 0, "2024-03-31 03:30:00", 120},
        {"Europe/Berlin", "2024-03-31 01:30:00", 0, 0, 0, 1, 0, "2024-03-31 03:30:00", 120},
        {"Europe/Berlin", "2024-03-31 01:59:00", 0, 0, 0, 0, 1, "2024-03-31 03:00:00", 120},
        {"Europe/Berlin", "2024-04-01 12:00:00", 0, 0, -2, 0, 0, "2024-03-30 12:00:00", 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-30 12:00:00", 0, 0, 1, 0, 0, "2024-03-31 12:00:00",
         120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-10-26 12:00:00", 0, 0, 0, 24, 0, "2024-10-27 11:00:00",
         60},
        {"Australia/Sydney", "2024-10-05 12:00:00", 0, 0, 1, 0, 0, "2024-10-06 12:00:00", 660},
        {"America/New_York", "2024-11-02 09:00:00", 0, 0, 7, 0, 0, "2024-11-09 09:00:00", -300},
    };
    const QzInternational shown = Settings(QzInternational::OrderYMD, "-", ":", ".");
    for (const Case& c : cases) {
        // Must come before SetText, which places the wall clock in the current zone. The zone
        // carried by `shown` does not count: it was built under the fixture's rule, yet the Sydney
        // row expects 660.
        UseZone(c.setting);
        QzDatetime value;
        ASSERT_EQ(value.SetText(c.start, shown), 0u) << c.start;
        ASSERT_EQ(value.Adjust(c.years, c.months, c.days, c.hours, c.minutes, 0), 0u);
        EXPECT_EQ(value.GetText(shown), c.expected) << c.setting << " " << c.start;
        EXPECT_EQ(value.GetZone(), c.zone) << c.setting << " " << c.start;
    }
    // A value shown in another zone keeps the offset it shows.
    UseZone("Europe/Berlin");
    QzDatetime value;
    ASSERT_EQ(value.SetText("2024-03-30 12:00:00", shown), 0u);
    QzTimeZone fixed;
    // 12:00 in Berlin on March 30 is 11:00 UTC, which is 16:30 at 330 minutes east. One day later
    // the clock still reads 16:30 at 330, although the client's own zone changes to summer time
    // that day.
    ASSERT_EQ(QzTimeZone::Parse("IST-5:30", fixed), 0u);
    ASSERT_EQ(value.AdjustToTimeZone(fixed), 0u);
    ASSERT_EQ(value.Adjust(0, 0, 1, 0, 0, 0), 0u);
    EXPECT_EQ(value.GetText(shown), "2024-03-31 16:30:00");
    EXPECT_EQ(value.GetZone(), 330);
}

TEST_F(DatetimeTest, TextConstructorAndSetsObeyTheSwitch) {
    // The switch is global, so its old value is put back at the end. The checks in between are
    // EXPECT, not ASSERT, so that a failed one does not skip the restore.
    int saved = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_THROW(QzDatetime("not a date"), QzStatusException);
    QzDatetime value;
    EXPECT_THROW(value.SetDate(2, 30, 2001), QzStatusException);
    // Throws because the value has no time, not because of the null pointers, which GetTime
    // accepts for unwanted parts.
    EXPECT_THROW(value.GetTime(nullptr, nullptr, nullptr, nullptr), QzStatusException);
    QzSetThrowAllErrorsGlobal(0);
    // A constructor has no status to return, so with the switch off the empty value is the sign of
    // a text that could not be read.
    QzDatetime quiet("not a date");
    EXPECT_TRUE(quiet.IsEmpty());
    QzSetThrowAllErrorsGlobal(saved);
}

TEST_F(DatetimeTest, NowComesFromTheInjectedClock) {
    // The clock counts hundredths of a second: 8640000 make a day and 360000 an hour, so this is
    // 01:00 UTC, shown as 03:00 in summer time. The cast comes before the multiplication because
    // the product, about 1.7e11, does not fit in 32 bits.
    QzClock::SetFixed(static_cast<std::int64_t>(QzDaysFromCivil(2024, 7, 15)) * 8640000 + 360000);
    QzDatetime now = QzDatetime::Now();
    // Goes back to the system clock before the check, so a failure cannot leave the fixed time to
    // later tests.
    QzClock::UseSystemClock();
    EXPECT_EQ(now.GetText(Settings(QzInternational::OrderYMD, "-", ":", ".")),
              "2024-07-15 03:00:00");
}

TEST_F(DatetimeTest, CompareOrdersEmptyFirstAndFullValuesByInstant) {
    QzDatetime empty;
    QzDatetime a;
    // Day and month are both 01, so the default settings give the same date whichever of the two
    // they read first.
    ASSERT_EQ(a.SetText("01/01/2024 10:00:00", QzInternational()), 0u);
    QzDatetime b = a;
    ASSERT_EQ(b.AdjustHour(1), 0u);
    EXPECT_LT(empty.Compare(a), 0);
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_GT(b.Compare(a), 0);
    // `c` ends up showing 10:00 in UTC, the same clock as `a` at 60 minutes east, but its instant
    // is that of `b`. Comparing equal to `b` shows that the instant counts, not the shown clock.
    // The default-constructed zone serves as UTC.
    QzDatetime c = b;
    QzTimeZone utc;
    ASSERT_EQ(c.AdjustToTimeZone(utc), 0u);
    EXPECT_EQ(c.Compare(b), 0);
}

} // namespace

/*
 * Checks the parsing of POSIX time zone rules and the conversions built on them. Offsets come out
 * in minutes east of UTC, the reverse of the sign in the text. A parsed zone then decides whether
 * an instant falls into daylight saving time and turns local wall clock time into UTC.
 */
#include <gtest/gtest.h>

#include "QzTimeDate.h"
#include "QzTimeZone.h"

namespace {

// The cast comes first so that the multiplication by 86400 is done in 64 bits.
std::int64_t Utc(int year, int month, int day, int hour, int minute) {
    return static_cast<std::int64_t>(QzDaysFromCivil(year, month, day)) * 86400 + hour * 3600 +
           minute * 60;
}

// CET-1 gives +60 and EST5 gives -300. Daylight time is one hour ahead unless the text names its
// own offset, as YYY2 does with -120. EST5EDT without dates still counts as observing it.
TEST(TimeZoneTest, ParsesPosixRules) {
    struct Case {
        const char* text;
        int standard;
        int daylight;
        bool dst;
    } cases[] = {
        {"UTC0", 0, 0, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 60, 120, true},
        {"EST5EDT,M3.2.0,M11.1.0", -300, -240, true},
        {"IST-5:30", 330, 330, false},
        {"<+0330>-3:30", 210, 210, false},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 600, 660, true},
        {"EST5EDT", -300, -240, true},
        {"XXX3YYY2,J60/1,300/4", -180, -120, true},
    };
    for (const Case& c : cases) {
        QzTimeZone zone;
        ASSERT_EQ(QzTimeZone::Parse(c.text, zone), 0u) << c.text;
        EXPECT_EQ(zone.GetStandardOffset(), c.standard) << c.text;
        EXPECT_EQ(zone.GetDaylightOffset(), c.daylight) << c.text;
        EXPECT_EQ(zone.ObservesDaylightSaving(), c.dst) << c.text;
    }
}

TEST(TimeZoneTest, RefusesTextsThatAreNoRule) {
    // Among the refused texts are a two-letter name, a missing offset, an offset of 25 hours,
    // month 13, week 6, and a start rule without an end rule.
    const char* cases[] = {nullptr,
                           "",
                           "Europe/Berlin",
                           ":Europe/Berlin",
                           "CE-1",
                           "CET",
                           "CET-25",
                           "CET-1CEST,M13.5.0,M10.5.0",
                           "CET-1CEST,M3.5.0",
                           "CET-1CEST,M3.6.0,M10.5.0",
                           "CET-1 trailing"};
    for (const char* text : cases) {
        QzTimeZone zone;
        EXPECT_EQ(QzTimeZone::Parse(text, zone), QZ_ERR_INVALID_ARG) << (text ? text : "null");
        EXPECT_EQ(zone.GetStandardOffset(), 0);
    }
}

// M3.5.0 is the last Sunday in March, 31 March 2024, at 02:00 by default, which is 01:00 UTC.
// Sydney's period runs from October to April across the new year, so January lies inside it.
TEST(TimeZoneTest, DaylightSavingFollowsTheRuleInBothHemispheres) {
    QzTimeZone cet;
    ASSERT_EQ(QzTimeZone::Parse("CET-1CEST,M3.5.0,M10.5.0/3", cet), 0u);
    QzTimeZone sydney;
    ASSERT_EQ(QzTimeZone::Parse("AEST-10AEDT,M10.1.0,M4.1.0/3", sydney), 0u);
    struct Case {
        const QzTimeZone* zone;
        std::int64_t utc;
        bool dst;
    } cases[] = {
        {&cet, Utc(2024, 1, 15, 12, 0), false},
        {&cet, Utc(2024, 7, 15, 12, 0), true},
        {&cet, Utc(2024, 3, 31, 0, 59), false}, // change at 01:00 UTC
        {&cet, Utc(2024, 3, 31, 1, 0), true},
        {&cet, Utc(2024, 10, 27, 0, 59), true}, // back at 01:00 UTC
        {&cet, Utc(2024, 10, 27, 1, 0), false},
        {&sydney, Utc(2024, 1, 15, 0, 0), true},
        {&sydney, Utc(2024, 7, 15, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.zone->IsDaylightAt(c.utc), c.dst) << c.zone->GetText() << " " << c.utc;
    }
}

TEST(TimeZoneTest, LocalWallClockMapsBackToItsInstant) {
    QzTimeZone cet;
    ASSERT_EQ(QzTimeZone::Parse("CET-1CEST,M3.5.0,M10.5.0/3", cet), 0u);
    // The argument is the wall clock written as if it were UTC. In July 14:00 loses two hours, in
    // January one.
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 7, 15, 14, 0)), Utc(2024, 7, 15, 12, 0));
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 1, 15, 14, 0)), Utc(2024, 1, 15, 13, 0));
    // The repeated hour takes the earlier instant.
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 10, 27, 2, 30)), Utc(2024, 10, 27, 0, 30));
}

} // namespace

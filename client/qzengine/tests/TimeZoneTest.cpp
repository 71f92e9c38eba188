/*
 * Checks QzTimeZone through its three ways in: Parse for POSIX rule texts, Load for names of zone
 * files, and FromSetting, which takes either. A typical test walks a table of cases, fills a zone
 * from each text and then asks it for offsets, for daylight saving at an instant or for the
 * instant behind a wall clock. Refused input must answer an error status without filling the zone.
 * Tests that load names need the system's zone files.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "QzTimeDate.h"
#include "QzTimeZone.h"
#include "TempDir.h"

namespace {

// Also packs wall clocks, whose fields are then local time. The cast precedes the multiplication
// because a day count above 24855 times 86400 does not fit a 32-bit int, and the dates in 2100 and
// 2150 lie beyond that.
std::int64_t Utc(int year, int month, int day, int hour, int minute) {
    return static_cast<std::int64_t>(QzDaysFromCivil(year, month, day)) * 86400 + hour * 3600 +
           minute * 60;
}

TEST(TimeZoneTest, ParsesPosixRules) {
    // Offsets are minutes east of UTC, the reverse of the sign in a POSIX text: "IST-5:30" gives 5
    // * 60 + 30 = 330. A daylight name without its own offset means one hour more, so "EST5EDT"
    // gives -300 and -240. With no daylight name, the daylight offset repeats the standard one.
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
    // Among the faults are a name below three letters, a missing offset, an offset above 24 hours,
    // month 13, week 6 and a start rule without an end rule. Zone names are refused here, though
    // FromSetting takes them.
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

// In 2024 CET's rule starts on 31 March at 02:00 standard time, which is 01:00 UTC, and ends on 27
// October at 03:00 daylight time, again 01:00 UTC. Sydney's period runs from October to April,
// across the new year, so January must count as daylight saving.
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
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 7, 15, 14, 0)), Utc(2024, 7, 15, 12, 0));
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 1, 15, 14, 0)), Utc(2024, 1, 15, 13, 0));
    // The repeated hour takes the earlier instant.
    EXPECT_EQ(cet.LocalToUtc(Utc(2024, 10, 27, 2, 30)), Utc(2024, 10, 27, 0, 30));
}

// Zones named as users set them, read from the system's zone files: the
// changes of the file for the past, its closing rule after the last change.
TEST(TimeZoneTest, ZoneNamesFollowTheSystemsZoneFiles) {
    struct Case {
        const char* name;
        std::int64_t utc;
        int offset;
        bool dst;
    } cases[] = {
        {"Europe/Berlin", Utc(2024, 1, 15, 12, 0), 60, false},
        {"Europe/Berlin", Utc(2024, 7, 15, 12, 0), 120, true},
        {"Europe/Berlin", Utc(2024, 3, 31, 0, 59), 60, false},
        {"Europe/Berlin", Utc(2024, 3, 31, 1, 0), 120, true},
        {"Europe/Berlin", Utc(2024, 10, 27, 0, 59), 120, true},
        {"Europe/Berlin", Utc(2024, 10, 27, 1, 0), 60, false},
        {"Europe/Berlin", Utc(1975, 7, 1, 12, 0), 60, false}, // no summer time then
        {"Europe/Berlin", Utc(1945, 6, 1, 12, 0), 180, true}, // double summer time
        {"Europe/Berlin", Utc(2150, 7, 1, 12, 0), 120, true}, // the closing rule
        {"America/New_York", Utc(2024, 7, 1, 12, 0), -240, true},
        {"America/New_York", Utc(2024, 12, 1, 12, 0), -300, false},
        {"Australia/Sydney", Utc(2024, 1, 15, 0, 0), 660, true},
        {"Australia/Sydney", Utc(2024, 7, 15, 0, 0), 600, false},
        {"Asia/Kolkata", Utc(2024, 7, 15, 0, 0), 330, false},
        {"UTC", Utc(2024, 7, 15, 0, 0), 0, false},
    };
    for (const Case& c : cases) {
        QzTimeZone zone;
        ASSERT_EQ(QzTimeZone::Load(c.name, zone), 0u) << c.name;
        EXPECT_EQ(zone.GetText(), c.name);
        EXPECT_EQ(zone.OffsetAt(c.utc), c.offset) << c.name << " " << c.utc;
        EXPECT_EQ(zone.IsDaylightAt(c.utc), c.dst) << c.name << " " << c.utc;
    }
    QzTimeZone berlin;
    ASSERT_EQ(QzTimeZone::Load("Europe/Berlin", berlin), 0u);
    EXPECT_EQ(berlin.GetStandardOffset(), 60);
    EXPECT_EQ(berlin.GetDaylightOffset(), 120);
    EXPECT_TRUE(berlin.ObservesDaylightSaving());
    QzTimeZone kolkata;
    ASSERT_EQ(QzTimeZone::Load("Asia/Kolkata", kolkata), 0u);
    EXPECT_FALSE(kolkata.ObservesDaylightSaving());
}

TEST(TimeZoneTest, SettingsTakeZoneNamesAndPosixRules) {
    // The status tells the cause: a text with "..", a leading or doubled slash or a ';' answers
    // QZ_ERR_INVALID_ARG, a well-formed name without a file QZ_ERR_FILE_NOT_FOUND, and a file of
    // another kind QZ_ERR_STORAGE. julyOffset counts only where the status is 0.
    struct Case {
        const char* text;
        QzStatus status;
        int julyOffset;
    } cases[] = {
        {"Europe/Berlin", 0, 120},
        {":Europe/Berlin", 0, 120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0, 120},
        {"EST5EDT", 0, -240},
        {"Asia/Tokyo", 0, 540},
        {"Nowhere/City", QZ_ERR_FILE_NOT_FOUND, 0},
        {"Europe", QZ_ERR_FILE_NOT_FOUND, 0}, // a directory
        {"../../etc/passwd", QZ_ERR_INVALID_ARG, 0},
        {"Europe/../../../etc/passwd", QZ_ERR_INVALID_ARG, 0},
        {"/usr/share/zoneinfo/Europe/Berlin", QZ_ERR_INVALID_ARG, 0},
        {"Europe//Berlin", QZ_ERR_INVALID_ARG, 0},
        {"Europe/Berlin;rm", QZ_ERR_INVALID_ARG, 0},
        {"", QZ_ERR_INVALID_ARG, 0},
        {"zone.tab", QZ_ERR_STORAGE, 0}, // a file that is no zone file
    };
    for (const Case& c : cases) {
        QzTimeZone zone;
        // Starts from a known rule, so that a refusal can be seen to keep it.
        ASSERT_EQ(QzTimeZone::Parse("IST-5:30", zone), 0u);
        EXPECT_EQ(QzTimeZone::FromSetting(c.text, zone), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(zone.OffsetAt(Utc(2024, 7, 15, 12, 0)), c.julyOffset) << c.text;
        } else {
            EXPECT_EQ(zone.GetText(), "IST-5:30") << "a refused setting changed the zone";
        }
    }
    QzTimeZone zone;
    EXPECT_EQ(QzTimeZone::FromSetting(nullptr, zone), QZ_ERR_INVALID_ARG);
}

// Every file of the zone directory either is a zone file that reads, with
// offsets within a day, or is refused as no zone file.
TEST(TimeZoneTest, EveryFileOfTheZoneDirectoryReadsOrIsRefused) {
    const std::filesystem::path root = "/usr/share/zoneinfo";
    int zones = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so links need their own check. Directories are skipped
        // here, but the iterator still descends into them.
        if (!entry.is_regular_file() || entry.is_symlink()) {
            continue;
        }
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        // Zeroed, so that a file shorter than four bytes compares as no zone file.
        char magic[4] = {};
        in.read(magic, 4);
        QzTimeZone zone;
        const QzStatus status = QzTimeZone::Load(name.c_str(), zone);
        if (std::string(magic, 4) != "TZif") {
            EXPECT_EQ(status, QZ_ERR_STORAGE) << name;
            continue;
        }
        ASSERT_EQ(status, 0u) << name;
        ++zones;
        for (int year : {1900, 1990, 2024, 2100}) {
            const int offset = zone.OffsetAt(Utc(year, 7, 1, 0, 0));
            EXPECT_TRUE(offset >= -15 * 60 && offset <= 15 * 60) << name << " " << offset;
        }
    }
    // Without this count, a directory holding no zone files would pass.
    EXPECT_GT(zones, 300) << "the zone files are missing (Debian's tzdata)";
}

TEST(TimeZoneTest, DamagedZoneFilesAreRefused) {
    std::ifstream in("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
    const std::string berlin((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, on which the index and the search
    // below would fail.
    ASSERT_GT(berlin.size(), 100u);
    std::string badCount = berlin;
    // A TZif header keeps its count of types big-endian in bytes 36 to 39, so 0x7F in the first of
    // them makes the count at least 0x7F000000, over two billion.
    badCount[36] = '\x7F'; // four billion types
    std::string badRule = berlin;
    // The last "CET" opens the closing rule at the file's end; earlier ones are abbreviations in
    // the data.
    badRule.replace(badRule.rfind("CET"), 3, "C?T");
    // The header takes 44 bytes, so that case ends where the data would begin. Cutting 5 bytes
    // removes ".0/3" and the final line break, which leaves the closing rule ending in "M10.5".
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header only", berlin.substr(0, 44)},
        {"cut in the data", berlin.substr(0, berlin.size() / 2)},
        {"cut in the rule", berlin.substr(0, berlin.size() - 5)},
        {"type count", badCount},
        {"rule", badRule},
    };
    TempDir dir;
    // Declared after `dir` and so destroyed first: TZDIR is unset before `dir` goes, and later
    // tests read the system's files again.
    struct ZoneDirectory {
        explicit ZoneDirectory(const std::string& path) { setenv("TZDIR", path.c_str(), 1); }
        ~ZoneDirectory() { unsetenv("TZDIR"); }
    } zoneDirectory(dir.path());
    dir.WriteFile("Good", berlin);
    QzTimeZone zone;
    EXPECT_EQ(QzTimeZone::Load("Good", zone), 0u) << "TZDIR is not read";
    for (const auto& [what, bytes] : cases) {
        dir.WriteFile("Bad", bytes);
        QzTimeZone refused;
        EXPECT_EQ(QzTimeZone::Load("Bad", refused), QZ_ERR_STORAGE) << what;
        EXPECT_EQ(refused.GetText(), "") << what;
    }
}

// Wall clocks of every hour of a year map back to their instants, in zones
// of both hemispheres and of both kinds; where a wall time repeats, the
// earlier instant.
TEST(TimeZoneTest, EveryWallClockOfAYearMapsBackToItsInstant) {
    // The last text has standard offset 60 and daylight offset 0 from October to March, so its
    // clocks go back when daylight saving starts.
    const char* settings[] = {
        "Europe/Berlin", "Australia/Sydney",           "America/New_York",
        "Europe/Dublin", "CET-1CEST,M3.5.0,M10.5.0/3", "IST-1GMT0,M10.5.0,M3.5.0/1"};
    for (const char* setting : settings) {
        QzTimeZone zone;
        ASSERT_EQ(QzTimeZone::FromSetting(setting, zone), 0u) << setting;
        for (std::int64_t utc = Utc(2024, 1, 1, 0, 0); utc < Utc(2025, 1, 1, 0, 0); utc += 1800) {
            const std::int64_t local = utc + zone.OffsetAt(utc) * 60;
            const std::int64_t back = zone.LocalToUtc(local);
            // Only a repeated wall time may differ. In Berlin 01:30 UTC on 27 October reads 02:30,
            // which maps back to 00:30 UTC: earlier, and with offset 120 also 02:30.
            if (back != utc) {
                EXPECT_LT(back, utc) << setting << " " << utc;
                EXPECT_EQ(back + zone.OffsetAt(back) * 60, local) << setting << " " << utc;
            }
        }
    }
}

// A wall time the zone skips moves forward by the gap.
TEST(TimeZoneTest, SkippedWallTimesMoveForward) {
    // A skipped time is read with the offset before the change: Berlin's 02:30 less 60 minutes is
    // 01:30 UTC, when clocks already show 03:30. Sydney's 02:15 less 600 minutes falls on the
    // previous UTC day.
    struct Case {
        const char* setting;
        std::int64_t local;
        std::int64_t utc;
    } cases[] = {
        {"Europe/Berlin", Utc(2024, 3, 31, 2, 30), Utc(2024, 3, 31, 1, 30)}, // 03:30
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 3, 31, 2, 0), Utc(2024, 3, 31, 1, 0)},
        {"Australia/Sydney", Utc(2024, 10, 6, 2, 15), Utc(2024, 10, 5, 16, 15)}, // 03:15
        {"America/New_York", Utc(2024, 3, 10, 2, 30), Utc(2024, 3, 10, 7, 30)},  // 03:30
        {"Europe/Dublin", Utc(2024, 3, 31, 1, 30), Utc(2024, 3, 31, 1, 30)},     // 02:30
        {"IST-1GMT0,M10.5.0,M3.5.0/1", Utc(2024, 3, 31, 1, 30), Utc(2024, 3, 31, 1, 30)},
        // The hour that repeats: the earlier instant.
        {"Europe/Berlin", Utc(2024, 10, 27, 2, 30), Utc(2024, 10, 27, 0, 30)},
        {"Europe/Dublin", Utc(2024, 10, 27, 1, 30), Utc(2024, 10, 27, 0, 30)},
    };
    for (const Case& c : cases) {
        QzTimeZone zone;
        ASSERT_EQ(QzTimeZone::FromSetting(c.setting, zone), 0u) << c.setting;
        EXPECT_EQ(zone.LocalToUtc(c.local), c.utc) << c.setting << " " << c.local;
    }
}

} // namespace

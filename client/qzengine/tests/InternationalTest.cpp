/*
 * Checks the settings object in three ways: the bytes it writes into its fixed-layout record, the
 * separators it refuses, and its process-wide copy, which also sets the current time zone.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "QzInternational.h"

namespace {

TEST(InternationalTest, RecordCarriesOrderAndSeparatorsAtTheirBytes) {
    struct Case {
        QzInternational::DateOrder order;
        WORD orderFlag;
    } cases[] = {{QzInternational::OrderYMD, 0x80},
                 {QzInternational::OrderMDY, 0x20},
                 {QzInternational::OrderDMY, 0}};
    for (const Case& c : cases) {
        QzInternational settings;
        settings.SetDateOrder(c.order);
        ASSERT_EQ(settings.SetDateSeparator("."), 0u);
        // Four characters are the longest separator. The text fields checked below start five
        // bytes apart, which leaves room for the terminator.
        ASSERT_EQ(settings.SetTimeSeparator("::::"), 0u);
        ASSERT_EQ(settings.SetDecimalSeparator(","), 0u);
        QzTimeZone zone;
        ASSERT_EQ(QzTimeZone::Parse("EST5EDT", zone), 0u);
        settings.SetZone(zone);
        BYTE record[QzInternational::kRecordSize];
        settings.FillRecord(record);
        // The low byte comes first. The mask 0xA0 then keeps just the two bits that tell the three
        // orders apart.
        WORD flags = static_cast<WORD>(record[0] | (record[1] << 8));
        EXPECT_EQ(flags & 0xA0, c.orderFlag);
        EXPECT_EQ(flags & QzInternational::kFlagClock24, QzInternational::kFlagClock24);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 28), ",");
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 33), ".");
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 38), "::::");
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 43), "AM");
        // EST is five hours west, so the offset is -300, held as the bytes D4 FE. The cast to a
        // signed 16-bit value brings the sign back.
        EXPECT_EQ(static_cast<std::int16_t>(record[57] | (record[58] << 8)), -300);
        EXPECT_EQ(record[59], 1);
        EXPECT_EQ(record[138], 0);
    }
}

TEST(InternationalTest, SeparatorsMustFitTheirField) {
    QzInternational settings;
    EXPECT_EQ(settings.SetDateSeparator(""), QZ_ERR_INVALID_ARG);
    EXPECT_EQ(settings.SetDateSeparator("12345"), QZ_ERR_INVALID_ARG);
    EXPECT_EQ(settings.SetTimeSeparator(nullptr), QZ_ERR_INVALID_ARG);
    // The refused calls must leave the default separator in place.
    EXPECT_EQ(settings.GetDateSeparator(), "/");
    EXPECT_EQ(settings.SetAMPMTexts("morning", "PM"), QZ_ERR_INVALID_ARG);
}

TEST(InternationalTest, CurrentIsOneProcessWideSetting) {
    QzInternational saved = QzInternational::Current();
    QzInternational settings;
    settings.SetDateOrder(QzInternational::OrderDMY);
    QzTimeZone zone;
    // Checked before SetCurrent, so a failure that ends the test here leaves the process-wide
    // settings as they were.
    ASSERT_EQ(QzTimeZone::Parse("IST-5:30", zone), 0u);
    settings.SetZone(zone);
    QzInternational::SetCurrent(settings);
    EXPECT_EQ(QzInternational::Current().GetDateOrder(), QzInternational::OrderDMY);
    EXPECT_EQ(QzTimeZone::Current().GetStandardOffset(), 330);
    QzInternational::SetCurrent(saved);
}

} // namespace

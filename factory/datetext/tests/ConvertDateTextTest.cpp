/*
 * Checks both forms of the converter against a table of settings, inputs and expected texts. The
 * settings are shared by the whole process, so each test installs its own with SetCurrent before
 * converting and puts the earlier ones back afterwards.
 */
#include "ConvertDateText.h"

#include <gtest/gtest.h>

#include <string>

#include "QzInternational.h"

namespace {

// One row: the client settings to install, the text to convert and the expected result. `kind`
// varies without affecting the result, as in the row that passes 11 with a plain date.
struct DateTextCase {
    const char* name;
    QzInternational::DateOrder order;
    const char* dateSeparator;
    const char* timeSeparator;
    const char* decimalSeparator;
    const char* text;
    WORD kind;
    const char* expected;
};

class ConvertDateTextTest : public ::testing::TestWithParam<DateTextCase> {
protected:
    void SetUp() override { m_saved = QzInternational::Current(); }
    // Runs even when an ASSERT ends the test early, so a failing row cannot change the settings of
    // the next one.
    void TearDown() override { QzInternational::SetCurrent(m_saved); }

private:
    QzInternational m_saved;
};

TEST_P(ConvertDateTextTest, RewritesInTheClientsOrderAndSeparators) {
    const DateTextCase& c = GetParam();
    QzInternational settings;
    settings.SetDateOrder(c.order);
    // A setter returns 0 when it accepts the separator. The test stops on anything else, since the
    // comparison would then run under the wrong settings.
    ASSERT_EQ(settings.SetDateSeparator(c.dateSeparator), 0u);
    ASSERT_EQ(settings.SetTimeSeparator(c.timeSeparator), 0u);
    ASSERT_EQ(settings.SetDecimalSeparator(c.decimalSeparator), 0u);
    QzInternational::SetCurrent(settings);

    EXPECT_EQ(std::string(ConvertDateTextToLocalFormat(c.text, c.kind)), c.expected);

    char out[39];
    ConvertDateTextToLocalFormat(c.text, c.kind, out, sizeof out);
    EXPECT_STREQ(out, c.expected);
}

using O = QzInternational;
const DateTextCase kCases[] = {
    {"DayMonthYear", O::OrderDMY, "/", ":", ".", "2008-03-15", 9, "15/03/2008"},
    {"MonthDayYear", O::OrderMDY, "/", ":", ".", "2008-03-15", 9, "03/15/2008"},
    {"YearMonthDayKeepsDashes", O::OrderYMD, "/", ":", ".", "2008-03-15", 9, "2008-03-15"},
    {"TimeWithPoint", O::OrderMDY, "/", ".", ",", "14:30:45", 10, "14.30.45"},
    {"FullTimestamp", O::OrderDMY, ".", ":", ",", "2008-03-15 14:30:45.123", 11,
     "15.03.2008 14:30:45,123"},
    {"YearMonthDayTimestamp", O::OrderYMD, ".", ".", ",", "2008-03-15 14:30:45.123", 11,
     "2008-03-15 14.30.45,123"},
    // The decimal separator stays even without a fraction: the client reads it back.
    {"TimestampWithoutFraction", O::OrderDMY, "/", ":", ".", "2008-03-15 14:30:45", 11,
     "15/03/2008 14:30:45."},
    {"ColonWithoutDashIsTime", O::OrderDMY, "/", ".", ",", "10:15:00", 11, "10.15.00"},
    {"NeitherCharacterIsTime", O::OrderDMY, "/", ":", ".", "abcdefgh", 9, "ab:de:gh"},
    {"KindIgnoredForDate", O::OrderDMY, "/", ":", ".", "2008-03-15", 11, "15/03/2008"},
    {"LongSeparatorsCopiedWhole", O::OrderMDY, "-//-", "::::", ",,,,", "2008-03-15 14:30:45.123",
     11, "03-//-15-//-2008 14::::30::::45,,,,123"},
    {"ShortTextContributesWhatIsThere", O::OrderDMY, "/", ":", ".", "2008-3", 9, "/3/2008"},
    {"EmptyTextIsEmptyTime", O::OrderDMY, "/", ":", ".", "", 10, "::"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ConvertDateTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest result with four-byte separators fits the 39 bytes callers
// give, and a smaller buffer is cut, never overrun.
TEST(ConvertDateTextBufferTest, SmallBufferIsCutWithItsNul) {
    // There is no fixture here to restore the settings. Only EXPECTs follow SetCurrent, so the
    // restoring line at the end is always reached; an ASSERT after it could skip that line.
    QzInternational saved = QzInternational::Current();
    QzInternational settings;
    settings.SetDateOrder(QzInternational::OrderDMY);
    ASSERT_EQ(settings.SetDateSeparator("...."), 0u);
    ASSERT_EQ(settings.SetTimeSeparator("::::"), 0u);
    ASSERT_EQ(settings.SetDecimalSeparator(",,,,"), 0u);
    QzInternational::SetCurrent(settings);

    const char* text = "2008-03-15 14:30:45.123";
    // The date takes 2+4+2+4+4 = 16 characters, the blank and hour 3, minutes and seconds with
    // their separators 12, and the fraction with its separator 7, which makes 38.
    EXPECT_EQ(ConvertDateTextToLocalFormat(text, 11).GetLength(), 38);
    char small[8] = "xxxxxxx";
    // A size of 5 leaves room for four characters, the day and half of its separator.
    ConvertDateTextToLocalFormat(text, 11, small, 5);
    EXPECT_STREQ(small, "15..");
    ConvertDateTextToLocalFormat(text, 11, nullptr, 5);
    // Null text counts as empty and so as a time, which leaves just the two four-character
    // separators.
    ConvertDateTextToLocalFormat(nullptr, 11, small, sizeof small);
    EXPECT_STREQ(small, ":::::::"); // eight characters cut to seven
    QzInternational::SetCurrent(saved);
}

} // namespace

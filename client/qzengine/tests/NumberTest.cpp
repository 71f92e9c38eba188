/*
 * Checks how number texts are read under a given decimal separator, through a table of cases run
 * one by one, and how the text constructor reports a bad text with the error switch off and on.
 */
#include <gtest/gtest.h>

#include "QzNumber.h"
#include "QzStatusException.h"

namespace {

struct NumberCase {
    const char* text;
    const char* decimal;
    QzStatus status;
    double value;
};

// The test library finds this by the argument's type, so it must stay in the same namespace as
// NumberCase. Failure messages then show the text, not raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, ParsesAsTheClientReadsNumbers) {
    const NumberCase& c = GetParam();
    QzInternational settings;
    ASSERT_EQ(settings.SetDecimalSeparator(c.decimal), 0u);
    // No row expects -1, so finding it after a failure proves that the value wasn't touched.
    double value = -1;
    EXPECT_EQ(QzNumber::Parse(c.text, settings, value), c.status) << c.text;
    if (c.status == 0) {
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    } else {
        EXPECT_DOUBLE_EQ(value, -1) << "value changed on failure";
    }
}

// Blank text counts as zero, not as an error. A point is accepted even when the separator is a
// comma, but a comma isn't accepted when it is a point. "inf", "nan" and "0x10" are refused
// although the C library's strtod would take them, and "1e999" because it exceeds the range of a
// double.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTextTest,
    ::testing::Values(
        NumberCase{" 2.500000 ", ".", 0, 2.5}, NumberCase{"", ".", 0, 0},
        NumberCase{"   ", ".", 0, 0}, NumberCase{"-17", ".", 0, -17}, NumberCase{"+3.", ".", 0, 3},
        NumberCase{".5", ".", 0, 0.5}, NumberCase{"1e3", ".", 0, 1000},
        NumberCase{"2,5", ",", 0, 2.5}, NumberCase{"2.5", ",", 0, 2.5},
        NumberCase{"abc", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"12abc", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"1 2", ".", QZ_ERR_BAD_NUMBER, 0}, NumberCase{"-", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"1e", ".", QZ_ERR_BAD_NUMBER, 0}, NumberCase{"inf", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"nan", ".", QZ_ERR_BAD_NUMBER, 0}, NumberCase{"0x10", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"1e999", ".", QZ_ERR_BAD_NUMBER, 0},
        NumberCase{"2,5", ".", QZ_ERR_BAD_NUMBER, 0}));

TEST(NumberTest, TextConstructorThrowsOnlyWithTheSwitchOn) {
    int saved = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(0);
    QzNumber quiet("x");
    EXPECT_EQ(quiet.GetStatus(), QZ_ERR_BAD_NUMBER);
    // With the switch off the failure shows only in the status, and the number reads as 0.
    EXPECT_DOUBLE_EQ(quiet.Get(), 0);
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_THROW(QzNumber("x"), QzStatusException);
    EXPECT_DOUBLE_EQ(QzNumber(" 80 ").Get(), 80);
    QzSetThrowAllErrorsGlobal(saved);
}

} // namespace

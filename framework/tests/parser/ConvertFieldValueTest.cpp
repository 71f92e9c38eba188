/*
 * Pins down ConvertFieldValue by calling it on raw source bytes and comparing the result code,
 * target bytes, indicator and error text. Most of the work is a table: small builders make the
 * byte images, a ConvertCase row holds one call with its expected outcome, and one parameterized
 * test runs each row. Separate tests cover null pointers, the way from text to a fixed type and
 * back, and the texts of the result codes. To add a conversion case, add a row; the test body
 * stays as it is.
 */
#include "ConvertFieldValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The object's memory as a string, in the byte order of the machine, so that values of different
// types fit in one table column. Meant for plain values: Bytes(int32_t{7}) is four bytes,
// Bytes(2.5) eight. The argument's type decides the size, which is why the rows spell out int32_t
// or int16_t.
template <typename T>
std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The fields are stored without a check, so rows can build stamps that do not exist, such as month
// 13. The fraction counts billionths of a second: 250000000 is the .250 in the text that
// TimestampToText expects.
std::string Stamp(int year, int month, int day, int hour, int minute, int second,
                  unsigned fraction) {
    TIMESTAMP_STRUCT s{};
    s.year = static_cast<int16_t>(year);
    s.month = static_cast<uint16_t>(month);
    s.day = static_cast<uint16_t>(day);
    s.hour = static_cast<uint16_t>(hour);
    s.minute = static_cast<uint16_t>(minute);
    s.second = static_cast<uint16_t>(second);
    s.fraction = fraction;
    return Bytes(s);
}

// Three two-byte fields, hence the length 6 in the date rows. Impossible dates such as 30 February
// pass through here for the rows that expect a refusal.
std::string Date(int year, int month, int day) {
    DATE_STRUCT d{static_cast<int16_t>(year), static_cast<uint16_t>(month),
                  static_cast<uint16_t>(day)};
    return Bytes(d);
}

// Six bytes like a date, and just as unchecked: hour 24 is stored as given for BadTimeCopy.
std::string Time(int hour, int minute, int second) {
    TIME_STRUCT t{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                  static_cast<uint16_t>(second)};
    return Bytes(t);
}

// A text with its terminating NUL, as a NUL-terminated source or a text target.
std::string Text(const char* text) {
    // The appended NUL counts in size(), so a comparison covers the terminator too: Text("abc")
    // has four bytes, and Text("") has one and is not empty().
    return std::string(text) + '\0';
}

// Must differ from each indicator a conversion in the table can set. Those are short lengths, up
// to 23, or SQL_NULL_DATA.
constexpr long kUntouched = 12345;

// One call and its expected outcome. The first group of fields after the name is the input, the
// rest is what must come back.
struct ConvertCase {
    // Becomes the last part of the GoogleTest name, so it has to be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    short sourceType;
    // A std::string rather than a char pointer, because binary sources and struct images contain
    // zero bytes.
    std::string source;
    // A byte count, SQL_NTS for a source that ends at its NUL, or SQL_NULL_DATA for a NULL value
    // whose bytes do not matter. Other negative lengths are refused, as NegativeTextLength expects
    // for -2.
    long sourceLength;
    short targetType;
    // The room in bytes, for text including the NUL: "abcd" needs 5, as TextExactFit shows, and
    // with 5 bytes "abcdefghij" is cut to "abcd".
    long targetLength;
    long result;
    std::string bytes; // the target's first bytes afterwards; empty: nothing checked
    long indicator;    // kUntouched: left as it was
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConvertCase. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertFieldValueTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertFieldValueTest, ConvertsWithinTheTarget) {
    const ConvertCase& c = GetParam();
    // Exactly targetLength bytes on the heap: AddressSanitizer sees any overrun.
    std::vector<char> target(static_cast<size_t>(c.targetLength > 0 ? c.targetLength : 1), '\x5a');
    // Keeps the fill pattern for the comparison below. A row with length 0 still owns one byte, so
    // even there a stray write would show.
    std::vector<char> before = target;
    long indicator = kUntouched;
    // Starts non-empty so that a success has to clear it. The last check counts only VX_CONVERT_OK
    // as success: a truncated or NULL result must leave a text as well.
    CString errorText = "stale";
    long result = ConvertFieldValue(c.source.data(), c.sourceType, c.sourceLength, target.data(),
                                    c.targetType, c.targetLength, &indicator, &errorText);
    EXPECT_EQ(result, c.result) << errorText.GetString();
    // Failing rows expect kUntouched here, so an error must not write the indicator; a NULL value
    // is the exception and sets SQL_NULL_DATA.
    EXPECT_EQ(indicator, c.indicator);
    if (!c.bytes.empty()) {
        // Has to be fatal: with a row that expects more bytes than the target holds, the string
        // built next would read past the buffer.
        ASSERT_LE(c.bytes.size(), target.size());
        EXPECT_EQ(std::string(target.data(), c.bytes.size()), c.bytes);
    }
    // With no expected bytes, a failure or a NULL must leave the whole buffer as it was. Failures
    // into a text target with room expect Text("") instead, a NUL in the first byte, and so are
    // handled by the comparison above.
    if (c.result != VX_CONVERT_OK && c.result != VX_CONVERT_TRUNCATED && c.bytes.empty()) {
        EXPECT_EQ(target, before) << "a failed conversion wrote into the target";
    }
    // Every failure says why; success leaves no text behind.
    EXPECT_EQ(errorText.IsEmpty(), c.result == VX_CONVERT_OK) << errorText.GetString();
}

// Rules the rows fix: text and binary are cut to fit with VX_CONVERT_TRUNCATED, but a number or
// timestamp written as text is not, so 123.456 into 4 bytes is too small. The indicator is the
// length written, without the NUL: ten characters cut to four give 4, not 10. Dropping a fraction
// truncates toward zero (-7.9 gives -7), while a value beyond the type's range fails, as 32768
// does for a short. A timestamp loses its time with VX_CONVERT_TRUNCATED but its date with
// VX_CONVERT_OK. A stamp with a zero fraction still does not fit 20 bytes.
const ConvertCase kConvertCases[] = {
    // Text to text.
    {"TextFits", SQL_C_CHAR, Text("abc"), SQL_NTS, SQL_C_CHAR, 10, VX_CONVERT_OK, Text("abc"), 3},
    {"TextExactFit", SQL_C_CHAR, "abcd", 4, SQL_C_CHAR, 5, VX_CONVERT_OK, Text("abcd"), 4},
    {"TextTruncatedAndTerminated", SQL_C_CHAR, "abcdefghij", 10, SQL_C_CHAR, 5,
     VX_CONVERT_TRUNCATED, Text("abcd"), 4},
    {"TextLengthPastItsNul", SQL_C_CHAR, std::string("ab\0cd", 5), 5, SQL_C_CHAR, 10, VX_CONVERT_OK,
     Text("ab"), 2},
    {"EmptyText", SQL_C_CHAR, "", 0, SQL_C_CHAR, 4, VX_CONVERT_OK, Text(""), 0},
    {"VarcharAliasSource", SQL_VARCHAR, Text("x"), SQL_NTS, SQL_C_CHAR, 4, VX_CONVERT_OK, Text("x"),
     1},
    {"LongVarcharAliasTarget", SQL_C_CHAR, Text("x"), SQL_NTS, SQL_LONGVARCHAR, 4, VX_CONVERT_OK,
     Text("x"), 1},
    {"TextTargetWithoutRoom", SQL_C_CHAR, Text("x"), SQL_NTS, SQL_C_CHAR, 0,
     VX_CONVERT_BUFFER_TOO_SMALL, "", kUntouched},
    // NULL.
    {"NullToTextIsEmpty", SQL_C_CHAR, "zz", SQL_NULL_DATA, SQL_C_CHAR, 4, VX_CONVERT_NULL, Text(""),
     SQL_NULL_DATA},
    {"NullToDoubleWritesNothing", SQL_C_DOUBLE, Bytes(1.0), SQL_NULL_DATA, SQL_C_DOUBLE, 8,
     VX_CONVERT_NULL, "", SQL_NULL_DATA},
    // Text to numbers.
    {"TextToDouble", SQL_C_CHAR, Text("2.5"), SQL_NTS, SQL_C_DOUBLE, 8, VX_CONVERT_OK, Bytes(2.5),
     8},
    {"TextToDoubleBlanksIgnored", SQL_C_CHAR, " 3 ", 3, SQL_C_DOUBLE, 8, VX_CONVERT_OK, Bytes(3.0),
     8},
    {"FloatAliasSixIsDouble", SQL_C_CHAR, Text("-0.125"), SQL_NTS, SQL_FLOAT, 8, VX_CONVERT_OK,
     Bytes(-0.125), 8},
    {"TextNotANumber", SQL_C_CHAR, Text("abc"), SQL_NTS, SQL_C_DOUBLE, 8, VX_CONVERT_INVALID_VALUE,
     "", kUntouched},
    {"TextWithTrailingJunk", SQL_C_CHAR, Text("2.5x"), SQL_NTS, SQL_C_DOUBLE, 8,
     VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"TextNan", SQL_C_CHAR, Text("nan"), SQL_NTS, SQL_C_DOUBLE, 8, VX_CONVERT_INVALID_VALUE, "",
     kUntouched},
    {"EmptyTextToDouble", SQL_C_CHAR, "", 0, SQL_C_DOUBLE, 8, VX_CONVERT_INVALID_VALUE, "",
     kUntouched},
    {"TextDoubleOverflow", SQL_C_CHAR, Text("1e999"), SQL_NTS, SQL_C_DOUBLE, 8,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"TextToLong", SQL_C_CHAR, Text("+123"), SQL_NTS, SQL_C_LONG, 4, VX_CONVERT_OK,
     Bytes(int32_t{123}), 4},
    {"TextToLongDropsFraction", SQL_C_CHAR, Text("-7.9"), SQL_NTS, SQL_C_SLONG, 4,
     VX_CONVERT_TRUNCATED, Bytes(int32_t{-7}), 4},
    {"TextNegativeToUnsigned", SQL_C_CHAR, Text("-1"), SQL_NTS, SQL_C_USHORT, 2,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"TextShortOverflow", SQL_C_CHAR, Text("32768"), SQL_NTS, SQL_C_SHORT, 2,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"TextShortMinimum", SQL_C_CHAR, Text("-32768"), SQL_NTS, SQL_C_SSHORT, 2, VX_CONVERT_OK,
     Bytes(int16_t{-32768}), 2},
    {"TextBigintAliasMaximum", SQL_C_CHAR, Text("9223372036854775807"), SQL_NTS, SQL_BIGINT, 8,
     VX_CONVERT_OK, Bytes(INT64_MAX), 8},
    {"TextUnsignedBigintMaximum", SQL_C_CHAR, Text("18446744073709551615"), SQL_NTS, SQL_C_UBIGINT,
     8, VX_CONVERT_OK, Bytes(UINT64_MAX), 8},
    {"TextTinyintRange", SQL_C_CHAR, Text("128"), SQL_NTS, SQL_C_STINYINT, 1,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"TextBit", SQL_C_CHAR, Text("1"), SQL_NTS, SQL_C_BIT, 1, VX_CONVERT_OK, Bytes(uint8_t{1}), 1},
    {"TextBitOutOfRange", SQL_C_CHAR, Text("2"), SQL_NTS, SQL_C_BIT, 1, VX_CONVERT_OUT_OF_RANGE, "",
     kUntouched},
    {"TextFloatOverflow", SQL_C_CHAR, Text("1e39"), SQL_NTS, SQL_C_FLOAT, 4,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"TextHexIsNotANumber", SQL_C_CHAR, Text("0x10"), SQL_NTS, SQL_C_LONG, 4,
     VX_CONVERT_INVALID_VALUE, "", kUntouched},
    // Numbers to text and numbers.
    {"DoubleToText", SQL_C_DOUBLE, Bytes(2.5), 8, SQL_C_CHAR, 64, VX_CONVERT_OK, Text("2.5"), 3},
    {"DoubleShortestText", SQL_C_DOUBLE, Bytes(0.1), 8, SQL_C_CHAR, 64, VX_CONVERT_OK, Text("0.1"),
     3},
    {"WholeDoubleText", SQL_C_DOUBLE, Bytes(3.0), 8, SQL_C_CHAR, 64, VX_CONVERT_OK, Text("3"), 1},
    {"FloatText", SQL_C_FLOAT, Bytes(0.1f), 4, SQL_C_CHAR, 64, VX_CONVERT_OK, Text("0.1"), 3},
    {"NumberNotCutToFit", SQL_C_DOUBLE, Bytes(123.456), 8, SQL_C_CHAR, 4,
     VX_CONVERT_BUFFER_TOO_SMALL, Text(""), kUntouched},
    {"LongToText", SQL_C_LONG, Bytes(int32_t{-42}), 4, SQL_C_CHAR, 16, VX_CONVERT_OK, Text("-42"),
     3},
    {"UnsignedBigintToText", SQL_C_UBIGINT, Bytes(UINT64_MAX), 8, SQL_C_CHAR, 32, VX_CONVERT_OK,
     Text("18446744073709551615"), 20},
    {"DoubleToLongDropsFraction", SQL_C_DOUBLE, Bytes(3.7), 8, SQL_C_LONG, 4, VX_CONVERT_TRUNCATED,
     Bytes(int32_t{3}), 4},
    {"DoubleToShortOverflow", SQL_C_DOUBLE, Bytes(70000.0), 8, SQL_C_SHORT, 2,
     VX_CONVERT_OUT_OF_RANGE, "", kUntouched},
    {"DoubleIntoFourByteLong", SQL_C_DOUBLE, Bytes(7.0), 8, SQL_C_LONG, 4, VX_CONVERT_OK,
     Bytes(int32_t{7}), 4},
    {"DoubleIntoFourByteBuffer", SQL_C_DOUBLE, Bytes(7.0), 8, SQL_C_DOUBLE, 4,
     VX_CONVERT_BUFFER_TOO_SMALL, "", kUntouched},
    {"LongToDouble", SQL_C_LONG, Bytes(int32_t{-5}), 4, SQL_C_DOUBLE, 8, VX_CONVERT_OK, Bytes(-5.0),
     8},
    {"DoubleCopy", SQL_C_DOUBLE, Bytes(2.5), 8, SQL_C_DOUBLE, 8, VX_CONVERT_OK, Bytes(2.5), 8},
    {"DoubleAliasCopy", SQL_FLOAT, Bytes(2.5), 8, SQL_C_DOUBLE, 8, VX_CONVERT_OK, Bytes(2.5), 8},
    // Dates and times.
    {"TimestampToText", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 250000000), 16, SQL_C_CHAR,
     64, VX_CONVERT_OK, Text("2004-02-29 13:05:09.250"), 23},
    {"TimestampTextNeedsItsRoom", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 0), 16, SQL_C_CHAR,
     20, VX_CONVERT_BUFFER_TOO_SMALL, Text(""), kUntouched},
    {"TextToTimestamp", SQL_C_CHAR, Text("2004-02-29 13:05:09"), SQL_NTS, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_OK, Stamp(2004, 2, 29, 13, 5, 9, 0), 16},
    {"TextToTimestampFraction", SQL_C_CHAR, Text("2004-02-29 13:05:09.25"), SQL_NTS,
     SQL_C_TYPE_TIMESTAMP, 16, VX_CONVERT_OK, Stamp(2004, 2, 29, 13, 5, 9, 250000000), 16},
    {"DateTextToTimestamp", SQL_C_CHAR, Text("2004-03-15"), SQL_NTS, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_OK, Stamp(2004, 3, 15, 0, 0, 0, 0), 16},
    {"TextNoLeapDay", SQL_C_CHAR, Text("2003-02-29 00:00:00"), SQL_NTS, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"TextNotADate", SQL_C_CHAR, Text("yesterday"), SQL_NTS, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"TimestampCopy", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 7), 16, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_OK, Stamp(2004, 2, 29, 13, 5, 9, 7), 16},
    // A copy checks the value as every other conversion does.
    {"BadTimestampCopy", SQL_C_TIMESTAMP, Stamp(2004, 13, 1, 0, 0, 0, 0), 16, SQL_C_TIMESTAMP, 16,
     VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"NoLeapDayTimestampCopy", SQL_C_TYPE_TIMESTAMP, Stamp(2003, 2, 29, 0, 0, 0, 0), 16,
     SQL_C_TIMESTAMP, 16, VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"BadFractionTimestampCopy", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 0, 0, 0, 1000000000), 16,
     SQL_C_TIMESTAMP, 16, VX_CONVERT_INVALID_VALUE, "", kUntouched},
    {"BadDateCopy", SQL_C_DATE, Date(2004, 2, 30), 6, SQL_C_TYPE_DATE, 6, VX_CONVERT_INVALID_VALUE,
     "", kUntouched},
    {"BadTimeCopy", SQL_C_TIME, Time(24, 0, 0), 6, SQL_C_TIME, 6, VX_CONVERT_INVALID_VALUE, "",
     kUntouched},
    {"TimeCopy", SQL_C_TIME, Time(23, 59, 59), 6, SQL_C_TYPE_TIME, 6, VX_CONVERT_OK,
     Time(23, 59, 59), 6},
    {"TimestampIntoTenBytes", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 0), 16, SQL_C_TIMESTAMP,
     10, VX_CONVERT_BUFFER_TOO_SMALL, "", kUntouched},
    {"TimestampToDateDropsTime", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 0), 16, SQL_C_DATE,
     6, VX_CONVERT_TRUNCATED, Date(2004, 2, 29), 6},
    {"TimestampToTime", SQL_C_TIMESTAMP, Stamp(2004, 2, 29, 13, 5, 9, 0), 16, SQL_C_TIME, 6,
     VX_CONVERT_OK, Time(13, 5, 9), 6},
    {"DateToTimestamp", SQL_C_DATE, Date(2004, 3, 15), 6, SQL_C_TIMESTAMP, 16, VX_CONVERT_OK,
     Stamp(2004, 3, 15, 0, 0, 0, 0), 16},
    {"DateToText", SQL_C_DATE, Date(2004, 3, 15), 6, SQL_C_CHAR, 16, VX_CONVERT_OK,
     Text("2004-03-15"), 10},
    {"TimeToText", SQL_C_TYPE_TIME, Time(13, 45, 30), 6, SQL_C_CHAR, 16, VX_CONVERT_OK,
     Text("13:45:30"), 8},
    {"TextToTime", SQL_C_CHAR, Text("13:45:30"), SQL_NTS, SQL_C_TIME, 6, VX_CONVERT_OK,
     Time(13, 45, 30), 6},
    {"BadStructToText", SQL_C_TIMESTAMP, Stamp(2004, 13, 1, 0, 0, 0, 0), 16, SQL_C_CHAR, 64,
     VX_CONVERT_INVALID_VALUE, Text(""), kUntouched},
    {"TimeToTimestamp", SQL_C_TIME, Time(1, 2, 3), 6, SQL_C_TIMESTAMP, 16, VX_CONVERT_INCOMPATIBLE,
     "", kUntouched},
    {"DateToDouble", SQL_C_DATE, Date(2004, 3, 15), 6, SQL_C_DOUBLE, 8, VX_CONVERT_INCOMPATIBLE, "",
     kUntouched},
    {"DoubleToTimestamp", SQL_C_DOUBLE, Bytes(1.0), 8, SQL_C_TIMESTAMP, 16, VX_CONVERT_INCOMPATIBLE,
     "", kUntouched},
    // Binary.
    {"BinaryCopy", SQL_C_BINARY, std::string("a\0b\xff", 4), 4, SQL_C_BINARY, 4, VX_CONVERT_OK,
     std::string("a\0b\xff", 4), 4},
    {"LongBinaryAliasTruncated", SQL_LONGVARBINARY, "abcdef", 6, SQL_VARBINARY, 4,
     VX_CONVERT_TRUNCATED, "abcd", 4},
    {"TextIntoBinary", SQL_C_CHAR, Text("abc"), SQL_NTS, SQL_LONGVARBINARY, 8, VX_CONVERT_OK, "abc",
     3},
    {"BinaryToText", SQL_C_BINARY, "ab", 2, SQL_C_CHAR, 8, VX_CONVERT_INCOMPATIBLE, Text(""),
     kUntouched},
    // Arguments.
    {"UnknownCType", 99, Text("1"), SQL_NTS, SQL_C_CHAR, 8, VX_CONVERT_INCOMPATIBLE, Text(""),
     kUntouched},
    {"NegativeTextLength", SQL_C_CHAR, Text("abc"), -2, SQL_C_CHAR, 8, VX_CONVERT_BAD_ARGUMENT,
     Text(""), kUntouched},
    {"FixedSourceShorterThanItsType", SQL_C_DOUBLE, Bytes(2.5), 4, SQL_C_CHAR, 8,
     VX_CONVERT_BAD_ARGUMENT, Text(""), kUntouched},
};

// The lambda names each test after its row instead of its index, giving for example
// Conversions/ConvertFieldValueTest.ConvertsWithinTheTarget/TextFits, so a filter keeps working
// when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Conversions, ConvertFieldValueTest, ::testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These calls also leave out the trailing arguments, so they show that the indicator and the error
// text are optional.
TEST(ConvertFieldValue, NullPointersAreRefused) {
    // Filled with x so that the NUL expected after the first call can only come from
    // ConvertFieldValue.
    char target[8] = "xxxxxxx";
    EXPECT_EQ(ConvertFieldValue(nullptr, SQL_C_CHAR, 3, target, SQL_C_CHAR, 8),
              VX_CONVERT_BAD_ARGUMENT);
    // A text target is emptied even when the source is refused, so a caller who ignores the result
    // reads an empty string and not old content.
    EXPECT_EQ(target[0], '\0');
    EXPECT_EQ(ConvertFieldValue("abc", SQL_C_CHAR, 3, nullptr, SQL_C_CHAR, 8),
              VX_CONVERT_BAD_ARGUMENT);
    // NULL needs no source at all.
    long indicator = 0;
    // The same null source as in the first call; only the length differs. SQL_NULL_DATA therefore
    // has to be recognised before the source pointer is rejected.
    EXPECT_EQ(
        ConvertFieldValue(nullptr, SQL_C_CHAR, SQL_NULL_DATA, target, SQL_C_CHAR, 8, &indicator),
        VX_CONVERT_NULL);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
}

// Converts text to a fixed type and back and expects the same characters. A text listed here must
// already have the form that ConvertFieldValue prints: "3.0" would fail, since WholeDoubleText
// expects "3" for that value.
TEST(ConvertFieldValue, TextRoundTripsThroughEveryFixedType) {
    // Mostly values at the edge of their type: the lowest signed 64-bit integer, the highest
    // unsigned 32-bit and 8-bit ones, the largest float. 0.30000000000000004 needs all 17
    // significant digits, so printing fewer would return a different text.
    struct {
        short type;
        long size;
        const char* text;
    } const cases[] = {{SQL_C_DOUBLE, 8, "0.30000000000000004"},
                       {SQL_C_DOUBLE, 8, "1e+300"},
                       {SQL_C_FLOAT, 4, "3.4028235e+38"},
                       {SQL_C_SBIGINT, 8, "-9223372036854775808"},
                       {SQL_C_ULONG, 4, "4294967295"},
                       {SQL_C_UTINYINT, 1, "255"},
                       {SQL_C_TIMESTAMP, 16, "9999-12-31 23:59:59.999"},
                       {SQL_C_DATE, 6, "0001-01-01"},
                       {SQL_C_TIME, 6, "00:00:00"}};
    for (const auto& c : cases) {
        // Sixteen bytes match the largest size in the list, the timestamp; a longer type needs a
        // larger array.
        unsigned char value[16];
        // The size is the target's room here and the source's length on the way back. The
        // assertion is fatal because after a failure the value would be read uninitialised.
        ASSERT_EQ(ConvertFieldValue(c.text, SQL_C_CHAR, SQL_NTS, value, c.type, c.size),
                  VX_CONVERT_OK)
            << c.text;
        char text[64];
        long indicator = 0;
        ASSERT_EQ(
            ConvertFieldValue(value, c.type, c.size, text, SQL_C_CHAR, sizeof text, &indicator),
            VX_CONVERT_OK)
            << c.text;
        EXPECT_STREQ(text, c.text);
        // The length without the NUL, so 3 for "255".
        EXPECT_EQ(indicator, static_cast<long>(std::strlen(c.text)));
    }
}

// Compares each code's text with the one returned for -99, which stands for a number that is no
// result code. A code without an entry of its own would return that same text and fail.
TEST(ConvertFieldValue, EveryResultHasAText) {
    // Relies on the result codes being consecutive, with VX_CONVERT_OK the lowest and
    // VX_CONVERT_BAD_ARGUMENT the highest. A code added beyond that end is not visited until the
    // bound is moved.
    for (long result = VX_CONVERT_OK; result <= VX_CONVERT_BAD_ARGUMENT; ++result) {
        EXPECT_STRNE(GetConvertResultText(result), GetConvertResultText(-99)) << result;
    }
}

} // namespace

/*
 * Checks the two outside forms of a universal id, 32 hexadecimal digits and 16 bytes. The text
 * swaps the two words within each part, while the bytes keep the order in memory, so the forms
 * cannot be converted into each other digit by digit.
 */
#include <gtest/gtest.h>

#include "QzUniversalID.h"

namespace {

TEST(UniversalIDTest, TextFormTakesSecondWordOfEachPartFirst) {
    UNIVERSALNOTEID_tag tag;
    tag.File[0] = 1;
    tag.File[1] = 2;
    tag.Note[0] = 3;
    tag.Note[1] = 4;
    QzUniversalID id(tag);
    EXPECT_EQ(id.GetText(), "00000002000000010000000400000003");

    QzUniversalID back;
    ASSERT_EQ(back.SetText("00000002000000010000000400000003"), 0u);
    EXPECT_EQ(back, id);
    // Lower-case digits are accepted, but GetText writes upper case.
    ASSERT_EQ(back.SetText("deadbeef000000010000000400000003"), 0u);
    EXPECT_EQ(back.GetText(), "DEADBEEF000000010000000400000003");
}

TEST(UniversalIDTest, BytesRoundTripInMemoryOrder) {
    UNIVERSALNOTEID_tag tag{{0x11223344, 0x55667788}, {0x99AABBCC, 0xDDEEFF00}};
    BYTE bytes[16];
    QzUniversalID(tag).ToBytes(bytes);
    // The lowest byte of File[0] comes first, as on a little-endian machine; File[1] starts at
    // byte 4.
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[4], 0x88);
    EXPECT_EQ(QzUniversalID::FromBytes(bytes), QzUniversalID(tag));
}

TEST(UniversalIDTest, BadTextsAreRefusedAndLeaveTheId) {
    // The last text has 32 characters including its leading blank, so a length check alone would
    // accept it.
    const char* cases[] = {nullptr,
                           "",
                           "0000000200000001000000040000000",    // 31 digits
                           "000000020000000100000004000000033",  // 33 digits
                           "0000000200000001000000040000000G",   // not hexadecimal
                           "00000002-0000001000000040000000003", // separator
                           " 0000000200000001000000040000000"};
    for (const char* text : cases) {
        QzUniversalID id(UNIVERSALNOTEID_tag{{7, 7}, {7, 7}});
        EXPECT_EQ(id.SetText(text), QZ_ERR_INVALID_ARG) << (text ? text : "null");
        EXPECT_EQ(id.GetText(), "00000007000000070000000700000007");
    }
}

} // namespace

// The "$ViewFormat" and "$Collation" codecs, byte for byte and on damage.
#include <gtest/gtest.h>

#include "QzViewFormat.h"

namespace {

// One ascending text column with a formula and one descending date-time column without, so that
// both sort directions, an empty formula and the time kind are covered. The tests below depend on
// the exact lengths of these names.
QzViewFormat TwoColumns() {
    QzViewFormat format;
    QzViewColumn text;
    text.itemName = text.title = "h_Name";
    text.sortFlags = 1;
    text.formula = "F1";
    QzViewColumn date;
    date.itemName = date.title = "@Modified";
    date.sortFlags = 5;
    date.dataType = 0x400;
    date.timeKind = 2;
    format.columns = {text, date};
    return format;
}

WORD At(const std::string& bytes, std::size_t i) {
    // The casts to BYTE keep a char above 0x7F from being widened as a negative number, which
    // would set the whole high byte.
    return static_cast<WORD>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
}

TEST(ViewFormatTest, EncodesTheLayoutAndDecodesItBack) {
    std::string bytes;
    ASSERT_EQ(TwoColumns().Encode(bytes), 0u);
    // Name, title and formula of the first column, then name and title of the second: 32 bytes.
    // With the 10-byte head, two records and the trailer the item has 144 bytes.
    const std::size_t variable = 6 + 6 + 2 + 9 + 9;
    ASSERT_EQ(bytes.size(), 10 + 2 * 32 + variable + 38);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(At(bytes, 2), 2);
    EXPECT_EQ(At(bytes, 6), 10);
    EXPECT_EQ(At(bytes, 10), 0x4356);
    EXPECT_EQ(At(bytes, 12), 1);
    EXPECT_EQ(At(bytes, 18), 2); // formula length
    EXPECT_EQ(At(bytes, 22), 20);
    // The second record starts at 42, after the 10-byte head and one record of 32 bytes.
    EXPECT_EQ(At(bytes, 42 + 2), 5);
    EXPECT_EQ(bytes[42 + 27], 2);
    EXPECT_EQ(At(bytes, 42 + 28), 0x400);
    EXPECT_EQ(At(bytes, 42 + 30), 0x2000);
    // The variable data starts at 74, behind the head and both records.
    EXPECT_EQ(bytes.substr(74, 14), "h_Nameh_NameF1");
    EXPECT_EQ(At(bytes, bytes.size() - 38), 38);

    QzViewFormat decoded;
    ASSERT_EQ(
        QzViewFormat::Decode(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), decoded),
        0u);
    ASSERT_EQ(decoded.columns.size(), 2u);
    EXPECT_EQ(decoded.columns[0].formula, "F1");
    EXPECT_TRUE(decoded.columns[1].IsDescending());
    EXPECT_EQ(decoded.columns[1].timeKind, 2);
}

TEST(ViewFormatTest, SortFlagsFollowBitOneAndBitFour) {
    struct Case {
        WORD flags;
        bool sorted;
        bool descending;
    } cases[] = {{0, false, false}, {1, true, false}, {5, true, true}, {4, false, false}};
    for (const Case& c : cases) {
        QzViewColumn column;
        column.sortFlags = c.flags;
        EXPECT_EQ(column.IsSorted(), c.sorted) << c.flags;
        EXPECT_EQ(column.IsDescending(), c.descending) << c.flags;
    }
}

TEST(ViewFormatTest, DamagedBytesGiveAStatus) {
    std::string good;
    ASSERT_EQ(TwoColumns().Encode(good), 0u);
    // Several cases change the high byte of a length or count: byte 15 set to 0x40 turns the name
    // length 6 into 0x4006, far beyond the item.
    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut in the trailer", [](std::string& b) { b.resize(b.size() - 1); }},
        {"one byte too many", [](std::string& b) { b.push_back(0); }},
        {"wrong version", [](std::string& b) { b[0] = 2; }},
        {"column count too large", [](std::string& b) { b[3] = 0x7F; }},
        {"record mark", [](std::string& b) { b[10] = 0; }},
        {"name length past the end", [](std::string& b) { b[15] = 0x40; }},
        {"formula length past the end", [](std::string& b) { b[19] = static_cast<char>(0xFF); }},
        {"trailer length", [](std::string& b) { b[b.size() - 38] = 37; }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so one fault cannot hide another.
        std::string bytes = good;
        c.damage(bytes);
        QzViewFormat decoded;
        EXPECT_EQ(QzViewFormat::Decode(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                       decoded),
                  QZ_ERR_STORAGE)
            << c.label;
        // A refused item must also leave no half-read columns behind.
        EXPECT_TRUE(decoded.columns.empty()) << c.label;
    }
}

TEST(ViewCollationTest, EncodesDescriptorsAndDecodesThemBack) {
    const QzViewCollation collation = QzViewCollation::FromFormat(TwoColumns());
    std::string bytes;
    ASSERT_EQ(collation.Encode(bytes), 0u);
    // A head of 6 bytes, two descriptors of 7 and the names of 6 and 9 characters.
    ASSERT_EQ(bytes.size(), 6u + 14u + 15u);
    EXPECT_EQ(At(bytes, 0), bytes.size());
    EXPECT_EQ(At(bytes, 2), 2);
    EXPECT_EQ(bytes[5], 0x44);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[7], 0x66);
    // The second descriptor starts at 6 + 7 = 13; its first byte is 1 for descending, and its name
    // offset, 3 bytes further on, is the length of "h_Name".
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(At(bytes, 13 + 3), 6);
    EXPECT_EQ(bytes.substr(20), "h_Name@Modified");

    QzViewCollation decoded;
    ASSERT_EQ(
        QzViewCollation::Decode(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), decoded),
        0u);
    ASSERT_EQ(decoded.columns.size(), 2u);
    EXPECT_EQ(decoded.columns[1].name, "@Modified");

    // The cuts leave nothing, less than the head, and all but the last name byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() - 1}) {
        std::string damaged = bytes.substr(0, cut);
        EXPECT_EQ(QzViewCollation::Decode(reinterpret_cast<const BYTE*>(damaged.data()),
                                          damaged.size(), decoded),
                  QZ_ERR_STORAGE)
            << cut;
    }
    std::string offset = bytes;
    // Byte 16 is the low byte of the second offset (13 + 3); 0x30 is 48, while the names take up
    // 15 bytes.
    offset[16] = 0x30; // the second name's offset past the names
    EXPECT_EQ(QzViewCollation::Decode(reinterpret_cast<const BYTE*>(offset.data()), offset.size(),
                                      decoded),
              QZ_ERR_STORAGE);
}

} // namespace

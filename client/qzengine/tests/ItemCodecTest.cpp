/*
 * Checks QzItemCodec by encoding values to bytes and decoding them again, comparing both the bytes
 * and the values. The encoders for texts, numbers and times also choose a type code, which the
 * tests hand back to the matching decoder together with the byte count. The later tests feed
 * hand-made bytes to the decoders to pin down three outcomes: success replaces the old value, bad
 * bytes give QZ_ERR_STORAGE, and a type the decoder doesn't handle gives QZ_ERR_WRONG_TYPE.
 */
#include <gtest/gtest.h>

#include "QzItemCodec.h"

namespace {

// The pointer borrows the string's own buffer, so the string must stay alive and unchanged while
// it is used. The length is passed separately because encoded values contain zero bytes.
const BYTE* Bytes(const std::string& text) {
    return reinterpret_cast<const BYTE*>(text.data());
}

// Exactly one text is stored as its bare bytes; none, or two and more, become a list. A list is a
// 16-bit count, low byte first, then one 16-bit length for each text, then the texts end to end:
// "a" and "bc" take 2 + 4 + 3 = 9 bytes.
TEST(ItemCodecTest, TextsPickOneValueOrListType) {
    struct Case {
        std::vector<std::string> texts;
        WORD type;
        // Expected bytes with zeros in them are built with an explicit length, since a string made
        // from a bare literal would end at the first zero.
        std::string bytes;
    } cases[] = {
        {{"abc"}, QZ_TYPE_TEXT, "abc"},
        {{}, QZ_TYPE_TEXT_LIST, std::string("\0\0", 2)},
        {{"a", "bc"}, QZ_TYPE_TEXT_LIST, std::string("\2\0\1\0\2\0abc", 9)},
        {{"", ""}, QZ_TYPE_TEXT_LIST, std::string("\2\0\0\0\0\0", 6)},
    };
    for (const Case& c : cases) {
        WORD type = 0;
        std::string bytes;
        ASSERT_EQ(QzItemCodec::EncodeText(QzText(c.texts), type, bytes), 0u);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
        QzText back;
        // Decoding uses the type and bytes the encoder just gave, so the encoding has to succeed
        // before this step means anything.
        ASSERT_EQ(QzItemCodec::DecodeText(type, Bytes(bytes), bytes.size(), back), 0u);
        EXPECT_EQ(back.GetTexts(), c.texts);
    }
}

TEST(ItemCodecTest, ValuesOfEveryKindRoundTrip) {
    QzNumbers numbers;
    // Both numbers have an exact binary form, so comparing the decoded values for equality is
    // sound.
    numbers.Append(1.5);
    numbers.Append(-2);
    WORD type = 0;
    std::string bytes;
    ASSERT_EQ(QzItemCodec::EncodeNumbers(numbers, type, bytes), 0u);
    EXPECT_EQ(type, QZ_TYPE_NUMBER_LIST);
    QzNumbers numbersBack;
    ASSERT_EQ(QzItemCodec::DecodeNumbers(type, Bytes(bytes), bytes.size(), numbersBack), 0u);
    EXPECT_EQ(numbersBack, numbers);

    QzDatetimes times;
    QzDatetime day;
    ASSERT_EQ(day.SetDate(3, 15, 2008), 0u);
    times.Append(day);
    // A default QzDatetime is empty, and it must keep its place in the list as an empty entry.
    times.Append(QzDatetime());
    ASSERT_EQ(QzItemCodec::EncodeDatetimes(times, type, bytes), 0u);
    EXPECT_EQ(type, QZ_TYPE_TIME_LIST);
    // A 16-bit count and two values of 12 bytes each. The string still held the encoded numbers,
    // so the size also shows that encoding replaces its contents.
    EXPECT_EQ(bytes.size(), 2u + 24u);
    QzDatetimes timesBack;
    ASSERT_EQ(QzItemCodec::DecodeDatetimes(type, Bytes(bytes), bytes.size(), timesBack), 0u);
    ASSERT_EQ(timesBack.GetCount(), 2u);
    EXPECT_EQ(timesBack.Get(0).Compare(day), 0);
    EXPECT_TRUE(timesBack.Get(1).IsEmpty());

    std::vector<QzUniversalID> ids{QzUniversalID(UNIVERSALNOTEID_tag{{1, 2}, {3, 4}})};
    ASSERT_EQ(QzItemCodec::EncodeNoteRefs(ids, bytes), 0u);
    // A 16-bit count and one ID of 16 bytes.
    EXPECT_EQ(bytes.size(), 18u);
    std::vector<QzUniversalID> idsBack;
    ASSERT_EQ(
        QzItemCodec::DecodeNoteRefs(QZ_TYPE_NOTEREF_LIST, Bytes(bytes), bytes.size(), idsBack), 0u);
    EXPECT_EQ(idsBack, ids);

    // The empty paragraph in the middle must come back as an entry of its own and not vanish
    // between its neighbours.
    std::vector<std::string> paragraphs{"first", "", "third"};
    ASSERT_EQ(QzItemCodec::EncodeComposite(paragraphs, bytes), 0u);
    std::vector<std::string> paragraphsBack;
    ASSERT_EQ(
        QzItemCodec::DecodeComposite(QZ_TYPE_COMPOSITE, Bytes(bytes), bytes.size(), paragraphsBack),
        0u);
    EXPECT_EQ(paragraphsBack, paragraphs);

    QzObjectInfo info;
    info.name = "pic.GIF";
    info.size = 42;
    ASSERT_EQ(QzItemCodec::EncodeObject(info, bytes), 0u);
    QzObjectInfo infoBack;
    ASSERT_EQ(QzItemCodec::DecodeObject(QZ_TYPE_OBJECT, Bytes(bytes), bytes.size(), infoBack), 0u);
    EXPECT_EQ(infoBack.name, "pic.GIF");
    EXPECT_EQ(infoBack.size, 42u);
}

TEST(ItemCodecTest, MalformedBytesAreAStatusNeverARead) {
    struct Case {
        WORD type;
        // Each row breaks the layout in one way. Seven bytes are one short of a number and eleven
        // are one short of a time, while a count of 3 or 2 with nothing after it promises values
        // that aren't there.
        std::string bytes;
    } cases[] = {
        {QZ_TYPE_TEXT_LIST, ""},
        {QZ_TYPE_TEXT_LIST, std::string("\2\0\5\0", 4)},   // lengths missing
        {QZ_TYPE_TEXT_LIST, std::string("\1\0\5\0ab", 6)}, // text shorter than said
        {QZ_TYPE_TEXT_LIST, std::string("\1\0\1\0ab", 6)}, // trailing bytes
        {QZ_TYPE_NUMBER, "1234567"},
        {QZ_TYPE_NUMBER_LIST, std::string("\3\0", 2)},
        {QZ_TYPE_TIME, "12345678901"},
        {QZ_TYPE_TIME, std::string("\0\0\0\0\xFF\xFF\xFF\x7F\0\0\0\0", 12)}, // time too large
        {QZ_TYPE_NOTEREF_LIST, std::string("\2\0", 2)},
        {QZ_TYPE_COMPOSITE, std::string("\xFF\xFF\xFF\xFF", 4)},
        {QZ_TYPE_OBJECT, std::string(28, '\0')}, // no name
    };
    for (const Case& c : cases) {
        QzText text;
        QzNumbers numbers;
        QzDatetimes times;
        std::vector<QzUniversalID> ids;
        std::vector<std::string> paragraphs;
        QzObjectInfo info;
        QzStatus status = 0;
        const BYTE* data = Bytes(c.bytes);
        // Each type goes to its own decoder, because a decoder given a foreign type may answer
        // QZ_ERR_WRONG_TYPE instead of the status expected here.
        switch (c.type) {
        case QZ_TYPE_TEXT_LIST:
            status = QzItemCodec::DecodeText(c.type, data, c.bytes.size(), text);
            break;
        case QZ_TYPE_NUMBER:
        case QZ_TYPE_NUMBER_LIST:
            status = QzItemCodec::DecodeNumbers(c.type, data, c.bytes.size(), numbers);
            break;
        case QZ_TYPE_TIME:
            status = QzItemCodec::DecodeDatetimes(c.type, data, c.bytes.size(), times);
            break;
        case QZ_TYPE_NOTEREF_LIST:
            status = QzItemCodec::DecodeNoteRefs(c.type, data, c.bytes.size(), ids);
            break;
        case QZ_TYPE_COMPOSITE:
            status = QzItemCodec::DecodeComposite(c.type, data, c.bytes.size(), paragraphs);
            break;
        // Only QZ_TYPE_OBJECT gets here now. A row with a new type needs its own case, or its
        // bytes are read as an object.
        default:
            status = QzItemCodec::DecodeObject(c.type, data, c.bytes.size(), info);
            break;
        }
        // std::hex stays in force for the size too, so a failing row of 28 bytes is reported as
        // 1c.
        EXPECT_EQ(status, QZ_ERR_STORAGE) << std::hex << c.type << " " << c.bytes.size();
    }
}

// Readers decode value after value into one list: each decode gives exactly
// the new value, whatever the list held; a malformed one leaves it as it was.
TEST(ItemCodecTest, DecodingIntoAUsedValueReplacesItWhole) {
    // Three texts, the first a long one, so that anything left over from the old value would show
    // in the result.
    const std::vector<std::string> previous{"first long text of the list", "b", "c"};
    const struct {
        WORD type;
        std::string bytes;
        // An empty QZ_TYPE_TEXT value is one empty text, while a list with count 0 holds no text
        // at all.
        std::vector<std::string> texts; // empty with `fails`
        bool fails;
    } texts[] = {
        {QZ_TYPE_TEXT, "one", {"one"}, false},
        {QZ_TYPE_TEXT, "", {""}, false},
        {QZ_TYPE_TEXT_LIST, std::string("\0\0", 2), {}, false},
        {QZ_TYPE_TEXT_LIST, std::string("\2\0\1\0\0\0x", 7), {"x", ""}, false},
        {QZ_TYPE_TEXT_LIST, std::string("\1\0\5\0ab", 6), {}, true},
    };
    for (const auto& c : texts) {
        QzText value{std::vector<std::string>(previous)};
        const QzStatus status =
            QzItemCodec::DecodeText(c.type, Bytes(c.bytes), c.bytes.size(), value);
        EXPECT_EQ(status, c.fails ? QZ_ERR_STORAGE : 0u) << c.bytes;
        EXPECT_EQ(value.GetTexts(), c.fails ? previous : c.texts) << c.bytes;
    }

    QzNumbers numbers;
    for (const double number : {1.0, 2.0, 3.0}) {
        numbers.Append(number);
    }
    double half = 0.5;
    std::string one(reinterpret_cast<const char*>(&half), sizeof half);
    ASSERT_EQ(QzItemCodec::DecodeNumbers(QZ_TYPE_NUMBER, Bytes(one), one.size(), numbers), 0u);
    EXPECT_EQ(numbers.GetValues(), std::vector<double>{0.5});
    // The same eight bytes are no valid list: on a little-endian machine 0.5 begins with zero
    // bytes, which read as count 0 with six bytes left over.
    EXPECT_EQ(QzItemCodec::DecodeNumbers(QZ_TYPE_NUMBER_LIST, Bytes(one), one.size(), numbers),
              QZ_ERR_STORAGE);
    EXPECT_EQ(numbers.GetValues(), std::vector<double>{0.5});

    QzDatetime day;
    ASSERT_EQ(day.SetDate(3, 15, 2008), 0u);
    QzDatetimes times;
    // Two entries beforehand, so a count of 1 after decoding proves that the old ones were
    // dropped.
    times.Append(QzDatetime());
    times.Append(QzDatetime());
    WORD type = 0;
    std::string bytes;
    ASSERT_EQ(QzItemCodec::EncodeDatetimes(QzDatetimes(day), type, bytes), 0u);
    ASSERT_EQ(QzItemCodec::DecodeDatetimes(type, Bytes(bytes), bytes.size(), times), 0u);
    ASSERT_EQ(times.GetCount(), 1u);
    EXPECT_EQ(times.Get(0).Compare(day), 0);
    // The second of two values is out of range: neither is taken.
    std::string list("\2\0", 2);
    // A lone time is encoded just as it is inside a list, so its bytes serve as the first entry.
    // The list has the right size, 2 + 12 + 12 bytes, which leaves the second value as the only
    // reason to refuse it.
    list += bytes;
    list += std::string("\0\0\0\0\xFF\xFF\xFF\x7F\0\0\0\0", 12);
    EXPECT_EQ(QzItemCodec::DecodeDatetimes(QZ_TYPE_TIME_LIST, Bytes(list), list.size(), times),
              QZ_ERR_STORAGE);
    ASSERT_EQ(times.GetCount(), 1u);
    EXPECT_EQ(times.Get(0).Compare(day), 0);
}

TEST(ItemCodecTest, WrongTypeAndOversizedListsAreRefused) {
    QzText text;
    EXPECT_EQ(QzItemCodec::DecodeText(QZ_TYPE_NUMBER, nullptr, 0, text), QZ_ERR_WRONG_TYPE);
    QzNumbers numbers;
    EXPECT_EQ(QzItemCodec::DecodeNumbers(QZ_TYPE_TEXT, nullptr, 0, numbers), QZ_ERR_WRONG_TYPE);
    QzText big;
    // 70000 is more than a 16-bit length can hold (65535), and the second text forces the list
    // form, which needs such lengths.
    big.Append(std::string(70000, 'x'));
    big.Append("y");
    WORD type = 0;
    std::string bytes;
    EXPECT_EQ(QzItemCodec::EncodeText(big, type, bytes), QZ_ERR_INVALID_ARG);
    QzText single(std::string(70000, 'x').c_str());
    EXPECT_EQ(QzItemCodec::EncodeText(single, type, bytes), 0u) << "one text has no 64K limit";
}

} // namespace

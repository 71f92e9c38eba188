#include "CharacterSet.h"

#include "Thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsUndefinedIn1252(int byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

TEST(CharacterSetTest, EveryDefinedByteRoundTrips) {
    std::string native;
    for (int byte = 1; byte < 256; ++byte) {
        if (!IsUndefinedIn1252(byte)) {
            native += static_cast<char>(byte);
        }
    }
    std::string utf8;
    ASSERT_EQ(ConvertCp1252ToUtf8(native, utf8), TRUE);
    EXPECT_GT(utf8.size(), native.size());
    std::string back;
    ASSERT_EQ(ConvertUtf8ToCp1252(utf8, back), TRUE);
    EXPECT_EQ(back, native);
}

// The letters of item and formula names: ASCII letters and the accented
// letters of the native set, none of its signs, digits or punctuation.
TEST(CharacterSetTest, LettersOfTheNativeSet) {
    const std::string letters = "AZaz\x83\x8A\x8C\x8E\x9A\x9C\x9E\x9F\xAA\xB5\xBA\xC0\xC9"
                                "\xD6\xD8\xDF\xE9\xF6\xF8\xFF";
    const std::string others = std::string("09_$ @.-()|\"\\\x7F\x80\x81\x82\x84\x8B\x91"
                                           "\x96\x99\x9B\xA0\xA9\xB2\xBF\xD7\xF7") +
                               '\0';
    for (unsigned char byte : letters) {
        EXPECT_TRUE(IsCp1252Letter(byte)) << int{byte};
    }
    for (unsigned char byte : others) {
        EXPECT_FALSE(IsCp1252Letter(byte)) << int{byte};
    }
}

TEST(CharacterSetTest, KnownCharacters) {
    struct Case {
        std::string native;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80", "\xE2\x82\xAC"},                             // euro sign
        {"caf\xE9", "caf\xC3\xA9"},                           // e acute
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"}, // curly quotes
        {"\xFF", "\xC3\xBF"},
    };
    for (const Case& known : cases) {
        std::string converted;
        EXPECT_EQ(ConvertCp1252ToUtf8(known.native, converted), TRUE);
        EXPECT_EQ(converted, known.utf8);
        EXPECT_EQ(ConvertUtf8ToCp1252(known.utf8, converted), TRUE);
        EXPECT_EQ(converted, known.native);
    }
}

TEST(CharacterSetTest, UndefinedNativeBytesAreRefused) {
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        if (!IsUndefinedIn1252(byte)) {
            continue;
        }
        std::string out = "stale";
        std::string input = std::string("ok ") + static_cast<char>(byte) + " end";
        EXPECT_EQ(ConvertCp1252ToUtf8(input, out), FALSE) << byte;
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_TRUE(out.empty());
    }
}

TEST(CharacterSetTest, BadOrForeignUtf8IsRefused) {
    struct Case {
        const char* why;
        std::string utf8;
    };
    const Case cases[] = {
        {"cut sequence at the end", "abc\xC3"},
        {"cut sequence inside", "a\xE2\x82z"},
        {"lone continuation byte", "a\x80z"},
        {"overlong slash", "\xC0\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"byte never in UTF-8", "\xFF"},
        {"character outside Windows-1252", "\xE4\xB8\xAD"},
        {"emoji outside Windows-1252", "\xF0\x9F\x98\x80"},
    };
    for (const Case& bad : cases) {
        std::string out = "stale";
        EXPECT_EQ(ConvertUtf8ToCp1252(bad.utf8, out), FALSE) << bad.why;
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << bad.why;
        EXPECT_TRUE(out.empty()) << bad.why;
    }
}

TEST(CharacterSetTest, LongTextIsConvertedWhole) {
    std::string native(300000, '\x80');
    std::string utf8;
    ASSERT_EQ(ConvertCp1252ToUtf8(native, utf8), TRUE);
    EXPECT_EQ(utf8.size(), native.size() * 3);
    std::string back;
    ASSERT_EQ(ConvertUtf8ToCp1252(utf8, back), TRUE);
    EXPECT_EQ(back, native);
}

} // namespace

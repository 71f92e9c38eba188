/*
 * Checks the conversions between Windows-1252 and UTF-8, and the letter, case, sort-key and
 * charset-name helpers built around the same character set. Conversion tests mostly go there and
 * back and compare bytes; refusal tests start from a filled output string and expect FALSE, an
 * emptied output and ERROR_NO_UNICODE_TRANSLATION. The tests share no state, so they can run in
 * any order.
 */
#include "CharacterSet.h"

#include "Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AwkwardValues.h"

namespace {

// The five byte values that Windows-1252 assigns to no character. One test skips them and another
// expects each to be refused, so a change here moves both.
bool IsUndefinedIn1252(int byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

TEST(CharacterSetTest, EveryDefinedByteRoundTrips) {
    std::string native;
    // Starts at 1, so 250 bytes are tested here; an embedded NUL has its own case in
    // KnownCharacters.
    for (int byte = 1; byte < 256; ++byte) {
        if (!IsUndefinedIn1252(byte)) {
            native += static_cast<char>(byte);
        }
    }
    std::string utf8;
    ASSERT_EQ(ConvertCp1252ToUtf8(native, utf8), TRUE);
    // Each byte from 0x80 up takes two or three bytes in UTF-8, so the result must be strictly
    // longer.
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
    // Building a string from a literal stops at the first NUL, so the NUL is appended separately
    // to be tested too.
    const std::string others = std::string("09_$ @.-()|\"\\\x7F\x80\x81\x82\x84\x8B\x91"
                                           "\x96\x99\x9B\xA0\xA9\xB2\xBF\xD7\xF7") +
                               '\0';
    // Reading as unsigned char keeps bytes from 0x80 up positive, and int{byte} makes a failure
    // print the number instead of a raw character.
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
    // The case with an embedded NUL gives its length of 3 explicitly; otherwise the text would end
    // after "a" and the case would test nothing new.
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
        // The output string still holds the previous result, so the exact comparison also shows
        // that a conversion replaces its output and does not append to it.
        EXPECT_EQ(ConvertUtf8ToCp1252(known.utf8, converted), TRUE);
        EXPECT_EQ(converted, known.native);
    }
}

TEST(CharacterSetTest, UndefinedNativeBytesAreRefused) {
    // All five undefined bytes lie between 0x80 and 0x9F, so this range reaches each of them.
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
    // The overlong case C0 AF would decode to 0x2F, a slash; ED A0 80 would be U+D800 and F4 90 80
    // 80 would be U+110000. The last two cases are well-formed UTF-8 and are refused only because
    // Windows-1252 has no byte for them.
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
    // The euro sign grows from one byte to three, the largest growth for this character set:
    // 300000 bytes become 900000.
    std::string native(300000, '\x80');
    std::string utf8;
    ASSERT_EQ(ConvertCp1252ToUtf8(native, utf8), TRUE);
    EXPECT_EQ(utf8.size(), native.size() * 3);
    std::string back;
    ASSERT_EQ(ConvertUtf8ToCp1252(utf8, back), TRUE);
    EXPECT_EQ(back, native);
}

} // namespace

namespace {

// The awkward texts: those Windows-1252 holds come back byte for byte; the
// others are refused as plain text and kept as references in HTML.
TEST(CharacterSetTest, AwkwardTextsRoundTripOrAreRefused) {
    for (const tvxtest::AwkwardValue& awkward : tvxtest::AwkwardValues("text")) {
        // The expected result hangs on the wording of the description: a value whose text lacks
        // this phrase is expected to convert and come back unchanged.
        const bool foreign = awkward.why.find("outside Windows-1252") != std::string::npos;
        std::string native;
        EXPECT_EQ(ConvertUtf8ToCp1252(awkward.value, native), foreign ? FALSE : TRUE)
            << awkward.why;
        if (foreign) {
            EXPECT_TRUE(native.empty());
            std::string html;
            ASSERT_EQ(ConvertUtf8ToCp1252Html(awkward.value, html), TRUE) << awkward.why;
            EXPECT_NE(html.find("&#"), std::string::npos) << html;
            continue;
        }
        std::string back;
        ASSERT_EQ(ConvertCp1252ToUtf8(native, back), TRUE) << awkward.why;
        EXPECT_EQ(back, awkward.value) << awkward.why;
    }
}

TEST(CharacterSetTest, HtmlKeepsForeignCharactersAsReferences) {
    std::string html;
    // CE B1 is U+03B1, decimal 945, and the emoji is U+1F600, decimal 128512; both become
    // references. The euro sign has a native byte, so it stays as 0x80.
    ASSERT_EQ(ConvertUtf8ToCp1252Html("\xCE\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80", html), TRUE);
    EXPECT_EQ(html, "&#945; \x80 &#128512;");
    // References stand in for characters the native set lacks, not for malformed input: a cut
    // sequence still fails and empties the output.
    EXPECT_EQ(ConvertUtf8ToCp1252Html("bad \xC3", html), FALSE);
    EXPECT_TRUE(html.empty());
}

TEST(CharacterSetTest, CaseMappingCoversEveryLetter) {
    // Upper and lower pairs: ASCII, Latin-1, and the four in 0x80-0x9F.
    std::vector<std::pair<int, int>> pairs;
    for (int ch = 'A'; ch <= 'Z'; ++ch) {
        pairs.emplace_back(ch, ch + 0x20);
    }
    for (int ch = 0xC0; ch <= 0xDE; ++ch) {
        // 0xD7 is the multiplication sign and 0xF7, 0x20 above it, the division sign; they are not
        // a case pair.
        if (ch != 0xD7) {
            pairs.emplace_back(ch, ch + 0x20);
        }
    }
    // These pairs break the 0x20 distance: three are 0x10 apart, and 0x9F pairs with 0xFF.
    pairs.insert(pairs.end(), {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}});
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(Cp1252ToLower(static_cast<unsigned char>(upper)), lower) << upper;
        EXPECT_EQ(Cp1252ToUpper(static_cast<unsigned char>(lower)), upper) << lower;
    }
    // No case: signs, digits, sharp s and micro.
    for (const int ch : {int{'1'}, int{'$'}, 0xD7, 0xF7, 0xDF, 0xB5, 0x80, 0x96}) {
        EXPECT_EQ(Cp1252ToLower(static_cast<unsigned char>(ch)), ch) << ch;
        // Windows-1252 has no single-byte capital for sharp s or micro, so upper-casing must leave
        // them as they are.
        EXPECT_EQ(Cp1252ToUpper(static_cast<unsigned char>(ch)), ch) << ch;
    }
}

TEST(CharacterSetTest, SortKeysPutAccentedLettersWithTheirBase) {
    const auto key = [](const char* text) { return Cp1252SortKey(text); };
    EXPECT_EQ(key("\xC4rger"), key("\xE4rger")); // Ärger equals ärger
    EXPECT_EQ(key("\xC4rger"), "arger");
    // Compared as raw bytes, 0xC4 would come after "Z" (0x5A); the key starts with "a" and so
    // sorts first.
    EXPECT_LT(key("\xC4rger"), key("Zebra"));
    EXPECT_LT(key("Abend"), key("\xC4rger"));
    EXPECT_EQ(key("\xC9T\xC9"), key("ete")); // case and accents folded
    EXPECT_EQ(key("\x8C"
                  "il"),
              "oeil"); // Œil
    // The literal is split because "e" is a hex digit and would be read as part of the escape. One
    // byte becomes two letters here, so a key can be longer than its text.
    EXPECT_EQ(key("Stra\xDF"
                  "e"),
              "strasse");
    EXPECT_EQ(key("12 \x80"), "12 \x80");
}

} // namespace

namespace {

TEST(CharacterSetTest, NativeCharsetNamesInAnyCase) {
    for (const char* name : {"windows-1252", "WINDOWS-1252", "ISO-8859-1", "us-ascii", "Latin1"}) {
        EXPECT_TRUE(IsNativeCharsetName(name)) << name;
    }
    // "windows-12520" and "1252" show that the whole name must match, not just its beginning or
    // end.
    for (const char* name : {"utf-8", "iso-8859-2", "windows-12520", "", "1252"}) {
        EXPECT_FALSE(IsNativeCharsetName(name)) << name;
    }
}

} // namespace

/*
 * Checks how HTML and CSS attribute text becomes the numbers, colours and font names used for RTF.
 * The helpers are called on the class itself, so no object carries state from one row to the next.
 * Table-driven tests stream the input into the failure message, which tells a bad row from its
 * neighbours.
 */
#include "HtmlToRtfStyle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Rgb = CHtmlToRtfStyle::Rgb;

// Letters count in base 26 without a zero: two letters end at 26 + 26 * 26 = 702 (zz), and 703
// starts aaa. Roman numerals stop at 3999. Beyond these ranges, or for an unknown type, plain
// digits are expected.
TEST(HtmlToRtfStyle, NumbersListItemsAsTheirTypeWrites) {
    struct Case {
        long number;
        char type;
        const char* text;
    };
    const Case cases[] = {
        {5, '1', "5"},
        {5, 'a', "e"},
        {26, 'a', "z"},
        {27, 'a', "aa"},
        {52, 'A', "AZ"},
        {53, 'A', "BA"},
        {702, 'a', "zz"},
        {703, 'a', "aaa"},
        {4, 'i', "iv"},
        {1994, 'I', "MCMXCIV"},
        {3999, 'i', "mmmcmxcix"},
        {4000, 'i', "4000"},
        {0, 'a', "0"},
        {-3, 'I', "-3"},
        {7, 'x', "7"},
        {1000000, 'a', "bdwgn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHtmlToRtfStyle::ListNumber(c.number, c.type), c.text)
            << c.number << " " << c.type;
    }
}

TEST(HtmlToRtfStyle, ReadsColours) {
    struct Case {
        const char* text;
        bool valid;
        Rgb rgb;
    };
    // Short hex doubles each digit, so #0f8 is 00 ff 88. A share of 50% is 127.5 and rounds to
    // 128; rgb() numbers outside 0 to 255 are clamped, not refused.
    const Case cases[] = {
        {"red", true, {255, 0, 0}},
        {" Navy ", true, {0, 0, 128}},
        {"#0f8", true, {0, 255, 136}},
        {"FF8000", true, {255, 128, 0}},
        {"rgb(10, 20, 30)", true, {10, 20, 30}},
        {"rgb(100%, 0%, 50%)", true, {255, 0, 128}},
        {"rgb(999,-1,1e9)", true, {255, 0, 255}},
        {"#12", false, {}},
        {"#ggg", false, {}},
        {"rgb(1,2)", false, {}},
        {"rgb(1,2,x)", false, {}},
        {"", false, {}},
        {"transparent", false, {}},
    };
    for (const Case& c : cases) {
        Rgb rgb;
        EXPECT_EQ(CHtmlToRtfStyle::ParseColor(c.text, rgb), c.valid) << c.text;
        // The colour is compared after success only, so refused text sets no expectation on rgb.
        if (c.valid) {
            EXPECT_EQ(rgb, c.rgb) << c.text;
        }
    }
}

TEST(HtmlToRtfStyle, ReadsFontSizesAsHalfPoints) {
    struct Case {
        const char* text;
        int parent;
        int halfPoints;
    };
    // At 96 pixels to the inch, 16px is 12pt, or 24 half-points. Both em and % scale the parent:
    // 1.5 * 24 = 36. Huge and tiny sizes are clamped to 3276 and 2, while -1 marks refused text.
    const Case cases[] = {
        {"12pt", 24, 24},    {"16px", 24, 24},    {"1.5em", 24, 36},      {"200%", 20, 40},
        {"x-large", 24, 36}, {"smaller", 24, 20}, {"1e300pt", 24, 3276},  {"0.1pt", 24, 2},
        {"-5pt", 24, -1},    {"bogus", 24, -1},   {"12furlongs", 24, -1}, {"", 24, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHtmlToRtfStyle::CssFontSize(c.text, c.parent), c.halfPoints) << c.text;
    }
    struct FontCase {
        const char* text;
        int halfPoints;
    };
    // A sign counts from size 3, so +2 means size 5, or 36 half-points. Oversized numbers end at
    // size 7, but 0 is refused.
    const FontCase fontCases[] = {
        {"1", 16}, {"7", 72}, {"+2", 36}, {"-1", 20}, {"+0", 24}, {"99999999999999999999", 72},
        {"0", -1}, {"x", -1}, {"+", -1},  {"", -1}};
    for (const FontCase& c : fontCases) {
        EXPECT_EQ(CHtmlToRtfStyle::FontElementSize(c.text), c.halfPoints) << c.text;
    }
}

TEST(HtmlToRtfStyle, ReadsAlignmentFacesAndNumbers) {
    EXPECT_EQ(CHtmlToRtfStyle::ParseAlign("CENTER"), 1);
    EXPECT_EQ(CHtmlToRtfStyle::ParseAlign(" right "), 2);
    EXPECT_EQ(CHtmlToRtfStyle::ParseAlign("justify"), 3);
    EXPECT_EQ(CHtmlToRtfStyle::ParseAlign("left"), 0);
    EXPECT_EQ(CHtmlToRtfStyle::ParseAlign("top"), -1);
    EXPECT_EQ(CHtmlToRtfStyle::FirstFontFamily("'Courier New', monospace"), "Courier New");
    EXPECT_EQ(CHtmlToRtfStyle::FirstFontFamily(" \"Segoe UI\" "), "Segoe UI");
    EXPECT_EQ(CHtmlToRtfStyle::FirstFontFamily("serif"), "Times New Roman");
    // Braces and backslashes are RTF syntax and a semicolon ends a font table entry, so none may
    // stay in a name.
    EXPECT_EQ(CHtmlToRtfStyle::FirstFontFamily("a;b{c}\\d"), "abcd");
    EXPECT_EQ(CHtmlToRtfStyle::FirstFontFamily(std::string(100, 'F')), std::string(64, 'F'));
    EXPECT_EQ(CHtmlToRtfStyle::ParseInteger(" 42px", 0, 100, -1), 42);
    EXPECT_EQ(CHtmlToRtfStyle::ParseInteger("99999999999999999999999", 1, 100, -1), 100);
    EXPECT_EQ(CHtmlToRtfStyle::ParseInteger("-99999999999999999999999", 1, 100, -1), 1);
    EXPECT_EQ(CHtmlToRtfStyle::ParseInteger("wide", 1, 100, -1), -1);
    CHtmlToRtfStyle::Length length = CHtmlToRtfStyle::ParseLength(" 12 PT ");
    EXPECT_TRUE(length.valid);
    EXPECT_EQ(length.value, 12);
    EXPECT_EQ(length.unit, "pt");
    // 1e400 overflows a double and is refused; 1e9% fits and is capped at 1e6.
    EXPECT_FALSE(CHtmlToRtfStyle::ParseLength("1e400").valid);
    EXPECT_FALSE(CHtmlToRtfStyle::ParseLength("abc").valid);
    EXPECT_EQ(CHtmlToRtfStyle::ParseLength("1e9%").value, 1e6);
}

} // namespace

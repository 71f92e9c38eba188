#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads the presentational values of HTML attributes and inline CSS that the
// HTML-to-RTF conversion keeps: lengths, font sizes, colours, alignment and
// font faces. The values come from outside, so every reader clamps numbers to
// a sane range and reports what it cannot read instead of guessing.
class CHtmlToRtfStyle {
public:
    struct Rgb {
        int red = 0;
        int green = 0;
        int blue = 0;
        bool operator==(const Rgb&) const = default;
    };

    // A number with its unit in lower case: "12pt", "50%", "1.5em", "300".
    struct Length {
        double value = 0; // clamped to +-1e6
        std::string unit;
        bool valid = false;
    };

    static std::string Lower(std::string_view text);
    static std::string_view Trim(std::string_view text);
    static bool IsHtmlSpace(uint32_t c);
    static Length ParseLength(std::string_view text);
    // The leading integer of `text` clamped to [low, high]; `fallback` when
    // there is none.
    static long ParseInteger(std::string_view text, long low, long high, long fallback);
    // Rounds to whole half points between 1 pt and 1638 pt, RTF's range.
    static int ClampHalfPoints(double halfPoints);
    // Half points for a CSS font-size (keyword, pt, px, em, %), or -1.
    static int CssFontSize(std::string_view value, int parentHalfPoints);
    // Half points for <font size>: 1 to 7, or a step from the base size 3; -1
    // when unreadable.
    static int FontElementSize(std::string_view value);
    // A colour name, #rgb, #rrggbb or rgb(r, g, b): true with `rgb` set.
    static bool ParseColor(std::string_view value, Rgb& rgb);
    // 0 left, 1 centre, 2 right, 3 justified, -1 unknown.
    static int ParseAlign(std::string_view value);
    // An ordered list item's number as the list's type writes it: '1'
    // decimal, 'a' and 'A' letters (z is followed by aa), 'i' and 'I' roman
    // numerals; numbers a type cannot write (below 1, roman past 3,999) and
    // other types are decimal, as browsers have them.
    static std::string ListNumber(long number, char type);
    // The first family of a face list without quotes and RTF's special
    // characters, at most 64 bytes; generic families become a common face.
    static std::string FirstFontFamily(std::string_view value);
};

/*
 * Turns attribute and inline CSS text into plain numbers, colours and strings ready for RTF, and
 * formats list item numbers. Text is trimmed and lowercased first, so matching ignores case and
 * surrounding space. CSS sizes and rgb() components share one number-and-unit parser, and CSS font
 * sizes then pass through a common rounding and clamping step. The functions keep no state between
 * calls: relative sizes depend on the parent size the caller passes in, and unreadable input comes
 * back as -1, false, a fallback or an invalid length.
 */
#include "HtmlToRtfStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string CHtmlToRtfStyle::Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 up become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The result is a view into the caller's text, so it must not outlive that buffer. Blank input
// gives an empty view.
std::string_view CHtmlToRtfStyle::Trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n\f");
    return text.substr(start, end - start + 1);
}

// Takes a code point rather than a byte. The no-break space (0xA0) is not in the set.
bool CHtmlToRtfStyle::IsHtmlSpace(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

CHtmlToRtfStyle::Length CHtmlToRtfStyle::ParseLength(std::string_view text) {
    Length length;
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    std::string copy(Trim(text));
    if (copy.empty() || copy.size() > 64) {
        return length;
    }
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // Rejects text with no leading number, and also "inf", "nan" and values that overflow a
    // double.
    if (end == copy.c_str() || !std::isfinite(value)) {
        return length;
    }
    length.value = std::clamp(value, -1e6, 1e6);
    // Whatever follows the number is the unit, so "12 PT" gives 12 and "pt", and "300" gives an
    // empty unit. `end` points into `copy`, so the unit has to be stored as its own string.
    length.unit = Lower(Trim(std::string_view(end)));
    length.valid = true;
    return length;
}

long CHtmlToRtfStyle::ParseInteger(std::string_view text, long low, long high, long fallback) {
    std::string copy(Trim(text));
    char* end = nullptr;
    long value = std::strtol(copy.c_str(), &end, 10); // saturates instead of overflowing
    if (end == copy.c_str()) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

// Clamping comes before rounding so that the result fits an int whatever the input.
int CHtmlToRtfStyle::ClampHalfPoints(double halfPoints) {
    return static_cast<int>(std::lround(std::clamp(halfPoints, 2.0, 3276.0)));
}

int CHtmlToRtfStyle::CssFontSize(std::string_view value, int parentHalfPoints) {
    struct Keyword {
        const char* name;
        double points;
    };
    static const Keyword kKeywords[] = {{"xx-small", 7},  {"x-small", 7.5}, {"small", 10},
                                        {"medium", 12},   {"large", 13.5},  {"x-large", 18},
                                        {"xx-large", 24}, {"xxx-large", 36}};
    std::string lower = Lower(Trim(value));
    for (const Keyword& keyword : kKeywords) {
        if (lower == keyword.name) {
            return ClampHalfPoints(keyword.points * 2);
        }
    }
    if (lower == "smaller") {
        return ClampHalfPoints(parentHalfPoints / 1.2);
    }
    if (lower == "larger") {
        return ClampHalfPoints(parentHalfPoints * 1.2);
    }
    // Keywords are tried first because they hold no number and would be rejected here. Zero and
    // negative sizes count as unreadable.
    Length length = ParseLength(lower);
    if (!length.valid || length.value <= 0) {
        return -1;
    }
    if (length.unit == "pt") {
        return ClampHalfPoints(length.value * 2);
    }
    if (length.unit == "px" || length.unit.empty()) {
        // A CSS pixel is 0.75 pt, or 1.5 half points, so 16px becomes 24 half points (12 pt). A
        // bare number is read as pixels.
        return ClampHalfPoints(length.value * 1.5);
    }
    if (length.unit == "em" || length.unit == "rem") {
        return ClampHalfPoints(parentHalfPoints * length.value);
    }
    if (length.unit == "%") {
        // With a parent of 24 half points, "150%" gives 36.
        return ClampHalfPoints(parentHalfPoints * length.value / 100);
    }
    return -1;
}

int CHtmlToRtfStyle::FontElementSize(std::string_view value) {
    static const int kPoints[] = {8, 10, 12, 14, 18, 24, 36};
    std::string_view text = Trim(value);
    long size = ParseInteger(text, -100, 100, 0);
    // Zero is also the fallback, so a plain "0" or a word ends here as unreadable, while "+0" goes
    // on as a step of zero. Empty text returns here too, which makes reading text[0] below valid.
    if (size == 0 && !(text.size() > 1 && (text[0] == '+' || text[0] == '-'))) {
        return -1;
    }
    if (text[0] == '+' || text[0] == '-') {
        // A sign makes the value a step: "+2" becomes 5, which is 18 pt and returns 36. "-5"
        // becomes -2, which the clamp raises to 1.
        size += 3;
    }
    size = std::clamp(size, 1L, 7L);
    return kPoints[size - 1] * 2;
}

bool CHtmlToRtfStyle::ParseColor(std::string_view value, Rgb& rgb) {
    struct Named {
        const char* name;
        Rgb rgb;
    };
    static const Named kNames[] = {
        {"black", {0, 0, 0}},       {"white", {255, 255, 255}},  {"red", {255, 0, 0}},
        {"lime", {0, 255, 0}},      {"green", {0, 128, 0}},      {"blue", {0, 0, 255}},
        {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},     {"aqua", {0, 255, 255}},
        {"magenta", {255, 0, 255}}, {"fuchsia", {255, 0, 255}},  {"gray", {128, 128, 128}},
        {"grey", {128, 128, 128}},  {"silver", {192, 192, 192}}, {"maroon", {128, 0, 0}},
        {"olive", {128, 128, 0}},   {"navy", {0, 0, 128}},       {"purple", {128, 0, 128}},
        {"teal", {0, 128, 128}},    {"orange", {255, 165, 0}}};
    std::string text = Lower(Trim(value));
    for (const Named& named : kNames) {
        if (text == named.name) {
            rgb = named.rgb;
            return true;
        }
    }
    if (text.rfind("rgb(", 0) == 0 && text.back() == ')') {
        int parts[3] = {0, 0, 0};
        size_t pos = 4;
        for (int i = 0; i < 3; ++i) {
            // A component ends at a comma or the closing bracket. For "rgb(1,2)" the third search
            // starts past the bracket, finds nothing and fails.
            size_t end = text.find_first_of(",)", pos);
            if (end == std::string::npos) {
                return false;
            }
            Length length = ParseLength(std::string_view(text).substr(pos, end - pos));
            if (!length.valid) {
                return false;
            }
            // Percentages scale to 255, so 50% is 127.5 and rounds to 128. `rgb` is assigned only
            // after all three components parse, so a failure leaves it untouched.
            double component = length.unit == "%" ? length.value * 255 / 100 : length.value;
            parts[i] = static_cast<int>(std::lround(std::clamp(component, 0.0, 255.0)));
            pos = end + 1;
        }
        rgb = {parts[0], parts[1], parts[2]};
        return true;
    }
    if (!text.empty() && text[0] == '#') {
        text.erase(0, 1);
    }
    // Hex digits are accepted with or without the leading '#'. Checking length and digits here
    // lets strtol below read the whole string and stay within 24 bits.
    if ((text.size() != 3 && text.size() != 6) ||
        text.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    if (text.size() == 3) {
        // Doubles each digit: "f80" becomes "ff8800", which splits into 255, 136, 0.
        text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    }
    long value24 = std::strtol(text.c_str(), nullptr, 16);
    rgb = {static_cast<int>(value24 >> 16 & 255), static_cast<int>(value24 >> 8 & 255),
           static_cast<int>(value24 & 255)};
    return true;
}

int CHtmlToRtfStyle::ParseAlign(std::string_view value) {
    std::string text = Lower(Trim(value));
    if (text == "center" || text == "middle") {
        return 1;
    }
    if (text == "right") {
        return 2;
    }
    if (text == "justify") {
        return 3;
    }
    if (text == "left") {
        return 0;
    }
    return -1;
}

std::string CHtmlToRtfStyle::ListNumber(long number, char type) {
    if (number >= 1 && (type == 'a' || type == 'A')) {
        std::string letters;
        // Letters have no zero digit, so 1 is subtracted before each remainder and division. 28
        // gives 'b' with 1 left, then 'a', making "ab"; 26 gives 'z' with 0 left and stops.
        for (long rest = number; rest > 0; rest = (rest - 1) / 26) {
            letters.insert(letters.begin(), static_cast<char>(type + (rest - 1) % 26));
        }
        return letters;
    }
    if (number >= 1 && number <= 3999 && (type == 'i' || type == 'I')) {
        static const struct {
            int value;
            const char* digits;
        } kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                      {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                      {5, "v"},    {4, "iv"},   {1, "i"}};
        std::string roman;
        long rest = number;
        // The table runs from high to low and includes the subtractive pairs, so taking the
        // largest value that fits is enough: 1994 becomes m, cm, xc, iv.
        for (const auto& step : kRoman) {
            for (; rest >= step.value; rest -= step.value) {
                roman += step.digits;
            }
        }
        if (type == 'I') {
            std::transform(roman.begin(), roman.end(), roman.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
        return roman;
    }
    return std::to_string(number);
}

std::string CHtmlToRtfStyle::FirstFontFamily(std::string_view value) {
    // Without a comma, find returns npos and substr takes the whole value.
    std::string_view first = Trim(value.substr(0, value.find(',')));
    // The size test keeps size() - 2 from wrapping around on a lone quote.
    if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"')) {
        first = Trim(first.substr(1, first.size() - 2));
    }
    std::string lower = Lower(first);
    if (lower == "serif") {
        return "Times New Roman";
    }
    if (lower == "sans-serif") {
        return "Arial";
    }
    if (lower == "monospace") {
        return "Courier New";
    }
    std::string family;
    for (char c : first) {
        // A semicolon ends a font table entry, and braces and backslashes are RTF syntax, so
        // leaving them in would break the document. The cast keeps bytes from 0x80 up, which a
        // signed char would compare as below 0x20. The result is empty if nothing remains.
        if (c != ';' && c != '{' && c != '}' && c != '\\' &&
            static_cast<unsigned char>(c) >= 0x20) {
            family += c;
        }
    }
    return family.substr(0, 64);
}

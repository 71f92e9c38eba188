#pragma once

#include <cstring>
#include <string>
#include <string_view>

// Item, variable, keyword and @function names are compared without regard to
// the case of ASCII letters.
std::string QzFormulaUpper(std::string_view text);
// Inline: item look-ups run it for every item of a note.
inline bool QzFormulaSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) {
        return true;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = x >= 'a' && x <= 'z' ? static_cast<char>(x - 'a' + 'A') : x;
        y = y >= 'a' && y <= 'z' ? static_cast<char>(y - 'a' + 'A') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}
// The text without blanks, tabs and line ends at either end.
std::string QzFormulaTrim(std::string_view text);

/*
 * Folds case for ASCII letters only, leaving other bytes alone, and trims blanks at both ends.
 */
#include "QzFormulaNames.h"

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string QzFormulaUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = Upper(c);
    }
    return upper;
}

std::string QzFormulaTrim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Empty or all blank. Otherwise "  a b " has first 2 and last 4, giving 3 characters.
    if (first == std::string_view::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

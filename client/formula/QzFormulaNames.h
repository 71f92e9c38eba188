#pragma once

#include <string>
#include <string_view>

// Item, variable, keyword and @function names are compared without regard to
// the case of ASCII letters.
std::string QzFormulaUpper(std::string_view text);
bool QzFormulaSameName(std::string_view a, std::string_view b);
// The text without blanks, tabs and line ends at either end.
std::string QzFormulaTrim(std::string_view text);

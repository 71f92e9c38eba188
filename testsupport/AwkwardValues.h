// The awkward values of testdata/awkward-values.tsv for table-driven tests.
// Values are UTF-8 with their escapes (\t \n \r \0 \\) expanded.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvxtest {

struct AwkwardValue {
    std::string kind;
    std::string value;
    std::string why;
};

// The text is read once from left to right and a recognised pair uses up both characters, so a
// doubled backslash followed by t gives one backslash and the letter t, not a tab. A backslash at
// the very end has no partner and stays as it is.
inline std::string ExpandAwkwardEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            // The NUL becomes a real character inside the string: size() counts it, while code
            // that reads c_str() stops there.
            out += '\0';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown pair such as \q keeps its backslash, so nothing of the table's text is
            // lost.
            out += '\\';
            out += next;
            break;
        }
    }
    return out;
}

// Every case of one kind ("text", "name", "number", ...), or all cases for "".
inline std::vector<AwkwardValue> AwkwardValues(const std::string& kind = "") {
    std::ifstream in(std::string(TVX_SOURCE_DIR) + "/testdata/awkward-values.tsv");
    if (!in) {
        throw std::runtime_error("testdata/awkward-values.tsv is missing");
    }
    std::vector<AwkwardValue> values;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        const std::size_t first = line.find('\t');
        // A line needs two tabs to count. With fewer, blank lines included, second ends as npos
        // and the line is skipped.
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        AwkwardValue value{line.substr(0, first),
                           ExpandAwkwardEscapes(line.substr(first + 1, second - first - 1)),
                           line.substr(second + 1)};
        if (kind.empty() || value.kind == kind) {
            values.push_back(value);
        }
    }
    return values;
}

} // namespace tvxtest

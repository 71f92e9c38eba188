#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Reading of one INI file, whole and in file order, with inih. Private to this
// library: the registry options and the private-profile sections read through it.
//
// inih cuts section names and value names at 49 characters and splits lines
// longer than its line buffer; the key paths of the options are longer than
// that. The reader therefore takes each section name from the raw line itself
// and refuses a file whose lines or names inih may have cut, so that no
// option is ever read under a shortened name or with a shortened value.

struct IniEntry {
    std::string section; // exactly as written between the brackets
    std::string name;
    std::string value;
    bool continuation = false; // an indented line that inih adds to the previous name
};

enum class IniStatus {
    Ok,
    Missing,   // no such regular file, or it cannot be opened
    Malformed, // a syntax error, a line longer than kIniMaxLineLength, a cut or empty name
};

// Longest line, without its line break, and longest value name the reader accepts.
constexpr std::size_t kIniMaxLineLength = 196;
constexpr std::size_t kIniMaxNameLength = 48;

// Reads `path` into `entries` (emptied first). On Missing or Malformed the
// entries are empty.
IniStatus ReadIniFile(const char* path, std::vector<IniEntry>& entries);

// The same for a file already open; the caller keeps and closes it.
IniStatus ReadIniStream(std::FILE* file, std::vector<IniEntry>& entries);

// ASCII comparison without regard to case, as section and value names compare.
bool EqualsNoCase(std::string_view left, std::string_view right);

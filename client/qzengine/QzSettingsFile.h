#pragma once

#include <string>
#include <vector>

#include "QzStatus.h"

// The client's settings files: "[section]" lines, each followed by its
// "key=value" lines; blanks around names and values are dropped, and lines
// starting with ";" or "#" are comments.
class QzSettingsFile {
public:
    struct Line {
        std::string section; // the section the line is in (or starts)
        std::string key;     // empty on the line that starts a section
        std::string value;
    };

    // The lines of the file in order. QZ_ERR_FILE_NOT_FOUND when it cannot
    // be read; QZ_ERR_INVALID_ARG for a line that is neither a section nor a
    // key, or a key before the first section.
    static QzStatus Read(const std::string& path, std::vector<Line>& lines);
    static std::string Trim(const std::string& text);
};

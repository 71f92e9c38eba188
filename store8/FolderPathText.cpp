/*
 * Converts between the written form of a folder path and its list of level names. Parse takes one
 * level per pass of its outer loop and hands quoted and unquoted names alike to AddLevel, which
 * trims blanks and drops what is empty. Write goes the other way, and Quote decides per name
 * whether quotes are needed for Parse to read it back as one level.
 */
#include "FolderPathText.h"

#include <string>

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

void AddLevel(std::string level, CStringArray& levels) {
    const std::size_t first = level.find_first_not_of(' ');
    if (first == std::string::npos) {
        return;
    }
    level = level.substr(first, level.find_last_not_of(' ') - first + 1);
    levels.Add(CString(level.c_str()));
}

} // namespace

// Levels are appended as they are read and `levels` is not cleared first, so after a 0 it may
// already hold those before the faulty level.
int CFolderPathText::Parse(const CString& text, CStringArray& levels, CString& error) {
    const std::string path = static_cast<const char*>(text);
    std::size_t at = 0;
    // `at` may equal the length: "A/" leaves it at 2, and one more pass yields an empty level,
    // which AddLevel drops.
    while (at <= path.size()) {
        std::size_t start = at;
        while (start < path.size() && path[start] == ' ') {
            ++start;
        }
        if (start < path.size() && path[start] == '"') {
            std::string level;
            std::size_t i = start + 1;
            for (;; ++i) {
                if (i >= path.size()) {
                    error.Format("The folder path [%s] has a level whose quote is not closed",
                                 static_cast<const char*>(text));
                    return 0;
                }
                // The doubled quote is tested before the single one, otherwise its first half
                // would end the level. The text "a""b" with its outer quotes gives a"b.
                if (path[i] == '"' && i + 1 < path.size() && path[i + 1] == '"') {
                    level += '"';
                    ++i;
                } else if (path[i] == '"') {
                    break;
                } else {
                    level += path[i];
                }
            }
            ++i;
            while (i < path.size() && path[i] == ' ') {
                ++i;
            }
            if (i < path.size() && !IsSeparator(path[i])) {
                error.Format("The folder path [%s] has text after the closing quote of a level",
                             static_cast<const char*>(text));
                return 0;
            }
            AddLevel(level, levels);
            at = i + 1;
            continue;
        }
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        AddLevel(path.substr(start, end - start), levels);
        at = end + 1;
    }
    return 1;
}

CString CFolderPathText::Write(const CStringArray& levels) {
    CString text;
    for (int i = 0; i < levels.GetSize(); ++i) {
        text += "/";
        text += Quote(levels[i]);
    }
    return text;
}

CString CFolderPathText::Quote(const CString& level) {
    const std::string name = static_cast<const char*>(level);
    // Parse treats a quote as opening only at the start of a level, so a"b can be written as it
    // stands.
    const bool plain =
        name.find_first_of("/\\") == std::string::npos && (name.empty() || name[0] != '"');
    if (plain) {
        return level;
    }
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return CString(quoted.c_str());
}

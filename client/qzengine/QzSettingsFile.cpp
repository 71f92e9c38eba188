/*
 * Reads a settings file into flat records that each carry their section, and hands them over only
 * when the whole file was well formed.
 */
#include "QzSettingsFile.h"

#include <fstream>

QzStatus QzSettingsFile::Read(const std::string& path, std::vector<Line>& lines) {
    std::ifstream in(path);
    if (!in) {
        return QzFail(QZ_ERR_FILE_NOT_FOUND, path);
    }
    std::vector<Line> read;
    std::string text;
    while (std::getline(in, text)) {
        // Trim also drops the "\r" that getline leaves on files with CRLF line ends.
        text = Trim(text);
        if (text.empty() || text[0] == ';' || text[0] == '#') {
            continue;
        }
        if (text.front() == '[') {
            if (text.back() != ']') {
                return QZ_ERR_INVALID_ARG;
            }
            read.push_back({Trim(text.substr(1, text.size() - 2)), "", ""});
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "a=b=c" gives the key
        // "a" and the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || read.empty()) {
            return QZ_ERR_INVALID_ARG;
        }
        read.push_back(
            {read.back().section, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))});
    }
    lines = std::move(read);
    return 0;
}

std::string QzSettingsFile::Trim(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

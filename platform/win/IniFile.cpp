#include "IniFile.h"

#include <ini.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// inih's own limit for section and value names, terminator included.
constexpr std::size_t kInihNameBuffer = 50;

struct ReadState {
    std::FILE* file = nullptr;
    std::vector<IniEntry>* entries = nullptr;
    std::string section;
    bool firstLine = true;
    bool afterName = false;    // a pair was read since the last section header
    bool continuation = false; // the line being parsed continues the previous name
    bool malformed = false;
};

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Follows the line inih is about to parse, so that the full section name and
// the continuation lines are known when inih calls back for it.
void Follow(ReadState& state, const char* line) {
    const char* start = line;
    while (*start != '\0' && IsBlank(*start)) {
        ++start;
    }
    state.continuation = false;
    if (*start == '\0' || *start == ';' || *start == '#') {
        return;
    }
    if (state.afterName && start > line) {
        state.continuation = true;
        return;
    }
    if (*start == '[') {
        // A header without its bracket is a syntax error that inih reports.
        const char* close = std::strchr(start + 1, ']');
        if (close != nullptr) {
            state.section.assign(start + 1, close);
            state.afterName = false;
        }
    }
}

char* ReadLine(char* buffer, int size, void* stream) {
    auto& state = *static_cast<ReadState*>(stream);
    if (state.malformed || size < 2 || std::fgets(buffer, size, state.file) == nullptr) {
        return nullptr;
    }
    std::size_t length = std::strlen(buffer);
    if (length == 0 || buffer[length - 1] != '\n') {
        // Either the last line of the file, or a line inih would split (or a
        // NUL byte inside a line): anything after it would be misread.
        if (std::fgetc(state.file) != EOF) {
            state.malformed = true;
            return nullptr;
        }
    }
    std::size_t content = length;
    while (content > 0 && (buffer[content - 1] == '\n' || buffer[content - 1] == '\r')) {
        --content;
    }
    if (content > kIniMaxLineLength) {
        state.malformed = true;
        return nullptr;
    }
    const char* line = buffer;
    if (state.firstLine && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
        line += 3; // inih skips the byte-order mark too
    }
    state.firstLine = false;
    Follow(state, line);
    return buffer;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
    auto& state = *static_cast<ReadState*>(user);
    if (section == nullptr || name == nullptr || value == nullptr) {
        state.malformed = true;
        return 0;
    }
    // inih's section is ours cut to its buffer; anything else means the two
    // readings of the file went apart.
    std::size_t shown = std::strlen(section);
    bool sameSection = state.section.compare(0, shown, section) == 0 &&
                       (shown + 1 >= kInihNameBuffer || shown == state.section.size());
    std::size_t nameLength = std::strlen(name);
    if (!sameSection || nameLength == 0 || nameLength > kIniMaxNameLength) {
        state.malformed = true;
        return 0;
    }
    state.entries->push_back(IniEntry{state.section, name, value, state.continuation});
    state.afterName = true;
    return 1;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

IniStatus ReadIniFile(const char* path, std::vector<IniEntry>& entries) {
    entries.clear();
    if (path == nullptr || *path == '\0') {
        return IniStatus::Missing;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rbe"));
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        return IniStatus::Missing;
    }
    return ReadIniStream(file.get(), entries);
}

IniStatus ReadIniStream(std::FILE* file, std::vector<IniEntry>& entries) {
    entries.clear();
    ReadState state;
    state.file = file;
    state.entries = &entries;
    int result = ini_parse_stream(ReadLine, &state, OnEntry, &state);
    if (result != 0 || state.malformed || std::ferror(file) != 0) {
        entries.clear();
        return IniStatus::Malformed;
    }
    return IniStatus::Ok;
}

bool EqualsNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAscii(left[i]) != LowerAscii(right[i])) {
            return false;
        }
    }
    return true;
}

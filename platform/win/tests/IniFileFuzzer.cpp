// Feeds arbitrary bytes to the INI reader: it must never crash, and what it
// accepts must hold the promises the options and profile readers rely on.
#include "IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<char> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::vector<IniEntry> entries;
    IniStatus status = ReadIniStream(file, entries);
    std::fclose(file);
    if (status != IniStatus::Ok && !entries.empty()) {
        std::abort(); // a refused file must leave nothing behind
    }
    for (const IniEntry& entry : entries) {
        if (entry.name.empty() || entry.name.size() > kIniMaxNameLength ||
            entry.section.size() > kIniMaxLineLength || entry.value.size() > kIniMaxLineLength) {
            std::abort();
        }
    }
    return 0;
}

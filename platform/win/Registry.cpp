/*
 * Serves registry-style reads from an INI file. Opening a key parses the file, copies the values
 * of the matching section into a new key object and puts that object in a shared table, whose
 * pointer is the caller's handle. Later queries look the handle up in the table and answer from
 * the copy, without touching the file. RegGetValueA with a subkey does the open and the query in
 * one call and leaves no handle behind.
 */
#include "Registry.h"

#include "HandleTable.h"
#include "IniFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An open key: its path and the values its section held when it opened.
struct HKEY__ {
    // Kept as the caller spelled it; it becomes the prefix of the subkeys opened under this key.
    std::string path;
    std::vector<std::pair<std::string, std::string>> values; // name, text; file order
};

namespace {

// One table for the whole process, built on first use; it owns the open keys, and its own lock
// guards it.
HandleTable<HKEY__>& OpenKeys() {
    static HandleTable<HKEY__> keys;
    return keys;
}

const char* OptionsPath() {
    const char* path = std::getenv(kOptionsVariable);
    return path != nullptr && *path != '\0' ? path : kDefaultOptionsPath;
}

// A 32-bit number written in decimal or with 0x in hexadecimal; nothing else.
bool ParseNumber(const std::string& text, DWORD& number) {
    std::size_t position = 0;
    std::uint64_t base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        position = 2;
        base = 16;
    }
    // Refuses an empty text. A bare "0x" fails further down instead: it is too short for the
    // prefix test, so its 'x' is read as a decimal digit.
    if (position == text.size()) {
        return false;
    }
    std::uint64_t value = 0;
    for (; position < text.size(); ++position) {
        char c = text[position];
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a') + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A') + 10;
        } else {
            return false;
        }
        value = value * base + digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
        // "4294967295" passes, "4294967296" is refused.
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    number = static_cast<DWORD>(value);
    return true;
}

std::string JoinPath(HKEY__* parent, const char* subKey) {
    std::string sub = subKey != nullptr ? subKey : "";
    // A null parent stands for HKEY_LOCAL_MACHINE, which adds no prefix. Under the key "A", subkey
    // "B" gives "A\B".
    if (parent == nullptr || parent->path.empty()) {
        return sub;
    }
    return sub.empty() ? parent->path : parent->path + "\\" + sub;
}

// Opens `path`, reading the options file anew.
LSTATUS OpenPath(const std::string& path, std::shared_ptr<HKEY__>& opened) {
    std::vector<IniEntry> entries;
    switch (ReadIniFile(OptionsPath(), entries)) {
    case IniStatus::Missing:
        return ERROR_FILE_NOT_FOUND;
    case IniStatus::Malformed:
        return ERROR_BADDB;
    case IniStatus::Ok:
        break;
    }
    auto key = std::make_shared<HKEY__>();
    key->path = path;
    bool found = false;
    for (IniEntry& entry : entries) {
        // Tested before the section is compared, so an indented line in an unrelated section also
        // fails the open.
        if (entry.continuation) {
            // An indented line would silently become part of another value.
            return ERROR_BADDB;
        }
        // The loop runs on after a match, so a section that appears twice is merged in file order.
        // A header with no values yields no entry and counts as not found.
        if (EqualsNoCase(entry.section, path)) {
            found = true;
            key->values.emplace_back(std::move(entry.name), std::move(entry.value));
        }
    }
    if (!found) {
        return ERROR_FILE_NOT_FOUND;
    }
    opened = std::move(key);
    return ERROR_SUCCESS;
}

LSTATUS OpenUnder(HKEY key, const char* subKey, std::shared_ptr<HKEY__>& opened) {
    std::shared_ptr<HKEY__> parent;
    // HKEY_LOCAL_MACHINE is a fixed number, not an object in the table, so it must not be looked
    // up or followed.
    if (key != HKEY_LOCAL_MACHINE) {
        parent = OpenKeys().Find(key);
        if (!parent) {
            return ERROR_INVALID_HANDLE;
        }
    }
    return OpenPath(JoinPath(parent.get(), subKey), opened);
}

// Shared by both reads: `allowed` is a mask of RRF_RT_* types.
LSTATUS QueryValue(const HKEY__& key, const char* valueName, DWORD allowed, DWORD* type, void* data,
                   DWORD* dataSize) {
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string name = valueName != nullptr ? valueName : "";
    const std::string* text = nullptr;
    // Stops at the first match, which is what makes the first of two equal names count.
    for (const auto& [valueKey, valueText] : key.values) {
        if (EqualsNoCase(valueKey, name)) {
            text = &valueText;
            break;
        }
    }
    if (text == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    DWORD number = 0;
    // A caller that takes only texts gets a number's text: the file cannot
    // tell a text of digits from a number.
    bool isNumber = ParseNumber(*text, number) && (allowed & RRF_RT_REG_DWORD) != 0;
    // The text "8192" is a 4-byte REG_DWORD when numbers are allowed, but a 5-byte REG_SZ,
    // terminator included, when only texts are.
    DWORD valueType = isNumber ? REG_DWORD : REG_SZ;
    if (!isNumber && (allowed & RRF_RT_REG_SZ) == 0) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    // Texts are bounded by the reader's line length, so the size fits.
    DWORD needed = isNumber ? sizeof(DWORD) : static_cast<DWORD>(text->size() + 1);
    // Set before the size is checked, so the caller learns the type on ERROR_MORE_DATA too.
    if (type != nullptr) {
        *type = valueType;
    }
    if (data == nullptr) {
        if (dataSize != nullptr) {
            *dataSize = needed;
        }
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (isNumber) {
        std::memcpy(data, &number, sizeof number);
    } else {
        std::memcpy(data, text->c_str(), needed);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM /*desired*/, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    if (options != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::shared_ptr<HKEY__> opened;
    LSTATUS status = OpenUnder(key, subKey, opened);
    if (status == ERROR_SUCCESS) {
        *result = OpenKeys().Add(std::move(opened));
    }
    return status;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
    if (reserved != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // Holding shared ownership keeps the values alive if another thread closes the key during the
    // query.
    std::shared_ptr<HKEY__> open = OpenKeys().Find(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    return QueryValue(*open, valueName, RRF_RT_ANY, type, data, dataSize);
}

LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, DWORD* type,
                     void* data, DWORD* dataSize) {
    DWORD allowed = flags & RRF_RT_ANY;
    // At least one of the two types the file can yield must be asked for, and a flag bit outside
    // the type mask is refused, not ignored.
    if ((allowed & (RRF_RT_REG_SZ | RRF_RT_REG_DWORD)) == 0 || flags != allowed) {
        return ERROR_INVALID_PARAMETER;
    }
    std::shared_ptr<HKEY__> opened;
    // Without a subkey an open key answers from the values it already holds; otherwise the file is
    // read again, and the temporary key is freed on return.
    if ((subKey == nullptr || *subKey == '\0') && key != HKEY_LOCAL_MACHINE) {
        opened = OpenKeys().Find(key);
        if (!opened) {
            return ERROR_INVALID_HANDLE;
        }
    } else {
        LSTATUS status = OpenUnder(key, subKey, opened);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return QueryValue(*opened, valueName, allowed, type, data, dataSize);
}

LSTATUS RegCloseKey(HKEY key) {
    // Drops only the table's share, so a query already running finishes; a second close of the
    // same key finds nothing.
    return OpenKeys().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

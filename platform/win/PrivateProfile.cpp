/*
 * Rereads the INI file on each call, joins the entries of the matching section into one
 * NUL-separated list and lets CopyList fit it to the caller's buffer, keeping nothing between
 * calls.
 */
#include "PrivateProfile.h"

#include "IniFile.h"
#include "Thread.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes `list` (NUL-separated lines) into the caller's buffer, cut to fit,
// always ending with two NULs when there is room for them.
DWORD CopyList(const std::string& list, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    // Each line in the list already ends with a NUL, so one more closes it: "a=1" makes 4
    // characters and needs size 5; with size 4, two characters are copied and 2 is returned.
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        // An empty list has no line NUL of its own; size is at least 2 here.
        if (list.empty()) {
            buffer[1] = '\0';
        }
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName) {
    std::vector<IniEntry> entries;
    IniStatus status = ReadIniFile(fileName, entries);
    std::string list;
    if (status == IniStatus::Ok && appName != nullptr) {
        for (const IniEntry& entry : entries) {
            if (!EqualsNoCase(entry.section, appName)) {
                continue;
            }
            list += entry.continuation ? entry.value : entry.name + "=" + entry.value;
            list += '\0';
        }
    }
    if (list.empty()) {
        SetLastError(status == IniStatus::Malformed ? ERROR_BADDB : ERROR_FILE_NOT_FOUND);
        CopyList(list, returnedString, size);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return CopyList(list, returnedString, size);
}

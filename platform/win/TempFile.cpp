/*
 * Makes, names and deletes temporary files for callers that hold Windows-1252 paths, while the
 * disk uses UTF-8 names. Creation and deletion convert the path first, then call the operating
 * system, and report failure through the thread's last-error value. The directory lookup only
 * reads the environment and leaves that value alone.
 */
#include "TempFile.h"

#include "CharacterSet.h"
#include "Thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// mkostemps replaces exactly six X characters standing directly before the suffix, so this text
// must stay six X's and come right before kSuffix.
constexpr const char* kRandomPart = "XXXXXX";
constexpr const char* kSuffix = ".tmp";

bool IsAscii(const char* text) {
    for (; *text != '\0'; ++text) {
        // Plain char may be signed, so without the cast a byte such as 0xE9 could compare as
        // negative and pass.
        if (static_cast<unsigned char>(*text) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string TempDirectory() {
    const char* variable = std::getenv("TMPDIR");
    std::string directory = "/tmp";
    struct stat info {};
    // The leading slash test also turns down an empty variable, so directory.back() below has a
    // character to read.
    if (variable != nullptr && variable[0] == '/' && IsAscii(variable) &&
        stat(variable, &info) == 0 && S_ISDIR(info.st_mode)) {
        directory = variable;
    }
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    std::string directory = TempDirectory();
    // "/tmp/" has 5 characters and needs 6: a bufferLength of 5 returns 6, a bufferLength of 6
    // copies and returns 5.
    if (buffer == nullptr || directory.size() + 1 > bufferLength) {
        return static_cast<DWORD>(directory.size() + 1);
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<DWORD>(directory.size());
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (pathName == nullptr || *pathName == '\0' || tempFileName == nullptr || unique != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string lead = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string();
    if (lead.find('/') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = pathName;
    if (path.back() != '/') {
        path += '/';
    }
    path += lead + kRandomPart + kSuffix;
    // At most 259 characters pass, counted in the native path, since that is what the caller's
    // buffer receives.
    if (path.size() + 1 > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    std::string disk;
    if (ConvertCp1252ToUtf8(path, disk) != TRUE) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::vector<char> name(disk.begin(), disk.end());
    name.push_back('\0');
    int descriptor = mkostemps(name.data(), static_cast<int>(std::strlen(kSuffix)), O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    // mkostemps asks for 0600 but the umask may not be the usual one.
    if (fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        // Saved first, because close and unlink may overwrite errno.
        int error = errno;
        close(descriptor);
        unlink(name.data());
        SetLastError(ErrorFromErrno(error));
        return 0;
    }
    close(descriptor);
    // The file's name is ASCII: the native path is the one asked for with
    // the letters the system chose.
    const std::size_t tail = std::strlen(kRandomPart) + std::strlen(kSuffix);
    // Offsets count from the end because the two paths can differ in length: an accented letter is
    // one byte natively and two on disk. The last 10 bytes, random part and suffix, match in both.
    path.replace(path.size() - tail, tail, name.data() + disk.size() - tail);
    std::memcpy(tempFileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string disk;
    if (ConvertCp1252ToUtf8(fileName, disk) != TRUE) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return FALSE;
    }
    if (unlink(disk.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

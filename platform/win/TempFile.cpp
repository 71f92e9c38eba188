/*
 * Finds the temporary directory, creates uniquely named files and deletes files by path. The
 * caller links the steps: it passes the directory from GetTempPathA to GetTempFileNameA, and the
 * resulting path to DeleteFileA. The two file calls set the thread's last error on success as well
 * as on failure, while GetTempPathA leaves it alone.
 */
#include "TempFile.h"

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

constexpr const char* kRandomPart = "XXXXXX";
constexpr const char* kSuffix = ".tmp";

std::string TempDirectory() {
    const char* variable = std::getenv("TMPDIR");
    std::string directory = "/tmp";
    struct stat info {};
    // stat follows symbolic links, so a link to a directory is accepted.
    if (variable != nullptr && variable[0] == '/' && stat(variable, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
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
    // For "/tmp/", a buffer of 6 is filled and 5 is returned; a buffer of 5 stays untouched and 6
    // is returned. A result below bufferLength therefore means success.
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
    // Checked before the file is created, so a path that is too long leaves nothing on disk.
    if (path.size() + 1 > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkostemps overwrites the six X characters in place, so it needs a writable copy, and the
    // suffix length tells it where they end.
    int descriptor = mkostemps(name.data(), static_cast<int>(std::strlen(kSuffix)), O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    // mkostemps asks for 0600 but the umask may not be the usual one.
    if (fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        // Saved first because close and unlink may change errno.
        int error = errno;
        close(descriptor);
        unlink(name.data());
        SetLastError(ErrorFromErrno(error));
        return 0;
    }
    close(descriptor);
    std::memcpy(tempFileName, name.data(), name.size());
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(fileName) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

/*
 * Gives each thread its own last-error value and translates errno values into the codes stored
 * there.
 */
#include "Thread.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// A failure in one thread cannot overwrite the value another thread is about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

} // namespace

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
        return ERROR_DISK_FULL;
    // Unlisted values such as EIO end here. Several values share a code, so the original errno
    // cannot be recovered from the result.
    default:
        return ERROR_GEN_FAILURE;
    }
}

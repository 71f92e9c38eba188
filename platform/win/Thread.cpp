#include "Thread.h"

#include <chrono>
#include <thread>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

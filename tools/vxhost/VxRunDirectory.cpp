#include "VxRunDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "TempFile.h"

namespace {

constexpr const char* kPrefix = "vxhost-";

// The process number in a run directory's name, 0 when it holds none.
pid_t ProcessOf(const std::string& name) {
    if (name.rfind(kPrefix, 0) != 0) {
        return 0;
    }
    const std::string rest = name.substr(std::strlen(kPrefix));
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || rest.find_first_not_of("0123456789") != dash ||
        rest.size() != dash + 7) {
        return 0;
    }
    return static_cast<pid_t>(std::strtol(rest.substr(0, dash).c_str(), nullptr, 10));
}

// True for a directory of ours whose run is over: its lock is free and its
// process is gone. Its process still running (or its number taken again)
// keeps it, as does a lock another process holds.
bool IsStale(const std::filesystem::path& path, pid_t process) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    if (kill(process, 0) == 0 || errno != ESRCH) {
        return false;
    }
    const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    const bool free = flock(directory, LOCK_EX | LOCK_NB) == 0;
    close(directory);
    return free;
}

} // namespace

CVxRunDirectory::~CVxRunDirectory() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    if (m_lock >= 0) {
        close(m_lock);
    }
}

int CVxRunDirectory::Make() {
    // Where the driver's temporary files would go: an ASCII path, which
    // names the same directory natively and on disk.
    char temporary[4096] = {};
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary) {
        m_errorMessage = "No temporary directory";
        return 1;
    }
    const std::filesystem::path base(std::string(temporary, length));
    std::error_code failed;
    std::filesystem::directory_iterator entry(base, failed);
    for (; !failed && entry != std::filesystem::directory_iterator(); entry.increment(failed)) {
        const pid_t process = ProcessOf(entry->path().filename().string());
        if (process > 0 && process != getpid() && IsStale(entry->path(), process)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
    }
    std::string pattern = (base / (kPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        m_errorMessage = "The run's temporary directory cannot be made in " + base.string() + ": " +
                         std::strerror(errno);
        return 1;
    }
    m_path = pattern;
    m_lock = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_lock < 0 || flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        m_errorMessage = "The run's temporary directory " + m_path +
                         " cannot be locked: " + std::strerror(errno);
        return 1;
    }
    setenv("TMPDIR", m_path.c_str(), 1);
    return 0;
}

#include "PickupMail.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// write may take only part of the data, so the loop goes on with the rest, and a call interrupted
// by a signal is repeated.
bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

CPickupMail::CPickupMail(const CString& directory, const CString& from)
    : m_directory(directory)
    , m_from(from) {}

CPickupMail::~CPickupMail() = default;

int CPickupMail::Send(int flags) {
    if (CheckSendable(flags) != 0) {
        return -1;
    }
    if (!HasSender() && SetSender(m_from) != 0) {
        return -1;
    }
    static std::atomic<unsigned> counter{0};
    const CString message = BuildMessage(true);
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString stem;
        stem.Format("%s/vxmail-%lld-%d-%u", m_directory.GetString(),
                    static_cast<long long>(std::time(nullptr)), static_cast<int>(getpid()),
                    counter++);
        const CString work = stem + ".tmp";
        const CString final = stem + ".eml";
        const int fd = open(work, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return Fail("Cannot write into the pickup directory " + m_directory + ": " +
                        std::strerror(errno));
        }
        const bool written =
            WriteAll(fd, message.GetString(), static_cast<std::size_t>(message.GetLength())) &&
            fsync(fd) == 0;
        const int savedErrno = errno;
        close(fd);
        if (!written) {
            unlink(work);
            return Fail("Cannot write the mail file " + work + ": " + std::strerror(savedErrno));
        }
        // link refuses an existing name, so no other mail is replaced.
        const int linked = link(work, final);
        const int linkErrno = errno;
        unlink(work);
        if (linked == 0) {
            m_lastFile = final;
            return 0;
        }
        if (linkErrno != EEXIST) {
            return Fail("Cannot name the mail file " + final + ": " + std::strerror(linkErrno));
        }
    }
    return Fail("No free file name in the pickup directory " + m_directory);
}

/*
 * Builds the mail object for a mail type from the options under HKEY_SMTPINFO, or leaves an error
 * text. CreateMailObject first clears the last error and the output pointer, then takes the pickup
 * or the SMTP path. Settings are checked as they are read and the object is constructed last, so a
 * failure leaves nothing to release. Failures pass through Fail, which stores the text that
 * GetLastError returns.
 */
#include "Courivo.h"

#include "PickupMail.h"
#include "Registry.h"
#include "SmtpMail.h"
#include "VXTypes.h"
#include "Valtext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text of an option, `fallback` when the file, the key or the value is
// missing.
CString Option(const char* name, const char* fallback) {
    char text[1024] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, HKEY_SMTPINFO, name, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS) {
        return fallback;
    }
    // Guarantees a terminator before the buffer is read as a C string, whatever length the value
    // had.
    text[sizeof text - 1] = '\0';
    return text;
}

// Accepts a number only when it is the whole text and lies within low to high; `value` is
// untouched otherwise. "25x" fails because strtol stops at the x and not at the terminator. errno
// is cleared first because strtol sets it on overflow but never resets it.
bool ParseNumber(const CString& text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (text.IsEmpty() || errno != 0 || end == nullptr || *end != '\0' || number < low ||
        number > high) {
        return false;
    }
    value = number;
    return true;
}

// Reads the password file's first line; -1 with `error` when the file is not
// the process user's own, private regular file.
int ReadPasswordFile(const CString& path, std::string& password, CString& error) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open the SMTP password file " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    // The checks use the open descriptor, so the file tested is the file read even if the path is
    // renamed meanwhile. The mask 077 covers group and others: mode 0640 leaves 040 and is
    // refused, 0600 leaves 0.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0) {
        close(fd);
        error = "The SMTP password file " + path +
                " must be a regular file of this user with mode 0600";
        return -1;
    }
    std::string content;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    explicit_bzero(buffer, sizeof buffer);
    close(fd);
    // Without a line break the search gives npos and the whole content becomes the password. An
    // empty file gives an empty password, not an error.
    const std::size_t line = content.find_first_of("\r\n");
    password.assign(content, 0, line);
    explicit_bzero(content.data(), content.size());
    return 0;
}

} // namespace

CCourivo::CCourivo() = default;

CCourivo::~CCourivo() = default;

int CCourivo::CreateMailObject(int mailType, const CString& /*profile*/,
                               const CString& /*password*/, CSendMail*& mail) {
    mail = nullptr;
    m_lastError.Empty();
    if (mailType == VX_MAIL_PICKUP) {
        const CString directory = Option("PICKUP_DIRECTORY", "");
        struct stat status {};
        // stat follows symbolic links, so a link to a directory is accepted here.
        if (directory.IsEmpty() || stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) {
            return Fail("The pickup directory \"" + directory + "\" is not a directory");
        }
        mail = new CPickupMail(directory, Option("SMTP_FROM", ""));
        return 0;
    }
    if (mailType != VX_MAIL_SMTP) {
        CString text;
        text.Format("Mail type %d is not supported", mailType);
        return Fail(text);
    }
    SmtpSettings settings;
    settings.m_server = Option("SMTP_SERVER", "127.0.0.1").GetString();
    if (!ParseNumber(Option("SMTP_PORT", "25"), 1, 65535, settings.m_port)) {
        return Fail("SMTP_PORT is not a port number");
    }
    if (!ParseNumber(Option("SMTP_TIMEOUT", "60"), 1, 3600, settings.m_timeoutSeconds)) {
        return Fail("SMTP_TIMEOUT is not a number of seconds from 1 to 3600");
    }
    const CString security = Option("SMTP_TLS", "starttls");
    if (security.CompareNoCase("starttls") == 0) {
        settings.m_security = SmtpSettings::StartTls;
    } else if (security.CompareNoCase("tls") == 0) {
        settings.m_security = SmtpSettings::Tls;
    } else if (security.CompareNoCase("none") == 0) {
        settings.m_security = SmtpSettings::Plain;
    } else {
        return Fail("SMTP_TLS must be starttls, tls or none");
    }
    settings.m_user = Option("SMTP_USER", "").GetString();
    // Without a user name neither password source is looked at. A configured password file takes
    // precedence, and when it fails the call fails instead of falling back to the environment
    // variable.
    if (!settings.m_user.empty()) {
        const CString file = Option("SMTP_PASSWORD_FILE", "");
        if (!file.IsEmpty()) {
            CString error;
            if (ReadPasswordFile(file, settings.m_password, error) != 0) {
                return Fail(error);
            }
        } else if (const char* value = std::getenv(kSmtpPasswordVariable)) {
            settings.m_password = value;
        }
    }
    mail = new CSmtpMail(std::move(settings));
    return 0;
}

int CCourivo::ReleaseMailObject(CSendMail*& mail) {
    delete mail;
    mail = nullptr;
    return 0;
}

// Returns -1 so that callers can store the text and leave in one statement.
int CCourivo::Fail(const CString& text) {
    m_lastError = text;
    return -1;
}

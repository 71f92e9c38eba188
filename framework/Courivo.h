#pragma once

#include "String.h"

class CSendMail;

// Mail type of a mail written into a pickup directory instead of sent.
constexpr int VX_MAIL_PICKUP = 8;
// Environment variable that holds the SMTP password when no password file
// is configured.
constexpr char kSmtpPasswordVariable[] = "TVX_SMTP_PASSWORD";

// The mail factory: makes the mail object of a mail type with its settings
// from the registry options under HKEY_SMTPINFO:
//
//   SMTP_SERVER (127.0.0.1), SMTP_PORT (25), SMTP_TLS (starttls; or tls, none),
//   SMTP_USER (none: no log-in), SMTP_PASSWORD_FILE (none: the password comes
//   from TVX_SMTP_PASSWORD), SMTP_TIMEOUT seconds (60), SMTP_FROM (the
//   pickup mail's sender), PICKUP_DIRECTORY (no default).
//
// A password file must be a regular file of the process's user that nobody
// else may read or write (mode 0600 or stricter); only its first line counts.
//
// Ownership: a mail object made here is the caller's until ReleaseMailObject.
class CCourivo {
public:
    CCourivo();
    virtual ~CCourivo();

    CCourivo(const CCourivo&) = delete;
    CCourivo& operator=(const CCourivo&) = delete;

    // 0 with the mail object; -1 with GetLastError set (unknown type, a
    // setting that is not usable) and the object null. The two texts are
    // not used.
    int CreateMailObject(int mailType, const CString& profile, const CString& password,
                         CSendMail*& mail);
    // Deletes the mail object and nulls the pointer; 0 (also for null).
    int ReleaseMailObject(CSendMail*& mail);
    CString GetLastError() const { return m_lastError; }

private:
    int Fail(const CString& text);

    CString m_lastError;
};

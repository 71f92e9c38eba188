#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// A real SMTP server on loopback for the mail tests: the sink script under
// the system Python's aiosmtpd, on a free port, started by the constructor
// and stopped (SIGTERM, then SIGKILL) by the destructor. Messages that arrive
// are files in `dir`; the script ends itself after two minutes.
class SmtpSink {
public:
    // With a user, the server requires that log-in (without TLS).
    SmtpSink(const std::filesystem::path& dir, const std::string& user = "",
             const std::string& password = "");
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    // True when the system Python has aiosmtpd (Debian's python3-aiosmtpd),
    // so that a server can start at all.
    static bool Available();

    // True once the server listens.
    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }
    // The messages received so far, oldest first, each with the envelope
    // lines the script puts in front.
    std::vector<std::string> Messages() const;
    // The log-in attempts so far ("user password ok|refused").
    std::vector<std::string> Logins() const;

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};

// The directory of the mail test files (the sink script).
std::filesystem::path MailTestFiles();

/*
 * Runs a Python SMTP server as a child process and reads back what it leaves on disk. The
 * constructor picks a port, forks, execs the script and polls for a file named ready; the
 * destructor ends and reaps the child. Parent and child meet only in the directory, whose numbered
 * files are read afresh on each call. A server that does not come up shows as Ready() staying
 * false.
 */
#include "SmtpSink.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A port nobody listens on now: the kernel's pick for port 0.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Counts up from 1 and stops at the first missing number, so a gap hides what follows: 1.eml,
// 2.eml and 4.eml give two texts.
std::vector<std::string> ReadNumbered(const std::filesystem::path& dir, const char* suffix) {
    std::vector<std::string> texts;
    for (int n = 1;; ++n) {
        std::ifstream file(dir / (std::to_string(n) + suffix), std::ios::binary);
        if (!file) {
            return texts;
        }
        std::ostringstream text;
        text << file.rdbuf();
        texts.push_back(text.str());
    }
}

} // namespace

std::filesystem::path MailTestFiles() {
    return TVX_MAIL_TEST_FILES;
}

bool SmtpSink::Available() {
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        execl("/usr/bin/python3", "python3", "-c", "import aiosmtpd.controller",
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves alone the exit handlers and stdio buffers
        // copied from the test process.
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

SmtpSink::SmtpSink(const std::filesystem::path& dir, const std::string& user,
                   const std::string& password)
    : m_dir(dir) {
    std::filesystem::create_directories(m_dir);
    m_port = FreePort();
    const std::string script = (MailTestFiles() / "smtp_sink.py").string();
    const std::string port = std::to_string(m_port);
    const std::string out = m_dir.string();
    m_pid = fork();
    if (m_pid == 0) {
        if (user.empty()) {
            execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), out.c_str(),
                  user.c_str(), password.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // Bounded: ten seconds for the server to come up.
    for (int i = 0; i < 200 && m_pid > 0; ++i) {
        // On a timeout m_ready stays false but m_pid is kept, so the destructor still stops the
        // child.
        if (std::filesystem::exists(m_dir / "ready")) {
            m_ready = true;
            return;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is reaped here, so its pid may be reused; -1 keeps the destructor from
            // signalling it.
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SmtpSink::~SmtpSink() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    // 100 waits of 50 ms give the script five seconds to end by itself.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this blocking wait ends, and it leaves no zombie.
    waitpid(m_pid, &status, 0);
}

std::vector<std::string> SmtpSink::Messages() const {
    return ReadNumbered(m_dir, ".eml");
}

std::vector<std::string> SmtpSink::Logins() const {
    return ReadNumbered(m_dir, ".auth");
}

/*
 * Runs a shell command to its end and returns its output and exit code, with helpers to quote an
 * argument and to pick an inserted key out of that output.
 */
#include "HostRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

HostRunResult RunCommand(const std::string& command) {
    HostRunResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> chunk{};
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), read);
    }
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string InsertedKey(const std::string& output) {
    const std::string marker = "{\"UNID\":\"";
    const std::size_t at = output.find(marker);
    return at == std::string::npos ? std::string() : output.substr(at + marker.size(), 32);
}

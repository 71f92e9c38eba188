#pragma once

#include <string>

// Runs the built programs of the host's road as a user would.
struct HostRunResult {
    int exitCode = -1;
    std::string output; // standard output and standard error
};

// Runs `command` through the shell, with standard error joined to the output.
HostRunResult RunCommand(const std::string& command);
// `text` between single quotes, for a shell command line.
std::string Quote(const std::string& text);
// The key an insert printed (its "UNID"), or empty when it printed none.
std::string InsertedKey(const std::string& output);

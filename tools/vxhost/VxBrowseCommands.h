#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "VxHost.h"

// The host's place-browser commands: `browse` opens the place browser dialog
// and prints the chosen database path (the path `--db` opens), and
// `find-subroom` finds, without a window, the sub-room of a place that holds
// a database file and prints its path. Both use the connection options'
// server and password; neither opens a database.
class CVxBrowseCommands {
public:
    // Adds both commands to `app`; the object must outlive the parse.
    void Add(CLI::App& app);
    // One of the two was given on the command line.
    bool Chosen() const;
    // Runs the chosen command: 0 with the path on `out`, 1 when nothing was
    // chosen or found (message on `error`).
    int Run(const VxHostConnection& connection, std::FILE* out, std::FILE* error) const;

private:
    int Browse(const VxHostConnection& connection, std::FILE* out, std::FILE* error) const;
    int FindSubRoom(const VxHostConnection& connection, std::FILE* out, std::FILE* error) const;

    CLI::App* m_browse = nullptr;      // owned by the app
    CLI::App* m_findSubRoom = nullptr; // owned by the app
    std::string m_relativePath;
    std::string m_place;
    std::string m_file;
};

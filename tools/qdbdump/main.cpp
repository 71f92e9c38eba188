// qdbdump: prints what a database holds, for people to inspect: notes with
// their items (types and flags), views and folders with their entries, in
// UTF-8.
//
// Exit codes: 0 dumped, 1 the database cannot be opened or read, 2 bad
// command line.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "CharacterSet.h"
#include "QzDatabase.h"
#include "QzDatabaseDump.h"
#include "QzStandinAdmin.h"
#include "QzToolMain.h"

namespace {

int Run(int argc, char** argv) {
    CLI::App app{"Dumps a database: notes, items with types and flags, views with their "
                 "entries in order.",
                 "qdbdump"};
    std::string file;
    std::string directory;
    app.add_option("database", file,
                   "The database file, or with --data-dir its path inside the data directory")
        ->required();
    app.add_option("--data-dir", directory, "Data directory the path is relative to");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    std::string path = file;
    if (directory.empty()) {
        std::filesystem::path whole = std::filesystem::absolute(file);
        directory = whole.parent_path().string();
        path = whole.filename().string();
    }
    // The data directory is a path on disk; the database path inside it is
    // named natively, as the client takes it.
    std::string native;
    if (ConvertUtf8ToCp1252(path, native) != TRUE) {
        std::fprintf(stderr, "qdbdump: %s: the name cannot be written in Windows-1252\n",
                     path.c_str());
        return 1;
    }
    if (QzStandinAdmin::RegisterServer("", directory.c_str(), "") != 0) {
        std::fprintf(stderr, "qdbdump: %s is not a directory\n", directory.c_str());
        return 1;
    }
    // Everything a database holds, whatever its access-control list says.
    QzDatabase database;
    QzStatus status = QzStandinAdmin::OpenDatabase("", native.c_str(), &database);
    if (status != 0) {
        std::fprintf(stderr, "qdbdump: %s: %s\n", path.c_str(), QzStatusText(status).c_str());
        return 1;
    }
    QzDatabaseDump dump;
    status = dump.Write(database, std::cout);
    database.Close();
    if (status != 0) {
        std::fprintf(stderr, "qdbdump: %s\n", dump.GetErrorMessage().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return QzToolMain(Run, argc, argv, 1);
}

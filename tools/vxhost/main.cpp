// vxhost: drives the connector driver as the integration server does, for
// people and scripts: lists a place's tables and columns and runs selects.
//
// Exit codes: 0 done, 1 refused by the driver, 2 bad command line. Data goes
// to standard output, messages to standard error. Passwords come from an
// environment variable or a file only readable by its owner, never from the
// command line, where every user could read them.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "CharacterSet.h"
#include "RowWriter.h"
#include "VxHost.h"
#include "ZelVzApp.h"

namespace {

constexpr const char* kVersion = "vxhost 1.0";

std::FILE* g_log = nullptr;

void Message(const std::string& text) {
    std::fprintf(stderr, "vxhost: %s\n", text.c_str());
    if (g_log != nullptr) {
        std::fprintf(g_log, "vxhost: %s\n", text.c_str());
    }
}

// The password: from the variable, or the first line of a file that only
// its owner can read or write. 0, or 2 with a message.
int ReadPassword(const std::string& variable, const std::string& file, std::string& password) {
    if (!variable.empty()) {
        const char* value = std::getenv(variable.c_str());
        if (value == nullptr) {
            Message("the password variable " + variable + " is not set");
            return 2;
        }
        password = value;
        return 0;
    }
    if (!file.empty()) {
        struct stat info {};
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            Message("the password file " + file + " cannot be read");
            return 2;
        }
        if ((info.st_mode & 077) != 0 || info.st_uid != getuid()) {
            Message("the password file " + file +
                    " must belong to you and be readable by you only (mode 0600)");
            return 2;
        }
        std::ifstream in(file);
        std::getline(in, password);
        return 0;
    }
    return 0;
}

bool ParseSort(const std::string& text, std::pair<std::string, bool>& sort) {
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::string order = text.substr(colon + 1);
        if (order == "desc" || order == "asc") {
            sort = {text.substr(0, colon), order == "desc"};
            return !sort.first.empty();
        }
    }
    sort = {text, false};
    return !text.empty();
}

int Run(int argc, char** argv) {
    CLI::App app{"Drives the connector driver as the integration server does.", "vxhost"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    app.fallthrough(); // connection and output options may follow the command

    std::string optionsFile;
    std::string logFile;
    bool verbose = false;
    VxHostConnection connection;
    std::string passwordVariable;
    std::string passwordFile;
    std::string format = "jsonl";
    app.add_option("--options", optionsFile, "Options file of the driver (registry values)");
    app.add_option("--log", logFile, "Also append messages to this file");
    app.add_flag("-v,--verbose", verbose, "Print each step of the calling order");
    app.add_option("--backend", connection.backEnd, "Back-end type: 20 version 7, 21 version 8")
        ->capture_default_str();
    app.add_option("--server", connection.server, "Server name");
    app.add_option("--db", connection.databasePath, "Database path DATADIR\\PLACE\\FILE.qdb")
        ->required();
    app.add_option("--program", connection.program, "Program name");
    app.add_option("--user", connection.user, "User name");
    auto* passwordEnv =
        app.add_option("--password-env", passwordVariable, "Variable holding the password");
    app.add_option("--password-file", passwordFile, "File (mode 0600) holding the password")
        ->excludes(passwordEnv);
    app.add_option("--format", format, "Output: jsonl or csv")
        ->check(CLI::IsMember({"jsonl", "csv"}))
        ->capture_default_str();

    auto* tables = app.add_subcommand("tables", "Table names and their read-only flag");
    std::string table;
    auto* columns = app.add_subcommand("columns", "Columns of a table");
    columns->add_option("TABLE", table, "Table name: folder.form")->required();
    auto* select = app.add_subcommand("select", "Rows of a table");
    select->add_option("TABLE", table, "Table name: folder.form")->required();
    VxSelectOptions options;
    std::vector<std::string> searches;
    std::vector<std::string> sorts;
    std::string richText = "xhtml";
    select->add_option("--column", options.columns, "Output column (repeat; default: all)")
        ->allow_extra_args(false);
    select->add_option("--search", searches, "Search value COL=VALUE (repeat)")
        ->allow_extra_args(false);
    select->add_option("--where", options.where, "WHERE condition, values as ? parameters");
    select->add_option("--param", options.parameters, "Value of the next ? parameter (repeat)")
        ->allow_extra_args(false);
    select->add_option("--filter", options.filter, "Formula filter, with the virtual filters");
    select->add_option("--doc-kind", options.documentKind,
                       "Document kind: 2 main topics, 4 responses, 8 responses to responses");
    select->add_option("--sort", sorts, "Sort column COL[:desc] (repeat, in order)")
        ->allow_extra_args(false);
    select->add_flag("--recursive", options.recursive, "Include sub-folders (version 8)");
    select->add_option("--rich-text", richText, "Rich-text columns as rtf, html, text or xhtml")
        ->check(CLI::IsMember({"rtf", "html", "text", "xhtml"}))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    for (const std::string& search : searches) {
        const std::size_t equals = search.find('=');
        if (equals == std::string::npos || equals == 0) {
            Message("--search takes COL=VALUE: " + search);
            return 2;
        }
        options.searches.emplace_back(search.substr(0, equals), search.substr(equals + 1));
    }
    for (const std::string& sort : sorts) {
        std::pair<std::string, bool> parsed;
        if (!ParseSort(sort, parsed)) {
            Message("--sort takes COL or COL:desc: " + sort);
            return 2;
        }
        options.sorts.push_back(parsed);
    }
    options.richTextType = richText == "rtf"    ? 0
                           : richText == "html" ? 1
                           : richText == "text" ? 2
                                                : 3;

    if (!logFile.empty()) {
        g_log = std::fopen(logFile.c_str(), "a");
        if (g_log == nullptr) {
            Message("the log file " + logFile + " cannot be opened");
            return 2;
        }
    }
    if (!optionsFile.empty()) {
        setenv("TVX_OPTIONS", optionsFile.c_str(), 1);
    }
    if (const int read = ReadPassword(passwordVariable, passwordFile, connection.password);
        read != 0) {
        return read;
    }
    if (CZelVzApp::GetFactory() == nullptr) {
        Message("the connector driver is not loaded");
        return 1;
    }

    const CRowWriter::Format rowFormat =
        format == "csv" ? CRowWriter::kCsv : CRowWriter::kJsonLines;
    CVxHost host;
    host.SetVerbose(verbose);
    int result = host.Open(connection);
    explicit_bzero(connection.password.data(), connection.password.size());
    if (result == 0 && *tables) {
        CRowWriter writer(stdout, rowFormat, CVxHost::TableColumnHeader());
        result = host.Tables(writer);
    } else if (result == 0 && *columns) {
        CRowWriter writer(stdout, rowFormat, CVxHost::ColumnHeader());
        result = host.Columns(table, writer);
    } else if (result == 0 && *select) {
        result = host.Select(table, options, rowFormat, stdout);
    }
    std::fflush(stdout);
    if (result != 0) {
        Message(host.GetErrorMessage());
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int result = Run(argc, argv);
    if (g_log != nullptr) {
        std::fclose(g_log);
    }
    return result;
}

// vxhost: drives the connector driver as the integration server does, for
// people and scripts: lists a place's tables and columns, runs selects, and
// runs data operations and job files with the action module's actions
// around them.
//
// Exit codes: 0 done, 1 refused by the driver, 2 bad command line. Data goes
// to standard output, messages to standard error. Passwords come from an
// environment variable or a file only readable by its owner, never from the
// command line, where every user could read them.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "CharacterSet.h"
#include "RowWriter.h"
#include "VXMAction.h"
#include "VXMError.h"
#include "VXSysCats.h"
#include "VxBrowseCommands.h"
#include "VxHost.h"
#include "VxJob.h"
#include "VxRunDirectory.h"
#include "ZelVzApp.h"

namespace {

constexpr const char* kVersion = "vxhost 1.0";

// Null until Run opens the --log file, so messages about a bad command line go to standard error
// alone. Every message after that goes to both places.
std::FILE* g_log = nullptr;

void Message(const std::string& text) {
    // The text is passed as an argument of a fixed format, so a percent sign in a path, table name
    // or driver message is printed as it stands.
    std::fprintf(stderr, "vxhost: %s\n", text.c_str());
    if (g_log != nullptr) {
        std::fprintf(g_log, "vxhost: %s\n", text.c_str());
    }
}

// True when what went to standard output so far reached its file; else the
// message is written.
bool OutputWritten() {
    // Rows may still sit in the stdio buffer, so a full disk can show only at the flush. The
    // stream's error mark stays set once a write has failed, so ferror also finds a loss from an
    // earlier write when this flush has nothing left to do.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        Message(std::string("the output cannot be written: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// The password: from the variable, or the first line of a file that only
// its owner can read or write. 0, or 2 with a message.
int ReadPassword(const std::string& variable, const std::string& file, std::string& password) {
    // The variable is looked at first, and the file is not opened when both names are given. A
    // variable that is set but empty gives an empty password; only an unset one is refused. With
    // neither name given, the password stays as the caller left it and the result is 0.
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
        // stat follows a symbolic link, so the type, mode and owner checked are those of the file
        // it leads to. Directories and pipes are refused here; opening a pipe for reading could
        // block the run.
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            Message("the password file " + file + " cannot be read");
            return 2;
        }
        // The mask 077 keeps the group's and the others' bits: mode 0640 leaves 040 and is
        // refused, while 0600 and 0400 leave 0 and pass. The owner must be the real user.
        if ((info.st_mode & 077) != 0 || info.st_uid != getuid()) {
            Message("the password file " + file +
                    " must belong to you and be readable by you only (mode 0600)");
            return 2;
        }
        std::ifstream in(file);
        // getline drops the newline but keeps blanks, which become part of the password. Later
        // lines of the file are not read.
        std::getline(in, password);
        return 0;
    }
    return 0;
}

// The select options, for the commands that take them.
struct SelectArguments {
    VxSelectOptions options;
    // The searches and sorts hold the raw texts of the command line until FinishSelectOptions
    // parses them into the options. Columns, parameters and conditions need no parsing and are
    // bound to the options directly.
    std::vector<std::string> searches;
    std::vector<std::string> sorts;
    // Commands without a --rich-text option also pass through FinishSelectOptions, so this default
    // has to remain one of the four names the option accepts.
    std::string richText = "xhtml";
};

// The options are bound to the fields by reference and filled only during the parse, so the
// argument object must outlive app.parse. Each command that uses this has its own object.
void AddSelectOptions(CLI::App* command, SelectArguments& a) {
    // CLI11 lets an option bound to a vector take several values in a row. Limited to one value
    // per use, "select --column Title Documents.All" leaves Documents.All for TABLE instead of
    // making it a second column. The other repeated options are limited for the same reason.
    command->add_option("--column", a.options.columns, "Output column (repeat; default: all)")
        ->allow_extra_args(false);
    command->add_option("--search", a.searches, "Search value COL=VALUE (repeat)")
        ->allow_extra_args(false);
    command->add_option("--where", a.options.where, "WHERE condition, values as ? parameters");
    command->add_option("--param", a.options.parameters, "Value of the next ? parameter (repeat)")
        ->allow_extra_args(false);
    command->add_option("--filter", a.options.filter, "Formula filter, with the virtual filters");
    command
        ->add_option("--doc-kind", a.options.documentKind,
                     "Document kind: 2 main topics, 4 responses, 8 responses to responses")
        ->check(CLI::Range(0, kMaxDocumentKind));
    command->add_option("--sort", a.sorts, "Sort column COL[:desc] (repeat, in order)")
        ->allow_extra_args(false);
    command->add_flag("--recursive", a.options.recursive, "Include sub-folders (version 8)");
    command->add_option("--rich-text", a.richText, "Rich-text columns as rtf, html, text or xhtml")
        ->check(CLI::IsMember({"rtf", "html", "text", "xhtml"}))
        ->capture_default_str();
}

// COL=VALUE pairs: 0, or 2 with a message.
int ParsePairs(const char* option, const std::vector<std::string>& texts,
               std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const std::string& text : texts) {
        // The split is at the first equals sign: "Title=a=b" gives Title and "a=b", and "Title="
        // gives an empty value. "=x" has no column and is refused. Pairs are appended in the order
        // given, and a repeated column is kept as a second pair.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            Message(std::string(option) + " takes COL=VALUE: " + text);
            return 2;
        }
        pairs.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    return 0;
}

// NAME:TYPE columns of a new table with their SQL types: 0, or 2 with a
// message.
int ParseColumns(const std::vector<std::string>& texts,
                 std::vector<std::pair<std::string, short>>& columns) {
    static const std::vector<std::pair<std::string, short>> types{
        {"text", 12}, {"number", 8}, {"datetime", 93}, {"date", 91}, {"time", 92}, {"richtext", -4},
    };
    for (const std::string& text : texts) {
        // The last colon separates the type, so a name may hold colons itself: "Start:End:date" is
        // the column "Start:End" of type date. Without a colon the type is empty, matches no known
        // type and is refused below. Type names are compared exactly, so "Text" is refused too.
        const std::size_t colon = text.rfind(':');
        const std::string type = colon == std::string::npos ? "" : text.substr(colon + 1);
        auto found = std::find_if(types.begin(), types.end(),
                                  [&](const auto& known) { return known.first == type; });
        if (colon == 0 || found == types.end()) {
            Message("--column takes NAME:TYPE, TYPE text, number, datetime, date, time or "
                    "richtext: " +
                    text);
            return 2;
        }
        columns.emplace_back(text.substr(0, colon), found->second);
    }
    // The page's item of a column is named from the column's name without
    // its blanks, and item names do not tell case apart: such names would
    // make two columns of one item, or drop one.
    const auto itemOf = [](const std::string& name) {
        // "Due Date" and "duedate" both become "duedate". Only the space character is dropped, and
        // the cast to unsigned char is needed because tolower is undefined for the negative values
        // a plain char can take.
        std::string item;
        for (const char c : name) {
            if (c != ' ') {
                item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return item;
    };
    // Each column is compared with the ones before it, so every pair is looked at once and two
    // identical names are caught as well. An empty list passes, which matters because Run calls
    // this whichever command was chosen.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (itemOf(columns[j].first) == itemOf(columns[i].first)) {
                Message("--column " + columns[j].first + " and " + columns[i].first +
                        " name one column: names that differ only in case or blanks name one "
                        "item of the page");
                return 2;
            }
        }
    }
    return 0;
}

// 0, or 2 with a message.
int FinishSelectOptions(SelectArguments& a) {
    // Call this once for each argument object, after the parse: the parsed searches and sorts are
    // appended to the options, and a second call would double them.
    if (ParsePairs("--search", a.searches, a.options.searches) != 0) {
        return 2;
    }
    for (const std::string& sort : a.sorts) {
        std::pair<std::string, bool> parsed;
        if (!ParseSort(sort, parsed)) {
            Message("--sort takes COL or COL:desc: " + sort);
            return 2;
        }
        a.options.sorts.push_back(parsed);
    }
    a.options.richTextType = RichTextType(a.richText);
    return 0;
}

// The catalogue and one action object for the whole run around each step.
// 0, 1 (a statement refused, which ends the run, or an action failed) or 2
// (the catalogue is unusable); the message is written.
int RunWithActions(CVxHost& host, const std::vector<VxStep>& steps, const std::string& catalog,
                   int scriptType, const std::string& jobName, CRowWriter::Format format) {
    // The catalogue is loaded before the first step, so an unusable one is refused before any data
    // operation has run. The host must already be open.
    CVXSysCats cats;
    if (cats.Load(catalog.c_str()) != 0) {
        Message("the catalogue " + catalog + ": " + std::string(cats.GetErrorMessage()));
        return 2;
    }
    CVXMAction action(static_cast<VXScriptType>(scriptType));
    VxActions actions;
    // The actions structure holds plain pointers to the two locals above, so it must not be kept
    // beyond this function. Because it is shared by all steps, its count of failed calls runs on
    // from step to step.
    actions.action = &action;
    actions.cats = &cats;
    actions.jobName = jobName;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The step headings appear only when there are several steps; run-actions passes a single
        // step and gets none. Numbers start at 1, as a person counts the steps in the job file.
        if (steps.size() > 1) {
            Message("step " + std::to_string(i + 1) + ": " + steps[i].operation + " " +
                    steps[i].table);
        }
        // The counter is a total for the run, so a step's own failures are the difference: 2
        // before the step and 5 after it are reported as 3.
        const int failedBefore = actions.failedCalls;
        const int result = host.RunStep(steps[i], actions, format, stdout);
        // A refused statement ends the run with the host's own code. The later steps do not run,
        // and nothing here undoes the earlier ones.
        if (result != 0) {
            Message(host.GetErrorMessage());
            return result;
        }
        // A step whose rows are lost is no step done: the next one does not run.
        if (!OutputWritten()) {
            return 1;
        }
        // A failing action stops neither the records nor the steps after it.
        if (actions.failedCalls > failedBefore) {
            Message("actions failed " + std::to_string(actions.failedCalls - failedBefore) +
                    " time(s) on table [" + steps[i].table + "]; the log says why");
        }
    }
    // Failed actions let every step finish but still turn the exit code into 1, so a calling
    // script can notice them.
    return actions.failedCalls == 0 ? 0 : 1;
}

// Returns the process's exit code. The order is: declare the options, parse, check what CLI11
// cannot express, load the job file if there is one, open the log, read the password, open the
// host and run the one chosen command. The command-line checks come before the driver is used, so
// a slip there costs no connection.
int Run(int argc, char** argv) {
    CLI::App app{"Drives the connector driver as the integration server does.", "vxhost"};
    app.set_version_flag("--version", kVersion);
    // Exactly one command must be given, so at most one of the command pointers tested below is
    // true. The chain that picks the work, and the variables that several commands share, depend
    // on this.
    app.require_subcommand(1);
    // CLI11 commands take this setting from the application when they are created, so it has to
    // come before the add_subcommand calls.
    app.fallthrough(); // connection and output options may follow the command

    std::string optionsFile;
    std::string logFile;
    bool verbose = false;
    VxHostConnection connection;
    std::string passwordVariable;
    std::string passwordFile;
    std::string format = "jsonl";
    app.add_option("--options", optionsFile, "Options file of the driver (registry values)");
    app.add_option("--log", logFile,
                   "Also append messages to this file; the actions log there only");
    app.add_flag("-v,--verbose", verbose, "Print each step of the calling order");
    app.add_option("--backend", connection.backEnd, "Back-end type: 20 version 7, 21 version 8")
        ->capture_default_str();
    app.add_option("--server", connection.server, "Server name");
    app.add_option("--db", connection.databasePath, "Database path DATADIR\\PLACE\\FILE.qdb");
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
    // Shared by the commands that only need a table name. As one command runs at a time, they
    // cannot overwrite each other's value.
    std::string table;
    auto* columns = app.add_subcommand("columns", "Columns of a table");
    columns->add_option("TABLE", table, "Table name: folder.form")->required();
    auto* select = app.add_subcommand("select", "Rows of a table");
    select->add_option("TABLE", table, "Table name: folder.form")->required();
    SelectArguments selectArguments;
    AddSelectOptions(select, selectArguments);
    select->add_option("--detach", selectArguments.options.detachDirectory,
                       "Detach each row's attachments into this directory");

    // The writes without actions: one statement each.
    VxStep write;
    std::vector<std::string> writeValues;
    // Only update and delete bind options to this object; for an insert it stays empty.
    SelectArguments writeArguments;
    auto* insert = app.add_subcommand("insert", "Inserts a page; prints its key and times");
    auto* update = app.add_subcommand("update", "Updates the pages a condition names");
    auto* remove = app.add_subcommand("delete", "Deletes the pages a condition names");
    for (CLI::App* command : {insert, update, remove}) {
        command->add_option("TABLE", write.table, "Table name: folder.form")->required();
    }
    for (CLI::App* command : {update, remove}) {
        command->add_option("--search", writeArguments.searches, "Search value COL=VALUE (repeat)")
            ->allow_extra_args(false);
        command->add_option("--where", writeArguments.options.where,
                            "WHERE condition, values as ? parameters");
        command
            ->add_option("--param", writeArguments.options.parameters,
                         "Value of the next ? parameter (repeat)")
            ->allow_extra_args(false);
    }
    for (CLI::App* command : {insert, update}) {
        command->add_option("--set", writeValues, "Value COL=VALUE to write (repeat)")
            ->allow_extra_args(false);
    }
    for (CLI::App* command : {insert, update}) {
        auto* bodyFile = command->add_option("--body-file", write.bodyFile,
                                             "Rich-text body (HTML) from this file");
        // Each of the two options needs the other, so a body never comes without its column, nor a
        // column without a body. The second half of the rule can only be set once --body-column
        // exists.
        command->add_option("--body-column", write.bodyColumn, "Column the body goes to")
            ->needs(bodyFile);
        bodyFile->needs(command->get_option("--body-column"));
    }
    // The option itself is kept because an empty string alone cannot tell a missing --parent from
    // one given as empty. Its count, checked after the parse, can.
    auto* parent = insert->add_option("--parent", write.parent,
                                      "Key of the parent page: the page is a response");
    insert->add_option("--attach", write.attachments, "File to attach (repeat)")
        ->allow_extra_args(false);
    insert
        ->add_option("--version-file", write.versionFiles,
                     "A wiki page's version from this file (repeat, oldest first)")
        ->allow_extra_args(false);

    auto* createTable =
        app.add_subcommand("create-table", "Makes a table (folder and form); prints its columns");
    std::vector<std::string> newColumns;
    createTable->add_option("NAME", table, "Table name: folder.form")->required();
    createTable
        ->add_option("--column", newColumns,
                     "Column NAME:TYPE (repeat); TYPE text, number, datetime, date, time, "
                     "richtext")
        ->allow_extra_args(false);

    auto* nativeScript = app.add_subcommand(
        "native-script", "Evaluates a formula on each page a condition names; saves nothing");
    std::string formula;
    std::string resultColumn;
    SelectArguments scriptArguments;
    nativeScript->add_option("TABLE", table, "Table name: folder.form")->required();
    nativeScript
        ->add_option("--formula", formula, "The formula; its assignments change no stored page")
        ->required();
    nativeScript->add_option("--result-column", resultColumn,
                             "Text column that shows the formula's text result in each row");
    nativeScript
        ->add_option("--search", scriptArguments.searches, "Search value COL=VALUE (repeat)")
        ->allow_extra_args(false);
    nativeScript->add_option("--where", scriptArguments.options.where,
                             "WHERE condition, values as ? parameters");
    nativeScript
        ->add_option("--param", scriptArguments.options.parameters,
                     "Value of the next ? parameter (repeat)")
        ->allow_extra_args(false);

    auto* runActions = app.add_subcommand(
        "run-actions", "One data operation with the catalogue's actions before and after it");
    VxStep step;
    std::string catalog;
    std::string scriptType = "vbscript";
    std::string jobName = "vxhost";
    std::vector<std::string> values;
    runActions->add_option("TABLE", step.table, "Table name: folder.form")->required();
    runActions->add_option("--catalog", catalog, "Action catalogue (JSON)")->required();
    // The check limits the operation to these exact spellings, which the comparisons after the
    // parse rely on.
    runActions->add_option("--op", step.operation, "Data operation: select, insert, update, delete")
        ->check(CLI::IsMember({"select", "insert", "update", "delete"}))
        ->required();
    runActions
        ->add_option("--actions-op", step.actionsOperation,
                     "Operation the actions are chosen for (required with --op select)")
        ->check(CLI::IsMember({"insert", "update", "delete"}));
    runActions->add_option("--job", jobName, "Job name, the actions' first key")
        ->capture_default_str();
    runActions
        ->add_option("--script-type", scriptType, "Search conditions in vbscript or javascript")
        ->check(CLI::IsMember({"vbscript", "javascript"}))
        ->capture_default_str();
    runActions->add_option("--set", values, "Value COL=VALUE to write (repeat)")
        ->allow_extra_args(false);
    runActions->add_option("--attach", step.attachments, "File an insert attaches (repeat)")
        ->allow_extra_args(false);
    SelectArguments runArguments;
    AddSelectOptions(runActions, runArguments);

    auto* job = app.add_subcommand("job", "Runs a job file's steps with its action catalogue");
    std::string jobFile;
    job->add_option("FILE", jobFile, "Job file (JSON); see tools/vxhost/README.md")->required();

    // Adds its commands to the same application, so this must happen before the parse. Chosen then
    // tells whether one of them was picked.
    CVxBrowseCommands browseCommands;
    browseCommands.Add(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit prints the help, the version or the error. It gives 0 for --help and --version,
        // which count as done; every other code of CLI11 becomes 2, the code for a bad command
        // line.
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    // All argument objects are finished, whichever command was chosen: the unused ones are empty
    // and pass. The checks stop at the first failure, so a single message is written.
    if (FinishSelectOptions(selectArguments) != 0 || FinishSelectOptions(runArguments) != 0 ||
        FinishSelectOptions(writeArguments) != 0 || FinishSelectOptions(scriptArguments) != 0 ||
        ParsePairs("--set", values, step.values) != 0 ||
        ParsePairs("--set", writeValues, write.values) != 0) {
        return 2;
    }
    std::vector<std::pair<std::string, short>> tableColumns;
    if (ParseColumns(newColumns, tableColumns) != 0) {
        return 2;
    }
    // For any other command this yields "delete" as well, without effect, because the step is only
    // handed to the host when one of the three write commands was chosen.
    write.operation = *insert ? "insert" : *update ? "update" : "delete";
    // The copy has to follow FinishSelectOptions, or the searches would still be missing and the
    // check below would refuse an update that names its pages with --search.
    write.select = writeArguments.options;
    // No typing slip writes or scripts a whole table.
    for (CLI::App* command : {update, remove, nativeScript}) {
        const VxSelectOptions& named =
            command == nativeScript ? scriptArguments.options : write.select;
        // An empty condition counts as none, so --where "" does not get past this. The
        // native-script command is judged by its own options, update and delete by those of the
        // write step.
        if (*command && named.searches.empty() && named.where.empty()) {
            Message(command->get_name() + " needs --search or --where to name its pages");
            return 2;
        }
    }
    if (*insert && parent->count() > 0 && write.parent.empty()) {
        Message("--parent needs the parent page's key");
        return 2;
    }
    if (*insert && !write.versionFiles.empty()) {
        // Versions are kept only by wiki pages, and the driver writes either
        // them or files, never both.
        const std::string suffix = ".wiki page";
        std::string lower = write.table;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The comparison ignores case, and the name must be longer than the suffix: "Docs.Wiki
        // Page" passes, while ".Wiki Page", which has no folder, is refused.
        if (lower.size() <= suffix.size() ||
            lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) {
            Message("--version-file needs a wiki page table (FOLDER.Wiki Page)");
            return 2;
        }
        if (!write.attachments.empty()) {
            Message("--version-file and --attach cannot go together");
            return 2;
        }
        // Version-7 places keep no wiki versions: they would be dropped.
        if (connection.backEnd != 21) {
            Message("--version-file needs a version-8 place (--backend 21)");
            return 2;
        }
    }
    if (*update && write.values.empty()) {
        Message("update needs --set values to write");
        return 2;
    }
    step.select = runArguments.options;
    // A select only reads the records, so the operation cannot tell which actions belong to it.
    // The other operations may leave --actions-op out.
    if (*runActions && step.operation == "select" && step.actionsOperation.empty()) {
        Message("--op select needs --actions-op: the operation its records are read for");
        return 2;
    }
    if (*runActions && step.operation == "select" && !step.values.empty()) {
        Message("--op select takes no --set values");
        return 2;
    }
    // The same guard as for the plain update and delete, here for run-actions. A select or an
    // insert needs no condition.
    if (*runActions && (step.operation == "update" || step.operation == "delete") &&
        step.select.searches.empty() && step.select.where.empty()) {
        Message("--op " + step.operation + " needs --search or --where to name its records");
        return 2;
    }
    if (*runActions && step.operation != "insert" && !step.attachments.empty()) {
        Message("--attach goes with --op insert only");
        return 2;
    }
    CVxJob jobDefinition;
    if (*job) {
        if (!connection.databasePath.empty() || !passwordVariable.empty() ||
            !passwordFile.empty()) {
            Message("job takes its connection from the job file");
            return 2;
        }
        // The job file is read before the log is opened, so a message about an unusable one goes
        // to standard error only.
        if (jobDefinition.Load(jobFile) != 0) {
            Message(jobDefinition.GetErrorMessage());
            return 2;
        }
        // This replaces the whole connection, so no connection option from the command line
        // remains in force. It has to come before the password is read, because the password is
        // stored in this structure and would be overwritten.
        connection = jobDefinition.connection;
        passwordVariable = jobDefinition.passwordEnv;
        passwordFile = jobDefinition.passwordFile;
    } else if (connection.databasePath.empty() && !browseCommands.Chosen()) {
        Message("--db is required");
        return 2;
    }

    if (!logFile.empty()) {
        // Opened for appending, so the messages of earlier runs are kept. The same path is then
        // given to CVXMError, which takes the actions' own log entries; this stream carries only
        // what Message writes.
        g_log = std::fopen(logFile.c_str(), "a");
        if (g_log == nullptr) {
            Message("the log file " + logFile + " cannot be opened");
            return 2;
        }
        CString error;
        if (CVXMError::SetLogFile(logFile.c_str(), error) != 0) {
            Message("the log file " + logFile + " cannot be opened: " + std::string(error));
            return 2;
        }
    }
    if (!optionsFile.empty()) {
        // Set before the browse commands and the driver's factory are used below, and in place of
        // any value the environment already had.
        setenv("TVX_OPTIONS", optionsFile.c_str(), 1);
    }
    // Read only after every check of the command line and the job file has passed, so a run that
    // is refused there never holds the password.
    if (const int read = ReadPassword(passwordVariable, passwordFile, connection.password);
        read != 0) {
        return read;
    }
    // Branches off before the check for the driver's factory, so a missing factory does not refuse
    // the browse commands here. The password is overwritten on this path too, whether the command
    // succeeded or not.
    if (browseCommands.Chosen()) {
        const int browsed = browseCommands.Run(connection, stdout, stderr);
        explicit_bzero(connection.password.data(), connection.password.size());
        return browsed;
    }
    // A driver that is not loaded gives 1, not 2: the command line was in order.
    if (CZelVzApp::GetFactory() == nullptr) {
        Message("the connector driver is not loaded");
        return 1;
    }

    const CRowWriter::Format rowFormat =
        format == "csv" ? CRowWriter::kCsv : CRowWriter::kJsonLines;
    CVxHost host;
    host.SetVerbose(verbose);
    int result = host.Open(connection);
    // Done straight after Open, even if it failed, so no code below may use this password.
    // explicit_bzero is used because a compiler may drop a plain memset whose result is never
    // read. The string keeps its length and holds zero bytes.
    explicit_bzero(connection.password.data(), connection.password.size());
    // Every branch asks for a result of 0 first. When Open failed, none of them runs and control
    // falls through to the message at the end.
    if (result == 0 && *tables) {
        CRowWriter writer(stdout, rowFormat, CVxHost::TableColumnHeader());
        result = host.Tables(writer);
    } else if (result == 0 && *columns) {
        CRowWriter writer(stdout, rowFormat, CVxHost::ColumnHeader());
        result = host.Columns(table, writer);
    } else if (result == 0 && *select) {
        result = host.Select(table, selectArguments.options, rowFormat, stdout);
    } else if (result == 0 && (*insert || *update || *remove)) {
        result = host.Write(write, rowFormat, stdout);
    } else if (result == 0 && *createTable) {
        CRowWriter writer(stdout, rowFormat, CVxHost::ColumnHeader());
        result = host.CreateTable(table, tableColumns, writer);
    } else if (result == 0 && *nativeScript) {
        result = host.NativeScript(table, scriptArguments.options, formula, resultColumn, rowFormat,
                                   stdout);
    } else if (result == 0 && *runActions) {
        // Returns at once because RunWithActions has already written its messages; going on to the
        // end would write the host's message a second time or add one for a failed action.
        return RunWithActions(host, {step}, catalog, scriptType == "javascript" ? 1 : 0, jobName,
                              rowFormat);
    } else if (result == 0 && *job) {
        return RunWithActions(host, jobDefinition.steps, jobDefinition.catalog,
                              jobDefinition.scriptType, jobDefinition.name, rowFormat);
    }
    if (result != 0) {
        Message(host.GetErrorMessage());
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // First, so that it outlives everything that makes temporary files.
    CVxRunDirectory scratch;
    // Not fatal: the run goes on without a directory of its own, since Make sets TMPDIR only as
    // its last step.
    if (scratch.Make() != 0) {
        Message(scratch.GetErrorMessage() + "; temporary files go to the temporary directory");
    }
    // Stays 1 when Run throws, so an unexpected failure never ends with the code for success.
    // Catching here also lets the stack unwind, so that the destructor of the temporary directory
    // runs and removes it.
    int result = 1;
    try {
        result = Run(argc, argv);
    } catch (const std::exception& e) {
        Message(std::string("unexpected failure: ") + e.what());
    } catch (...) {
        Message("unexpected failure");
    }
    // Output that cannot be written is no success, down to the last close
    // (a failure already said is not said again).
    const bool failedBefore = std::ferror(stdout) != 0;
    // A write that failed earlier leaves the stream's error mark but perhaps no current errno.
    // Cleared here, errno is nonzero below only if the close set it, and otherwise the message
    // names no reason instead of a wrong one.
    errno = 0;
    // The close stands first so that it happens in every case, also after a failure. Testing the
    // result last keeps an earlier 1 or 2 as it is and adds no second message.
    if ((std::fclose(stdout) != 0 || failedBefore) && result == 0) {
        Message(std::string("the output cannot be written") +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
        result = 1;
    }
    if (g_log != nullptr) {
        std::FILE* log = g_log;
        // Cleared before the close, because Message below would otherwise write to a stream that
        // is already closed.
        g_log = nullptr;
        // As with standard output, a failed close turns a success into 1 but leaves an earlier
        // failure's code alone. The temporary directory is removed after this, when main returns.
        if (std::fclose(log) != 0 && result == 0) {
            Message(std::string("the log file cannot be written: ") + std::strerror(errno));
            result = 1;
        }
    }
    return result;
}

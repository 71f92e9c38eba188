/*
 * Runs the two commands that look for a database path and print it without opening the database.
 * Add registers them with CLI11, which fills the members during the parse; Chosen then tells
 * whether one was given, and Run dispatches to it. Arguments arrive in UTF-8, go to the browser
 * functions in Windows-1252 and come back converted to UTF-8. The path goes to the output stream
 * and messages go to the error stream, so the output holds nothing but the path.
 */
#include "VxBrowseCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CharacterSet.h"
#include "QzStandinAdmin.h"
#include "TessalyBrowser.h"

namespace {

// Qt ends the process when it has no platform to draw on; the dialog then
// answers 0 as a cancel would, so the host says why first.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as not set.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The native form of the argument `text`: true, or false with the refusal
// said on `error` (naming the text unless it is a secret).
bool ToNative(const char* what, const std::string& text, bool secret, std::string& native,
              std::FILE* error) {
    // For a secret, the message gives only what the text is, not the text itself.
    if (ConvertUtf8ToCp1252(text, native) == TRUE) {
        return true;
    }
    std::fprintf(error, "vxhost: the %s%s cannot be written in Windows-1252\n", what,
                 secret ? "" : (" [" + text + "]").c_str());
    return false;
}

} // namespace

void CVxBrowseCommands::Add(CLI::App& app) {
    m_browse = app.add_subcommand(
        "browse", "Opens the place browser; prints the chosen database path for --db");
    m_browse
        ->add_option("--relative-path", m_relativePath,
                     "Relative path (data directory) shown in the dialog; empty: tessaly")
        ->capture_default_str();
    m_findSubRoom = app.add_subcommand(
        "find-subroom", "Prints the path of the sub-room of a place that holds a database file");
    // CLI11 asks for a subcommand's required options only when that subcommand is given, so browse
    // runs without them.
    m_findSubRoom->add_option("--place", m_place, "Place name as the server lists it")->required();
    m_findSubRoom->add_option("--file", m_file, "Database file name (exact case)")->required();
}

bool CVxBrowseCommands::Chosen() const {
    // The null tests let this be asked before Add has registered the commands.
    return (m_browse != nullptr && m_browse->parsed()) ||
           (m_findSubRoom != nullptr && m_findSubRoom->parsed());
}

int CVxBrowseCommands::Run(const VxHostConnection& connection, std::FILE* out,
                           std::FILE* error) const {
    // The browser's sessions sign in as the connection's user, when one is
    // given.
    std::string user;
    // The user name has to be in place before either command starts a session. An empty name
    // leaves the default user as it is. Whatever is not browse goes to FindSubRoom, so the caller
    // asks Chosen first.
    if (!ToNative("user name", connection.user, false, user, error)) {
        return 1;
    }
    if (!user.empty()) {
        QzStandinAdmin::SetDefaultUserName(user.c_str());
    }
    if (m_browse != nullptr && m_browse->parsed()) {
        return Browse(connection, out, error);
    }
    return FindSubRoom(connection, out, error);
}

int CVxBrowseCommands::Browse(const VxHostConnection& connection, std::FILE* out,
                              std::FILE* error) const {
    // This comes ahead of the conversions, so no copy of the password is made when the dialog
    // cannot open.
    if (!HasDisplay()) {
        std::fprintf(error, "vxhost: browse needs a display (DISPLAY, WAYLAND_DISPLAY or "
                            "QT_QPA_PLATFORM); none is set\n");
        return 1;
    }
    std::string server;
    std::string relativePath;
    std::string password;
    // The chain stops at the first text that cannot be converted, so one message is printed. The
    // password is last: a refused name leaves it unconverted.
    if (!ToNative("server name", connection.server, false, server, error) ||
        !ToNative("relative path", m_relativePath, false, relativePath, error) ||
        !ToNative("password", connection.password, true, password, error)) {
        return 1;
    }
    CString serverName(server.c_str());
    CString relative(relativePath.c_str());
    CString selected;
    CString subRoom;
    const int chosen = VzBrowser(connection.backEnd, &serverName, CString(password.c_str()),
                                 &selected, &subRoom, &relative);
    // The converted copy is wiped right after the call and before the answer is looked at, so both
    // ways out are covered. Unlike a plain memset, explicit_bzero is not optimised away.
    explicit_bzero(password.data(), password.size());
    // An answer of 1 with an empty path is treated as a cancel, so an empty line is not printed as
    // a path.
    if (chosen != 1 || selected.IsEmpty()) {
        std::fprintf(error, "vxhost: no place was chosen\n");
        return 1;
    }
    std::fprintf(out, "%s\n", Cp1252ToUtf8Whole(selected.GetString()).c_str());
    return 0;
}

int CVxBrowseCommands::FindSubRoom(const VxHostConnection& connection, std::FILE* out,
                                   std::FILE* error) const {
    std::string server;
    std::string place;
    std::string file;
    std::string password;
    if (!ToNative("server name", connection.server, false, server, error) ||
        !ToNative("place name", m_place, false, place, error) ||
        !ToNative("database file name", m_file, false, file, error) ||
        !ToNative("password", connection.password, true, password, error)) {
        return 1;
    }
    CString subRoom;
    CString relativePath;
    int found = 0;
    const int listed = GetVzSubRoomName(server.c_str(), password.c_str(), place.c_str(),
                                        file.c_str(), &subRoom, &relativePath, &found);
    explicit_bzero(password.data(), password.size());
    // Two answers are told apart: listed says whether the server gave the place at all, found
    // whether one of its sub-rooms holds the file. The first is tested first, because found means
    // something only when the place was listed.
    if (listed != 1) {
        std::fprintf(error,
                     "vxhost: the server [%s] does not list the place [%s], or cannot be reached\n",
                     connection.server.c_str(), m_place.c_str());
        return 1;
    }
    if (found != 1) {
        std::fprintf(error, "vxhost: no sub-room of the place [%s] holds the database file [%s]\n",
                     m_place.c_str(), m_file.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", Cp1252ToUtf8Whole(subRoom.GetString()).c_str());
    return 0;
}

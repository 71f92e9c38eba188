#include "VxBrowseCommands.h"

#include <cstdio>
#include <cstdlib>

#include "CharacterSet.h"
#include "QzStandinAdmin.h"
#include "TessalyBrowser.h"

namespace {

// Qt ends the process when it has no platform to draw on; the dialog then
// answers 0 as a cancel would, so the host says why first.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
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
    m_findSubRoom->add_option("--place", m_place, "Place name as the server lists it")->required();
    m_findSubRoom->add_option("--file", m_file, "Database file name (exact case)")->required();
}

bool CVxBrowseCommands::Chosen() const {
    return (m_browse != nullptr && m_browse->parsed()) ||
           (m_findSubRoom != nullptr && m_findSubRoom->parsed());
}

int CVxBrowseCommands::Run(const VxHostConnection& connection, std::FILE* out,
                           std::FILE* error) const {
    // The browser's sessions sign in as the connection's user, when one is
    // given.
    std::string user;
    if (!connection.user.empty() && ConvertUtf8ToCp1252(connection.user, user)) {
        QzStandinAdmin::SetDefaultUserName(user.c_str());
    }
    if (m_browse != nullptr && m_browse->parsed()) {
        return Browse(connection, out, error);
    }
    return FindSubRoom(connection, out, error);
}

int CVxBrowseCommands::Browse(const VxHostConnection& connection, std::FILE* out,
                              std::FILE* error) const {
    if (!HasDisplay()) {
        std::fprintf(error, "vxhost: browse needs a display (DISPLAY, WAYLAND_DISPLAY or "
                            "QT_QPA_PLATFORM); none is set\n");
        return 1;
    }
    CString server(connection.server.c_str());
    CString relativePath(m_relativePath.c_str());
    CString selected;
    CString subRoom;
    const int chosen = VzBrowser(connection.backEnd, &server, CString(connection.password.c_str()),
                                 &selected, &subRoom, &relativePath);
    if (chosen != 1 || selected.IsEmpty()) {
        std::fprintf(error, "vxhost: no place was chosen\n");
        return 1;
    }
    std::fprintf(out, "%s\n", selected.GetString());
    return 0;
}

int CVxBrowseCommands::FindSubRoom(const VxHostConnection& connection, std::FILE* out,
                                   std::FILE* error) const {
    CString subRoom;
    CString relativePath;
    int found = 0;
    const int listed =
        GetVzSubRoomName(connection.server.c_str(), connection.password.c_str(), m_place.c_str(),
                         m_file.c_str(), &subRoom, &relativePath, &found);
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
    std::fprintf(out, "%s\n", subRoom.GetString());
    return 0;
}

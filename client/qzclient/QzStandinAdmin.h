#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QzInternational.h"
#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzStore.h"

class QzDatabase;

// Configuration and fixture writes of the client stand-in. Not part of the
// client's class library: tests, fixtures and tools use it to set up what a
// real installation would already have. Calls return statuses; they never
// throw, whatever the throw-all-errors switch says.
class QzStandinAdmin {
public:
    // Servers (see QzServerRegistry).
    static QzStatus RegisterServer(const char* name, const char* directory, const char* reported);
    static QzStatus LoadServerSettings(const char* path);
    static void ClearServers();

    // Process-wide settings: international settings (with their zone), the
    // zone alone from a TZ setting (a zone name or a POSIX rule), the clock,
    // the id generator, and the user name new sessions start with and sign
    // in as (the variable QZ_USER when set, else "Anonymous").
    static constexpr const char* kUserVariable = "QZ_USER";
    static void SetInternational(const QzInternational& settings);
    static QzStatus SetTimeZone(const char* setting);
    static void SetClock(std::int64_t utcHundredths);
    static void AdvanceClock(std::int64_t hundredths);
    static void UseSystemClock();
    static void SeedIds(std::uint64_t seed);
    static void SetDefaultUserName(const char* name);
    static std::string GetDefaultUserName();

    // Opens a database of the server at `path` as fixtures and tools see
    // it: unchecked, whatever users the server names (see QzScrivaSession).
    static QzStatus OpenDatabase(const char* server, const char* path, QzDatabase* database);
    // Makes the directories of `path` inside the server's data directory.
    static QzStatus CreateDirectories(const char* server, const char* path);
    // Makes a new database file and gives it back open. A zero universal-id
    // file part or replica id is generated; an empty created time is now.
    static QzStatus CreateDatabase(const char* server, const char* path, QzDatabaseInfo info,
                                   QzDatabase* database);
    static QzStatus SetDatabaseInfo(QzDatabase& database, const QzDatabaseInfo& info);

    // Writes a note exactly as given: id (0 gets the next one), universal id
    // (generated when zero), class, times (empty ones become now), author,
    // items in order, flags, and the files in `newObjects`.
    static QzStatus WriteNote(QzDatabase& database, QzNoteData& note);
    // Several notes in one transaction: all or none.
    static QzStatus WriteNotes(QzDatabase& database, std::vector<QzNoteData>& notes);
    // Adds an attached file to a note about to be written: its "$FILE" item
    // and its bytes.
    static void AttachBytes(QzNoteData& note, const std::string& name, std::string bytes,
                            const QzTimeDate& created, const QzTimeDate& modified);
    static QzStatus ReadNote(QzDatabase& database, DWORD noteId, QzNoteData& note);
    // Leaves a deletion stub.
    static QzStatus DeleteNote(QzDatabase& database, DWORD noteId);
    static QzStatus AddFolderMember(QzDatabase& database, DWORD folderId, DWORD noteId);
    static QzStatus SetAcl(QzDatabase& database, const std::vector<QzAclEntryData>& entries,
                           const std::vector<std::string>& roles);
};

#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "QzDatabase.h"
#include "QzDatabaseDump.h"
#include "QzNoteData.h"
#include "QzStandinAdmin.h"

// Reads of what a write stored, through a database handle of the test's own,
// so that a value only the writer's handle holds is not mistaken for stored.

inline QzNoteData StoredNote(QzDatabase& database, DWORD noteId) {
    QzNoteData note;
    EXPECT_EQ(QzStandinAdmin::ReadNote(database, noteId, note), 0u);
    return note;
}

// The item's value as the dump prints it, "<absent>" without one.
inline std::string StoredItemText(const QzNoteData& note, const char* name) {
    const QzNoteItem* item = note.GetItem(name);
    return item != nullptr ? QzDatabaseDump::ValueText(*item) : "<absent>";
}

inline std::string DumpText(QzDatabase& database) {
    std::ostringstream out;
    EXPECT_EQ(QzDatabaseDump().Write(database, out), 0u);
    return out.str();
}

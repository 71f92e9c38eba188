/*
 * Starts the server through the base fixture, then builds and opens the place there, and lets
 * tests check written notes by opening main.qdb through a client session of their own.
 */
#pragma once

#include <string>

#include "DataSetFixture.h"
#include "StoredNotes.h"

// The data set's fixture over one place "alpha" built from `placeText`, with
// independent reads of what the writes stored.
class DataSetWriteFixture : public DataSetFixture {
protected:
    explicit DataSetWriteFixture(const char* placeText)
        : m_placeText(placeText) {}

    void SetUp() override {
        DataSetFixture::SetUp();
        BuildAndOpen(m_placeText, "alpha");
    }

    QzDatabase OpenRaw() {
        QzScrivaSession client;
        QzDatabase database;
        EXPECT_EQ(client.GetDatabase("tessaly\\alpha\\main.qdb", &database, kServer), 0u);
        EXPECT_EQ(database.Open(128, ""), 0u);
        return database;
    }
    std::string Dump() {
        QzDatabase database = OpenRaw();
        return DumpText(database);
    }
    QzNoteData Stored(DWORD noteId) {
        QzDatabase database = OpenRaw();
        return StoredNote(database, noteId);
    }
    std::string StoredValue(DWORD noteId, const char* name) {
        return StoredItemText(Stored(noteId), name);
    }

private:
    // Only the pointer is kept, and SetUp reads it after the constructor has returned, so the text
    // must outlive the constructor call; a string literal does.
    const char* m_placeText;
};

#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QzDatabaseBody.h"
#include "QzNoteData.h"

// A note opened through the procedural interface: a copy of the stored note
// taken at open time, plus a stable number for each of its items, so that an
// item block stays tied to its item while others are added or replaced.
//
// Ownership: owns the note copy and the value blocks handed out by Lock,
// which stay valid until the raw note is destroyed.
class ScvRawNote {
public:
    ScvRawNote(std::shared_ptr<QzDatabaseBody> database, QzNoteData note);

    QzDatabaseBody& GetDatabase() const { return *m_database; }
    QzNoteData& GetNote() { return m_note; }

    // Index of the first item named `name` after the item numbered `after`
    // (0: from the start), or -1.
    int FindItem(const std::string& name, DWORD after) const;
    DWORD GetItemNumber(std::size_t index) const { return m_numbers[index]; }
    // The value block (type word, then the value) of item `number`; null when
    // the note no longer has it.
    const std::string* LockValue(DWORD number);

    void AppendItem(QzNoteItem item);
    void ReplaceItems(const std::string& name, QzNoteItem item);
    // The items were changed behind the numbers' back (by a formula): every
    // item gets a new number, so earlier blocks become stale.
    void Renumber();
    // Takes the note as a save stored it; the items keep their numbers unless
    // the save took in another writer's items.
    void Saved(QzNoteData stored);

private:
    std::shared_ptr<QzDatabaseBody> m_database;
    QzNoteData m_note;
    std::vector<DWORD> m_numbers; // one per item of m_note, never reused
    DWORD m_nextNumber = 1;
    std::unordered_map<DWORD, std::unique_ptr<std::string>> m_locked; // owns the value blocks
};

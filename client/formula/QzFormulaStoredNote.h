#pragma once

#include "IQzFormulaNote.h"
#include "QzNoteData.h"

// The engine's view of a note as the storage layer and the class library hold
// it in memory (QzNoteData). Changes by FIELD and @SetField go into that
// in-memory note; saving it is the caller's.
//
// Ownership: the view does not own the note, which must outlive it (or be
// replaced with SetNote before the next use).
class QzFormulaStoredNote : public IQzFormulaNote {
public:
    explicit QzFormulaStoredNote(QzNoteData* note = nullptr)
        : m_note(note) {}

    void SetNote(QzNoteData* note) { m_note = note; }
    QzNoteData* GetNote() const { return m_note; }

    // The first universal id of the note's "$REF" item: true when it has one.
    static bool GetParent(const QzNoteData& note, QzUniversalID& parent);
    // The first universal id of a "$REF" item's value: true when it has one.
    static bool FirstReference(WORD type, const BYTE* value, std::size_t length,
                               QzUniversalID& parent);

    bool FindItem(std::string_view name, WORD& type, const BYTE*& value,
                  std::size_t& length) const override;
    void FindItems(std::string_view name, std::vector<ItemRef>& items) const override;
    DWORD GetNoteID() const override { return m_note->noteId; }
    UNIVERSALNOTEID_tag GetUniversalID() const override { return m_note->unid.GetUNID(); }
    QzTimeDate GetCreated() const override { return m_note->created; }
    QzTimeDate GetModified() const override { return m_note->modified; }
    std::string GetAuthor() const override { return m_note->author; }
    bool IsResponse() const override;
    bool SetItem(std::string_view name, WORD type, const BYTE* value, std::size_t length) override;

private:
    QzNoteData* m_note;
};

#pragma once

#include "IQzFormulaNote.h"
#include "QzFormulaStoredNote.h"
#include "QzNoteData.h"
#include "QzStore.h"

// The engine's view of a stored note as a scan reads it (QzNoteRow): items
// are found where they lie in the row, so a search unpacks only the notes it
// selects. A formula that changes the note (FIELD, @SetField) works on a copy
// unpacked at its first change; the row itself never changes.
//
// Ownership: the view does not own the row, which must outlive it (or be
// replaced with SetRow before the next use); it owns the copy.
class QzFormulaRowNote : public IQzFormulaNote {
public:
    void SetRow(const QzNoteRow* row);

    // The first universal id of the row's "$REF" item: true when it has one.
    static bool GetParent(const QzNoteRow& row, QzUniversalID& parent);

    bool FindItem(std::string_view name, WORD& type, const BYTE*& value,
                  std::size_t& length) const override;
    void FindItems(std::string_view name, std::vector<ItemRef>& items) const override;
    DWORD GetNoteID() const override { return m_row->noteId; }
    UNIVERSALNOTEID_tag GetUniversalID() const override { return m_row->unid.GetUNID(); }
    QzTimeDate GetCreated() const override { return m_row->created; }
    QzTimeDate GetModified() const override { return m_row->modified; }
    std::string GetAuthor() const override { return std::string(m_row->author); }
    bool IsResponse() const override;
    bool SetItem(std::string_view name, WORD type, const BYTE* value, std::size_t length) override;

private:
    const QzNoteRow* m_row = nullptr;
    bool m_changed = false; // the copy holds the row with the formula's changes
    QzNoteData m_copy;
    QzFormulaStoredNote m_copyView{&m_copy};
};

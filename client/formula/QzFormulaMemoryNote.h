#pragma once

#include <string>
#include <vector>

#include "IQzFormulaNote.h"
#include "QzDatetimes.h"
#include "QzNumbers.h"
#include "QzText.h"

// A note held in memory as a list of items in note order: what the engine
// evaluates search candidates and compute calls on when the caller has the
// items as bytes (a raw note, a stored row), and what tests build by hand.
class QzFormulaMemoryNote : public IQzFormulaNote {
public:
    struct Item {
        std::string name;
        WORD type = 0;
        std::string value; // stored bytes without the type word
    };

    QzFormulaMemoryNote() = default;

    // Appends an item (several of one name may exist; reads take the first).
    void AddItem(std::string name, WORD type, std::string value);
    // Typed helpers encoding through the client's item codec.
    void AddText(const std::string& name, const QzText& value);
    void AddText(const std::string& name, const char* value) { AddText(name, QzText(value)); }
    void AddNumbers(const std::string& name, const QzNumbers& value);
    void AddNumber(const std::string& name, double value) { AddNumbers(name, QzNumbers(value)); }
    void AddDatetimes(const std::string& name, const QzDatetimes& value);
    void Clear() { m_items.clear(); }
    const std::vector<Item>& GetItems() const { return m_items; }

    void SetNoteID(DWORD id) { m_noteId = id; }
    void SetUniversalID(const UNIVERSALNOTEID_tag& id) { m_unid = id; }
    void SetCreated(const QzTimeDate& time) { m_created = time; }
    void SetModified(const QzTimeDate& time) { m_modified = time; }
    void SetAuthor(std::string author) { m_author = std::move(author); }
    void SetResponse(bool response) { m_response = response; }
    // False: SetItem refuses (a note that must not change).
    void SetWritable(bool writable) { m_writable = writable; }

    bool FindItem(std::string_view name, WORD& type, const BYTE*& value,
                  std::size_t& length) const override;
    void FindItems(std::string_view name, std::vector<ItemRef>& items) const override;
    DWORD GetNoteID() const override { return m_noteId; }
    UNIVERSALNOTEID_tag GetUniversalID() const override { return m_unid; }
    QzTimeDate GetCreated() const override { return m_created; }
    QzTimeDate GetModified() const override { return m_modified; }
    std::string GetAuthor() const override { return m_author; }
    bool IsResponse() const override { return m_response; }
    bool SetItem(std::string_view name, WORD type, const BYTE* value, std::size_t length) override;

private:
    std::vector<Item> m_items;
    DWORD m_noteId = 0;
    UNIVERSALNOTEID_tag m_unid;
    QzTimeDate m_created;
    QzTimeDate m_modified;
    std::string m_author;
    bool m_response = false;
    bool m_writable = true;
};

/*
 * Stores a note's items as encoded bytes and looks them up through the shared item-list templates.
 * The Add methods append without checking for duplicates or for m_writable, while SetItem obeys
 * that flag and replaces.
 */
#include "QzFormulaMemoryNote.h"

#include "QzFormulaItemList.h"
#include "QzFormulaNames.h"
#include "QzItemCodec.h"

void QzFormulaMemoryNote::AddItem(std::string name, WORD type, std::string value) {
    m_items.push_back(Item{std::move(name), type, std::move(value)});
}

// The codec picks the type word as well as the bytes, so neither is set by hand.
void QzFormulaMemoryNote::AddText(const std::string& name, const QzText& value) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeText(value, type, bytes);
    AddItem(name, type, std::move(bytes));
}

void QzFormulaMemoryNote::AddNumbers(const std::string& name, const QzNumbers& value) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeNumbers(value, type, bytes);
    AddItem(name, type, std::move(bytes));
}

void QzFormulaMemoryNote::AddDatetimes(const std::string& name, const QzDatetimes& value) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeDatetimes(value, type, bytes);
    AddItem(name, type, std::move(bytes));
}

bool QzFormulaMemoryNote::FindItem(std::string_view name, WORD& type, const BYTE*& value,
                                   std::size_t& length) const {
    return QzFormulaFindItem(m_items, name, type, value, length);
}

void QzFormulaMemoryNote::FindItems(std::string_view name, std::vector<ItemRef>& items) const {
    QzFormulaFindItems(m_items, name, items);
}

// Removes every item of the name, then appends the new one, so it moves to the end of the note.
// Pointers from earlier look-ups become invalid, and `name` and `value` must not point into this
// note's items.
bool QzFormulaMemoryNote::SetItem(std::string_view name, WORD type, const BYTE* value,
                                  std::size_t length) {
    if (!m_writable) {
        return false;
    }
    std::erase_if(m_items, [&](const Item& item) { return QzFormulaSameName(item.name, name); });
    m_items.push_back(
        Item{std::string(name), type, std::string(reinterpret_cast<const char*>(value), length)});
    return true;
}

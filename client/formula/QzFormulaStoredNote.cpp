/*
 * Answers the formula engine's item questions from a QzNoteData held in memory: lookups go to the
 * shared item-list functions, and a note counts as a response when its "$REF" item decodes to at
 * least one id.
 */
#include "QzFormulaStoredNote.h"

#include "QzFormulaItemList.h"
#include "QzItemCodec.h"

bool QzFormulaStoredNote::GetParent(const QzNoteData& note, QzUniversalID& parent) {
    const QzNoteItem* ref = note.GetItem("$REF");
    return ref != nullptr &&
           FirstReference(ref->type, reinterpret_cast<const BYTE*>(ref->value.data()),
                          ref->value.size(), parent);
}

bool QzFormulaStoredNote::FirstReference(WORD type, const BYTE* value, std::size_t length,
                                         QzUniversalID& parent) {
    std::vector<QzUniversalID> ids;
    // A value that does not decode and an empty list both mean "no parent"; `parent` then keeps
    // what the caller passed in.
    if (QzItemCodec::DecodeNoteRefs(type, value, length, ids) != 0 || ids.empty()) {
        return false;
    }
    parent = ids[0];
    return true;
}

bool QzFormulaStoredNote::FindItem(std::string_view name, WORD& type, const BYTE*& value,
                                   std::size_t& length) const {
    return QzFormulaFindItem(m_note->items, name, type, value, length);
}

void QzFormulaStoredNote::FindItems(std::string_view name, std::vector<ItemRef>& items) const {
    QzFormulaFindItems(m_note->items, name, items);
}

bool QzFormulaStoredNote::IsResponse() const {
    QzUniversalID parent;
    return GetParent(*m_note, parent);
}

bool QzFormulaStoredNote::SetItem(std::string_view name, WORD type, const BYTE* value,
                                  std::size_t length) {
    const std::string key(name);
    DWORD flags = QZ_ITEM_SUMMARY;
    // A replaced item passes its flags on; a new one gets the summary flag. They are copied before
    // RemoveItems, after which `old` must not be used.
    if (const QzNoteItem* old = m_note->GetItem(key)) {
        flags = old->flags;
    }
    m_note->RemoveItems(key);
    m_note->items.push_back(
        QzNoteItem{key, type, flags, std::string(reinterpret_cast<const char*>(value), length)});
    return true;
}

#include "QzFormulaRowNote.h"

void QzFormulaRowNote::SetRow(const QzNoteRow* row) {
    m_row = row;
    m_changed = false;
}

bool QzFormulaRowNote::GetParent(const QzNoteRow& row, QzUniversalID& parent) {
    const int at = row.items.Find("$REF");
    if (at < 0) {
        return false;
    }
    const QzPackedItems::Item ref = row.items.Get(static_cast<std::size_t>(at));
    return QzFormulaStoredNote::FirstReference(ref.type, ref.value, ref.length, parent);
}

bool QzFormulaRowNote::FindItem(std::string_view name, WORD& type, const BYTE*& value,
                                std::size_t& length) const {
    if (m_changed) {
        return m_copyView.FindItem(name, type, value, length);
    }
    const int at = m_row->items.Find(name);
    if (at < 0) {
        return false;
    }
    const QzPackedItems::Item item = m_row->items.Get(static_cast<std::size_t>(at));
    type = item.type;
    value = item.value;
    length = item.length;
    return true;
}

void QzFormulaRowNote::FindItems(std::string_view name, std::vector<ItemRef>& items) const {
    if (m_changed) {
        m_copyView.FindItems(name, items);
        return;
    }
    items.clear();
    for (int at = m_row->items.Find(name); at >= 0;
         at = m_row->items.Find(name, static_cast<std::size_t>(at) + 1)) {
        const QzPackedItems::Item item = m_row->items.Get(static_cast<std::size_t>(at));
        items.push_back(ItemRef{item.type, item.value, item.length});
    }
}

bool QzFormulaRowNote::IsResponse() const {
    if (m_changed) {
        return m_copyView.IsResponse();
    }
    QzUniversalID parent;
    return GetParent(*m_row, parent);
}

bool QzFormulaRowNote::SetItem(std::string_view name, WORD type, const BYTE* value,
                               std::size_t length) {
    if (!m_changed) {
        m_row->Unpack(m_copy, false);
        m_changed = true;
    }
    return m_copyView.SetItem(name, type, value, length);
}

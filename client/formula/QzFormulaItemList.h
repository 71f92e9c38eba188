#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "IQzFormulaNote.h"
#include "QzFormulaNames.h"

// Item look-ups for the notes that keep their items in a list of their own
// (each with `name`, `type` and `value` bytes), so that every such note finds
// items by the same rule.

// IQzFormulaNote::FindItem over `list`.
template <class Items>
bool QzFormulaFindItem(const Items& list, std::string_view name, WORD& type, const BYTE*& value,
                       std::size_t& length) {
    for (const auto& item : list) {
        if (QzFormulaSameName(item.name, name)) {
            type = item.type;
            value = reinterpret_cast<const BYTE*>(item.value.data());
            length = item.value.size();
            return true;
        }
    }
    return false;
}

// IQzFormulaNote::FindItems over `list`.
template <class Items>
void QzFormulaFindItems(const Items& list, std::string_view name,
                        std::vector<IQzFormulaNote::ItemRef>& items) {
    items.clear();
    for (const auto& item : list) {
        if (QzFormulaSameName(item.name, name)) {
            items.push_back(IQzFormulaNote::ItemRef{
                item.type, reinterpret_cast<const BYTE*>(item.value.data()), item.value.size()});
        }
    }
}

#pragma once

#include <vector>

#include "QzNoteData.h"
#include "QzStatus.h"
#include "QzString.h"

// The rich-text value of an item name: every item of that name in note
// order (text items, MIME parts, or composite rich text).
class QzRichText {
public:
    QzRichText() = default;
    explicit QzRichText(std::vector<QzNoteItem> items)
        : m_items(std::move(items)) {}

    bool IsEmpty() const { return m_items.empty(); }
    const std::vector<QzNoteItem>& GetItems() const { return m_items; }
    // The plain text (see QzPlainText); QZ_ERR_WRONG_TYPE for items of other
    // kinds, QZ_ERR_EMPTY_OBJECT without items.
    QzStatus GetPlainText(QzString* text) const;

private:
    std::vector<QzNoteItem> m_items;
};

/*
 * Turns the items of a rich-text value into one plain string, writing to the caller's text only
 * when the conversion succeeds.
 */
#include "QzRichText.h"

#include "QzPlainText.h"

QzStatus QzRichText::GetPlainText(QzString* text) const {
    if (text == nullptr) {
        return QzResult(QZ_ERR_INVALID_ARG);
    }
    if (m_items.empty()) {
        return QzResult(QZ_ERR_EMPTY_OBJECT);
    }
    // These pointers refer into m_items, so nothing is copied.
    std::vector<const QzNoteItem*> items;
    for (const QzNoteItem& item : m_items) {
        items.push_back(&item);
    }
    std::string plain;
    QzStatus status = QzPlainText::FromItems(items, plain);
    if (status == 0) {
        text->SetText(std::move(plain));
    }
    return QzResult(status);
}

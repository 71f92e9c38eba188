/*
 * Reads the text list without failing: an index past the end gives "", a null search text matches
 * nothing.
 */
#include "QzText.h"

const char* QzText::GetText(DWORD index) const {
    return index < m_texts.size() ? m_texts[index].c_str() : "";
}

bool QzText::Contains(const char* text) const {
    if (text == nullptr) {
        return false;
    }
    for (const std::string& entry : m_texts) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

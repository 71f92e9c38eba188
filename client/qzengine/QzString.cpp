/*
 * Hands the text with its explicit length to QzCharset::Translate, which fills the caller's
 * buffer.
 */
#include "QzString.h"

#include "QzCharset.h"

std::size_t QzString::GetNative(char* buffer, std::size_t size) const {
    return QzCharset::Translate(QzCharset::kClientToNative, m_text.data(), m_text.size(), buffer,
                                size);
}

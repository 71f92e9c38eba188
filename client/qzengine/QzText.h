#pragma once

#include <string>
#include <vector>

#include "QzStatus.h"
#include "WinTypes.h"

// A list of texts, the value of a text item (one text or several). Texts are
// bytes in the client's character set.
class QzText {
public:
    QzText() = default;
    explicit QzText(const char* text) { Append(text); }
    explicit QzText(std::vector<std::string> texts)
        : m_texts(std::move(texts)) {}

    DWORD GetCount() const { return static_cast<DWORD>(m_texts.size()); }
    // The text at `index`; "" past the end (so the first text of an empty
    // list is "").
    const char* GetText(DWORD index) const;
    const std::vector<std::string>& GetTexts() const { return m_texts; }

    // A null text is appended as "".
    void Append(const char* text) { m_texts.emplace_back(text != nullptr ? text : ""); }
    void Append(const std::string& text) { m_texts.push_back(text); }
    // True when one of the texts equals `text` exactly.
    bool Contains(const char* text) const;
    void Clear() { m_texts.clear(); }

    bool operator==(const QzText& other) const { return m_texts == other.m_texts; }

private:
    friend class QzItemCodec; // decodes into the texts in place, reusing their storage

    std::vector<std::string> m_texts;
};

#pragma once

#include <cstddef>
#include <string>

#include "WinTypes.h"

// One text in the client's character set (Windows-1252 here, as the native
// one), with its conversion to the native set.
class QzString {
public:
    QzString() = default;
    explicit QzString(const char* text)
        : m_text(text != nullptr ? text : "") {}
    explicit QzString(std::string text)
        : m_text(std::move(text)) {}

    const char* GetText() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    DWORD GetLength() const { return static_cast<DWORD>(m_text.size()); }
    void SetText(const char* text) { m_text = text != nullptr ? text : ""; }
    void SetText(std::string text) { m_text = std::move(text); }

    // The text in the native character set, cut to `size` bytes with the NUL;
    // returns the bytes written without it.
    std::size_t GetNative(char* buffer, std::size_t size) const;
    std::string GetNative() const { return m_text; }

private:
    std::string m_text;
};

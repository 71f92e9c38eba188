#pragma once

#include <string>

// A formula text for a database search. It is compiled when the search runs.
class QzFormula {
public:
    QzFormula() = default;
    explicit QzFormula(const char* text)
        : m_text(text != nullptr ? text : "") {}

    const std::string& GetText() const { return m_text; }
    void SetText(const char* text) { m_text = text != nullptr ? text : ""; }

private:
    std::string m_text;
};

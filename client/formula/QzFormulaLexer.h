#pragma once

#include <string_view>
#include <vector>

#include "QzFormulaToken.h"

// Splits a formula text into tokens. Text constants end only at a quote that
// no backslash escapes, so a value written with `\"` and `\\` can never end a
// constant early. Keywords and names are recognised without regard to case.
//
// The lexer keeps a view of the source: the text must outlive it.
class QzFormulaLexer {
public:
    explicit QzFormulaLexer(std::string_view source);

    // Tokenises the whole source into `tokens` (ending with an End token).
    // false with `error` set at the offending character or constant.
    bool Tokenize(std::vector<QzFormulaToken>& tokens, QzFormulaError& error);

private:
    bool Next(QzFormulaToken& token, QzFormulaError& error);
    void SkipBlanks();
    void Advance(std::size_t count);
    void Fail(QzFormulaError& error, std::uint32_t status, std::size_t start, std::uint32_t line,
              std::uint32_t column, std::size_t length, const char* message) const;

    std::string_view m_source;
    std::size_t m_pos = 0;
    std::uint32_t m_line = 1;
    std::uint32_t m_column = 1;
};

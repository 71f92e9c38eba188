#pragma once

#include "VBValue.h"

#include <string>
#include <vector>

// One token of a VBScript text.
struct tagVBToken {
    enum Type {
        End,
        Newline, // end of line or ':'
        Name,    // identifier or keyword; `text` upper-cased, `raw` as written
        Number,
        String,
        DateLiteral,
        Operator, // `text` is the operator: & + - * / \ ^ = <> < <= > >= ( ) ,
    };
    Type type{End};
    std::string text;
    std::string raw;
    bool bracketed{false}; // a [bracketed name]: never a keyword
    bool colon{false};     // a Newline that was ':'
    CVBValue value;        // Number, String and DateLiteral
    int line{1};
    int column{1};
};

// Splits VBScript text into tokens. Comments (' and Rem) and line
// continuations (" _" at a line's end) are consumed here; anything that is
// not a token of the subset is a syntax error with its line and column.
class CVBLexer {
public:
    explicit CVBLexer(const std::string& text);

    // All tokens, ending with one End token; throws CVBError on a bad token.
    std::vector<tagVBToken> Tokenize();

private:
    char Peek(std::size_t ahead = 0) const;
    void Advance();
    [[noreturn]] void Fail(const std::string& message) const;
    tagVBToken Start(tagVBToken::Type type) const;
    void SkipToLineEnd();
    tagVBToken ReadNumber();
    tagVBToken ReadString();
    tagVBToken ReadDate();
    tagVBToken ReadName();
    tagVBToken ReadBracketedName();

    const std::string& m_text;
    std::size_t m_at{0};
    int m_line{1};
    int m_column{1};
    int m_tokenLine{1};
    int m_tokenColumn{1};
};

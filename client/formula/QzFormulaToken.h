#pragma once

#include <cstdint>
#include <string>

// One token of a formula text. Positions are byte positions in the source:
// line and column 1-based, offset 0-based; length 0 only for the end token.
enum class QzFormulaTokenKind : std::uint8_t {
    End,
    Text,     // "..." with backslash escapes; `value` holds the decoded text
    Number,   // digits with an optional fraction; `number` holds it
    DateTime, // [ ... ]; `value` holds the text between the brackets
    Name,     // field or variable name
    Function, // @name; `value` holds the name without "@"
    KwSelect,
    KwField,
    KwDefault,
    KwRem,
    Assign, // :=
    Colon,  // list concatenation
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual, // != or <>
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Not,
    And,
    Or,
    Semicolon,
    LeftParen,
    RightParen,
};

struct QzFormulaToken {
    QzFormulaTokenKind kind = QzFormulaTokenKind::End;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::string value;
    double number = 0;
};

// Where and why a formula does not compile. `status` is one of the client's
// formula statuses (QZ_ERR_FORMULA_SYNTAX, QZ_ERR_UNTERMINATED, ...).
struct QzFormulaError {
    std::uint32_t status = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::string message;

    bool Failed() const { return status != 0; }
    // Records an error unless one is recorded already (the first one wins).
    void SetOnce(std::uint32_t errorStatus, std::uint32_t atLine, std::uint32_t atColumn,
                 std::uint32_t atOffset, std::uint32_t atLength, const char* text) {
        if (Failed()) {
            return;
        }
        status = errorStatus;
        line = atLine;
        column = atColumn;
        offset = atOffset;
        length = atLength;
        message = text;
    }
};

#pragma once

#include <stdexcept>
#include <string>

// A VBScript error on its way to the engine's boundary: a syntax error from
// the lexer or parser, or a runtime error. Line and column are 1-based; 0
// means "not known yet" and is filled by the interpreter from the node it ran.
class CVBError : public std::runtime_error {
public:
    enum Kind { Syntax, Runtime, Limit };

    CVBError(Kind kind, const std::string& message, int line = 0, int column = 0)
        : std::runtime_error(message)
        , m_kind(kind)
        , m_line(line)
        , m_column(column) {}

    Kind GetKind() const { return m_kind; }
    int GetLine() const { return m_line; }
    int GetColumn() const { return m_column; }
    void SetPosition(int line, int column) {
        m_line = line;
        m_column = column;
    }
    // "VBScript syntax error at line 2, column 5: Expected 'Then'".
    std::string Describe() const;

private:
    Kind m_kind;
    int m_line;
    int m_column;
};

#include "VBError.h"

std::string CVBError::Describe() const {
    const char* kind = m_kind == Syntax ? "VBScript syntax error" : "VBScript runtime error";
    std::string text = kind;
    if (m_line > 0) {
        text += " at line " + std::to_string(m_line) + ", column " + std::to_string(m_column);
    }
    return text + ": " + what();
}

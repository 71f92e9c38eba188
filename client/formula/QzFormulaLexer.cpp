#include "QzFormulaLexer.h"

#include <charconv>

#include "CharacterSet.h"
#include "QzFormulaLimits.h"
#include "QzFormulaNames.h"
#include "QzStatus.h"

namespace {

// Item names are made of the native set's letters, digits, "_" and "$".
bool IsNameStart(char c) {
    return IsCp1252Letter(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

QzFormulaLexer::QzFormulaLexer(std::string_view source)
    : m_source(source) {}

// On failure `tokens` keeps what was read before the error and has no End token, so callers must
// check the result before using the list.
bool QzFormulaLexer::Tokenize(std::vector<QzFormulaToken>& tokens, QzFormulaError& error) {
    tokens.clear();
    error = QzFormulaError();
    // Tested before any token is read, which also keeps every later offset and length within 32
    // bits. A text of exactly 65535 bytes still passes.
    if (m_source.size() > QzFormulaLimits::kMaxSourceLength) {
        Fail(error, QZ_ERR_FORMULA_SYNTAX, 0, 1, 1, 0, "Formula text is too long");
        return false;
    }
    for (;;) {
        QzFormulaToken token;
        if (!Next(token, error)) {
            return false;
        }
        const bool end = token.kind == QzFormulaTokenKind::End;
        tokens.push_back(std::move(token));
        if (end) {
            return true;
        }
    }
}

void QzFormulaLexer::SkipBlanks() {
    while (m_pos < m_source.size()) {
        const char c = m_source[m_pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            Advance(1);
        } else {
            break;
        }
    }
}

void QzFormulaLexer::Advance(std::size_t count) {
    for (std::size_t i = 0; i < count && m_pos < m_source.size(); ++i) {
        if (m_source[m_pos] == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        ++m_pos;
    }
}

void QzFormulaLexer::Fail(QzFormulaError& error, std::uint32_t status, std::size_t start,
                          std::uint32_t line, std::uint32_t column, std::size_t length,
                          const char* message) const {
    error.SetOnce(status, line, column, static_cast<std::uint32_t>(start),
                  static_cast<std::uint32_t>(length), message);
}

bool QzFormulaLexer::Next(QzFormulaToken& token, QzFormulaError& error) {
    SkipBlanks();
    token.line = m_line;
    token.column = m_column;
    token.offset = static_cast<std::uint32_t>(m_pos);
    const std::size_t start = m_pos;
    if (m_pos >= m_source.size()) {
        token.kind = QzFormulaTokenKind::End;
        token.length = 0;
        return true;
    }
    const char c = m_source[m_pos];
    const char n = m_pos + 1 < m_source.size() ? m_source[m_pos + 1] : '\0';
    auto single = [&](QzFormulaTokenKind kind, std::size_t length) {
        token.kind = kind;
        token.length = static_cast<std::uint32_t>(length);
        Advance(length);
        return true;
    };

    if (c == '"') {
        std::string value;
        std::size_t p = m_pos + 1;
        for (;;) {
            if (p >= m_source.size()) {
                Fail(error, QZ_ERR_UNTERMINATED, start, token.line, token.column,
                     m_source.size() - start, "Text constant is not terminated");
                return false;
            }
            const char d = m_source[p];
            if (d == '\\') {
                if (p + 1 >= m_source.size()) {
                    Fail(error, QZ_ERR_UNTERMINATED, start, token.line, token.column,
                         m_source.size() - start, "Text constant is not terminated");
                    return false;
                }
                value.push_back(m_source[p + 1]);
                p += 2;
            } else if (d == '"') {
                ++p;
                break;
            } else {
                value.push_back(d);
                ++p;
            }
        }
        token.kind = QzFormulaTokenKind::Text;
        token.value = std::move(value);
        token.length = static_cast<std::uint32_t>(p - start);
        Advance(p - start);
        return true;
    }
    if (c == '[') {
        const std::size_t close = m_source.find(']', m_pos + 1);
        if (close == std::string_view::npos) {
            Fail(error, QZ_ERR_UNTERMINATED, start, token.line, token.column,
                 m_source.size() - start, "Date-time constant is not terminated");
            return false;
        }
        token.kind = QzFormulaTokenKind::DateTime;
        token.value = std::string(m_source.substr(m_pos + 1, close - m_pos - 1));
        token.length = static_cast<std::uint32_t>(close + 1 - start);
        Advance(close + 1 - start);
        return true;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(n))) {
        std::size_t p = m_pos;
        while (p < m_source.size() && IsDigit(m_source[p])) {
            ++p;
        }
        if (p < m_source.size() && m_source[p] == '.') {
            ++p;
            while (p < m_source.size() && IsDigit(m_source[p])) {
                ++p;
            }
        }
        // An exponent only where digits follow: "2e" stays a number and a name.
        if (p < m_source.size() && (m_source[p] == 'e' || m_source[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < m_source.size() && (m_source[q] == '+' || m_source[q] == '-')) {
                ++q;
            }
            if (q < m_source.size() && IsDigit(m_source[q])) {
                p = q;
                while (p < m_source.size() && IsDigit(m_source[p])) {
                    ++p;
                }
            }
        }
        double number = 0;
        const char* first = m_source.data() + m_pos;
        const auto result = std::from_chars(first, m_source.data() + p, number);
        if (result.ec != std::errc() || result.ptr != m_source.data() + p) {
            Fail(error, QZ_ERR_BAD_NUMBER, start, token.line, token.column, p - start,
                 "Number constant cannot be read");
            return false;
        }
        token.kind = QzFormulaTokenKind::Number;
        token.number = number;
        token.length = static_cast<std::uint32_t>(p - start);
        Advance(p - start);
        return true;
    }
    if (IsNameStart(c) || (c == '@' && IsNameStart(n))) {
        std::size_t p = m_pos + 1;
        while (p < m_source.size() && IsNameChar(m_source[p])) {
            ++p;
        }
        const std::string_view word = m_source.substr(m_pos, p - m_pos);
        if (c == '@') {
            token.kind = QzFormulaTokenKind::Function;
            token.value = std::string(word.substr(1));
        } else if (QzFormulaSameName(word, "SELECT")) {
            token.kind = QzFormulaTokenKind::KwSelect;
        } else if (QzFormulaSameName(word, "FIELD")) {
            token.kind = QzFormulaTokenKind::KwField;
        } else if (QzFormulaSameName(word, "DEFAULT")) {
            token.kind = QzFormulaTokenKind::KwDefault;
        } else if (QzFormulaSameName(word, "REM")) {
            token.kind = QzFormulaTokenKind::KwRem;
        } else {
            token.kind = QzFormulaTokenKind::Name;
            token.value = std::string(word);
        }
        token.length = static_cast<std::uint32_t>(p - start);
        Advance(p - start);
        return true;
    }
    switch (c) {
    case ':':
        return n == '=' ? single(QzFormulaTokenKind::Assign, 2)
                        : single(QzFormulaTokenKind::Colon, 1);
    case '+':
        return single(QzFormulaTokenKind::Plus, 1);
    case '-':
        return single(QzFormulaTokenKind::Minus, 1);
    case '*':
        return single(QzFormulaTokenKind::Star, 1);
    case '/':
        return single(QzFormulaTokenKind::Slash, 1);
    case '=':
        return single(QzFormulaTokenKind::Equal, 1);
    case '!':
        return n == '=' ? single(QzFormulaTokenKind::NotEqual, 2)
                        : single(QzFormulaTokenKind::Not, 1);
    case '<':
        if (n == '>') {
            return single(QzFormulaTokenKind::NotEqual, 2);
        }
        return n == '=' ? single(QzFormulaTokenKind::LessEqual, 2)
                        : single(QzFormulaTokenKind::Less, 1);
    case '>':
        return n == '=' ? single(QzFormulaTokenKind::GreaterEqual, 2)
                        : single(QzFormulaTokenKind::Greater, 1);
    case '&':
        return single(QzFormulaTokenKind::And, 1);
    case '|':
        return single(QzFormulaTokenKind::Or, 1);
    case ';':
        return single(QzFormulaTokenKind::Semicolon, 1);
    case '(':
        return single(QzFormulaTokenKind::LeftParen, 1);
    case ')':
        return single(QzFormulaTokenKind::RightParen, 1);
    default:
        break;
    }
    Fail(error, QZ_ERR_FORMULA_SYNTAX, start, token.line, token.column, 1,
         "Unexpected character in formula");
    return false;
}

/*
 * Cuts script text into a flat list of tokens that finishes with an End token. Tokenize skips
 * blanks, notes where the next token starts and picks a reader by the first character; the readers
 * consume the text through Advance, which alone keeps line and column in step with the position.
 * Comments and line continuations leave no token, while line breaks and colons become Newline
 * tokens. The first error throws, placed at the start of the token being read.
 */
#include "VBLexer.h"

#include "VBError.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// Bytes from 0x80 up count as letters, which keeps the multi-byte characters of UTF-8 whole inside
// a name. The cast matters because isalpha is undefined for negative values.
bool IsNameStart(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return std::isalpha(c) || c >= 0x80;
}

bool IsNamePart(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return upper;
}

} // namespace

CVBLexer::CVBLexer(const std::string& text)
    : m_text(text) {}

// Gives '\0' past the end, which a zero byte in the text gives as well, so loops that accept any
// character also test m_at against the size.
char CVBLexer::Peek(std::size_t ahead) const {
    return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0';
}

void CVBLexer::Advance() {
    if (m_at >= m_text.size()) {
        return;
    }
    char ch = m_text[m_at++];
    // A "\r\n" pair counts as one line break: its '\r' changes neither line nor column, and the
    // '\n' then starts the new line. A lone '\r' is a break of its own. Columns count bytes from
    // 1.
    if (ch == '\n' || (ch == '\r' && Peek() != '\n')) {
        ++m_line;
        m_column = 1;
    } else if (ch != '\r') {
        ++m_column;
    }
}

// Reports the start of the current token, not the place reached, so an unclosed text is reported
// at its opening quote.
void CVBLexer::Fail(const std::string& message) const {
    throw CVBError(CVBError::Syntax, message, m_tokenLine, m_tokenColumn);
}

tagVBToken CVBLexer::Start(tagVBToken::Type type) const {
    tagVBToken token;
    token.type = type;
    token.line = m_tokenLine;
    token.column = m_tokenColumn;
    return token;
}

// Stops in front of the line break, so a statement followed by a comment still gets its Newline
// token.
void CVBLexer::SkipToLineEnd() {
    while (m_at < m_text.size() && Peek() != '\n' && Peek() != '\r') {
        Advance();
    }
}

std::vector<tagVBToken> CVBLexer::Tokenize() {
    std::vector<tagVBToken> tokens;
    for (;;) {
        while (Peek() == ' ' || Peek() == '\t') {
            Advance();
        }
        // Must be set before any reader runs, since Start and Fail take their position from here.
        m_tokenLine = m_line;
        m_tokenColumn = m_column;
        if (m_at >= m_text.size()) {
            tokens.push_back(Start(tagVBToken::End));
            return tokens;
        }
        char ch = Peek();
        if (ch == '\n' || ch == '\r') {
            if (ch == '\r' && Peek(1) == '\n') {
                Advance();
            }
            Advance();
            tokens.push_back(Start(tagVBToken::Newline));
            continue;
        }
        if (ch == ':') {
            Advance();
            tagVBToken token = Start(tagVBToken::Newline);
            // A colon separates statements as a line break does; the flag keeps the two apart for
            // the parser.
            token.colon = true;
            tokens.push_back(token);
            continue;
        }
        if (ch == '\'') {
            SkipToLineEnd();
            continue;
        }
        if (ch == '_') {
            // A continuation: "_" then only blanks to the line's end.
            std::size_t at = m_at + 1;
            // Looks ahead without moving, so that a '_' that is not a continuation fails at its
            // own position. After a name a blank must come first, because "a_" is read as one
            // name.
            while (at < m_text.size() && (m_text[at] == ' ' || m_text[at] == '\t')) {
                ++at;
            }
            if (at < m_text.size() && (m_text[at] == '\n' || m_text[at] == '\r')) {
                while (m_at < at) {
                    Advance();
                }
                // The line break is consumed here without a token, which is what joins the two
                // lines. Advance still counts the line, so later positions stay right.
                if (Peek() == '\r' && Peek(1) == '\n') {
                    Advance();
                }
                Advance();
                continue;
            }
            Fail("Invalid character '_'");
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) ||
            (ch == '.' && std::isdigit(static_cast<unsigned char>(Peek(1))))) {
            tokens.push_back(ReadNumber());
            continue;
        }
        if (ch == '"') {
            tokens.push_back(ReadString());
            continue;
        }
        if (ch == '#') {
            tokens.push_back(ReadDate());
            continue;
        }
        if (ch == '[') {
            tokens.push_back(ReadBracketedName());
            continue;
        }
        if (IsNameStart(ch)) {
            tagVBToken token = ReadName();
            // Only the whole word starts a comment: REMARK is an ordinary name, and [Rem] never
            // gets here because brackets have their own reader.
            if (token.text == "REM") {
                SkipToLineEnd();
                continue;
            }
            tokens.push_back(token);
            continue;
        }
        tagVBToken token = Start(tagVBToken::Operator);
        switch (ch) {
        case '&':
        case '+':
        case '-':
        case '*':
        case '/':
        case '\\':
        case '^':
        case '=':
        case '(':
        case ')':
        case ',':
            token.text = ch;
            Advance();
            break;
        case '<':
            Advance();
            token.text = "<";
            // The longer operator wins, so "<=" is one token, but "< =" with a blank between gives
            // two.
            if (Peek() == '>' || Peek() == '=') {
                token.text += Peek();
                Advance();
            }
            break;
        case '>':
            Advance();
            token.text = ">";
            if (Peek() == '=') {
                token.text += '=';
                Advance();
            }
            break;
        default: {
            std::string shown = std::isprint(static_cast<unsigned char>(ch))
                                    ? std::string(1, ch)
                                    : "\\x" + std::to_string(static_cast<unsigned char>(ch));
            Fail("Invalid character '" + shown + "'");
        }
        }
        token.raw = token.text;
        tokens.push_back(token);
    }
}

tagVBToken CVBLexer::ReadNumber() {
    tagVBToken token = Start(tagVBToken::Number);
    std::size_t start = m_at;
    bool real = false;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
        Advance();
    }
    if (Peek() == '.') {
        real = true;
        Advance();
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            Advance();
        }
    }
    // An 'e' belongs to the number only if a digit follows, with or without a sign. In "1e" it
    // does not, and the next check then rejects it.
    if ((Peek() == 'e' || Peek() == 'E') && (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
                                             ((Peek(1) == '+' || Peek(1) == '-') &&
                                              std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
        real = true;
        // Takes the 'e' and then the sign or first digit, both known to be there; the loop reads
        // the rest, which may be nothing, as in "1e5".
        Advance();
        Advance();
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            Advance();
        }
    }
    // Refuses text glued to the number, such as "12ab" or "1.2.3", which would otherwise split
    // into two tokens.
    if (IsNamePart(Peek()) || Peek() == '.') {
        Fail("Expected end of statement");
    }
    token.raw = m_text.substr(start, m_at - start);
    double number = std::strtod(token.raw.c_str(), nullptr);
    // The limit is the largest finite double. strtod gives infinity for "1e400", which fails here;
    // the negated test would catch NaN too.
    if (!(number <= 1.79769313486231e308)) {
        Fail("Overflow");
    }
    // A point or an exponent makes a Double even when the value is whole, so 5. and 1e3 are
    // Doubles.
    token.value = real ? CVBValue::MakeDouble(number) : CVBValue::MakeNumber(number);
    return token;
}

tagVBToken CVBLexer::ReadString() {
    tagVBToken token = Start(tagVBToken::String);
    Advance();
    std::string text;
    for (;;) {
        char ch = Peek();
        if (m_at >= m_text.size() || ch == '\n' || ch == '\r') {
            Fail("Unterminated string constant");
        }
        Advance();
        // A doubled quote stands for one quote in the text, and a single one ends it: "a""b" gives
        // a"b.
        if (ch == '"') {
            if (Peek() != '"') {
                break;
            }
            Advance();
        }
        text += ch;
    }
    token.value = CVBValue::MakeString(text);
    return token;
}

tagVBToken CVBLexer::ReadDate() {
    tagVBToken token = Start(tagVBToken::DateLiteral);
    Advance();
    std::string text;
    // The date has to close on its own line. Its text is parsed here, so a bad date is a syntax
    // error before anything runs.
    while (m_at < m_text.size() && Peek() != '#' && Peek() != '\n' && Peek() != '\r') {
        text += Peek();
        Advance();
    }
    if (Peek() != '#') {
        Fail("Expected '#'");
    }
    Advance();
    double date = 0;
    if (!CVBValue::ParseDate(text, date)) {
        Fail("Invalid date literal #" + text + "#");
    }
    token.value = CVBValue::MakeDate(date);
    return token;
}

tagVBToken CVBLexer::ReadName() {
    tagVBToken token = Start(tagVBToken::Name);
    std::size_t start = m_at;
    while (IsNamePart(Peek())) {
        Advance();
    }
    token.raw = m_text.substr(start, m_at - start);
    token.text = Upper(token.raw);
    // Reported here because a '.' straight after a name would mean a member access, and this
    // message says more than an invalid character would.
    if (Peek() == '.') {
        Fail("Objects and '.' are not supported");
    }
    return token;
}

tagVBToken CVBLexer::ReadBracketedName() {
    tagVBToken token = Start(tagVBToken::Name);
    token.bracketed = true;
    Advance();
    std::size_t start = m_at;
    // Between the brackets anything but ']' and a line break is allowed, blanks and digits
    // included, so [my var] is one name.
    while (m_at < m_text.size() && Peek() != ']' && Peek() != '\n' && Peek() != '\r') {
        Advance();
    }
    if (Peek() != ']') {
        Fail("Expected ']'");
    }
    token.raw = m_text.substr(start, m_at - start);
    if (token.raw.empty()) {
        Fail("Expected identifier");
    }
    // Upper-cased like a plain name, so [total] and Total have the same text; only the bracketed
    // flag tells them apart.
    token.text = Upper(token.raw);
    Advance();
    return token;
}

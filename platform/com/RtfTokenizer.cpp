/*
 * Splits RTF text into tokens, one per call to Next, in a single forward pass over m_input with
 * m_pos as the shared cursor. Next handles braces and plain text itself and passes whatever starts
 * with a backslash to ReadControl. Group nesting is not tracked here, so unbalanced braces pass
 * through as ordinary tokens. Next returns false both at the end of input and on failure, so a
 * caller has to check the error state to tell them apart.
 */
#include "RtfTokenizer.h"

namespace {

constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxParameterDigits = 10;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

CRtfTokenizer::CRtfTokenizer(std::string_view input)
    : m_input(input) {}

bool CRtfTokenizer::Next(RtfToken& token) {
    if (HasError()) {
        return false;
    }
    // Line ends between tokens carry no meaning in RTF.
    while (m_pos < m_input.size() && (m_input[m_pos] == '\r' || m_input[m_pos] == '\n')) {
        ++m_pos;
    }
    if (m_pos >= m_input.size()) {
        return false;
    }
    // Clears the parameter, text and type left from the caller's previous token, since the
    // branches below set just the fields they need.
    token = RtfToken();
    char c = m_input[m_pos];
    if (c == '{') {
        ++m_pos;
        token.type = RtfTokenType::GroupStart;
        return true;
    }
    if (c == '}') {
        ++m_pos;
        token.type = RtfTokenType::GroupEnd;
        return true;
    }
    if (c == '\\') {
        return ReadControl(token);
    }
    // The run holds at least one character, because line ends, braces and the backslash were
    // handled above. A line end splits it: "ab", a newline and "cd" give two Text tokens.
    size_t start = m_pos;
    while (m_pos < m_input.size()) {
        c = m_input[m_pos];
        if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n') {
            break;
        }
        ++m_pos;
    }
    token.type = RtfTokenType::Text;
    token.text = m_input.substr(start, m_pos - start);
    return true;
}

bool CRtfTokenizer::ReadControl(RtfToken& token) {
    ++m_pos; // the backslash
    if (m_pos >= m_input.size()) {
        return Fail("The RTF text ends inside a control word.");
    }
    char c = m_input[m_pos];
    if (!IsLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            if (m_pos + 2 > m_input.size()) {
                return Fail("The RTF text ends inside a \\' escape.");
            }
            int high = HexValue(m_input[m_pos]);
            int low = HexValue(m_input[m_pos + 1]);
            if (high < 0 || low < 0) {
                return Fail("The RTF text holds a \\' escape without two hex digits.");
            }
            m_pos += 2;
            token.type = RtfTokenType::HexByte;
            // For example, \'e9 gives 14 << 4 | 9 = 233.
            token.byte = static_cast<unsigned char>(high << 4 | low);
            return true;
        }
        token.type = RtfTokenType::ControlSymbol;
        // A backslash before CR, LF or CRLF gives the same single '\n' symbol.
        token.symbol = c == '\r' ? '\n' : c;
        if (c == '\r' && m_pos < m_input.size() && m_input[m_pos] == '\n') {
            ++m_pos;
        }
        return true;
    }
    size_t start = m_pos;
    while (m_pos < m_input.size() && IsLetter(m_input[m_pos])) {
        ++m_pos;
    }
    if (m_pos - start > kMaxWordLength) {
        return Fail("The RTF text holds a control word longer than 32 letters.");
    }
    token.type = RtfTokenType::ControlWord;
    token.word = m_input.substr(start, m_pos - start);
    bool negative = false;
    // A hyphen counts as a sign only before a digit; in \b-x it stays in the input and starts the
    // next text token.
    if (m_pos + 1 < m_input.size() && m_input[m_pos] == '-' && IsDigit(m_input[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_input.size() && IsDigit(m_input[m_pos])) {
        size_t digitsStart = m_pos;
        int64_t value = 0;
        while (m_pos < m_input.size() && IsDigit(m_input[m_pos])) {
            // Ten digits at most keep the value far inside int64_t, so the int32_t range check can
            // wait until the sign is applied.
            if (m_pos - digitsStart >= kMaxParameterDigits) {
                return Fail("The RTF text holds a control word parameter out of range.");
            }
            value = value * 10 + (m_input[m_pos] - '0');
            ++m_pos;
        }
        if (negative) {
            value = -value;
        }
        if (value > INT32_MAX || value < INT32_MIN) {
            return Fail("The RTF text holds a control word parameter out of range.");
        }
        token.hasParameter = true;
        token.parameter = static_cast<int32_t>(value);
    }
    // Just one space is taken; a second one is document text.
    if (m_pos < m_input.size() && m_input[m_pos] == ' ') {
        ++m_pos; // the delimiter belongs to the word
    }
    // Runs after the delimiter is skipped, so the count starts at the first data byte. Braces and
    // backslashes in the data are thus never read as syntax.
    if (token.word == "bin" && token.hasParameter && token.parameter > 0) {
        size_t count = static_cast<size_t>(token.parameter);
        // Subtracting from the size, which m_pos never exceeds, avoids overflow in m_pos + count.
        if (count > m_input.size() - m_pos) {
            return Fail("The RTF text ends inside binary data.");
        }
        token.type = RtfTokenType::Binary;
        token.text = m_input.substr(m_pos, count);
        m_pos += count;
    }
    return true;
}

bool CRtfTokenizer::Fail(const char* text) {
    m_errorText = text;
    return false;
}

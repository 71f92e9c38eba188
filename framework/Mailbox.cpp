#include "Mailbox.h"

#include "MailEncoding.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kLocalLength = 64;
constexpr std::size_t kDomainLength = 255;
constexpr std::size_t kLabelLength = 63;
constexpr std::size_t kAddressLength = 254;
// A display name longer than this goes into headers as encoded words.
constexpr std::size_t kPlainNameLength = 64;
// Room for the first encoded word of a name: after "From: ".
constexpr std::size_t kFirstNameWordRoom = CMailEncoding::kLineLength - 6;

bool IsAtext(unsigned char c) {
    return std::isalnum(c) != 0 || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

// Atext and dots: the characters of a dot-atom.
bool IsDotAtomPart(unsigned char c) {
    return c == '.' || IsAtext(c);
}

// A display name's words may also hold dots and any byte beyond ASCII.
bool IsNamePart(unsigned char c) {
    return IsDotAtomPart(c) || c >= 0x80;
}

bool IsHostNamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

bool IsDotAtom(const std::string& text) {
    return !text.empty() && text.front() != '.' && text.back() != '.' &&
           text.find("..") == std::string::npos &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return IsDotAtomPart(static_cast<unsigned char>(c)); });
}

bool IsHostName(const std::string& domain) {
    if (domain.empty() || domain.size() > kDomainLength) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string label =
            domain.substr(start, dot == std::string::npos ? dot : dot - start);
        if (label.empty() || label.size() > kLabelLength || label.front() == '-' ||
            label.back() == '-' || !std::all_of(label.begin(), label.end(), IsHostNamePart)) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

bool IsAddressLiteral(const std::string& literal) {
    unsigned char address[16];
    if (literal.rfind("IPv6:", 0) == 0) {
        return inet_pton(AF_INET6, literal.substr(5).c_str(), address) == 1;
    }
    return inet_pton(AF_INET, literal.c_str(), address) == 1;
}

// Reads a mailbox's text from left to right.
class Reader {
public:
    explicit Reader(const std::string& text)
        : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }
    unsigned char Peek() const { return AtEnd() ? '\0' : static_cast<unsigned char>(m_text[m_at]); }
    bool Take(char c) {
        if (AtEnd() || m_text[m_at] != c) {
            return false;
        }
        ++m_at;
        return true;
    }
    std::size_t At() const { return m_at; }
    void Seek(std::size_t at) { m_at = at; }
    std::string Rest() const { return m_text.substr(m_at); }

    // The run of characters from here that `part` takes; empty when none.
    std::string Span(bool (*part)(unsigned char)) {
        const std::size_t start = m_at;
        while (!AtEnd() && part(Peek())) {
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }

    // Skips blanks and comments (nested, with quoted pairs); false when a
    // comment has no end.
    bool SkipBlanks() {
        for (;;) {
            while (Peek() == ' ' || Peek() == '\t') {
                ++m_at;
            }
            if (Peek() != '(') {
                return true;
            }
            int depth = 0;
            do {
                if (AtEnd()) {
                    return false;
                }
                const char c = m_text[m_at++];
                if (c == '\\' && !AtEnd()) {
                    ++m_at;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    --depth;
                }
            } while (depth > 0);
        }
    }

    // A quoted string's content without its quotes and escapes; false when
    // it has no end or holds a control character (a tab is one only with
    // `ascii`, which refuses bytes beyond ASCII too).
    bool Quoted(std::string& out, bool ascii) {
        out.clear();
        if (!Take('"')) {
            return false;
        }
        while (!AtEnd()) {
            auto c = Peek();
            ++m_at;
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                if (AtEnd()) {
                    return false;
                }
                c = Peek();
                ++m_at;
            }
            const bool control = c < 0x20 || c == 0x7F;
            if (ascii ? control || c >= 0x80 : control && c != '\t') {
                return false;
            }
            out += static_cast<char>(c);
        }
        return false;
    }

private:
    const std::string& m_text;
    std::size_t m_at = 0;
};

// The local part: a dot-atom, or a quoted string kept quoted only when it
// must be.
bool ReadLocalPart(Reader& reader, std::string& local, std::string& reason) {
    if (reader.Peek() != '"') {
        local = reader.Span(IsDotAtomPart);
        if (!IsDotAtom(local)) {
            reason = local.empty() ? "it has no local part before an '@'"
                                   : "its local part \"" + local + "\" is not a dot-atom";
            return false;
        }
        return true;
    }
    std::string content;
    if (!reader.Quoted(content, true)) {
        reason = "its quoted local part has no end or holds a character no server takes";
        return false;
    }
    if (IsDotAtom(content)) {
        local = content;
        return true;
    }
    local = "\"";
    for (const char c : content) {
        if (c == '"' || c == '\\') {
            local += '\\';
        }
        local += c;
    }
    local += '"';
    return true;
}

// A host name or an address literal.
bool ReadDomain(Reader& reader, std::string& domain, std::string& reason) {
    if (reader.Take('[')) {
        const std::string literal = reader.Span([](unsigned char c) { return c != ']'; });
        if (!reader.Take(']') || !IsAddressLiteral(literal)) {
            reason = "its address literal [" + literal + "] is not an IPv4 or IPv6 address";
            return false;
        }
        domain = "[" + literal + "]";
        return true;
    }
    domain = reader.Span(IsDotAtomPart);
    if (!IsHostName(domain)) {
        reason = domain.empty() ? "it has no domain after the '@'"
                                : "its domain \"" + domain + "\" is not a host name";
        return false;
    }
    return true;
}

// local-part "@" domain, within the lengths of an SMTP path.
bool ReadAddress(Reader& reader, std::string& address, std::string& reason) {
    std::string local;
    std::string domain;
    if (!ReadLocalPart(reader, local, reason)) {
        return false;
    }
    if (local.size() > kLocalLength) {
        reason = "its local part is longer than 64 characters";
        return false;
    }
    if (reader.Peek() >= 0x80) {
        reason = "its address holds a character beyond ASCII";
        return false;
    }
    if (!reader.Take('@')) {
        reason = "it has no '@' after \"" + local + "\"";
        return false;
    }
    if (!ReadDomain(reader, domain, reason)) {
        return false;
    }
    if (reader.Peek() >= 0x80) {
        reason = "its address holds a character beyond ASCII";
        return false;
    }
    address = local + "@" + domain;
    if (address.size() > kAddressLength) {
        reason = "it is longer than 254 characters";
        return false;
    }
    return true;
}

// True at the end of the text (after blanks and comments); else `reason`
// says what follows.
bool AtTheEnd(Reader& reader, std::string& reason) {
    if (!reader.SkipBlanks()) {
        reason = "a comment has no end";
        return false;
    }
    if (reader.AtEnd()) {
        return true;
    }
    if (reader.Peek() == ',' || reader.Peek() == ';') {
        reason = "it holds more than one address";
    } else {
        reason = "text follows the address: \"" + reader.Rest() + "\"";
    }
    return false;
}

// The words of a display name joined by blanks: atoms (dots allowed) and
// quoted strings.
bool ReadDisplayName(Reader& reader, std::string& name, std::string& reason) {
    for (;;) {
        if (!reader.SkipBlanks()) {
            reason = "a comment has no end";
            return false;
        }
        std::string word;
        if (reader.Peek() == '"') {
            if (!reader.Quoted(word, false)) {
                reason = "a quoted name has no end or holds a control character";
                return false;
            }
        } else {
            word = reader.Span(IsNamePart);
            if (word.empty()) {
                return true;
            }
        }
        name += (name.empty() ? "" : " ") + word;
    }
}

bool IsAtomPhrase(const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [](const std::string& word) {
        return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return IsAtext(static_cast<unsigned char>(c));
        });
    });
}

} // namespace

int CMailbox::Parse(const CString& text, CMailbox& mailbox, CString& reason) {
    const std::string bytes(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    Reader reader(bytes);
    std::string why;
    if (!reader.SkipBlanks()) {
        reason = "a comment has no end";
        return -1;
    }
    if (reader.AtEnd()) {
        reason = "it is empty";
        return -1;
    }
    const std::size_t start = reader.At();
    std::string address;
    // A bare address, the common form.
    if (ReadAddress(reader, address, why) && AtTheEnd(reader, why)) {
        mailbox.m_name.Empty();
        mailbox.m_address = address.c_str();
        return 0;
    }
    // Else a display name and an address in angle brackets.
    const std::string bare = why;
    reader.Seek(start);
    std::string name;
    if (!ReadDisplayName(reader, name, why)) {
        reason = why.c_str();
        return -1;
    }
    if (!reader.Take('<')) {
        reason = bare.c_str();
        return -1;
    }
    if (!ReadAddress(reader, address, why)) {
        reason = why.c_str();
        return -1;
    }
    if (!reader.Take('>')) {
        reason = "its address has no closing '>'";
        return -1;
    }
    if (!AtTheEnd(reader, why)) {
        reason = why.c_str();
        return -1;
    }
    mailbox.m_name = name.c_str();
    mailbox.m_address = address.c_str();
    return 0;
}

std::vector<std::string> CMailbox::HeaderTokens() const {
    const std::string address = CMailEncoding::MailBytes(m_address);
    if (m_name.IsEmpty()) {
        return {address};
    }
    const std::string name = CMailEncoding::MailBytes(m_name);
    std::vector<std::string> tokens;
    if (CMailEncoding::IsPlain(name) && name.size() <= kPlainNameLength) {
        const std::vector<std::string> words = CMailEncoding::Words(name);
        if (IsAtomPhrase(words)) {
            tokens = words;
        } else {
            std::string quoted = "\"";
            for (const char c : name) {
                if (c == '"' || c == '\\') {
                    quoted += '\\';
                }
                quoted += c;
            }
            tokens.push_back(quoted + "\"");
        }
    } else {
        tokens = CMailEncoding::EncodedWords(name, kFirstNameWordRoom);
    }
    tokens.push_back("<" + address + ">");
    return tokens;
}

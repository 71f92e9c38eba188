#include "MailEncoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "CharacterSet.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kWordEnd[] = "?=";
// Longest line of a 7bit body, without its CRLF.
constexpr std::size_t kBodyLineLength = 998;

std::string Base64(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The lines of a text whose line ends are CR, LF or CRLF.
std::vector<std::string> Lines(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    if (lines.back().empty()) {
        lines.pop_back(); // the text ended with a line end
    }
    return lines;
}

bool IsPlainLine(const std::string& line) {
    return line.size() <= kBodyLineLength && std::all_of(line.begin(), line.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return (byte >= 0x20 && byte <= 0x7E) || byte == '\t';
           });
}

// One line in quoted-printable, with soft line breaks so that no encoded
// line passes the line length.
std::string QuotedPrintableLine(const std::string& line) {
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        const bool literal =
            (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last);
        char unit[4] = {static_cast<char>(byte), '\0', '\0', '\0'};
        if (!literal) {
            unit[0] = '=';
            unit[1] = kHex[byte >> 4];
            unit[2] = kHex[byte & 15];
        }
        const std::size_t length = std::strlen(unit);
        // One place stays for the "=" of a soft line break.
        if (width + length > CMailEncoding::kLineLength - 1) {
            out += "=\r\n";
            width = 0;
        }
        out += unit;
        width += length;
    }
    return out + "\r\n";
}

} // namespace

std::string CMailEncoding::MailBytes(const CString& text) {
    return Cp1252ToUtf8Whole(
        std::string_view(text.GetString(), static_cast<std::size_t>(text.GetLength())));
}

std::vector<std::string> CMailEncoding::Words(const std::string& bytes) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = bytes.find(' ', start);
        words.push_back(bytes.substr(start, blank == std::string::npos ? blank : blank - start));
        if (blank == std::string::npos) {
            return words;
        }
        start = blank + 1;
    }
}

bool CMailEncoding::IsPlain(const std::string& bytes) {
    return bytes.find("=?") == std::string::npos &&
           std::all_of(bytes.begin(), bytes.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte >= 0x20 && byte <= 0x7E;
           });
}

std::vector<std::string> CMailEncoding::EncodedWords(const std::string& bytes,
                                                     std::size_t firstRoom) {
    const std::string start = std::string("=?") + kCharset + "?B?";
    const std::size_t frame = start.size() + std::strlen(kWordEnd);
    std::vector<std::string> words;
    std::size_t room = std::min(firstRoom, kWordLength);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Four base64 characters carry three bytes.
        if (room < frame + 4) {
            room = kWordLength;
        }
        const std::size_t capacity = (room - frame) / 4 * 3;
        std::size_t end = std::min(bytes.size(), at + capacity);
        while (end < bytes.size() && end > at + 1 &&
               (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
            --end;
        }
        words.push_back(start + Base64(bytes.substr(at, end - at)) + kWordEnd);
        at = end;
        room = kWordLength;
    }
    return words;
}

std::string CMailEncoding::Field(const char* name, const std::vector<std::string>& tokens) {
    std::string out = std::string(name) + ":";
    std::size_t width = out.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        // A folded line never holds blanks only.
        if (i > 0 && !token.empty() && width + 1 + token.size() > kLineLength) {
            out += "\r\n";
            width = 0;
        }
        out += " " + token;
        width += 1 + token.size();
    }
    return out + "\r\n";
}

std::string CMailEncoding::TextField(const char* name, const CString& value) {
    const std::string bytes = MailBytes(value);
    const std::vector<std::string> words = Words(bytes);
    const bool shortWords = std::all_of(words.begin(), words.end(), [](const std::string& word) {
        return word.size() < kLineLength;
    });
    // Readers drop blanks at either end of a plain field; encoded words keep them.
    const bool inner = bytes.empty() || (bytes.front() != ' ' && bytes.back() != ' ');
    if (IsPlain(bytes) && shortWords && inner) {
        return Field(name, words);
    }
    return Field(name, EncodedWords(bytes, kLineLength - std::strlen(name) - 2));
}

std::string CMailEncoding::Body(const CString& body, std::string& transferEncoding) {
    const std::vector<std::string> lines = Lines(MailBytes(body));
    const bool plain = std::all_of(lines.begin(), lines.end(), IsPlainLine);
    transferEncoding = plain ? "7bit" : "quoted-printable";
    std::string out;
    for (const std::string& line : lines) {
        out += plain ? line + "\r\n" : QuotedPrintableLine(line);
    }
    return out;
}

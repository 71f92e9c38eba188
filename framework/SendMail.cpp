/*
 * Gathers the texts of one mail and renders them as a single CRLF message with headers and a plain
 * UTF-8 body. The setters for addresses and the subject check each text first; a refusal latches
 * m_refused, which a later good value does not clear, only Prepare does. CSmtpMail::Send calls
 * CheckSendable first and then BuildMessage, which joins the address lists, encodes the subject
 * and evens out the line ends of the body. Failures go through Fail, which stores the text for
 * GetLastError and yields -1.
 */
#include "SendMail.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes of subject per encoded word: 45 bytes give 60 base64 characters, and
// the word stays within 75 characters with "=?UTF-8?B?" and "?=".
constexpr std::size_t kWordBytes = 45;

bool HasLineBreak(const CString& text) {
    return text.FindOneOf("\r\n") >= 0;
}

// Each 3 bytes become one 24-bit number, read out as four 6-bit indexes into kBase64: "Man" is
// 0x4D616E, indexes 19, 22, 5 and 46, so "TWFu". The casts to unsigned char keep bytes from 0x80
// up from being sign-extended over the bits of their neighbours.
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
    // One or two bytes are left over; the missing ones count as zero bits and = fills the group to
    // four characters: "M" gives "TQ==", "Ma" gives "TWE=".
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

// The text with every line ending (CR, LF or CRLF) as CRLF.
std::string WithCrLf(const CString& text) {
    std::string out;
    const std::string in(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += "\r\n";
            // The LF of a CRLF pair is skipped here, else the next round would turn it into a
            // second line end.
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
        } else if (in[i] == '\n') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

std::string Joined(const CStringArray& list) {
    std::string out;
    for (int i = 0; i < list.GetSize(); ++i) {
        out += (i > 0 ? ", " : "") + std::string(list[i].GetString());
    }
    return out;
}

std::string DateHeader() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC matches the fixed +0000 of the header. Day and month names come from the tables, as
    // those of strftime would follow the locale.
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

} // namespace

CSendMail::CSendMail() = default;

CSendMail::~CSendMail() = default;

int CSendMail::SetSender(const CString& sender) {
    if (HasLineBreak(sender)) {
        m_refused = 1;
        return Fail("The sender holds a line break and is refused");
    }
    m_sender = sender;
    return 0;
}

int CSendMail::AddReceiver(const CString& address) {
    return AddAddress(m_receivers, address, "receiver");
}

int CSendMail::AddCarbonCopy(const CString& address) {
    return AddAddress(m_carbonCopies, address, "copy address");
}

int CSendMail::AddBlindCopy(const CString& address) {
    return AddAddress(m_blindCopies, address, "blind copy address");
}

int CSendMail::SetSubject(const CString& subject) {
    if (HasLineBreak(subject)) {
        m_refused = 1;
        return Fail("The subject holds a line break and is refused");
    }
    m_subject = subject;
    return 0;
}

int CSendMail::SetBody(const CString& body) {
    m_body = body;
    return 0;
}

int CSendMail::Prepare() {
    m_receivers.RemoveAll();
    m_carbonCopies.RemoveAll();
    m_blindCopies.RemoveAll();
    m_subject.Empty();
    m_body.Empty();
    m_refused = 0;
    return 0;
}

CString CSendMail::EncodeSubject(const CString& subject) {
    const std::string text(subject.GetString(), static_cast<std::size_t>(subject.GetLength()));
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            plain = false;
            break;
        }
    }
    // A literal =? is encoded too, since a mail reader could take it for the start of an encoded
    // word.
    if (plain && text.find("=?") == std::string::npos) {
        return subject;
    }
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // With 44 ASCII bytes and then a two-byte character, end starts at 45, on the second byte
        // of that character, and steps back to 44, so the character opens the next word. The limit
        // at + 1 keeps at least one byte in each word, so the loop ends even on text that is not
        // valid UTF-8.
        std::size_t end = std::min(text.size(), at + kWordBytes);
        // Never split a UTF-8 sequence between two words.
        while (end < text.size() && end > at + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        // Readers drop the white space between adjacent encoded words, so the fold adds no blank
        // to the subject.
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + Base64(text.substr(at, end - at)) + "?=";
        at = end;
    }
    return CString(out.c_str());
}

CString CSendMail::EnvelopeAddress(const CString& address) {
    CString bare = address;
    // The last < is taken, as a display name may hold one itself. "Name <a@x>" has < at 5 and > at
    // 9, so Mid(6, 3) gives "a@x"; without a > the rest of the text is taken.
    const int open = bare.ReverseFind('<');
    if (open >= 0) {
        const int close = bare.Find('>', open);
        bare = close > open ? bare.Mid(open + 1, close - open - 1) : bare.Mid(open + 1);
    }
    bare.Trim();
    return bare;
}

CString CSendMail::BuildMessage(bool withBlindCopies) const {
    std::string message = "Date: " + DateHeader() + "\r\n";
    if (!m_sender.IsEmpty()) {
        message += "From: " + std::string(m_sender.GetString()) + "\r\n";
    }
    message += "To: " + Joined(m_receivers) + "\r\n";
    if (m_carbonCopies.GetSize() > 0) {
        message += "Cc: " + Joined(m_carbonCopies) + "\r\n";
    }
    if (withBlindCopies && m_blindCopies.GetSize() > 0) {
        message += "Bcc: " + Joined(m_blindCopies) + "\r\n";
    }
    if (!m_subject.IsEmpty()) {
        message += "Subject: " + std::string(EncodeSubject(m_subject).GetString()) + "\r\n";
    }
    // The empty line ends the headers. The body follows as raw 8-bit bytes, so m_body must already
    // be UTF-8.
    message += "MIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=UTF-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n"
               "\r\n";
    message += WithCrLf(m_body);
    if (message.size() < 2 || message.compare(message.size() - 2, 2, "\r\n") != 0) {
        message += "\r\n";
    }
    return CString(message.c_str());
}

int CSendMail::CheckSendable(int flags) {
    if (flags != 0) {
        return Fail("Unknown send flags");
    }
    // Tested before the receiver count, so a mail whose only address was refused reports the
    // refusal. The joined text is a temporary, complete before Fail overwrites m_lastError.
    if (m_refused != 0) {
        return Fail("The mail is not sent: a part of it was refused (" + m_lastError + ")");
    }
    if (m_receivers.GetSize() + m_carbonCopies.GetSize() + m_blindCopies.GetSize() == 0) {
        return Fail("The mail has no receiver");
    }
    return 0;
}

int CSendMail::Fail(const CString& text) {
    m_lastError = text;
    return -1;
}

int CSendMail::AddAddress(CStringArray& list, const CString& address, const char* what) {
    if (HasLineBreak(address)) {
        m_refused = 1;
        return Fail(CString("A ") + what + " holds a line break and is refused");
    }
    list.Add(address);
    return 0;
}

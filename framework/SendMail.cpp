#include "SendMail.h"

#include "MailEncoding.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

bool HasLineBreak(const CString& text) {
    return text.FindOneOf("\r\n") >= 0;
}

// The addresses of a list as header tokens, each but the last with its comma.
std::vector<std::string> AddressTokens(const CStringArray& list) {
    std::vector<std::string> tokens;
    tokens.reserve(static_cast<std::size_t>(list.GetSize()));
    for (int i = 0; i < list.GetSize(); ++i) {
        tokens.push_back(CMailEncoding::MailBytes(list[i]) + (i + 1 < list.GetSize() ? "," : ""));
    }
    return tokens;
}

std::string DateHeader() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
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
    // The field's value: after "Subject: ", without the last CRLF.
    const std::string field = CMailEncoding::TextField("Subject", subject);
    return CString(field.substr(9, field.size() - 11).c_str());
}

CString CSendMail::EnvelopeAddress(const CString& address) {
    CString bare = address;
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
        message += CMailEncoding::Field("From", {CMailEncoding::MailBytes(m_sender)});
    }
    message += CMailEncoding::Field("To", AddressTokens(m_receivers));
    if (m_carbonCopies.GetSize() > 0) {
        message += CMailEncoding::Field("Cc", AddressTokens(m_carbonCopies));
    }
    if (withBlindCopies && m_blindCopies.GetSize() > 0) {
        message += CMailEncoding::Field("Bcc", AddressTokens(m_blindCopies));
    }
    if (!m_subject.IsEmpty()) {
        message += CMailEncoding::TextField("Subject", m_subject);
    }
    std::string transferEncoding;
    const std::string body = CMailEncoding::Body(m_body, transferEncoding);
    message += std::string("MIME-Version: 1.0\r\n") +
               "Content-Type: text/plain; charset=" + CMailEncoding::kCharset + "\r\n" +
               "Content-Transfer-Encoding: " + transferEncoding + "\r\n\r\n" + body;
    return CString(message.c_str());
}

int CSendMail::CheckSendable(int flags) {
    if (flags != 0) {
        return Fail("Unknown send flags");
    }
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

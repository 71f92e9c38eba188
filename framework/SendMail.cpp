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

// The mailboxes of a list as header tokens, a comma after each but the last.
std::vector<std::string> AddressTokens(const std::vector<CMailbox>& list) {
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::vector<std::string> mailbox = list[i].HeaderTokens();
        if (i + 1 < list.size()) {
            mailbox.back() += ",";
        }
        tokens.insert(tokens.end(), mailbox.begin(), mailbox.end());
    }
    return tokens;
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
    CString blank = sender;
    if (blank.Trim().IsEmpty()) {
        m_hasSender = false;
        return 0;
    }
    CMailbox mailbox;
    if (ParseAddress(sender, "The sender", mailbox) != 0) {
        return -1;
    }
    m_sender = mailbox;
    m_hasSender = true;
    return 0;
}

int CSendMail::AddReceiver(const CString& address) {
    return AddAddress(m_receivers, address, "A receiver");
}

int CSendMail::AddCarbonCopy(const CString& address) {
    return AddAddress(m_carbonCopies, address, "A copy address");
}

int CSendMail::AddBlindCopy(const CString& address) {
    return AddAddress(m_blindCopies, address, "A blind copy address");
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
    m_receivers.clear();
    m_carbonCopies.clear();
    m_blindCopies.clear();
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

CString CSendMail::BuildMessage(bool withBlindCopies) const {
    std::string message = "Date: " + DateHeader() + "\r\n";
    if (m_hasSender) {
        message += CMailEncoding::Field("From", m_sender.HeaderTokens());
    }
    message += CMailEncoding::Field("To", AddressTokens(m_receivers));
    if (!m_carbonCopies.empty()) {
        message += CMailEncoding::Field("Cc", AddressTokens(m_carbonCopies));
    }
    if (withBlindCopies && !m_blindCopies.empty()) {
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
    if (m_receivers.empty() && m_carbonCopies.empty() && m_blindCopies.empty()) {
        return Fail("The mail has no receiver");
    }
    return 0;
}

int CSendMail::Fail(const CString& text) {
    m_lastError = text;
    return -1;
}

int CSendMail::ParseAddress(const CString& text, const char* what, CMailbox& mailbox) {
    CString refusal;
    CString reason;
    if (HasLineBreak(text)) {
        refusal = CString(what) + " holds a line break and is refused";
    } else if (CMailbox::Parse(text, mailbox, reason) != 0) {
        refusal = CString(what) + " \"" + text + "\" is not a mail address: " + reason;
    } else {
        return 0;
    }
    m_refused = 1;
    return Fail(refusal);
}

int CSendMail::AddAddress(std::vector<CMailbox>& list, const CString& address, const char* what) {
    CMailbox mailbox;
    if (ParseAddress(address, what, mailbox) != 0) {
        return -1;
    }
    list.push_back(mailbox);
    return 0;
}

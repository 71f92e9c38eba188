#pragma once

#include "Mailbox.h"
#include "String.h"

#include <vector>

// One outgoing mail: sender, receivers, copies, blind copies, subject and
// body, and the library's last error. The kinds of mail differ only in how
// Send hands the message over (CSmtpMail, CPickupMail); the factory
// (CCourivo) makes them.
//
// Each address is parsed as one mailbox (CMailbox): a text that is not one
// (two addresses, server parameters, a bad domain) is refused, and headers
// and envelope carry exactly the parsed addresses. Texts with CR or LF are
// refused in addresses and the subject (they would start new header
// lines). The message takes the form CMailEncoding gives:
// folded headers, encoded words for what is not plain ASCII, and a 7bit or
// quoted-printable body, the same for every kind of mail. Every refusal
// answers -1 with GetLastError set, and Send then refuses too, so a mail
// never leaves with a part missing.
//
// Ownership: the mail owns only its texts.
class CSendMail {
public:
    CSendMail();
    virtual ~CSendMail();

    CSendMail(const CSendMail&) = delete;
    CSendMail& operator=(const CSendMail&) = delete;

    // 0, or -1 when the text holds CR or LF or is not a mailbox (nothing is
    // added then). An empty sender (blanks only) leaves the mail without one.
    int SetSender(const CString& sender);
    int AddReceiver(const CString& address);
    int AddCarbonCopy(const CString& address);
    int AddBlindCopy(const CString& address);
    CString GetLastError() const { return m_lastError; }

    // 0, or -1 for a subject with CR or LF.
    virtual int SetSubject(const CString& subject);
    virtual int SetBody(const CString& body);
    // Starts a new mail: forgets receivers, copies, subject, body and a
    // refusal (the sender stays). 0.
    virtual int Prepare();
    // Hands the mail over; `flags` must be 0. 0, or -1 with the last error.
    virtual int Send(int flags) = 0;

    bool HasSender() const { return m_hasSender; }
    // Valid when HasSender.
    const CMailbox& GetSender() const { return m_sender; }
    const std::vector<CMailbox>& GetReceivers() const { return m_receivers; }
    const std::vector<CMailbox>& GetCarbonCopies() const { return m_carbonCopies; }
    const std::vector<CMailbox>& GetBlindCopies() const { return m_blindCopies; }

    // The subject as a header value: itself, folded at blanks, when it is
    // printable ASCII with short words, else encoded words of UTF-8 in
    // base64, one per line.
    static CString EncodeSubject(const CString& subject);

protected:
    // The whole message with CRLF line ends; `withBlindCopies` adds a Bcc
    // header (for a pickup directory, whose server takes it out).
    CString BuildMessage(bool withBlindCopies) const;
    // Refuses to send after a refusal, or without any receiver: -1 with the
    // last error; else 0.
    int CheckSendable(int flags);
    int Fail(const CString& text);

private:
    // 0 with the text's mailbox in `mailbox`; -1 with the refusal recorded,
    // whose sentence starts with `what` ("A receiver").
    int ParseAddress(const CString& text, const char* what, CMailbox& mailbox);
    int AddAddress(std::vector<CMailbox>& list, const CString& address, const char* what);

    bool m_hasSender = false;
    CMailbox m_sender;
    std::vector<CMailbox> m_receivers;
    std::vector<CMailbox> m_carbonCopies;
    std::vector<CMailbox> m_blindCopies;
    CString m_subject;
    CString m_body;
    CString m_lastError;
    int m_refused = 0; // 1 after a refused part, until Prepare
};

#pragma once

#include "String.h"
#include "StringArray.h"

// One outgoing mail: sender, receivers, copies, blind copies, subject and
// body, and the library's last error. The kinds of mail differ only in how
// Send hands the message over (CSmtpMail, CPickupMail); the factory
// (CCourivo) makes them.
//
// Texts with CR or LF are refused in addresses and the subject (they would
// start new header lines). The message takes the form CMailEncoding gives:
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

    // 0, or -1 when the address holds CR or LF (nothing is added then).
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

    CString GetSender() const { return m_sender; }
    const CStringArray& GetReceivers() const { return m_receivers; }
    const CStringArray& GetCarbonCopies() const { return m_carbonCopies; }
    const CStringArray& GetBlindCopies() const { return m_blindCopies; }

    // The subject as a header value: itself, folded at blanks, when it is
    // printable ASCII with short words, else encoded words of UTF-8 in
    // base64, one per line.
    static CString EncodeSubject(const CString& subject);
    // The bare address of "Name <a@x>" or of "a@x", blanks trimmed.
    static CString EnvelopeAddress(const CString& address);

protected:
    // The whole message with CRLF line ends; `withBlindCopies` adds a Bcc
    // header (for a pickup directory, whose server takes it out).
    CString BuildMessage(bool withBlindCopies) const;
    // Refuses to send after a refusal, or without any receiver: -1 with the
    // last error; else 0.
    int CheckSendable(int flags);
    int Fail(const CString& text);

private:
    int AddAddress(CStringArray& list, const CString& address, const char* what);

    CString m_sender;
    CStringArray m_receivers;
    CStringArray m_carbonCopies;
    CStringArray m_blindCopies;
    CString m_subject;
    CString m_body;
    CString m_lastError;
    int m_refused = 0; // 1 after a refused part, until Prepare
};

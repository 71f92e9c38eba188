#pragma once

#include "SendMail.h"

// A mail written as one .eml file into a pickup directory, for a mail server
// that collects and delivers what it finds there. The file carries the blind
// copies in a Bcc header, which that server takes out.
//
// A file appears under its final name only when it is complete; names never
// clash with existing files.
class CPickupMail : public CSendMail {
public:
    // `from` is the sender used when SetSender gave none.
    CPickupMail(const CString& directory, const CString& from);
    ~CPickupMail() override;

    int Send(int flags) override;

    // The path of the file the last Send wrote; empty before.
    CString GetLastFile() const { return m_lastFile; }

private:
    CString m_directory;
    CString m_from;
    CString m_lastFile;
};

#pragma once

#include "String.h"

#include <string>
#include <vector>

// One mailbox of a mail, parsed by the mail standard's syntax: a display
// name and an address in angle brackets ("Ann Lee <ann@x.org>", with quoted
// strings and comments where the standard allows them), or a bare address
// ("ann@x.org"). Nothing else is a mailbox: a second address, text after the
// address, or parameters of the server's commands are refused.
//
// The address must be one an SMTP server takes: ASCII, a local part of at
// most 64 characters (dot-atom or quoted string), a domain of labels of
// letters, digits and hyphens or an address literal ([192.0.2.1],
// [IPv6:2001:db8::1]), at most 254 characters in all. A display name may
// hold any text; it goes into headers as encoded words when it must.
class CMailbox {
public:
    CMailbox() = default;

    // 0 with the mailbox in `mailbox`; -1 with `reason` saying what is wrong.
    static int Parse(const CString& text, CMailbox& mailbox, CString& reason);

    // The display name, unquoted; empty when the text gave none.
    const CString& GetName() const { return m_name; }
    // The address as the envelope takes it: local part (quoted when it must
    // be), "@", domain.
    const CString& GetAddress() const { return m_address; }
    // The header tokens of the mailbox: the display name's words and then
    // "<address>", or the bare address.
    std::vector<std::string> HeaderTokens() const;

private:
    CString m_name;
    CString m_address;
};

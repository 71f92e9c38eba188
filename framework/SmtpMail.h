#pragma once

#include "SendMail.h"

#include <string>

// How a CSmtpMail reaches its server.
struct SmtpSettings {
    enum Security { Plain, StartTls, Tls };

    std::string m_server = "127.0.0.1";
    long m_port = 25;
    Security m_security = StartTls;
    std::string m_user;     // empty: no authentication
    std::string m_password; // cleared from memory by the mail's destructor
    long m_timeoutSeconds = 60;
};

// A mail sent over SMTP through libcurl. The password goes to the server
// only; it is never part of a text this object gives.
class CSmtpMail : public CSendMail {
public:
    explicit CSmtpMail(SmtpSettings settings);
    ~CSmtpMail() override;

    int Send(int flags) override;

private:
    SmtpSettings m_settings;
};

#include "SmtpMail.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string.h>
#include <utility>

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    const char* data;
    std::size_t left;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    // Copies at most the room offered and moves the cursor on; once left is 0 it returns 0, which
    // tells libcurl that the data has ended. For 40000 bytes and room for 16384, the calls give
    // 16384, 16384 and 7232.
    const std::size_t length = upload->left < room ? upload->left : room;
    std::memcpy(buffer, upload->data, length);
    upload->data += length;
    upload->left -= length;
    return length;
}

// The recipient list of libcurl, freed with the object.
struct Recipients {
    ~Recipients() { curl_slist_free_all(list); }
    bool Add(const CMailbox& mailbox) {
        const CString bracketed = "<" + mailbox.GetAddress() + ">";
        curl_slist* grown = curl_slist_append(list, bracketed);
        if (grown == nullptr) {
            return false;
        }
        list = grown;
        return true;
    }
    curl_slist* list = nullptr;
};

} // namespace

CSmtpMail::CSmtpMail(SmtpSettings settings)
    : m_settings(std::move(settings)) {
    GlobalInit();
}

CSmtpMail::~CSmtpMail() {
    // Unlike a memset just before the string dies, explicit_bzero is not optimized away.
    explicit_bzero(m_settings.m_password.data(), m_settings.m_password.size());
}

int CSmtpMail::Send(int flags) {
    if (CheckSendable(flags) != 0) {
        return -1;
    }
    Recipients recipients;
    for (const auto* list : {&GetReceivers(), &GetCarbonCopies(), &GetBlindCopies()}) {
        for (const CMailbox& mailbox : *list) {
            if (!recipients.Add(mailbox)) {
                return Fail("Out of memory for the recipient list");
            }
        }
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return Fail("The SMTP library could not start");
    }
    const CString message = BuildMessage(false);
    Upload upload{message.GetString(), static_cast<std::size_t>(message.GetLength())};
    const char* scheme = m_settings.m_security == SmtpSettings::Tls ? "smtps" : "smtp";
    CString url;
    url.Format("%s://%s:%ld", scheme, m_settings.m_server.c_str(), m_settings.m_port);
    // The parsed address only: nothing of the text reaches the command line.
    const CString from = "<" + (HasSender() ? GetSender().GetAddress() : CString()) + ">";
    char error[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url.GetString());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.GetString());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.left));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_settings.m_timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_settings.m_timeoutSeconds);
    if (m_settings.m_security == SmtpSettings::StartTls) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (!m_settings.m_user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.m_password.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        return Fail(CString("SMTP delivery to ") + m_settings.m_server.c_str() +
                    " failed: " + (error[0] != '\0' ? error : curl_easy_strerror(result)));
    }
    return 0;
}

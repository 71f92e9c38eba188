/*
 * Turns the raw bytes of a mail into plain fields that tests can compare. The constructor reads
 * the raw text twice: once line by line for the envelope lines and the longest line, then through
 * GMime for addresses, subject and body. The two helpers copy GMime's address lists and decoded
 * content into standard strings, so nothing of the library outlives the constructor.
 */
#include "ReceivedMail.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace {

std::vector<ReceivedMail::Mailbox> Mailboxes(InternetAddressList* list) {
    std::vector<ReceivedMail::Mailbox> mailboxes;
    // GMime may hand over no list for a header the mail lacks; that counts as zero mailboxes.
    const int count = list != nullptr ? internet_address_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        ReceivedMail::Mailbox mailbox;
        const char* name = internet_address_get_name(address);
        mailbox.name = name != nullptr ? name : "";
        // An entry can also be a group, which has a name but no address of its own; its address
        // stays empty.
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            mailbox.address = addr != nullptr ? addr : "";
        }
        mailboxes.push_back(mailbox);
    }
    return mailboxes;
}

std::string Decoded(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return {};
    }
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The byte array belongs to the stream, so the text is copied before the stream is released.
    std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(out);
    return text;
}

} // namespace

ReceivedMail::ReceivedMail(const std::string& raw) {
    static std::once_flag once;
    // GMime needs one initialisation per process, however many mails are read.
    std::call_once(once, [] { g_mime_init(); });

    std::istringstream lines(raw);
    bool inHeader = true;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        longestLine = std::max(longestLine, line.size());
        if (line.empty()) {
            // The first empty line ends the header, so a body line that looks like an envelope
            // line is not taken for one.
            inHeader = false;
        } else if (inHeader && line.rfind("X-Envelope-From: ", 0) == 0) {
            // 17 is the length of "X-Envelope-From: ", and 15 below that of "X-Envelope-To: ".
            envelopeFrom = line.substr(17);
        } else if (inHeader && line.rfind("X-Envelope-To: ", 0) == 0) {
            envelopeTo.push_back(line.substr(15));
        }
    }

    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (message == nullptr) {
        return;
    }
    parsed = true;
    from = Mailboxes(g_mime_message_get_from(message));
    to = Mailboxes(g_mime_message_get_to(message));
    cc = Mailboxes(g_mime_message_get_cc(message));
    bcc = Mailboxes(g_mime_message_get_bcc(message));
    const char* text = g_mime_message_get_subject(message);
    subject = text != nullptr ? text : "";
    GMimeObject* part = g_mime_message_get_mime_part(message);
    // A multipart body is not a single part and leaves the encoding and body empty.
    if (part != nullptr && GMIME_IS_PART(part)) {
        transferEncoding =
            g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(GMIME_PART(part)));
        body = Decoded(GMIME_PART(part));
    }
    // Released last, because the lists, the subject and the part read above belong to the message.
    g_object_unref(message);
}

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A mail as a standard MIME parser (GMime) reads it, with the envelope lines
// the loopback server puts in front and the raw form's longest line.
struct ReceivedMail {
    struct Mailbox {
        std::string name;
        std::string address;
        bool operator==(const Mailbox& other) const {
            return name == other.name && address == other.address;
        }
    };

    explicit ReceivedMail(const std::string& raw);

    bool parsed = false;
    std::string envelopeFrom;
    std::vector<std::string> envelopeTo;
    std::vector<Mailbox> from;
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    std::vector<Mailbox> bcc;
    std::string subject;          // decoded
    std::string transferEncoding; // of the body
    std::string body;             // decoded, with its CRLF line ends
    std::size_t longestLine = 0;  // bytes of the raw form's longest line, without CRLF
};

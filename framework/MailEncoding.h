#pragma once

#include "String.h"

#include <string>
#include <vector>

// The wire form of a mail's texts, so that every server takes the message:
// no line is longer than 76 characters but an address that cannot be split,
// and never longer than 998.
//
//   header fields  folded before a blank; text that is not plain ASCII, or a
//                  word too long for one line, goes out as encoded words
//                  (UTF-8, base64) of at most 75 characters, one per line;
//   bodies         7bit when they are plain ASCII with lines of at most 998
//                  bytes, else quoted-printable.
//
// Every native text of a mail becomes bytes through MailBytes, the one place
// where a conversion of character sets belongs.
class CMailEncoding {
public:
    // Longest header line the folding makes; also the quoted-printable bound.
    static constexpr std::size_t kLineLength = 76;
    // Longest encoded word.
    static constexpr std::size_t kWordLength = 75;
    // The character set that MailBytes gives, as headers name it.
    static constexpr char kCharset[] = "UTF-8";

    // The bytes `text` has in a mail.
    static std::string MailBytes(const CString& text);

    // The pieces of `bytes` between its blanks; two blanks give an empty piece.
    static std::vector<std::string> Words(const std::string& bytes);
    // True when `bytes` are printable ASCII and hold no "=?", which a reader
    // would take for the start of an encoded word.
    static bool IsPlain(const std::string& bytes);
    // `bytes` as encoded words: the first fits in `firstRoom` characters,
    // each later one in kWordLength. A UTF-8 sequence is never split.
    static std::vector<std::string> EncodedWords(const std::string& bytes, std::size_t firstRoom);

    // "Name: tokens\r\n" with the tokens joined by blanks, folded before a
    // token that would pass kLineLength.
    static std::string Field(const char* name, const std::vector<std::string>& tokens);
    // An unstructured field (a subject): folded at its blanks when it is
    // plain with short words and no blank at either end, else encoded words.
    static std::string TextField(const char* name, const CString& value);

    // The body with CRLF line ends in its transfer encoding, which goes to
    // `transferEncoding` ("7bit" or "quoted-printable").
    static std::string Body(const CString& body, std::string& transferEncoding);
};

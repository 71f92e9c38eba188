#include "RichTextReader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CharacterSet.h"
#include "MimeDecoder.h"
#include "QzItemCodec.h"
#include "QzRichText.h"
#include "QzStatusException.h"
#include "QzString.h"
#include "QzText.h"
#include "StoreClient.h"
#include "nSCRIVA.h"

namespace {

// The type word and the 20-byte part header come before a part's text.
constexpr DWORD kPartTextOffset = 22;
constexpr const char* kTransferEncoding = "CONTENT-TRANSFER-ENCODING";
constexpr const char* kContentType = "CONTENT-TYPE: ";
constexpr const char* kDecoderFailure = "Fatal : Unable to get Interop handles.";

// The length is passed along so that zero bytes inside a part do not end the copy; FromBytes does
// the same on the way back.
std::string Bytes(const CString& text) {
    return std::string(text.GetString(), static_cast<std::size_t>(text.GetLength()));
}

CString FromBytes(const std::string& bytes) {
    return CString(bytes.data(), static_cast<int>(bytes.size()));
}

// Searches run on this copy, but the positions found are applied to the original text, so both
// must keep the same length.
CString Upper(const CString& text) {
    CString upper = text;
    upper.MakeUpper();
    return upper;
}

// The value of the part's header `name` (upper case, up to the line's end or
// the text's), empty when it has none.
CString HeaderValue(const CString& upper, const char* name) {
    const int header = upper.Find(name);
    if (header < 0) {
        return CString();
    }
    const int valueStart = header + static_cast<int>(std::char_traits<char>::length(name));
    const int lineEnd = upper.Find('\r', valueStart);
    CString value =
        lineEnd >= 0 ? upper.Mid(valueStart, lineEnd - valueStart) : upper.Mid(valueStart);
    value.Trim();
    return value;
}

// Where the part's MIME headers begin (whichever of the two comes first, so
// that the decoder sees the charset too), or -1 when it has none.
int HeadersFrom(const CString& upper) {
    const int encoding = upper.Find(kTransferEncoding);
    const int type = upper.Find(kContentType);
    if (encoding < 0 || type < 0) {
        return encoding < 0 ? type : encoding;
    }
    return std::min(encoding, type);
}

// True when the body can be served as stored: no transfer encoding to undo
// and no charset but the native one, as the store writes its own parts.
bool StandsAsStored(const CString& upper) {
    CString encoding = HeaderValue(upper, kTransferEncoding);
    encoding.TrimLeft(":");
    encoding.Trim();
    if (!encoding.IsEmpty() && encoding != "BINARY" && encoding != "8BIT" && encoding != "7BIT") {
        return false;
    }
    const CString type = HeaderValue(upper, kContentType);
    if (!type.IsEmpty() && type.Left(5) != "TEXT/") {
        return false; // a container or other media: the decoder says what it is
    }
    const int charset = type.Find("CHARSET=");
    if (charset < 0) {
        return true;
    }
    CString name = type.Mid(charset + 8).SpanExcluding("; ");
    name.Remove('"');
    return IsNativeCharsetName(name.GetString());
}

} // namespace

CRichTextReader::CRichTextReader(std::FILE* file)
    : m_file(file)
    , m_decodingFailed(0) {}

int CRichTextReader::GetMIMEHTML(DWORD note, const char* name, WORD nameLength) {
    WORD type = 0;
    ScvBlock value;
    DWORD length = 0;
    if (ScvItemFind(note, name, nameLength, nullptr, &type, &value, &length) != 0) {
        return 0;
    }
    if (type == QZ_TYPE_TEXT) {
        const auto* bytes = static_cast<const char*>(ScvBlockLock(value));
        // A text value starts with a 2-byte word that is not part of the text. A value of just
        // these two bytes counts as written, with nothing added to the file; a shorter one gives
        // 0.
        const int written = bytes != nullptr && length >= 2 ? Write(bytes + 2, length - 2) : 0;
        ScvBlockUnlock(value);
        return written;
    }
    return WalkParts(note, name, nameLength, true);
}

int CRichTextReader::GetMIMEPlainText(DWORD note, const char* name, WORD nameLength) {
    return WalkParts(note, name, nameLength, false);
}

// Looks the item up afresh and goes on through further items of the same name until a part is
// accepted or the look-up fails. Later parts are not read once one is accepted, even if decoding
// or writing it fails.
int CRichTextReader::WalkParts(DWORD note, const char* name, WORD nameLength, bool html) {
    WORD type = 0;
    ScvBlock item;
    ScvBlock value;
    DWORD length = 0;
    ScvStatus status = ScvItemFind(note, name, nameLength, &item, &type, &value, &length);
    if (status != 0) {
        return 0;
    }
    int result = 1;
    bool found = false;
    while (!found) {
        const auto* bytes = static_cast<const char*>(ScvBlockLock(value));
        // Only MIME parts carry the part header; a value too short for it is
        // damaged and has no text to offer.
        if (type == QZ_TYPE_MIME_PART && bytes != nullptr && length >= kPartTextOffset) {
            // The part is a copy, so replacing image tags in it does not touch the bytes stored in
            // the note.
            CString part(bytes + kPartTextOffset, static_cast<int>(length - kPartTextOffset));
            int start = -1;
            int needsDecoding = 0;
            const int accepted = html ? GetHTMLBuffer(part, start, needsDecoding)
                                      : GetPlainTextBuffer(part, start, needsDecoding);
            if (accepted == 1 && start >= 0) {
                found = true;
                if (html) {
                    // Before decoding, so that the links are found as stored.
                    ReplaceIMGtagWithtvXAttachlink(part);
                    // A link differs in length from the tag it replaces, so a position found
                    // before the replacement may no longer fit and is worked out again.
                    start = -1;
                    GetHTMLBuffer(part, start, needsDecoding);
                }
                // With decoding the text begins at a header, which tells the decoder what to undo;
                // without it, at the body or its HTML tag, so that no headers reach the file.
                const CString from = part.Mid(start);
                if (needsDecoding != 0) {
                    CString decoded;
                    result = DecodePart(from, decoded) == 1
                                 ? Write(decoded.GetString(),
                                         static_cast<std::size_t>(decoded.GetLength()))
                                 : 0;
                } else {
                    result = Write(from.GetString(), static_cast<std::size_t>(from.GetLength()));
                }
            }
        }
        // The lock is released before the next look-up overwrites `value`.
        ScvBlockUnlock(value);
        if (found) {
            break;
        }
        // `item` is both the place to continue from and where the next hit is stored, so it must
        // not be changed in between.
        status = ScvItemFindNext(note, item, name, nameLength, &item, &type, &value, &length);
        if (status != 0) {
            if ((status & 0x3FFF) != SCV_ERR_NO_SUCH_ITEM) {
                result = 0;
            }
            break;
        }
    }
    return found ? result : 0;
}

int CRichTextReader::GetPlainText(const QzDocument& document, const char* name, QzStatus& status) {
    status = 0;
    try {
        QzRichText richText;
        status = document.GetItemValue(name, &richText);
        if (status != 0) {
            return 0;
        }
        QzString text;
        status = richText.GetPlainText(&text);
        if (status == QZ_ERR_WRONG_TYPE) {
            // A number or a date-time where rich text was expected: its text,
            // one value a line, as a text column would show it.
            QzText texts;
            status = VzReadTexts(document, name, texts);
            std::string joined;
            for (const std::string& value : texts.GetTexts()) {
                joined += (joined.empty() ? "" : "\n") + value;
            }
            text.SetText(joined);
        }
        if (status != 0) {
            // An empty body must not pass for the item's text.
            return 0;
        }
        const std::string native = text.GetNative();
        return Write(native.data(), native.size());
    } catch (QzStatusException& e) {
        status = e.GetStatus();
    }
    return 0;
}

int CRichTextReader::GetHTMLBuffer(const CString& text, int& start, int& needsDecoding) {
    needsDecoding = 0;
    start = -1;
    const CString upper = Upper(text);
    CString contentType;
    GetMIMEContentType(upper, contentType);
    const int headers = HeadersFrom(upper);
    const bool decode = headers >= 0 && !StandsAsStored(upper);
    int tag = upper.Find("<HTML>");
    if (tag < 0) {
        tag = upper.Find("<HTML ");
    }
    if (tag < 0) {
        const int emptyLine = upper.Find("\r\n\r\n");
        if (contentType != "TEXT/HTML" || emptyLine < 0) {
            return 0;
        }
        tag = emptyLine + 4;
    }
    // A body in quoted-printable or base64, or in another charset, written
    // as it is stored would be garbage: it goes through the decoder from its
    // headers on.
    needsDecoding = decode ? 1 : 0;
    start = decode ? headers : tag;
    return 1;
}

int CRichTextReader::GetPlainTextBuffer(const CString& text, int& start, int& needsDecoding) {
    needsDecoding = 0;
    start = -1;
    const CString upper = Upper(text);
    CString contentType;
    GetMIMEContentType(upper, contentType);
    if (contentType != "TEXT/PLAIN") {
        return 0;
    }
    needsDecoding = 1;
    start = HeadersFrom(upper);
    return start >= 0 ? 1 : 0;
}

void CRichTextReader::GetMIMEContentType(const CString& upperText, CString& contentType) {
    const int header = upperText.Find(kContentType);
    if (header >= 0) {
        const int valueStart =
            header + static_cast<int>(std::char_traits<char>::length(kContentType));
        for (int i = valueStart; i < upperText.GetLength(); ++i) {
            const char c = upperText[i];
            // The value ends at the first of these, so "TEXT/HTML; CHARSET=UTF-8" gives
            // "TEXT/HTML" and callers can compare it exactly.
            if (c == ';' || c == ' ' || c == '\r' || c == '\n') {
                break;
            }
            contentType += c;
        }
    }
    contentType.Trim();
}

void CRichTextReader::ReplaceIMGtagWithtvXAttachlink(CString& text) {
    std::string part = Bytes(text);
    std::size_t at = 0;
    while ((at = part.find("<IMG ", at)) != std::string::npos) {
        const std::size_t end = part.find('>', at);
        if (end == std::string::npos) {
            break;
        }
        const std::string tag = part.substr(at, end - at + 1);
        std::size_t resume = end + 1;
        const std::size_t file = tag.find("$FILE");
        // Six is "$FILE" plus the separator after it. The test also keeps the searches and the cut
        // below within the tag.
        if (file != std::string::npos && file + 6 <= tag.size()) {
            const std::size_t nameStart = file + 6;
            const std::string upperTag = Bytes(Upper(FromBytes(tag)));
            std::size_t extension = upperTag.find(".GIF", nameStart);
            if (extension == std::string::npos) {
                extension = upperTag.find(".JPG", nameStart);
            }
            // A tag naming no .GIF or .JPG file is left as it stands.
            if (extension != std::string::npos) {
                // The name is cut from the tag as stored, so its case survives: "$FILE/logo.gif"
                // gives "logo.gif", extension included.
                const std::string name = tag.substr(nameStart, extension + 4 - nameStart);
                const std::string link = "[tvXAttachLink]" + name + "[\\tvXAttachLink]";
                std::string replaced;
                replaced.reserve(part.size());
                std::size_t from = 0;
                // Identical tags are all replaced in one pass into a new string, and the search
                // goes on behind each hit, so inserted links are not searched again.
                for (std::size_t hit = part.find(tag); hit != std::string::npos;
                     hit = part.find(tag, from)) {
                    replaced.append(part, from, hit - from);
                    replaced += link;
                    from = hit + tag.size();
                }
                replaced.append(part, from, std::string::npos);
                part = std::move(replaced);
                // Every occurrence before `at` was replaced already, so the
                // tag found at `at` is now the link.
                resume = at + link.size();
            }
        }
        at = resume;
    }
    text = FromBytes(part);
}

int CRichTextReader::HasDecodingFailed() const {
    return m_decodingFailed;
}

CString CRichTextReader::GetErrorMessage() const {
    return m_errorMessage;
}

int CRichTextReader::DecodePart(const CString& part, CString& decoded) {
    decoded.Empty();
    std::unique_ptr<IComDispatch> decoder;
    if (ComCreateInstance(kMimeDecoderProgId, decoder) != kComOk || !decoder) {
        m_decodingFailed = 1;
        m_errorMessage = "The MIME decoder component \"MIMEDecoder.MIMEDecoder\" is not registered";
        return 0;
    }
    std::string ignored;
    std::string text;
    // The text is asked for only if the decoding call succeeded, and from the same decoder object,
    // which carries the result from one call to the other.
    if (decoder->Invoke(kMimeDecodeMethod, {Bytes(part)}, ignored) != kComOk ||
        decoder->Invoke(kMimeGetDecodedTextMethod, {}, text) != kComOk) {
        m_decodingFailed = 1;
        m_errorMessage = kDecoderFailure;
        return 0;
    }
    decoded = FromBytes(text);
    return 1;
}

int CRichTextReader::Write(const char* data, std::size_t length) {
    // Nothing to write counts as success and is tested first, so an empty body gives 1 even
    // without a file.
    if (length == 0) {
        return 1;
    }
    if (m_file == nullptr) {
        m_errorMessage = "No file to write the rich text into";
        return 0;
    }
    // A short count is a failure, though some of the bytes may already be in the file.
    if (std::fwrite(data, 1, length, m_file) != length) {
        m_errorMessage = "The rich text could not be written to its file";
        return 0;
    }
    return 1;
}

/*
 * Builds the stored bytes of a rich-text body and takes apart the content of a doc-link tag.
 * BuildItemData lays a zero-filled part header, the header text and the body one after the other.
 * SplitDocLinkContent works on text alone and shares no state with it.
 */
#include "VzRichTextItem.h"

namespace {

// Writes the low byte first; `at + 1` must lie inside `data`.
void PutWord(std::string& data, int at, unsigned value) {
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

const char* const CVzRichTextItem::HeaderText =
    "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\n"
    "Content-Type: text/html; charset=ISO-8859-1\r\n\r\n";
const char* const CVzRichTextItem::AttachLinkOpen = "[tvXAttachLink]";
const char* const CVzRichTextItem::AttachLinkClose = "[\\tvXAttachLink]";
const char* const CVzRichTextItem::DocLinkOpen = "[tvXDocLink]";
const char* const CVzRichTextItem::DocLinkClose = "[\\tvXDocLink]";

std::string CVzRichTextItem::BuildItemData(const CString& body) {
    std::string data(PartHeaderLength, '\0');
    PutWord(data, 0, 2);
    PutWord(data, 2, 2); // 32-bit 2: low word, the high word stays 0
    data[6] = 2;
    // A body of 65500 bytes gives 65601, stored as 65, while the data is 20 + 101 + 65500 = 65621
    // bytes long.
    const auto count = static_cast<unsigned>(HeaderTextLength + body.GetLength());
    PutWord(data, 8, count & 0xFFFF);
    PutWord(data, 12, HeaderTextLength);
    data.append(HeaderText, HeaderTextLength);
    // The explicit length keeps zero bytes inside the body.
    data.append(body.GetString(), static_cast<std::size_t>(body.GetLength()));
    return data;
}

void CVzRichTextItem::SplitDocLinkContent(CString content, CString& key, CString& text) {
    content.Trim();
    // " K1::A::B " gives key "K1" and text "A::B"; "::A" has no match from index 1 on and becomes
    // the key whole.
    const int separator = content.Find("::", 1);
    if (separator >= 1) {
        key = content.Left(separator);
        text = content.Mid(separator + 2);
    } else {
        key = content;
        text.Empty();
    }
}

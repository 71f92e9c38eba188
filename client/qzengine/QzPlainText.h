#pragma once

#include <string>
#include <vector>

#include "QzNoteData.h"
#include "QzStatus.h"

// Plain text of a rich-text value, from the items of one name in note order:
//   text items: their texts, one per line;
//   MIME part items: each item's part header (20 bytes, the header-text
//     length at bytes 12-13), header text and body are parsed with GMime,
//     transfer encodings decoded; text/plain parts are preferred, else
//     text/html parts with tags removed, <br> and <p> as line ends and the
//     common entities and character references decoded (a reference to a
//     character Windows-1252 lacks stays as it is); a part in another
//     charset is converted into Windows-1252, and a plain part holding a
//     character that set lacks is QZ_ERR_NOT_NATIVE;
//   composite rich text: its paragraphs, one per line.
// Any other type is QZ_ERR_WRONG_TYPE; malformed bytes are QZ_ERR_STORAGE.
class QzPlainText {
public:
    static QzStatus FromItems(const std::vector<const QzNoteItem*>& items, std::string& text);
    // Tags out, line breaks and entities in; bytes outside tags unchanged;
    // trailing line ends dropped.
    static std::string FromHtml(const std::string& html);

    // The 20-byte part header the system writes before a MIME part's header
    // text, and a whole part value from header text and body.
    static constexpr std::size_t kPartHeaderSize = 20;
    static std::string MakeMimePart(const std::string& headerText, const std::string& body);
};

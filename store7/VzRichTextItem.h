#pragma once

#include <string>

#include "String.h"
#include "WinTypes.h"

// The rich-text body of a page as the client stores it: one MIME part item
// holding a fixed header and the unchanged HTML, and the two tags the system
// and the integration server exchange inside that HTML.
class CVzRichTextItem {
public:
    static constexpr WORD ItemType = 25;
    static constexpr DWORD ItemFlags = 3;
    static constexpr DWORD ItemOption = 0x20000;
    static constexpr int PartHeaderLength = 20;
    static constexpr int HeaderTextLength = 101;

    static const char* const HeaderText;
    static const char* const AttachLinkOpen;  // "[tvXAttachLink]"
    static const char* const AttachLinkClose; // "[\tvXAttachLink]"
    static const char* const DocLinkOpen;     // 12 characters
    static const char* const DocLinkClose;    // 13 characters

    // The item data for `body`: the 20-byte part header, the header text and
    // every byte of the body. The 16-bit count holds the header text plus
    // the body modulo 65536; readers go by the data length, so larger bodies
    // are stored whole.
    static std::string BuildItemData(const CString& body);

    // Splits the content between a doc-link's tags: trimmed, then cut at the
    // first "::" found at index 1 or later (neither side trimmed again);
    // without one the whole content is the key and the text is empty.
    static void SplitDocLinkContent(CString content, CString& key, CString& text);
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns the bytes of one Windows code page into Unicode code points, and holds
// the conversions between Unicode, UTF-8 and Windows-1252 (the native character
// set) that both rich-text converters need. Windows-1252 is done from a table;
// other code pages (RTF names them with \ansicpg and \fcharset) go through
// iconv, including the double-byte ones, so a lead byte and its trail byte must
// be decoded in one call.
//
// Ownership: the object owns its iconv descriptor; it is not copyable.
class CRtfCodePage {
public:
    explicit CRtfCodePage(int codePage);
    ~CRtfCodePage();
    CRtfCodePage(const CRtfCodePage&) = delete;
    CRtfCodePage& operator=(const CRtfCodePage&) = delete;

    int GetCodePage() const { return m_codePage; }
    // Appends the code points of `bytes`; a byte sequence the code page does not
    // define becomes U+FFFD. Code pages iconv does not know decode as Windows-1252.
    void Decode(std::string_view bytes, std::vector<uint32_t>& codePoints);

    // Windows-1252 byte to code point; the five undefined bytes map to U+0081,
    // U+008D, U+008F, U+0090 and U+009D as Windows does.
    static uint32_t Cp1252ToUnicode(unsigned char byte);
    // True with `byte` set when the code point exists in Windows-1252.
    static bool UnicodeToCp1252(uint32_t codePoint, unsigned char& byte);
    static void AppendUtf8(std::string& out, uint32_t codePoint);
    // Reads one code point at `pos` and advances it; a malformed sequence reads
    // as U+FFFD and advances by one byte.
    static uint32_t NextUtf8(std::string_view text, size_t& pos);
    // The code page that a font's \fcharset number selects, or 0 when the
    // charset says nothing (ANSI, default, symbol): the document's code page applies.
    static int CodePageFromCharset(int charset);

private:
    int m_codePage;
    void* m_iconv; // iconv_t to UTF-32LE, or null for Windows-1252 and unknown pages
};

/*
 * Decodes the bytes of one code page into code points and converts between code points, UTF-8 and
 * Windows-1252. The constructor chooses the route for the object's lifetime: an iconv descriptor,
 * or the built-in table when the page is 1252, not positive or unknown to iconv. Decode appends to
 * the caller's vector and carries no state from one call to the next. The static functions use no
 * object and can be called on their own.
 */
#include "RtfCodePage.h"

#include <cerrno>

#include <iconv.h>

namespace {

// Code points of the bytes 0x80-0x9F; the rest of Windows-1252 is Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint32_t kReplacement = 0xFFFD;

} // namespace

CRtfCodePage::CRtfCodePage(int codePage)
    : m_codePage(codePage)
    , m_iconv(nullptr) {
    if (codePage == 1252 || codePage <= 0) {
        return;
    }
    // Page 932 becomes "CP932"; the Macintosh page is the one with a name of its own.
    std::string name = codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
    // Naming the byte order keeps iconv from writing a byte-order mark and lets Decode assemble
    // the bytes the same way on every host.
    iconv_t descriptor = iconv_open("UTF-32LE", name.c_str());
    // On failure m_iconv stays null, which sends Decode to the Windows-1252 table.
    if (reinterpret_cast<intptr_t>(descriptor) != -1) {
        m_iconv = descriptor;
    }
}

CRtfCodePage::~CRtfCodePage() {
    if (m_iconv) {
        iconv_close(static_cast<iconv_t>(m_iconv));
    }
}

void CRtfCodePage::Decode(std::string_view bytes, std::vector<uint32_t>& codePoints) {
    if (!m_iconv) {
        for (unsigned char byte : bytes) {
            codePoints.push_back(Cp1252ToUnicode(byte));
        }
        return;
    }
    iconv_t descriptor = static_cast<iconv_t>(m_iconv);
    // Returns the descriptor to its initial state, so shift state left by an earlier call cannot
    // affect this text.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // The buffer holds 256 code points per round. Longer text ends a round with E2BIG, which is no
    // error here: the loop continues with the input iconv has not yet consumed.
    while (inLeft > 0) {
        char buffer[1024];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        for (char* p = buffer; p + 4 <= out; p += 4) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            codePoints.push_back(static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
                                 static_cast<uint32_t>(u[2]) << 16 |
                                 static_cast<uint32_t>(u[3]) << 24);
        }
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: one replacement, then go on after it.
            codePoints.push_back(kReplacement);
            // Skips one byte only. A lead byte alone at the end of the text thus gives one U+FFFD
            // and ends the loop.
            ++in;
            --inLeft;
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

uint32_t CRtfCodePage::Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kCp1252High[byte - 0x80];
    }
    return byte;
}

bool CRtfCodePage::UnicodeToCp1252(uint32_t codePoint, unsigned char& byte) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    // Finds the byte by its place in the table: U+20AC is entry 0 and gives 0x80. The undefined
    // bytes are listed under their own values, so they convert back unchanged.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == codePoint) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

void CRtfCodePage::AppendUtf8(std::string& out, uint32_t codePoint) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacement;
    }
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

uint32_t CRtfCodePage::NextUtf8(std::string_view text, size_t& pos) {
    // `pos` must lie inside the text; callers test this before each call.
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    uint32_t codePoint = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        ++pos;
        return kReplacement;
    }
    // Stepping over the lead byte alone lets reading recover at the next byte: E2 followed by "A"
    // gives U+FFFD and then "A".
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    pos += length;
    return codePoint;
}

int CRtfCodePage::CodePageFromCharset(int charset) {
    // Charset 128, for example, selects page 932. Charset 2 (symbol) falls to the default and
    // returns 0.
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 850;
    default:
        return 0;
    }
}

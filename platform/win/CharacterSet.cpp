#include "CharacterSet.h"

#include "Thread.h"

#include <algorithm>
#include <array>

namespace {

// Unicode of 0x80-0x9F; 0 where Windows-1252 leaves the byte undefined. The
// other bytes are the Unicode characters of the same number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsDefined(unsigned char byte) {
    return byte < 0x80 || byte >= 0xA0 || kHighControls[byte - 0x80] != 0;
}

void AppendUtf8(char32_t character, std::string& out) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

BOOL Refuse(std::string& out) {
    out.clear();
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
}

BOOL FromUtf8(std::string_view in, std::string& out, bool references) {
    out.clear();
    out.reserve(in.size());
    std::size_t at = 0;
    while (at < in.size()) {
        const auto lead = static_cast<unsigned char>(in[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        char32_t character = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8Character(in, at, character)) {
            return Refuse(out);
        }
        if (UnicodeToCp1252(character, byte)) {
            out += static_cast<char>(byte);
        } else if (references) {
            out += "&#" + std::to_string(static_cast<unsigned long>(character)) + ";";
        } else {
            return Refuse(out);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The base letters of the lower-case Latin-1 letters 0xE0-0xFF, empty for
// the division sign; the digraphs expand.
constexpr std::array<const char*, 32> kLowerLatinBases = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// The base letters that a byte sorts as, or null for a byte that is its own key.
const char* BaseLetters(unsigned char ch) {
    const unsigned char lower = Cp1252ToLower(ch);
    if (lower >= 0xE0 && lower != 0xF7) {
        return kLowerLatinBases[lower - 0xE0];
    }
    switch (lower) {
    case 0xDF:
        return "ss";
    case 0x9A:
        return "s";
    case 0x9C:
        return "oe";
    case 0x9E:
        return "z";
    case 0x83:
        return "f";
    default:
        return nullptr;
    }
}

} // namespace

bool DecodeUtf8Character(std::string_view in, std::size_t& at, char32_t& character) {
    const auto lead = static_cast<unsigned char>(in[at]);
    int length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        character = lead;
        ++at;
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++at;
        return false;
    }
    int read = 1;
    for (; read < length && at + read < in.size(); ++read) {
        const auto next = static_cast<unsigned char>(in[at + read]);
        if ((next & 0xC0) != 0x80) {
            break;
        }
        character = (character << 6) | (next & 0x3F);
    }
    at += read; // the bytes read belong to the character, or to the broken sequence
    return read == length && character >= minimum && character <= 0x10FFFF &&
           (character < 0xD800 || character > 0xDFFF);
}

bool IsNativeCharsetName(std::string_view name) {
    static const char* const names[] = {
        "windows-1252", "cp1252",   "x-cp1252", "iso-8859-1", "iso8859-1",
        "iso_8859-1",   "latin1",   "latin-1",  "l1",         "cp819",
        "iso-ir-100",   "us-ascii", "ascii",    "us",         "ansi_x3.4-1968",
        "iso646-us",    "ibm367",   "iso-ir-6", "cp367",      "csascii"};
    for (const char* known : names) {
        const std::string_view candidate(known);
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                return a == static_cast<char>(Cp1252ToLower(static_cast<unsigned char>(b)));
            })) {
            return true;
        }
    }
    return false;
}

BOOL UnicodeToCp1252(char32_t character, unsigned char& byte) {
    // The C1 controls of the five undefined bytes come back to those bytes,
    // so that Cp1252ToUtf8Whole can be undone.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF) ||
        (character < 0xA0 && !IsDefined(static_cast<unsigned char>(character)))) {
        byte = static_cast<unsigned char>(character);
        return TRUE;
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == character) {
            byte = static_cast<unsigned char>(0x80 + i);
            return TRUE;
        }
    }
    return FALSE;
}

char32_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0) {
        return kHighControls[byte - 0x80];
    }
    return byte;
}

BOOL ConvertCp1252ToUtf8(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (const char ch : in) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else if (!IsDefined(byte)) {
            return Refuse(out);
        } else {
            AppendUtf8(Cp1252ToUnicode(byte), out);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::string Cp1252ToUtf8Whole(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (const char ch : in) {
        AppendUtf8(Cp1252ToUnicode(static_cast<unsigned char>(ch)), out);
    }
    return out;
}

BOOL ConvertUtf8ToCp1252(std::string_view in, std::string& out) {
    return FromUtf8(in, out, false);
}

BOOL ConvertUtf8ToCp1252Html(std::string_view in, std::string& out) {
    return FromUtf8(in, out, true);
}

// Letters beyond ASCII: the Latin-1 block (0xC0-0xDE and 0xE0-0xFE without
// the multiplication and division signs) and the pairs S/s, OE/oe and Z/z
// with caron and Y with diaeresis.
unsigned char Cp1252ToLower(unsigned char ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) {
        return static_cast<unsigned char>(ch + 0x20);
    }
    switch (ch) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<unsigned char>(ch + 0x10);
    case 0x9F:
        return 0xFF;
    default:
        return ch;
    }
}

unsigned char Cp1252ToUpper(unsigned char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) {
        return static_cast<unsigned char>(ch - 0x20);
    }
    switch (ch) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
        return static_cast<unsigned char>(ch - 0x10);
    case 0xFF:
        return 0x9F;
    default:
        return ch;
    }
}

std::string Cp1252SortKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (const char* base = BaseLetters(byte)) {
            key += base;
        } else {
            key += static_cast<char>(Cp1252ToLower(byte));
        }
    }
    return key;
}

bool IsCp1252Letter(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
        return true;
    }
    switch (byte) {
    case 0x83: // f with hook
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F: // Y diaeresis
    case 0xAA: // feminine ordinal
    case 0xB5: // micro
    case 0xBA: // masculine ordinal
        return true;
    default:
        return byte >= 0xC0 && byte != 0xD7 && byte != 0xF7;
    }
}

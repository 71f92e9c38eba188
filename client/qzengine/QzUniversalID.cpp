/*
 * Converts a universal id between its four words, its 32-digit text and its 16 stored bytes. The
 * text puts the second word of each pair first while the bytes keep memory order, so File {1, 2}
 * starts "0000000200000001" as text but 01 00 00 00 02 00 00 00 as bytes.
 */
#include "QzUniversalID.h"

#include <cstdio>
#include <cstring>

namespace {

// Shifting the value, not copying its memory, puts the low byte first on any host.
void PutWord(BYTE* out, DWORD word) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<BYTE>(word >> (8 * i));
    }
}

DWORD GetWord(const BYTE* in) {
    DWORD word = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast comes before the shift so that a high byte of 0x80 or more is not shifted into
        // the sign bit of an int.
        word |= static_cast<DWORD>(in[i]) << (8 * i);
    }
    return word;
}

// Reads exactly eight characters, so the caller must have checked the length. On failure `word`
// holds a partial value.
bool ParseWord(const char* text, DWORD& word) {
    word = 0;
    for (int i = 0; i < 8; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) {
            return false;
        }
        word = (word << 4) | static_cast<DWORD>(digit);
    }
    return true;
}

} // namespace

bool QzUniversalID::IsNull() const {
    return m_id.File[0] == 0 && m_id.File[1] == 0 && m_id.Note[0] == 0 && m_id.Note[1] == 0;
}

std::string QzUniversalID::GetText() const {
    // "%08X" four times, without a formatted print per key of every row read.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(32, '0');
    const DWORD words[4] = {m_id.File[1], m_id.File[0], m_id.Note[1], m_id.Note[0]};
    for (std::size_t w = 0; w < 4; ++w) {
        for (std::size_t d = 0; d < 8; ++d) {
            // The highest digit comes first: d = 0 shifts by 28, d = 7 by 0.
            text[w * 8 + d] = kDigits[(words[w] >> (28 - 4 * d)) & 0xF];
        }
    }
    return text;
}

QzStatus QzUniversalID::SetText(const char* text) {
    if (text == nullptr || std::strlen(text) != 32) {
        return QZ_ERR_INVALID_ARG;
    }
    // Parsed into a local id, so a bad digit in the last word can't leave m_id half changed.
    UNIVERSALNOTEID_tag id;
    if (!ParseWord(text, id.File[1]) || !ParseWord(text + 8, id.File[0]) ||
        !ParseWord(text + 16, id.Note[1]) || !ParseWord(text + 24, id.Note[0])) {
        return QZ_ERR_INVALID_ARG;
    }
    m_id = id;
    return 0;
}

void QzUniversalID::ToBytes(BYTE out[16]) const {
    PutWord(out, m_id.File[0]);
    PutWord(out + 4, m_id.File[1]);
    PutWord(out + 8, m_id.Note[0]);
    PutWord(out + 12, m_id.Note[1]);
}

QzUniversalID QzUniversalID::FromBytes(const BYTE in[16]) {
    UNIVERSALNOTEID_tag id;
    id.File[0] = GetWord(in);
    id.File[1] = GetWord(in + 4);
    id.Note[0] = GetWord(in + 8);
    id.Note[1] = GetWord(in + 12);
    return QzUniversalID(id);
}

bool QzUniversalID::operator==(const QzUniversalID& other) const {
    // Comparing raw memory works because the struct is four equal-sized words with no padding
    // between them.
    return std::memcmp(&m_id, &other.m_id, sizeof m_id) == 0;
}

#include "QzItemCodec.h"

#include <cstring>

namespace {

// Low byte first: 0x1234 becomes 34 12.
void PutWord(std::string& out, WORD value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutDword(std::string& out, DWORD value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Copies the bit pattern instead of converting the number, so it comes back bit for bit.
void PutDouble(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

void PutTimeDate(std::string& out, const QzTimeDate& value) {
    BYTE bytes[QzTimeDate::kSize];
    value.ToBytes(bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Bounds-checked reading over one value.
struct Cursor {
    const BYTE* data;
    std::size_t length;
    std::size_t at = 0;

    // The position never passes the length, so the subtraction cannot wrap. Testing at + n instead
    // could overflow for a huge n. Each reader below checks here first and moves only on success.
    bool Has(std::size_t n) const { return n <= length - at; }
    bool Word(WORD& value) {
        if (!Has(2)) {
            return false;
        }
        value = static_cast<WORD>(data[at] | (data[at + 1] << 8));
        at += 2;
        return true;
    }
    bool Dword(DWORD& value) {
        if (!Has(4)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<DWORD>(data[at + i]) << (8 * i);
        }
        at += 4;
        return true;
    }
    bool Double(double& value) {
        if (!Has(8)) {
            return false;
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits |= static_cast<std::uint64_t>(data[at + i]) << (8 * i);
        }
        std::memcpy(&value, &bits, sizeof value);
        at += 8;
        return true;
    }
    // Fails for too few bytes and also when FromBytes refuses them.
    bool TimeDate(QzTimeDate& value) {
        if (!Has(QzTimeDate::kSize) ||
            !QzTimeDate::FromBytes(data + at, QzTimeDate::kSize, value)) {
            return false;
        }
        at += QzTimeDate::kSize;
        return true;
    }
    bool Bytes(std::size_t n, std::string& out) {
        if (!Has(n)) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
    bool AtEnd() const { return at == length; }
};

QzStatus Corrupt() {
    return QzFail(QZ_ERR_STORAGE, "item value does not match its type");
}

} // namespace

// A single text has no stored length and so no 65535-byte limit; in a list, the count and each
// length must fit 16 bits.
QzStatus QzItemCodec::EncodeText(const QzText& value, WORD& type, std::string& bytes) {
    bytes.clear();
    const auto& texts = value.GetTexts();
    if (texts.size() == 1) {
        type = QZ_TYPE_TEXT;
        bytes = texts[0];
        return 0;
    }
    if (texts.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    type = QZ_TYPE_TEXT_LIST;
    PutWord(bytes, static_cast<WORD>(texts.size()));
    // All lengths come before all the text bytes. The list "ab", "c" is stored as 02 00, then 02
    // 00 01 00, then the bytes of "abc". When a text is too long, the partial output is cleared.
    for (const std::string& text : texts) {
        if (text.size() > 0xFFFF) {
            bytes.clear();
            return QZ_ERR_INVALID_ARG;
        }
        PutWord(bytes, static_cast<WORD>(text.size()));
    }
    for (const std::string& text : texts) {
        bytes += text;
    }
    return 0;
}

QzStatus QzItemCodec::DecodeText(WORD type, const BYTE* data, std::size_t length, QzText& value) {
    std::vector<std::string>& texts = value.m_texts;
    if (type == QZ_TYPE_TEXT) {
        texts.resize(1);
        texts[0].assign(data != nullptr ? reinterpret_cast<const char*>(data) : "",
                        data != nullptr ? length : 0);
        return 0;
    }
    if (type != QZ_TYPE_TEXT_LIST) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    WORD count = 0;
    if (!in.Word(count) || !in.Has(static_cast<std::size_t>(count) * 2)) {
        return Corrupt();
    }
    // The lengths come first; check that they add up to the rest exactly.
    std::size_t total = 0;
    Cursor lengths = in;
    for (WORD i = 0; i < count; ++i) {
        WORD size = 0;
        lengths.Word(size);
        total += size;
    }
    if (total != lengths.length - lengths.at) {
        return Corrupt();
    }
    // Into the caller's texts: a value read into the same list again and
    // again allocates nothing once its strings are large enough.
    texts.resize(count);
    std::size_t at = lengths.at;
    for (WORD i = 0; i < count; ++i) {
        WORD size = 0;
        in.Word(size);
        texts[i].assign(reinterpret_cast<const char*>(data + at), size);
        at += size;
    }
    return 0;
}

QzStatus QzItemCodec::EncodeNumbers(const QzNumbers& value, WORD& type, std::string& bytes) {
    bytes.clear();
    const auto& values = value.GetValues();
    // One number is 8 bare bytes; an empty value becomes a list with count 0.
    if (values.size() == 1) {
        type = QZ_TYPE_NUMBER;
        PutDouble(bytes, values[0]);
        return 0;
    }
    if (values.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    type = QZ_TYPE_NUMBER_LIST;
    PutWord(bytes, static_cast<WORD>(values.size()));
    for (double number : values) {
        PutDouble(bytes, number);
    }
    return 0;
}

QzStatus QzItemCodec::DecodeNumbers(WORD type, const BYTE* data, std::size_t length,
                                    QzNumbers& value) {
    if (type != QZ_TYPE_NUMBER && type != QZ_TYPE_NUMBER_LIST) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    WORD count = 1;
    if (type == QZ_TYPE_NUMBER_LIST && !in.Word(count)) {
        return Corrupt();
    }
    if (in.length - in.at != static_cast<std::size_t>(count) * 8) {
        return Corrupt();
    }
    value.m_values.resize(count);
    for (double& number : value.m_values) {
        in.Double(number);
    }
    return 0;
}

QzStatus QzItemCodec::EncodeDatetimes(const QzDatetimes& value, WORD& type, std::string& bytes) {
    bytes.clear();
    const auto& values = value.GetValues();
    if (values.size() == 1) {
        type = QZ_TYPE_TIME;
        PutTimeDate(bytes, values[0].GetTimeDate());
        return 0;
    }
    if (values.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    type = QZ_TYPE_TIME_LIST;
    PutWord(bytes, static_cast<WORD>(values.size()));
    // Entries are stored in their raw form, with the offset and daylight flag they carry, and are
    // not converted to the current zone.
    for (const QzDatetime& entry : values) {
        PutTimeDate(bytes, entry.GetTimeDate());
    }
    return 0;
}

QzStatus QzItemCodec::DecodeDatetimes(WORD type, const BYTE* data, std::size_t length,
                                      QzDatetimes& value) {
    if (type != QZ_TYPE_TIME && type != QZ_TYPE_TIME_LIST) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    WORD count = 1;
    if (type == QZ_TYPE_TIME_LIST && !in.Word(count)) {
        return Corrupt();
    }
    if (in.length - in.at != static_cast<std::size_t>(count) * QzTimeDate::kSize) {
        return Corrupt();
    }
    // Every value checked before the first is written: a bad one leaves the
    // caller's list as it was.
    QzTimeDate entry;
    for (Cursor check = in; !check.AtEnd();) {
        if (!check.TimeDate(entry)) {
            return Corrupt();
        }
    }
    value.m_values.resize(count);
    for (QzDatetime& time : value.m_values) {
        in.TimeDate(entry);
        time = QzDatetime(entry);
    }
    return 0;
}

// A single reference also gets a count, unlike texts, numbers and times, so the layout is always
// the count and then 16 bytes per id.
QzStatus QzItemCodec::EncodeNoteRefs(const std::vector<QzUniversalID>& ids, std::string& bytes) {
    bytes.clear();
    if (ids.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    PutWord(bytes, static_cast<WORD>(ids.size()));
    for (const QzUniversalID& id : ids) {
        BYTE raw[16];
        id.ToBytes(raw);
        bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    return 0;
}

QzStatus QzItemCodec::DecodeNoteRefs(WORD type, const BYTE* data, std::size_t length,
                                     std::vector<QzUniversalID>& ids) {
    if (type != QZ_TYPE_NOTEREF_LIST) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    WORD count = 0;
    // The rest must be exactly 16 bytes per id: a count of 2 needs 32, no fewer and no more. The
    // loop can then index the data directly.
    if (!in.Word(count) || !in.Has(static_cast<std::size_t>(count) * 16) ||
        in.length - in.at != static_cast<std::size_t>(count) * 16) {
        return Corrupt();
    }
    std::vector<QzUniversalID> result;
    for (WORD i = 0; i < count; ++i) {
        result.push_back(QzUniversalID::FromBytes(data + in.at + i * 16));
    }
    ids = std::move(result);
    return 0;
}

// Uses 32-bit counts and puts each size right before its paragraph, so a paragraph may be longer
// than 65535 bytes.
QzStatus QzItemCodec::EncodeComposite(const std::vector<std::string>& paragraphs,
                                      std::string& bytes) {
    bytes.clear();
    PutDword(bytes, static_cast<DWORD>(paragraphs.size()));
    for (const std::string& paragraph : paragraphs) {
        PutDword(bytes, static_cast<DWORD>(paragraph.size()));
        bytes += paragraph;
    }
    return 0;
}

QzStatus QzItemCodec::DecodeComposite(WORD type, const BYTE* data, std::size_t length,
                                      std::vector<std::string>& paragraphs) {
    if (type != QZ_TYPE_COMPOSITE) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    DWORD count = 0;
    // Each paragraph needs at least its 4-byte size, so a larger count cannot be true. Testing
    // this first keeps a damaged count from allocating a huge vector. It is a rough limit: 12
    // bytes let a count of 3 through, and the loop then fails on the third size.
    if (!in.Dword(count) || count > length / 4) {
        return Corrupt();
    }
    std::vector<std::string> result(count);
    for (std::string& paragraph : result) {
        DWORD size = 0;
        if (!in.Dword(size) || !in.Bytes(size, paragraph)) {
            return Corrupt();
        }
    }
    if (!in.AtEnd()) {
        return Corrupt();
    }
    paragraphs = std::move(result);
    return 0;
}

// The name has no stored length and runs to the end of the value, so it must stay the last field.
QzStatus QzItemCodec::EncodeObject(const QzObjectInfo& info, std::string& bytes) {
    bytes.clear();
    PutDword(bytes, info.size);
    PutTimeDate(bytes, info.created);
    PutTimeDate(bytes, info.modified);
    bytes += info.name;
    return 0;
}

QzStatus QzItemCodec::DecodeObject(WORD type, const BYTE* data, std::size_t length,
                                   QzObjectInfo& info) {
    if (type != QZ_TYPE_OBJECT) {
        return QZ_ERR_WRONG_TYPE;
    }
    Cursor in{data, data != nullptr ? length : 0};
    QzObjectInfo result;
    // The conditions run left to right and so follow the stored order; by the time the name is
    // read, the remaining length is its size. An empty name is refused.
    if (!in.Dword(result.size) || !in.TimeDate(result.created) || !in.TimeDate(result.modified) ||
        !in.Bytes(in.length - in.at, result.name) || result.name.empty()) {
        return Corrupt();
    }
    info = result;
    return 0;
}

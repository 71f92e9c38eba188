/*
 * Converts view columns and collations to and from their stored bytes. Both layouts put fixed-size
 * records first and the texts after them. The view format's texts follow each other in column
 * order, so its Decode walks them with a running offset, while a collation descriptor finds its
 * name by an offset into the name area. Each Decode fills a local list and moves it to the result
 * after the last check, so damaged bytes leave the result without columns. Each Encode clears its
 * output first and sets it only on success.
 */
#include "QzViewFormat.h"

namespace {

// Low byte first whatever the host's byte order: the bytes 0x56 0x43 give 0x4356. The caller must
// have checked that two bytes are there.
WORD Word(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Overwrites two bytes already in `out` and appends nothing, so the string must be at least at + 2
// long.
void PutWord(std::string& out, std::size_t at, WORD value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void PutDword(std::string& out, std::size_t at, DWORD value) {
    PutWord(out, at, static_cast<WORD>(value & 0xFFFF));
    PutWord(out, at + 2, static_cast<WORD>(value >> 16));
}

QzStatus Damaged(const char* what) {
    return QzFail(QZ_ERR_STORAGE, what);
}

constexpr DWORD kFont = 0x0A000001;

} // namespace

QzStatus QzViewFormat::Decode(const BYTE* data, std::size_t length, QzViewFormat& format) {
    format.columns.clear();
    // With fewer than 10 + 38 = 48 bytes the unsigned subtractions below would wrap around to huge
    // values.
    if (data == nullptr || length < kHeaderSize + kTrailerSize) {
        return Damaged("view format too short");
    }
    if (data[0] != 1 || Word(data + 6) != kHeaderSize) {
        return Damaged("view format header not recognised");
    }
    const std::size_t count = Word(data + 2);
    // Three columns need 96 bytes of records, so a value shorter than 144 bytes is refused here,
    // before a record is read.
    if (count * kRecordSize > length - kHeaderSize - kTrailerSize) {
        return Damaged("view format column records past its end");
    }
    // The texts start after the last record, at 10 + 3 * 32 = 106 for three columns. `variable`
    // never passes length - kTrailerSize, which keeps the subtraction in the loop from wrapping.
    std::size_t variable = kHeaderSize + count * kRecordSize;
    std::vector<QzViewColumn> columns(count);
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* record = data + kHeaderSize + i * kRecordSize;
        if (Word(record) != kRecordMark) {
            return Damaged("view format column record not recognised");
        }
        const std::size_t nameLength = Word(record + 4);
        const std::size_t titleLength = Word(record + 6);
        const std::size_t formulaLength = Word(record + 8);
        if (nameLength + titleLength + formulaLength > length - kTrailerSize - variable) {
            return Damaged("view format column data past its end");
        }
        QzViewColumn& column = columns[i];
        column.sortFlags = Word(record + 2);
        column.digits = record[20];
        column.timeKind = record[27];
        column.dataType = Word(record + 28);
        const char* text = reinterpret_cast<const char*>(data + variable);
        column.itemName.assign(text, nameLength);
        column.title.assign(text + nameLength, titleLength);
        column.formula.assign(text + nameLength + titleLength, formulaLength);
        variable += nameLength + titleLength + formulaLength;
    }
    // The texts must end exactly where the trailer begins. Of the trailer itself only the first
    // word, its own size, is checked.
    if (length - variable != kTrailerSize || Word(data + variable) != kTrailerSize) {
        return Damaged("view format trailer not recognised");
    }
    format.columns = std::move(columns);
    return 0;
}

QzStatus QzViewFormat::Encode(std::string& bytes) const {
    bytes.clear();
    if (columns.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    // The zero fill also supplies the header and record bytes that are not set below.
    std::string out(kHeaderSize + columns.size() * kRecordSize, '\0');
    out[0] = 1;
    PutWord(out, 2, static_cast<WORD>(columns.size()));
    PutWord(out, 6, kHeaderSize);
    std::string variable;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QzViewColumn& column = columns[i];
        if (column.itemName.size() > 0xFFFF || column.title.size() > 0xFFFF ||
            column.formula.size() > 0xFFFF) {
            return QZ_ERR_INVALID_ARG;
        }
        const std::size_t at = kHeaderSize + i * kRecordSize;
        PutWord(out, at, kRecordMark);
        PutWord(out, at + 2, column.sortFlags);
        PutWord(out, at + 4, static_cast<WORD>(column.itemName.size()));
        PutWord(out, at + 6, static_cast<WORD>(column.title.size()));
        PutWord(out, at + 8, static_cast<WORD>(column.formula.size()));
        // Decode does not read the fixed values at offsets 12, 14 and 30, so decoding a design and
        // encoding it again puts these in place of what it had there.
        PutWord(out, at + 12, 20);
        PutDword(out, at + 14, kFont);
        out[at + 20] = static_cast<char>(column.digits);
        out[at + 27] = static_cast<char>(column.timeKind);
        PutWord(out, at + 28, column.dataType);
        PutWord(out, at + 30, 0x2000);
        // The order must match the one in which Decode cuts the texts apart, as nothing separates
        // them.
        variable += column.itemName;
        variable += column.title;
        variable += column.formula;
    }
    out += variable;
    std::string trailer(kTrailerSize, '\0');
    PutWord(trailer, 0, kTrailerSize);
    PutWord(trailer, 2, 1);
    PutDword(trailer, 6, 0x0A000101);
    PutDword(trailer, 10, kFont);
    PutDword(trailer, 14, kFont);
    out += trailer;
    bytes = std::move(out);
    return 0;
}

QzStatus QzViewCollation::Decode(const BYTE* data, std::size_t length, QzViewCollation& collation) {
    collation.columns.clear();
    if (data == nullptr || length < kHeaderSize) {
        return Damaged("collation too short");
    }
    const std::size_t total = Word(data);
    const std::size_t count = Word(data + 2);
    // The first word must equal the whole length, so a collation cannot exceed 65535 bytes.
    if (total != length || data[5] != 0x44 || count * kDescriptorSize > length - kHeaderSize) {
        return Damaged("collation header not recognised");
    }
    const std::size_t names = kHeaderSize + count * kDescriptorSize;
    std::vector<Column> columns(count);
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* descriptor = data + kHeaderSize + i * kDescriptorSize;
        const std::size_t offset = Word(descriptor + 3);
        const std::size_t nameLength = Word(descriptor + 5);
        // The offset is tested first, so that the second subtraction cannot wrap. It counts from
        // the start of the names, which for two columns is 6 + 2 * 7 = 20.
        if (descriptor[1] != 0x66 || offset > length - names ||
            nameLength > length - names - offset) {
            return Damaged("collation descriptor not recognised");
        }
        columns[i].flags = descriptor[0];
        columns[i].name.assign(reinterpret_cast<const char*>(data + names + offset), nameLength);
    }
    collation.columns = std::move(columns);
    return 0;
}

QzStatus QzViewCollation::Encode(std::string& bytes) const {
    bytes.clear();
    std::string names;
    std::string out(kHeaderSize + columns.size() * kDescriptorSize, '\0');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::size_t at = kHeaderSize + i * kDescriptorSize;
        if (names.size() > 0xFFFF || columns[i].name.size() > 0xFFFF) {
            return QZ_ERR_INVALID_ARG;
        }
        out[at] = static_cast<char>(columns[i].flags);
        out[at + 1] = 0x66;
        // The offset is the length of the names so far: for "Date" and "Name" the descriptors hold
        // 0 and 4, and the total comes to 6 + 14 + 8 = 28 bytes.
        PutWord(out, at + 3, static_cast<WORD>(names.size()));
        PutWord(out, at + 5, static_cast<WORD>(columns[i].name.size()));
        names += columns[i].name;
    }
    out += names;
    // This limit also bounds the column count: 65535 bytes have room for at most 9361 descriptors,
    // so both casts below keep their value.
    if (out.size() > 0xFFFF) {
        return QZ_ERR_INVALID_ARG;
    }
    PutWord(out, 0, static_cast<WORD>(out.size()));
    PutWord(out, 2, static_cast<WORD>(columns.size()));
    out[5] = 0x44;
    bytes = std::move(out);
    return 0;
}

QzViewCollation QzViewCollation::FromFormat(const QzViewFormat& format) {
    QzViewCollation collation;
    for (const QzViewColumn& column : format.columns) {
        Column entry;
        // Sort flags 0x0001 give 0, while 0x0005 (descending) and 0x0000 (unsorted) give 1.
        // Unsorted columns get an entry too, so the two lists run in parallel.
        entry.flags = (column.IsSorted() && !column.IsDescending()) ? 0 : 1;
        entry.name = column.itemName;
        collation.columns.push_back(entry);
    }
    return collation;
}

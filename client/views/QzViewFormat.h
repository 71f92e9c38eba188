#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "QzStatus.h"
#include "WinTypes.h"

// One column of a view design as "$ViewFormat" describes it.
struct QzViewColumn {
    static constexpr WORD kSortAscending = 0x0001;
    static constexpr WORD kSortDescending = 0x0004;

    std::string itemName;
    std::string title;
    std::string formula; // compiled-formula block bytes; empty: the item name is read
    WORD sortFlags = 0;  // kSortAscending, plus kSortDescending for a descending one
    WORD dataType = 0x500;
    BYTE digits = 0;   // number column: decimal digits
    BYTE timeKind = 0; // date-time column: 0 date, 1 time, 2 timestamp

    // A column takes part in sorting when bit 0x0001 is set; 0x0004 on top
    // makes it descending. Flags 0 leave it unsorted.
    bool IsSorted() const { return (sortFlags & kSortAscending) != 0; }
    bool IsDescending() const { return IsSorted() && (sortFlags & kSortDescending) != 0; }
};

// The "$ViewFormat" item (type 5): a 10-byte header, one 32-byte record per
// column, the columns' item names, titles and compiled formulas, and a 38-byte
// trailer, little-endian throughout. Decode checks every length and marker, so
// damaged bytes give a status and never a read past the value.
class QzViewFormat {
public:
    static constexpr std::size_t kHeaderSize = 10;
    static constexpr std::size_t kRecordSize = 32;
    static constexpr std::size_t kTrailerSize = 38;
    static constexpr WORD kRecordMark = 0x4356;

    std::vector<QzViewColumn> columns;

    // 0, or QZ_ERR_STORAGE (with a detail) for bytes that are not a view format.
    static QzStatus Decode(const BYTE* data, std::size_t length, QzViewFormat& format);
    // The bytes as the view builder writes them. QZ_ERR_INVALID_ARG when a
    // text or formula does not fit its 16-bit length.
    QzStatus Encode(std::string& bytes) const;
};

// The "$Collation" item (type 2): a 6-byte header (total length, column
// count, 0, 0x44), one 7-byte descriptor per column (0 ascending or 1, 0x66,
// 0, name offset, name length) and the names without separators.
class QzViewCollation {
public:
    struct Column {
        BYTE flags = 0; // 0 ascending, 1 any other
        std::string name;
    };
    static constexpr std::size_t kHeaderSize = 6;
    static constexpr std::size_t kDescriptorSize = 7;

    std::vector<Column> columns;

    static QzStatus Decode(const BYTE* data, std::size_t length, QzViewCollation& collation);
    QzStatus Encode(std::string& bytes) const;
    // The collation that matches a view format's columns.
    static QzViewCollation FromFormat(const QzViewFormat& format);
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CachedPlace.h"
#include "OdbcTypes.h"
#include "WinTypes.h"

// One item of a packed item list, where it lies in the row.
struct RawItem {
    std::string_view name;
    WORD type = 0;
    DWORD flags = 0;
    const BYTE* value = nullptr;
    std::size_t length = 0;
};

// Walks a notes row's packed item list in place (DWORD count, then per item
// WORD name length, WORD type, DWORD flags, DWORD value length, name, value).
class RawItems {
public:
    RawItems(const BYTE* data, std::size_t length);
    // False at the end of the list, or where it is damaged (Damaged()).
    bool Next(RawItem& item);
    bool Damaged() const { return m_damaged; }

private:
    const BYTE* m_data;
    std::size_t m_length;
    std::size_t m_at = 4;
    std::uint32_t m_left = 0;
    bool m_damaged = false;
};

// The host's buffers of one row of the six columns, as a host binds them:
// texts with their terminating zero, a double, a time stamp; the indicator
// is the length or SQL_NULL_DATA.
struct HostRow {
    static constexpr std::size_t kText = 256;
    struct Text {
        char data[kText] = {};
        std::int32_t indicator = 0;
    };
    Text key;
    Text title;
    double amount = 0;
    std::int32_t amountIndicator = 0;
    TIMESTAMP_STRUCT when{};
    std::int32_t whenIndicator = 0;
    Text owner;
    Text notes;
};

// Reads a cached place's SQLite file directly, as fast as a reader of its
// own layout can: rows stepped, items read where they lie.
class RawPageReader {
public:
    explicit RawPageReader(const CachedPlace& place);

    // Every page of the form (as the index folder selects them) with its key
    // and five fields decoded into host buffers. Pages read; `nulls` counts
    // the NULL values served.
    long ReadPages(std::size_t& nulls) const;
    // The storage's ceiling: the same rows stepped and their bytes touched,
    // nothing decoded. Rows stepped.
    long StepRows() const;
    // Every live note in id order as the client's scan reads it, each item
    // decoded in place (texts as views, numbers, time-dates). Notes read;
    // `values` counts the values decoded.
    long DecodeAllItems(std::size_t& values) const;

private:
    const CachedPlace& m_place;
};

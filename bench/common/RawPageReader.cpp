/*
 * Reads note rows straight from a place's SQLite file, as a yardstick for slower ways to the same
 * data. Query owns a connection and its statement, and RawItems walks the packed item blob of the
 * current row, handing out views into it. ReadPages keeps the wanted items of that walk, applies
 * the form selection and decodes into one reused HostRow. StepRows runs the same statement without
 * decoding, while DecodeAllItems goes through the items of a wider choice of notes. The views lie
 * in SQLite's memory, so they must be used before the next Step.
 */
#include "RawPageReader.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>

#include "QzItemCodec.h"
#include "QzTimeDate.h"

namespace {

// Builds the number byte by byte, lowest first, so the address needs no alignment and the host's
// byte order doesn't matter: the bytes 34 12 (hex) give 0x1234. `bytes` may be at most 4, the
// width of the result.
std::uint32_t Load(const BYTE* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

// One statement over a read-only connection, both closed at the end.
class Query {
public:
    Query(const std::string& file, const char* sql) {
        // The statement is prepared only after the open succeeded. SQLite normally leaves a handle
        // even after a failed open, and sqlite3_errmsg takes its text from it.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            BenchDie("raw SQLite cannot read " + file + ": " + sqlite3_errmsg(m_db));
        }
    }
    ~Query() {
        // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still
        // open, and the connection would leak.
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    // A copy would finalize and close the same handles a second time.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Step() { return sqlite3_step(m_statement) == SQLITE_ROW; }
    // The memory is SQLite's and holds until the next Step or the end of the Query. A zero-length
    // blob comes back as null.
    const BYTE* Blob(int column) const {
        return static_cast<const BYTE*>(sqlite3_column_blob(m_statement, column));
    }
    std::size_t Bytes(int column) const {
        return static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// ReadPages and StepRows share this text so that both step the same rows. They rely on unid being
// column 0 and items column 1.
constexpr const char* kPageRows = "SELECT unid, items FROM notes WHERE class = 1 AND deleted = 0";

// The items the index folder's selection and the five columns read.
enum Wanted { kType, kForm, kTitle, kAmount, kWhen, kOwner, kNotes, kWantedCount };
// Must keep the order of Wanted: WantedIndex returns a position in this table, which ReadPages
// then looks up by the enum's values.
constexpr std::string_view kWantedNames[kWantedCount] = {"h_Type", "h_Form",  "h_Name", "c_Amount",
                                                         "c_When", "c_Owner", "c_Notes"};

int WantedIndex(std::string_view name) {
    for (int i = 0; i < kWantedCount; ++i) {
        const std::string_view wanted = kWantedNames[i];
        // Without the size test a mere prefix would match, as "h_T" for "h_Type". The length also
        // bounds the comparison, since names in the row have no terminating zero.
        if (wanted.size() == name.size() &&
            strncasecmp(wanted.data(), name.data(), name.size()) == 0) {
            return i;
        }
    }
    return -1;
}

// The first text of a text item, in place; false for another type.
bool FirstText(const RawItem& item, std::string_view& text) {
    if (item.type == QZ_TYPE_TEXT) {
        text = std::string_view(reinterpret_cast<const char*>(item.value), item.length);
        return true;
    }
    if (item.type != QZ_TYPE_TEXT_LIST || item.length < 2) {
        return false;
    }
    const std::size_t count = Load(item.value, 2);
    // An empty list still counts as text, so PutText serves it with length 0 and not as NULL.
    if (count == 0) {
        text = {};
        return true;
    }
    const std::size_t first = Load(item.value + 2, 2);
    // The texts follow the count and one WORD length per text: with two texts the table ends at 2
    // + 2 * 2 = 6, where the first text begins.
    const std::size_t at = 2 + 2 * count;
    if (at + first > item.length) {
        return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(item.value + at), first);
    return true;
}

// The value is compared with exact case, unlike the item names. A missing item or one of another
// type is simply no match.
bool IsText(const RawItem* item, std::string_view expected) {
    std::string_view text;
    return item != nullptr && FirstText(*item, text) && text == expected;
}

void PutText(const RawItem* item, HostRow::Text& out) {
    std::string_view text;
    if (item == nullptr || !FirstText(*item, text)) {
        out.indicator = SQL_NULL_DATA;
        return;
    }
    // Leaves room for the zero: a text of 300 bytes is cut to 255, the zero goes to data[255] and
    // the indicator says 255, the length served.
    const std::size_t length = std::min(text.size(), HostRow::kText - 1);
    std::memcpy(out.data, text.data(), length);
    out.data[length] = '\0';
    out.indicator = static_cast<std::int32_t>(length);
}

void PutNumber(const RawItem* item, double& out, std::int32_t& indicator) {
    // A list starts with a WORD count, so its first number lies at offset 2 and the item needs 10
    // bytes. An empty list is shorter than that and becomes NULL.
    const std::size_t skip = item != nullptr && item->type == QZ_TYPE_NUMBER_LIST ? 2 : 0;
    if (item == nullptr || (item->type != QZ_TYPE_NUMBER && skip == 0) || item->length < skip + 8) {
        // `out` keeps what the previous page left there, because ReadPages reuses its row; the
        // indicator alone tells that there is no value.
        indicator = SQL_NULL_DATA;
        return;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(Load(item->value + skip, 4)) |
                               static_cast<std::uint64_t>(Load(item->value + skip + 4, 4)) << 32;
    std::memcpy(&out, &bits, sizeof out);
    indicator = sizeof out;
}

// A stored time-date as the host's local time stamp: with both parts the
// day and time are UTC and the zone says the writer's offset.
void PutTime(const RawItem* item, TIMESTAMP_STRUCT& out, std::int32_t& indicator) {
    const std::size_t skip = item != nullptr && item->type == QZ_TYPE_TIME_LIST ? 2 : 0;
    if (item == nullptr || (item->type != QZ_TYPE_TIME && skip == 0) ||
        item->length < skip + QzTimeDate::kSize) {
        indicator = SQL_NULL_DATA;
        return;
    }
    const BYTE* at = item->value + skip;
    std::int32_t day = static_cast<std::int32_t>(Load(at, 4));
    std::int32_t hundredths = static_cast<std::int32_t>(Load(at + 4, 4));
    const auto zone = static_cast<std::int16_t>(Load(at + 8, 2));
    if (day == QzTimeDate::kNoDate && hundredths == QzTimeDate::kNoTime) {
        indicator = SQL_NULL_DATA;
        return;
    }
    // The zone is applied only when both parts exist; a lone date or a lone time is served as
    // stored.
    if (day != QzTimeDate::kNoDate && hundredths != QzTimeDate::kNoTime) {
        // Zone minutes become hundredths (6000 each) and may carry into another day: 23:00 is
        // 8280000, a zone of 120 adds 720000, and 9000000 is 01:00 on the next day. The sum needs
        // 64 bits, as a day count times the hundredths of a day soon outgrows 32.
        std::int64_t local = static_cast<std::int64_t>(day) * kHundredthsPerDay + hundredths +
                             static_cast<std::int64_t>(zone) * 6000;
        day = static_cast<std::int32_t>(local / kHundredthsPerDay);
        hundredths = static_cast<std::int32_t>(local % kHundredthsPerDay);
    }
    // The date served with a value that has a time but no day.
    int year = 1980;
    int month = 1;
    int date = 1;
    if (day != QzTimeDate::kNoDate) {
        QzCivilFromDays(day, year, month, date);
    }
    const std::int32_t time = hundredths == QzTimeDate::kNoTime ? 0 : hundredths;
    out.year = static_cast<odbc::SQLSMALLINT>(year);
    out.month = static_cast<odbc::SQLUSMALLINT>(month);
    out.day = static_cast<odbc::SQLUSMALLINT>(date);
    // 4530512 hundredths split into 12 hours, 35 minutes, 5 seconds and 12 hundredths; the
    // fraction is in billionths of a second, so 12 becomes 120000000.
    out.hour = static_cast<odbc::SQLUSMALLINT>(time / 360000);
    out.minute = static_cast<odbc::SQLUSMALLINT>(time / 6000 % 60);
    out.second = static_cast<odbc::SQLUSMALLINT>(time / 100 % 60);
    out.fraction = static_cast<odbc::SQLUINTEGER>(time % 100) * 10000000u;
    indicator = sizeof out;
}

// The key's text: File[1], File[0], Note[1], Note[0], eight hex digits each.
void PutKey(const BYTE* unid, std::size_t length, HostRow::Text& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (unid == nullptr || length != 16) {
        out.indicator = SQL_NULL_DATA;
        return;
    }
    // Start offsets of the four words in output order. Each is stored lowest byte first, so the
    // inner loop runs backwards: bytes 78 56 34 12 at offset 4 print as "12345678" at the front of
    // the key.
    static constexpr int kWordAt[4] = {4, 0, 12, 8};
    char* to = out.data;
    for (const int word : kWordAt) {
        for (int byte = 3; byte >= 0; --byte) {
            const BYTE value = unid[word + byte];
            *to++ = kDigits[value >> 4];
            *to++ = kDigits[value & 15];
        }
    }
    *to = '\0';
    out.indicator = 32;
}

} // namespace

RawItems::RawItems(const BYTE* data, std::size_t length)
    : m_data(data)
    , m_length(length) {
    // No bytes at all is a valid empty list, whereas one to three bytes cannot hold the count and
    // are damage.
    if (length == 0) {
        return;
    }
    if (data == nullptr || length < 4) {
        m_damaged = true;
        return;
    }
    m_left = Load(data, 4);
}

bool RawItems::Next(RawItem& item) {
    constexpr std::size_t kHeader = 12;
    if (m_left == 0 || m_damaged) {
        // Bytes left over after the last item are damage too, so Damaged() is conclusive only once
        // Next has returned false. An empty list is exempt, because m_at starts at 4 even then.
        m_damaged = m_damaged || (m_length != 0 && m_at != m_length);
        return false;
    }
    if (m_length - m_at < kHeader) {
        m_damaged = true;
        return false;
    }
    const BYTE* header = m_data + m_at;
    const std::size_t nameLength = Load(header, 2);
    const std::size_t valueLength = Load(header + 8, 4);
    m_at += kHeader;
    // Subtracting from what is left avoids an overflowing sum, and testing the name first keeps
    // the second subtraction from wrapping. With 20 bytes left and a name of 6, a value of 14
    // passes and one of 15 is damage.
    if (nameLength > m_length - m_at || valueLength > m_length - m_at - nameLength) {
        m_damaged = true;
        return false;
    }
    item.name = std::string_view(reinterpret_cast<const char*>(m_data + m_at), nameLength);
    item.type = static_cast<WORD>(Load(header + 2, 2));
    item.flags = Load(header + 4, 4);
    item.value = m_data + m_at + nameLength;
    item.length = valueLength;
    m_at += nameLength + valueLength;
    --m_left;
    return true;
}

// Keeps a reference, so the place must outlive the reader.
RawPageReader::RawPageReader(const CachedPlace& place)
    : m_place(place) {}

long RawPageReader::ReadPages(std::size_t& nulls) const {
    Query query(m_place.File(), kPageRows);
    HostRow row;
    long rows = 0;
    nulls = 0;
    while (query.Step()) {
        RawItems items(query.Blob(1), query.Bytes(1));
        RawItem found[kWantedCount];
        const RawItem* at[kWantedCount] = {};
        RawItem item;
        while (items.Next(item)) {
            const int wanted = WantedIndex(item.name);
            // The first item of a name wins. It is copied into `found` because `item` is
            // overwritten by the next pass; its views still point into the row.
            if (wanted >= 0 && at[wanted] == nullptr) {
                found[wanted] = item;
                at[wanted] = &found[wanted];
            }
        }
        if (items.Damaged()) {
            BenchDie("a note's items are damaged in " + m_place.File());
        }
        // The index folder's selection: pages (type "0") of the form.
        if (!IsText(at[kType], "0") || !IsText(at[kForm], m_place.FormSystemName())) {
            // Type and form are stored inside the item blob, so this selection cannot be left to
            // the SQL. Skipped notes count neither as rows nor towards `nulls`.
            continue;
        }
        PutKey(query.Blob(0), query.Bytes(0), row.key);
        PutText(at[kTitle], row.title);
        PutNumber(at[kAmount], row.amount, row.amountIndicator);
        PutTime(at[kWhen], row.when, row.whenIndicator);
        PutText(at[kOwner], row.owner);
        PutText(at[kNotes], row.notes);
        // Keeps the compiler from dropping the decoding whose results nobody reads.
        benchmark::DoNotOptimize(row);
        for (const std::int32_t indicator :
             {row.key.indicator, row.title.indicator, row.amountIndicator, row.whenIndicator,
              row.owner.indicator, row.notes.indicator}) {
            nulls += indicator == SQL_NULL_DATA ? 1 : 0;
        }
        ++rows;
    }
    return rows;
}

long RawPageReader::StepRows() const {
    Query query(m_place.File(), kPageRows);
    long rows = 0;
    while (query.Step()) {
        const BYTE* key = query.Blob(0);
        const BYTE* items = query.Blob(1);
        const std::size_t length = query.Bytes(1);
        // Rows without a key or items are not counted, and the length test also keeps length - 1
        // below from wrapping.
        if (key == nullptr || items == nullptr || length == 0) {
            continue;
        }
        benchmark::DoNotOptimize(key[0]);
        benchmark::DoNotOptimize(items[length - 1]);
        ++rows;
    }
    return rows;
}

long RawPageReader::DecodeAllItems(std::size_t& values) const {
    Query query(m_place.File(),
                "SELECT note_id, unid, class, created, modified, author, deleted, items FROM notes "
                "WHERE deleted=0 AND (class & 65535) != 0 ORDER BY note_id");
    long notes = 0;
    values = 0;
    QzTimeDate created;
    QzTimeDate modified;
    while (query.Step()) {
        // Columns are addressed by their position in the SELECT above: 1 is unid, 3 and 4 the two
        // time-dates, 5 the author, 7 the items.
        if (query.Bytes(1) != 16 ||
            !QzTimeDate::FromBytes(query.Blob(3), query.Bytes(3), created) ||
            !QzTimeDate::FromBytes(query.Blob(4), query.Bytes(4), modified)) {
            BenchDie("a note's header is damaged in " + m_place.File());
        }
        benchmark::DoNotOptimize(query.Blob(5));
        RawItems items(query.Blob(7), query.Bytes(7));
        RawItem item;
        while (items.Next(item)) {
            if (item.type == QZ_TYPE_TEXT) {
                const std::string_view text(reinterpret_cast<const char*>(item.value), item.length);
                benchmark::DoNotOptimize(text);
                ++values;
            } else if (item.type == QZ_TYPE_TEXT_LIST && item.length >= 2) {
                const std::size_t count = Load(item.value, 2);
                std::size_t at = 2 + 2 * count;
                // On the first pass the bound on `at` also proves that the length table fits in
                // the item. Later it keeps item.length - at from wrapping, and a text that runs
                // past the end is clipped.
                for (std::size_t i = 0; i < count && at <= item.length; ++i) {
                    const std::size_t length = Load(item.value + 2 + 2 * i, 2);
                    const std::string_view text(reinterpret_cast<const char*>(item.value + at),
                                                std::min(length, item.length - at));
                    benchmark::DoNotOptimize(text);
                    at += length;
                }
                values += count;
            } else if (item.type == QZ_TYPE_NUMBER || item.type == QZ_TYPE_NUMBER_LIST) {
                const std::size_t skip = item.type == QZ_TYPE_NUMBER ? 0 : 2;
                // The item's length sets how many numbers are read, not the stored count: a list
                // of 18 bytes gives two, at offsets 2 and 10. The time-dates below are walked the
                // same way.
                for (std::size_t at = skip; at + 8 <= item.length; at += 8) {
                    double number = 0;
                    std::memcpy(&number, item.value + at, sizeof number);
                    benchmark::DoNotOptimize(number);
                    ++values;
                }
            } else if (item.type == QZ_TYPE_TIME || item.type == QZ_TYPE_TIME_LIST) {
                const std::size_t skip = item.type == QZ_TYPE_TIME ? 0 : 2;
                QzTimeDate time;
                for (std::size_t at = skip; at + QzTimeDate::kSize <= item.length;
                     at += QzTimeDate::kSize) {
                    QzTimeDate::FromBytes(item.value + at, QzTimeDate::kSize, time);
                    benchmark::DoNotOptimize(time);
                    ++values;
                }
            } else {
                values += item.length > 0 ? 1 : 0; // kept as bytes
            }
        }
        if (items.Damaged()) {
            BenchDie("a note's items are damaged in " + m_place.File());
        }
        ++notes;
    }
    return notes;
}

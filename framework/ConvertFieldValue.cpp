/*
 * Converts one column value from one ODBC C type to another in the caller's buffer and reports a
 * result code with an explaining text. ConvertFieldValue wraps Convert, which classifies both
 * types, settles nulls, unusable buffers and plain copies, then reads the source into a Value and
 * passes that to the writer for the target kind. Writers look at the form of the Value, not at the
 * source type, so text that was parsed and a native value take the same path. Text in a Value is a
 * view of the caller's source, which must stay valid until the writer is done. No state is kept
 * between calls.
 */
#include "ConvertFieldValue.h"

#include "DateTimeText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// The families the converter tells apart; integer widths and ranges are kept in CType. None marks
// a type code that Convert refuses.
enum class Kind { Char, Binary, Signed, Unsigned, Double, Float, Date, Time, Timestamp, None };

struct CType {
    Kind kind;
    size_t size; // bytes of a fixed-size type; 0 for text and binary
    // The minimum is signed and the maximum unsigned, so that one pair can hold both INT64_MIN and
    // UINT64_MAX.
    int64_t min; // range of the integer types
    uint64_t max;
};

// Accepts several codes for one layout, among them some SQL type codes such as SQL_VARCHAR next to
// SQL_C_CHAR. A new type needs its size and range here, since the buffer and range checks take
// them from this table.
CType Classify(short cType) {
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return {Kind::Char, 0, 0, 0};
    case SQL_C_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return {Kind::Binary, 0, 0, 0};
    case SQL_C_DOUBLE:
    case SQL_FLOAT:
        return {Kind::Double, sizeof(double), 0, 0};
    case SQL_C_FLOAT:
        return {Kind::Float, sizeof(float), 0, 0};
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return {Kind::Signed, 2, INT16_MIN, INT16_MAX};
    case SQL_C_USHORT:
        return {Kind::Unsigned, 2, 0, UINT16_MAX};
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return {Kind::Signed, 4, INT32_MIN, INT32_MAX};
    case SQL_C_ULONG:
        return {Kind::Unsigned, 4, 0, UINT32_MAX};
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return {Kind::Signed, 1, INT8_MIN, INT8_MAX};
    case SQL_C_UTINYINT:
        return {Kind::Unsigned, 1, 0, UINT8_MAX};
    // Takes one byte like the other tiny types, but the maximum of 1 makes WriteInteger refuse a
    // 2.
    case SQL_C_BIT:
        return {Kind::Unsigned, 1, 0, 1};
    case SQL_C_SBIGINT:
    case SQL_BIGINT:
        return {Kind::Signed, 8, INT64_MIN, static_cast<uint64_t>(INT64_MAX)};
    case SQL_C_UBIGINT:
        return {Kind::Unsigned, 8, 0, UINT64_MAX};
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return {Kind::Date, sizeof(DATE_STRUCT), 0, 0};
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return {Kind::Time, sizeof(TIME_STRUCT), 0, 0};
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return {Kind::Timestamp, sizeof(TIMESTAMP_STRUCT), 0, 0};
    default:
        return {Kind::None, 0, 0, 0};
    }
}

// The source, read into one of these forms.
struct Value {
    // Tells which of the members below holds the value. The number and date parsers change it when
    // they turn text into a value.
    enum { Text, Bytes, Signed, Unsigned, Real, Date, Time, Timestamp } form;
    // Does not own its bytes.
    std::string_view bytes;   // Text, Bytes
    int64_t whole = 0;        // Signed
    uint64_t natural = 0;     // Unsigned
    double real = 0;          // Real
    bool single = false;      // Real read from a float: printed with float precision
    TIMESTAMP_STRUCT stamp{}; // Date (time 0), Time (date 0), Timestamp
};

struct Outcome {
    long result;
    std::string text;
};

Outcome Ok() {
    return {VX_CONVERT_OK, {}};
}

// Also used for truncated and null values, where the target has been written and the code is more
// of a notice than a failure.
Outcome Fail(long result, std::string text) {
    return {result, std::move(text)};
}

// A date skips the clock check and a time skips the calendar check, because a time carries zeros
// for year, month and day. The fraction counts nanoseconds, so 999999999 is the largest one below
// a full second.
bool IsValidStamp(const TIMESTAMP_STRUCT& stamp, Kind kind) {
    if (kind != Kind::Time && !IsValidCalendarDate(stamp.year, stamp.month, stamp.day)) {
        return false;
    }
    if (kind != Kind::Date && !IsValidClockTime(stamp.hour, stamp.minute, stamp.second)) {
        return false;
    }
    return stamp.fraction <= 999999999;
}

std::string Shown(std::string_view text) {
    constexpr size_t kLimit = 40;
    std::string shown;
    for (unsigned char ch : text.substr(0, kLimit)) {
        shown += (ch >= 0x20 && ch < 0x7f) ? static_cast<char>(ch) : '?';
    }
    return "'" + shown + (text.size() > kLimit ? "...'" : "'");
}

// Returns a view into the same memory. For "  12 " the first kept position is 2 and the last is 3,
// which gives "12". A text of blanks alone gives an empty view, and the parsers then refuse it.
std::string_view TrimBlanks(std::string_view text) {
    const char* blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// ---- reading the source ----------------------------------------------------

// Column buffers need not be aligned for their type.
template <typename T>
T Load(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// Fills `value` from the caller's bytes. Text and binary take their length from `sourceLength`;
// the other types have a fixed size and use it just to check that enough bytes are there. `cType`
// serves the error texts.
Outcome ReadSource(const void* source, CType type, short cType, long sourceLength, Value& value) {
    if (type.kind == Kind::Char || type.kind == Kind::Binary) {
        size_t length = 0;
        const char* bytes = static_cast<const char*>(source);
        // SQL_NTS works for text alone. Binary data may contain zero bytes, so it needs a real
        // length and is refused here without one.
        if (sourceLength == SQL_NTS && type.kind == Kind::Char) {
            length = std::strlen(bytes);
        } else if (sourceLength >= 0) {
            length = static_cast<size_t>(sourceLength);
            if (type.kind == Kind::Char) {
                // A length taken from a buffer size may reach past the text.
                const void* nul = std::memchr(bytes, 0, length);
                // A source "abc" in a buffer of 20 bytes, passed with length 20, is read as 3
                // bytes.
                if (nul != nullptr) {
                    length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
                }
            }
        } else {
            return Fail(VX_CONVERT_BAD_ARGUMENT,
                        "source length " + std::to_string(sourceLength) + " is not valid");
        }
        value.form = type.kind == Kind::Char ? Value::Text : Value::Bytes;
        value.bytes = std::string_view(bytes, length);
        return Ok();
    }
    // A longer length is accepted and the extra bytes are ignored. A 4-byte integer passed with
    // length 2 is refused, since reading it would run past the source.
    if (sourceLength >= 0 && static_cast<size_t>(sourceLength) < type.size) {
        return Fail(VX_CONVERT_BAD_ARGUMENT, "source of C type " + std::to_string(cType) +
                                                 " holds " + std::to_string(sourceLength) +
                                                 " bytes, " + std::to_string(type.size) +
                                                 " needed");
    }
    // For a fixed-size type SQL_NTS means that no length was given. SQL_NULL_DATA does not get
    // this far, because Convert handles it first.
    if (sourceLength < 0 && sourceLength != SQL_NTS) {
        return Fail(VX_CONVERT_BAD_ARGUMENT,
                    "source length " + std::to_string(sourceLength) + " is not valid");
    }
    switch (type.kind) {
    // The integer cases return at once. The checks after the switch treat every form but Real as a
    // date or time, and an integer must not reach them.
    case Kind::Signed:
        value.form = Value::Signed;
        value.whole = type.size == 1   ? Load<int8_t>(source)
                      : type.size == 2 ? Load<int16_t>(source)
                      : type.size == 4 ? Load<int32_t>(source)
                                       : Load<int64_t>(source);
        return Ok();
    case Kind::Unsigned:
        value.form = Value::Unsigned;
        value.natural = type.size == 1   ? Load<uint8_t>(source)
                        : type.size == 2 ? Load<uint16_t>(source)
                        : type.size == 4 ? Load<uint32_t>(source)
                                         : Load<uint64_t>(source);
        return Ok();
    case Kind::Double:
        value.form = Value::Real;
        std::memcpy(&value.real, source, sizeof(double));
        break;
    case Kind::Float:
        value.form = Value::Real;
        // Widening to double is exact, but 0.1f would then print as 0.10000000149011612. The flag
        // lets FormatReal go back to float and print 0.1.
        value.real = Load<float>(source);
        value.single = true;
        break;
    // The time members keep the zeros that Value starts with, so a date converts to a timestamp at
    // midnight.
    case Kind::Date: {
        DATE_STRUCT date = Load<DATE_STRUCT>(source);
        value.form = Value::Date;
        value.stamp.year = date.year;
        value.stamp.month = date.month;
        value.stamp.day = date.day;
        break;
    }
    case Kind::Time: {
        TIME_STRUCT time = Load<TIME_STRUCT>(source);
        value.form = Value::Time;
        value.stamp.hour = time.hour;
        value.stamp.minute = time.minute;
        value.stamp.second = time.second;
        break;
    }
    case Kind::Timestamp:
        value.form = Value::Timestamp;
        std::memcpy(&value.stamp, source, sizeof value.stamp);
        break;
    default:
        return Fail(VX_CONVERT_INCOMPATIBLE,
                    "C type " + std::to_string(cType) + " is not supported");
    }
    // NaN and infinity stop here, so the writers can truncate and compare a number without
    // checking for them.
    if (value.form == Value::Real && !std::isfinite(value.real)) {
        return Fail(VX_CONVERT_INVALID_VALUE, "the number is not finite");
    }
    if (value.form != Value::Real && !IsValidStamp(value.stamp, type.kind)) {
        return Fail(VX_CONVERT_INVALID_VALUE, "the date or time holds parts out of range");
    }
    return Ok();
}

// ---- text forms ----------------------------------------------------------------

std::string FormatDate(const TIMESTAMP_STRUCT& s) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", s.year, unsigned{s.month}, unsigned{s.day});
    return text;
}

std::string FormatTime(const TIMESTAMP_STRUCT& s) {
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{s.hour}, unsigned{s.minute},
                  unsigned{s.second});
    return text;
}

std::string FormatStamp(const TIMESTAMP_STRUCT& s) {
    char fraction[16];
    // Nanoseconds are divided down to milliseconds without rounding: 123999999 gives ".123", and
    // 999999999 gives ".999" with no carry into the seconds. A zero fraction still prints as
    // ".000".
    std::snprintf(fraction, sizeof fraction, ".%03u", unsigned(s.fraction / 1000000));
    return FormatDate(s) + " " + FormatTime(s) + fraction;
}

// std::to_chars gives the shortest text that reads back as the same number, with a point as the
// decimal sign whatever the locale. It writes no NUL, so the string is built from the end pointer
// it returns.
std::string FormatReal(double real, bool single) {
    char text[64];
    std::to_chars_result r = single ? std::to_chars(text, text + sizeof text, float(real))
                                    : std::to_chars(text, text + sizeof text, real);
    return std::string(text, r.ptr);
}

// Reads "YYYY-MM-DD hh:mm:ss[.f]", "YYYY-MM-DD" or "hh:mm:ss" into `value`.
bool ParseDateTimeText(std::string_view text, Value& value) {
    if (ReadDateTimeText(text, VXDateTimeForm::Timestamp, value.stamp)) {
        value.form = Value::Timestamp;
    } else if (ReadDateTimeText(text, VXDateTimeForm::Date, value.stamp)) {
        value.form = Value::Date;
    } else if (ReadDateTimeText(text, VXDateTimeForm::Time, value.stamp)) {
        value.form = Value::Time;
    } else {
        return false;
    }
    return true;
}

// Reads a number text into `value` (Signed, Unsigned or Real).
Outcome ParseNumberText(std::string_view text, Value& value) {
    std::string_view digits = text;
    // std::from_chars does not accept a leading plus, so it is taken off here. It stays on in
    // "+-5", "++5" and a lone "+", which makes them fail as they should.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+') {
        digits.remove_prefix(1);
    }
    const char* end = digits.data() + digits.size();
    if (!digits.empty() && digits[0] != '-') {
        uint64_t natural = 0;
        std::from_chars_result r = std::from_chars(digits.data(), end, natural);
        // The whole text has to be used up. For "12.5" the integer parser stops at the point, and
        // the text goes on to the double parser below.
        if (r.ec == std::errc() && r.ptr == end) {
            value.form = Value::Unsigned;
            value.natural = natural;
            return Ok();
        }
    } else {
        int64_t whole = 0;
        std::from_chars_result r = std::from_chars(digits.data(), end, whole);
        if (r.ec == std::errc() && r.ptr == end) {
            value.form = Value::Signed;
            value.whole = whole;
            return Ok();
        }
    }
    double real = 0;
    std::from_chars_result r =
        std::from_chars(digits.data(), end, real, std::chars_format::general);
    // Looks at the end pointer before the range, so "1e999x" is reported as not a number and
    // "1e999" as out of range. An empty text is caught here too.
    if (r.ptr != end || digits.empty()) {
        return Fail(VX_CONVERT_INVALID_VALUE, "text " + Shown(text) + " is not a number");
    }
    if (r.ec == std::errc::result_out_of_range) {
        return Fail(VX_CONVERT_OUT_OF_RANGE, "number " + Shown(text) + " is out of range");
    }
    // std::from_chars reads "inf" and "nan" without an error, so they have to be refused by value.
    if (r.ec != std::errc() || !std::isfinite(real)) {
        return Fail(VX_CONVERT_INVALID_VALUE, "text " + Shown(text) + " is not a number");
    }
    value.form = Value::Real;
    value.real = real;
    return Ok();
}

// ---- writing the target --------------------------------------------------------

struct Target {
    void* data;
    long length;
    long* indicator;
    short cType;
};

void SetIndicator(const Target& target, long value) {
    if (target.indicator != nullptr) {
        *target.indicator = value;
    }
}

Outcome WriteText(const Value& value, const Target& target) {
    // Holds the characters that `text` views for every form but Text, so it has to live until the
    // copy is done.
    std::string formatted;
    std::string_view text;
    switch (value.form) {
    case Value::Text:
        text = value.bytes;
        break;
    case Value::Bytes:
        return Fail(VX_CONVERT_INCOMPATIBLE, "binary data cannot be converted to text");
    case Value::Signed:
        formatted = std::to_string(value.whole);
        break;
    case Value::Unsigned:
        formatted = std::to_string(value.natural);
        break;
    case Value::Real:
        formatted = FormatReal(value.real, value.single);
        break;
    case Value::Date:
        formatted = FormatDate(value.stamp);
        break;
    case Value::Time:
        formatted = FormatTime(value.stamp);
        break;
    case Value::Timestamp:
        formatted = FormatStamp(value.stamp);
        break;
    }
    if (value.form != Value::Text) {
        text = formatted;
    }
    char* out = static_cast<char*>(target.data);
    // One byte is kept for the NUL. Convert has already refused a text target of length 0, which
    // would wrap round to a huge size here.
    size_t room = static_cast<size_t>(target.length) - 1;
    if (text.size() <= room) {
        // A move instead of a copy, because the source text may lie in the target buffer when a
        // value is converted in place.
        std::memmove(out, text.data(), text.size());
        out[text.size()] = '\0';
        SetIndicator(target, static_cast<long>(text.size()));
        return Ok();
    }
    if (value.form != Value::Text) {
        // A cut number or date would read as another value.
        out[0] = '\0';
        return Fail(VX_CONVERT_BUFFER_TOO_SMALL,
                    "the text " + Shown(text) + " needs " + std::to_string(text.size() + 1) +
                        " bytes, the target holds " + std::to_string(target.length));
    }
    // Plain text may be cut. "abcdef" into 4 bytes leaves "abc" with its NUL, and the indicator
    // says 3, the bytes written and not the full length.
    std::memmove(out, text.data(), room);
    out[room] = '\0';
    SetIndicator(target, static_cast<long>(room));
    return Fail(VX_CONVERT_TRUNCATED, "text of " + std::to_string(text.size()) +
                                          " bytes truncated to " + std::to_string(room));
}

// Copies the bytes as they are and adds no NUL, so the indicator is the way to tell how many are
// valid. A target of 0 bytes is allowed and gives a truncation for any source that is not empty.
Outcome WriteBinary(const Value& value, const Target& target) {
    if (value.form != Value::Text && value.form != Value::Bytes) {
        return Fail(VX_CONVERT_INCOMPATIBLE, "only text and binary data convert to binary");
    }
    size_t room = static_cast<size_t>(target.length);
    size_t count = value.bytes.size() < room ? value.bytes.size() : room;
    std::memmove(target.data, value.bytes.data(), count);
    SetIndicator(target, static_cast<long>(count));
    if (count < value.bytes.size()) {
        return Fail(VX_CONVERT_TRUNCATED, std::to_string(value.bytes.size()) +
                                              " bytes truncated to " + std::to_string(count));
    }
    return Ok();
}

// Keeps the low `size` bytes of the number. WriteInteger has checked the range before, so the bits
// cut off are just sign or zero bits. Copying by bytes allows a target that is not aligned.
void StoreInteger(void* out, size_t size, uint64_t bits) {
    // Little- and big-endian alike: narrow through the fixed-width type.
    if (size == 1) {
        uint8_t v = static_cast<uint8_t>(bits);
        std::memcpy(out, &v, 1);
    } else if (size == 2) {
        uint16_t v = static_cast<uint16_t>(bits);
        std::memcpy(out, &v, 2);
    } else if (size == 4) {
        uint32_t v = static_cast<uint32_t>(bits);
        std::memcpy(out, &v, 4);
    } else {
        std::memcpy(out, &bits, 8);
    }
}

// Splits the number into sign and magnitude, so that signed, unsigned and real sources share one
// range check. `value` is a copy, because parsing a text replaces its form.
Outcome WriteInteger(Value value, CType type, const Target& target) {
    if (value.form == Value::Text) {
        Outcome parsed = ParseNumberText(TrimBlanks(value.bytes), value);
        if (parsed.result != VX_CONVERT_OK) {
            return parsed;
        }
    }
    bool truncated = false;
    bool negative = false;
    uint64_t magnitude = 0;
    switch (value.form) {
    case Value::Signed:
        negative = value.whole < 0;
        // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 does not
        // fit a signed 64-bit integer.
        magnitude =
            negative ? 0 - static_cast<uint64_t>(value.whole) : static_cast<uint64_t>(value.whole);
        break;
    case Value::Unsigned:
        magnitude = value.natural;
        break;
    case Value::Real: {
        // Cuts toward zero: -12.9 gives magnitude 12 with the sign set, and 0.5 gives 0. Both are
        // marked as truncated.
        double whole = std::trunc(value.real);
        truncated = whole != value.real;
        negative = whole < 0;
        double absolute = std::fabs(whole);
        // 2^64 is the first double past every 64-bit magnitude.
        if (absolute >= 18446744073709551616.0) {
            return Fail(VX_CONVERT_OUT_OF_RANGE, "number " + FormatReal(value.real, false) +
                                                     " does not fit C type " +
                                                     std::to_string(target.cType));
        }
        // Casting a double past the range of the target is undefined, so this must stay behind the
        // check above.
        magnitude = static_cast<uint64_t>(absolute);
        negative = negative && magnitude != 0;
        break;
    }
    default:
        return Fail(VX_CONVERT_INCOMPATIBLE, "a date or time does not convert to a number");
    }
    // The magnitude of the lowest value. For a signed byte this is 128, so -128 passes and -129 is
    // refused, while positive numbers are held to 127. For an unsigned target it is 0, which no
    // negative number meets.
    uint64_t limit =
        negative ? static_cast<uint64_t>(0) - static_cast<uint64_t>(type.min) : type.max;
    if (magnitude > limit || (negative && type.kind == Kind::Unsigned)) {
        std::string shown = (negative ? "-" : "") + std::to_string(magnitude);
        return Fail(VX_CONVERT_OUT_OF_RANGE,
                    "number " + shown + " does not fit C type " + std::to_string(target.cType));
    }
    // Builds the two's complement pattern: for -5 the low byte is 0xFB, which StoreInteger then
    // keeps for a one-byte target.
    uint64_t bits = negative ? 0 - magnitude : magnitude;
    StoreInteger(target.data, type.size, bits);
    SetIndicator(target, static_cast<long>(type.size));
    // The whole part has been stored by now, so 3.7 leaves a 3 in the target together with the
    // truncation result.
    if (truncated) {
        return Fail(VX_CONVERT_TRUNCATED,
                    "fraction of " + FormatReal(value.real, false) + " dropped");
    }
    return Ok();
}

// Stores a number as double or float. An integer past 2^53 may not have an exact double; the
// nearest one is stored and the result is still OK.
Outcome WriteReal(Value value, CType type, const Target& target) {
    if (value.form == Value::Text) {
        Outcome parsed = ParseNumberText(TrimBlanks(value.bytes), value);
        if (parsed.result != VX_CONVERT_OK) {
            return parsed;
        }
    }
    double real = 0;
    switch (value.form) {
    case Value::Signed:
        real = static_cast<double>(value.whole);
        break;
    case Value::Unsigned:
        real = static_cast<double>(value.natural);
        break;
    case Value::Real:
        real = value.real;
        break;
    default:
        return Fail(VX_CONVERT_INCOMPATIBLE, "a date or time does not convert to a number");
    }
    if (type.kind == Kind::Float) {
        // Half a unit past FLT_MAX still rounds down to it.
        constexpr double kFloatLimit = static_cast<double>(FLT_MAX) + 0x1p103;
        // The limit lies halfway between FLT_MAX and 2^128. The halfway value itself would round
        // up to infinity, so it is refused along with everything above it.
        if (std::fabs(real) >= kFloatLimit) {
            return Fail(VX_CONVERT_OUT_OF_RANGE,
                        "number " + FormatReal(real, false) + " does not fit a float");
        }
        float single = static_cast<float>(real);
        std::memcpy(target.data, &single, sizeof single);
    } else {
        std::memcpy(target.data, &real, sizeof real);
    }
    SetIndicator(target, static_cast<long>(type.size));
    return Ok();
}

// Takes the parts the target has from the stamp. What is allowed depends on the form of the value:
// a timestamp goes to every target, a date not to a time, and a time to nothing but a time.
Outcome WriteDateTime(Value value, CType type, const Target& target) {
    if (value.form == Value::Text) {
        std::string_view text = TrimBlanks(value.bytes);
        if (!ParseDateTimeText(text, value)) {
            static const char* const kForms[] = {"YYYY-MM-DD", "hh:mm:ss",
                                                 "YYYY-MM-DD hh:mm:ss[.fff]"};
            // Picks the pattern named in the error text by the type of the target. The text itself
            // may have any of the three forms.
            int form = type.kind == Kind::Date ? 0 : type.kind == Kind::Time ? 1 : 2;
            return Fail(VX_CONVERT_INVALID_VALUE,
                        "text " + Shown(text) + " is not a " + kForms[form] + " value");
        }
    }
    // Read after parsing, so the text "2024-03-07" counts as a date just as a DATE_STRUCT does.
    bool fromDate = value.form == Value::Date;
    bool fromTime = value.form == Value::Time;
    if (!fromDate && !fromTime && value.form != Value::Timestamp) {
        return Fail(VX_CONVERT_INCOMPATIBLE, "a number does not convert to a date or time");
    }
    const TIMESTAMP_STRUCT& s = value.stamp;
    bool truncated = false;
    switch (type.kind) {
    case Kind::Date: {
        if (fromTime) {
            return Fail(VX_CONVERT_INCOMPATIBLE, "a time does not convert to a date");
        }
        // A timestamp of 12:30 on some day stores the day and reports a truncation. At midnight
        // exactly nothing is lost and the result is OK.
        truncated = s.hour != 0 || s.minute != 0 || s.second != 0 || s.fraction != 0;
        DATE_STRUCT date{s.year, s.month, s.day};
        std::memcpy(target.data, &date, sizeof date);
        break;
    }
    case Kind::Time: {
        if (fromDate) {
            return Fail(VX_CONVERT_INCOMPATIBLE, "a date does not convert to a time");
        }
        // Only a lost fraction counts as truncation. A timestamp with a zero fraction converts to
        // its time with result OK, although its date is not kept.
        truncated = s.fraction != 0;
        TIME_STRUCT time{s.hour, s.minute, s.second};
        std::memcpy(target.data, &time, sizeof time);
        break;
    }
    // This is the timestamp target. The stamp of a date has zeros for the time, so it is stored as
    // midnight.
    default:
        if (fromTime) {
            return Fail(VX_CONVERT_INCOMPATIBLE, "a time without a date does not convert to a "
                                                 "timestamp");
        }
        std::memcpy(target.data, &s, sizeof s);
        break;
    }
    SetIndicator(target, static_cast<long>(type.size));
    if (truncated) {
        return Fail(VX_CONVERT_TRUNCATED, "the part the target type lacks was dropped");
    }
    return Ok();
}

// The order of the checks matters. The types and the target buffer come first, then a null value,
// then the source pointer, so that the later steps can rely on all of them.
Outcome Convert(const void* source, short sourceCType, long sourceLength, const Target& target) {
    CType from = Classify(sourceCType);
    CType to = Classify(target.cType);
    if (from.kind == Kind::None) {
        return Fail(VX_CONVERT_INCOMPATIBLE,
                    "source C type " + std::to_string(sourceCType) + " is not supported");
    }
    if (to.kind == Kind::None) {
        return Fail(VX_CONVERT_INCOMPATIBLE,
                    "target C type " + std::to_string(target.cType) + " is not supported");
    }
    if (target.data == nullptr || target.length < 0) {
        return Fail(VX_CONVERT_BAD_ARGUMENT, "no target buffer");
    }
    bool text = to.kind == Kind::Char;
    // Comes before the null branch, which writes one byte into a text target.
    if (text && target.length < 1) {
        return Fail(VX_CONVERT_BUFFER_TOO_SMALL, "the text target has no room for its end");
    }
    // Handled before the source pointer is looked at, because a null value may come without one. A
    // target that is not text keeps its old bytes, so callers have to go by the result or the
    // indicator.
    if (sourceLength == SQL_NULL_DATA) {
        if (text) {
            static_cast<char*>(target.data)[0] = '\0';
        }
        SetIndicator(target, SQL_NULL_DATA);
        return Fail(VX_CONVERT_NULL, "the value is null");
    }
    if (source == nullptr) {
        return Fail(VX_CONVERT_BAD_ARGUMENT, "no source value");
    }
    // Checked once here, so the writers for fixed-size types store without looking at the length.
    // Binary has size 0 and passes with any length.
    if (!text && to.size > static_cast<size_t>(target.length)) {
        return Fail(VX_CONVERT_BUFFER_TOO_SMALL,
                    "C type " + std::to_string(target.cType) + " needs " + std::to_string(to.size) +
                        " bytes, the target holds " + std::to_string(target.length));
    }
    // Text and binary have size 0 and are left out, since they need the length handling of their
    // writers. Different codes can meet here: SQL_C_LONG and SQL_C_SLONG classify alike.
    if (from.kind == to.kind && from.size != 0 && from.size == to.size) {
        // Same fixed-size type: a copy, as a deep copy of a column needs.
        if ((sourceLength >= 0 && static_cast<size_t>(sourceLength) < from.size) ||
            (sourceLength < 0 && sourceLength != SQL_NTS)) {
            return Fail(VX_CONVERT_BAD_ARGUMENT, "source of C type " + std::to_string(sourceCType) +
                                                     " holds " + std::to_string(sourceLength) +
                                                     " bytes");
        }
        // Reads the value just to have it checked; the copy below still takes the bytes from the
        // source.
        if (from.kind == Kind::Date || from.kind == Kind::Time || from.kind == Kind::Timestamp) {
            Value value{};
            Outcome read = ReadSource(source, from, sourceCType, sourceLength, value);
            if (read.result != VX_CONVERT_OK) {
                return read; // a date a copy would pass on as valid
            }
        }
        // Source and target may overlap, even be the same buffer.
        std::memmove(target.data, source, to.size);
        SetIndicator(target, static_cast<long>(to.size));
        return Ok();
    }
    Value value{};
    Outcome read = ReadSource(source, from, sourceCType, sourceLength, value);
    if (read.result != VX_CONVERT_OK) {
        return read;
    }
    switch (to.kind) {
    case Kind::Char:
        return WriteText(value, target);
    case Kind::Binary:
        return WriteBinary(value, target);
    case Kind::Signed:
    case Kind::Unsigned:
        return WriteInteger(value, to, target);
    case Kind::Double:
    case Kind::Float:
        return WriteReal(value, to, target);
    // Date, Time and Timestamp are what is left, as None was refused at the top.
    default:
        return WriteDateTime(value, to, target);
    }
}

} // namespace

// The entry point. It passes the work to Convert, keeps standard exceptions from reaching the
// caller, and fills in the error text when one is asked for.
long ConvertFieldValue(const void* source, short sourceCType, long sourceLength, void* target,
                       short targetCType, long targetLength, long* targetIndicator,
                       CString* errorText) {
    Target out{target, targetLength, targetIndicator, targetCType};
    Outcome outcome = Ok();
    try {
        outcome = Convert(source, sourceCType, sourceLength, out);
        // After a failure a text target is left as an empty string, so a caller that reads it
        // anyway does not see old contents. Truncated text is kept, since its cut part is the
        // result.
        bool text = Classify(targetCType).kind == Kind::Char;
        if (text && outcome.result != VX_CONVERT_OK && outcome.result != VX_CONVERT_TRUNCATED &&
            target != nullptr && targetLength >= 1) {
            static_cast<char*>(target)[0] = '\0';
        }
    } catch (const std::exception& error) {
        // Building the texts can run out of memory, for example. The exception's own message
        // becomes the error text.
        outcome = Fail(VX_CONVERT_BAD_ARGUMENT, error.what());
    }
    // Written on every call, so a success clears the text of an earlier failure.
    if (errorText != nullptr) {
        *errorText = outcome.result == VX_CONVERT_OK ? CString() : CString(outcome.text.c_str());
    }
    return outcome.result;
}

// Gives 0 for text and binary and also for a type that is not supported, so 0 does not tell these
// apart.
long GetCTypeSize(short cType) {
    return static_cast<long>(Classify(cType).size);
}

// A general wording for a code, without the values that the error text of ConvertFieldValue names.
// The strings are literals, so the caller must not free them.
const char* GetConvertResultText(long result) {
    switch (result) {
    case VX_CONVERT_OK:
        return "converted";
    case VX_CONVERT_TRUNCATED:
        return "value truncated";
    case VX_CONVERT_NULL:
        return "value is null";
    case VX_CONVERT_INVALID_VALUE:
        return "invalid value";
    case VX_CONVERT_OUT_OF_RANGE:
        return "value out of range";
    case VX_CONVERT_INCOMPATIBLE:
        return "incompatible types";
    case VX_CONVERT_BUFFER_TOO_SMALL:
        return "buffer too small";
    case VX_CONVERT_BAD_ARGUMENT:
        return "bad argument";
    default:
        return "unknown conversion result";
    }
}

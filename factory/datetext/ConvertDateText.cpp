/*
 * Rearranges date and time text by cutting it at fixed positions and joining the pieces with the
 * client's separators. The settings record is read again on each call, so a change of settings
 * takes effect with the next call. The buffer version calls the CString version and only adds the
 * cut to size.
 */
#include "ConvertDateText.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "QzInternational.h"
#include "nSCRIVA.h"

namespace {

// Byte offsets of the separators in the procedural settings record.
constexpr std::size_t kDecimalAt = 28;
// The three fields lie five bytes apart (28, 33, 38), room for four characters and a NUL, which is
// what kSeparatorField stands for.
constexpr std::size_t kDateAt = 33;
constexpr std::size_t kTimeAt = 38;
constexpr std::size_t kSeparatorField = 5;

// A separator field of the record: up to its NUL, but never more than four
// bytes, even when the field carries no NUL.
std::string Separator(const BYTE* record, std::size_t at) {
    const char* field = reinterpret_cast<const char*>(record + at);
    std::size_t length = 0;
    while (length < kSeparatorField - 1 && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

// Characters `first` to `first + count - 1` of the text, as far as they exist.
std::string Part(const std::string& text, std::size_t first, std::size_t count) {
    // substr throws when the start lies beyond the end, so short text has to be caught here.
    if (first >= text.size()) {
        return std::string();
    }
    return text.substr(first, count);
}

} // namespace

CString ConvertDateTextToLocalFormat(const char* text, WORD /*kind*/) {
    BYTE record[SCV_INTERNATIONAL_SIZE] = {};
    ScvGetInternational(record, sizeof record);
    WORD flags = 0;
    // Copied bytewise because the record is a plain byte array with no promise of alignment for a
    // WORD.
    std::memcpy(&flags, record, sizeof flags);
    const std::string decimalSeparator = Separator(record, kDecimalAt);
    const std::string dateSeparator = Separator(record, kDateAt);
    const std::string timeSeparator = Separator(record, kTimeAt);

    const std::string source = text != nullptr ? text : "";
    const bool hasDash = source.find('-') != std::string::npos;
    const bool hasColon = source.find(':') != std::string::npos;

    auto datePart = [&]() {
        const std::string year = Part(source, 0, 4);
        const std::string month = Part(source, 5, 2);
        const std::string day = Part(source, 8, 2);
        // Year-first order keeps the source's own dashes and ignores the date separator. With
        // neither flag set, the order is day, month, year.
        if ((flags & QzInternational::kFlagYMD) != 0) {
            return Part(source, 0, 10);
        }
        if ((flags & QzInternational::kFlagMDY) != 0) {
            return month + dateSeparator + day + dateSeparator + year;
        }
        return day + dateSeparator + month + dateSeparator + year;
    };

    std::string result;
    if (hasDash && hasColon) {
        // For "2008-03-15 14:30:45.123" the pieces after the date are " 14" with its blank, "30",
        // "45" and "123".
        result = datePart() + Part(source, 10, 3) + timeSeparator + Part(source, 14, 2) +
                 timeSeparator + Part(source, 17, 2) + decimalSeparator + Part(source, 20, 3);
    } else if (hasDash) {
        result = datePart();
    } else {
        result = Part(source, 0, 2) + timeSeparator + Part(source, 3, 2) + timeSeparator +
                 Part(source, 6, 2);
    }
    return CString(result.c_str());
}

void ConvertDateTextToLocalFormat(const char* text, WORD kind, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return;
    }
    const CString result = ConvertDateTextToLocalFormat(text, kind);
    // One byte is held back for the NUL, so a size of 1 gives an empty string.
    const std::size_t length = std::min(static_cast<std::size_t>(result.GetLength()), outSize - 1);
    std::memcpy(out, static_cast<const char*>(result), length);
    out[length] = '\0';
}

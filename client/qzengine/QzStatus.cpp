/*
 * Turns status numbers into texts, keeps the detail of a thread's last reported failure, and
 * copies texts into caller buffers of limited size. QzFail stores the detail and QzStatusText adds
 * it to the text of a storage failure. The two meet in thread-local variables, so the text has to
 * be asked for on the thread that failed. The switch that QzResult consults is shared by the whole
 * process.
 */
#include "QzStatus.h"

#include <atomic>
#include <cstring>

#include "QzStatusException.h"

namespace {

std::atomic<int> g_throwAll{0};
thread_local std::string t_detail;
thread_local QzStatus t_detailStatus = 0;

struct StatusText {
    WORD number;
    const char* text;
};

// Keyed by the low 14 bits; 0x47 and 0x132 are the class-library codes masked.
constexpr StatusText kTexts[] = {
    {0x47, "Item not found"},
    {0x132, "No more entries in the view"},
    {546, "Item not found"},
    {551, "Document cannot be opened"},
    {1028, "No design note of that name"},
    {0x3E01, "File does not exist"},
    {0x3E02, "Directory does not exist"},
    {0x3E03, "Server not known or not responding"},
    {0x3E04, "Database not open"},
    {0x3E05, "Invalid handle"},
    {0x3E06, "Note not found"},
    {0x3E07, "Formula syntax error"},
    {0x3E08, "Unterminated constant in formula"},
    {0x3E09, "Unknown @function"},
    {0x3E0A, "Wrong number of arguments"},
    {0x3E0B, "Wrong data type in formula"},
    {0x3E0C, "Invalid date-time text"},
    {0x3E0D, "Invalid number text"},
    {0x3E0E, "View or folder not found"},
    {0x3E0F, "Not a folder"},
    {0x3E10, "Attachment not found"},
    {0x3E11, "File cannot be read or written"},
    {0x3E12, "Out of memory"},
    {0x3E13, "Object is empty"},
    {0x3E14, "Document not open"},
    {0x3E15, "Wrong item type"},
    {0x3E16, "Storage failure"},
    {0x3E17, "Buffer too small"},
    {0x3E18, "Invalid argument"},
    {0x3E19, "Document was changed by another writer since it was opened"},
    {0x3E30, "The text holds characters that Windows-1252 cannot hold"},
    {0x3E40, "The server did not accept the user name and password"},
    {0x3E41, "You are not authorized to access the database"},
    {0x3E42, "You are not authorized to create documents in the database"},
    {0x3E43, "You are not authorized to change the document"},
    {0x3E44, "You are not authorized to delete the document"},
    {0x3E45, "The server's user settings cannot be read"},
};

} // namespace

void QzSetThrowAllErrorsGlobal(int on) {
    g_throwAll.store(on ? 1 : 0);
}

int QzGetThrowAllErrorsGlobal() {
    return g_throwAll.load();
}

std::string QzStatusText(QzStatus status) {
    if (status == 0) {
        return "No error";
    }
    WORD number = QzErrorNumber(status);
    std::string text = "Unknown error";
    for (const StatusText& entry : kTexts) {
        if (entry.number == number) {
            text = entry.text;
            break;
        }
    }
    // The detail is added only if this thread's last QzFail was a storage failure too. A later
    // QzFail with, say, QZ_ERR_FILE_NOT_FOUND replaces it, and the plain text is given.
    if (number == QZ_ERR_STORAGE && t_detailStatus == QZ_ERR_STORAGE && !t_detail.empty()) {
        text += ": " + t_detail;
    }
    return text;
}

QzStatus QzFail(QzStatus status, const std::string& detail) {
    // Stored masked to the low 14 bits, the form in which QzStatusText compares it.
    t_detailStatus = QzErrorNumber(status);
    t_detail = detail;
    return status;
}

QzStatus QzResult(QzStatus status) {
    if (status != 0 && QzGetThrowAllErrorsGlobal()) {
        throw QzStatusException(status);
    }
    return status;
}

std::size_t QzBoundedCopy(const char* text, std::size_t length, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // A null text still leaves a valid empty string in the buffer.
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    // One byte is kept for the NUL: size 3 leaves room for 2 bytes of text.
    std::size_t n = length < size - 1 ? length : size - 1;
    auto byteAt = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (n < length && (byteAt(n) & 0xC0) == 0x80) {
        // The cut falls on a continuation byte: back off to the lead byte when
        // the text really holds a whole UTF-8 sequence there. Single bytes of
        // Windows-1252 stay as they are.
        std::size_t lead = n;
        // Take the bytes 61 C3 A9 with size 3: n is 2, on A9. lead steps back to C3 at 1, need is
        // 2, the sequence ends at 3, within the text, so n becomes 1 and just 61 is copied.
        while (lead > 0 && n - lead < 3 && (byteAt(lead) & 0xC0) == 0x80) {
            --lead;
        }
        unsigned char first = byteAt(lead);
        std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        // The sequence must reach past the cut and end within the text; otherwise the cut stays
        // where it was.
        bool whole = need > 1 && lead + need > n && lead + need <= length;
        for (std::size_t i = lead + 1; whole && i < lead + need; ++i) {
            whole = (byteAt(i) & 0xC0) == 0x80;
        }
        if (whole) {
            n = lead;
        }
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

void QzGetErrorMessageText(QzStatus status, char* buffer, std::size_t size) {
    std::string text = QzStatusText(status);
    QzBoundedCopy(text.data(), text.size(), buffer, size);
}

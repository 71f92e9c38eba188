#include "FormatBlogDate.h"

#include <cstring>

#include "ConvertDateText.h"
#include "QzDatetime.h"
#include "QzStatus.h"
#include "QzStatusException.h"

namespace {

constexpr std::size_t kBufferBytes = 1024;
// The date-time kind of the caller's column, passed on as the driver does.
constexpr WORD kTimestampKind = 9;

CString TwoDigits(int value) {
    CString text;
    text.Format(value < 10 ? "0%d" : "%d", value);
    return text;
}

} // namespace

CString FormatBlogDate(CString text) {
    char input[kBufferBytes] = {};
    std::strncpy(input, text, kBufferBytes - 1);
    char converted[kBufferBytes] = {};
    ConvertDateTextToLocalFormat(input, kTimestampKind, converted, sizeof converted);
    // The conversion adds a decimal separator after the seconds; the client
    // reads the text without it.
    converted[std::strlen(input)] = '\0';
    CString result(converted);

    const int callerMode = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(1);
    try {
        const QzDatetime value(converted);
        int month = 0;
        int day = 0;
        int year = 0;
        int hour = 0;
        int minute = 0;
        value.GetDate(&month, &day, &year);
        value.GetTime(&hour, &minute, nullptr, nullptr);
        // Noon and midnight stay "00:xx PM" and "00:xx AM": the place server
        // parses the hour as written here, so the usual "12" would move them.
        const char* half = "AM";
        if (hour >= 12) {
            hour -= 12;
            half = "PM";
        }
        CString yearText;
        yearText.Format("%d", year);
        result.Format("%s/%s/%s %s:%s %s", static_cast<const char*>(TwoDigits(month)),
                      static_cast<const char*>(TwoDigits(day)), static_cast<const char*>(yearText),
                      static_cast<const char*>(TwoDigits(hour)),
                      static_cast<const char*>(TwoDigits(minute)), half);
    } catch (QzStatusException&) {
        result = converted;
    }
    QzSetThrowAllErrorsGlobal(callerMode);
    return result;
}

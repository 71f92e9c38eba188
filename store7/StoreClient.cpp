/*
 * Reads items of documents as lists of texts, numbers or date-times, and wraps the client's error
 * texts, formula quoting and view walks in small functions. A typed read first asks for the item
 * in the wanted kind; only a wrong-type status leads on to a second read in another kind and a
 * conversion, and only there are the international settings fetched. Nothing is kept between
 * calls: results go into the caller's objects, and success is told by a 1 or 0 or by a client
 * status.
 */
#include "StoreClient.h"

#include <cstdio>
#include <string>

#include "Exception.h"
#include "QzInternational.h"
#include "QzNumber.h"
#include "QzRichText.h"
#include "QzString.h"
#include "QzText.h"
#include "QzVFEntry.h"
#include "QzVFNavigator.h"
#include "QzViewFolder.h"

CString VzStatusText(QzStatus status) {
    char buffer[512];
    QzGetErrorMessageText(status, buffer, sizeof buffer);
    return CString(buffer);
}

CString VzExceptionText(CException* exception, unsigned maxBytes) {
    if (exception == nullptr || maxBytes == 0) {
        return CString();
    }
    // Zeroed first, so that the result is an empty text and not stray bytes if the exception
    // writes nothing.
    char buffer[1024] = {};
    // The smaller of the two limits: 256 stays 256, while 4000 is held to the 1024 bytes of the
    // buffer.
    const unsigned size = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
    exception->GetErrorMessage(buffer, size);
    return CString(buffer);
}

CString VzFormulaString(const CString& value) {
    CString quoted("\"");
    // The value a"b comes out as "a\"b" with its outer quotes. Without the backslash the inner
    // quote would end the constant, and the rest would be read as formula.
    for (int i = 0; i < value.GetLength(); ++i) {
        const char c = value[i];
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

int VzFirstText(const QzDocument& document, const char* name, CString& value, int position) {
    QzText texts;
    if (VzFirstText(document, name, texts, position) != 1) {
        return 0;
    }
    value = texts.GetText(0);
    return 1;
}

int VzFirstText(const QzDocument& document, const char* name, QzText& texts, int position) {
    // A known position spares the lookup by name: a position of 0 or more in an open document is
    // enough to try the read, and the status below then decides.
    const bool found = position == QZ_ITEM_POSITION_ANY ? document.HasItem(name)
                                                        : position >= 0 && document.IsOpen();
    if (!found) {
        return 0;
    }
    const QzStatus status = document.GetItemValue(name, position, &texts);
    if (status == QZ_ERR_ITEM_NOT_FOUND) {
        return 0; // a position the page's items no longer fit, and the item gone
    }
    // The item is there but could not be read. Emptying the list keeps an earlier row's values
    // from passing as this one's.
    if (status != 0) {
        texts.Clear();
    }
    return 1;
}

namespace {

// A text as the formula language trims it before reading a number or a time.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    // For "  12 " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2, which
    // gives "12".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string NumberText(double value) {
    char buffer[64];
    // Fifteen significant digits without trailing zeros: 3.0 gives "3", and 0.1 gives "0.1", not
    // the longer digits of its binary value.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// A full date-time in the client's zone, to whole seconds, as @Text shows it.
std::string DatetimeText(const QzDatetime& value, const QzInternational& settings) {
    QzDatetime local = value;
    // Only a value with both parts names an instant that can move between zones; a date or a time
    // alone is shown as it is stored.
    if (local.HasDate() && local.HasTime()) {
        local.AdjustToTimeZone(settings);
    }
    return local.GetText(settings);
}

// Reads the item's values into `values`; an item of texts instead gives the
// values `append` reads from them (trimmed), or none when one of them cannot
// be read.
template <typename Values, typename Append>
QzStatus ReadFromTexts(const QzDocument& document, const char* name, int position, Values& values,
                       Append&& append) {
    // Read into the caller's list as it is, so that its storage serves again;
    // a read that fails leaves it empty.
    const QzStatus status = document.GetItemValue(name, position, &values);
    if (status == 0) {
        return 0;
    }
    values.Clear();
    if (status != QZ_ERR_WRONG_TYPE) {
        return status;
    }
    const QzInternational settings = QzInternational::Current();
    QzText texts;
    if (document.GetItemValue(name, position, &texts) == 0) {
        for (const std::string& text : texts.GetTexts()) {
            const std::string trimmed = Trimmed(text);
            // All or nothing: "12" and "x" read as numbers give no value at all, not the single
            // 12. A blank text counts as unreadable.
            if (trimmed.empty() || !append(trimmed, settings, values)) {
                values.Clear();
                break;
            }
        }
    }
    return 0;
}

} // namespace

QzStatus VzReadTexts(const QzDocument& document, const char* name, QzText& texts, int position) {
    // As ReadFromTexts: the caller's strings serve again.
    const QzStatus status = document.GetItemValue(name, position, &texts);
    if (status == 0) {
        return 0;
    }
    texts.Clear();
    if (status != QZ_ERR_WRONG_TYPE) {
        return status;
    }
    const QzInternational settings = QzInternational::Current();
    QzNumbers numbers;
    QzDatetimes dates;
    QzRichText richText;
    QzString plain;
    // The kinds are tried in turn until one can be read. If none can, the list stays empty and the
    // answer is still 0.
    if (document.GetItemValue(name, position, &numbers) == 0) {
        for (const double value : numbers.GetValues()) {
            texts.Append(NumberText(value));
        }
    } else if (document.GetItemValue(name, position, &dates) == 0) {
        for (const QzDatetime& value : dates.GetValues()) {
            texts.Append(DatetimeText(value, settings));
        }
    } else if (document.GetItemValue(name, &richText) == 0 && richText.GetPlainText(&plain) == 0) {
        texts.Append(plain.GetNative());
    }
    return 0;
}

QzStatus VzReadNumbers(const QzDocument& document, const char* name, QzNumbers& numbers,
                       int position) {
    return ReadFromTexts(
        document, name, position, numbers,
        [](const std::string& text, const QzInternational& settings, QzNumbers& values) {
            double value = 0;
            if (QzNumber::Parse(text.c_str(), settings, value) != 0) {
                return false;
            }
            values.Append(value);
            return true;
        });
}

QzStatus VzReadDates(const QzDocument& document, const char* name, QzDatetimes& dates,
                     int position) {
    return ReadFromTexts(
        document, name, position, dates,
        [](const std::string& text, const QzInternational& settings, QzDatetimes& values) {
            QzDatetime value;
            if (value.SetText(text.c_str(), settings) != 0) {
                return false;
            }
            values.Append(value);
            return true;
        });
}

int VzNameAt(const CStringArray& list, int index, CString& name, bool clearPastEnd) {
    if (index < 0 || index >= list.GetSize()) {
        if (clearPastEnd) {
            name = "";
        }
        return 0;
    }
    name = list[index];
    return 1;
}

int VzWalkView(QzDatabase& database, const char* viewName,
               const std::function<void(QzDocument&)>& visit) {
    QzViewFolder view;
    if (database.GetViewFolder(viewName, &view) != 0 || view.Open(0) != 0) {
        return 0;
    }
    QzVFNavigator navigator;
    view.GetNavigator(&navigator);
    QzVFEntry entry;
    // Any status but 0 ends the walk; the end of the entries is the usual one.
    QzStatus status = navigator.GotoFirst(&entry);
    while (status == 0) {
        QzDocument document;
        if (entry.GetDocument(&document) == 0 && document.Open(0) == 0) {
            // The visitor cannot end the walk; one that has what it needs must pass over the later
            // documents itself.
            visit(document);
            document.Close();
        }
        status = navigator.Goto(QzVFNavigator::kNext, &entry);
    }
    view.Close();
    return 1;
}

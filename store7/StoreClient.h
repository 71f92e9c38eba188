#pragma once

#include <functional>

#include "Exception.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzStatus.h"
#include "QzStatusException.h"
#include "String.h"
#include "StringArray.h"

// The store's small shared steps over the client: texts of failures, formula
// string constants, first text values and walks over a view's documents.

// The status text, fetched through the client's 512-byte buffer.
CString VzStatusText(QzStatus status);

// The message of a class-library exception, at most `maxBytes` bytes with the
// terminating NUL (1024 in most handlers, 256 where a text is cut at 255).
// The exception is not deleted here.
CString VzExceptionText(CException* exception, unsigned maxBytes = 1024);

// `value` as a formula string constant: in double quotes, with a backslash
// before every backslash and double quote, so that outside text stays text.
CString VzFormulaString(const CString& value);

// 1 with the first text value of item `name` in `value` when the document has
// the item; 0 and `value` untouched when it has none. A status returned by
// the read (not thrown) leaves "" in `value` and still answers 1. `position`
// is the item's as the document's FindItems gave it, when known.
int VzFirstText(const QzDocument& document, const char* name, CString& value,
                int position = QZ_ITEM_POSITION_ANY);
// The same with the item's texts read into `texts`, whose first one is the
// value, so that a read row after row reuses their storage.
int VzFirstText(const QzDocument& document, const char* name, QzText& texts,
                int position = QZ_ITEM_POSITION_ANY);

// The values of item `name` of `document` in the kind a column asks for. A
// document database has no schema: an item of another kind is served
// converted where a conversion exists, and as no value (an empty list)
// otherwise, so that one odd page does not fail a select.
//   texts:   numbers and date-times as the formula language's @Text gives
//            them, rich text as its plain text (one text);
//   numbers: texts read as @TextToNumber reads them;
//   dates:   texts read as @TextToTime reads them.
// A text that cannot be converted makes the whole list empty, as the formula
// language refuses it. The status of the read: 0, or the client's (an item
// that is not there among them); never the "wrong item type" status.
// `position` as for VzFirstText.
QzStatus VzReadTexts(const QzDocument& document, const char* name, QzText& texts,
                     int position = QZ_ITEM_POSITION_ANY);
QzStatus VzReadNumbers(const QzDocument& document, const char* name, QzNumbers& numbers,
                       int position = QZ_ITEM_POSITION_ANY);
QzStatus VzReadDates(const QzDocument& document, const char* name, QzDatetimes& dates,
                     int position = QZ_ITEM_POSITION_ANY);

// 1 with `list[index]` in `name`; past either end 0, with `name` emptied
// when `clearPastEnd` and untouched otherwise.
int VzNameAt(const CStringArray& list, int index, CString& name, bool clearPastEnd);

// Opens view `viewName` of `database` and walks its entries from the first
// until the navigator reports the end, handing every document that opens to
// `visit` (opened; closed afterwards). 0 when the view cannot be found or
// opened (nothing visited), else 1. Thrown statuses pass through to the
// caller, whose handler turns them into its result.
int VzWalkView(QzDatabase& database, const char* viewName,
               const std::function<void(QzDocument&)>& visit);

// Runs `body`, which gives the operation's result. A client status or a
// class-library exception thrown out of it becomes `errorText` (the
// exception's text cut to `exceptionBytes`) and the result is `failed`.
template <typename Body>
int VzCatching(CString& errorText, int failed, Body&& body, unsigned exceptionBytes = 1024) {
    try {
        return body();
    } catch (QzStatusException& e) {
        errorText = VzStatusText(e.GetStatus());
    } catch (CException* e) {
        errorText = VzExceptionText(e, exceptionBytes);
        e->Delete();
    }
    return failed;
}

// Holds the client's throw-all-errors mode for one scope: `mode` from the
// start (or the caller's own, kept), and the caller's mode back at its end,
// however the scope is left and whatever the calls in it switched.
class VzThrowModeScope {
public:
    VzThrowModeScope()
        : m_saved(QzGetThrowAllErrorsGlobal()) {}
    explicit VzThrowModeScope(int mode)
        : VzThrowModeScope() {
        QzSetThrowAllErrorsGlobal(mode);
    }
    ~VzThrowModeScope() { QzSetThrowAllErrorsGlobal(m_saved); }
    VzThrowModeScope(const VzThrowModeScope&) = delete;
    VzThrowModeScope& operator=(const VzThrowModeScope&) = delete;

private:
    int m_saved;
};

// Runs `body` with the throw-all-errors mode at `mode` and gives the caller's
// mode back, whatever the body did with it.
template <typename Body>
auto VzWithThrowMode(int mode, Body&& body) {
    const VzThrowModeScope scope(mode);
    return body();
}

// Runs client calls that answer statuses (`body` gives the first failing
// one, or 0), with the mode off and the caller's given back: 1, or 0 with the
// status (or thrown) text in `text`.
template <typename Body>
int VzStatusStep(CString& text, Body&& body) {
    return VzCatching(text, 0, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            const QzStatus status = body();
            if (status != 0) {
                text = VzStatusText(status);
                return 0;
            }
            return 1;
        });
    });
}

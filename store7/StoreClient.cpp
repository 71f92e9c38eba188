/*
 * Small helpers around the client library: texts for statuses and exceptions, quoting for
 * formulas, tolerant reads of items and lists, and a walk over a view's documents. They keep no
 * state between calls.
 */
#include "StoreClient.h"

#include "Exception.h"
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
    char buffer[1024] = {};
    // The smaller of the caller's limit and the buffer wins, so a limit above 1024 has no effect.
    const unsigned size = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
    exception->GetErrorMessage(buffer, size);
    return CString(buffer);
}

CString VzFormulaString(const CString& value) {
    CString quoted("\"");
    for (int i = 0; i < value.GetLength(); ++i) {
        const char c = value[i];
        // Without the backslash a quote in the value would end the constant early: a"b becomes
        // "a\"b".
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

int VzFirstText(const QzDocument& document, const char* name, CString& value) {
    if (!document.HasItem(name)) {
        return 0;
    }
    QzText texts;
    document.GetItemValue(name, &texts);
    value = texts.GetText(0);
    return 1;
}

int VzNameAt(const CStringArray& list, int index, CString& name, bool clearPastEnd) {
    // A negative index is treated like one past the end.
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
        // An entry whose document cannot be fetched or opened is skipped and the walk goes on.
        // `visit` gets the document open and must not keep it, as it is closed right after.
        if (entry.GetDocument(&document) == 0 && document.Open(0) == 0) {
            visit(document);
            document.Close();
        }
        status = navigator.Goto(QzVFNavigator::kNext, &entry);
    }
    view.Close();
    return 1;
}

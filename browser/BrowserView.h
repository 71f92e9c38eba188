#pragma once

class CTessalyBrowserDlg;

// The window that shows a browser dialog. The dialog keeps every rule; a view
// runs it modally, ends it, and shows the wait cursor while the dialog lists.
class CBrowserView {
public:
    virtual ~CBrowserView();

    // Runs `dialog` modally and returns how it was closed (IDOK, IDCANCEL),
    // or -1 when no window can be made.
    virtual int DoModal(CTessalyBrowserDlg& dialog) = 0;
    // Closes the running dialog with `result`.
    virtual void EndDialog(int result) = 0;
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

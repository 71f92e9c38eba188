/*
 * Builds a second test library that calls into the first while starting, so that the log shows
 * whether the first was ready by then.
 */
#include "OrderLog.h"
#include "afx.h"

extern "C" BOOL FirstLoadString(UINT id, CString* text);

namespace {

const AfxStringEntry kStrings[] = {{1, "second one"}};
AFX_STRING_TABLE(kStrings);

class CSecondApp : public CWinApp {
public:
    CSecondApp()
        : CWinApp("second") {}
    BOOL InitInstance() override {
        // The library it links is already running.
        CString text;
        // Id 2 is missing from this file's table, so a text for it has to come from the first
        // library.
        FirstLoadString(2, &text);
        OrderLogAppend(("second.InitInstance sees " + text).GetString());
        return CWinApp::InitInstance();
    }
    int ExitInstance() override {
        OrderLogAppend("second.ExitInstance");
        return CWinApp::ExitInstance();
    }
};

CSecondApp theApp;
AFX_DLL_MAIN(theApp);

} // namespace

extern "C" BOOL SecondLoadString(UINT id, CString* text) {
    return text->LoadString(id);
}

extern "C" HINSTANCE SecondInstance() {
    return AfxGetInstanceHandle();
}

/*
 * Builds a test library with a string table and an application object that logs its start and stop
 * before passing them on to CWinApp.
 */
#include "OrderLog.h"
#include "afx.h"

namespace {

const AfxStringEntry kStrings[] = {{1, "first one"}, {2, "first two"}};
AFX_STRING_TABLE(kStrings);

class CFirstApp : public CWinApp {
public:
    BOOL InitInstance() override {
        OrderLogAppend("first.InitInstance");
        return CWinApp::InitInstance();
    }
    int ExitInstance() override {
        OrderLogAppend("first.ExitInstance");
        return CWinApp::ExitInstance();
    }
};

CFirstApp theApp;
AFX_DLL_MAIN(theApp);

} // namespace

// Gives other libraries a plain C name through which to load a text here.
extern "C" BOOL FirstLoadString(UINT id, CString* text) {
    return text->LoadString(id);
}

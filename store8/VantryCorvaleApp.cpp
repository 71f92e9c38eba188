#include "VantryCorvaleApp.h"

CVantryCorvaleApp::CVantryCorvaleApp()
    : CWinApp("VantryCorvale") {}

// Internal: every library has its own application object of this name.
static CVantryCorvaleApp theApp;
AFX_DLL_MAIN(theApp);

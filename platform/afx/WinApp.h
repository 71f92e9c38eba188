#pragma once

#include "Object.h"
#include "String.h"

// A library's application object: one static instance per library whose
// InitInstance runs when the library is loaded and whose ExitInstance runs
// when it is unloaded. The libraries a library links are loaded before it and
// unloaded after it, so their objects initialise first and exit last.
//
//     class CMyLibraryApp : public CWinApp {
//         BOOL InitInstance() override;
//     };
//     CMyLibraryApp theApp;
//     AFX_DLL_MAIN(theApp);   // right after the object, in the same file
class CWinApp : public CObject {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE stops the library: its ExitInstance runs at once and not again
    // at unload.
    virtual BOOL InitInstance();
    // The library's exit code.
    virtual int ExitInstance();

    const CString m_strAppName; // empty when constructed without a name
};

// Runs an application object's InitInstance when constructed and its
// ExitInstance when destroyed; AFX_DLL_MAIN makes the one instance.
class CAfxDllMain {
public:
    explicit CAfxDllMain(CWinApp& app);
    ~CAfxDllMain();
    CAfxDllMain(const CAfxDllMain&) = delete;
    CAfxDllMain& operator=(const CAfxDllMain&) = delete;

private:
    CWinApp& m_app; // the library's static object, constructed before this one
    bool m_running = false;
};

// Static objects of one file are constructed in order and destroyed in reverse
// order, so the entry placed after the application object starts it once it
// is complete and stops it before it is destroyed.
#define AFX_DLL_MAIN(app) static CAfxDllMain afxDllMain_(app)

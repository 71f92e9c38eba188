/*
 * Supplies the default application hooks, which do nothing and report success, and the entry
 * object that calls them on construction and destruction.
 */
#include "WinApp.h"

#include <cstdio>

CWinApp::CWinApp(const char* appName)
    : m_strAppName(appName) {}

CWinApp::~CWinApp() = default;

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

CAfxDllMain::CAfxDllMain(CWinApp& app)
    : m_app(app) {
    // A library cannot refuse to load here; a refusal is made visible instead.
    m_running = m_app.InitInstance() != FALSE;
    if (!m_running) {
        std::fprintf(stderr, "The application object %s failed to initialise.\n",
                     m_app.m_strAppName.IsEmpty() ? "(unnamed)" : m_app.m_strAppName.GetString());
        m_app.ExitInstance();
    }
}

CAfxDllMain::~CAfxDllMain() {
    // False after a refused start, whose ExitInstance call was already made in the constructor.
    if (m_running) {
        m_app.ExitInstance();
    }
}

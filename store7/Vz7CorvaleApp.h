#pragma once

#include "WinApp.h"

class CVXQzSessionManager;

// The store library's application object. It takes the client's process-wide
// session manager when the library loads and deletes it when the library
// unloads; every session of the process goes through that one manager.
class CVz7CorvaleApp : public CWinApp {
public:
    CVz7CorvaleApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The manager taken at load; null before load and after unload.
    static CVXQzSessionManager* GetSessionManager();

private:
    CVXQzSessionManager* m_sessionManager = nullptr; // the client's singleton
};

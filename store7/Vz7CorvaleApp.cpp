/*
 * Publishes the client's session manager through an atomic pointer between InitInstance and
 * ExitInstance, for static callers that hold no application object.
 */
#include "Vz7CorvaleApp.h"

#include <atomic>

#include "VXQzSessionManager.h"

namespace {
std::atomic<CVXQzSessionManager*> g_manager{nullptr};
} // namespace

CVz7CorvaleApp::CVz7CorvaleApp()
    : CWinApp("Vz7Corvale") {}

BOOL CVz7CorvaleApp::InitInstance() {
    m_sessionManager = CVXQzSessionManager::GetSessionManager();
    g_manager.store(m_sessionManager);
    return CWinApp::InitInstance();
}

int CVz7CorvaleApp::ExitInstance() {
    // Unpublished before the deletion, so that a later GetSessionManager call gets null, not a
    // dangling pointer.
    g_manager.store(nullptr);
    m_sessionManager = nullptr;
    CVXQzSessionManager::DeleteSessionManager();
    return CWinApp::ExitInstance();
}

CVXQzSessionManager* CVz7CorvaleApp::GetSessionManager() {
    return g_manager.load();
}

CVz7CorvaleApp theApp;
AFX_DLL_MAIN(theApp);

#include "TessalyBrowserApp.h"

#include "VzFactory.h"

#include <new>

namespace {
CTessalyBrowserApp theApp;
AFX_DLL_MAIN(theApp);
} // namespace

CTessalyBrowserApp::CTessalyBrowserApp()
    : m_factory(nullptr) {}

CTessalyBrowserApp::~CTessalyBrowserApp() = default;

BOOL CTessalyBrowserApp::InitInstance() {
    // Without a factory every connection fails with its message; the library
    // still loads.
    m_factory = new (std::nothrow) CVzFactory();
    return CWinApp::InitInstance();
}

int CTessalyBrowserApp::ExitInstance() {
    delete m_factory;
    m_factory = nullptr;
    return CWinApp::ExitInstance();
}

CVzFactory* CTessalyBrowserApp::GetFactory() const {
    return m_factory;
}

CTessalyBrowserApp& GetTessalyBrowserApp() {
    return theApp;
}

#pragma once

#include "WinApp.h"

class CVzFactory;

// The browser library's application object: it owns the one factory that
// makes and releases every store object of this library, from InitInstance
// to ExitInstance.
class CTessalyBrowserApp : public CWinApp {
public:
    CTessalyBrowserApp();
    ~CTessalyBrowserApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The library's factory; null outside InitInstance..ExitInstance.
    CVzFactory* GetFactory() const;

private:
    CVzFactory* m_factory; // owned
};

// The library's one application object.
CTessalyBrowserApp& GetTessalyBrowserApp();

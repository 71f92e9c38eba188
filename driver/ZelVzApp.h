#pragma once

#include "WinApp.h"

class CVzFactory;

// The driver library's application object. It makes the library's one store
// factory when the library loads and deletes it when the library unloads, and
// registers the driver with the framework's class factory for the back-end
// types 20, 21 and 22 for that time. The store libraries, and with them the
// client's session manager, are loaded first and outlive the factory.
class CZelVzApp : public CWinApp {
public:
    CZelVzApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The library's factory; null before the library loaded and after it
    // unloaded. Owned by the application object.
    static CVzFactory* GetFactory();

private:
    CVzFactory* m_factory = nullptr; // owned
};

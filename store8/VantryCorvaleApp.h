#pragma once

#include "WinApp.h"

// The version-8 store library's application object. It does nothing of its
// own: the version-7 store it imports owns the client's session manager.
class CVantryCorvaleApp : public CWinApp {
public:
    CVantryCorvaleApp();
};

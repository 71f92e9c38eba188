#pragma once

#include "AfxTypes.h"

#include <atomic>

// Module state: which library a piece of code belongs to and where its
// resources (string tables) are looked up.
//
// Every library, and the executable, has its own state. The functions below
// that are marked AFX_MODULE_LOCAL are compiled into each caller's library and
// are never shared between libraries, so they always answer for the library
// whose code calls them. Resources therefore resolve against the calling
// library without any switching, and AFX_MANAGE_STATE does nothing.

// Keeps an inline function (and its statics) private to each library.
#define AFX_MODULE_LOCAL __attribute__((visibility("hidden")))

struct AFX_MODULE_STATE {
    explicit AFX_MODULE_STATE(HINSTANCE instance)
        : m_hCurrentInstanceHandle(instance)
        , m_hCurrentResourceHandle(instance) {}

    const HINSTANCE m_hCurrentInstanceHandle;        // the library itself
    std::atomic<HINSTANCE> m_hCurrentResourceHandle; // where its strings are looked up
};

// The module that holds `address` (code or static data), null for an address
// outside every loaded module.
HINSTANCE AfxModuleFromAddress(const void* address);

// The module loaded under the file name `fileName` (compared with the last
// path component of each loaded module, exactly), the executable for null, or
// null when no module of that name is loaded.
HINSTANCE GetModuleHandle(const char* fileName);

// The calling library's own state.
AFX_MODULE_LOCAL inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static AFX_MODULE_STATE state(AfxModuleFromAddress(&state));
    return &state;
}

AFX_MODULE_LOCAL inline HINSTANCE AfxGetInstanceHandle() {
    return AfxGetStaticModuleState()->m_hCurrentInstanceHandle;
}

// The calling library's current resource module; it starts as the library
// itself. Null stands for the executable.
AFX_MODULE_LOCAL inline HINSTANCE AfxGetResourceHandle() {
    return AfxGetStaticModuleState()->m_hCurrentResourceHandle.load();
}

AFX_MODULE_LOCAL inline void AfxSetResourceHandle(HINSTANCE resource) {
    AfxGetStaticModuleState()->m_hCurrentResourceHandle.store(resource);
}

// Switching the module state is not needed here (see above); the macro keeps
// the calls of code written for a switching class library and evaluates its
// argument only.
#define AFX_MANAGE_STATE(state) ((void)(state))

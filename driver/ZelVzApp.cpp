/*
 * Starts and stops the driver library. InitInstance makes the factory, publishes it for GetFactory
 * and registers the driver's classes for three back-end types; ExitInstance undoes this in reverse
 * order. Outside that span GetFactory returns null.
 */
#include "ZelVzApp.h"

#include "VXAccessDefVz.h"
#include "VXClassFactory.h"
#include "VXDatabaseVz.h"
#include "VXSessionVz.h"
#include "VzFactory.h"

#include <atomic>

namespace {

constexpr char kDriverName[] = "Tessaly";

std::atomic<CVzFactory*> g_factory{nullptr};

VXDriverInfo DriverInfo() {
    return MakeVXDriverInfo<CVXSessionVz, CVXDatabaseVz, CVXAccessDefVz>(kDriverName);
}

} // namespace

CZelVzApp::CZelVzApp() = default;

BOOL CZelVzApp::InitInstance() {
    m_factory = new CVzFactory();
    g_factory.store(m_factory);
    // Registered after the factory is published, so a session made through the registration finds
    // it.
    CVXClassFactory::RegisterDriver({VXODBC_TESSALY, VXODBC_VANTRY_CORVALE, VXODBC_VANTRY_STAVERN},
                                    DriverInfo());
    return CWinApp::InitInstance();
}

int CZelVzApp::ExitInstance() {
    CVXClassFactory::UnregisterDriver(kDriverName);
    // Cleared before the delete, so later GetFactory calls get null, not a dangling pointer.
    g_factory.store(nullptr);
    delete m_factory;
    m_factory = nullptr;
    return CWinApp::ExitInstance();
}

CVzFactory* CZelVzApp::GetFactory() {
    return g_factory.load();
}

// Internal: every library has its own application object of this name.
static CZelVzApp theApp;
AFX_DLL_MAIN(theApp);

/*
 * Makes and deletes the session, place, server and data set objects of two store editions. A
 * caller makes a session first, since places and servers are built on one and take their edition
 * from it, while a data set takes its edition from an argument. Each Create clears the
 * out-pointer, checks the type or session, picks the class and runs the allocation through Making,
 * which turns the exceptions it catches into a refusal. Refusals end in Refuse, which stores the
 * code and text in the error record, the only state kept between calls.
 */
#include "VzFactory.h"

#include <new>

#include "Exception.h"
#include "QzStatus.h"
#include "QzStatusException.h"
#include "Tessaly.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvalePlace.h"
#include "VantryCorvaleServer.h"
#include "VantryCorvaleSession.h"
#include "VzDataSet.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzServer.h"
#include "VzSession.h"

namespace {

// Only this one type selects the version-8 classes. Any other value that gets past CheckType falls
// through to the version-7 classes.
bool IsVersion8(VzType type) {
    return type == VZ_VANTRY_CORVALE;
}

} // namespace

CVzFactory::CVzFactory() = default;

// The error record is default-constructed before the body runs, so the assignment writes into a
// finished object and the copying stays in one place.
CVzFactory::CVzFactory(const CVzFactory& other) {
    *this = other;
}

CVzFactory& CVzFactory::operator=(const CVzFactory& other) {
    if (this != &other) {
        m_errorInfo.SetNativeErrorCode(other.m_errorInfo.GetNativeErrorCode());
        m_errorInfo.SetNativeErrorText(other.m_errorInfo.GetNativeErrorText());
    }
    return *this;
}

CVzFactory::~CVzFactory() = default;

long CVzFactory::Refuse(const char* text) {
    SetNativeErrorCode(-1);
    SetNativeErrorText(text);
    return -1;
}

// The out-pointer is assigned inside `make` only after the constructor has returned, so it is
// still null when the constructor throws. Exceptions of other types than the three caught here
// pass through to the caller, so a constructor that throws a new type needs its own handler.
template <typename Make>
long CVzFactory::Making(const char* what, Make&& make) {
    CString text;
    try {
        make();
        return 0;
    } catch (std::bad_alloc&) {
        text.Format("Out of memory while making the %s", what);
    } catch (CException* e) {
        char message[1024] = {};
        // The text has to be copied out before Delete, which may free the exception object. The
        // zeroed buffer leaves an empty string if no text is supplied.
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        text.Format("The %s could not be made: %s", what, message);
    } catch (QzStatusException& e) {
        text.Format("The %s could not be made: %s", what, QzStatusText(e.GetStatus()).c_str());
    }
    return Refuse(text);
}

// The checks run from cheap to specific: null, then the type, then the real class. `store` may be
// used only when 0 comes back, because the last refusal leaves it pointing to the session.
long CVzFactory::StoreSession(IVzSession* session, CVzSession*& store) {
    if (session == nullptr) {
        return Refuse("no session");
    }
    if (const long refused = CheckType(session->GetVzType()); refused != 0) {
        return refused;
    }
    // The cast gives null for another implementation of the interface, which is then refused
    // instead of being used as a session of this store.
    store = dynamic_cast<CVzSession*>(session);
    if (store == nullptr) {
        return Refuse("the session is not a session of this store");
    }
    // A version-8 place or server needs the version-8 session it was typed for.
    if (IsVersion8(session->GetVzType()) &&
        dynamic_cast<CVantryCorvaleSession*>(store) == nullptr) {
        return Refuse("the session is not a session of the version-8 store");
    }
    return 0;
}

long CVzFactory::CheckType(VzType type) {
    if (type == VZ_VANTRY_STAVERN) {
        return Refuse("store type 3 is not supported");
    }
    return 0;
}

// Tests the back-end type, a different enumeration from VzType, so CheckType cannot be used here.
// Any value other than the two named ones gets a version-7 session.
long CVzFactory::CreateVzSession(VXODBCType backEnd, const char* programName, const char* userName,
                                 const char* password, IVzSession*& session) {
    session = nullptr;
    if (backEnd == VXODBC_VANTRY_STAVERN) {
        CString text;
        text.Format("back-end type %d is not supported", static_cast<int>(backEnd));
        return Refuse(text);
    }
    if (backEnd == VXODBC_VANTRY_CORVALE) {
        return Making("session", [&] {
            session = new CVantryCorvaleSession(VZ_VANTRY_CORVALE, programName, userName, password);
        });
    }
    return Making("session",
                  [&] { session = new CVzSession(VZ_TESSALY, programName, userName, password); });
}

long CVzFactory::CreateVzDatabase(IVzSession* session, const char* placePath,
                                  const char* serverName, const char* dbName,
                                  const char* installPath, ITessaly*& place) {
    place = nullptr;
    CVzSession* store = nullptr;
    if (const long refused = StoreSession(session, store); refused != 0) {
        return refused;
    }
    if (IsVersion8(store->GetVzType())) {
        return Making("place", [&] {
            // The unchecked cast is valid only because StoreSession has already proved, with a
            // dynamic_cast, that a session of this type is a version-8 session. CreateVzServer
            // relies on the same check.
            place = new CVantryCorvalePlace(static_cast<CVantryCorvaleSession*>(store), placePath,
                                            serverName, dbName, installPath);
        });
    }
    return Making("place",
                  [&] { place = new CTessaly(store, placePath, serverName, dbName, installPath); });
}

long CVzFactory::CreateVzDataSet(VzType type, IVzForm* form, IVzFolder* folder,
                                 IVzDataSet*& dataSet) {
    dataSet = nullptr;
    if (const long refused = CheckType(type); refused != 0) {
        return refused;
    }
    auto* storeForm = dynamic_cast<CVzForm*>(form);
    auto* storeFolder = dynamic_cast<CVzFolder*>(folder);
    // The edition follows the argument, not the session the form came from.
    if (IsVersion8(type)) {
        return Making("data set",
                      [&] { dataSet = new CVantryCorvaleDataSet(storeForm, storeFolder); });
    }
    return Making("data set", [&] { dataSet = new CVzDataSet(storeForm, storeFolder); });
}

long CVzFactory::CreateVzServer(IVzSession* session, const char* serverName, IVzServer*& server) {
    server = nullptr;
    CVzSession* store = nullptr;
    if (const long refused = StoreSession(session, store); refused != 0) {
        return refused;
    }
    if (IsVersion8(store->GetVzType())) {
        return Making("server", [&] {
            server =
                new CVantryCorvaleServer(static_cast<CVantryCorvaleSession*>(store), serverName);
        });
    }
    return Making("server", [&] { server = new CVzServer(store, serverName); });
}

// Deleting null does nothing, so a second release through the same variable has no effect. Other
// copies of the pointer are not reset.
long CVzFactory::ReleaseVzSession(IVzSession*& session) {
    delete session;
    session = nullptr;
    return 0;
}

long CVzFactory::ReleaseVzDatabase(ITessaly*& place) {
    delete place;
    place = nullptr;
    return 0;
}

long CVzFactory::ReleaseVzDataSet(IVzDataSet*& dataSet) {
    delete dataSet;
    dataSet = nullptr;
    return 0;
}

long CVzFactory::ReleaseVzServer(IVzServer* server) {
    delete server;
    return 0;
}

// A success does not reset the code or text, so they describe the latest refusal and mean
// something only right after a call returned -1.
long CVzFactory::GetNativeErrorCode() {
    return m_errorInfo.GetNativeErrorCode();
}

CString& CVzFactory::GetNativeErrorText() {
    return m_errorInfo.GetNativeErrorText();
}

void CVzFactory::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

void CVzFactory::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

#include "VXSessionVz.h"

#include "IVzSession.h"
#include "VzFactory.h"
#include "ZelVzApp.h"

namespace {

constexpr char kSessionPrefix[] = "[Tessaly/Vantry, Session]";

} // namespace

CVXSessionVz::CVXSessionVz(VXConnectionType connectionType, const char* programName,
                           const char* userName, const char* password)
    : CVXSession(connectionType, programName, userName, password) {}

CVXSessionVz::~CVXSessionVz() {
    Close();
}

long CVXSessionVz::Open() {
    return 0;
}

long CVXSessionVz::Close() {
    for (StoreSession& store : m_storeSessions) {
        store.session->Close();
        delete store.session;
    }
    m_storeSessions.clear();
    m_lastOpened = nullptr;
    return 0;
}

IVzSession* CVXSessionVz::GetVzSession(VXODBCType backEnd) const {
    for (const StoreSession& store : m_storeSessions) {
        if (store.backEnd == backEnd && store.open != 0) {
            return store.session;
        }
    }
    return nullptr;
}

void CVXSessionVz::SetNativeErrorText(const char* text) {
    CString message = kSessionPrefix;
    message += text != nullptr ? text : "";
    CVXSession::SetNativeErrorText(message);
}

long CVXSessionVz::Open(VXODBCType backEnd) {
    // Places of other databases over this session use their own store
    // sessions: only one of this type that failed to open is replaced.
    for (auto store = m_storeSessions.begin(); store != m_storeSessions.end(); ++store) {
        if (store->backEnd != backEnd) {
            continue;
        }
        if (store->open != 0) {
            m_lastOpened = store->session;
            return 0;
        }
        if (m_lastOpened == store->session) {
            m_lastOpened = nullptr;
        }
        store->session->Close();
        delete store->session;
        m_storeSessions.erase(store);
        break;
    }
    CVzFactory* factory = CZelVzApp::GetFactory();
    if (factory == nullptr) {
        SetNativeErrorText("The driver library is not initialised");
        return -1;
    }
    IVzSession* made = nullptr;
    const long created =
        factory->CreateVzSession(backEnd, GetProgramName(), GetUserName(), GetPassword(), made);
    if (created != 0 || made == nullptr) {
        const CString reason = factory->GetNativeErrorText();
        SetNativeErrorText(reason.IsEmpty() ? CString("Back-end type not supported") : reason);
        return created != 0 ? created : -1;
    }
    // Kept even when it does not open: Close deletes it, the next Open of
    // this type replaces it.
    m_storeSessions.push_back({backEnd, made, 0});
    made->SetScrivaIniPath("");
    if (made->Open() == 0) {
        SetNativeErrorText(made->GetErrorMessage());
        return -1;
    }
    m_storeSessions.back().open = 1;
    m_lastOpened = made;
    return 0;
}

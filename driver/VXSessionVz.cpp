/*
 * Holds at most one store session for the driver session. The parameterless Open does nothing;
 * Open(backEnd) returns at once for an open session of the same type, and otherwise closes the old
 * one, has the factory make a new one and opens it. Close resets pointer and flag, so it can run
 * repeatedly, also from the destructor.
 */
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
    if (m_storeSession != nullptr) {
        m_storeSession->Close();
        delete m_storeSession;
        m_storeSession = nullptr;
    }
    m_storeSessionOpen = 0;
    return 0;
}

void CVXSessionVz::SetNativeErrorText(const char* text) {
    CString message = kSessionPrefix;
    message += text != nullptr ? text : "";
    CVXSession::SetNativeErrorText(message);
}

long CVXSessionVz::Open(VXODBCType backEnd) {
    // Places of other databases over this session may use the open store
    // session: it is kept for the same back-end type. One that failed to
    // open, or of another type, is replaced, not lost.
    if (m_storeSession != nullptr && m_storeSessionOpen && m_openBackEnd == backEnd) {
        return 0;
    }
    Close();
    CVzFactory* factory = CZelVzApp::GetFactory();
    if (factory == nullptr) {
        SetNativeErrorText("The driver library is not initialised");
        return -1;
    }
    const long created = factory->CreateVzSession(backEnd, GetProgramName(), GetUserName(),
                                                  GetPassword(), m_storeSession);
    if (created != 0 || m_storeSession == nullptr) {
        // Whatever the refusing factory left in the pointer is dropped, so Close never deletes it.
        m_storeSession = nullptr;
        const CString reason = factory->GetNativeErrorText();
        SetNativeErrorText(reason.IsEmpty() ? CString("Back-end type not supported") : reason);
        // An answer of 0 without an object still counts as failure and becomes -1.
        return created != 0 ? created : -1;
    }
    m_storeSession->SetScrivaIniPath("");
    // Here 0 means failure. The unopened session stays in the member with the flag at 0, so the
    // next call cannot reuse it and Close deletes it.
    if (m_storeSession->Open() == 0) {
        SetNativeErrorText(m_storeSession->GetErrorMessage());
        return -1;
    }
    m_storeSessionOpen = 1;
    m_openBackEnd = backEnd;
    return 0;
}

#include "VzSession.h"

#include <functional>

#include "PrivateProfile.h"
#include "StoreClient.h"
#include "VXQzSessionManager.h"
#include "Vz7CorvaleApp.h"
#include "VzManagerLock.h"

namespace {

// One manager call under the manager's lock; what it throws becomes
// `errorText`. 1 when it ran, 0 when skipped or failed.
int CallManager(CString& errorText, const std::function<void(CVXQzSessionManager&)>& call) {
    return VzCatching(errorText, 0, [&] {
        return CVzManagerLock::RunOnManager(CVz7CorvaleApp::GetSessionManager(), call);
    });
}

} // namespace

CVzSession::CVzSession(::VzType type, CString programName, CString userName, CString password)
    : IVzSession(type, programName, userName, password)
    , m_initialized(0)
    , m_sessionSlot(-1)
    , m_sessionRecord(nullptr) {
    // The manager's own result is not examined; nothing escapes a constructor.
    CString ignored;
    CallManager(ignored, [&](CVXQzSessionManager& manager) { manager.Init(m_password); });
}

CVzSession::CVzSession(const CVzSession& other)
    : IVzSession(other)
    , m_message(other.m_message)
    , m_initialized(other.m_initialized)
    , m_sessionSlot(other.m_sessionSlot)
    , m_sessionRecord(other.m_sessionRecord) {}

CVzSession& CVzSession::operator=(const CVzSession& other) {
    if (this != &other) {
        IVzSession::operator=(other);
        m_message = other.m_message;
        m_initialized = other.m_initialized;
        m_sessionSlot = other.m_sessionSlot;
        m_sessionRecord = other.m_sessionRecord;
    }
    return *this;
}

CVzSession::~CVzSession() {
    // Reset leaves the other live sessions of the process alone.
    CString ignored;
    CallManager(ignored, [](CVXQzSessionManager& manager) { manager.Reset(); });
}

int CVzSession::Open() {
    if (!m_iniPath.IsEmpty()) {
        char section[16] = {};
        if (GetPrivateProfileSectionA("Scriva", section, sizeof section, m_iniPath) == 0) {
            m_errorMessage = "Error: Incorrect Scriva.ini specified";
            return 0;
        }
    }
    VXQzScrivaSession* record = m_sessionRecord;
    int slot = m_sessionSlot;
    CString thrown;
    const int ran =
        CallManager(thrown, [&](CVXQzSessionManager& manager) { manager.Open(record, slot); });
    if (!thrown.IsEmpty()) {
        m_errorMessage = thrown;
        return 0;
    }
    if (ran == 0) {
        // Without the manager's record no place or server of this session
        // could reach the client, so a skipped Open is a failure.
        m_errorMessage = "Error: session manager is busy";
        return 0;
    }
    m_sessionRecord = record;
    m_sessionSlot = slot;
    QzSetThrowAllErrorsGlobal(0);
    return 1;
}

int CVzSession::Close() {
    CallManager(m_errorMessage,
                [&](CVXQzSessionManager& manager) { manager.Close(m_sessionSlot); });
    m_initialized = 0;
    return 1;
}

void CVzSession::SetMessage(CString text) {
    m_message = text;
}

CString CVzSession::GetMessage() const {
    return m_message;
}

int CVzSession::IsScrivaInitialized() const {
    return m_initialized;
}

VXQzScrivaSession* CVzSession::GetSessionRecord() const {
    return m_sessionRecord;
}

int CVzSession::GetSessionSlot() const {
    return m_sessionSlot;
}

/*
 * Keeps the state of a place or sub-room: names, the session pointer, two databases and three
 * owning arrays. Derived classes open the databases and fill the arrays; the code here hands out
 * handles and names, and the destructor releases what the arrays collected. The folder and form
 * headers are included because those casts and deletes need complete types.
 */
#include "ITessaly.h"

#include "IVzFolder.h"
#include "IVzForm.h"

namespace {

int NativeHandle(const QzDatabase& database, DWORD& handle) {
    // Tested on each call, so a caller must check the result before it uses the handle.
    if (!database.IsOpen()) {
        return 0;
    }
    handle = database.GetDatabaseHandle(1);
    return 1;
}

} // namespace

ITessaly::ITessaly(IVzSession* session, const char* serverName, const char* dbName,
                   const char* installPath)
    : m_serverName(serverName)
    , m_dbName(dbName)
    , m_installPath(installPath)
    , m_subRoomCount(0)
    , m_session(session) {}

ITessaly::~ITessaly() {
    for (int i = 0; i < FolderArray.GetSize(); ++i) {
        delete static_cast<IVzFolder*>(FolderArray[i]);
    }
    for (int i = 0; i < SubRoomArray.GetSize(); ++i) {
        // Runs this same destructor on the sub-room's own arrays, so a whole tree goes down with
        // its top place.
        delete static_cast<ITessaly*>(SubRoomArray[i]);
    }
    for (int i = 0; i < FormArray.GetSize(); ++i) {
        delete static_cast<IVzForm*>(FormArray[i]);
    }
    FolderArray.RemoveAll();
    SubRoomArray.RemoveAll();
    FormArray.RemoveAll();
}

int ITessaly::GetDBHandle(DWORD& handle) {
    return NativeHandle(m_placeDatabase, handle);
}

int ITessaly::GetContactDBHandle(DWORD& handle) {
    return NativeHandle(m_contactsDatabase, handle);
}

// Reports the stored count, not the size of SubRoomArray; code that fills the array has to keep
// the two in step.
unsigned int ITessaly::GetTotalSubRoom() const {
    return m_subRoomCount;
}

IVzSession* ITessaly::GetSession() const {
    return m_session;
}

// Folders and sub-rooms already in the arrays hold their own session pointer and are not changed.
void ITessaly::SetSession(IVzSession* session) {
    m_session = session;
}

CString ITessaly::GetScrivaDatabaseName() const {
    return m_dbName;
}

void ITessaly::SetScrivaDatabaseName(CString name) {
    m_dbName = std::move(name);
}

CString ITessaly::GetServerName() const {
    return m_serverName;
}

void ITessaly::SetServerName(CString name) {
    m_serverName = std::move(name);
}

CString ITessaly::GetErrorMessage() const {
    return m_errorMessage;
}

void ITessaly::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

CString ITessaly::GetRootVzName() const {
    return m_rootName;
}

CString ITessaly::GetSubRoomAbsolutePath() const {
    return m_subRoomAbsolutePath;
}

CString ITessaly::GetDisplayName() const {
    return m_displayName;
}

void ITessaly::SetInstallPath(const CString& installPath) {
    m_installPath = installPath;
}

CString ITessaly::GetInstallPath() const {
    return m_installPath;
}

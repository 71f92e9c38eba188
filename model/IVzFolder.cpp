/*
 * Stores a folder's names, type and ids and owns its tree of sub-folders. The port is the one
 * value not kept here: it is read through the session on each call.
 */
#include "IVzFolder.h"

#include "IVzSession.h"

IVzFolder::IVzFolder(IVzSession* session, CString displayName, CString internalName,
                     ::VzFolderType type)
    : m_displayName(std::move(displayName))
    , m_internalName(std::move(internalName))
    , VzFolderType(type)
    , m_session(session) {}

IVzFolder::~IVzFolder() {
    for (int i = 0; i < SubFolders.GetSize(); ++i) {
        // Each sub-folder deletes its own children in turn. A folder may sit in only one owning
        // array; listed here and in a place's FolderArray as well, it would be deleted twice.
        delete static_cast<IVzFolder*>(SubFolders[i]);
    }
    SubFolders.RemoveAll();
}

CString IVzFolder::GetDisplayName() const {
    return m_displayName;
}

void IVzFolder::SetDisplayName(CString name) {
    m_displayName = std::move(name);
}

CString IVzFolder::GetInternalName() const {
    return m_internalName;
}

void IVzFolder::SetInternalName(CString name) {
    m_internalName = std::move(name);
}

CString IVzFolder::GetServerName() const {
    return m_serverName;
}

void IVzFolder::SetServerName(CString name) {
    m_serverName = std::move(name);
}

CString IVzFolder::GetErrorMessage() const {
    return m_errorMessage;
}

void IVzFolder::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

CString IVzFolder::GetFolderDocumentUnid() const {
    return m_folderDocumentUnid;
}

// Independent of the public FolderUNID, which this call leaves unchanged.
void IVzFolder::SetFolderDocumentUnid(CString unid) {
    m_folderDocumentUnid = std::move(unid);
}

unsigned int IVzFolder::GetPortNumber() const {
    // Only a null pointer is caught; a session already destroyed is not.
    return m_session != nullptr ? m_session->GetPortNumber() : IVzSession::kDefaultPortNumber;
}

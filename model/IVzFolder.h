#pragma once

#include "ObArray.h"
#include "String.h"
#include "VXObject.h"
#include "VzFolderType.h"

class IVzSession;

// A folder of a place. The stores add their own state; none of these
// operations is store-specific.
//
// Ownership: a folder belongs to its place, or to the caller when made on
// request. It owns the sub-folders of SubFolders and deletes them (null
// entries skipped). The session is not owned and must outlive the folder.
class IVzFolder : public CVXObject {
public:
    // The other names, FolderUNID among them, empty; no sub-folders.
    IVzFolder(IVzSession* session, CString displayName, CString internalName, ::VzFolderType type);
    ~IVzFolder() override;

    IVzFolder(const IVzFolder&) = delete;
    IVzFolder& operator=(const IVzFolder&) = delete;

    virtual CString GetDisplayName() const;
    virtual void SetDisplayName(CString name);
    virtual CString GetInternalName() const;
    virtual void SetInternalName(CString name);
    virtual CString GetServerName() const;
    virtual void SetServerName(CString name);
    virtual CString GetErrorMessage() const;
    virtual void SetErrorMessage(CString text);
    virtual CString GetFolderDocumentUnid() const;
    virtual void SetFolderDocumentUnid(CString unid);
    // The session's web port (80 for a folder without session).
    virtual unsigned int GetPortNumber() const;

protected:
    CString m_errorMessage;
    CString m_displayName; // the folder's name as the driver's tables show it
    CString m_internalName;
    CString m_serverName;
    CString m_folderDocumentUnid;

public:
    CString FolderUNID; // the id by which pages are filed into this folder in selections
    // Named as its type: in derived classes the type is spelt ::VzFolderType.
    ::VzFolderType VzFolderType;

protected:
    IVzSession* m_session; // not owned

public:
    CObArray SubFolders; // IVzFolder*, owned; the sub-folder tree of version 8
};

#pragma once

#include "ObArray.h"
#include "QzDatabase.h"
#include "String.h"
#include "VXObject.h"
#include "VzFolderType.h"

class IVzFolder;
class IVzForm;
class IVzSession;

// One place or sub-room of a place server: its place database, its contacts
// database, its folders, forms and sub-rooms. The stores implement opening,
// the collections and the design writers.
//
// Ownership: the place owns the folders of FolderArray, the forms of FormArray
// and the sub-rooms of SubRoomArray; its destructor deletes them (folders,
// then sub-rooms, then forms; null entries skipped). It does not close the
// databases: the implementing place closes them first. The session is not
// owned and must outlive the place. Folders and forms made by CreateFolder and
// CreateForm belong to the caller.
class ITessaly : public CVXObject {
public:
    // The other names empty, the collections empty, no sub-rooms, both
    // databases unopened.
    ITessaly(IVzSession* session, const char* serverName, const char* dbName,
             const char* installPath);
    ~ITessaly() override;

    ITessaly(const ITessaly&) = delete;
    ITessaly& operator=(const ITessaly&) = delete;

    // While the place database is open: 1 with its handle for the client's
    // procedural interface in `handle`; else 0 and `handle` untouched.
    virtual int GetDBHandle(DWORD& handle);
    // The same for the contacts database.
    virtual int GetContactDBHandle(DWORD& handle);
    // 1 opened (also when it was open already), 0 failed with the error text.
    virtual int OpenDatabase() = 0;
    virtual int CloseDatabase() = 0;
    // Fills FolderArray; 1, or 0 with the error text.
    virtual int BuildFolderCollection() = 0;
    // Fills SubRoomArray (and, with `recurse`, theirs); 1, or 0 with the error text.
    virtual int GetSubRooms(int recurse) = 0;
    virtual unsigned int GetTotalSubRoom() const;
    virtual IVzSession* GetSession() const;
    virtual void SetSession(IVzSession* session);
    virtual CString GetScrivaDatabaseName() const;
    virtual void SetScrivaDatabaseName(CString name);
    virtual CString GetServerName() const;
    virtual void SetServerName(CString name);
    virtual CString GetErrorMessage() const;
    virtual void SetErrorMessage(CString text);
    virtual CString GetRootVzName() const;
    virtual CString GetSubRoomAbsolutePath() const;
    virtual CString GetDisplayName() const;
    // A new folder owned by the caller, or null with the error text.
    virtual IVzFolder* CreateFolder(CString name, ::VzFolderType type) = 0;
    // A new form owned by the caller, or null with the error text. `fields`
    // holds CVzField objects; they stay the caller's.
    virtual IVzForm* CreateForm(CString displayName, CString description, CObArray* fields) = 0;
    // 0 with the view's name in `viewName`, or -1 with the error text.
    virtual long CreateViewOnTable(CString& formDisplayName, CString& formInternalName,
                                   CString& folderName, IVzFolder* folder, CObArray& fields,
                                   CString& viewName) = 0;
    virtual void SetInstallPath(const CString& installPath);
    virtual CString GetInstallPath() const;

    // A copy of the place database object (it shares the open database with
    // the place; unopened before OpenDatabase).
    QzDatabase GetPlaceDatabase() const { return m_placeDatabase; }

protected:
    CString m_serverName;
    CString m_dbName; // "main.qdb" for a place, its own file for a sub-room
    CString m_errorMessage;
    CString m_rootName;            // top place of a sub-room tree
    CString m_subRoomAbsolutePath; // names from the top place down, joined by backslashes
    CString m_displayName;
    CString m_installPath; // data directory under the server's, such as "tessaly"
    unsigned int m_subRoomCount;

public:
    CObArray FolderArray;  // IVzFolder*, owned
    CObArray FormArray;    // IVzForm*, owned
    CObArray SubRoomArray; // ITessaly*, owned

protected:
    IVzSession* m_session; // not owned
    QzDatabase m_placeDatabase;
    QzDatabase m_contactsDatabase;
};

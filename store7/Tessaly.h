#pragma once

#include "ITessaly.h"
#include "ObArray.h"
#include "PtrArray.h"
#include "String.h"
#include "StringArray.h"
#include "SystemTime.h"
#include "VzFieldType.h"

class CVzFolder;
class CVzSession;
struct VXQzScrivaSession;

// A version-7 place or sub-room: opening its place and contacts databases,
// the server's web port, its forms (the four pseudo-forms, then the forms of
// the place's form view), its folders, its sub-rooms and one current folder.
//
// Ownership: besides what ITessaly owns (folders, sub-rooms, forms) the place
// owns its group records (the access-control folder points to them) and the
// current folder between OpenFolder and CloseFolder. Folders and forms the
// driver's tables point to stay alive as long as the place. The session is
// not owned and must outlive the place.
class CTessaly : public ITessaly {
public:
    // `placePath` is "name" or "name\file": the name up to the first
    // backslash is the display name (and the sub-room path); a path that
    // begins with a backslash is taken whole as the display name.
    CTessaly(CVzSession* session, CString placePath, CString serverName, CString dbName,
             CString installPath);
    ~CTessaly() override;

    // Reads the web port, opens the place database and builds the form
    // collection. 1 (also when it was open already, with "Database already
    // opened"), or 0 with the error text and the flags clear.
    int OpenDatabase() override;
    // 1.
    int CloseDatabase() override;
    // The access-control folder, the folders of view "h_Folders", then the
    // task list and calendar folders. 1, or 0 with the error text.
    int BuildFolderCollection() override;
    // The sub-rooms of view "h_AreaView", with `recurse` theirs too. 1, or 0.
    int GetSubRooms(int recurse) override;
    // The published folder of that name, else a new one copied from the
    // template view of its style with its folder document. A new folder the
    // caller owns, or null with the error text (nothing left behind).
    IVzFolder* CreateFolder(CString name, ::VzFolderType type) override;
    // A simple form document with one field definition per column, a
    // "Title" and "Show Attachments". A new form without folder the caller
    // owns, or null with the error text (nothing left behind).
    IVzForm* CreateForm(CString displayName, CString description, CObArray* fields) override;
    long CreateViewOnTable(CString& formDisplayName, CString& formInternalName, CString& folderName,
                           IVzFolder* folder, CObArray& fields, CString& viewName) override;
    // The pseudo-forms Members, Groups, $ZQ_DBACL and All, then one form per
    // document of view "h_Forms". Built once: an already built collection
    // is kept. 1, or 0 with the error text.
    virtual int BuildFormCollection();

    // Like OpenDatabase for "contacts1.qdb" (no port), then reads the groups.
    int OpenContactDB();
    int CloseContactDB();

    // By index: display names run over all forms, system names over the
    // forms of the view only, so system index i belongs to display index i+4.
    // Past the end GetFormDisplayName gives "" and 0; GetFormInternalName 0
    // with `name` untouched.
    int GetFormDisplayName(int index, CString& name);
    int GetFormInternalName(int index, CString& name);
    // The display name of the first form with that internal name, else "".
    void GetFormDisplayName(CString systemName, CString& displayName);

    // The display name of the folder a page's folder key names, else "".
    void GetFolderName(CString key, CString& displayName);
    // One current folder at a time, found by name in view "h_Folders".
    int OpenFolder(CString name, CVzFolder*& folder);
    int CloseFolder();
    int PingFolder(CString name, CString& systemName);

    void SetDisplayName(CString name);
    void SetMessage(CString text);
    CString GetMessage() const;
    int SubRoomSecurityEnable() const;
    int IsScrivaInitialized() const;
    int IsSubRoom() const;
    unsigned int GetTotalFolder() const;
    int GetSubRoomDepth() const;
    int GetFormCount() const;
    // The place's group records (VzGroupInfo*, owned by the place).
    CPtrArray& GetGroupRecords() { return m_groupRecords; }

    // The system name of a new folder view made at `time`: the name, "_",
    // then day, month, four-digit year, hour, minute, second (two digits
    // each) and the milliseconds.
    static CString FolderViewSystemName(const CString& name, const SYSTEMTIME& time);

protected:
    CVzFolder* CreateVzFolder(CString name, ::VzFolderType type);
    // 1 after the definition document is saved, 0 when it cannot be created.
    // `createdId` gets its note id once saved.
    int CreateField(CString name, CString label, ::VzFieldType type, int required,
                    CString containerUnid, DWORD* createdId = nullptr);
    // The client session of the session's record, or null with the error
    // text set when the session has not been opened.
    VXQzScrivaSession* SessionRecord();
    // The place's session as the version-7 session it is (null for another kind).
    CVzSession* StoreSession() const;
    // Opens `file` of this place into `database`; 1, or 0 with the error text.
    int OpenPlaceFile(const CString& file, QzDatabase& database);
    // Clears the flag and closes the database if it is open; 1.
    static int CloseFile(int& openFlag, QzDatabase& database);
    void ReadPortNumber();
    void GetACLGroupsInfo();
    void AddPseudoForm(const char* displayName);
    // Reads one folder document into a new folder, or null without "h_SystemName".
    CVzFolder* MakeFolder(QzDocument& folderDocument);
    void GetTasksAndCalcFolderMetaData();
    // 1 when the result of the common first step of the collections is 1.
    int EnsureOpen();
    // True when `file` is this place's database file or that of an ancestor.
    bool IsOnPath(const CString& file) const;

    CString m_message;
    CString m_contactsDbName;
    int m_subRoomSecurity;
    int m_initialized;
    int m_subRoomFlag;
    int m_databaseOpen;
    int m_folderOpen;
    int m_contactsOpen;
    unsigned int m_folderCount;
    WORD m_reserved;            // 0x1000, read by nothing
    CVzFolder* m_currentFolder; // owned between OpenFolder and CloseFolder
    int m_subRoomDepth;
    int m_formCount;
    CStringArray m_formDisplayNames;
    CStringArray m_formSystemNames;
    CPtrArray m_groupRecords;     // VzGroupInfo*, owned
    const CTessaly* m_parentRoom; // the place whose GetSubRooms made this one; not owned
};

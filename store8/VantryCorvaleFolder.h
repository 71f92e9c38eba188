#pragma once

#include <vector>

#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDocumentArray.h"
#include "QzViewFolder.h"
#include "String.h"
#include "StringArray.h"
#include "VzFolder.h"

class CVantryCorvalePage;
class CVantryCorvaleSession;

// A version-8 folder: a version-7 folder that knows its ancestry (the ids of
// the folder documents from the top level down to it, joined by "~") and
// holds the tree of its published sub-folders. Sub-folders carry whole paths
// as display names ("Projects\Alpha"). After a page is written the data set
// files it here or into a sub-folder path given with the page, creating the
// missing sub-folders through the place.
//
// Ownership: SubFolders holds CVantryCorvaleFolder objects owned by this
// folder (deleted by the object model's destructor). The framework parent is
// the place, not owned.
class CVantryCorvaleFolder : public CVzFolder {
public:
    CVantryCorvaleFolder(CVantryCorvaleSession* session, QzDatabase& placeDb, CString displayName,
                         CString internalName, CString ancestry, QzDatabase secondDb,
                         ::VzFolderType type);
    ~CVantryCorvaleFolder() override;

    CString GetFolderAncestry() const;
    // The ancestry that this folder's sub-folders extend: its own, or the id
    // of its folder document when its h_Ancestry is empty (a top-level folder
    // may hold either). Empty for a folder without a document.
    CString GetSubFolderAncestry() const;
    // Builds SubFolders recursively from the place database; 1 always (a
    // failed search leaves the tree smaller). Thrown client statuses pass on.
    int BuildSubFolderCollection();
    // The folder below this one (depth first, itself not compared) whose
    // FolderUNID is exactly `folderUnid`, else null.
    CVantryCorvaleFolder* GetSubFolder(CString folderUnid);
    // The same search; 1 with the sub-folder's path below this folder in its
    // written form ("/A/B", CFolderPathText), else 0.
    int GetSubFolderPath(const CString& folderUnid, CString& path);
    // Files the page's document into this folder or into its dynamic
    // sub-folder path (CFolderPathText). Each level is looked for below the
    // folders of the level before, in memory and then in the place, and
    // made below the first of them when missing; never by walking display
    // names again. 0 on success or when nothing is to be done (responses;
    // the folders that hold no filed pages); else non-zero (a client status
    // or -1) with the error text.
    unsigned long AddPageToFolder(CVantryCorvalePage* page);
    // A task list, a calendar or an index (by system name, style or id):
    // its pages are listed by what they are, not filed into its view.
    bool HoldsNoFiledPages() const;

    // Appends the non-empty pieces of `text` between any of `separators`.
    static void GetStringArrayFromString(CString& text, CString& separators, CStringArray& pieces);

    // Reads a folder document: h_Name, h_Ancestry and h_SystemName as their
    // first text values trimmed, the type from h_FolderStyle (a standard list
    // without one). 0 when the document has no h_SystemName.
    static int ReadFolderDocument(QzDocument& document, CString& name, ::VzFolderType& type,
                                  CString& ancestry, CString& systemName);
    // The universal id of a document as text.
    static CString DocumentIdText(const QzDocument& document);

    // The selection term for a folder of id `folderUnid` with the tree
    // `subFolders`: h_FolderUNID = "F" alone, or
    // (h_FolderUNID = "F"  | h_FolderUNID = "S1" ...), ids as text constants.
    static CString GetFolderTreeTerm(const CString& folderUnid, const CObArray& subFolders);
    // Appends " | h_FolderUNID = "ID"" for each folder of `subFolders`, depth
    // first (a folder before its own sub-folders).
    static void AppendFolderTerms(const CObArray& subFolders, CString& clause);

private:
    QzStatus GetSubFolders(QzDatabase db, CString ancestry, QzDocumentArray& result);
    QzStatus GetViewFolder(QzDatabase db, CString folderUnid, QzViewFolder& folder);
    // The sub-folder `name` below one of `parents` (found or made by the
    // place); `parentIndex` says which. Null with the error text.
    CVantryCorvaleFolder* CreateSubFolder(const std::vector<CVantryCorvaleFolder*>& parents,
                                          const CString& name, int& parentIndex);
    bool AppendSubFolderPath(const CString& folderUnid, CStringArray& levels);
    CVantryCorvaleSession* VantrySession() const;
    unsigned long FilePage(CVantryCorvalePage* page);

    CString m_ancestry;
};

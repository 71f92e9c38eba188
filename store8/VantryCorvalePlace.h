#pragma once

#include <cstddef>
#include <vector>

#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDocumentArray.h"
#include "String.h"
#include "Tessaly.h"

class CVantryCorvaleFolder;
class CVantryCorvaleSession;
class CVzFolder;

// A version-8 place: a version-7 place whose folders form trees by their
// ancestry. The folder collection holds the top-level folders (each with its
// sub-folder tree, display names as whole paths), CreateFolder walks a path
// of folder names from the top level and creates the missing levels, the form
// collection adds the "BlogComment" pseudo-form and makes version-8 forms,
// and internal views select what the data set's queries select, over a
// folder together with its whole tree.
//
// The form name lists map system index i to display index i+5: five
// pseudo-forms precede the place's forms in the display names.
//
// Ownership: as CTessaly. Folders from CreateFolder and forms from
// CreateForm belong to the caller.
class CVantryCorvalePlace : public CTessaly {
public:
    CVantryCorvalePlace(CVantryCorvaleSession* session, CString placePath, CString serverName,
                        CString dbName, CString installPath);
    ~CVantryCorvalePlace() override;

    // The access-control folder, the top-level folders with their trees, then
    // the task-list and calendar folders. Built once. 1, or 0 with the text.
    int BuildFolderCollection() override;
    // The folder for the last level of `path` (levels by "\" or "/", empty
    // levels dropped), creating the missing levels of `type` below the last
    // existing one. A new object owned by the caller, or null with the text.
    IVzFolder* CreateFolder(CString path, ::VzFolderType type) override;
    // The version-7 writer's form as a version-8 form, or null.
    IVzForm* CreateForm(CString displayName, CString description, CObArray* fields) override;
    // The version-7 internal view with the version-8 selection. 0 with the
    // view's name, or -1 with the error text.
    long CreateViewOnTable(CString& formDisplayName, CString& formInternalName, CString& folderName,
                           IVzFolder* folder, CObArray& fields, CString& viewName) override;
    // Members, Groups, $ZQ_DBACL, All, BlogComment, then one version-8 form
    // per form document of view "h_Forms". Built once. 1, or 0 with the text.
    int BuildFormCollection() override;
    void GetBlogCommentFormMetaData();

    // The sub-folder named `name` (outer blanks aside) directly below one of
    // `parents`: the first such folder of the place below the first parent
    // that has one, else a new folder of `type` made below the first parent.
    // A new object owned by the caller, its display name its parent's
    // followed by "\" and its name; `parentIndex` says which parent holds it.
    // Null with the error text.
    CVantryCorvaleFolder* GetSubFolderBelow(const std::vector<CVantryCorvaleFolder*>& parents,
                                            const CString& name, ::VzFolderType type,
                                            int& parentIndex);

    // The selection formula of an internal view over `folder` (null: no
    // folder id): the selection of the data set over the form and the folder
    // with its whole tree (CVantryCorvaleDataSet::GetViewSelection); members
    // and groups of the access-control folder by their type.
    static CString BuildViewSelection(const CString& formDisplayName,
                                      const CString& formInternalName, const CString& folderName,
                                      IVzFolder* folder);

private:
    QzStatus GetTopLevelFolders(QzDatabase& db, QzDocumentArray& result);
    QzStatus GetTasksAndCalcFolderMetaData(QzDatabase& db, QzDocumentArray& result);
    void GetACLFolderMetaData();
    // One folder of the collection from its document, or null.
    CVantryCorvaleFolder* MakeCollectionFolder(QzDocument& document, bool fixedIds);
    CVantryCorvaleFolder* CreateVantryFolder(CString name, ::VzFolderType type,
                                             CString parentAncestry, CString parentSystemName);
    IVzFolder* WalkFolderPath(CString path, ::VzFolderType type);

    // What a level below a folder is searched and created with: the ancestry
    // its sub-folders extend and its system name.
    struct LevelParent {
        CString childAncestry;
        CString systemName;
    };
    // A published folder document found at one level.
    struct FoundLevel {
        CString name; // h_Name without outer blanks
        CString ancestry;
        CString systemName;
        CString style;
        CString documentId;
        std::size_t parentIndex = 0; // of the parent it lies below
    };
    // The folders named `name` (outer blanks aside) directly below any of
    // `parents`, or at the top level when there are none; by parent, then in
    // the order they were made.
    std::vector<FoundLevel> FindLevel(const std::vector<LevelParent>& parents, const CString& name);
    CVantryCorvaleFolder* MakeFoundFolder(const FoundLevel& found, const CString& displayName);
    CVantryCorvaleSession* VantrySession() const;
};

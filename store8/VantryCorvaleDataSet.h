#pragma once

#include <unordered_set>
#include <vector>

#include "ObArray.h"
#include "String.h"
#include "VzDataSet.h"
#include "VzPageType.h"

class CVantryCorvaleFolder;
class CVantryCorvaleForm;
class CVzField;
class CVzFolder;
class CVzForm;

// The version-8 data set over one form of one folder of a version-8 place:
// the version-7 data set and query with its own base selection. Blog
// entries and blog comments are selected by their page kind ("c_Form"), and
// with the recursive flag a folder is selected together with its whole
// sub-folder tree (wiki pages then by their kind as well).
//
// Ownership: as CVzDataSet; the form and the folder belong to the place.
class CVantryCorvaleDataSet : public CVzDataSet {
public:
    // The form is a CVzForm: the pseudo-forms Members, Groups, $ZQ_DBACL and
    // All of a version-8 place are version-7 forms. The folder's sub-folders
    // are the version-8 tree when it has one.
    CVantryCorvaleDataSet(CVzForm* form, CVzFolder* folder);
    ~CVantryCorvaleDataSet() override;

    // The version-7 query with this data set's selection. Through a view,
    // the rows are still those the selection finds (the view gives their
    // order only), so that sorting never changes which rows come. 1, or 0
    // with the error text.
    int Query(int useView, CString viewName) override;

    // The base selection the version-7 query starts from, by the first
    // matching rule, for the folder id `folderUnid` as the query uses it;
    // values as formula text constants. Empty for members and groups.
    CString GetBaseSelection(const CString& folderUnid) override;
    // The same for the data set's own folder id.
    CString GetBaseSelection();
    // The selection of an internal view over this table: the base selection
    // for the folder's own id, which every query of the table narrows (give
    // the recursive flag for the whole tree); on a discussion folder also
    // the one response-level statements use.
    CString GetViewSelection();

    // --- Writes ---
protected:
    // Both forms of Insert: a new page through the version-8 form, filed by
    // the folder tree (into the sub-folder path the page names, made when
    // missing) and then the current document. 0, or -1 with the error text;
    // a page that cannot be filed is removed again, so that a retry does not
    // write it twice. Over a version-7 pseudo-form the version-7 write.
    long InsertPage(CObArray& fields, QzDocument& parent, VzPageType pageType) override;

public:
    // Rewrites the current page through the version-8 form; it is not filed
    // again. 0, or -1 with the error text (also when it does not open).
    long Update(CObArray& fields) override;
    // One wiki version document per version of every attachment with
    // content (content flag 1), newest first, each pointing to the current
    // page. Sets "PageBody", "c_OriginalUNID" and "c_IsCurrentRevision" in
    // `fields` (appended when missing; `fields` then owns them). The
    // versions are written all or none: when one fails, the attachment is
    // marked failed with the text, the versions already written are removed
    // again, no further attachment is written, and every other attachment
    // with content is marked not stored.
    // 0 all written (or none to write); 0x202 when a version failed; -1
    // after a thrown client status; the error text says why.
    long UploadWikiVersions(CObArray& attachments, CObArray& fields) override;
    // A version document from `fields` in `document`, filed in no folder.
    // 0, or 0x202 with the error text.
    long InsertWikiVersion(CObArray& fields, QzDocument& document);
    // Stores the field's value unchanged as the rich-text item of `field` on
    // `document` and saves it; the throw-all-errors switch stays on after
    // success. 0, or -1 with the error text (switch off).
    long UpdateWikiVersionRTF(CVzField* field, QzDocument& document);

    static constexpr long kVersionFailed = 0x202;

private:
    // The version-8 form and folder of the data set, or null for the
    // version-7 pseudo-forms, which write through the version-7 code.
    CVantryCorvaleForm* WriteForm() const;
    CVantryCorvaleFolder* WriteFolder() const;
    // Deletes a written page that could not be filed; the error text says
    // why, and whether the page is gone.
    void RemoveUnfiledPage(QzDocument& document, const CString& reason);
    // One attachment's versions, newest first, each document it saved added
    // to `written`; false when one failed (the attachment is marked).
    bool UploadAttachmentVersions(CVXAttach* attachment, CObArray& fields,
                                  std::vector<QzDocument>& written);
    // Deletes the version documents of a failed upload; those that cannot be
    // deleted are counted in the error text.
    void RemoveWrittenVersions(std::vector<QzDocument>& written);

private:
    // Which rule of the base selection applies (1 to 8).
    int SelectionRule() const;
    bool IsIndexFolder() const;
    // The folder's own id, or its whole tree with the recursive flag.
    CString FolderTerm(const CString& folderUnid) const;
    CString FolderUnid() const;
    // A form's pages in the folder and its whole tree.
    CString BuildPredicate(const CString& folderUnid);

    // --- Fetch ---
public:
    // The version-7 fetch with four changes: documents that cannot be opened
    // because they are gone (551) are skipped; a page without a key gets one
    // ("$Modified" and later h_DocModified fields of the row then show the
    // new modification time); "Computed_UNID" is the page key; "FOLDERPATH"
    // is the page's sub-folder path below the data set's folder in its
    // written form (CFolderPathText: "/A/B", empty in the folder itself and
    // in folders without a tree). 1 a row, 0 no more rows, -1 an error (the
    // rest of the row is still read), 2 a document that cannot be opened or
    // the filter's 2; the error text tells why.
    //
    // A page whose main page lies outside the folder (its tree with the
    // recursive flag), or in no folder, is skipped like a document that is
    // gone, whatever the columns: blog comments are selected in the whole
    // place, and the rows are the table's own.
    long FetchNextItem(int useView, CObArray* fields) override;

private:
    // What the current page gives for "FOLDERPATH".
    struct FolderPath {
        enum Outcome { kPlaced, kFailed, kOutsideTree };
        Outcome outcome = kFailed;
        CString path;      // kPlaced
        CString errorText; // kFailed and kOutsideTree
        QzStatus status = 0;
    };

    // Makes the next accepted document current (opened, result index moved
    // on): a page whose main page lies outside the table's folder (its tree
    // with the recursive flag) is skipped, and `folderPath` holds the accepted
    // page's folder path. 1 positioned (the open status in m_currentStatus),
    // 0 none left, or the formula filter's -1 or 2.
    long PositionOnNextPage(int useView, FolderPath& folderPath);
    // The folder of the current page (of its main page for a response)
    // within the data set's folder tree.
    FolderPath ResolveFolderPath();
    // The folder id ("h_FolderUNID") of the current page's main page; a
    // thrown or failed open goes to `status`.
    CString MainPageFolderUnid(QzStatus& status);
    // The index, Tasks and Calendar folders (the latter without a folder id)
    // hold no tree of folders, and members and groups are no folder pages:
    // their rows lie nowhere (FOLDERPATH empty).
    bool HoldsNoTree() const;
    // The value rules of the pseudo-fields this fetch owns. `keyTime` is set
    // when the row's key was created now.
    void ReadComputedKey(CObArray& fields, int index, QzStatus& status, QzDatetime& keyTime,
                         bool& keyCreated);
    void ReadComputedUnid(CVzField* field, QzStatus& status);

    // Through a view: the note ids the selection finds, and whether the
    // view's entries are held to them.
    std::unordered_set<DWORD> m_viewMembers;
    bool m_restrictView = false;
};

#pragma once

#include "ObArray.h"
#include "String.h"
#include "VzDataSet.h"

class CVzFolder;
class CVzForm;

// The version-8 data set over one form of one folder of a version-8 place:
// the version-7 data set with its own base selection. Blog entries and blog
// comments are selected by their page kind ("c_Form"), and with the
// recursive flag a folder is selected together with its whole sub-folder
// tree (wiki pages then by their kind as well).
//
// Ownership: as CVzDataSet; the form and the folder belong to the place.
class CVantryCorvaleDataSet : public CVzDataSet {
public:
    // The form is a CVzForm: the pseudo-forms Members, Groups, $ZQ_DBACL and
    // All of a version-8 place are version-7 forms. The folder's sub-folders
    // are the version-8 tree when it has one.
    CVantryCorvaleDataSet(CVzForm* form, CVzFolder* folder);
    ~CVantryCorvaleDataSet() override;

    // 1 when the result is ready (the count may be 0), 0 with the error text.
    // The selections that version 7 shares (all pages, the index folder,
    // members and groups, one form in one folder) and the view road run the
    // version-7 query; the blog-entry, blog-comment and recursive selections
    // are refused with a text until the version-7 query can take a base
    // selection from its derived data sets.
    int Query(int useView, CString viewName) override;

    // The base selection the query starts from, by the first matching rule;
    // values as formula text constants. Empty for members and groups.
    CString GetBaseSelection();

private:
    // Which rule of the base selection applies (1 to 8).
    int SelectionRule() const;
    CString FolderUnid() const;
    // A form's pages in the folder and its whole tree.
    CString BuildPredicate();
};

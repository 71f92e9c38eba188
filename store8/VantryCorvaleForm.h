#pragma once

#include "ObArray.h"
#include "QzDatabase.h"
#include "String.h"
#include "VzForm.h"
#include "WinTypes.h"

class CVantryCorvaleFolder;
class CVantryCorvalePage;
class CVzPage;

// A version-8 page kind: a version-7 form whose columns end with the
// folder-level columns "Subfolder Level 1" to "Subfolder Level N" (N from
// the "FolderLevelColumnCount" option) and, for the built-in blog entry,
// wiki page, image and blog comment kinds, the columns those pages carry.
// Those four kinds also keep the defaults a new page of theirs gets.
//
// Ownership: the form owns the fields of its four default-value lists, as
// it owns those of CVzForm's lists.
class CVantryCorvaleForm : public CVzForm {
public:
    CVantryCorvaleForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                       CString parentName, CVantryCorvaleFolder* folder);
    CVantryCorvaleForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                       CString parentName);
    ~CVantryCorvaleForm() override;

    // The version-7 build, then (when it succeeded) the folder-level columns,
    // then the special columns of the form's kind. The version-7 result.
    int BuildFieldCollection() override;

    // The number of folder-level columns: the option when it reads as a
    // 4-byte number of at most kMaxFolderLevels, else 2.
    static DWORD GetFolderLevelDepth();

    // Writes a new page on `newDocument` and fills `page` with the document,
    // its dynamic sub-folder path and the response flag; the data set files
    // it. 0, or -1 with the error text.
    long Insert(CString& folderUnid, CString& folderName, CObArray& fields, QzDocument& newDocument,
                QzDocument& parent, VzPageType pageType, CVantryCorvalePage* page);
    // Writes the input fields on an existing page and saves it; `page` gets
    // the document. 0, or -1 with the error text.
    long Update(CString& folderUnid, CString& folderName, CObArray& fields, QzDocument& document,
                WORD documentKind, CVzPage* page);
    using CVzForm::Insert;
    using CVzForm::Update;

    static constexpr DWORD kDefaultFolderLevels = 2;
    // Levels are numbered 1 to 99 elsewhere; a larger count is a stray value.
    static constexpr DWORD kMaxFolderLevels = 100;

    CObArray BlogEntryFieldArray;   // owns its fields
    CObArray ImageFieldArray;       // owns its fields
    CObArray WikiPageFieldArray;    // owns its fields
    CObArray BlogCommentFieldArray; // owns its fields

private:
    void Construct();
    void GetFolderLevelXFields();
    void GetBlogEntryFormFields();
    void GetWikiPageFormFields();
    void GetImageFormFields();
    void GetBlogCommentFormFields();
    int BuildBlogEntryFieldCollection();
    int BuildImageFieldCollection();
    int BuildWikiPageFieldCollection();
    int BuildBlogCommentFieldCollection();
    void AppendSpecialColumns(const FormFieldTemplate* table);
    // One column of the field list, classified as a system column.
    void AppendColumn(const char* displayName, const char* internalName, const char* fieldType,
                      int required);
};

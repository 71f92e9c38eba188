#pragma once

#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzText.h"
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
// Those four kinds also keep the defaults a new page of theirs gets. The
// form writes the version-8 data set's pages: the sub-folder path a new page
// is to be filed under goes back on the page object, not into the page.
//
// Ownership: the form owns the fields of its four default-value lists, as
// it owns those of CVzForm's lists. Page objects and input fields stay the
// caller's.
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

    // Writes a new page on `newDocument` (defaults, inputs, response items)
    // and saves it; `page` gets the document, the dynamic sub-folder path
    // from "FOLDERPATH" and the folder-level inputs, and the response flag.
    // The data set files it. 0 with the throw-all-errors switch left on, or
    // -1 with the error text and the switch off; items written before a
    // failure are not undone. A blog entry's blog date that is no blog date
    // (FormatBlogDate) is refused before anything is written. folderName is
    // not used.
    long Insert(CString& folderUnid, CString& folderName, CObArray& fields, QzDocument& newDocument,
                QzDocument& parent, VzPageType pageType, CVantryCorvalePage* page);
    // Writes the input fields on an existing page (readers and authors merged
    // into its lists) and saves it; `page` gets the document and the
    // "FOLDERPATH" input. documentKind 4, 8 or 12 marks a response. 0 with the
    // switch left on, or -1 with the error text and the switch off; a blog
    // date is refused as on insert, before anything is written.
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

    // The writers proper: 0, or -1 with the error text set; client statuses
    // thrown inside pass to the caller.
    long InsertPage(CObArray& fields, QzDocument& newDocument, QzDocument& parent,
                    VzPageType pageType, CVantryCorvalePage* page);
    long UpdatePage(CObArray& fields, QzDocument& document, WORD documentKind, CVzPage* page);
    // Each writes its default-value list on `document`; 1. folderUnid is not used.
    int FillBlogEntryDefaultValues(CString& folderUnid, QzDocument& document);
    int FillImageDefaultValues(CString& folderUnid, QzDocument& document);
    int FillWikiPageDefaultValues(CString& folderUnid, QzDocument& document);
    int FillBlogCommentDefaultValues(CString& folderUnid, QzDocument& document);
    // The parent ids (when `parent` is not empty), the originator items and
    // "Comment by " plus the originator as the name. 1, or 0 with the error
    // text and the caller's switch mode kept.
    int AppendFieldsToBlogComments(QzDocument& document, QzDocument& parent, CString& originator);
    // Append the names every new page's readers or authors get; 1.
    int AddDefaultReaders(QzText& readers);
    int AddDefaultAuthors(QzText& authors);

    // 1 when every blog-date input of a blog entry reads as a blog date,
    // else 0 with the error text naming the column.
    int CheckBlogDates(CObArray& fields);
    // The value a text input is written with; takes note of the page name
    // and a comment's originator on the way.
    CString TextToWrite(const CString& name, CString value, CString& nameText,
                        CString& originator) const;
    // One date input: "c_" items keep only the date or the time of a date or
    // time control, the task dates only their date.
    static void WriteDateField(CVzField* field, QzDocument& document);
    // Writes one default-value list; `ownUnidItem` (when set) gets the page's
    // own universal id instead of its default.
    static void FillDefaults(const CObArray& list, QzDocument& document, const char* ownUnidItem);
};

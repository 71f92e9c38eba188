#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "IVzDataSet.h"
#include "ObArray.h"
#include "QzACLEntry.h"
#include "QzACLEntryArray.h"
#include "QzAttachmentArray.h"
#include "QzDatabase.h"
#include "QzDatetime.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzDocumentCursor.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStatus.h"
#include "QzText.h"
#include "QzTimeZone.h"
#include "QzUniversalID.h"
#include "QzViewFolder.h"
#include "String.h"
#include "StringArray.h"
#include "VzRowReader.h"
#include "WinTypes.h"

class CTessaly;
class CVXAttach;
class CVzFolder;
class CVzForm;

// The client's text of `status` (at most 512 bytes) in `text`.
void FormatStatusText(QzStatus status, CString& text);

// The version-7 record set over one form of one folder of a place. Query
// selects pages of the place database (by formula or through a named view),
// members or groups of the contacts database, or the entries of the place
// database's access-control list; FetchNextItem then hands them out one at a
// time into the caller's fields; formulas are evaluated on the page the fetch
// made current.
//
// The driver writes DocumentKind, FilterFormula, WantedDocType, the response
// flag and the evaluate-predicate flag before the one Query.
//
// Every operation runs in the client's throw-all-errors mode it relies on
// and gives the caller's mode back: a write leaves nothing behind that makes
// the next select abort at the first item a sparse page lacks.
//
// Ownership: the data set owns its results, view, compiled formula and the
// copies of the databases it holds. The form and the folder belong to the
// place and must outlive the data set. Raw note handles given out by
// OpenCurrentVzNote belong to the caller until CloseCurrentVzNote.
class CVzDataSet : public IVzDataSet {
public:
    // A null form or folder gives a data set whose queries fail with a text.
    CVzDataSet(CVzForm* form, CVzFolder* folder);
    ~CVzDataSet() override;

    CVzDataSet(const CVzDataSet&) = delete;
    CVzDataSet& operator=(const CVzDataSet&) = delete;

    // Selects the results: the access-control entries, a named view
    // (`useView` not 0) or a formula search. 1, or 0 with the error text and
    // a result count of 0.
    int Query(int useView, CString viewName) override;
    // A new page through the form, as a response or revision of `parent`
    // when that is not empty; the new page becomes the current document.
    // 0, or -1 with the error text (nothing created when the parent a
    // response needs is missing).
    long Insert(CObArray& fields, QzDocument& parent) override;
    // The same with the parent found by its key ("Computed_Key", then the
    // universal id text); an unset page type of a response kind (4, 8, 12)
    // counts as a response.
    long Insert(CObArray& fields, CString& parentKey) override;
    // Rewrites the current page through the form. 0, or -1 with the error
    // text (also when there is no current page or it does not open).
    long Update(CObArray& fields) override;
    // Does nothing; 1.
    int Delete() override;
    // Replaces every attachment of the current page by the files of
    // `attachments` (CVXAttach), with `versions` 1 each one's versions as a
    // chain of revision pages of its own, each chain begun with the page type
    // the caller set and the page hung below the last chain; the page type is
    // the caller's again afterwards. 0, or -1 with the error text when any
    // file could not be stored (each such attachment is marked failed); the
    // page then keeps its attachments as they were. The local files are
    // deleted once stored, never on failure.
    long AttachFile(CObArray& attachments, CObArray& fields, int versions) override;
    // A version-7 place keeps no wiki versions: a page of a form named "Wiki
    // Page" gets its files and versions as any other page does, rather than
    // losing them.
    long UploadWikiVersions(CObArray& attachments, CObArray& fields) override;
    // Deletes the current page and every response below it, responses
    // first. 0, or -1 with the error text: when the response list cannot be
    // read nothing is deleted; a failing delete stops there.
    long DeleteCurrentDoc() override;
    // Stores `html` on the current page through the form. 0, or -1.
    long UpdateRTF(CVzField* field, CString& html) override;
    // Reads the current page's computed values into `fields`. 0, or -1.
    long GetTSFieldValues(CObArray& fields) override;
    // Lists the current page's attachments and, for imported and office
    // pages, the source file name (empty when the page names none). 1, or 0.
    int FetchAttachments() override;
    int HasAttachments() override;
    // 1 with the name, 0 for an index outside the list (name untouched).
    int GetAttachmentName(int index, CString& name) override;
    int GetAttachmentCount() override;
    // Writes attachment `index` to `path`. 1, or 0 with the error text.
    int Detach(int index, CString path) override;
    // Makes `page` a response (a revision with page type 2) of `parent` and
    // saves it; the caller's throw-all-errors mode is restored. 0, or -1.
    long MakeResponse(QzDocument& parent, QzDocument& page) override;

    // 1 a row was read into `fields`, 0 no more rows (fields untouched), -1
    // an error (the row is still complete for the other fields), 2 a
    // document that cannot be opened; the error text tells why. `useView`
    // must be the flag given to Query.
    long FetchNextItem(int useView, CObArray* fields) override;
    // 1 when the current document is open afterwards, else 0.
    int OpenCurrentDocument() override;
    // Closes it when open; 1.
    int CloseCurrentDocument() override;
    // 1 with the raw note of the current page (opened in the page's own
    // database), 0 with the error text.
    int OpenCurrentVzNote(void*& note) override;
    // Closes `note` when it is not 0 and sets it to 0; 1.
    int CloseCurrentVzNote(void*& note) override;
    // Shows a full value in the client's zone, one hour back when the
    // adjust-time-zone option is 1 and daylight saving is in effect at the
    // value but not now. Values without date or time stay. 1.
    int ConvertToLocalTime(QzDatetime& value) override;
    // Evaluates `formula` on the current page; the first text of a text
    // result becomes the TextValue of the form's field displayed as
    // `fieldName`. 1, or -1 with the error text (none for an unknown field).
    // `second` is neither read nor written; `length` gets the result's size.
    long EvaluateFormula(const CString& formula, int& length, int& second,
                         char* fieldName) override;
    // 1 with `truth` not 0 when the current page matches `formula`; -1 the
    // formula does not compile (or a class-library exception); 2 the page's
    // note cannot be opened or a client status was thrown.
    long EvaluateFormula(const CString& formula, int& truth) override;
    // Does nothing; 1.
    long EvaluateRuleFormula(const CString& formula, int& result) override;

    // Writes rich-text item `itemName` (`nameLength` bytes, under 1024) of
    // raw note `note` into `file`, a FILE* open for writing: mode 0, 1 or 3
    // its HTML part (is-HTML 1) or else its plain-text part; mode 2 its
    // plain-text part or else the item's plain text; modes 4 to 7 nothing.
    // A static field the page lacks gives the "PageBody" of its
    // field-definition document. Always 0; `failed` is 1 when nothing could
    // be exported, with the error text telling why.
    WORD GetRTF(void* note, char* itemName, WORD nameLength, void* file, int& failed, WORD mode,
                int& isHtml) override;

    // Searches the place database; the number of documents found in
    // `results`, 0 on failure. Leaves the data set's results alone.
    int Query(CString formula, QzDocumentArray& results);
    // 1 while results are left, else 0.
    int HasMoreItems();
    // 1 when FilterFormula is not empty.
    int HasFilterCondition();

    // The next access-control entry into `fields`; 1, or 0 with the error text.
    long FetchNextACLEntry(CObArray* fields);
    // The groups of the data set's folder that list the current page's
    // "h_SystemName", once per listing.
    void GetACLGroups(CStringArray& groups);
    // "0" a main page, "1" a response, "2" a response to a response.
    CString GetDocumentType(QzDocument& document);
    // 1 with the current document's parent id in `out`, else 0.
    int Get$REF(UNIVERSALNOTEID_tag* out);

    // Exported operations without effect.
    int Upload(CString fileName);
    void Download(int kind, CString fileName);
    void SetQueryWhereClause(CString clause);
    int GetOperationType() const;

    // The status text of the last two-argument evaluation whose start,
    // evaluation or stop failed (those failures count as "does not match"),
    // else empty. Reset by every two-argument evaluation.
    CString GetEvaluationStatusText() const;
    // What the last Query read of the adjust-time-zone option.
    DWORD GetAdjustTZOption() const;
    // The number of results of the last query (0 after a failed one); a
    // formula search, whose rows are read as they are fetched, counts them
    // with a search of its own.
    int GetResultCount();

    // Parents are followed at most this deep, so that a "$REF" cycle ends.
    static constexpr int kMaxParentDepth = 64;

protected:
    // 1 with the page whose key (or universal id text) is `key`, else 0.
    int FindParent(CString& key, QzDocument& parent);
    // Stores the page key on the open current page as its only
    // "Computed_Key" item and reads the page's new modified time; 1, or 0
    // with the error text.
    int CreateComputedKey(QzDatetime& modified);
    // The page key text of `id` into `buffer` (cut to `length`, NUL
    // included); empty for a null id.
    static void ConvertUNIDToText(const UNIVERSALNOTEID_tag* id, char* buffer, DWORD length);
    // Inserts under `parent` unless the form is read-only; 0, or -1.
    long CreateNewVzDocument(QzDocument parent, CObArray& fields);
    // The insert shared by both forms of Insert, with the page type chosen:
    // 0, or -1 with the error text.
    virtual long InsertPage(CObArray& fields, QzDocument& parent, VzPageType pageType);
    // A new document of the place database with the page form; 1, or 0 with
    // the status text in `text`.
    int CreatePageDocument(QzDocument& document, CString& text);
    // The start both kinds of page insert share: a response or revision
    // needs its parent, then a new page document. 1, or 0 with the error text.
    int StartPageInsert(const QzDocument& parent, VzPageType pageType, QzDocument& document);
    // The selection a formula query starts from, before the filter is added;
    // `folderUnid` is the folder id as the query uses it. Here all pages, the
    // index folder or one form in one folder; empty for members and groups.
    virtual CString GetBaseSelection(const CString& folderUnid);
    // A statement of responses (document kind 4, 8 or 12) over a folder: its
    // pages are the responses in the threads of the folder's own pages, on
    // both roads. Not in the index folders, whose tables take the place's
    // pages wherever they are filed.
    bool IsResponseTable() const;
    // The folders whose tables tell main pages from responses by the threads
    // of the folder's own pages: all but the index folders and the member
    // and group lists.
    bool ListsThreads() const;
    // The registry option VANTRY_ADJUSTTZ; 0 when it cannot be read.
    DWORD ReadAdjustTZOption();
    // 1 always; `folderUnid` holds the "h_FolderUNID" of the nearest
    // ancestor that has one, else "".
    int GetRevisionFolderUNID(const QzDocument& document, CString& folderUnid);

    // The steps of the fetch that the version-8 fetch builds on.
    // Makes the next result the current document and opens it; the status
    // of that step is kept in m_currentStatus (returned, not thrown).
    void PositionNext(int useView);
    // PositionNext past the pages deleted since the query (551: they are no
    // longer in the result). False when no result is left.
    bool PositionNextLive(int useView);
    void ReadPageForm();
    // Whether the fetch hands out `document`: of the wanted document type
    // when the response filter is on, and where the folder lists threads a
    // response exactly when the table is a response table.
    bool IsWantedKind(QzDocument& document);
    // Fills one field from the current document by its reader; the last
    // client status it saw goes to `status`.
    void ReadField(CVzField* field, const CVzRowReader::Reader& reader, QzStatus& status);
    // Reads one field of `fields` at `index` with its reader; the last client
    // status it saw goes to `status`. False for a field that failed with its
    // own error text.
    using FieldReader = std::function<bool(CObArray& fields, int index,
                                           const CVzRowReader::Reader& reader, QzStatus& status)>;
    // Reads the positioned current document into `fields` (null entries
    // skipped) and closes it: 2 with the status text when it did not open;
    // else the page form, then each field through `read` (ReadField when
    // empty), each followed by the field status rule. 1, or -1 when a field
    // failed; the rest of the row is still read. Item statuses are returned,
    // not thrown, while it reads.
    long ReadPositionedRow(CObArray* fields, const FieldReader& read);
    // 1 when `parent` is the document that `document`'s "$REF" names.
    int GetParentDoc(const QzDocument& document, QzDocument& parent);
    bool IsAccessControl() const;
    // Statuses of a field read that only say "no such item".
    static bool IsItemNotFound(QzStatus status);

    int m_resultIndex = 0;
    QzStatus m_currentStatus = 0; // of the last positioning or open
    int m_attachmentCount = 0;
    CVzRowReader m_rowReader; // of the fields fetched last, and the current row's items

private:
    static CString GetStringValue(int kind, int value);
    int Get$REF(const QzDocument& document, UNIVERSALNOTEID_tag* out);
    int OpenVzNote(QzDocument document, void*& note);
    // Reads the "$REF" of an open raw note; 1, or 0 (with the error text when
    // the item lookup failed).
    int ReadRef(DWORD rawNote, UNIVERSALNOTEID_tag* out);
    // Compiles `formula` (unnamed) into a new handle in `compiled`; 0, or the
    // status with `compiled` 0.
    WORD CompileFormula(const CString& formula, DWORD& compiled);
    // Stops the filter's computation and frees its compiled formula.
    void ForgetFilterFormula();
    void SetCError(WORD status);
    void SetCError(WORD status, const char* detail);

    void ReadTextField(CVzField* field, const CVzRowReader::Reader& reader, QzStatus& status);
    // The form of a page whose "h_Form" is `systemName`: its display name
    // and whether it is one of the imported kinds, looked up once per name.
    struct PageForm {
        CString displayName;
        bool imported = false;
    };
    const PageForm& PageFormOf(CTessaly& place, const char* systemName);
    CString FolderNameOfPage();
    // The static-field fallback of GetRTF: 1 when the field-definition
    // document's body was exported.
    int GetStaticFieldRTF(const CString& itemName, void* file, WORD mode, int& isHtml);
    CTessaly* Place() const;
    bool IsMembersOrGroups() const;

    // The search of a response table: the documents of `threads` (the
    // folder's own selection with its descendants) that are responses the
    // filter takes, in the threads' order. 1, or 0 with the error text.
    int SearchResponses(const CString& threads);
    // Opens the current page for a write: 1, or 0 with the error text.
    int OpenForWrite();
    void GetAttachments();
    // One revision page per version of `attachment`, chained through the
    // versions that are not drafts; the main page then hangs below the last
    // of them. 0, or -1 (every version not stored marks the attachment).
    long UploadVersions(CVXAttach* attachment, CObArray& fields);

    CVzForm* m_vzForm;             // not owned
    CVzFolder* m_vzFolder;         // not owned
    DWORD m_compiledFormula;       // memory handle of the two-argument evaluation, 0 none
    CString m_compiledFormulaText; // the formula m_compiledFormula holds
    DWORD m_filterCompute = 0;     // its computation, started once, 0 none
    int m_resultCount;
    QzSearchOptions m_searchOptions;
    QzViewFolder m_view;
    QzDocumentArray m_searchResults; // a response table's results
    QzDocumentCursor m_searchCursor; // a formula search's results, read as fetched
    bool m_streamed = false;         // the results come from m_searchCursor
    QzFormula m_selectionFormula;
    QzAttachmentArray m_attachmentList;
    QzDatabase m_contactsDatabase;
    CString m_formDisplayName;               // the last fetched page's form
    std::map<CString, PageForm> m_pageForms; // by "h_Form"; bounded by kMaxPageForms
    const std::pair<const CString, PageForm>* m_lastPageForm = nullptr; // in m_pageForms
    QzText m_pageFormTexts;                                             // the last page's "h_Form"
    static constexpr std::size_t kMaxPageForms = 256;
    DWORD m_adjustTZOption;
    // The local zone and whether it is summer time there now, taken once per
    // query: every row of a select is moved by the same rule.
    struct LocalTimeRule {
        QzTimeZone zone;
        bool nowDaylight = false;
    };
    std::optional<LocalTimeRule> m_localTime;
    int m_indexFolderFlag;
    int m_aclFlag;
    QzACLEntryArray m_aclEntries;
    QzACLEntry m_currentACLEntry;
    int m_operationType;
    CString m_queryWhereClause;
    CString m_evaluationStatusText;
    int m_staticRTFDepth = 0; // 1 while GetRTF exports a field-definition body
};

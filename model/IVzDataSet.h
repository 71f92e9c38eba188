#pragma once

#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDatetime.h"
#include "QzDocument.h"
#include "String.h"
#include "VzPageType.h"
#include "WinTypes.h"

class CVzField;
class IVzFolder;
class IVzForm;

// The cursor over the pages of one form in one folder, with the writes on the
// page it made current. The stores implement the query, the fetch and the
// writes; the bodies here answer "nothing to do".
//
// Results the driver relies on: Query 1 or 0; FetchNextItem 1 (a row), 0 (no
// more rows), -1 (error), 2 (a document that cannot be opened); Insert,
// Update, AttachFile and DeleteCurrentDoc 0 on success, -1 on error. Every
// failure leaves its text in the error text.
//
// Ownership: a data set belongs to whoever asked the factory for it. The form
// and the folder belong to the place and must outlive the data set; the
// destructor neither deletes them nor closes the current document.
class IVzDataSet {
public:
    // Page type VZ_PAGE_UNSET, every flag and DocumentKind 0, texts empty,
    // empty document and database objects.
    IVzDataSet(IVzForm* form, IVzFolder* folder);
    IVzDataSet(const IVzDataSet& other);
    IVzDataSet& operator=(const IVzDataSet& other);
    virtual ~IVzDataSet();

    // 1 with the first CVzField of `fields` displayed as `displayName` (exact
    // comparison), else 0 with null. `fields` holds CVzField objects only.
    virtual int GetTSField(CString displayName, CObArray& fields, CVzField*& field);
    virtual int Query(int useView, CString viewName) = 0;
    virtual long Insert(CObArray& fields, QzDocument& parent) = 0;
    virtual long Insert(CObArray& fields, CString& parentKey) = 0;
    virtual long Update(CObArray& fields) = 0;
    virtual int Delete() = 0;
    virtual long AttachFile(CObArray& attachments, CObArray& fields, int versions) = 0;
    virtual long DeleteCurrentDoc() = 0;
    virtual long UpdateRTF(CVzField* field, CString& html);
    // Exports one rich-text item of a raw note into the caller's open file.
    virtual WORD GetRTF(void* note, char* itemName, WORD nameLength, void* file, int& failed,
                        WORD mode, int& isHtml);
    virtual int FetchAttachments();
    virtual int HasAttachments();
    virtual int GetAttachmentName(int index, CString& name);
    virtual int GetAttachmentCount();
    virtual int Detach(int index, CString path);
    virtual long FetchNextItem(int useView, CObArray* fields);
    virtual long GetTSFieldValues(CObArray& fields);
    // A copy of the current document (sharing the client's note).
    virtual QzDocument GetCurrentDocument();
    virtual int OpenCurrentDocument();
    virtual int CloseCurrentDocument();
    virtual int OpenCurrentVzNote(void*& note);
    virtual int CloseCurrentVzNote(void*& note);
    virtual int ConvertToLocalTime(QzDatetime& value);
    virtual void SetResponse(int response);
    virtual int GetResponse();
    virtual VzPageType GetPageType();
    virtual void SetPageType(VzPageType pageType);
    virtual long MakeResponse(QzDocument& document, QzDocument& parent);
    virtual CString GetErrorMessage();
    virtual void SetErrorMessage(CString text);
    // A one-character text whose character code is the flag's low byte
    // (flag 1 gives the character with code 1, not "1"): the driver reads it so.
    virtual CString GetEvalPredicateFlag();
    virtual void SetEvalPredicateFlag(int flag);
    virtual CString GetImportedOrgFileName();
    virtual void SetImportedOrgFileName(CString fileName);
    virtual long EvaluateFormula(const CString& formula, int& length, int& second, char* fieldName);
    virtual long EvaluateFormula(const CString& formula, int& result);
    virtual long EvaluateRuleFormula(const CString& formula, int& result);
    virtual long UploadWikiVersions(CObArray& attachments, CObArray& fields);

    // Whether a version-8 query covers the sub-folders; set before Query.
    void SetRecursiveFlag(int flag);
    // Makes `document` (a page the data set fetched before) the page the
    // writes on the current page go to.
    void SetCurrentDocument(const QzDocument& document) { m_currentDocument = document; }

protected:
    CString m_errorMessage;
    CString m_importedOrgFileName;
    int m_evalPredicateFlag; // evaluate FilterFormula on each view document
    QzDocument m_currentDocument;
    VzPageType m_pageType;
    int m_recursiveFlag;

public:
    int m_responseFlag;   // fetched documents must have WantedDocType
    int ImportedPageFlag; // 1 when the current page is an imported or office page
    // 2 main topics, 4 responses, 8 responses to responses, 12 either
    // response level, anything else unrestricted; written by the driver.
    WORD DocumentKind;
    CString FilterFormula; // the statement's selection formula
    CString WantedDocType; // "0", "1" or "2"

protected:
    QzDatabase m_placeDatabase;
    IVzForm* m_form;     // not owned
    IVzFolder* m_folder; // not owned
};

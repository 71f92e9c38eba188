#pragma once

#include "FormFieldTemplate.h"
#include "IVzForm.h"
#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "StoreClient.h"
#include "String.h"
#include "VzFormType.h"
#include "VzPageType.h"

class CVzField;
class CVzFolder;

// A version-7 page kind of a place: its kind from the display name, the
// columns of its tables (built-in templates, then the place's field
// definitions) and the default items a new page gets.
//
// Ownership: the form owns the fields of its field list, of the three
// default-value lists and of every earlier build (kept until the form is
// destroyed, because callers may still hold pointers into an earlier list).
// ParentFolder is not owned.
class CVzForm : public IVzForm {
public:
    CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
            CString parentName, CVzFolder* folder);
    CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
            CString parentName);
    ~CVzForm() override;

    // The built-in columns by the form's flags, then its field definitions
    // from the place database. 1, or 0 after a failure (error text set; the
    // fields appended so far stay).
    int BuildFieldCollection() override;
    // 1 for the pseudo-forms All, Members, Groups and the access-control list.
    int IsReadOnlyForm() override;
    // Do nothing; 1.
    virtual int Open();
    virtual int Close();

    // Each appends one template table to the field list; 1.
    int GetSystemFields();
    int GetItemLevelACLFields();
    int GetInternalFields();
    int GetAllFormFields();
    int GetDiscussionFields();

    // 1 with the first field of that internal name (exact), else 0 with
    // null. Nothing is searched while the field count is 0.
    int GetFieldByInternalName(CString internalName, CVzField*& field);

    // Writes a new page on `newDocument`: the page items with their
    // defaults, the task and calendar defaults, the input fields, the
    // response items when `parent` is not empty; saves and files it.
    // 0, or -1 with the error text; the switch stays on after success and
    // is off after a failure. A failure before the save leaves nothing
    // saved; a failure after it says that the page was saved.
    virtual long Insert(CString& folderUnid, CString& folderName, CObArray& fields,
                        QzDocument& newDocument, QzDocument& parent, VzPageType pageType);
    // Writes the input fields on an existing page, saves and re-files it
    // (responses, kinds 4, 8 and 12, are not filed). 0, or -1 with the error
    // text; a failure before the save drops every change made to the page.
    virtual long Update(CString& folderUnid, CString& folderName, CObArray& fields,
                        QzDocument& document, WORD documentKind);
    // Reads the page's computed values back into `fields`. Reads with the
    // switch off (missing items are normal here) and restores the caller's
    // mode. 0, or -1 with the error text.
    long GetTSFieldValues(CString& folderUnid, CObArray& fields, QzDocument& document);
    // Rewrites the system's tags in `html` (in place) and stores it as the
    // MIME part item named by `field`'s internal name; saves. 0, or -1 with
    // the error text and the page as stored before.
    long UpdateRTF(CString& folderUnid, CString& folderName, CVzField* field, CString& html,
                   QzDocument& document);

    CString GetMessage() const;
    void SetMessage(CString text);

protected:
    int FillSysFieldDefaultValues(CString& folderUnid, QzDocument& document);
    int FillTaskControlDefaultValues(CString& folderUnid, QzDocument& document);
    int FillCalendarControlDefaultValues(CString& folderUnid, QzDocument& document);
    // The system defaults, then the task and calendar ones when the form has
    // such a control.
    void FillPageDefaultValues(CString& folderUnid, QzDocument& document);
    long InsertPage(CString& folderUnid, CString& folderName, CObArray& fields,
                    QzDocument& newDocument, QzDocument& parent, VzPageType pageType);
    long UpdatePage(CString& folderUnid, CString& folderName, CObArray& fields,
                    QzDocument& document, WORD documentKind);
    // Makes `document` a response of `parent` with the parent's id and the
    // page type ("h_Revision" for a revision, else "h_Response").
    void WriteResponseItems(QzDocument& document, QzDocument& parent, VzPageType pageType);
    // "Re:" and the parent's "h_Name"; the parent is closed afterwards.
    CString GenerateRespTitle(QzDocument& document, QzDocument& parent);

    // The default-value lists; 1.
    int BuildSysFieldCollection();
    int BuildTaskControlFieldCollection();
    int BuildCalendarControlFieldCollection();
    // 1 for the internal names page writers must not write.
    int IsReadOnlyField(CString& internalName);
    // Runs a write with the switch on; a thrown status switches it off and
    // gives -1 with the status text in `errorText`.
    template <typename Body>
    static long GuardedWrite(CString& errorText, Body&& body) {
        constexpr int kThrown = -2;
        QzSetThrowAllErrorsGlobal(1);
        CString text;
        const long result = VzCatching(text, kThrown, body);
        if (result == 0) {
            return 0;
        }
        QzSetThrowAllErrorsGlobal(0);
        if (result == kThrown) {
            errorText = text;
        }
        return -1;
    }
    // The value kinds the page writers tell apart by a field's type number.
    static bool IsDateKind(int type);
    static bool IsNumberKind(int type);
    static bool IsTextKind(int type);
    // The date part of `value` alone.
    static QzDatetime DateOnly(const QzDatetime& value);

private:
    // Handles the first doc-link tag at or after `position`; true when it
    // was replaced by an anchor.
    bool ReplaceTvxDocLinkTag(CString& html, int& position);
    // The id text of this form's page whose "DocLinkUNID" is `key`, or "".
    void GetVzUNID(CString key, CString& unid);
    // Writes one input field by its kind (the insert's and update's rules).
    void WriteInputField(CVzField* field, QzDocument& document);
    // Adds the page to the view of `folderName` unless that is Index, Tasks
    // or Calendar; thrown statuses pass through.
    void FilePage(CString& folderName, QzDocument& document);
    // FilePage after the save: 0, or -1 with a text that says the page was saved.
    long FileSavedPage(CString& folderName, QzDocument& document);
    void Construct();
    // Appends `table` to the field list with that classification.
    void AppendTemplates(const FormFieldTemplate* table, int classification);
    // Fills `list` from `table` with the defaults as value texts; returns the count.
    static int BuildDefaultList(CObArray& list, const FormFieldTemplate* table);
    // 1 a task or calendar control, 0 an ordinary field, -1 an incomplete definition.
    long SetFieldMetaData(QzDocument& fieldDocument, CVzField* field);
    int AddSubFormFields(CVzField* control);
    int AddACLFormFields(CString displayName);
    // Moves the fields of the current list to the retired ones.
    void RetireFieldList();

    CString m_message;
    CString m_linkError;      // a found doc link whose address cannot be built
    bool m_pageSaved = false; // the current write got past its save

public:
    CObArray SysFieldArray;      // owns its fields
    CObArray TaskFieldArray;     // owns its fields
    CObArray CalendarFieldArray; // owns its fields
    int SysFieldCount;
    QzDatabase PlaceDatabase;
    QzDatabase ContactsDatabase; // held for the access forms; never opened here
    int ImportedFormFlag;
    int AllPagesFlag;
    ::VzFormType FormType;
    int TaskControlFlag;
    int CalendarControlFlag;

private:
    CObArray m_retiredFields; // owns the fields of earlier builds
};

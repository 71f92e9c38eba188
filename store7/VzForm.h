#pragma once

#include "FormFieldTemplate.h"
#include "IVzForm.h"
#include "ObArray.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "String.h"
#include "VzFormType.h"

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

    CString GetMessage() const;
    void SetMessage(CString text);

protected:
    // The default-value lists; 1.
    int BuildSysFieldCollection();
    int BuildTaskControlFieldCollection();
    int BuildCalendarControlFieldCollection();
    // 1 for the internal names page writers must not write.
    int IsReadOnlyField(CString& internalName);

private:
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

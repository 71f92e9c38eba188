#pragma once

#include "ObArray.h"
#include "Object.h"
#include "String.h"

class CVzField;
class IVzFolder;

// A page kind of a place with its field list. The stores build the list and
// may declare a form read-only.
//
// Ownership: a form belongs to its place or to the folder that found it. The
// implementing form owns and deletes the fields of m_fieldList; this
// destructor does not. ParentFolder is not owned. The form derives from
// CObject only so that places and folders can keep it in a CObArray.
class IVzForm : public CObject {
public:
    // Error and server name empty, no fields, every flag 0, ParentFolder set
    // from `folder` (null by the second constructor).
    IVzForm(CString displayName, CString internalName, CString parentName, IVzFolder* folder);
    IVzForm(CString displayName, CString internalName, CString parentName);
    ~IVzForm() override;

    IVzForm(const IVzForm&) = delete;
    IVzForm& operator=(const IVzForm&) = delete;

    // 1 with the internal name of the first field displayed as `displayName`
    // (exact comparison, the whole list whatever the field count), else 0
    // with `internalName` untouched.
    virtual int GetVzFieldInternalName(CString displayName, CString& internalName) const;
    // 1 with the first field displayed as `displayName` (exact comparison),
    // else 0 with null. Nothing is searched while the field count is 0.
    virtual int GetField(CString displayName, CVzField*& field) const;
    // Builds m_fieldList and the field count; 1, or 0 with the error text.
    virtual int BuildFieldCollection() = 0;
    // 1 when the driver must refuse writes to the form's tables.
    virtual int IsReadOnlyForm();
    virtual CString GetDisplayName() const;
    virtual void SetDisplayName(CString name);
    virtual CString GetInternalName() const;
    virtual void SetInternalName(CString name);
    virtual CString GetParentName() const;
    virtual void SetParentName(CString name);
    virtual CString GetServerName() const;
    virtual void SetServerName(CString name);
    virtual CString GetErrorMessage() const;
    virtual void SetErrorMessage(CString text);
    virtual unsigned int GetTotalFields() const;

protected:
    CString m_errorMessage;
    CString m_displayName;
    CString m_internalName; // system name; pseudo-forms "h_" and their name
    CString m_parentName;   // the place's display name, used in links
    CString m_serverName;   // set by the driver before every statement
    unsigned int m_totalFields;

public:
    CObArray m_fieldList; // CVzField*, owned by the implementing form
    int MembersFormFlag;
    int GroupsFormFlag;
    int ACLFormFlag;
    int BlogEntryFlag;
    int WikiPageFlag;
    int ImageFlag;
    int BlogCommentFlag;
    // The folder the form is used in; the driver writes the table's folder
    // here before it asks for the fields. Not owned.
    IVzFolder* ParentFolder;
};

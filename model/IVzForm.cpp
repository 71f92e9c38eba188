/*
 * Describes a page kind through its names, flags and field list, and finds fields by the name
 * shown to users. The implementing form fills the list and sets the field count in
 * BuildFieldCollection; until then the lookups find nothing. The two lookups treat the count
 * differently, so list and count must be set together.
 */
#include "IVzForm.h"

#include "VzField.h"

IVzForm::IVzForm(CString displayName, CString internalName, CString parentName, IVzFolder* folder)
    : m_displayName(std::move(displayName))
    , m_internalName(std::move(internalName))
    , m_parentName(std::move(parentName))
    , m_totalFields(0)
    , MembersFormFlag(0)
    , GroupsFormFlag(0)
    , ACLFormFlag(0)
    , BlogEntryFlag(0)
    , WikiPageFlag(0)
    , ImageFlag(0)
    , BlogCommentFlag(0)
    , ParentFolder(folder) {}

// Delegates with a null folder, so the starting values are set in one place.
IVzForm::IVzForm(CString displayName, CString internalName, CString parentName)
    : IVzForm(std::move(displayName), std::move(internalName), std::move(parentName), nullptr) {}

IVzForm::~IVzForm() = default;

// Ignores the field count: with three fields listed and a count still at 0, this search can
// succeed while GetField returns 0.
int IVzForm::GetVzFieldInternalName(CString displayName, CString& internalName) const {
    for (int i = 0; i < m_fieldList.GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(m_fieldList[i]);
        if (field != nullptr && field->GetDisplayName() == displayName) {
            internalName = field->GetInternalName();
            return 1;
        }
    }
    return 0;
}

int IVzForm::GetField(CString displayName, CVzField*& field) const {
    field = nullptr;
    // The count only opens or bars the search. The loop runs to the size of the list, so a count
    // of 2 over five entries still searches all five.
    if (m_totalFields == 0) {
        return 0;
    }
    for (int i = 0; i < m_fieldList.GetSize(); ++i) {
        auto* candidate = static_cast<CVzField*>(m_fieldList[i]);
        if (candidate != nullptr && candidate->GetDisplayName() == displayName) {
            // The caller receives the form's own object, not a copy, and must not delete it.
            field = candidate;
            return 1;
        }
    }
    return 0;
}

// Forms accept writes unless a derived class overrides this.
int IVzForm::IsReadOnlyForm() {
    return 0;
}

CString IVzForm::GetDisplayName() const {
    return m_displayName;
}

void IVzForm::SetDisplayName(CString name) {
    m_displayName = std::move(name);
}

CString IVzForm::GetInternalName() const {
    return m_internalName;
}

void IVzForm::SetInternalName(CString name) {
    m_internalName = std::move(name);
}

CString IVzForm::GetParentName() const {
    return m_parentName;
}

void IVzForm::SetParentName(CString name) {
    m_parentName = std::move(name);
}

CString IVzForm::GetServerName() const {
    return m_serverName;
}

void IVzForm::SetServerName(CString name) {
    m_serverName = std::move(name);
}

CString IVzForm::GetErrorMessage() const {
    return m_errorMessage;
}

void IVzForm::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

unsigned int IVzForm::GetTotalFields() const {
    return m_totalFields;
}

#pragma once

#include "IVzFolder.h"
#include "ObArray.h"
#include "PtrArray.h"
#include "QzDatabase.h"
#include "String.h"
#include "StringArray.h"

class CVzSession;

// A version-7 folder of a place. It keeps the place's two databases, can find
// the forms that the pages of its own view use and, for the access-control
// pseudo-folder, points to the place's group records.
//
// Ownership: the folder owns the forms it found; the group records belong to
// the place; the session is not owned.
class CVzFolder : public IVzFolder {
public:
    CVzFolder(CVzSession* session, QzDatabase& placeDb, CString displayName, CString internalName,
              QzDatabase contactsDb, ::VzFolderType type);
    ~CVzFolder() override;

    // For "TessalyACL" the forms Members and Groups, otherwise one form per
    // distinct "h_Form" of the folder's view. 1, or 0 with the error text.
    int BuildFormCollection();
    // 1 with the name at `index`; past the end 0 and "".
    int GetFormDisplayName(int index, CString& name);
    // 1 with the name at `index`; past the end 0 and `name` untouched.
    int GetFormInternalName(int index, CString& name);
    unsigned int GetTotalForm() const;
    // Do nothing; 1.
    int Open();
    int Close();

    void SetMessage(CString text);
    CString GetMessage() const;
    QzDatabase GetScrivaDatabase() const;
    void SetScrivaDatabase(QzDatabase database);

    CPtrArray& GetGroupRecords() { return m_groupRecords; }

private:
    int IsStringAdded(CStringArray& list, CString value);
    void AddForm(CString displayName, CString internalName);

protected:
    CString m_message;
    CStringArray m_formDisplayNames;
    CStringArray m_formInternalNames;
    unsigned int m_formCount;
    CObArray m_forms; // owns its forms (CVzForm*)
    QzDatabase m_placeDatabase;
    QzDatabase m_contactsDatabase;
    CPtrArray m_groupRecords; // VzGroupInfo*, owned by the place
};

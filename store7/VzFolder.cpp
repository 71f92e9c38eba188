/*
 * Finds which forms a folder's pages use and keeps a form object for each one it resolves.
 * BuildFormCollection does the work and fills the lists that the name getters and the count read,
 * so it has to run before them. It goes from page to internal form name, then from that name to a
 * form document, and AddForm records the result.
 */
#include "VzFolder.h"

#include <utility>

#include "Exception.h"
#include "QzStatusException.h"
#include "StoreClient.h"
#include "VzForm.h"
#include "VzSession.h"

CVzFolder::CVzFolder(CVzSession* session, QzDatabase& placeDb, CString displayName,
                     CString internalName, QzDatabase contactsDb, ::VzFolderType type)
    : IVzFolder(session, displayName, internalName, type)
    , m_formCount(0)
    , m_placeDatabase(placeDb)
    , m_contactsDatabase(std::move(contactsDb)) {}

CVzFolder::~CVzFolder() {
    // The array holds plain pointers, so the forms are deleted before the list is emptied.
    for (int i = 0; i < m_forms.GetSize(); ++i) {
        delete m_forms[i];
    }
    m_forms.RemoveAll();
    m_groupRecords.RemoveAll(); // the place's
}

int CVzFolder::BuildFormCollection() {
    const int result = VzCatching(m_errorMessage, 0, [&] {
        QzSetThrowAllErrorsGlobal(0);
        if (m_displayName == "TessalyACL") {
            AddForm("Members", "h_Members");
            AddForm("Groups", "h_Groups");
        } else {
            m_formInternalNames.RemoveAll();
            VzWalkView(m_placeDatabase, m_internalName, [&](QzDocument& page) {
                CString form;
                VzFirstText(page, "h_Form", form);
                // Keeps the names distinct: pages using A, B, A leave the list as A, B.
                if (IsStringAdded(m_formInternalNames, form) == 0) {
                    m_formInternalNames.Add(form);
                }
            });
            // Each name takes its own walk of "h_Forms", so three names mean three walks. A name
            // without a matching document adds no form.
            for (int i = 0; i < m_formInternalNames.GetSize(); ++i) {
                const CString systemName = m_formInternalNames[i];
                VzWalkView(m_placeDatabase, "h_Forms", [&](QzDocument& formDocument) {
                    CString candidate;
                    CString displayName;
                    if (VzFirstText(formDocument, "h_SystemName", candidate) == 1 &&
                        candidate == systemName &&
                        VzFirstText(formDocument, "h_Name", displayName) == 1) {
                        AddForm(displayName, systemName);
                    }
                });
            }
        }
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    return result;
}

int CVzFolder::GetFormDisplayName(int index, CString& name) {
    // The last argument decides what a bad index does to `name`: true blanks it, false leaves it
    // alone.
    return VzNameAt(m_formDisplayNames, index, name, true);
}

int CVzFolder::GetFormInternalName(int index, CString& name) {
    return VzNameAt(m_formInternalNames, index, name, false);
}

unsigned int CVzFolder::GetTotalForm() const {
    return m_formCount;
}

int CVzFolder::Open() {
    return 1;
}

int CVzFolder::Close() {
    return 1;
}

void CVzFolder::SetMessage(CString text) {
    m_message = text;
}

CString CVzFolder::GetMessage() const {
    return m_message;
}

QzDatabase CVzFolder::GetScrivaDatabase() const {
    return m_placeDatabase;
}

void CVzFolder::SetScrivaDatabase(QzDatabase database) {
    // Later view walks and newly added forms use this database; forms already in the list are not
    // rebuilt.
    m_placeDatabase = std::move(database);
}

int CVzFolder::IsStringAdded(CStringArray& list, CString value) {
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] == value) {
            return 1;
        }
    }
    return 0;
}

void CVzFolder::AddForm(CString displayName, CString internalName) {
    auto* form = new CVzForm(m_placeDatabase, displayName, internalName, m_displayName, this);
    form->ContactsDatabase = m_contactsDatabase;
    m_forms.Add(form);
    m_formDisplayNames.Add(displayName);
    // Moves in step with m_forms and m_formDisplayNames, which grow only here.
    ++m_formCount;
}

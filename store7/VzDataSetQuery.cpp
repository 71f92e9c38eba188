// The data set's query: the selection formula, the search or the view it runs.

#include "VzDataSet.h"

#include <set>

#include "QzACL.h"
#include "Registry.h"
#include "Valtext.h"
#include "VzDataSetInternals.h"
#include "VzFolder.h"
#include "VzForm.h"

using namespace vzdataset;

DWORD CVzDataSet::ReadAdjustTZOption() {
    const std::string path = std::string(HKEY_SERVER) + VANTRY_OPTIONS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return 0;
    }
    // Zeroed first, so that a value shorter than four bytes leaves nothing undefined.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, VANTRY_ADJUSTTZ, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? value : 0;
}

bool CVzDataSet::IsAccessControl() const {
    return m_aclFlag != 0 || (m_vzForm != nullptr && m_vzForm->ACLFormFlag != 0);
}

bool CVzDataSet::IsMembersOrGroups() const {
    return m_vzForm != nullptr && (m_vzForm->MembersFormFlag != 0 || m_vzForm->GroupsFormFlag != 0);
}

int CVzDataSet::Query(int useView, CString viewName) {
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_resultCount = 0;
        m_errorMessage = "The data set has no form or no folder";
        return 0;
    }
    m_streamed = false;
    m_searchCursor.Clear();
    m_searchResults.Clear();
    const int result = VzCatching(m_errorMessage, 0, [&]() -> int {
        if (IsAccessControl()) {
            m_resultIndex = 0;
            m_resultCount = 0;
            QzACL acl;
            QzStatus status = m_placeDatabase.GetACL(&acl);
            QzACLEntryArray entries;
            if (status == 0) {
                status = acl.GetEntries(&entries);
            }
            if (status != 0) {
                m_errorMessage = VzStatusText(status);
                return 0;
            }
            m_aclEntries = entries;
            m_resultCount = static_cast<int>(m_aclEntries.GetCount());
            return 1;
        }

        m_adjustTZOption = ReadAdjustTZOption();
        m_localTime.reset();
        m_searchOptions.SetNoteType(1);

        // Responses carry no folder id of their own: a response table starts
        // from the folder's own pages and takes their threads along.
        const bool responses = IsResponseTable();
        CString selection = GetBaseSelection(m_vzFolder->FolderUNID);
        if (responses) {
            selection = "(" + selection + " | @AllDescendants)";
        }

        m_resultIndex = 0;
        m_resultCount = 0;

        if (useView != 0) {
            if (m_view.IsOpen()) {
                m_view.Close();
            }
            QzDatabase& database = IsMembersOrGroups() ? m_contactsDatabase : m_placeDatabase;
            m_view = QzViewFolder();
            QzStatus status = database.GetViewFolder(viewName, &m_view);
            if (status == 0) {
                status = m_view.Open(0);
            }
            if (status != 0) {
                m_errorMessage = VzStatusText(status);
                return 0;
            }
            m_resultCount = static_cast<int>(m_view.GetEntryCount());
            if (m_resultCount > 100) {
                m_view.SetCacheSize(static_cast<DWORD>(m_resultCount));
            }
            return 1;
        }

        if (responses) {
            return SearchResponses(selection);
        }
        // In parentheses: a filter of its own "|" must not widen the folder's
        // selection.
        if (HasFilterCondition()) {
            selection += " & (";
            selection += FilterFormula;
            selection += ")";
        }
        if (m_vzForm->MembersFormFlag != 0) {
            selection = "h_Type=\"h_Member\"";
        } else if (m_vzForm->GroupsFormFlag != 0) {
            selection = "h_Type=\"h_Group\"";
        }
        FilterFormula = selection;
        m_selectionFormula.SetText(selection);

        // The rows are searched as they are fetched: nothing is kept per row.
        QzStatus status = 0;
        if (IsMembersOrGroups() && !m_contactsDatabase.IsOpen()) {
            status = m_contactsDatabase.Open(128, "");
        }
        QzDatabase& database = IsMembersOrGroups() ? m_contactsDatabase : m_placeDatabase;
        if (status == 0) {
            status = database.Search(m_selectionFormula, m_searchOptions, &m_searchCursor);
        }
        if (status != 0) {
            m_errorMessage = VzStatusText(status);
            return 0;
        }
        m_streamed = true;
        return 1;
    });
    if (result != 1) {
        m_resultCount = 0;
        m_streamed = false;
        m_searchCursor.Clear();
    }
    return result;
}

bool CVzDataSet::IsResponseTable() const {
    return (DocumentKind == 4 || DocumentKind == 8 || DocumentKind == 12) && ListsThreads();
}

bool CVzDataSet::ListsThreads() const {
    return m_vzFolder != nullptr && m_indexFolderFlag == 0 && !IsMembersOrGroups();
}

int CVzDataSet::SearchResponses(const CString& threads) {
    // The filter decides on each response alone: in the threads' search it
    // would also have to take the main page, or no response of it is found.
    CString wanted = "@IsResponseDoc";
    if (HasFilterCondition()) {
        wanted += " & (" + FilterFormula + ")";
    }
    FilterFormula = threads;
    m_selectionFormula.SetText(threads);
    m_searchResults.Clear();
    QzDocumentArray inThreads;
    QzDocumentArray matching;
    QzStatus status = m_placeDatabase.Search(m_selectionFormula, m_searchOptions, &inThreads);
    if (status == 0) {
        status = m_placeDatabase.Search(QzFormula(wanted), m_searchOptions, &matching);
    }
    if (status != 0) {
        m_errorMessage = VzStatusText(status);
        return 0;
    }
    std::set<DWORD> taken;
    for (DWORD i = 0; i < matching.GetCount(); ++i) {
        taken.insert(matching.Get(i).GetNoteID());
    }
    for (DWORD i = 0; i < inThreads.GetCount(); ++i) {
        if (taken.count(inThreads.Get(i).GetNoteID()) != 0) {
            m_searchResults.Append(inThreads.Get(i));
        }
    }
    m_resultCount = static_cast<int>(m_searchResults.GetCount());
    return 1;
}

CString CVzDataSet::GetBaseSelection(const CString& folderUnid) {
    const CString folderText = FormulaText(folderUnid);
    const CString formText = FormulaText(m_vzForm->GetInternalName());

    CString selection;
    if (m_vzForm->AllPagesFlag != 0 && m_indexFolderFlag != 0) {
        selection.Format("(h_Type =\"%d\" | @AllDescendants & Form = \"h_PageUI\")", 0);
    } else if (m_vzForm->AllPagesFlag != 0) {
        selection.Format(
            "(h_Type =\"%d\" | @AllDescendants & Form = \"h_PageUI\" & h_FolderUNID = \"%s\")", 0,
            static_cast<const char*>(folderText));
    } else if (m_indexFolderFlag == 0 && !IsMembersOrGroups()) {
        selection.Format(
            "(h_Type =\"%d\" & h_Form = \"%s\" | @AllDescendants & h_FolderUNID = \"%s\")", 0,
            static_cast<const char*>(formText), static_cast<const char*>(folderText));
    } else if (m_indexFolderFlag != 0) {
        selection.Format("(h_Type =\"%d\" & h_Form = \"%s\" | @AllDescendants )", 0,
                         static_cast<const char*>(formText));
    }
    return selection;
}

int CVzDataSet::Query(CString formula, QzDocumentArray& results) {
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        QzSearchOptions options;
        options.SetNoteType(1);
        QzFormula search(formula);
        if (m_placeDatabase.Search(search, options, &results) != 0) {
            return 0;
        }
        return static_cast<int>(results.GetCount());
    });
}

int CVzDataSet::HasMoreItems() {
    if (m_streamed) {
        return m_searchCursor.HasNext() ? 1 : 0;
    }
    return m_resultIndex < m_resultCount ? 1 : 0;
}

int CVzDataSet::HasFilterCondition() {
    return FilterFormula.IsEmpty() ? 0 : 1;
}

#include "VantryCorvaleFolder.h"

#include <utility>

#include "Exception.h"
#include "ITessaly.h"
#include "QzFormula.h"
#include "QzNoteArray.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "StoreClient.h"
#include "VantryCorvalePage.h"
#include "VantryCorvaleSession.h"
#include "VzStoreHelpers.h"

namespace {

// Stored behaviour: the blanks are those the place server searches with.
const char* const kSubFolderFormula =
    "                        h_Type = \"1\" &                        h_CanAddPages!=\"\" &"
    "                        h_IsPublished = \"1\" &                        "
    "!@IsAvailable($Conflict) &                        h_Ancestry = ";

// View notes, with the bits the place server adds to its view searches.
constexpr DWORD kViewNoteType = 0xE0008;
constexpr DWORD kItemFlags = 8;

CString Trimmed(const CString& text) {
    CString copy = text;
    copy.Trim();
    return copy;
}

} // namespace

CVantryCorvaleFolder::CVantryCorvaleFolder(CVantryCorvaleSession* session, QzDatabase& placeDb,
                                           CString displayName, CString internalName,
                                           CString ancestry, QzDatabase secondDb,
                                           ::VzFolderType type)
    : CVzFolder(session, placeDb, displayName, internalName, std::move(secondDb), type)
    , m_ancestry(ancestry) {
    m_folderDocumentUnid = "";
}

CVantryCorvaleFolder::~CVantryCorvaleFolder() = default;

CString CVantryCorvaleFolder::GetFolderAncestry() const {
    return m_ancestry;
}

CVantryCorvaleSession* CVantryCorvaleFolder::VantrySession() const {
    return dynamic_cast<CVantryCorvaleSession*>(m_session);
}

int CVantryCorvaleFolder::BuildSubFolderCollection() {
    if (m_ancestry.IsEmpty() || VzFolderType == VZ_FOLDER_INDEX) {
        return 1;
    }
    QzDocumentArray found;
    if (GetSubFolders(m_placeDatabase, m_ancestry, found) != 0) {
        return 1;
    }
    for (DWORD i = 0; i < found.GetCount(); ++i) {
        QzDocument document = found.Get(i);
        if (document.Open(0) != 0) {
            continue;
        }
        CString name;
        CString ancestry;
        CString systemName;
        ::VzFolderType type = VZ_FOLDER_STANDARD_LIST;
        const int hasSystemName = ReadFolderDocument(document, name, type, ancestry, systemName);
        if (hasSystemName == 1) {
            auto* sub = new CVantryCorvaleFolder(VantrySession(), m_placeDatabase,
                                                 m_displayName + "\\" + name, systemName, ancestry,
                                                 m_contactsDatabase, type);
            sub->FolderUNID = systemName.Mid(2);
            sub->SetParent(GetParent());
            sub->GetGroupRecords().RemoveAll();
            SubFolders.Add(sub);
            sub->BuildSubFolderCollection();
        }
        document.Close();
    }
    return 1;
}

CVantryCorvaleFolder* CVantryCorvaleFolder::GetSubFolder(CString folderUnid) {
    for (int i = 0; i < SubFolders.GetSize(); ++i) {
        auto* sub = static_cast<CVantryCorvaleFolder*>(SubFolders[i]);
        if (sub == nullptr) {
            continue;
        }
        if (sub->FolderUNID == folderUnid) {
            return sub;
        }
        if (CVantryCorvaleFolder* deeper = sub->GetSubFolder(folderUnid)) {
            return deeper;
        }
    }
    return nullptr;
}

unsigned long CVantryCorvaleFolder::AddPageToFolder(CVantryCorvalePage* page) {
    if (page == nullptr) {
        m_errorMessage = "Error: no page to file";
        return static_cast<unsigned long>(-1);
    }
    // A thrown client status must not reach the data set, which has no
    // handler for it: it becomes the error text and -1.
    try {
        return FilePage(page);
    } catch (QzStatusException& e) {
        m_errorMessage = VzStatusText(e.GetStatus());
    } catch (CException* e) {
        m_errorMessage = VzExceptionText(e);
        e->Delete();
    }
    return static_cast<unsigned long>(-1);
}

unsigned long CVantryCorvaleFolder::FilePage(CVantryCorvalePage* page) {
    if (page->IsResponse() != 0) {
        return 0;
    }
    if (m_displayName == "Index" || m_displayName == "Tasks" || m_displayName == "Calendar") {
        return 0;
    }
    CString path = page->GetDynamicSubfolder();
    path.Trim("\\/");
    QzViewFolder view;
    CVantryCorvaleFolder* target = nullptr;
    QzStatus status = 0;
    if (path.IsEmpty()) {
        status = GetViewFolder(m_placeDatabase, FolderUNID, view);
    } else {
        CStringArray pieces;
        CString separators("\\/");
        GetStringArrayFromString(path, separators, pieces);
        CObArray* level = &SubFolders;
        CString current = m_displayName;
        for (int i = 0; i < pieces.GetSize(); ++i) {
            current += "\\" + pieces[i];
            CVantryCorvaleFolder* match = nullptr;
            for (int j = 0; j < level->GetSize(); ++j) {
                auto* candidate = static_cast<CVantryCorvaleFolder*>((*level)[j]);
                if (candidate != nullptr && candidate->GetDisplayName() == current) {
                    match = candidate;
                    break;
                }
            }
            if (match == nullptr) {
                match = CreateSubFolder(current);
                if (match == nullptr) {
                    return static_cast<unsigned long>(-1);
                }
                level->Add(match);
            }
            target = match;
            level = &match->SubFolders;
        }
        status = GetViewFolder(m_placeDatabase, target->FolderUNID, view);
    }
    if (status != 0) {
        m_errorMessage = VzStatusText(status);
        return status;
    }
    status = view.Open(0);
    if (status != 0) {
        m_errorMessage = VzStatusText(status);
        return status;
    }
    // Each step's status counts: a page not added, or whose folder id was
    // not saved, is not filed.
    QzDocument document = page->GetDocument();
    status = view.FolderAddDocument(document);
    if (status == 0 && target != nullptr) {
        status = document.CreateItem("h_FolderUNID", QzText(target->FolderUNID), kItemFlags,
                                     QZ_ITEM_OPTION_REPLACE);
        if (status == 0) {
            status = document.Save();
        }
    }
    view.Close();
    if (status != 0) {
        m_errorMessage = VzStatusText(status);
    }
    return status;
}

int CVantryCorvaleFolder::ReadFolderDocument(QzDocument& document, CString& name,
                                             ::VzFolderType& type, CString& ancestry,
                                             CString& systemName) {
    // Read afresh for every document, so nothing carries over from another.
    name = "";
    ancestry = "";
    systemName = "";
    type = VZ_FOLDER_STANDARD_LIST;
    CString style;
    VzFirstText(document, "h_Name", name);
    if (VzFirstText(document, "h_FolderStyle", style) == 1) {
        type = GetFolderTypeFromStyle(Trimmed(style));
    }
    VzFirstText(document, "h_Ancestry", ancestry);
    const int hasSystemName = VzFirstText(document, "h_SystemName", systemName);
    name.Trim();
    ancestry.Trim();
    systemName.Trim();
    return hasSystemName;
}

CString CVantryCorvaleFolder::GetFolderTreeTerm(const CString& folderUnid,
                                                const CObArray& subFolders) {
    CString own = "h_FolderUNID = " + VzFormulaString(folderUnid);
    if (subFolders.GetSize() == 0) {
        return own;
    }
    CString clause;
    AppendFolderTerms(subFolders, clause);
    return "(" + own + " " + clause + ")";
}

void CVantryCorvaleFolder::AppendFolderTerms(const CObArray& subFolders, CString& clause) {
    for (int i = 0; i < subFolders.GetSize(); ++i) {
        const auto* sub = static_cast<const IVzFolder*>(subFolders[i]);
        if (sub == nullptr) {
            continue;
        }
        clause += " | h_FolderUNID = " + VzFormulaString(sub->FolderUNID);
        if (sub->SubFolders.GetSize() > 0) {
            AppendFolderTerms(sub->SubFolders, clause);
        }
    }
}

void CVantryCorvaleFolder::GetStringArrayFromString(CString& text, CString& separators,
                                                    CStringArray& pieces) {
    CString rest = text;
    for (;;) {
        const int at = rest.FindOneOf(separators);
        if (at < 0) {
            break;
        }
        if (at > 0) {
            pieces.Add(rest.Left(at));
        }
        rest = rest.Mid(at + 1);
    }
    if (!rest.IsEmpty()) {
        pieces.Add(rest);
    }
}

QzStatus CVantryCorvaleFolder::GetSubFolders(QzDatabase db, CString ancestry,
                                             QzDocumentArray& result) {
    // The ancestry is the place's own data, but it still enters as text.
    CString formula(kSubFolderFormula);
    const CString quoted = VzFormulaString(ancestry + "~");
    formula += quoted;
    formula += " + @Text(@DocumentUniqueID)";
    QzSearchOptions options;
    options.SetNoteType(1);
    return db.Search(QzFormula(formula), options, &result);
}

QzStatus CVantryCorvaleFolder::GetViewFolder(QzDatabase db, CString folderUnid,
                                             QzViewFolder& folder) {
    CString formula("@Text(@DocumentUniqueID) = ");
    formula += VzFormulaString(folderUnid);
    QzSearchOptions options;
    options.SetNoteType(kViewNoteType);
    QzNoteArray found;
    QzStatus status = db.Search(QzFormula(formula), options, &found);
    if (status == 0) {
        if (found.GetCount() == 0) {
            return QZ_ERR_VIEW_NOT_FOUND;
        }
        status = db.GetViewFolder(found.Get(0), &folder);
    }
    return status;
}

CVantryCorvaleFolder* CVantryCorvaleFolder::CreateSubFolder(CString path) {
    auto* place = dynamic_cast<ITessaly*>(GetParent());
    if (place == nullptr) {
        m_errorMessage = "Error: the folder has no place to create sub-folders in";
        return nullptr;
    }
    IVzFolder* created = place->CreateFolder(path, VZ_FOLDER_STANDARD_LIST);
    auto* folder = dynamic_cast<CVantryCorvaleFolder*>(created);
    if (folder == nullptr) {
        delete created;
        m_errorMessage.Format("%s", static_cast<const char*>(place->GetErrorMessage()));
        return nullptr;
    }
    return folder;
}

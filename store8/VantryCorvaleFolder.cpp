#include "VantryCorvaleFolder.h"

#include <utility>

#include "Exception.h"
#include "FolderPathText.h"
#include "ITessaly.h"
#include "QzFormula.h"
#include "QzNoteArray.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzText.h"
#include "QzUniversalID.h"
#include "StoreClient.h"
#include "VantryCorvalePage.h"
#include "VantryCorvalePlace.h"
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

// CString::Trim changes the text it is called on, so the work is done on a copy.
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

CString CVantryCorvaleFolder::GetSubFolderAncestry() const {
    return m_ancestry.IsEmpty() ? m_folderDocumentUnid : m_ancestry;
}

CVantryCorvaleSession* CVantryCorvaleFolder::VantrySession() const {
    return dynamic_cast<CVantryCorvaleSession*>(m_session);
}

int CVantryCorvaleFolder::BuildSubFolderCollection() {
    const CString ancestry = GetSubFolderAncestry();
    if (ancestry.IsEmpty() || VzFolderType == VZ_FOLDER_INDEX) {
        return 1;
    }
    QzDocumentArray found;
    if (GetSubFolders(m_placeDatabase, ancestry, found) != 0) {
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
            sub->SetFolderDocumentUnid(DocumentIdText(document));
            sub->SetParent(GetParent());
            sub->GetGroupRecords().RemoveAll();
            SubFolders.Add(sub);
            sub->BuildSubFolderCollection();
        }
        document.Close();
    }
    return 1;
}

int CVantryCorvaleFolder::GetSubFolderPath(const CString& folderUnid, CString& path) {
    CStringArray levels;
    if (!AppendSubFolderPath(folderUnid, levels)) {
        return 0;
    }
    path = CFolderPathText::Write(levels);
    return 1;
}

bool CVantryCorvaleFolder::AppendSubFolderPath(const CString& folderUnid, CStringArray& levels) {
    for (int i = 0; i < SubFolders.GetSize(); ++i) {
        auto* sub = static_cast<CVantryCorvaleFolder*>(SubFolders[i]);
        if (sub == nullptr) {
            continue;
        }
        // A sub-folder's display name is this one's, "\" and its own name.
        levels.Add(sub->GetDisplayName().Mid(m_displayName.GetLength() + 1));
        if (sub->FolderUNID == folderUnid || sub->AppendSubFolderPath(folderUnid, levels)) {
            return true;
        }
        levels.RemoveAt(levels.GetSize() - 1);
    }
    return false;
}

bool CVantryCorvaleFolder::HoldsNoFiledPages() const {
    // By what the place stores about the folder, whatever its name.
    return m_internalName == "h_TaskList" || m_internalName == "h_Calendar" ||
           m_internalName == "h_Index" || VzFolderType == VZ_FOLDER_TASK ||
           VzFolderType == VZ_FOLDER_CALENDAR || VzFolderType == VZ_FOLDER_INDEX ||
           FolderUNID == "Index" || FolderUNID == "Room Index";
}

// Searches depth first: each sub-folder is compared and then its whole branch is searched before
// the next one. The folder itself is not compared, so a caller that may mean it has to check that
// first. Null when the id is not in the tree.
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
        // The largest unsigned value serves as -1; InsertPage compares with the same cast, which
        // keeps it apart from client statuses.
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
    if (HoldsNoFiledPages()) {
        return 0;
    }
    CStringArray levels;
    CString error;
    if (CFolderPathText::Parse(page->GetDynamicSubfolder(), levels, error) == 0) {
        m_errorMessage = error;
        return static_cast<unsigned long>(-1);
    }
    // Each level is looked for below every folder of the level before (the
    // namesakes of one level); the first one found is the one filed into.
    std::vector<CVantryCorvaleFolder*> candidates{this};
    for (int i = 0; i < levels.GetSize(); ++i) {
        std::vector<CVantryCorvaleFolder*> next;
        for (CVantryCorvaleFolder* candidate : candidates) {
            const CString path = candidate->GetDisplayName() + "\\" + levels[i];
            for (int j = 0; j < candidate->SubFolders.GetSize(); ++j) {
                auto* sub = static_cast<CVantryCorvaleFolder*>(candidate->SubFolders[j]);
                if (sub != nullptr && sub->GetDisplayName() == path) {
                    next.push_back(sub);
                }
            }
        }
        if (next.empty()) {
            int parentIndex = 0;
            CVantryCorvaleFolder* made = CreateSubFolder(candidates, levels[i], parentIndex);
            if (made == nullptr) {
                return static_cast<unsigned long>(-1);
            }
            // Kept in the tree, so that the next page of the path finds it.
            candidates[static_cast<std::size_t>(parentIndex)]->SubFolders.Add(made);
            next.push_back(made);
        }
        candidates = next;
    }
    CVantryCorvaleFolder* target = candidates.front();
    QzViewFolder view;
    QzStatus status = GetViewFolder(m_placeDatabase, target->FolderUNID, view);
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
    if (status == 0 && target != this) {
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

CString CVantryCorvaleFolder::DocumentIdText(const QzDocument& document) {
    QzUniversalID unid;
    document.GetUniversalID(&unid);
    return CString(unid.GetText().c_str());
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
    // A missing style leaves the standard list set above.
    if (VzFirstText(document, "h_FolderStyle", style) == 1) {
        type = GetFolderTypeFromStyle(Trimmed(style));
    }
    VzFirstText(document, "h_Ancestry", ancestry);
    // This result becomes the return value: 1 means that the document has a system name and can
    // become a folder.
    const int hasSystemName = VzFirstText(document, "h_SystemName", systemName);
    name.Trim();
    ancestry.Trim();
    systemName.Trim();
    return hasSystemName;
}

// The brackets keep the alternatives together as one operand when the caller joins the term with
// "&"; a single id needs none.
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

// Every term starts with " | ", so the clause is only valid after a first term. For F2 holding F3
// it adds the term for F2 and then the one for F3, each folder before its children.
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

// Empty pieces are dropped: "A//B" gives "A", then a separator at position 0 that adds nothing,
// then "B". `text` is not changed, and the pieces are added after those already in the array.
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
    // Finds direct children only, because a child's ancestry is its parent's, then "~", then its
    // own id. For the ancestry "A1" the document B2 matches with "A1~B2", but C3 with "A1~B2~C3"
    // does not; it is found when B2 searches.
    const CString quoted = VzFormulaString(ancestry + "~");
    formula += quoted;
    formula += " + @Text(@DocumentUniqueID)";
    QzSearchOptions options;
    options.SetNoteType(1);
    return db.Search(QzFormula(formula), options, &result);
}

// Finds the view whose own unique id is the folder id and leaves it unopened; FilePage opens it.
QzStatus CVantryCorvaleFolder::GetViewFolder(QzDatabase db, CString folderUnid,
                                             QzViewFolder& folder) {
    CString formula("@Text(@DocumentUniqueID) = ");
    formula += VzFormulaString(folderUnid);
    QzSearchOptions options;
    options.SetNoteType(kViewNoteType);
    QzNoteArray found;
    QzStatus status = db.Search(QzFormula(formula), options, &found);
    if (status == 0) {
        // A search without hits still succeeds, so it gets an error status here; otherwise element
        // 0 of an empty array would be read.
        if (found.GetCount() == 0) {
            return QZ_ERR_VIEW_NOT_FOUND;
        }
        status = db.GetViewFolder(found.Get(0), &folder);
    }
    return status;
}

CVantryCorvaleFolder*
CVantryCorvaleFolder::CreateSubFolder(const std::vector<CVantryCorvaleFolder*>& parents,
                                      const CString& name, int& parentIndex) {
    auto* place = dynamic_cast<CVantryCorvalePlace*>(GetParent());
    if (place == nullptr) {
        m_errorMessage = "Error: the folder has no place to create sub-folders in";
        return nullptr;
    }
    CVantryCorvaleFolder* folder =
        place->GetSubFolderBelow(parents, name, VZ_FOLDER_STANDARD_LIST, parentIndex);
    if (folder == nullptr) {
        m_errorMessage.Format("%s", static_cast<const char*>(place->GetErrorMessage()));
    }
    return folder;
}

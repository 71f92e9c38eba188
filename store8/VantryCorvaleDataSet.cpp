#include "VantryCorvaleDataSet.h"

#include <set>

#include "QzStatusException.h"
#include "QzUniversalID.h"
#include "StoreClient.h"
#include "VantryCorvaleFolder.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzStoreHelpers.h"

namespace {

enum SelectionRuleNumber {
    kAllInIndex = 1,
    kAllInFolder = 2,
    kBlogEntry = 3,
    kBlogComment = 4,
    kFormInIndex = 5,
    kMembersOrGroups = 6,
    kRecursive = 7,
    kFormInFolder = 8,
};

} // namespace

CVantryCorvaleDataSet::CVantryCorvaleDataSet(CVzForm* form, CVzFolder* folder)
    : CVzDataSet(form, folder) {}

CVantryCorvaleDataSet::~CVantryCorvaleDataSet() = default;

int CVantryCorvaleDataSet::SelectionRule() const {
    const auto* form = dynamic_cast<const CVzForm*>(m_form);
    const CString unid = m_folder != nullptr ? m_folder->FolderUNID : CString();
    const bool index = unid == "Index" || unid == "Room Index";
    const bool allPages = form != nullptr && form->AllPagesFlag != 0;
    if (allPages && index) {
        return kAllInIndex;
    }
    if (allPages) {
        return kAllInFolder;
    }
    if (m_form != nullptr && m_form->BlogEntryFlag != 0) {
        return kBlogEntry;
    }
    if (m_form != nullptr && m_form->BlogCommentFlag != 0) {
        return kBlogComment;
    }
    if (index) {
        return kFormInIndex;
    }
    if (m_form != nullptr && (m_form->MembersFormFlag != 0 || m_form->GroupsFormFlag != 0)) {
        return kMembersOrGroups;
    }
    if (m_recursiveFlag != 0) {
        return kRecursive;
    }
    return kFormInFolder;
}

CString CVantryCorvaleDataSet::FolderUnid() const {
    if (m_folder == nullptr) {
        return "";
    }
    // Responses carry an empty folder id; only this query uses the empty one.
    if ((DocumentKind == 4 || DocumentKind == 8 || DocumentKind == 12) &&
        m_folder->VzFolderType == VZ_FOLDER_RESPONSE_LIST) {
        return "";
    }
    return m_folder->FolderUNID;
}

CString CVantryCorvaleDataSet::GetBaseSelection() {
    return GetBaseSelection(FolderUnid());
}

CString CVantryCorvaleDataSet::GetBaseSelection(const CString& folderUnid) {
    const CString form = VzFormulaString(m_form != nullptr ? m_form->GetInternalName() : "");
    const CString unid = VzFormulaString(folderUnid);
    switch (SelectionRule()) {
    case kAllInIndex:
        return "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\")";
    case kAllInFolder:
        return "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\" & h_FolderUNID = " + unid +
               ")";
    case kBlogEntry:
        return "(h_Type =\"0\" & h_Form = " + form + " & c_Form = \"BlogEntry\"| @AllDescendants )";
    case kBlogComment:
        return "(h_Type =\"0\" & c_Form = \"Comment\" | @AllDescendants )";
    case kFormInIndex:
        return "(h_Type =\"0\" & h_Form = " + form + " | @AllDescendants )";
    case kMembersOrGroups:
        return "";
    case kRecursive:
        return BuildPredicate(folderUnid);
    default:
        return "(h_Type =\"0\" & h_Form = " + form + " | @AllDescendants & h_FolderUNID = " + unid +
               ")";
    }
}

CString CVantryCorvaleDataSet::BuildPredicate(const CString& folderUnid) {
    const CString form = VzFormulaString(m_form != nullptr ? m_form->GetInternalName() : "");
    CString pages;
    if (m_form != nullptr && m_form->WikiPageFlag != 0) {
        pages = "(h_Type =\"0\" & h_Form = " + form + " & c_Form = \"Wiki\"| @AllDescendants )";
    } else {
        pages = "h_Type =\"0\" &     h_Form = " + form + " | @AllDescendants";
    }
    const CObArray none;
    return pages + " & " +
           CVantryCorvaleFolder::GetFolderTreeTerm(
               folderUnid, m_folder != nullptr ? m_folder->SubFolders : none);
}

// --- Fetch ---

bool CVantryCorvaleDataSet::IsTextField(const CVzField* field, const char* internalName) {
    return field->GetInternalName() == internalName && UsesTextRules(field);
}

bool CVantryCorvaleDataSet::AsksFor(const CObArray* fields, const char* internalName) {
    for (int i = 0; fields != nullptr && i < fields->GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(fields->GetAt(i));
        if (field != nullptr && IsTextField(field, internalName)) {
            return true;
        }
    }
    return false;
}

long CVantryCorvaleDataSet::FetchNextItem(int useView, CObArray* fields) {
    if (HasMoreItems() == 0) {
        return 0;
    }
    return VzCatching(m_errorMessage, -1, [&]() -> int {
        if (IsAccessControl()) {
            return static_cast<int>(FetchNextACLEntry(fields));
        }
        FolderPath folderPath;
        const long positioned =
            PositionOnNextPage(useView, AsksFor(fields, "FOLDERPATH"), folderPath);
        if (positioned != 1) {
            return static_cast<int>(positioned);
        }

        QzDatetime keyTime;
        bool keyCreated = false;
        return static_cast<int>(
            ReadPositionedRow(fields, [&](CObArray& row, int index, QzStatus& status) -> bool {
                auto* field = static_cast<CVzField*>(row.GetAt(index));
                if (IsTextField(field, "Computed_Key")) {
                    ReadComputedKey(row, index, status, keyTime, keyCreated);
                } else if (IsTextField(field, "Computed_UNID")) {
                    ReadComputedUnid(field, status);
                } else if (IsTextField(field, "FOLDERPATH")) {
                    field->HasParentFlag = 0;
                    field->ParentKeyFlag = 0;
                    field->TextValue.SetText("");
                    status = folderPath.status;
                    if (folderPath.outcome != FolderPath::kPlaced) {
                        // The field keeps its value; the rest of the row is read.
                        m_errorMessage = folderPath.errorText;
                        return false;
                    }
                    field->FieldValue = folderPath.path;
                } else if (keyCreated && !keyTime.IsEmpty() &&
                           CVzField::GetEnumFieldType(field->GetFieldType()) ==
                               VZ_FIELD_DOCMODIFIED) {
                    // The key just made moved the page's modification time.
                    field->HasParentFlag = 0;
                    field->ParentKeyFlag = 0;
                    field->DateValue = keyTime;
                } else {
                    ReadField(field, status);
                }
                return true;
            }));
    });
}

long CVantryCorvaleDataSet::PositionOnNextPage(int useView, bool placeInTree,
                                               FolderPath& folderPath) {
    const bool view = useView != 0;
    bool accepted = false;
    while (!accepted && HasMoreItems() == 1) {
        PositionNext(useView);
        if (m_currentStatus == QZ_ERR_CANNOT_OPEN) {
            accepted = false; // gone since the query: skipped
        } else if (m_currentStatus != 0) {
            accepted = true; // the caller answers 2 with its text
        } else if (m_responseFlag != 0 && GetDocumentType(m_currentDocument) != WantedDocType) {
            accepted = false;
        } else if (view && m_evalPredicateFlag != 0) {
            int truth = 0;
            const long e = EvaluateFormula(FilterFormula, truth);
            if (e == -1 || e == 2) {
                return e;
            }
            accepted = truth != 0;
        } else {
            accepted = true;
        }
        if (accepted && m_currentStatus == 0 && !m_currentDocument.IsOpen()) {
            m_currentStatus = m_currentDocument.Open(0);
        }
        if (accepted && m_currentStatus == 0 && placeInTree) {
            folderPath = ResolveFolderPath();
            // One stray page must not break the select; in an index folder
            // every page would be stray, so there the row fails instead.
            accepted = folderPath.outcome != FolderPath::kOutsideTree || IsIndexFolder();
        }
        if (!accepted) {
            CloseCurrentDocument();
            if (view) {
                ++m_resultIndex;
            }
        }
    }
    if (!accepted) {
        return 0;
    }
    if (view) {
        ++m_resultIndex;
    }
    return 1;
}

CVantryCorvaleDataSet::FolderPath CVantryCorvaleDataSet::ResolveFolderPath() {
    FolderPath result;
    const CString folderUnid = MainPageFolderUnid(result.status);
    if (result.status != 0 || folderUnid.IsEmpty()) {
        result.errorText = result.status != 0 ? VzStatusText(result.status)
                                              : CString("Unable to determine FOLDERPATH");
        return result;
    }
    IVzFolder* folder = nullptr;
    if (m_folder != nullptr && folderUnid == m_folder->FolderUNID) {
        folder = m_folder;
    } else if (auto* tree = dynamic_cast<CVantryCorvaleFolder*>(m_folder)) {
        folder = tree->GetSubFolder(folderUnid);
    }
    if (folder == nullptr) {
        result.outcome = FolderPath::kOutsideTree;
        result.errorText = "Unable to detemine Folder/SubFolder/FOLDERPATH.";
        return result;
    }
    result.outcome = FolderPath::kPlaced;
    result.path = folder->GetDisplayName().Mid(m_folder->GetDisplayName().GetLength());
    result.path.Replace("\\", "/");
    return result;
}

CString CVantryCorvaleDataSet::MainPageFolderUnid(QzStatus& status) {
    CString folderUnid;
    status = 0;
    QzDocument document = m_currentDocument;
    bool intermediate = false; // `document` is a parent opened on the way
    try {
        if (!document.IsResponse()) {
            VzFirstText(document, "h_FolderUNID", folderUnid);
            return folderUnid;
        }
        // A "$REF" cycle or an endless chain in a damaged database must end
        // the walk; the id then stays empty.
        std::set<DWORD> seen{document.GetNoteID()};
        for (int depth = 0; depth < kMaxParentDepth; ++depth) {
            QzDocument parent;
            if (GetParentDoc(document, parent) != 1 || !seen.insert(parent.GetNoteID()).second ||
                parent.Open(0) != 0) {
                break;
            }
            if (intermediate) {
                document.Close();
            }
            document = parent;
            intermediate = true;
            if (!document.IsResponse()) {
                VzFirstText(document, "h_FolderUNID", folderUnid);
                break;
            }
        }
        if (intermediate) {
            document.Close();
        }
    } catch (QzStatusException& e) {
        status = e.GetStatus();
        folderUnid = "";
        if (intermediate) {
            document.Close();
        }
    }
    return folderUnid;
}

bool CVantryCorvaleDataSet::IsIndexFolder() const {
    return m_folder != nullptr &&
           (m_folder->FolderUNID == "Index" || m_folder->FolderUNID == "Room Index");
}

void CVantryCorvaleDataSet::ReadComputedKey(CObArray& fields, int index, QzStatus& status,
                                            QzDatetime& keyTime, bool& keyCreated) {
    auto* field = static_cast<CVzField*>(fields.GetAt(index));
    field->HasParentFlag = 0;
    field->ParentKeyFlag = 0;
    field->TextValue.SetText("");
    field->TextListValue.Clear();
    status = m_currentDocument.GetItemValue("Computed_Key", &field->TextListValue);
    if (status == 0) {
        field->TextValue.SetText(field->TextListValue.GetText(0));
    }
    if (field->TextValue.GetLength() != 0) {
        field->FieldValue = field->TextValue.GetText();
        return;
    }
    m_currentDocument.GetUniversalID(&field->DocumentUnid);
    field->FieldValue = "";
    // Missing keys are made on read; the page's modification time moves.
    QzDatetime modified;
    if (CreateComputedKey(modified) != 1) {
        return;
    }
    keyCreated = true;
    keyTime = modified;
    CVzField* modifiedField = nullptr;
    int at = -1;
    if (FindFieldByDisplayName(fields, "$Modified", modifiedField, at) == 1 && at < index) {
        modifiedField->DateValue = modified;
    }
}

void CVantryCorvaleDataSet::ReadComputedUnid(CVzField* field, QzStatus& status) {
    field->HasParentFlag = 0;
    field->ParentKeyFlag = 0;
    field->TextListValue.Clear();
    status = m_currentDocument.GetItemValue("Computed_Key", &field->TextListValue);
    CString key;
    if (status == 0) {
        key = field->TextListValue.GetText(0);
    }
    if (key.IsEmpty()) {
        QzUniversalID id;
        char text[34];
        ConvertUNIDToText(m_currentDocument.GetUniversalID(&id) == 0 ? &id.GetUNID() : nullptr,
                          text, sizeof text);
        key.Format("%s", text);
    }
    field->FieldValue = key;
    field->TextValue.SetText(static_cast<const char*>(key));
}

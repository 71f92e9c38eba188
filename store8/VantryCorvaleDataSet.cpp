/*
 * Selects, fetches and writes the pages of one folder and form. SelectionRule picks the kind of
 * selection and GetBaseSelection turns it into a formula; for a view, Query also runs that formula
 * and keeps the note ids found, which PositionOnNextPage uses to skip other rows. A fetch first
 * settles on a page and its folder path, then reads the columns through a callback. Inserts and
 * updates go through the form and folder objects, and wiki versions are stored as separate
 * documents that are removed again if one fails. Most steps share m_currentDocument and report
 * through m_errorMessage.
 */
#include "VantryCorvaleDataSet.h"

#include <set>
#include <string>
#include <vector>

#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzUniversalID.h"
#include "StoreClient.h"
#include "VXAttach.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvaleForm.h"
#include "VantryCorvalePage.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "VzRichTextItem.h"
#include "VzStoreHelpers.h"

namespace {

// The rule found by SelectionRule decides both the formula in GetBaseSelection and whether
// GetViewSelection adds a second branch for the empty folder id.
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

// The first match wins, so the order of the tests is part of the result. A form with AllPagesFlag
// in "Room Index" gives kAllInIndex, and in an ordinary folder kAllInFolder even when the
// recursive flag is set. A blog entry form stays kBlogEntry in an index folder because its test
// comes before the plain index test.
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

// The id used by the GetBaseSelection overload without an argument. SelectionRule and
// IsIndexFolder look at the folder itself, so an empty id returned here changes the value compared
// in the formula but not the rule chosen.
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
        // The entries filed in the folder (its tree with the flag), and the
        // comments below them; the index lists every entry.
        return "(h_Type =\"0\" & h_Form = " + form + " & c_Form = \"BlogEntry\"" +
               (IsIndexFolder() ? CString() : " & " + FolderTerm(folderUnid)) +
               "| @AllDescendants )";
    case kBlogComment:
        return "(h_Type =\"0\" & c_Form = \"Comment\" | @AllDescendants )";
    case kFormInIndex:
        return "(h_Type =\"0\" & h_Form = " + form + " | @AllDescendants )";
    // Query returns before its own search for member and group forms, so the " & " and filter it
    // appends there are not joined to this empty text.
    case kMembersOrGroups:
        return "";
    case kRecursive:
        return BuildPredicate(folderUnid);
    default:
        return "(h_Type =\"0\" & h_Form = " + form + " | @AllDescendants & h_FolderUNID = " + unid +
               ")";
    }
}

bool CVantryCorvaleDataSet::IsIndexFolder() const {
    return m_folder != nullptr &&
           (m_folder->FolderUNID == "Index" || m_folder->FolderUNID == "Room Index");
}

// Without the recursive flag this is a comparison with the one id passed in; with it, the term
// also takes in the folder's SubFolders. The null test has to come first because the second form
// reads m_folder.
CString CVantryCorvaleDataSet::FolderTerm(const CString& folderUnid) const {
    if (m_recursiveFlag == 0 || m_folder == nullptr) {
        return "h_FolderUNID = " + VzFormulaString(folderUnid);
    }
    return CVantryCorvaleFolder::GetFolderTreeTerm(folderUnid, m_folder->SubFolders);
}

// Uses the folder's own id instead of FolderUnid(), so DocumentKind plays no part. In a
// response-list folder with id X, the rules tested below give (selection for X) | (selection for
// the empty id), which keeps the response rows in the same view.
CString CVantryCorvaleDataSet::GetViewSelection() {
    if (m_folder == nullptr) {
        return GetBaseSelection("");
    }
    CString selection = GetBaseSelection(m_folder->FolderUNID);
    const int rule = SelectionRule();
    if (m_folder->VzFolderType == VZ_FOLDER_RESPONSE_LIST &&
        (rule == kAllInFolder || rule == kRecursive || rule == kFormInFolder)) {
        // Response-level statements select by the empty folder id there.
        return "(" + selection + ") | (" + GetBaseSelection("") + ")";
    }
    return selection;
}

int CVantryCorvaleDataSet::Query(int useView, CString viewName) {
    // Both are reset before the base query runs. Otherwise an early return further down would
    // leave the ids of the previous query in force and hide rows of this one.
    m_viewMembers.clear();
    m_restrictView = false;
    const int result = CVzDataSet::Query(useView, viewName);
    if (result != 1 || useView == 0 || IsAccessControl() || m_form == nullptr ||
        m_form->MembersFormFlag != 0 || m_form->GroupsFormFlag != 0) {
        return result;
    }
    // The view gives the order; the rows are those the unsorted road finds.
    CString selection = GetBaseSelection();
    if (HasFilterCondition()) {
        selection += " & ";
        selection += FilterFormula;
    }
    QzDocumentArray found;
    QzStatus status = 0;
    // There are two ways to fail: a thrown error makes VzCatching give 0 with its text in
    // m_errorMessage, while a returned status gives 1 and leaves the text to be made from `status`
    // below. Both have to be tested.
    const int searched = VzCatching(m_errorMessage, 0, [&]() -> int {
        QzSearchOptions options;
        options.SetNoteType(1);
        status = m_placeDatabase.Search(QzFormula(selection), options, &found);
        return 1;
    });
    if (searched == 0 || status != 0) {
        if (status != 0) {
            m_errorMessage = VzStatusText(status);
        }
        // Held to no rows: a failed query serves none.
        m_restrictView = true;
        return 0;
    }
    for (DWORD i = 0; i < found.GetCount(); ++i) {
        m_viewMembers.insert(found.Get(i).GetNoteID());
    }
    // Set even when the search found nothing: with an empty set PositionOnNextPage turns down each
    // page it can read, where a cleared flag would let the whole view through.
    m_restrictView = true;
    return 1;
}

CString CVantryCorvaleDataSet::BuildPredicate(const CString& folderUnid) {
    const CString form = VzFormulaString(m_form != nullptr ? m_form->GetInternalName() : "");
    CString pages;
    if (m_form != nullptr && m_form->WikiPageFlag != 0) {
        pages = "(h_Type =\"0\" & h_Form = " + form + " & c_Form = \"Wiki\"| @AllDescendants )";
    } else {
        pages = "h_Type =\"0\" &     h_Form = " + form + " | @AllDescendants";
    }
    // Stands in as the subfolder list when there is no folder, so that GetFolderTreeTerm can be
    // called either way.
    const CObArray none;
    return pages + " & " +
           CVantryCorvaleFolder::GetFolderTreeTerm(
               folderUnid, m_folder != nullptr ? m_folder->SubFolders : none);
}

// --- Fetch ---

long CVantryCorvaleDataSet::FetchNextItem(int useView, CObArray* fields) {
    if (HasMoreItems() == 0) {
        return 0;
    }
    return VzCatching(m_errorMessage, -1, [&]() -> int {
        if (IsAccessControl()) {
            return static_cast<int>(FetchNextACLEntry(fields));
        }
        FolderPath folderPath;
        const long positioned = PositionOnNextPage(useView, folderPath);
        if (positioned != 1) {
            return static_cast<int>(positioned);
        }

        // Shared by the column callbacks of this one row. Reading a missing key creates it and so
        // changes the page's modification time; modified columns that come after the key take
        // keyTime, and ReadComputedKey itself corrects a "$Modified" column that came before it.
        QzDatetime keyTime;
        bool keyCreated = false;
        return static_cast<int>(ReadPositionedRow(
            fields,
            [&](CObArray& row, int index, const CVzRowReader::Reader& reader,
                QzStatus& status) -> bool {
                using Role = CVzRowReader::Role;
                auto* field = static_cast<CVzField*>(row.GetAt(index));
                if (reader.role == Role::kComputedKey) {
                    ReadComputedKey(row, index, status, keyTime, keyCreated);
                } else if (reader.role == Role::kComputedUnid) {
                    ReadComputedUnid(field, status);
                } else if (reader.role == Role::kFolderPath) {
                    field->HasParentFlag = 0;
                    field->ParentKeyFlag = 0;
                    field->TextValue.SetText("");
                    status = folderPath.status;
                    // Rows outside the tree were dropped while positioning, so for a page that
                    // opened, this branch means that reading its folder id failed and errorText
                    // says why.
                    if (folderPath.outcome != FolderPath::kPlaced) {
                        // The field keeps its value; the rest of the row is read.
                        m_errorMessage = folderPath.errorText;
                        return false;
                    }
                    field->FieldValue = folderPath.path;
                } else if (keyCreated && !keyTime.IsEmpty() && reader.role == Role::kModified) {
                    // The key just made moved the page's modification time.
                    field->HasParentFlag = 0;
                    field->ParentKeyFlag = 0;
                    field->DateValue = keyTime;
                } else {
                    ReadField(field, reader, status);
                }
                return true;
            }));
    });
}

// Moves to the next page that belongs in the table: 1 with that page current, 0 when none is left,
// or the -1 or 2 of a failed filter evaluation. A page passes the tests for document type, view
// membership, filter and folder in that order, and each later test runs only if the earlier ones
// accepted it. A page whose status is not 0 skips these tests and is accepted, so that its error
// is reported instead of the row vanishing.
long CVantryCorvaleDataSet::PositionOnNextPage(int useView, FolderPath& folderPath) {
    const bool view = useView != 0;
    bool accepted = false;
    while (!accepted && HasMoreItems() == 1) {
        if (!PositionNextLive(useView)) { // pages deleted since the query: skipped
            break;
        }
        const bool unwantedKind = m_currentStatus == 0 && m_responseFlag != 0 &&
                                  GetDocumentType(m_currentDocument) != WantedDocType;
        // Another failed open is kept: the caller answers 2 with its text.
        const bool filtered = m_currentStatus == 0 && view && m_evalPredicateFlag != 0;
        accepted = !unwantedKind;
        if (accepted && m_restrictView && m_currentStatus == 0 &&
            m_viewMembers.count(m_currentDocument.GetNoteID()) == 0) {
            accepted = false;
        }
        if (accepted && filtered) {
            int truth = 0;
            const long e = EvaluateFormula(FilterFormula, truth);
            if (e == -1 || e == 2) {
                return e;
            }
            accepted = truth != 0;
        }
        // The page has to be open before ResolveFolderPath reads its items. If opening fails, the
        // new status skips the folder test and the row is still accepted, to be reported as an
        // error.
        if (accepted && m_currentStatus == 0 && !m_currentDocument.IsOpen()) {
            m_currentStatus = m_currentDocument.Open(0);
        }
        if (accepted && m_currentStatus == 0) {
            // A table lists the pages whose main page lies in its folder (in
            // its tree with the recursive flag), whatever the columns.
            folderPath = ResolveFolderPath();
            accepted = folderPath.outcome != FolderPath::kOutsideTree;
        }
        // A rejected page is closed before the next one is taken. In view mode the index moves
        // once per page, here for a rejected page and after the loop for the accepted one; leaving
        // out either step would break the count.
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

// Decides whether the current page belongs to this table and what its folder path is. A page filed
// directly in the folder is placed with an empty path. One filed lower down is placed only with
// the recursive flag, with the path GetSubFolderPath fills in. If the folder id cannot be read,
// the outcome is left at its initial value and status and errorText carry the failure, which keeps
// the row instead of dropping it.
CVantryCorvaleDataSet::FolderPath CVantryCorvaleDataSet::ResolveFolderPath() {
    FolderPath result;
    if (HoldsNoTree()) {
        // Such a folder lists its pages by what they are, wherever they lie.
        result.outcome = FolderPath::kPlaced;
        return result;
    }
    const CString folderUnid = MainPageFolderUnid(result.status);
    if (result.status != 0) {
        result.errorText = VzStatusText(result.status);
        return result;
    }
    // A page filed in no folder, or in another one, is no page of this table.
    result.outcome = FolderPath::kOutsideTree;
    if (folderUnid.IsEmpty()) {
        return result;
    }
    // m_folder cannot be null here, because HoldsNoTree answers true for a missing folder and the
    // method has then already returned.
    if (folderUnid == m_folder->FolderUNID) {
        result.outcome = FolderPath::kPlaced;
        return result;
    }
    auto* tree = dynamic_cast<CVantryCorvaleFolder*>(m_folder);
    // The levels' own names, written so that an insert takes them back
    // (names may hold "/" or "\\", which display names do not tell apart).
    if (m_recursiveFlag != 0 && tree != nullptr &&
        tree->GetSubFolderPath(folderUnid, result.path) == 1) {
        result.outcome = FolderPath::kPlaced;
    }
    return result;
}

// Finds the folder id of the main page above the current document. For a comment on a comment it
// climbs two parents and reads the id from the second, the first document that is not a response.
// A broken, circular or overlong chain gives an empty id with status 0, which ResolveFolderPath
// takes as outside the tree; a thrown error gives an empty id with its status.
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
            // The starting document is already in `seen`, so a chain A, B, A stops when A comes up
            // as a parent again. insert reports through `second` whether the id was new.
            if (GetParentDoc(document, parent) != 1 || !seen.insert(parent.GetNoteID()).second ||
                parent.Open(0) != 0) {
                break;
            }
            // Only parents opened by this walk are closed. On the first step `document` is still
            // the current page, which must stay open because its columns are read next.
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

// The null test comes first because the tests after it read the folder. With a true answer
// ResolveFolderPath lists the page with an empty path and without looking at where it is filed.
bool CVantryCorvaleDataSet::HoldsNoTree() const {
    return m_folder == nullptr || IsIndexFolder() || m_folder->FolderUNID.IsEmpty() ||
           (m_form != nullptr && (m_form->MembersFormFlag != 0 || m_form->GroupsFormFlag != 0));
}

// Serves the stored key, or creates one when the page has none. The field then stays empty for
// this row, with DocumentUnid set to identify the page. keyCreated and keyTime tell the columns
// read later that the modification time has moved.
void CVantryCorvaleDataSet::ReadComputedKey(CObArray& fields, int index, QzStatus& status,
                                            QzDatetime& keyTime, bool& keyCreated) {
    auto* field = static_cast<CVzField*>(fields.GetAt(index));
    field->HasParentFlag = 0;
    field->ParentKeyFlag = 0;
    field->TextValue.SetText("");
    field->TextListValue.Clear();
    status = m_currentDocument.GetItemValue(
        "Computed_Key", m_rowReader.Position(m_rowReader.GetReader(index)), &field->TextListValue);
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
    // If no key could be made, keyCreated keeps its value and the modified columns are read from
    // the page as usual.
    if (CreateComputedKey(modified) != 1) {
        return;
    }
    keyCreated = true;
    keyTime = modified;
    CVzField* modifiedField = nullptr;
    int at = -1;
    // Only a column already read needs correcting. With the key at index 3, a "$Modified" at index
    // 1 is set here, while one at index 5 gets keyTime from the callback in FetchNextItem.
    if (FindFieldByDisplayName(fields, "$Modified", modifiedField, at) == 1 && at < index) {
        modifiedField->DateValue = modified;
    }
}

// Unlike ReadComputedKey this creates nothing on the page: when the key is missing or empty, the
// document's universal id is served as text instead, so the read leaves the modification time
// alone.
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

// --- Writes ---

namespace {

void MarkFailed(CVXAttach* attachment, const CString& text) {
    attachment->UploadFailed(1);
    attachment->SetErrorMessage(text);
}

constexpr const char* kVersionErrorPrefix = "\nError in uploading version:Details:";

} // namespace

// Null when there is no form and also when it is of another class. InsertPage and Update then
// leave the work to the base class, while InsertWikiVersion reports a failure.
CVantryCorvaleForm* CVantryCorvaleDataSet::WriteForm() const {
    return dynamic_cast<CVantryCorvaleForm*>(m_form);
}

CVantryCorvaleFolder* CVantryCorvaleDataSet::WriteFolder() const {
    return dynamic_cast<CVantryCorvaleFolder*>(m_folder);
}

// Writes the page through the form, then files it in the folder, and makes it the current document
// only when both have worked. If filing fails, the page just written is deleted again. Failures
// come back as -1 with m_errorMessage set.
long CVantryCorvaleDataSet::InsertPage(CObArray& fields, QzDocument& parent, VzPageType pageType) {
    CVantryCorvaleForm* form = WriteForm();
    CVantryCorvaleFolder* folder = WriteFolder();
    if (form == nullptr || folder == nullptr) {
        return CVzDataSet::InsertPage(fields, parent, pageType);
    }
    QzDocument document;
    if (StartPageInsert(parent, pageType, document) == 0) {
        return -1;
    }
    CString text;
    CString folderUnid = folder->FolderUNID;
    CString folderName = folder->GetDisplayName();
    CVantryCorvalePage page;
    // The form and the filing run with the switch the form leaves on: a
    // status thrown past their own handlers is this insert's failure.
    const long result = VzCatching(text, -2, [&]() -> long {
        if (form->Insert(folderUnid, folderName, fields, document, parent, pageType, &page) != 0) {
            m_errorMessage = form->GetErrorMessage();
            return -1;
        }
        // Cleared so that a text found after the call belongs to this filing. If the folder leaves
        // none, the reason is built from the result: a fixed text for -1, the status text for any
        // other value.
        folder->SetErrorMessage("");
        const unsigned long filed = folder->AddPageToFolder(&page);
        if (filed != 0) {
            CString reason = folder->GetErrorMessage();
            if (reason.IsEmpty()) {
                reason = filed == static_cast<unsigned long>(-1)
                             ? CString("the folder refused it")
                             : VzStatusText(static_cast<QzStatus>(filed));
            }
            RemoveUnfiledPage(document, reason);
            return -1;
        }
        // By now the new page is stored and filed. Throwing is switched off while the previous
        // page is closed, so that trouble with the old page does not turn this insert into a
        // failure.
        VzWithThrowMode(0, [&]() {
            if (m_currentDocument.IsOpen()) {
                m_currentDocument.Close();
            }
            return 0;
        });
        m_currentDocument = page.GetDocument();
        return 0;
    });
    if (result != 0) {
        QzSetThrowAllErrorsGlobal(0);
    }
    if (result == -2) {
        m_errorMessage = text;
        return -1;
    }
    return result;
}

// Runs inside the VzCatching block of InsertPage, so throwing is switched off for the deletion.
// Its status then comes back as a value, and the message can name both the filing error and the
// failed removal.
void CVantryCorvaleDataSet::RemoveUnfiledPage(QzDocument& document, const CString& reason) {
    // A page left where no folder lists it would be written again by a retry.
    const QzStatus removed =
        VzWithThrowMode(0, [&]() { return m_placeDatabase.DeleteDocument(document); });
    if (removed == 0) {
        m_errorMessage = "The page could not be filed and was not kept: " + reason;
    } else {
        m_errorMessage = "The page could not be filed: " + reason +
                         "; removing it failed too: " + VzStatusText(removed);
    }
}

long CVantryCorvaleDataSet::Update(CObArray& fields) {
    CVantryCorvaleForm* form = WriteForm();
    // Both casts must succeed before this path is taken, which is also why m_folder can be used
    // below without another null test.
    if (form == nullptr || WriteFolder() == nullptr) {
        return CVzDataSet::Update(fields);
    }
    if (m_currentDocument.IsEmpty()) {
        m_errorMessage = "There is no current page to write";
        return -1;
    }
    CString text;
    // A page that is already open is not opened again, and the form name is set only if opening
    // gave 0. VzStatusStep turns a failure of either into 0 with its text in `text`.
    const int opened = VzStatusStep(text, [&]() -> QzStatus {
        const QzStatus status = m_currentDocument.IsOpen() ? 0 : m_currentDocument.Open(0);
        return status != 0 ? status : m_currentDocument.SetForm("h_PageUI");
    });
    if (opened == 0) {
        m_errorMessage = "The current page cannot be opened: " + text;
        return -1;
    }
    CString folderUnid = m_folder->FolderUNID;
    CString folderName = m_folder->GetDisplayName();
    CVantryCorvalePage page;
    const long result = VzCatching(text, -2, [&]() -> long {
        if (form->Update(folderUnid, folderName, fields, m_currentDocument, DocumentKind, &page) !=
            0) {
            m_errorMessage = form->GetErrorMessage();
            return -1;
        }
        return 0;
    });
    if (result == -2) {
        QzSetThrowAllErrorsGlobal(0);
        m_errorMessage = text;
        return -1;
    }
    return result;
}

// Stores the versions of all attachments or of none. With three attachments whose second one
// fails, the third is not tried, the versions of the first are deleted, the second carries its own
// error and the other two are marked as not stored because of it. Gives 0 on success or when there
// is nothing to store, kVersionFailed when an attachment failed and -1 when an error was thrown.
long CVantryCorvaleDataSet::UploadWikiVersions(CObArray& attachments, CObArray& fields) {
    std::vector<QzDocument> written;
    CVXAttach* failed = nullptr;
    CString text;
    const int done = VzCatching(text, 0, [&]() -> int {
        for (int i = 0; i < attachments.GetSize() && failed == nullptr; ++i) {
            auto* attachment = dynamic_cast<CVXAttach*>(attachments[i]);
            if (attachment == nullptr || attachment->GetContentFlag() != 1) {
                continue;
            }
            if (!UploadAttachmentVersions(attachment, fields, written)) {
                failed = attachment;
            }
        }
        return 1;
    });
    if (done == 1 && failed == nullptr) {
        return 0;
    }
    if (done == 0) {
        QzSetThrowAllErrorsGlobal(0);
        m_errorMessage = text;
    }
    // A page's history is written whole or not at all: a page removed after
    // the failure, or a retry, must not find part of it.
    RemoveWrittenVersions(written);
    // The failed attachment was marked once already, but RemoveWrittenVersions may have added to
    // m_errorMessage since then. Marking it again gives it the full text.
    if (failed != nullptr) {
        MarkFailed(failed, m_errorMessage);
    }
    const CString why = failed != nullptr
                            ? "Not stored: the page takes all its versions or none, and " +
                                  failed->GetAttachName() + " could not be stored"
                            : "Not stored: " + m_errorMessage;
    // The same content test as in the upload loop, so only attachments that were to be uploaded
    // are marked. After a thrown error `failed` is null, and all of them get the general reason.
    for (int i = 0; i < attachments.GetSize(); ++i) {
        auto* attachment = dynamic_cast<CVXAttach*>(attachments[i]);
        if (attachment != nullptr && attachment != failed && attachment->GetContentFlag() == 1) {
            MarkFailed(attachment, why);
        }
    }
    return done == 0 ? -1 : kVersionFailed;
}

bool CVantryCorvaleDataSet::UploadAttachmentVersions(CVXAttach* attachment, CObArray& fields,
                                                     std::vector<QzDocument>& written) {
    if (m_currentDocument.IsEmpty()) {
        // Versions without their page would be lost without a word.
        m_errorMessage = kVersionErrorPrefix;
        m_errorMessage += "there is no current page to hold the versions";
        MarkFailed(attachment, m_errorMessage);
        return false;
    }
    QzUniversalID id;
    m_currentDocument.GetUniversalID(&id);
    const CString pageId = id.GetText().c_str();
    // Counts down from the highest index: three versions are written as 2, 1, 0. The loop runs on
    // i > 0 and uses i - 1 because an unsigned counter could not go below 0 to end it.
    for (unsigned short i = attachment->GetVersionCount(); i > 0; --i) {
        CVXAttach* version = attachment->GetVersion(static_cast<unsigned short>(i - 1));
        if (version == nullptr) {
            continue;
        }
        // The same `fields` array serves every version, so these values are set anew on each pass.
        // The page's own id in c_OriginalUNID ties the version to its page.
        SetFieldValueOrAdd(fields, "PageBody", "h_RichText", version->GetVersionContent());
        SetFieldValueOrAdd(fields, "c_OriginalUNID", "h_TextInput", pageId);
        SetFieldValueOrAdd(fields, "c_IsCurrentRevision", "h_TextInput", "0");
        QzDocument document;
        long result = InsertWikiVersion(fields, document);
        // Recorded before the body is written, so that a version whose body then fails is also
        // among those the caller removes.
        if (result == 0) {
            written.push_back(document);
        }
        for (int f = 0; result == 0 && f < fields.GetSize(); ++f) {
            auto* field = static_cast<CVzField*>(fields[f]);
            // A version without its body is no version.
            if (field != nullptr && field->GetFieldType() == "h_RichText" &&
                UpdateWikiVersionRTF(field, document) != 0) {
                result = -1;
            }
        }
        if (result != 0) {
            m_errorMessage = kVersionErrorPrefix + m_errorMessage;
            MarkFailed(attachment, m_errorMessage);
            return false;
        }
    }
    return true;
}

// Goes on after a failed deletion so that as few versions as possible stay behind. With 5 written
// and 2 that cannot be deleted, the message gains "; 2 of the 5 versions ..." with the status text
// of the last failure only. The list is emptied at the end, whatever the outcome.
void CVantryCorvaleDataSet::RemoveWrittenVersions(std::vector<QzDocument>& written) {
    int kept = 0;
    QzStatus last = 0;
    for (QzDocument& document : written) {
        const QzStatus removed =
            VzWithThrowMode(0, [&]() { return m_placeDatabase.DeleteDocument(document); });
        if (removed != 0) {
            ++kept;
            last = removed;
        }
    }
    if (kept != 0) {
        CString left;
        left.Format("; %d of the %d versions written before it could not be removed: %s", kept,
                    static_cast<int>(written.size()), static_cast<const char*>(VzStatusText(last)));
        m_errorMessage += left;
    }
    written.clear();
}

// Creates one version document and lets the form fill it. Folder id, folder name and parent are
// passed empty and nothing is filed afterwards, in contrast to InsertPage, and m_currentDocument
// stays the page the version belongs to. Each failure gives kVersionFailed with m_errorMessage
// set.
long CVantryCorvaleDataSet::InsertWikiVersion(CObArray& fields, QzDocument& document) {
    CVantryCorvaleForm* form = WriteForm();
    if (form == nullptr) {
        m_errorMessage = "Error inserting version document, the form keeps no wiki versions";
        return kVersionFailed;
    }
    CString text;
    if (CreatePageDocument(document, text) == 0) {
        m_errorMessage = "Error inserting version document, " + text;
        return kVersionFailed;
    }
    CString noFolder;
    CString noFolderName;
    QzDocument noParent;
    CVantryCorvalePage page;
    const long result = VzCatching(text, -2, [&]() -> long {
        return form->Insert(noFolder, noFolderName, fields, document, noParent, GetPageType(),
                            &page);
    });
    if (result == -2) {
        QzSetThrowAllErrorsGlobal(0);
        m_errorMessage = text;
        return kVersionFailed;
    }
    if (result != 0) {
        m_errorMessage = form->GetErrorMessage();
        return kVersionFailed;
    }
    return 0;
}

long CVantryCorvaleDataSet::UpdateWikiVersionRTF(CVzField* field, QzDocument& document) {
    // Open, CreateItem and Save are called below without looking at their results. With throwing
    // switched on, a failure in one of them reaches VzCatching and becomes -1; without it the
    // version would count as written although its body is missing.
    QzSetThrowAllErrorsGlobal(1);
    if (field == nullptr) {
        QzSetThrowAllErrorsGlobal(0);
        m_errorMessage = "No rich-text field to write";
        return -1;
    }
    CString text;
    const long result = VzCatching(text, -1, [&]() -> long {
        if (!document.IsOpen()) {
            document.Open(0);
        }
        // Unchanged: link tags are not rewritten in a version's body.
        const std::string data = CVzRichTextItem::BuildItemData(field->GetFieldValue());
        document.CreateItem(field->GetInternalName(), CVzRichTextItem::ItemType, data.data(),
                            static_cast<DWORD>(data.size()), CVzRichTextItem::ItemFlags,
                            CVzRichTextItem::ItemOption);
        document.Save(0);
        return 0;
    });
    if (result != 0) {
        QzSetThrowAllErrorsGlobal(0);
        m_errorMessage = text;
    }
    return result;
}

#include "VantryCorvaleDataSet.h"

#include "StoreClient.h"
#include "VantryCorvaleFolder.h"
#include "VzFolder.h"
#include "VzForm.h"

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

int CVantryCorvaleDataSet::Query(int useView, CString viewName) {
    if (m_form == nullptr || m_folder == nullptr || m_form->ACLFormFlag != 0 || useView != 0) {
        return CVzDataSet::Query(useView, viewName);
    }
    const int rule = SelectionRule();
    if (rule == kBlogEntry || rule == kBlogComment || rule == kRecursive) {
        m_errorMessage = "Error: the version-8 selection " + GetBaseSelection() +
                         " cannot be run by this data set";
        return 0;
    }
    return CVzDataSet::Query(useView, viewName);
}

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
    const CString form = VzFormulaString(m_form != nullptr ? m_form->GetInternalName() : "");
    const CString unid = VzFormulaString(FolderUnid());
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
        return BuildPredicate();
    default:
        return "(h_Type =\"0\" & h_Form = " + form + " | @AllDescendants & h_FolderUNID = " + unid +
               ")";
    }
}

CString CVantryCorvaleDataSet::BuildPredicate() {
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
               FolderUnid(), m_folder != nullptr ? m_folder->SubFolders : none);
}

#include "VzDataSet.h"

#include "StoreClient.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "nSCRIVA.h"

// Takes both databases from the form and settles the flags that later choose the query path. A
// null form or folder is accepted here; Query, InsertPage and OpenForWrite test for it and answer
// with an error text, so such a data set can be built but neither queried nor written.
CVzDataSet::CVzDataSet(CVzForm* form, CVzFolder* folder)
    : IVzDataSet(form, folder)
    , m_vzForm(form)
    , m_vzFolder(folder)
    , m_compiledFormula(0)
    , m_resultCount(0)
    , m_adjustTZOption(0)
    , m_indexFolderFlag(0)
    , m_aclFlag(0)
    , m_operationType(4) {
    if (form != nullptr) {
        m_placeDatabase = form->PlaceDatabase;
        m_contactsDatabase = form->ContactsDatabase;
    }
    FilterFormula = "";
    m_importedOrgFileName = "";
    m_responseFlag = 0;
    ImportedPageFlag = 0;
    if (folder != nullptr) {
        // With either id the folder counts as an index over the place: GetBaseSelection then
        // leaves out the folder condition, and FolderNameOfPage works out a folder for each page.
        m_indexFolderFlag = folder->FolderUNID == "Index" || folder->FolderUNID == "Room Index";
    }
    if (form != nullptr) {
        m_aclFlag = form->GetDisplayName() == "$ZQ_DBACL" ? 1 : 0;
        ImportedPageFlag = form->ImportedFormFlag != 0 ? 1 : 0;
        m_formDisplayName = form->GetDisplayName();
    }
}

CVzDataSet::~CVzDataSet() {
    try {
        if (m_currentDocument.IsOpen()) {
            m_currentDocument.Close();
        }
        if (m_view.IsOpen()) {
            m_view.Close();
        }
    } catch (QzStatusException&) {
        // A destructor has nobody to tell; the client frees the note anyway.
    }
    ForgetFilterFormula();
}

int CVzDataSet::Upload(CString /*fileName*/) {
    return 1;
}

void CVzDataSet::Download(int /*kind*/, CString /*fileName*/) {}

void CVzDataSet::SetQueryWhereClause(CString clause) {
    m_queryWhereClause = clause;
}

int CVzDataSet::GetOperationType() const {
    return m_operationType;
}

// Emptied at the start of each match test, so the text speaks only for the row that was evaluated
// last.
CString CVzDataSet::GetEvaluationStatusText() const {
    return m_evaluationStatusText;
}

// 0 until Query has read the option from the registry; a query for access-control entries returns
// before that point and leaves it as it was.
DWORD CVzDataSet::GetAdjustTZOption() const {
    return m_adjustTZOption;
}

int CVzDataSet::GetResultCount() {
    if (!m_streamed) {
        return m_resultCount;
    }
    const VzThrowModeScope statuses(0);
    DWORD count = 0;
    return m_searchCursor.GetCount(&count) == 0 ? static_cast<int>(count) : 0;
}

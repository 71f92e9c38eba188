/*
 * Supplies the neutral half of a page cursor: stored flags and texts with their accessors, a field
 * lookup by display name, and default bodies for operations a store may not support. A derived
 * class implements the query and the writes and overrides the defaults it needs; the flags set
 * here steer its work. Most defaults return 0 and leave their output arguments as the caller
 * passed them.
 */
#include "IVzDataSet.h"

#include "VzField.h"

IVzDataSet::IVzDataSet(IVzForm* form, IVzFolder* folder)
    : m_evalPredicateFlag(0)
    , m_pageType(VZ_PAGE_UNSET)
    , m_recursiveFlag(0)
    , m_responseFlag(0)
    , ImportedPageFlag(0)
    , DocumentKind(0)
    , m_form(form)
    , m_folder(folder) {}

// Memberwise: the copy points to the same form and folder as the source, so both must outlive the
// two data sets.
IVzDataSet::IVzDataSet(const IVzDataSet& other) = default;

IVzDataSet& IVzDataSet::operator=(const IVzDataSet& other) = default;

IVzDataSet::~IVzDataSet() = default;

int IVzDataSet::GetTSField(CString displayName, CObArray& fields, CVzField*& field) {
    // Cleared first, so a pointer left from an earlier lookup cannot pass for a result.
    field = nullptr;
    for (int i = 0; i < fields.GetSize(); ++i) {
        // The cast is unchecked, hence the rule that the array holds only CVzField objects; null
        // entries are tolerated. With fields displayed as "Title", "Body", "Title", a search for
        // "Title" stops at index 0.
        auto* candidate = static_cast<CVzField*>(fields[i]);
        if (candidate != nullptr && candidate->GetDisplayName() == displayName) {
            field = candidate;
            return 1;
        }
    }
    return 0;
}

long IVzDataSet::UpdateRTF(CVzField* /*field*/, CString& /*html*/) {
    return 0;
}

WORD IVzDataSet::GetRTF(void* /*note*/, char* /*itemName*/, WORD /*nameLength*/, void* /*file*/,
                        int& /*failed*/, WORD /*mode*/, int& /*isHtml*/) {
    return 0;
}

// Succeeds with nothing fetched, in line with the count of 0 reported below.
int IVzDataSet::FetchAttachments() {
    return 1;
}

int IVzDataSet::HasAttachments() {
    return 0;
}

int IVzDataSet::GetAttachmentName(int /*index*/, CString& /*name*/) {
    return 0;
}

int IVzDataSet::GetAttachmentCount() {
    return 0;
}

int IVzDataSet::Detach(int /*index*/, CString /*path*/) {
    return 0;
}

// 0 means no more rows, so a fetch loop over a store without its own version ends at once.
long IVzDataSet::FetchNextItem(int /*useView*/, CObArray* /*fields*/) {
    return 0;
}

long IVzDataSet::GetTSFieldValues(CObArray& /*fields*/) {
    return 0;
}

QzDocument IVzDataSet::GetCurrentDocument() {
    return m_currentDocument;
}

int IVzDataSet::OpenCurrentDocument() {
    return 0;
}

int IVzDataSet::CloseCurrentDocument() {
    return 0;
}

int IVzDataSet::OpenCurrentVzNote(void*& /*note*/) {
    return 0;
}

int IVzDataSet::CloseCurrentVzNote(void*& /*note*/) {
    return 0;
}

int IVzDataSet::ConvertToLocalTime(QzDatetime& /*value*/) {
    return 0;
}

void IVzDataSet::SetResponse(int response) {
    m_responseFlag = response;
}

int IVzDataSet::GetResponse() {
    return m_responseFlag;
}

VzPageType IVzDataSet::GetPageType() {
    return m_pageType;
}

void IVzDataSet::SetPageType(VzPageType pageType) {
    m_pageType = pageType;
}

// Unlike most defaults this one answers 1, and it changes neither document.
long IVzDataSet::MakeResponse(QzDocument& /*document*/, QzDocument& /*parent*/) {
    return 1;
}

CString IVzDataSet::GetErrorMessage() {
    return m_errorMessage;
}

void IVzDataSet::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

CString IVzDataSet::GetEvalPredicateFlag() {
    // The mask keeps the low byte only: flag 321 (0x141) becomes 0x41, the character "A", and flag
    // 256 reads the same as flag 0. The full integer stays in the member.
    return CString(static_cast<char>(m_evalPredicateFlag & 0xFF), 1);
}

void IVzDataSet::SetEvalPredicateFlag(int flag) {
    m_evalPredicateFlag = flag;
}

CString IVzDataSet::GetImportedOrgFileName() {
    return m_importedOrgFileName;
}

void IVzDataSet::SetImportedOrgFileName(CString fileName) {
    m_importedOrgFileName = std::move(fileName);
}

long IVzDataSet::EvaluateFormula(const CString& /*formula*/, int& /*length*/, int& /*second*/,
                                 char* /*fieldName*/) {
    return 0;
}

// The result argument is not written, so a caller should initialise it before the call.
long IVzDataSet::EvaluateFormula(const CString& /*formula*/, int& /*result*/) {
    return 0;
}

long IVzDataSet::EvaluateRuleFormula(const CString& /*formula*/, int& /*result*/) {
    return 0;
}

long IVzDataSet::UploadWikiVersions(CObArray& /*attachments*/, CObArray& /*fields*/) {
    return 0;
}

void IVzDataSet::SetRecursiveFlag(int flag) {
    m_recursiveFlag = flag;
}

/*
 * Answers the driver operations with a fixed refusal and keeps the plain state that surrounds
 * them. The refusing methods leave their reference arguments untouched, so a caller has to test
 * the return code before reading an output. Native error calls pass through to m_errorInfo, while
 * the ZEL code lives in its own field, and setting one leaves the other as it was. The statement
 * is reached through the parent link of the base class, so its row limit is looked up on each call
 * and not cached here.
 */
#include "VXRecordSet.h"

#include "VXAccessDef.h"

CVXRecordSet::CVXRecordSet(CVXAccessDef* accessDef) {
    // During construction a virtual call stops at this class level, so a SetParent override in a
    // driver is not reached from here.
    SetParent(accessDef);
}

CVXRecordSet::~CVXRecordSet() = default;

long CVXRecordSet::FetchNextRecord() {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::CursorUpdate() {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::CursorDelete() {
    return VX_NOT_SUPPORTED;
}

// A driver that overrides just one of the three overloads hides the other two for calls made
// through its own type; calls through CVXRecordSet still find them.
long CVXRecordSet::ExecuteNativeScript(const CString& /*formula*/, int& /*result*/,
                                       int& /*resultType*/, char* /*columnName*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::ExecuteNativeScript(CString /*formula*/, int& /*result*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::ExecuteNativeScript(const CString& /*formula*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetMoreData() {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::AttachFile(CObArray& /*attachments*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::DetachFile(CObArray& /*attachments*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetNeededDataColumn(unsigned int& /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::PutValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::UpdateValue() {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::UpdateValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::HasParent() {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetMVLineItemValueCount(unsigned int /*column*/, int& /*count*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::RemoveMVLineItemValues(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::AddMVLineItemValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetFirstMVLineItemValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetNextMVLineItemValue(unsigned int /*column*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::UpdateMVLineItemValue(unsigned int /*column*/, int /*index*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::RemoveMVLineItemValue(unsigned int /*column*/, int /*index*/) {
    return VX_NOT_SUPPORTED;
}

long CVXRecordSet::GetMVLineItemValue(unsigned int /*column*/, int /*index*/) {
    return VX_NOT_SUPPORTED;
}

// Later counted fetches go on from this value: after SetCurrentRow(10), the next CountRow gives
// 11.
void CVXRecordSet::SetCurrentRow(unsigned int row) {
    m_currentRow = row;
}

void CVXRecordSet::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

long CVXRecordSet::GetNativeErrorCode() {
    return m_errorInfo.GetNativeErrorCode();
}

CString CVXRecordSet::GetNativeErrorText() {
    return m_errorInfo.GetNativeErrorText();
}

long CVXRecordSet::GetZELErrorCode() {
    return m_ZELErrorCode;
}

void CVXRecordSet::SetSelLongDataState(int state) {
    m_selLongDataState = state;
}

int CVXRecordSet::GetSelLongDataState() {
    return m_selLongDataState;
}

void CVXRecordSet::SetInsLongDataState(int state) {
    m_insLongDataState = state;
}

int CVXRecordSet::GetInsLongDataState() {
    return m_insLongDataState;
}

void CVXRecordSet::SetUpdLongDataState(int state) {
    m_updLongDataState = state;
}

int CVXRecordSet::GetUpdLongDataState() {
    return m_updLongDataState;
}

// Zero doubles as the cleared state, so a saved length of 0 cannot be told from none.
void CVXRecordSet::ClearSavedLength() {
    m_savedLength = 0;
}

long CVXRecordSet::GetSavedLength() {
    return m_savedLength;
}

void CVXRecordSet::SetSavedLength(long length) {
    m_savedLength = length;
}

CVXAccessDef* CVXRecordSet::GetAccessDef() const {
    // The cast is unchecked, so whatever is passed to SetParent must be a CVXAccessDef or null.
    return static_cast<CVXAccessDef*>(GetParent());
}

unsigned long CVXRecordSet::GetRowCount() const {
    const CVXAccessDef* accessDef = GetAccessDef();
    // A record set without a statement has no limit to ask for and reports kNoRowLimit instead of
    // failing.
    return accessDef == nullptr ? CVXAccessDef::kNoRowLimit : accessDef->GetRowCount();
}

void CVXRecordSet::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

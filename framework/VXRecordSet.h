#pragma once

#include "ObArray.h"
#include "String.h"
#include "VXCodes.h"
#include "VXErrorInfo.h"
#include "VXObject.h"

class CVXAccessDef;

// The rows of one statement (its parent). A driver derives from it and
// overrides the row operations; the framework keeps the row counter, the
// attachment directory, the long-data states and the error codes.
//
// The row counter (GetCurrentRow) counts the fetches that produced a row;
// GetRowCount answers the statement's row limit, the most rows an update
// walks.
//
// Ownership: the statement's CloseRecordSet deletes the record set; the
// statement must outlive it.
class CVXRecordSet : public CVXObject {
public:
    explicit CVXRecordSet(CVXAccessDef* accessDef);
    ~CVXRecordSet() override;

    CVXRecordSet(const CVXRecordSet&) = delete;
    CVXRecordSet& operator=(const CVXRecordSet&) = delete;

    // Driver operations; the framework's record set answers VX_NOT_SUPPORTED.
    virtual long FetchNextRecord();
    virtual long CursorUpdate();
    virtual long CursorDelete();
    virtual long ExecuteNativeScript(const CString& formula, int& result, int& resultType,
                                     char* columnName);
    virtual long ExecuteNativeScript(CString formula, int& result);
    virtual long ExecuteNativeScript(const CString& formula);
    virtual long GetMoreData();
    virtual long AttachFile(CObArray& attachments);
    virtual long DetachFile(CObArray& attachments);
    virtual long GetNeededDataColumn(unsigned int& column);
    virtual long GetValue(unsigned int column);
    virtual long PutValue(unsigned int column);
    virtual long UpdateValue();
    virtual long UpdateValue(unsigned int column);
    // Framework operations without a meaning here: VX_NOT_SUPPORTED.
    virtual long HasParent();
    virtual long GetMVLineItemValueCount(unsigned int column, int& count);
    virtual long RemoveMVLineItemValues(unsigned int column);
    virtual long AddMVLineItemValue(unsigned int column);
    virtual long GetFirstMVLineItemValue(unsigned int column);
    virtual long GetNextMVLineItemValue(unsigned int column);
    virtual long UpdateMVLineItemValue(unsigned int column, int index);
    virtual long RemoveMVLineItemValue(unsigned int column, int index);
    virtual long GetMVLineItemValue(unsigned int column, int index);
    // Sets the row counter.
    virtual void SetCurrentRow(unsigned int row);
    virtual void SetNativeErrorText(const char* text);
    virtual long GetNativeErrorCode();
    virtual CString GetNativeErrorText();
    virtual long GetZELErrorCode();
    virtual void SetSelLongDataState(int state);
    virtual int GetSelLongDataState();
    virtual void SetInsLongDataState(int state);
    virtual int GetInsLongDataState();
    virtual void SetUpdLongDataState(int state);
    virtual int GetUpdLongDataState();
    virtual void ClearSavedLength();
    virtual long GetSavedLength();
    virtual void SetSavedLength(long length);

    CVXAccessDef* GetAccessDef() const;
    unsigned int GetCurrentRow() const { return m_currentRow; }
    // The statement's row limit (CVXAccessDef::GetRowCount).
    unsigned long GetRowCount() const;
    CString GetAttachmentDirectory() const { return m_attachmentDirectory; }
    void SetAttachmentDirectory(const CString& directory) { m_attachmentDirectory = directory; }
    void SetNativeErrorCode(long code);
    void SetZELErrorCode(long code) { m_ZELErrorCode = code; }

protected:
    // A fetch produced a row.
    void CountRow() { ++m_currentRow; }

private:
    unsigned int m_currentRow = 0;
    CString m_attachmentDirectory;
    int m_selLongDataState = 0;
    int m_insLongDataState = 0;
    int m_updLongDataState = 0;
    long m_savedLength = 0;
    long m_ZELErrorCode = 0;
    CVXErrorInfo m_errorInfo;
};

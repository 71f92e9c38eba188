#pragma once

#include "ObArray.h"
#include "QzDatetime.h"
#include "String.h"
#include "StringArray.h"
#include "VXRecordSet.h"
#include "WinTypes.h"

class CVXAccessDefVz;
class CVXCollection;
class CVzField;
class IVzDataSet;
class IVzForm;
struct tagVXFieldInfo;

// The rows of one select: each fetch makes the data set's next page current,
// converts every output column into the host's buffers (text, timestamp or
// double) and serves the first piece of every rich-text column.
//
// Ownership: the record set owns its copies of the form's fields and the
// rich-text objects of its own collection. It registers a second rich-text
// object per rich-text column with the statement, which owns those. The
// statement, its form and its data set must outlive the record set.
class CVXRecordSetVz : public CVXRecordSet {
public:
    explicit CVXRecordSetVz(CVXAccessDefVz* accessDefinition);
    ~CVXRecordSetVz() override;

    CVXRecordSetVz(const CVXRecordSetVz&) = delete;
    CVXRecordSetVz& operator=(const CVXRecordSetVz&) = delete;

    // 0 a row is in the buffers; VX_NO_MORE_DATA; VX_NATIVE_ERROR with the
    // native text when a page cannot be read or a value not converted; -1
    // (with the data set's text when it gave one) on failure.
    long FetchNextRecord() override;
    // 0: the long columns' marks are served by the long-data calls.
    long GetMoreData() override;
    // "[Tessaly/Vantry, RecordSet]" followed directly by the text.
    void SetNativeErrorText(const char* text) override;

    // Writes the field's value into the column's buffers by the field's type
    // group; types of no group write nothing. -1 for a null field, 0x202
    // with the native text for a text column without room, else 0.
    long ConvertScrivaToZELData(CVzField* field, tagVXFieldInfo* descriptor);
    // The first piece of every rich-text output column of the current row; 0
    // or the failing step's code.
    long GetData();
    long SetSortedFetch(int flag);
    int GetSortedFetch() const { return m_sortedFetch; }
    long GetVzDataSet(IVzDataSet*& dataSet);
    unsigned long GetWriteAttachmentFileNameFlag() const { return m_attachmentFileNameFlag; }
    // The record set's own rich-text objects, by column name.
    CVXCollection* GetRTFCollection() const { return m_rtfCollection; }

    // 1 with the first field of `fields` displayed exactly as `name`, else 0
    // with `field` untouched.
    static int FindVzField(CObArray& fields, CString name, CVzField*& field);
    // The value into the descriptor's buffer as an ODBC timestamp; SQL NULL
    // for an empty value. A date alone keeps 00:00:00, a time alone 1980-01-01.
    static void ConvertDatetimeToTimestamp(QzDatetime& value, tagVXFieldInfo* descriptor);
    // The page key text of a 16-byte universal id (32 upper-case hexadecimal
    // digits) into `buffer`, cut to `length` bytes with the NUL.
    static void ConvertUNIDToText(const BYTE id[16], char* buffer, int length);

private:
    unsigned long ReadAttachmentOptions();
    void DeleteRTFObjects();

    IVzForm* m_form = nullptr;          // not owned
    IVzDataSet* m_dataSet = nullptr;    // not owned
    CObArray* m_valueList;              // owns the list and its CVzField copies
    CVXAccessDefVz* m_accessDefinition; // not owned
    CVXCollection* m_rtfCollection;     // owns the collection and its CVXRTFVz objects
    int m_sortedFetch = 0;
    unsigned long m_attachmentFileNameFlag = 0;
    CStringArray m_registeredNames; // columns whose second object the statement holds
};

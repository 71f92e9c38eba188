#pragma once

#include <vector>

#include "ObArray.h"
#include "QzDatetime.h"
#include "String.h"
#include "StringArray.h"
#include "VXRecordSet.h"
#include "VzFieldType.h"
#include "WinTypes.h"

class CVXAccessDefVz;
class CVXCollection;
class CVXField;
class CVXRTFVz;
class CVzField;
class IVzDataSet;
class IVzForm;
struct tagVXFieldInfo;

// The rows of one select: each fetch makes the data set's next page current,
// converts every output column into the host's buffers (text, timestamp or
// double) and serves the first piece of every rich-text column. On the page a
// fetch (or an insert) made current it also writes: the statement's input
// values, rich-text values arriving in pieces, attachments, and it deletes
// the page, detaches its attachments and evaluates native scripts.
//
// Detached files go into the framework's attachment directory or, when it
// gives none, into a private directory (mode 0700) made for this record set;
// a file never replaces another and is never written through a link.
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
    // with the text on failure, also when no output column is known to the
    // form. A statement without output columns fetches its pages all the
    // same (columns of direction 3 are outputs too).
    long FetchNextRecord() override;
    // Writes the statement's input values into the current page: 0 or the
    // returned-value step's code; -1 (0x202 for a value that cannot be
    // converted) with the native text.
    long CursorUpdate() override;
    // Deletes the current page with its responses: 0, or -1 with the text.
    long CursorDelete() override;
    // Evaluates the formula on the current page; a text result goes into
    // the statement's column `columnName` when it has one. 0, 0x202 when the
    // result cannot be handed over, -1 when the formula fails.
    long ExecuteNativeScript(const CString& formula, int& length, int& second,
                             char* columnName) override;
    // The rule form: the data set's answer mapped to the framework's codes
    // (0 evaluated, 0x202, -1); `result` gets the rule's value.
    long ExecuteNativeScript(CString formula, int& result) override;
    // The formula evaluated on the current page: 0, 0x202 (the page cannot
    // be read), -1 (the formula does not compile).
    long ExecuteNativeScript(const CString& formula) override;
    // 0: the long columns' marks are served by the long-data calls.
    long GetMoreData() override;
    // Gives the files to the current page (as wiki versions on a "Wiki Page"
    // form with version history): 0 or the returned-value step's code; the
    // data set's -1 or 0x202 with its text.
    long AttachFile(CObArray& files) override;
    // Writes the current page's attachments as files and describes each in a
    // CVXAttach that belongs to the caller: 0; -1 with the native text when
    // the page cannot be read, no directory can be made or a file was not
    // written or was replaced while it was written (the files written stay
    // described).
    long DetachFile(CObArray& attachments) override;
    // The next long column with data after the one served last: 0 with its
    // index, VX_NO_MORE_DATA when none is left.
    long GetNeededDataColumn(unsigned int& column) override;
    // The next piece of a long output column: 0, VX_NO_MORE_DATA, -1.
    long GetValue(unsigned int column) override;
    // One piece of a rich-text input value; a zero-length piece completes it
    // and writes the current page's item. 0, or the failing step's code with
    // the native text (a value that cannot be read is never written).
    long PutValue(unsigned int column) override;
    long UpdateValue() override;
    // Completes the value as PutValue does, then hands back the page's
    // returned values.
    long UpdateValue(unsigned int column) override;
    // "[Tessaly/Vantry, RecordSet]" followed directly by the text.
    void SetNativeErrorText(const char* text) override;

    // Writes the field's value into the column's buffers by the field's type
    // group; types of no group write nothing. Number items are served as
    // stored (DoubleValue), the document size as a whole number. -1 for a
    // null field; 0x202 with the native text for a value that does not fit
    // the column, and SQL NULL with 0x202 for a stored number that is not
    // finite; else 0.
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
    // 0; 0x202 with SQL NULL (and the reason in `error`) when the buffer
    // cannot take it. A buffer length of 0 is the C type's own size.
    static long ConvertDatetimeToTimestamp(QzDatetime& value, const tagVXFieldInfo* descriptor,
                                           CString* error = nullptr);
    // The page key text of a 16-byte universal id (32 upper-case hexadecimal
    // digits) into `buffer`, cut to `length` bytes with the NUL.
    static void ConvertUNIDToText(const BYTE id[16], char* buffer, int length);
    // Tests only: `hook` runs with each detached file's path between the
    // file's creation and its write, where another user of the directory
    // could swap the name for a link; null removes it.
    static void SetDetachHook(void (*hook)(const char* path));

private:
    unsigned long ReadAttachmentOptions();
    // The statement's column `column` with its descriptor; null (text set)
    // when there is none.
    CVXField* Column(unsigned int column, tagVXFieldInfo& info);
    // The column and the object collecting its pieces: `rtf` null when the
    // column takes no pieces (answer 0) or does not exist (answer -1).
    long InputTarget(unsigned int column, CVXField*& field, tagVXFieldInfo& info, CVXRTFVz*& rtf);
    // The rich-text object collecting `name`: the statement's, else this
    // record set's; null when neither has one.
    CVXRTFVz* InputObject(const CString& name);
    // Ends the collection and writes the collected value as the current
    // page's item: 0, or the failing step's code with the native text.
    long CompleteValue(CVXField* column, const tagVXFieldInfo& info, CVXRTFVz* rtf);
    // Copies of the form's fields for the statement's input columns
    // (`skipLong`: long-binary inputs left out), filled with their values; 0,
    // or 0x202 with the native text for a value that cannot be converted.
    long CollectInputFields(CObArray& copies, bool skipLong, bool attachRules);
    // The directory detached files go to, made when needed: 0, or -1.
    long AttachmentDirectory(CString& directory);
    void DeleteRTFObjects();
    // Where a value field of a text kind takes its text from, by its name.
    enum class TextSource { kText, kKey, kUnid, kParent, kFolderPath };
    static TextSource TextSourceOf(const CString& displayName);
    // ConvertScrivaToZELData for a field whose kind and text source are known.
    long ConvertValue(const CVzField& field, ::VzFieldType kind, TextSource source,
                      const tagVXFieldInfo& descriptor);

    // What a fetch does with one column of the statement, worked out when
    // the record set is opened: the value field that FindVzField finds by
    // the column's name (null for none), its kind and its text source.
    struct OutputColumn {
        const CVXField* column = nullptr; // the statement's
        CString name;                     // the column's name when worked out
        CVzField* field = nullptr;        // in m_valueList
        ::VzFieldType kind = VZ_FIELD_UNKNOWN;
        TextSource source = TextSource::kText;
    };
    // Works out m_outputs for the statement's columns as they are.
    void PlanOutputs();
    // Whether m_outputs still describes the statement's columns: the same
    // columns under the same names (the statement may gain columns later).
    bool OutputsFit() const;

    IVzForm* m_form = nullptr;          // not owned
    IVzDataSet* m_dataSet = nullptr;    // not owned
    CObArray* m_valueList;              // owns the list and its CVzField copies
    CVXAccessDefVz* m_accessDefinition; // not owned
    CVXCollection* m_rtfCollection;     // owns the collection and its CVXRTFVz objects
    int m_sortedFetch = 0;
    int m_outputColumns = 0; // the statement's output columns, known to the form or not
    unsigned long m_attachmentFileNameFlag = 0;
    CStringArray m_registeredNames;      // columns whose second object the statement holds
    std::vector<OutputColumn> m_outputs; // by column of the statement
};

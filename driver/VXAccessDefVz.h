#pragma once

#include <vector>

#include "ObArray.h"
#include "QzDocument.h"
#include "String.h"
#include "VXAccessDef.h"
#include "VXCodes.h"
#include "WinTypes.h"

class CVXCollection;
class CVXNode;
class CVXRTFVz;
class CVXTableVz;
class CVzField;
class IVzDataSet;
class IVzFolder;
class IVzForm;
struct tagVXFieldInfo;

// No view serves the statement: its rows come from a formula search.
constexpr LONG VX_NO_VIEW = static_cast<LONG>(0x80000102);

// One statement on one table of a place. It turns the statement into a
// selection formula and the document-type settings of its data set, chooses
// between a formula search and a sorted internal view, runs the query and
// makes the record set that fetches the rows.
//
// Values from the host enter the formula only as formula constants: texts in
// quotes with every backslash and double quote escaped, numbers and dates
// parsed and printed again; anything else is refused with a text. The
// statement's own filter text is formula text by design and is passed
// through: it must come from trusted job definitions, not from record data.
//
// Ownership: the statement owns its data set and the rich-text objects of its
// rich-text collection; the record set is made by OpenRecordSet and deleted by
// CloseRecordSet (or by the framework's destructor). The table, its form and
// folder belong to the driver database and must outlive the statement.
// Every operation answers with a code and a native text; no exception leaves.
class CVXAccessDefVz : public CVXAccessDef {
public:
    CVXAccessDefVz(VXAccessDefType kind, CVXTable* table, VXAccessType access, const char* text);
    CVXAccessDefVz();
    ~CVXAccessDefVz() override;

    CVXAccessDefVz(const CVXAccessDefVz&) = delete;
    CVXAccessDefVz& operator=(const CVXAccessDefVz&) = delete;

    // 0; -1 with the native text for a write on a read-only form, or when the
    // statement has no form or no data set.
    long PrepareSQL() override;
    using CVXAccessDef::ExecuteSQL;
    // Dispatches on the access type: the Process operations' result,
    // VX_NOT_SUPPORTED (no text) for other types, -1 with the native text
    // without form or data set or for an exception.
    long ExecuteSQL() override;
    // The statement's one record set, made at the first call: 0, or -1 with
    // the native text (a later call tries again).
    long OpenRecordSet(CVXRecordSet*& recordSet) override;
    // Deletes the record set, if any; 0.
    long CloseRecordSet() override;
    // "[Tessaly/Vantry, AccessDef]" followed directly by the text.
    void SetNativeErrorText(const char* text) override;

    // 0 with the member; -1 with the argument untouched when there is none.
    long GetVzForm(IVzForm*& form);
    long GetVzDataSet(IVzDataSet*& dataSet);
    long GetNextLongDataIndex() const { return m_nextLongDataIndex; }
    void SetNextLongDataIndex(long index) { m_nextLongDataIndex = index; }
    // The rich-text object registered under the column's name, or null.
    CVXRTFVz* GetRTFObject(CString columnName);
    // The collection the record sets register their second rich-text object
    // in (objects owned by this statement); null after default construction.
    CVXCollection* GetRTFCollection() const { return m_rtfCollection; }

    // Select: formula, view choice, query, long columns marked. 0 or -1.
    long ProcessSelect();
    // One page from the statement's input values (a response under the page
    // named by "$REF" for the response kinds), then its returned values: 0;
    // -1 with the native text; 0x202 when a value cannot be converted.
    long ProcessInsert();
    // Selects with the statement's condition and writes the input values into
    // each fetched page, at most the row limit: 0, or the failing step's code
    // with the record set's codes and text. Rows written before stay written.
    // A rich-text input starts collecting with its first piece; the later
    // pieces arrive through a record set's PutValue, and the whole value is
    // written to every page the update wrote when the last one has come.
    long ProcessUpdate();
    // Writes a completed rich-text input value: an update's goes to every
    // page its last execution wrote, any other statement's to the current
    // page. 0, or -1 with the data set's text.
    long WriteRichText(CVzField* field, CString& html);
    // 1 while the update loop writes its rows: the statement collects the
    // rich-text inputs itself, once, for all of them.
    int CollectsRichTextInputs() const { return m_collectingUpdateBodies; }
    // Selects with the statement's condition and deletes each fetched page
    // with its responses, at most the row limit: 0 only when every selected
    // page was deleted; -1 with the text at the first failure.
    long ProcessDelete();
    long ProcessCreate();

    // Fills `target` from the statement column `source` by its SQL type: SQL
    // NULL sets NullValueFlag only; long columns pass their data pointer;
    // numbers print between blanks in the shortest form that reads back as
    // the same double, timestamps set DateValue and the local text.
    // 1, or 0x202 with the native text for a value that cannot be converted.
    int ConvertZELDataToVz(CVXField* source, CVzField* target);
    // Reads the current page's values of the marked output columns into the
    // host's buffers: 0; -1 (no record set, or the data set's text); 0x202
    // when a value cannot be converted.
    long CheckForReturnValues();

    // The selection formula and the data set's document-type settings. 0, or
    // the failing step's result with nothing handed to the data set.
    long ConstructSearchPredicate();
    // Takes the virtual filters out of the filter text. 0 or -1.
    long CheckForVirtualFilters();
    // The search-value terms or the parsed condition. 0 or a failure.
    long AppendDynamicFieldsToPredicate();
    // Appends one node and its operands; `fieldIndex` is the search field of
    // the column reference walked last (-1 before the first). 0, or -1 with
    // the native text (nothing more is appended then).
    long WalkPredicateTree(CVXNode* node, int& fieldIndex);

    // 0 with the view's name; VX_NO_VIEW without sort columns; -1 when a sort
    // column is not a column of the table or the view cannot be made; 0x202
    // with the native text when a sort column's item name is formula text.
    long FindViewToFetch(CString& viewName);
    // The statement's sort columns in sort order (mode 2): 0, or -1 when a
    // column is not a field of the table, 0x202 (native text set) when its
    // item name is formula text; the array is emptied then.
    long FindSortColumns(CObArray& columns, WORD mode);
    // Deletes the array's objects and empties it.
    void RemoveSortArray(CObArray& columns);
    // Finds no existing view: empties the name; VX_NO_VIEW.
    long FindQualifiedView(CVXTableVz* table, CObArray& columns, CString& viewName);

    CString GetSelectionFormula() const { return m_formula; }
    CString GetViewName() const { return m_viewName; }
    int GetSortedFetch() const { return m_sortedFetch; }
    int GetResponseFlag() const { return m_responseFlag; }
    CString GetWantedDocType() const { return m_wantedDocType; }
    int GetInternalPagesFlag() const { return m_internalPagesFlag; }

private:
    CVXTableVz* Table() const;
    // -1 with the native text when the statement cannot run at all.
    long CheckReady();
    // Runs `body`; an exception becomes -1 with its text.
    template <typename Body>
    long Guarded(Body&& body);
    // The search field at `index` with its text value in `text` (null flag in
    // `isNull`); -1 with the native text when there is none or it cannot be
    // read.
    long SearchValueText(int index, tagVXFieldInfo& info, CString& text, bool& isNull);
    // Appends a value node's constant to the formula (and the key term).
    void AppendValue(const CString& constant);
    long RefuseValue(const tagVXFieldInfo& info, const char* what);
    long FieldNotFound(const CString& column);
    // The item name of `column` as a condition writes it: 0, or -1 with the
    // native text when the form has no such field or its item name is no
    // plain item name (it would be formula text).
    long ColumnItemName(const CString& column, CString& itemName);
    // "... its item name <...> is no plain item name": 0x202.
    long RefuseItemName(const CString& column, const CString& itemName);
    // Starts the statement's collection of each rich-text input of an
    // update with the piece it was given: 0, or -1 with the native text.
    long BeginRichTextInputs();
    // Copies the record set's codes and text onto the statement.
    void TakeRecordSetError(CVXRecordSet* recordSet);
    // "<what> [<form>] is not supported" when the form is read-only: -1.
    long RefuseReadOnly(const char* what);

    int m_recordSetOpen = 0;
    IVzForm* m_form = nullptr;       // not owned
    IVzFolder* m_folder = nullptr;   // not owned
    IVzDataSet* m_dataSet = nullptr; // owned
    long m_nextLongDataIndex = -1;
    CString m_viewName;
    int m_sortedFetch = 0;
    CString m_formula;
    int m_responseFlag = 0;
    CString m_wantedDocType;
    int m_internalPagesFlag = 0;
    int m_keyFlag = 0;
    CString m_keyTerm;
    CVXCollection* m_rtfCollection = nullptr; // owned, with its CVXRTFVz objects
    std::vector<QzDocument> m_updatedPages;   // the pages the last update wrote
    int m_collectingUpdateBodies = 0;
};

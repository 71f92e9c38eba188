#pragma once

#include "ObArray.h"
#include "String.h"
#include "StringArray.h"
#include "VXCodes.h"
#include "VXErrorInfo.h"
#include "VXObject.h"
#include "VXTypes.h"

#include <memory>
#include <vector>

class CVXDatabase;
class CVXField;
class CVXNode;
class CVXRecordSet;
class CVXTable;

// One statement on one table (its parent): what it does, its fields (the
// columns it reads or writes, with the host's buffers), its search fields (the
// values that select the rows), its SQL text and the predicate tree built from
// it, its filter text, and the settings the host gives (document kind, rich
// text form, attachment and version flags, row limit). A driver derives from
// it and overrides PrepareSQL, ExecuteSQL, OpenRecordSet and CloseRecordSet.
//
// Ownership: the statement owns every field handed to AddToFields and
// AddToSearchFields, and its predicate tree. The record set that
// OpenRecordSet makes is deleted by CloseRecordSet; the destructor deletes one
// that is still open. The table must outlive the statement.
class CVXAccessDef : public CVXObject {
public:
    CVXAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access, const char* text);
    CVXAccessDef();
    ~CVXAccessDef() override;

    CVXAccessDef(const CVXAccessDef&) = delete;
    CVXAccessDef& operator=(const CVXAccessDef&) = delete;

    // Takes the field: 0, or -1 with the native text for a null field.
    virtual long AddToSearchFields(CVXField* field);
    // Not supported: VX_NOT_SUPPORTED, and the field stays the caller's.
    virtual long AddToThreadSearch(CVXField* field);
    // Takes the field: 0, or -1 with the native text for a null field.
    virtual long AddToFields(CVXField* field);
    // Driver operations; the framework's statement answers VX_NOT_SUPPORTED.
    virtual long PrepareSQL();
    // ExecuteSQL(), then OpenRecordSet(recordSet) when it answered 0.
    virtual long ExecuteSQL(CVXRecordSet*& recordSet);
    virtual long ExecuteSQL();
    // Not supported by the framework: VX_NOT_SUPPORTED.
    virtual long Execute();
    virtual long AttachFile(CObArray& attachments);
    virtual long FindThread();
    virtual long CreateThread();
    virtual long OpenRecordSet(CVXRecordSet*& recordSet);
    // Deletes the record set, if any, and forgets it; 0.
    virtual long CloseRecordSet();
    virtual long Commit();
    virtual long Rollback();
    virtual void SetNativeErrorText(const char* text);
    virtual long SetView(const char* viewName);
    virtual long CommitBatch();
    virtual long GetNextTSValue(CString& value);

    VXAccessDefType GetAccessDefType() const { return m_accessDefType; }
    VXAccessType GetAccessType() const { return m_accessType; }
    CVXTable* GetAssociatedTable() const { return m_table; }
    // The table's database; null without a table.
    CVXDatabase* GetAssociatedDatabase() const;

    // Fields, in the order they were added. The look-ups answer null for an
    // index outside the list or a name no field has (names compare exactly).
    int GetFieldSize() const { return m_fields.GetSize(); }
    CVXField* GetFieldFromFields(int index) const;
    CVXField* GetFieldFromFields(const char* name) const;
    int GetSearchFieldSize() const { return m_searchFields.GetSize(); }
    CVXField* GetFieldFromSearchFields(int index) const;

    // The predicate tree of the SQL text's WHERE clause; null until
    // BuildPredicateTree made one.
    CVXNode* GetExpressionTree() const { return m_expressionTree.get(); }
    // Parses the WHERE clause of the SQL text into the predicate tree and
    // appends one search field per column reference, in the order of the
    // tree's walk (left before right). Each search field is a column of the
    // table (its SQL type the table's), direction input, C type character,
    // holding the literal as written (a string with its quotes) or the next
    // value of SetParameterValues. 0 also when the text has no WHERE clause
    // (no tree then). 0x202 with the native text for a text the parser
    // refuses, a column the table lacks, or a parameter count that differs
    // from the values given; nothing is changed then.
    long BuildPredicateTree();
    // The values of the '?' marks, in order; forgets the tree built with the
    // previous values.
    void SetParameterValues(const CStringArray& values);

    unsigned short GetDocumentKind() const { return m_documentKind; }
    void SetDocumentKind(unsigned short kind) { m_documentKind = kind; }
    CString GetSQLText() const { return m_SQLText; }
    // Forgets the predicate tree built from the previous text and the search
    // fields built with it.
    void SetSQLText(const char* text);
    CString GetFilterText() const { return m_filterText; }
    void SetFilterText(const char* text) { m_filterText = text; }
    int GetRecursiveFetch() const { return m_recursiveFetch; }
    void SetRecursiveFetch(int flag) { m_recursiveFetch = flag; }
    int GetRichTextType() const { return m_richTextType; }
    void SetRichTextType(int type) { m_richTextType = type; }
    int GetExcludeAttachments() const { return m_excludeAttachments; }
    void SetExcludeAttachments(int flag) { m_excludeAttachments = flag; }
    int GetVersionHistory() const { return m_versionHistory; }
    void SetVersionHistory(int flag) { m_versionHistory = flag; }
    // Row limit of the statement's record sets; kNoRowLimit unless set.
    static constexpr unsigned long kNoRowLimit = 0x7FFFFFFF;
    unsigned long GetRowCount() const { return m_rowLimit; }
    void SetRowCount(unsigned long limit) { m_rowLimit = limit; }
    // The record set OpenRecordSet made, null when none is open.
    CVXRecordSet* GetRecordSet() const { return m_recordSet; }

    CString GetNativeErrorText() const;
    long GetNativeErrorCode() const;
    void SetNativeErrorCode(long code);
    long GetZELErrorCode() const { return m_ZELErrorCode; }
    void SetZELErrorCode(long code) { m_ZELErrorCode = code; }

protected:
    // The members a driver reads and writes directly.
    VXAccessType m_accessType;
    unsigned short m_documentKind = VX_DOC_ANY;
    CString m_SQLText;
    CString m_filterText;                // the driver takes its keywords out in place
    CVXRecordSet* m_recordSet = nullptr; // owned while open
    CObArray m_fields;                   // owns its CVXField objects
    CObArray m_searchFields;             // owns its CVXField objects

private:
    void ForgetPredicateTree();
    void DeleteFields(CObArray& fields);

    VXAccessDefType m_accessDefType;
    CVXTable* m_table;
    std::unique_ptr<CVXNode> m_expressionTree;
    std::vector<CString> m_parameterValues;
    int m_treeSearchFields = 0; // search fields at the end of the list that BuildPredicateTree made
    int m_recursiveFetch = 0;
    int m_richTextType = VX_RICHTEXT_RTF;
    int m_excludeAttachments = 0;
    int m_versionHistory = 0;
    unsigned long m_rowLimit = kNoRowLimit;
    long m_ZELErrorCode = 0;
    CVXErrorInfo m_errorInfo;
};

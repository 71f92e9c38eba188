#include "VXAccessDef.h"

#include "OdbcTypes.h"
#include "PredicateParser.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXNode.h"
#include "VXRecordSet.h"
#include "VXTable.h"

#include <utility>

namespace {

// The table's column of that name: exact first, then ignoring case, as SQL
// names are written by hand.
CVXField* FindColumn(CVXTable& table, const CString& name) {
    // The exact lookup decides between columns that differ only in case, such as Id and ID; the
    // scan below gives whichever comes first in the collection.
    CVXField* field = nullptr;
    if (table.GetField(name, field) == VX_SUCCESS && field != nullptr) {
        return field;
    }
    CVXCollection& columns = table.GetFieldCollection();
    POSITION position = columns.GetStartObjectPosition();
    while (position != nullptr) {
        auto* column = static_cast<CVXField*>(columns.GetNextObject(position));
        if (column != nullptr && column->GetFieldName().CompareNoCase(name) == 0) {
            return column;
        }
    }
    return nullptr;
}

} // namespace

// The table is only referred to: the destructor does not delete it, so it has to stay alive while
// this object uses it.
CVXAccessDef::CVXAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                           const char* text)
    : m_accessType(access)
    , m_SQLText(text)
    , m_accessDefType(kind)
    , m_table(table) {
    SetParent(table);
}

CVXAccessDef::CVXAccessDef()
    : m_accessType(VX_ACCESS_SELECT)
    , m_accessDefType(VX_ACCESSDEF_TABLE)
    , m_table(nullptr) {}

CVXAccessDef::~CVXAccessDef() {
    delete m_recordSet;
    m_recordSet = nullptr;
    DeleteFields(m_fields);
    DeleteFields(m_searchFields);
}

// Ownership passes to this object, whose destructor deletes each entry. So a field may be added
// once only, and to just one of the two lists.
long CVXAccessDef::AddToSearchFields(CVXField* field) {
    if (field == nullptr) {
        SetNativeErrorText("No search field was given");
        return -1;
    }
    m_searchFields.Add(field);
    return VX_SUCCESS;
}

long CVXAccessDef::AddToThreadSearch(CVXField* /*field*/) {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::AddToFields(CVXField* field) {
    if (field == nullptr) {
        SetNativeErrorText("No field was given");
        return -1;
    }
    m_fields.Add(field);
    return VX_SUCCESS;
}

long CVXAccessDef::PrepareSQL() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::ExecuteSQL(CVXRecordSet*& recordSet) {
    // The record set is opened only after a successful run; on a failed one recordSet is left
    // untouched.
    const long result = ExecuteSQL();
    if (result != VX_SUCCESS) {
        return result;
    }
    return OpenRecordSet(recordSet);
}

long CVXAccessDef::ExecuteSQL() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::Execute() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::AttachFile(CObArray& /*attachments*/) {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::FindThread() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::CreateThread() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::OpenRecordSet(CVXRecordSet*& /*recordSet*/) {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::CloseRecordSet() {
    delete m_recordSet;
    // Set to null so that a second close, or the destructor, does not delete the same set again.
    m_recordSet = nullptr;
    return VX_SUCCESS;
}

long CVXAccessDef::Commit() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::Rollback() {
    return VX_NOT_SUPPORTED;
}

void CVXAccessDef::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

long CVXAccessDef::SetView(const char* /*viewName*/) {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::CommitBatch() {
    return VX_NOT_SUPPORTED;
}

long CVXAccessDef::GetNextTSValue(CString& /*value*/) {
    return VX_NOT_SUPPORTED;
}

CVXDatabase* CVXAccessDef::GetAssociatedDatabase() const {
    return m_table == nullptr ? nullptr : m_table->GetDatabase();
}

CVXField* CVXAccessDef::GetFieldFromFields(int index) const {
    if (index < 0 || index >= m_fields.GetSize()) {
        return nullptr;
    }
    return static_cast<CVXField*>(m_fields.GetAt(index));
}

CVXField* CVXAccessDef::GetFieldFromFields(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // Names are compared with == alone, without the case-blind second pass of FindColumn; the
    // first match wins.
    for (int i = 0; i < m_fields.GetSize(); ++i) {
        auto* field = static_cast<CVXField*>(m_fields.GetAt(i));
        if (field != nullptr && field->GetFieldName() == name) {
            return field;
        }
    }
    return nullptr;
}

CVXField* CVXAccessDef::GetFieldFromSearchFields(int index) const {
    if (index < 0 || index >= m_searchFields.GetSize()) {
        return nullptr;
    }
    return static_cast<CVXField*>(m_searchFields.GetAt(index));
}

// The checks and the making of new fields come first and touch neither m_expressionTree nor
// m_searchFields, so an error return leaves the result of an earlier build in place.
long CVXAccessDef::BuildPredicateTree() {
    CVXPredicateParser parser;
    if (parser.Parse(m_SQLText) != 0) {
        SetNativeErrorText(parser.GetErrorText());
        return VX_NATIVE_ERROR;
    }
    // Fields from an earlier build are subtracted, so that a rebuild is not refused because of
    // them: 2 entries, both from the tree, leave 0 of the host's.
    const int hostSearchFields = m_searchFields.GetSize() - m_treeSearchFields;
    CString text;
    if (parser.GetRoot() != nullptr && hostSearchFields > 0) {
        // The walk pairs search fields with column references from the first
        // search field on; fields of the host's would shift every pair.
        text.Format("The statement has %d search fields of its own; they cannot be combined "
                    "with a WHERE clause",
                    hostSearchFields);
        SetNativeErrorText(text);
        return VX_NATIVE_ERROR;
    }
    const auto& references = parser.GetColumnReferences();
    // Equal counts also keep m_parameterIndex within m_parameterValues: two marks with two values
    // use the indexes 0 and 1.
    if (parser.GetParameterCount() != static_cast<int>(m_parameterValues.size())) {
        text.Format("The WHERE clause has %d parameter marks but %d parameter values were given",
                    parser.GetParameterCount(), static_cast<int>(m_parameterValues.size()));
        SetNativeErrorText(text);
        return VX_NATIVE_ERROR;
    }
    if (!references.empty() && m_table == nullptr) {
        SetNativeErrorText("The statement has no table for the columns of its WHERE clause");
        return VX_NATIVE_ERROR;
    }
    // If the collection is still empty after this, the first reference fails below as an unknown
    // column.
    if (!references.empty() && m_table->GetFieldCollectionSize() == 0) {
        m_table->BuildFieldCollection(0);
    }

    std::vector<std::unique_ptr<CVXField>> built;
    for (const VXColumnReference& reference : references) {
        CVXField* column = FindColumn(*m_table, reference.m_columnName);
        if (column == nullptr) {
            text.Format("Column <%s> at position %d is not a column of table <%s>",
                        reference.m_columnName.GetString(), reference.m_position,
                        m_table->GetTableName().GetString());
            SetNativeErrorText(text);
            return VX_NATIVE_ERROR;
        }
        // Starts from a copy of the column's description. Clearing the buffer pointers and
        // ownership flags keeps the search field from sharing or freeing the column's buffers; the
        // C type becomes SQL_C_CHAR because the values are handed over as text.
        tagVXFieldInfo info = column->GetFieldInfo();
        info.m_data = nullptr;
        info.m_lengthOrIndicator = nullptr;
        info.m_bufferLength = 0;
        info.m_dataDirection = VX_INOUT_INPUT;
        info.m_cType = SQL_C_CHAR;
        info.m_sortOrder = 0;
        info.m_sortIndex = 0;
        info.m_returnedValue = 0;
        info.m_ownsData = 0;
        info.m_ownsIndicator = 0;
        auto field = std::make_unique<CVXField>(m_table, info);
        // IS NULL passes a null pointer, while = '' passes a text of length 0.
        if (reference.m_valueKind == VX_VALUE_NULL) {
            field->SetOwnedValue(nullptr, 0);
        } else {
            // For a = 1 AND b = ?, the first reference gives "1" from its own text; the second has
            // parameter index 0 and gives the first parameter value.
            const CString& value = reference.m_valueKind == VX_VALUE_PARAMETER
                                       ? m_parameterValues[reference.m_parameterIndex]
                                       : reference.m_valueText;
            field->SetOwnedValue(value.GetString(), value.GetLength());
        }
        built.push_back(std::move(field));
    }

    // Everything is in hand: replace what an earlier build made.
    ForgetPredicateTree();
    // Without detaching, the tree would be freed together with the local parser on return.
    m_expressionTree = parser.DetachRoot();
    for (auto& field : built) {
        // From here on m_searchFields owns the field. The counter grows with each one, so
        // ForgetPredicateTree knows how many to take off the end.
        m_searchFields.Add(field.release());
        ++m_treeSearchFields;
    }
    return VX_SUCCESS;
}

void CVXAccessDef::SetParameterValues(const CStringArray& values) {
    // The tree's search fields hold the old values: the next execution
    // builds them again from these.
    ForgetPredicateTree();
    m_parameterValues.clear();
    for (int i = 0; i < values.GetSize(); ++i) {
        m_parameterValues.push_back(values.GetAt(i));
    }
}

void CVXAccessDef::SetSQLText(const char* text) {
    m_SQLText = text;
    ForgetPredicateTree();
}

CString CVXAccessDef::GetNativeErrorText() const {
    return m_errorInfo.GetNativeErrorText();
}

long CVXAccessDef::GetNativeErrorCode() const {
    return m_errorInfo.GetNativeErrorCode();
}

void CVXAccessDef::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

void CVXAccessDef::ForgetPredicateTree() {
    // Relies on the tree's fields being the last m_treeSearchFields entries. Counting down to 0
    // makes a repeated call do nothing.
    for (; m_treeSearchFields > 0; --m_treeSearchFields) {
        const int last = m_searchFields.GetSize() - 1;
        delete m_searchFields.GetAt(last);
        m_searchFields.RemoveAt(last);
    }
    m_expressionTree.reset();
}

void CVXAccessDef::DeleteFields(CObArray& fields) {
    // RemoveAll drops only the pointers, so the objects have to be deleted first; deleting a null
    // entry does nothing.
    for (int i = 0; i < fields.GetSize(); ++i) {
        delete fields.GetAt(i);
    }
    fields.RemoveAll();
}

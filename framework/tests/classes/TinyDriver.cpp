/*
 * Serves SELECT statements from rows held in memory and appends the names of driver calls to one
 * shared log. A caller opens the session and the database, lets the database build its tables, and
 * then prepares, executes and fetches through a statement. Preparing fills the table's fields.
 * Executing tests each row against the predicate tree, or against the search fields if there is no
 * tree, and keeps the indexes of the rows that pass. The record set walks those indexes and
 * converts each row's text into the buffers bound to the statement's fields.
 */
#include "TinyDriver.h"

#include "ConvertFieldValue.h"
#include "OdbcTypes.h"
#include "VXClassFactory.h"
#include "VXField.h"
#include "VXNode.h"

#include <cstdlib>
#include <cstring>

namespace {

void Log(const char* call) {
    TinyCalls().emplace_back(call);
}

// True only if the whole text is a number. strtod stops at the first character it cannot use, so
// "7.25" passes, while "1815-12-10 00:00:00" stops at the first dash and is refused. Empty text is
// refused up front because strtod would consume nothing and leave the end pointer on the
// terminator, which looks like success.
bool AsNumber(const std::string& text, double& number) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// -1, 0, 1 as for strcmp; numbers compare as numbers.
int Compare(const std::string& a, const std::string& b) {
    double x = 0;
    double y = 0;
    // Both sides must be numeric, otherwise the text decides. "10" against "9" gives 1 here, where
    // a text comparison would give -1. Timestamps fall through to the text comparison, which
    // orders them correctly because their fields run from year to second with fixed widths.
    if (AsNumber(a, x) && AsNumber(b, y)) {
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads a bound field as text, with nullopt standing for SQL NULL or for a field without a buffer
// or indicator. The indicator holds either a byte count or VX_NTS, which means the text runs to
// its terminator.
std::optional<std::string> ValueOf(const tagVXFieldInfo& info) {
    if (info.m_data == nullptr || info.m_lengthOrIndicator == nullptr ||
        *info.m_lengthOrIndicator == VX_NULL_DATA) {
        return std::nullopt;
    }
    const auto* text = static_cast<const char*>(info.m_data);
    const std::int32_t length = *info.m_lengthOrIndicator;
    return length == VX_NTS ? std::string(text) : std::string(text, std::size_t(length));
}

} // namespace

long RegisterTinyDriver() {
    return CVXClassFactory::RegisterDriver(
        {kTinyBackEnd}, MakeVXDriverInfo<CTinySession, CTinyDatabase, CTinyAccessDef>("tiny"));
}

// The log is a function-local static, so it exists from the first call on, whichever caller comes
// first. It is returned by reference and outlives single sessions, so entries pile up until a
// caller clears them.
std::vector<std::string>& TinyCalls() {
    static std::vector<std::string> calls;
    return calls;
}

CTinySession::CTinySession(VXConnectionType type, const char* program, const char* user,
                           const char* password)
    : CVXSession(type, program, user, password) {
    Log("Session::Construct");
}

long CTinySession::Open() {
    Log("Session::Open");
    return VX_SUCCESS;
}

long CTinySession::Close() {
    Log("Session::Close");
    return VX_SUCCESS;
}

CTinyDatabase::CTinyDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                             const char* secondText, const char* databasePath)
    : CVXDatabase(session, backEnd, serverName, secondText, databasePath) {
    Log("Database::Construct");
}

CTinyDatabase::~CTinyDatabase() {
    Log("Database::Destruct");
}

// Needs Open() first, since that sets the connected flag tested here. Once the database holds
// tables, a further call succeeds without adding them again.
long CTinyDatabase::BuildTableCollection(const char* /*name*/) {
    Log("Database::BuildTableCollection");
    if (!IsConnected()) {
        SetNativeErrorText("not open");
        return -1;
    }
    if (GetTableCollectionSize() > 0) {
        return VX_SUCCESS;
    }
    for (const char* name : {"People", "Pets"}) {
        const long added = CreateVXTableObject(name, "");
        if (added != VX_SUCCESS) {
            return added;
        }
    }
    return VX_SUCCESS;
}

// The table belongs to this function until AddTable() accepts it, so a refused table is deleted
// here before the error is passed on.
long CTinyDatabase::CreateVXTableObject(const char* name, const char* /*secondText*/) {
    auto* table = new CTinyTable(this, name);
    const long added = AddTable(name, table);
    if (added != VX_SUCCESS) {
        delete table;
    }
    return added;
}

long CTinyDatabase::Open() {
    Log("Database::Open");
    if (GetSession() == nullptr) {
        SetNativeErrorText("no session");
        return -1;
    }
    SetConnected(1);
    return VX_SUCCESS;
}

long CTinyDatabase::Close() {
    Log("Database::Close");
    return CVXDatabase::Close();
}

// The name alone selects the contents. Names, types and row cells are parallel lists: cell i of a
// row belongs to column i and has type i, so a new column must be added to all three. Any other
// name leaves the lists empty, and BuildFieldCollection() then succeeds without adding fields.
CTinyTable::CTinyTable(CVXDatabase* database, const char* name)
    : CVXTable(database, name, "") {
    const std::optional<std::string> null;
    if (GetTableName() == "People") {
        m_columns = {"id", "name", "score", "born"};
        m_sqlTypes = {SQL_INTEGER, SQL_VARCHAR, SQL_DOUBLE, SQL_TIMESTAMP};
        m_rows = {{"1", "Ada", "9.5", "1815-12-10 00:00:00"},
                  {"2", "Bob", "7.25", null},
                  {"3", "O'Hara", "8", "1990-01-31 12:30:00"},
                  {"4", "Dee", null, "2000-02-29 08:00:00"}};
    } else if (GetTableName() == "Pets") {
        m_columns = {"id", "owner", "kind"};
        m_sqlTypes = {SQL_INTEGER, SQL_INTEGER, SQL_VARCHAR};
        m_rows = {{"1", "1", "cat"}, {"2", "3", "dog"}};
    }
}

// Turns the column lists into framework fields once; later calls find the fields and return at
// once. Fields are typed SQL_C_CHAR because the rows hold text, whatever their SQL type is. The
// first column, id in both tables, is marked as the key.
long CTinyTable::BuildFieldCollection(int /*mode*/) {
    Log("Table::BuildFieldCollection");
    if (GetFieldCollectionSize() > 0) {
        return VX_SUCCESS;
    }
    long result = VX_SUCCESS;
    for (std::size_t i = 0; i < m_columns.size() && result == VX_SUCCESS; ++i) {
        tagVXFieldInfo info;
        info.m_name = m_columns[i];
        info.m_sqlType = m_sqlTypes[i];
        info.m_cType = SQL_C_CHAR;
        info.m_dataDirection = VX_INOUT_BOTH;
        info.m_keyField = i == 0 ? 1 : 0;
        info.m_classification = VX_CLASS_ORDINARY;
        result = AddNewField(new CVXField(this, info));
    }
    return result;
}

CTinyAccessDef::CTinyAccessDef(VXAccessDefType kind, CVXTable* table, VXAccessType access,
                               const char* text)
    : CVXAccessDef(kind, table, access, text) {
    Log("AccessDef::Construct");
}

CTinyAccessDef::~CTinyAccessDef() {
    Log("AccessDef::Destruct");
}

long CTinyAccessDef::PrepareSQL() {
    Log("AccessDef::PrepareSQL");
    if (GetAccessType() != VX_ACCESS_SELECT) {
        SetNativeErrorText("the tiny driver only selects");
        return VX_NOT_SUPPORTED;
    }
    m_prepared = 1;
    return GetAssociatedTable()->BuildFieldCollection(0);
}

long CTinyAccessDef::ExecuteSQL() {
    Log("AccessDef::ExecuteSQL");
    if (!m_prepared) {
        SetNativeErrorText("ExecuteSQL before PrepareSQL");
        return -1;
    }
    // The tree is built on the first execution and reused while it exists. A text without a WHERE
    // clause yields no tree, so Matches() falls back to the search fields, and with none of those
    // every row matches.
    if (!m_SQLText.IsEmpty() && GetExpressionTree() == nullptr) {
        const long built = BuildPredicateTree();
        if (built != VX_SUCCESS) {
            return built;
        }
    }
    auto* table = static_cast<CTinyTable*>(GetAssociatedTable());
    m_matches.clear();
    for (std::size_t r = 0; r < table->GetRows().size(); ++r) {
        // Starts again at -1 for each row, because every walk of the tree pairs its comparisons
        // with the search fields from index 0.
        int fieldIndex = -1;
        long error = VX_SUCCESS;
        if (Matches(table->GetRows()[r], GetExpressionTree(), fieldIndex, error)) {
            m_matches.push_back(r);
        }
        if (error != VX_SUCCESS) {
            return error;
        }
    }
    return VX_SUCCESS;
}

// While a record set is open, the same one is handed out again with its position unchanged.
long CTinyAccessDef::OpenRecordSet(CVXRecordSet*& recordSet) {
    Log("AccessDef::OpenRecordSet");
    if (m_recordSet == nullptr) {
        m_recordSet = new CTinyRecordSet(this);
        m_recordSet->SetCurrentRow(0);
    }
    recordSet = m_recordSet;
    return VX_SUCCESS;
}

long CTinyAccessDef::CloseRecordSet() {
    Log("AccessDef::CloseRecordSet");
    return CVXAccessDef::CloseRecordSet();
}

// Evaluates the tree recursively for one row. fieldIndex is shared by the whole walk: each
// comparison takes the next search field, left to right, which supplies both its column name and
// its value.
bool CTinyAccessDef::Matches(const TinyRow& row, const CVXNode* node, int& fieldIndex,
                             long& error) {
    auto* table = static_cast<CTinyTable*>(GetAssociatedTable());
    auto column = [&](const CString& name) -> const std::optional<std::string>* {
        for (std::size_t i = 0; i < table->GetColumnNames().size(); ++i) {
            if (table->GetColumnNames()[i] == name) {
                return &row[i];
            }
        }
        return nullptr;
    };
    if (node == nullptr) {
        // No tree: every search field is column = value.
        for (int i = 0; i < GetSearchFieldSize(); ++i) {
            const tagVXFieldInfo info = GetFieldFromSearchFields(i)->GetFieldInfo();
            const auto* value = column(info.m_name);
            // Compares optional text exactly, not as numbers: "8" does not equal "8.0" here, and
            // two nulls are equal. An unknown column just fails the row without setting an error.
            if (value == nullptr || *value != ValueOf(info)) {
                return false;
            }
        }
        return true;
    }
    const VXNodeOperator op = node->GetOperator();
    if (op == VX_OPERATOR_AND || op == VX_OPERATOR_OR) {
        // Both sides are walked so that the field index stays paired.
        const bool left = Matches(row, node->GetLeftOperand(), fieldIndex, error);
        const bool right = Matches(row, node->GetRightOperand(), fieldIndex, error);
        return op == VX_OPERATOR_AND ? left && right : left || right;
    }
    CVXField* field = GetFieldFromSearchFields(++fieldIndex);
    const auto* value = field == nullptr ? nullptr : column(field->GetFieldName());
    if (value == nullptr) {
        SetNativeErrorText("unpaired column");
        error = -1;
        return false;
    }
    const CVXNode* right = node->GetRightOperand();
    if (right->GetNodeType() == VX_NODE_INTEGER && right->GetNodeValue() == VX_NODE_VALUE_NULL) {
        return !value->has_value();
    }
    std::optional<std::string> wanted = ValueOf(field->GetFieldInfo());
    // A null on either side makes the comparison false, even for not-equal, so Bob's missing born
    // date satisfies no comparison with a value.
    if (!value->has_value() || !wanted.has_value()) {
        return false;
    }
    // String literals arrive with their quotes, so 'cat' loses its first and last character before
    // comparing. The size test keeps the unsigned subtraction from wrapping.
    if (right->GetNodeType() == VX_NODE_STRING && wanted->size() >= 2) {
        *wanted = wanted->substr(1, wanted->size() - 2);
    }
    const int c = Compare(**value, *wanted);
    switch (op) {
    case VX_OPERATOR_EQUAL:
        return c == 0;
    case VX_OPERATOR_NOT_EQUAL:
        return c != 0;
    case VX_OPERATOR_LESS:
        return c < 0;
    case VX_OPERATOR_LESS_EQUAL:
        return c <= 0;
    case VX_OPERATOR_GREATER:
        return c > 0;
    case VX_OPERATOR_GREATER_EQUAL:
        return c >= 0;
    default:
        return false;
    }
}

CTinyRecordSet::CTinyRecordSet(CTinyAccessDef* accessDef)
    : CVXRecordSet(accessDef) {}

long CTinyRecordSet::FetchNextRecord() {
    Log("RecordSet::FetchNextRecord");
    auto* accessDef = static_cast<CTinyAccessDef*>(GetAccessDef());
    auto* table = static_cast<CTinyTable*>(accessDef->GetAssociatedTable());
    if (m_next >= accessDef->GetMatches().size()) {
        return VX_NO_MORE_DATA;
    }
    // The position moves on before converting, so a row that fails to convert is not delivered
    // again by the next call.
    const TinyRow& row = table->GetRows()[accessDef->GetMatches()[m_next++]];
    long result = VX_SUCCESS;
    for (int f = 0; f < accessDef->GetFieldSize(); ++f) {
        const tagVXFieldInfo info = accessDef->GetFieldFromFields(f)->GetFieldInfo();
        if (info.m_dataDirection == VX_INOUT_INPUT) {
            continue;
        }
        for (std::size_t c = 0; c < table->GetColumnNames().size(); ++c) {
            if (table->GetColumnNames()[c] != info.m_name) {
                continue;
            }
            // A null cell sets only the indicator; the data buffer keeps its old contents.
            if (!row[c].has_value()) {
                *info.m_lengthOrIndicator = VX_NULL_DATA;
                continue;
            }
            long written = 0;
            CString error;
            const long converted =
                ConvertFieldValue(row[c]->c_str(), SQL_C_CHAR, VX_NTS, info.m_data, info.m_cType,
                                  info.m_bufferLength, &written, &error);
            if (converted == VX_CONVERT_OK || converted == VX_CONVERT_TRUNCATED) {
                *info.m_lengthOrIndicator = static_cast<std::int32_t>(written);
            }
            // Truncation stores the written length and still counts as an error. The remaining
            // fields are filled all the same, and if several fail, the last one's text is kept.
            if (converted != VX_CONVERT_OK) {
                SetNativeErrorText(info.m_name + ": " + error);
                result = VX_NATIVE_ERROR;
            }
        }
    }
    CountRow();
    return result;
}

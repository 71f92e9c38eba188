/*
 * Supplies the default behaviour of a database and the bookkeeping of its tables. A driver's
 * CreateVXTableObject is expected to list its table through AddTable; CreateTableDef then fetches
 * it by name. Lookups and walks go straight to the collection, and error text and code are kept in
 * a separate error object.
 */
#include "VXDatabase.h"

#include "VXSession.h"
#include "VXTable.h"

CVXDatabase::CVXDatabase(CVXSession* session, VXODBCType backEnd, const char* serverName,
                         const char* secondText, const char* databasePath)
    : m_backEnd(backEnd)
    , m_databasePath(databasePath)
    , m_secondText(secondText)
    , m_serverName(serverName) {
    SetParent(session);
}

CVXDatabase::~CVXDatabase() {
    POSITION position = m_tables.GetStartObjectPosition();
    while (position != nullptr) {
        // The collection deletes nothing itself, so the tables must be deleted here. GetNextObject
        // has already moved the position on when the delete runs.
        delete m_tables.GetNextObject(position);
    }
    m_tables.ClearCollection();
}

long CVXDatabase::BuildTableCollection(const char* /*name*/) {
    return VX_SUCCESS;
}

long CVXDatabase::CreateVXTableObject(const char* /*name*/, const char* /*secondText*/) {
    SetNativeErrorText("This data source cannot make tables");
    return VX_NOT_SUPPORTED;
}

long CVXDatabase::Open() {
    SetNativeErrorText("This data source cannot be opened");
    return VX_NOT_SUPPORTED;
}

long CVXDatabase::Close() {
    m_connected = 0;
    return VX_SUCCESS;
}

long CVXDatabase::GetTableCollectionSize() {
    return m_tables.GetCollectionSize();
}

POSITION CVXDatabase::GetStartTablePosition() {
    return m_tables.GetStartObjectPosition();
}

long CVXDatabase::GetNextTable(POSITION& position, CVXTable*& table) {
    table = nullptr;
    // The call that returns the last table also makes the position null, so with two tables it is
    // the third call that reports the end.
    if (position == nullptr) {
        return VX_NO_MORE_DATA;
    }
    // The cast holds only while every listed object is a table. AddTable ensures this; a driver
    // that adds through GetTableCollection must keep to it.
    table = static_cast<CVXTable*>(m_tables.GetNextObject(position));
    return VX_SUCCESS;
}

long CVXDatabase::GetTableDef(const char* name, CVXTable*& table) {
    table = nullptr;
    CVXObject* object = nullptr;
    if (name == nullptr || m_tables.GetObject(name, object) != VX_SUCCESS || object == nullptr) {
        return VX_TABLE_NOT_FOUND;
    }
    table = static_cast<CVXTable*>(object);
    return VX_SUCCESS;
}

long CVXDatabase::CreateTableDef(const char* name, const char* secondText, CVXTable*& table) {
    table = nullptr;
    const long result = CreateVXTableObject(name, secondText);
    if (result != VX_SUCCESS) {
        return result;
    }
    // This finds the table only if the driver listed it under exactly this name; otherwise the
    // answer is VX_TABLE_NOT_FOUND although creation succeeded.
    return GetTableDef(name, table);
}

void CVXDatabase::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

long CVXDatabase::WorkAround() {
    return VX_NOT_SUPPORTED;
}

long CVXDatabase::GetScripts(CString& /*scripts*/) {
    return VX_NOT_SUPPORTED;
}

CVXSession* CVXDatabase::GetSession() const {
    return static_cast<CVXSession*>(GetParent());
}

CString CVXDatabase::GetNativeErrorText() const {
    return m_errorInfo.GetNativeErrorText();
}

long CVXDatabase::GetNativeErrorCode() const {
    return m_errorInfo.GetNativeErrorCode();
}

void CVXDatabase::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

long CVXDatabase::AddTable(const char* name, CVXTable* table) {
    // On any result but VX_SUCCESS the table is not listed and the caller still has to delete it.
    if (name == nullptr || table == nullptr) {
        return -1;
    }
    return m_tables.AddObject(name, table);
}

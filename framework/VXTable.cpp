/*
 * Keeps a table's columns in a collection keyed by name and gives the default answers for
 * operations that depend on the data source. Columns enter through AddNewField, which files an
 * accepted field a second time under its classification, and GetField reads them back by name.
 * Both listings point at the same field objects, so fields are freed through the main collection
 * or the retired list, not through the classification lists.
 */
#include "VXTable.h"

#include "VXDatabase.h"
#include "VXField.h"

CVXTable::CVXTable(CVXDatabase* database, const char* name, const char* secondText)
    : m_tableName(name)
    , m_secondText(secondText) {
    SetParent(database);
}

CVXTable::~CVXTable() {
    POSITION position = m_fields.GetStartObjectPosition();
    while (position != nullptr) {
        // GetNextObject moves the position on before the delete runs, so the walk does not depend
        // on the field just freed.
        delete m_fields.GetNextObject(position);
    }
    m_fields.ClearCollection();
    // Retired fields are freed after this body, when the members are destroyed, so the
    // classification lists are emptied while those fields still exist.
    for (CVXCollection& collection : m_classifications) {
        collection.ClearCollection();
    }
}

long CVXTable::BuildFieldCollection(int /*mode*/) {
    return VX_NOT_SUPPORTED;
}

long CVXTable::CreateTable() {
    SetNativeErrorText("This data source cannot create tables");
    return VX_NOT_SUPPORTED;
}

long CVXTable::DropTable() {
    return VX_NOT_SUPPORTED;
}

long CVXTable::AlterTable(CVXField& /*field*/) {
    return VX_NOT_SUPPORTED;
}

long CVXTable::SupportedCreateTableTypes(CStringArray& /*types*/) {
    return VX_NOT_SUPPORTED;
}

long CVXTable::AddFieldToCollection(CVXField& field) {
    return AddNewField(new CVXField(this, field.GetFieldInfo()));
}

long CVXTable::Execute() {
    return VX_NOT_SUPPORTED;
}

long CVXTable::RefreshDesign() {
    return VX_NOT_SUPPORTED;
}

long CVXTable::GetDisplayTableName(CString& name) {
    name = m_tableName;
    return VX_SUCCESS;
}

long CVXTable::GetReturnFields() {
    return VX_NOT_SUPPORTED;
}

void CVXTable::GetNewTableType(CString& type) {
    type = m_newTableType;
}

void CVXTable::SetNewTableType(CString type) {
    m_newTableType = type;
}

long CVXTable::GetFieldInternalName(CString displayName, CString& internalName) {
    CVXField* field = nullptr;
    // On a miss the caller's internalName is left as it was.
    if (GetField(displayName, field) != VX_SUCCESS) {
        return -1;
    }
    internalName = field->GetFieldName();
    return VX_SUCCESS;
}

void CVXTable::SetNativeErrorText(const char* text) {
    m_errorInfo.SetNativeErrorText(text);
}

long CVXTable::GetScripts(CString& /*scripts*/) {
    return VX_NOT_SUPPORTED;
}

CVXDatabase* CVXTable::GetDatabase() const {
    return static_cast<CVXDatabase*>(GetParent());
}

long CVXTable::GetField(const char* name, CVXField*& field) {
    field = nullptr;
    CVXObject* object = nullptr;
    if (name == nullptr || m_fields.GetObject(name, object) != VX_SUCCESS || object == nullptr) {
        return VX_OBJECT_NOT_FOUND;
    }
    field = static_cast<CVXField*>(object);
    return VX_SUCCESS;
}

long CVXTable::GetFieldCollectionSize() {
    return m_fields.GetCollectionSize();
}

CVXCollection* CVXTable::GetClassificationCollection(long classification) {
    if (classification < VX_CLASS_FIRST || classification > VX_CLASS_LAST) {
        return nullptr;
    }
    // Classification 1 maps to index 0 and 5 to index 4.
    return &m_classifications[classification - VX_CLASS_FIRST];
}

long CVXTable::AddNewField(CVXField* field) {
    if (field == nullptr) {
        return -1;
    }
    const CString name = field->GetFieldName();
    const long added = m_fields.AddObject(name, field);
    if (added != VX_SUCCESS) {
        // The caller's pointer is dead after a refusal, even when a duplicate name is answered
        // with VX_SUCCESS, so look the column up again with GetField.
        delete field;
        return added == VX_KEY_EXISTS ? VX_SUCCESS : added;
    }
    CVXCollection* byClass = GetClassificationCollection(field->GetClassification());
    return byClass == nullptr ? VX_SUCCESS : byClass->AddObject(name, field);
}

void CVXTable::EmptyFieldCollection() {
    POSITION position = m_fields.GetStartObjectPosition();
    while (position != nullptr) {
        m_retiredFields.emplace_back(static_cast<CVXField*>(m_fields.GetNextObject(position)));
    }
    // Clearing matters for ownership: an entry left here would be deleted by the destructor and
    // again by m_retiredFields.
    m_fields.ClearCollection();
}

CString CVXTable::GetNativeErrorText() const {
    return m_errorInfo.GetNativeErrorText();
}

long CVXTable::GetNativeErrorCode() const {
    return m_errorInfo.GetNativeErrorCode();
}

void CVXTable::SetNativeErrorCode(long code) {
    m_errorInfo.SetNativeErrorCode(code);
}

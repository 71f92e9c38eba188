#pragma once

#include "String.h"
#include "StringArray.h"
#include "VXCodes.h"
#include "VXCollection.h"
#include "VXErrorInfo.h"
#include "VXObject.h"
#include "VXTypes.h"

#include <memory>
#include <vector>

class CVXDatabase;
class CVXField;

// One table of a database (its parent): its name, its columns in a field
// collection keyed by column name, and the same columns listed again by
// classification (1 ordinary, 2 rich or static text, 3 attachments, 4 system,
// 5 access control) in five collections. A driver derives from it and
// overrides BuildFieldCollection, CreateTable and GetFieldInternalName.
//
// Ownership: the table owns the fields of its field collection and the fields
// it took out with EmptyFieldCollection(); the classification collections own
// nothing. The destructor deletes them all. The database must outlive the
// table.
class CVXTable : public CVXObject {
public:
    CVXTable(CVXDatabase* database, const char* name, const char* secondText);
    ~CVXTable() override;

    CVXTable(const CVXTable&) = delete;
    CVXTable& operator=(const CVXTable&) = delete;

    // Driver operations; the framework's table answers VX_NOT_SUPPORTED.
    virtual long BuildFieldCollection(int mode);
    virtual long CreateTable();
    virtual long DropTable();
    virtual long AlterTable(CVXField& field);
    virtual long SupportedCreateTableTypes(CStringArray& types);
    // Adds a new field over a copy of the field's descriptor (AddNewField).
    virtual long AddFieldToCollection(CVXField& field);
    virtual long Execute();
    virtual long RefreshDesign();
    // The table name; 0.
    virtual long GetDisplayTableName(CString& name);
    virtual long GetReturnFields();
    virtual void GetNewTableType(CString& type);
    virtual void SetNewTableType(CString type);
    // The framework's table: the column's own name, 0, when the table has a
    // column of that exact name; -1 otherwise.
    virtual long GetFieldInternalName(CString displayName, CString& internalName);
    virtual void SetNativeErrorText(const char* text);
    virtual long GetScripts(CString& scripts);

    CString GetTableName() const { return m_tableName; }
    CString GetSecondText() const { return m_secondText; }
    CVXDatabase* GetDatabase() const;
    void SetTableROFlag(int flag) { m_readOnly = flag; }
    int GetTableROFlag() const { return m_readOnly; }
    // VXTableType; a table is VX_TABLE_TABLE unless told otherwise.
    long GetTableType() const { return m_tableType; }
    void SetTableType(long type) { m_tableType = type; }

    // 0 with the column of that exact name; VX_OBJECT_NOT_FOUND with the field null.
    long GetField(const char* name, CVXField*& field);
    long GetFieldCollectionSize();
    CVXCollection& GetFieldCollection() { return m_fields; }
    // The classification collection 1 to 5; null for any other number.
    CVXCollection* GetClassificationCollection(long classification);

    // Adds a field the caller made: to the field collection under its name,
    // then to its classification collection. A name already in the field
    // collection: the new field is deleted and the answer is 0 (the first
    // column of a name wins). Any other refusal of the field collection: the
    // field is deleted and its code answered. Otherwise the answer of the
    // classification collection (0 when the classification is outside 1 to 5);
    // the field stays in the field collection either way. Takes the field.
    long AddNewField(CVXField* field);

    // Takes every field out of the field collection without deleting it. The
    // classification collections keep listing them; the table frees them when
    // it is destroyed. Used before the columns are built again.
    void EmptyFieldCollection();

    CString GetNativeErrorText() const;
    long GetNativeErrorCode() const;
    void SetNativeErrorCode(long code);

private:
    CString m_tableName;
    CString m_secondText;
    int m_readOnly = 0;
    long m_tableType = VX_TABLE_TABLE;
    CString m_newTableType;
    CVXCollection m_fields;                                 // owns its fields
    CVXCollection m_classifications[5];                     // own nothing
    std::vector<std::unique_ptr<CVXField>> m_retiredFields; // owned
    CVXErrorInfo m_errorInfo;
};

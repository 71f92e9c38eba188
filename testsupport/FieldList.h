// A list of fields as the driver hands them to the stores' data sets, for
// tests that call the stores directly.
//
// Ownership: the list owns its fields and deletes them.
#pragma once

#include "ObArray.h"
#include "VzField.h"

class FieldList {
public:
    FieldList() = default;
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;
    ~FieldList() {
        for (int i = 0; i < m_fields.GetSize(); ++i) {
            delete static_cast<CVzField*>(m_fields[i]);
        }
    }

    // A field with this internal name and type name; its display name is
    // `displayName`, or the internal name when none is given.
    CVzField* Add(const char* internalName, const char* typeName,
                  const char* displayName = nullptr) {
        auto* field = new CVzField();
        field->SetInternalName(internalName);
        field->SetDisplayName(displayName != nullptr && *displayName != '\0' ? displayName
                                                                             : internalName);
        field->SetFieldType(typeName);
        m_fields.Add(field);
        return field;
    }
    // The same, as an input that carries `value`.
    CVzField* AddValue(const char* internalName, const char* typeName, const char* value) {
        CVzField* field = Add(internalName, typeName);
        field->SetFieldValue(value);
        field->NullValueFlag = 0;
        return field;
    }
    void AddNull() { m_fields.Add(nullptr); }
    CObArray* Array() { return &m_fields; }

private:
    CObArray m_fields;
};

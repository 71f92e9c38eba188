#pragma once

#include "Object.h"
#include "QzDatetime.h"
#include "QzDatetimes.h"
#include "QzItem.h"
#include "QzRichText.h"
#include "QzString.h"
#include "QzText.h"
#include "QzUniversalID.h"
#include "String.h"
#include "VzFieldType.h"

// One field of a form together with one value of it. Forms keep lists of them
// as their field definitions; the driver copies those definitions into its
// record sets and statements and fills the copies with values; the data set
// reads page items into them and writes pages from them.
//
// The members with names are read and written directly by the stores and the
// driver. Fields are made with new and deleted through the virtual destructor
// by whoever owns the list that holds them.
class CVzField : public CObject {
public:
    // Empty names and values, flags 0. The numbers that whoever fills the
    // field sets start defined as well: type VZ_FIELD_UNKNOWN, ids, both
    // numbers and classification 0, no data pointer.
    CVzField();
    // A new field with the definition of `source`: its three names,
    // RequiredFlag, NullValueFlag and LongDataPointer, and the type number
    // worked out again from the copied type name. Values, the other names, the
    // classification, note id and ids start as in CVzField(). A null source
    // gives a field as CVzField() makes it.
    explicit CVzField(CVzField* source);
    ~CVzField() override;

    CVzField(const CVzField&) = delete;
    CVzField& operator=(const CVzField&) = delete;

    CString GetErrorMessage() const;
    void SetErrorMessage(CString text);
    const CString& GetInternalName() const;
    void SetInternalName(CString name);
    const CString& GetDisplayName() const;
    void SetDisplayName(CString name);
    CString GetMessage() const;
    void SetMessage(CString text);
    CString GetFormInternalName() const;
    void SetFormInternalName(CString name);

    // The place's type name of the field (such as "h_TextInput").
    const CString& GetFieldType() const;
    // Stores the type name and sets VzFieldType and the kind to its number.
    void SetFieldType(CString typeName);
    // The number of the type name, worked out once by SetFieldType: what the
    // stores read and convert by. Unlike VzFieldType, which the driver may
    // write on its own, it always belongs to the type name.
    ::VzFieldType GetFieldKind() const { return m_fieldKind; }
    CString GetFieldValue() const;
    void SetFieldValue(const CString& value);

    // The number of a type name: exact, case-sensitive match against the 26
    // names, VZ_FIELD_UNKNOWN for anything else. Reads nothing of the field.
    static ::VzFieldType GetEnumFieldType(CString typeName);
    // Both number holders from a value read from the page: DoubleValue as
    // it is, NumberValue its whole part clamped to 32 bits (0 when the value
    // is not finite), for the uses that take whole numbers.
    void SetNumber(double value);

    // The item name a new form gives a field of this display name: "c_" and
    // the name without its blanks.
    static CString CustomItemName(const CString& displayName);
    // True for a plain item name, which a formula reads as one name: a
    // letter of Windows-1252, "_" or "$", then letters, digits, "_" and "$".
    static bool IsPlainItemName(const CString& name);
    // The characters of a plain item name, for messages.
    static constexpr const char* kPlainItemNameCharacters =
        "letters of Windows-1252, digits, \"_\" and \"$\"";

    // 1 for the read-only kinds (static text, author, created, modified, size,
    // serial), else 0. Works from the type name's kind, not from VzFieldType,
    // which the driver may have written on its own.
    int IsReadOnly() const;

private:
    CString m_errorMessage;
    CString m_internalName;                       // item name on the page, or a fetch pseudo-name
    CString m_displayName;                        // column name; every look-up is by it, exact
    CString m_fieldType;                          // type name
    ::VzFieldType m_fieldKind = VZ_FIELD_UNKNOWN; // number of m_fieldType
    CString m_message;
    CString m_formInternalName;

public:
    // The number of the type name; the driver also writes it on its own.
    // Named as its type: inside the class the type is spelt ::VzFieldType.
    ::VzFieldType VzFieldType;
    int RequiredFlag;
    CString FieldValue; // the value as text, in both directions
    QzString TextValue; // first text value read from the page
    QzDatetime DateValue;
    int NumberValue;    // whole numbers: document size, access rights
    double DoubleValue; // number items as stored
    QzUniversalID DocumentUnid;
    QzUniversalID ParentUnid; // parent page of a response
    void* LongDataPointer;    // the framework's data pointer of a long input column; not owned
    int NullValueFlag;        // 1: SQL null input; the stores do not write the field
    int ParentKeyFlag;        // 1: TextValue holds the parent's key text
    QzDatetimes DateListValue;
    QzRichText RichTextValue;
    QzItem ItemValue;
    QzText TextListValue;
    int NoteID;
    int HasParentFlag; // 1 when the page is a response
    // The framework's classification: 1 ordinary, 2 rich or static text,
    // 3 attachments, 4 system, internal or sub-form, 5 access-control pseudo-form.
    int FieldClassification;
};

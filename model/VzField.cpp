/*
 * Implements a form field as a type name, display and internal names, and a value kept both as
 * text and as numbers. The type name drives the rest: SetFieldType looks it up in the name table
 * and stores the resulting number twice, and IsReadOnly then answers from the stored number
 * without comparing text again. The text value and the numeric pair are set separately, so
 * changing one leaves the other as it was. Two static helpers build and check item names and touch
 * no field state.
 */
#include "VzField.h"

#include <climits>
#include <cmath>

#include "CharacterSet.h"

namespace {

// Position + 1 is the type number.
const char* const kFieldTypeNames[] = {
    "h_Attachments",     "h_CalendarControl",
    "h_DateControl",     "h_DocAuthor",
    "h_DocCreated",      "h_DocModified",
    "h_DocSize",         "h_NamePopup",
    "h_NotifyIndicator", "h_RichText",
    "h_Serial",          "h_Static",
    "h_Subject",         "h_TaskControl",
    "h_TextInput",       "h_TextArea",
    "h_TextPopup",       "h_TimeControl",
    "h_URLLink",         "h_Import",
    "h_MultipleImport",  "h_CreateMSWord",
    "h_CreateMSExcel",   "h_CreateMSpowerPoint",
    "h_Number",          "h_Html",
};

// Ties the table's length to the last type number, so the lookup loop may use VZ_FIELD_HTML as its
// bound. It checks the count only: swapping two names still compiles but gives both types the
// wrong number.
static_assert(sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0]) == VZ_FIELD_HTML);

} // namespace

CVzField::CVzField()
    : VzFieldType(VZ_FIELD_UNKNOWN)
    , RequiredFlag(0)
    , NumberValue(0)
    , DoubleValue(0)
    , LongDataPointer(nullptr)
    , NullValueFlag(0)
    , ParentKeyFlag(0)
    , NoteID(0)
    , HasParentFlag(0)
    , FieldClassification(0) {}

// Copies the field's definition, not its content: text value, numbers, messages and form name stay
// at their defaults. A null source gives a default field.
CVzField::CVzField(CVzField* source)
    : CVzField() {
    if (source == nullptr) {
        return;
    }
    m_displayName = source->m_displayName;
    m_internalName = source->m_internalName;
    // Goes through the setter so that both stored type numbers are derived again from the name.
    SetFieldType(source->m_fieldType);
    RequiredFlag = source->RequiredFlag;
    NullValueFlag = source->NullValueFlag;
    // Copies the pointer, not what it points to, so both fields refer to the same long data.
    LongDataPointer = source->LongDataPointer;
}

CVzField::~CVzField() = default;

CString CVzField::GetErrorMessage() const {
    return m_errorMessage;
}

void CVzField::SetErrorMessage(CString text) {
    m_errorMessage = std::move(text);
}

const CString& CVzField::GetInternalName() const {
    return m_internalName;
}

void CVzField::SetInternalName(CString name) {
    m_internalName = std::move(name);
}

const CString& CVzField::GetDisplayName() const {
    return m_displayName;
}

void CVzField::SetDisplayName(CString name) {
    m_displayName = std::move(name);
}

CString CVzField::GetMessage() const {
    return m_message;
}

void CVzField::SetMessage(CString text) {
    m_message = std::move(text);
}

CString CVzField::GetFormInternalName() const {
    return m_formInternalName;
}

void CVzField::SetFormInternalName(CString name) {
    m_formInternalName = std::move(name);
}

const CString& CVzField::GetFieldType() const {
    return m_fieldType;
}

void CVzField::SetFieldType(CString typeName) {
    m_fieldType = std::move(typeName);
    m_fieldKind = GetEnumFieldType(m_fieldType);
    VzFieldType = m_fieldKind;
}

CString CVzField::GetFieldValue() const {
    return FieldValue;
}

void CVzField::SetFieldValue(const CString& value) {
    FieldValue = value;
}

void CVzField::SetNumber(double value) {
    DoubleValue = value;
    // Must come first: NaN fails both range comparisons below and would reach the cast, which is
    // undefined for it. DoubleValue still keeps the NaN or infinity.
    if (!std::isfinite(value)) {
        NumberValue = 0;
    } else if (value >= static_cast<double>(INT_MAX)) {
        NumberValue = INT_MAX;
    } else if (value <= static_cast<double>(INT_MIN)) {
        NumberValue = INT_MIN;
    } else {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2, while 3e9 was already clamped to
        // INT_MAX above.
        NumberValue = static_cast<int>(value);
    }
}

// Removes spaces only: "Due Date" gives "c_DueDate", the same name as "DueDate" gives.
CString CVzField::CustomItemName(const CString& displayName) {
    CString compact = displayName;
    compact.Remove(' ');
    return "c_" + compact;
}

bool CVzField::IsPlainItemName(const CString& name) {
    if (name.IsEmpty()) {
        return false;
    }
    for (int i = 0; i < name.GetLength(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool digit = byte >= '0' && byte <= '9';
        // A digit is refused only in first position: "a9" passes, "9a" does not.
        if (!IsCp1252Letter(byte) && byte != '_' && byte != '$' && (i == 0 || !digit)) {
            return false;
        }
    }
    return true;
}

::VzFieldType CVzField::GetEnumFieldType(CString typeName) {
    // Stays the result when no name matches; a match at index 2, "h_DateControl", gives 3.
    int number = VZ_FIELD_UNKNOWN;
    for (int i = 0; i < VZ_FIELD_HTML; ++i) {
        if (typeName == kFieldTypeNames[i]) {
            number = i + 1;
            break;
        }
    }
    return static_cast<::VzFieldType>(number);
}

int CVzField::IsReadOnly() const {
    // Reads the number SetFieldType stored, so assigning VzFieldType alone does not change the
    // answer.
    switch (m_fieldKind) {
    case VZ_FIELD_STATIC:
    case VZ_FIELD_DOCAUTHOR:
    case VZ_FIELD_DOCCREATED:
    case VZ_FIELD_DOCMODIFIED:
    case VZ_FIELD_DOCSIZE:
    case VZ_FIELD_SERIAL:
        return 1;
    default:
        return 0;
    }
}

/*
 * Checks CVzField on its own, with no session or database behind it. Tables of cases drive the
 * look-up, number and item-name tests, while the copy tests compare a field against a source
 * filled by MakeFilledSource. Two numbers for the type run through the first tests: the kind,
 * which changes with the type name, and the public VzFieldType, which can be overwritten
 * separately. The expectations do not stop a test, so one run reports all the rows that fail.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "VzField.h"

namespace {

// One row: the name given to SetFieldType, the number expected from the look-up and both stored
// numbers, and the result expected from IsReadOnly.
struct TypeNameCase {
    const char* typeName;
    int number;
    int readOnly;
};

// Every type name of a place with its number and whether its fields are
// read-only, then names that must not be taken for one.
const TypeNameCase kTypeNames[] = {
    {"h_Attachments", 1, 0},
    {"h_CalendarControl", 2, 0},
    {"h_DateControl", 3, 0},
    {"h_DocAuthor", 4, 1},
    {"h_DocCreated", 5, 1},
    {"h_DocModified", 6, 1},
    {"h_DocSize", 7, 1},
    {"h_NamePopup", 8, 0},
    {"h_NotifyIndicator", 9, 0},
    {"h_RichText", 10, 0},
    {"h_Serial", 11, 1},
    {"h_Static", 12, 1},
    {"h_Subject", 13, 0},
    {"h_TaskControl", 14, 0},
    {"h_TextInput", 15, 0},
    {"h_TextArea", 16, 0},
    {"h_TextPopup", 17, 0},
    {"h_TimeControl", 18, 0},
    {"h_URLLink", 19, 0},
    {"h_Import", 20, 0},
    {"h_MultipleImport", 21, 0},
    {"h_CreateMSWord", 22, 0},
    {"h_CreateMSExcel", 23, 0},
    {"h_CreateMSpowerPoint", 24, 0},
    {"h_Number", 25, 0},
    {"h_Html", 26, 0},
    // Exact and case-sensitive: no folding, trimming or prefix match.
    {"h_textinput", -1, 0},
    {"H_TEXTINPUT", -1, 0},
    {"h_CreateMSPowerPoint", -1, 0},
    {"h_static", -1, 0},
    {"", -1, 0},
    {" h_Number", -1, 0},
    {"h_Number ", -1, 0},
    {"h_Num", -1, 0},
    {"h_NumberX", -1, 0},
    {"TextInput", -1, 0},
};

// One field serves all rows, so each step also shows that SetFieldType replaces what the row
// before left. After "h_Html" has set 26, "h_textinput" must bring both numbers back to -1.
TEST(VzFieldTypeTable, EveryTypeNameHasItsNumberAndReadOnlyKind) {
    CVzField field;
    for (const TypeNameCase& c : kTypeNames) {
        // Puts the type name into the failure messages, since the expectations below are the same
        // for each row.
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(CVzField::GetEnumFieldType(c.typeName), c.number);
        // Any object answers the look-up the same way: it reads nothing of it.
        EXPECT_EQ(field.GetEnumFieldType(c.typeName), c.number);
        field.SetFieldType(c.typeName);
        EXPECT_EQ(field.VzFieldType, c.number);
        EXPECT_EQ(field.GetFieldKind(), c.number);
        // An unknown name is kept as given: " h_Number" comes back with its blank although its
        // kind is -1.
        EXPECT_EQ(field.GetFieldType(), c.typeName);
        EXPECT_EQ(field.IsReadOnly(), c.readOnly);
    }
}

TEST(VzField, KindAndReadOnlyFollowTheTypeNameNotTheStoredNumber) {
    // The driver writes VzFieldType on its own when it creates fields.
    CVzField staticText;
    staticText.SetFieldType("h_Static");
    // Has to follow SetFieldType, which writes VzFieldType too and would undo the overwrite. The
    // field now holds 15 here and 12 as its kind, so an answer of 1 can come only from the kind.
    staticText.VzFieldType = VZ_FIELD_TEXTINPUT;
    EXPECT_EQ(staticText.IsReadOnly(), 1);
    EXPECT_EQ(staticText.GetFieldKind(), VZ_FIELD_STATIC);

    CVzField input;
    input.SetFieldType("h_TextInput");
    // The opposite case: 12 is a read-only number, yet the kind is still 15, so the field stays
    // writable.
    input.VzFieldType = VZ_FIELD_STATIC;
    EXPECT_EQ(input.IsReadOnly(), 0);
    EXPECT_EQ(input.GetFieldKind(), VZ_FIELD_TEXTINPUT);

    // A new type name brings its own kind, also back to none.
    input.SetFieldType("h_Number");
    EXPECT_EQ(input.GetFieldKind(), VZ_FIELD_NUMBER);
    input.SetFieldType("h_number");
    EXPECT_EQ(input.GetFieldKind(), VZ_FIELD_UNKNOWN);
    EXPECT_EQ(input.VzFieldType, VZ_FIELD_UNKNOWN);
}

TEST(VzField, NewFieldHasEmptyTextsAndDefinedNumbers) {
    CVzField field;
    EXPECT_EQ(field.GetDisplayName(), "");
    EXPECT_EQ(field.GetInternalName(), "");
    EXPECT_EQ(field.GetFieldType(), "");
    EXPECT_EQ(field.GetFieldValue(), "");
    EXPECT_EQ(field.VzFieldType, VZ_FIELD_UNKNOWN);
    EXPECT_EQ(field.GetFieldKind(), VZ_FIELD_UNKNOWN);
    // An unknown kind counts as writable.
    EXPECT_EQ(field.IsReadOnly(), 0);
    EXPECT_EQ(field.RequiredFlag, 0);
    EXPECT_EQ(field.NullValueFlag, 0);
    EXPECT_EQ(field.ParentKeyFlag, 0);
    EXPECT_EQ(field.HasParentFlag, 0);
    EXPECT_EQ(field.NumberValue, 0);
    EXPECT_EQ(field.DoubleValue, 0.0);
    EXPECT_EQ(field.NoteID, 0);
    EXPECT_EQ(field.FieldClassification, 0);
    EXPECT_EQ(field.LongDataPointer, nullptr);
    EXPECT_TRUE(field.DocumentUnid.IsNull());
    EXPECT_TRUE(field.ParentUnid.IsNull());
    EXPECT_TRUE(field.DateValue.IsEmpty());
    EXPECT_TRUE(field.ItemValue.IsEmpty());
}

// A source with every member set, so that the copy shows what it takes.
std::unique_ptr<CVzField> MakeFilledSource(char* longData) {
    // Values differ from those of a new field wherever the copy test expects a fresh start; a
    // member left at its default could not show whether it had been copied. The caller owns the
    // field, which merely borrows `longData`.
    auto source = std::make_unique<CVzField>();
    source->SetDisplayName("Due");
    source->SetInternalName("h_Due");
    source->SetFieldType("h_DateControl");
    // Set after the type name, because SetFieldType would overwrite it with 3.
    source->VzFieldType = VZ_FIELD_NUMBER; // stale: the copy works it out again
    source->SetErrorMessage("error");
    source->SetMessage("message");
    source->SetFormInternalName("h_Task");
    CString value("2026-12-26");
    source->SetFieldValue(value);
    source->TextValue.SetText("text");
    source->DateValue.SetDate(12, 26, 2026);
    source->RequiredFlag = 1;
    source->NullValueFlag = 1;
    source->LongDataPointer = longData;
    source->ParentKeyFlag = 1;
    source->HasParentFlag = 1;
    source->NumberValue = 7;
    source->DoubleValue = 7.5;
    source->NoteID = 0x20;
    source->FieldClassification = 4;
    UNIVERSALNOTEID_tag id;
    id.File[0] = 1;
    id.Note[1] = 2;
    source->DocumentUnid.SetUNID(id);
    source->ParentUnid.SetUNID(id);
    source->TextListValue.Append("one");
    return source;
}

TEST(VzField, CopyTakesTheDefinitionAndStartsTheValueAfresh) {
    // Declared before both fields, so the buffer outlives the pointers to it.
    char longData[4] = {};
    std::unique_ptr<CVzField> source = MakeFilledSource(longData);
    CVzField copy(source.get());

    EXPECT_EQ(copy.GetDisplayName(), "Due");
    EXPECT_EQ(copy.GetInternalName(), "h_Due");
    EXPECT_EQ(copy.GetFieldType(), "h_DateControl");
    // The source holds 25 here; 3 shows that the number came from "h_DateControl".
    EXPECT_EQ(copy.VzFieldType, VZ_FIELD_DATECONTROL);
    EXPECT_EQ(copy.GetFieldKind(), VZ_FIELD_DATECONTROL);
    EXPECT_EQ(copy.RequiredFlag, 1);
    EXPECT_EQ(copy.NullValueFlag, 1);
    // The same address, not a copy of the buffer: source and copy share it.
    EXPECT_EQ(copy.LongDataPointer, longData);

    EXPECT_EQ(copy.GetErrorMessage(), "");
    EXPECT_EQ(copy.GetMessage(), "");
    EXPECT_EQ(copy.GetFormInternalName(), "");
    EXPECT_EQ(copy.GetFieldValue(), "");
    EXPECT_STREQ(copy.TextValue.GetText(), "");
    EXPECT_TRUE(copy.DateValue.IsEmpty());
    EXPECT_EQ(copy.TextListValue.GetCount(), 0u);
    EXPECT_EQ(copy.ParentKeyFlag, 0);
    EXPECT_EQ(copy.HasParentFlag, 0);
    EXPECT_EQ(copy.NumberValue, 0);
    EXPECT_EQ(copy.DoubleValue, 0.0);
    EXPECT_EQ(copy.NoteID, 0);
    EXPECT_EQ(copy.FieldClassification, 0);
    EXPECT_TRUE(copy.DocumentUnid.IsNull());
    EXPECT_TRUE(copy.ParentUnid.IsNull());
}

// The double holder keeps the stored value; the whole-number holder never
// takes a value an int cannot hold.
TEST(VzField, SetNumberKeepsTheDoubleAndClampsTheWholeNumber) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Fractions are cut towards zero, so -2.5 gives -2. Finite values beyond the int range stop at
    // its limits, as 3e9 does at 2147483647, whereas infinities give 0. The clamp has to come
    // before the conversion, because converting a double that an int cannot hold is undefined in
    // C++. The last two rows are the limits themselves, which pass unchanged.
    const struct {
        double value;
        int whole;
    } cases[] = {
        {2.5, 2},
        {-2.5, -2},
        {3e9, INT_MAX},
        {-3e9, INT_MIN},
        {1e-7, 0},
        {1e308, INT_MAX},
        {infinity, 0},
        {-infinity, 0},
        {2147483647.0, INT_MAX},
        {-2147483648.0, INT_MIN},
    };
    for (const auto& c : cases) {
        CVzField field;
        field.SetNumber(c.value);
        EXPECT_EQ(field.DoubleValue, c.value);
        EXPECT_EQ(field.NumberValue, c.whole) << c.value;
    }
    CVzField field;
    // Kept out of the table because NaN is unequal to itself, so comparing DoubleValue with
    // EXPECT_EQ would fail.
    field.SetNumber(std::nan(""));
    EXPECT_TRUE(std::isnan(field.DoubleValue));
    EXPECT_EQ(field.NumberValue, 0);
}

// Item names a formula reads as one name, and the names a new form derives
// from its columns.
TEST(VzField, PlainItemNamesAndTheNamesOfNewColumns) {
    // Deriving a name drops blanks and nothing else: the tab and the line break stay, and make the
    // name not plain. An empty display name still gives "c_", which is plain. Byte E9 is a letter
    // in Windows-1252, byte 80 is the euro sign and is not.
    const struct {
        const char* displayName;
        const char* itemName;
        bool plain;
    } cases[] = {
        {"Meeting Date", "c_MeetingDate", true},
        {" Rotas ", "c_Rotas", true},
        {"R\xE9unions", "c_R\xE9unions", true},
        {"Amount2", "c_Amount2", true},
        {"$Cost_1", "c_$Cost_1", true},
        {"", "c_", true},
        {"a)|@True|(b", "c_a)|@True|(b", false},
        {"Q&A/FAQ", "c_Q&A/FAQ", false},
        {"Share\\Docs", "c_Share\\Docs", false},
        {"x\"y", "c_x\"y", false},
        {"tab\there", "c_tab\there", false},
        {"Preis \x80", "c_Preis\x80", false},
        {"a.b", "c_a.b", false},
        {"line\r\nbreak", "c_line\r\nbreak", false},
    };
    for (const auto& c : cases) {
        const CString derived = CVzField::CustomItemName(c.displayName);
        EXPECT_EQ(std::string(derived), c.itemName);
        EXPECT_EQ(CVzField::IsPlainItemName(derived), c.plain) << c.itemName;
    }
    for (const char* name : {"h_Name", "$REF", "_x", "PageBody", "\xC9t\xE9"}) {
        EXPECT_TRUE(CVzField::IsPlainItemName(name)) << name;
    }
    // "1a" fails on its first character alone, as digits are accepted later in a name; behind the
    // "c_" prefix a leading digit would do no harm.
    for (const char* name : {"", "1a", "@Created", "a b", "a-b", "@Subset(@DbName;-1)"}) {
        EXPECT_FALSE(CVzField::IsPlainItemName(name)) << name;
    }
}

TEST(VzField, CopyOfNoSourceIsANewField) {
    // A null source must not be read; the field starts with the unknown type.
    CVzField copy(static_cast<CVzField*>(nullptr));
    EXPECT_EQ(copy.GetDisplayName(), "");
    EXPECT_EQ(copy.VzFieldType, VZ_FIELD_UNKNOWN);
}

TEST(VzField, FieldsAreDeletedThroughTheObjectBase) {
    // Lists hold CObject pointers; the holder deletes through them.
    CObject* field = new CVzField(MakeFilledSource(nullptr).get());
    // Relies on the virtual destructor of CObject; without it, deleting through the base pointer
    // would be undefined and the field's strings and values might never be released.
    delete field;
}

} // namespace

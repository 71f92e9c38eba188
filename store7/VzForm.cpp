#include "VzForm.h"

#include "Exception.h"
#include "IVzFolder.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzNumber.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "QzViewFolder.h"
#include "StoreClient.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzRichTextItem.h"
#include "VzStoreHelpers.h"

namespace {

// Ties a display name to a form kind. Construct compares the whole name, so "Page" does not match
// "Link Page", and a name absent from the table stays VZ_FORM_CUSTOM.
struct FormKind {
    const char* displayName;
    VzFormType type;
};

// The order the display name is compared in.
const FormKind kFormKinds[] = {
    {"Members", VZ_FORM_MEMBERS},
    {"Groups", VZ_FORM_GROUPS},
    {"$ZQ_DBACL", VZ_FORM_DB_ACL},
    {"Page", VZ_FORM_PAGE},
    {"Link Page", VZ_FORM_LINK_PAGE},
    {"Calendar Page", VZ_FORM_CALENDAR_PAGE},
    {"Task Page", VZ_FORM_TASK_PAGE},
    {"Microsoft Word Page", VZ_FORM_WORD_PAGE},
    {"Microsoft Excel Page", VZ_FORM_EXCEL_PAGE},
    {"Microsoft PowerPoint Page", VZ_FORM_POWERPOINT_PAGE},
    {"Imported Page", VZ_FORM_IMPORTED_PAGE},
    {"Multiple Imported Page", VZ_FORM_MULTIPLE_IMPORTED_PAGE},
    {"All", VZ_FORM_ALL},
};

// Internal names whose input WriteInputField skips without an error. FillSysFieldDefaultValues
// does not consult this list, so a template default may still be written under one of these names.
const char* const kReadOnlyFields[] = {
    "UNID",           "$REF",        "PageType",        "DocType",
    "$ZQ_DBFileName", "$ZQ_DBTitle", "$ZQ_DBReplicaID", "$ZQ_CorvaleServer",
    "NoteID",         "$Form",       "$CREATION_DATE",  "$Folder",
    "Computed_UNID",
};

// Emptying the array after the deletes leaves no dangling pointers in it, so a second call on the
// same array deletes nothing.
void DeleteFields(CObArray& fields) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        delete fields[i];
    }
    fields.RemoveAll();
}

// The caller owns the returned field. Neither the classification nor the template's default value
// is set here: AppendTemplates and AddSubFormFields add the first, BuildDefaultList the second.
CVzField* FieldFromTemplate(const FormFieldTemplate& record) {
    auto* field = new CVzField();
    field->SetDisplayName(record.DisplayName);
    field->SetInternalName(record.InternalName);
    field->SetFieldType(record.FieldType);
    field->RequiredFlag = record.Required;
    return field;
}

// Flags for an ordinary item. 104 is 8 + 32 + 64, so an authors item carries this bit as well.
constexpr DWORD kItemFlags = 8;
// Summary, names and authors: who may edit the page.
constexpr DWORD kAuthorsFlags = 104;

// Compares the exact folder name. For these three FilePage returns before it looks up a view, so a
// page saved there counts as a success without being added to one.
bool IsUnfiledFolder(const CString& folderName) {
    return folderName == "Index" || folderName == "Tasks" || folderName == "Calendar";
}

// The form id "h_Form" gets by form kind; null keeps the template default.
const char* BuiltInFormId(VzFormType type) {
    switch (type) {
    case VZ_FORM_PAGE:
        return "30DF3123AEFAF358052567080016723D";
    case VZ_FORM_LINK_PAGE:
        return "256C05A2026AE284052568B0005C0B6D";
    case VZ_FORM_TASK_PAGE:
        return "BD931F9B1EE77301852567D6006AF8B4";
    case VZ_FORM_CALENDAR_PAGE:
        return "0AD3FAE32A9296D10525670800167241";
    case VZ_FORM_WORD_PAGE:
        return "EFF75DAA99A1ED99852567B6007121A3";
    case VZ_FORM_POWERPOINT_PAGE:
        return "E9077196440B29CF852567E500525B7F";
    case VZ_FORM_EXCEL_PAGE:
        return "AA477BBFCF481B9A852567E50055D32C";
    case VZ_FORM_IMPORTED_PAGE:
        return "025BBAB4299CCFDF0525670800167246";
    case VZ_FORM_MULTIPLE_IMPORTED_PAGE:
        return "CCF0844EF7E2448D852567FC007296EA";
    default:
        return nullptr;
    }
}

// The replace option is what lets a page be written in layers: Insert creates the default items
// first, and an input field of the same name then takes the place of its default instead of adding
// a second item.
void CreateText(QzDocument& document, const char* name, const char* value,
                DWORD flags = kItemFlags) {
    document.CreateItem(name, QzText(value), flags, QZ_ITEM_OPTION_REPLACE);
}

void CreateNumber(QzDocument& document, const char* name, const char* value) {
    document.CreateItem(name, QzNumbers(QzNumber(value).Get()), kItemFlags, QZ_ITEM_OPTION_REPLACE);
}

// An empty list is accepted on purpose: the item is then created without a date, which is how an
// unset default or a cleared input date is stored.
void CreateDates(QzDocument& document, const char* name, const QzDatetimes& values) {
    document.CreateItem(name, values, kItemFlags, QZ_ITEM_OPTION_REPLACE);
}

// Drops what a failed write changed on `document` in memory by reloading it
// as stored; a page never saved has nothing to reload.
void DropUnsavedChanges(QzDocument& document) {
    if (document.IsEmpty() || document.GetNoteID() == 0) {
        return;
    }
    // With the switch on, a status from the close or the reopen would be thrown out of this
    // cleanup and hide the error that led here. The mode found on entry is put back afterwards.
    const int saved = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(0);
    document.Close();
    document.Open(0);
    QzSetThrowAllErrorsGlobal(saved);
}

} // namespace

// The three kind tests do not overlap, so the order in which the writers try them does not matter.
// A type that none of them accepts, such as rich text or attachments, is left unwritten by
// WriteInputField.
bool CVzForm::IsDateKind(int type) {
    return type == VZ_FIELD_DATECONTROL || type == VZ_FIELD_DOCCREATED ||
           type == VZ_FIELD_DOCMODIFIED || type == VZ_FIELD_TIMECONTROL;
}

bool CVzForm::IsNumberKind(int type) {
    return type == VZ_FIELD_DOCSIZE || type == VZ_FIELD_NUMBER;
}

bool CVzForm::IsTextKind(int type) {
    return type == VZ_FIELD_NAMEPOPUP || type == VZ_FIELD_SERIAL || type == VZ_FIELD_SUBJECT ||
           type == VZ_FIELD_TEXTINPUT || type == VZ_FIELD_TEXTAREA || type == VZ_FIELD_TEXTPOPUP ||
           type == VZ_FIELD_HTML;
}

// Copies month, day and year into a fresh value and never sets a time there: 14 March 15:30
// becomes 14 March with no time part.
QzDatetime CVzForm::DateOnly(const QzDatetime& value) {
    int month = 0, day = 0, year = 0;
    value.GetDate(&month, &day, &year);
    QzDatetime date;
    date.SetDate(month, day, year);
    return date;
}

CVzForm::CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                 CString parentName, CVzFolder* folder)
    : IVzForm(displayName, internalName, parentName, folder)
    , PlaceDatabase(placeDatabase) {
    Construct();
}

// For a form created without a folder argument. Code here that needs ParentFolder tests it for
// null: BuildFieldCollection then leaves out the discussion columns, and a doc link that needs an
// address fails the rich-text write.
CVzForm::CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                 CString parentName)
    : IVzForm(displayName, internalName, parentName)
    , PlaceDatabase(placeDatabase) {
    Construct();
}

// Runs from both constructors after the base class has stored the names, since everything here is
// derived from m_displayName. It reads nothing from the database; the place's own field
// definitions come later, in BuildFieldCollection.
void CVzForm::Construct() {
    m_fieldList.SetSize(0);
    m_totalFields = 0;
    MembersFormFlag = 0;
    GroupsFormFlag = 0;
    ACLFormFlag = 0;
    BlogEntryFlag = 0;
    WikiPageFlag = 0;
    ImageFlag = 0;
    BlogCommentFlag = 0;
    SysFieldCount = 0;
    ImportedFormFlag = 0;
    AllPagesFlag = 0;
    FormType = VZ_FORM_CUSTOM;
    TaskControlFlag = 0;
    CalendarControlFlag = 0;

    for (const FormKind& kind : kFormKinds) {
        if (m_displayName == kind.displayName) {
            FormType = kind.type;
            break;
        }
    }
    // Depends on FormType having been settled by the loop above. The calendar and task default
    // lists are built just for the two kinds that bear those names; for other kinds they stay
    // empty.
    switch (FormType) {
    case VZ_FORM_MEMBERS:
        MembersFormFlag = 1;
        break;
    case VZ_FORM_GROUPS:
        GroupsFormFlag = 1;
        break;
    case VZ_FORM_DB_ACL:
        ACLFormFlag = 1;
        break;
    case VZ_FORM_ALL:
        AllPagesFlag = 1;
        break;
    case VZ_FORM_CALENDAR_PAGE:
        BuildCalendarControlFieldCollection();
        break;
    case VZ_FORM_TASK_PAGE:
        BuildTaskControlFieldCollection();
        break;
    default:
        break;
    }
    if (m_displayName == "Imported Page" || m_displayName == "Microsoft Excel Page" ||
        m_displayName == "Microsoft PowerPoint Page" || m_displayName == "Microsoft Word Page") {
        ImportedFormFlag = 1;
    }
    // These names are not in kFormKinds, so such a form keeps the kind VZ_FORM_CUSTOM. A "Wiki
    // Page" therefore has WikiPageFlag 1 while its new pages get the form's internal name in
    // "h_Form".
    BlogEntryFlag = m_displayName == "Blog Entry" ? 1 : 0;
    WikiPageFlag = m_displayName == "Wiki Page" ? 1 : 0;
    ImageFlag = m_displayName == "Image" ? 1 : 0;
    BlogCommentFlag = m_displayName == "BlogComment" ? 1 : 0;
    BuildSysFieldCollection();
}

// A field pointer sits in one of these arrays at a time, because RetireFieldList moves pointers
// instead of copying them. Adding one field to two of the arrays would delete it twice here.
CVzForm::~CVzForm() {
    DeleteFields(m_fieldList);
    DeleteFields(m_retiredFields);
    DeleteFields(SysFieldArray);
    DeleteFields(TaskFieldArray);
    DeleteFields(CalendarFieldArray);
}

// Statuses are returned rather than thrown during the build, so a failed search still gives 1 with
// the built-in columns alone, and a definition that cannot be opened is passed over. The switch is
// off on return, whatever mode the caller had set.
int CVzForm::BuildFieldCollection() {
    const int result = VzCatching(m_errorMessage, 0, [&] {
        QzSetThrowAllErrorsGlobal(0);
        RetireFieldList();
        // The access-control form skips these shared columns and gets its own table alone. Members
        // and Groups take the system and item-level access columns but not the internal ones. The
        // order of the calls is the order of the columns.
        if (ACLFormFlag == 0) {
            GetSystemFields();
            GetItemLevelACLFields();
            if (MembersFormFlag == 0 && GroupsFormFlag == 0) {
                GetInternalFields();
            }
            if (AllPagesFlag != 0) {
                GetAllFormFields();
            }
            if (ParentFolder != nullptr && ParentFolder->VzFolderType == VZ_FOLDER_RESPONSE_LIST) {
                GetDiscussionFields();
            }
        }
        // The pseudo-forms end here: their columns come entirely from templates, so the place
        // database is not searched for field definitions.
        if (MembersFormFlag != 0 || GroupsFormFlag != 0 || ACLFormFlag != 0) {
            AddACLFormFields(m_displayName);
            return 1;
        }

        // The internal name goes in as a string constant, whatever it holds.
        CString formula("h_Type=\"h_Field\" & h_ContainerUNID = ");
        // For a form whose internal name is ABC, the search asks for notes of type "h_Field" whose
        // "h_ContainerUNID" equals the constant ABC.
        formula += VzFormulaString(m_internalName);
        QzSearchOptions options;
        options.SetNoteType(1);
        QzDocumentArray found;
        if (PlaceDatabase.Search(QzFormula(formula), options, &found) == 0) {
            for (DWORD i = 0; i < found.GetCount(); ++i) {
                QzDocument document = found.Get(i);
                if (document.Open(0) == 0) {
                    auto* field = new CVzField();
                    const long kind = SetFieldMetaData(document, field);
                    // Kind 0 hands the new field over to the list. For kind 1 the control is
                    // replaced by its sub-fields, and it must live until AddSubFormFields has read
                    // its display name. For -1 the incomplete definition is dropped and the build
                    // goes on.
                    if (kind == 0) {
                        m_fieldList.Add(field);
                        ++m_totalFields;
                    } else {
                        if (kind == 1) {
                            AddSubFormFields(field);
                        }
                        delete field;
                    }
                }
                document.Close();
            }
        }
        return 1;
    });
    QzSetThrowAllErrorsGlobal(0);
    return result;
}

int CVzForm::IsReadOnlyForm() {
    return FormType == VZ_FORM_DB_ACL || FormType == VZ_FORM_GROUPS ||
                   FormType == VZ_FORM_MEMBERS || FormType == VZ_FORM_ALL
               ? 1
               : 0;
}

int CVzForm::Open() {
    return 1;
}

int CVzForm::Close() {
    return 1;
}

int CVzForm::GetSystemFields() {
    AppendTemplates(g_PageSystemColumns, 4);
    return 1;
}

int CVzForm::GetItemLevelACLFields() {
    AppendTemplates(g_ItemLevelAccessColumns, 4);
    return 1;
}

int CVzForm::GetInternalFields() {
    AppendTemplates(g_InternalColumns, 4);
    return 1;
}

int CVzForm::GetAllFormFields() {
    AppendTemplates(g_AllFormColumns, 4);
    return 1;
}

int CVzForm::GetDiscussionFields() {
    AppendTemplates(g_DiscussionColumns, 4);
    return 1;
}

// Built-in columns are appended before the place's own definitions, so when both use one internal
// name the built-in field is found. The form keeps ownership of the field, and the pointer stays
// valid across a later BuildFieldCollection, until the form is destroyed.
int CVzForm::GetFieldByInternalName(CString internalName, CVzField*& field) {
    field = nullptr;
    if (m_totalFields == 0) {
        return 0;
    }
    for (int i = 0; i < m_fieldList.GetSize(); ++i) {
        auto* candidate = static_cast<CVzField*>(m_fieldList[i]);
        if (candidate != nullptr && candidate->GetInternalName() == internalName) {
            field = candidate;
            return 1;
        }
    }
    return 0;
}

CString CVzForm::GetMessage() const {
    return m_message;
}

void CVzForm::SetMessage(CString text) {
    m_message = text;
}

// Called from Construct for every form kind, since FillSysFieldDefaultValues needs these items for
// any new page. The builders append without clearing, so a second call would double the list.
int CVzForm::BuildSysFieldCollection() {
    SysFieldCount = BuildDefaultList(SysFieldArray, g_PageItemFields);
    return 1;
}

int CVzForm::BuildTaskControlFieldCollection() {
    BuildDefaultList(TaskFieldArray, g_TaskSubFormFields);
    return 1;
}

int CVzForm::BuildCalendarControlFieldCollection() {
    BuildDefaultList(CalendarFieldArray, g_CalendarSubFormFields);
    return 1;
}

// Exact comparison with the table; "unid" would not match "UNID".
int CVzForm::IsReadOnlyField(CString& internalName) {
    for (const char* name : kReadOnlyFields) {
        if (internalName == name) {
            return 1;
        }
    }
    return 0;
}

// The table must end with a row whose display name is empty; the loop has no other bound.
// m_totalFields is raised with each addition so that it stays equal to the list size, and
// GetFieldByInternalName relies on it not being 0.
void CVzForm::AppendTemplates(const FormFieldTemplate* table, int classification) {
    for (int i = 0; table[i].DisplayName[0] != '\0'; ++i) {
        CVzField* field = FieldFromTemplate(table[i]);
        field->FieldClassification = classification;
        m_fieldList.Add(field);
        ++m_totalFields;
    }
}

// Uses the same end row as AppendTemplates, but fills a list kept apart from the form's columns:
// m_totalFields is not touched and no classification is set. The default is stored as text and
// converted by kind when a page is filled.
int CVzForm::BuildDefaultList(CObArray& list, const FormFieldTemplate* table) {
    int count = 0;
    for (int i = 0; table[i].DisplayName[0] != '\0'; ++i) {
        CVzField* field = FieldFromTemplate(table[i]);
        field->SetFieldValue(CString(table[i].DefaultValue));
        list.Add(field);
        ++count;
    }
    return count;
}

// Requires "h_Name", "h_FieldType" and "h_SystemName"; when one cannot be read the result is -1
// and the field may be half filled, so the caller must discard it. The type has to be set before
// the switch, which reads the VzFieldType that results from it.
long CVzForm::SetFieldMetaData(QzDocument& fieldDocument, CVzField* field) {
    CString name;
    if (VzFirstText(fieldDocument, "h_Name", name) == 0) {
        return -1;
    }
    field->SetDisplayName(name);
    CString type;
    if (VzFirstText(fieldDocument, "h_FieldType", type) == 0) {
        return -1;
    }
    field->SetFieldType(type);
    switch (field->VzFieldType) {
    case VZ_FIELD_ATTACHMENTS:
        field->FieldClassification = 3;
        break;
    case VZ_FIELD_RICHTEXT:
    case VZ_FIELD_STATIC:
        field->FieldClassification = 2;
        break;
    default:
        field->FieldClassification = 1;
        break;
    }
    CString required;
    // A definition without this item is still complete: the field just becomes optional. Any text
    // other than exactly "h_True" also means optional.
    field->RequiredFlag =
        VzFirstText(fieldDocument, "h_IsFieldRequired", required) == 1 && required == "h_True" ? 1
                                                                                               : 0;
    CString systemName;
    if (VzFirstText(fieldDocument, "h_SystemName", systemName) == 0) {
        return -1;
    }
    field->SetInternalName(systemName);
    // An "h_Name" that is present but empty is not a failure; the system name then serves as the
    // display name.
    if (name.IsEmpty()) {
        field->SetDisplayName(systemName);
    }
    // Besides reporting the control to the caller, this leaves a flag on the form.
    // FillPageDefaultValues reads it when a page is inserted, which is why the build comes before
    // the insert.
    if (field->VzFieldType == VZ_FIELD_CALENDARCONTROL) {
        CalendarControlFlag = 1;
        return 1;
    }
    if (field->VzFieldType == VZ_FIELD_TASKCONTROL) {
        TaskControlFlag = 1;
        return 1;
    }
    return 0;
}

// The display name is prefixed with that of the control, while the internal name stays the
// template's own: a control "Plan" and a template row "Due" give "Plan.Due". A control that is not
// a task control is taken as a calendar one, so callers pass nothing but those two types.
int CVzForm::AddSubFormFields(CVzField* control) {
    const FormFieldTemplate* table = control->VzFieldType == VZ_FIELD_TASKCONTROL
                                         ? g_TaskSubFormFields
                                         : g_CalendarSubFormFields;
    for (int i = 0; table[i].DisplayName[0] != '\0'; ++i) {
        CVzField* field = FieldFromTemplate(table[i]);
        field->SetDisplayName(control->GetDisplayName() + "." + table[i].DisplayName);
        field->FieldClassification = 4;
        m_fieldList.Add(field);
        ++m_totalFields;
    }
    return 1;
}

int CVzForm::AddACLFormFields(CString displayName) {
    const FormFieldTemplate* table = nullptr;
    if (displayName == "Members") {
        table = g_MembersColumns;
    } else if (displayName == "Groups") {
        table = g_GroupsColumns;
    } else if (displayName == "$ZQ_DBACL") {
        table = g_AclColumns;
    } else {
        return 0;
    }
    // Classification 5 marks the columns of the three access pseudo-forms, where the other
    // built-in columns get 4.
    AppendTemplates(table, 5);
    return 1;
}

// Shrinking the list does not delete the fields, which now belong to m_retiredFields. Each rebuild
// therefore adds one more generation that is held until the destructor runs.
void CVzForm::RetireFieldList() {
    for (int i = 0; i < m_fieldList.GetSize(); ++i) {
        if (m_fieldList[i] != nullptr) {
            m_retiredFields.Add(m_fieldList[i]);
        }
    }
    m_fieldList.SetSize(0);
    m_totalFields = 0;
}

long CVzForm::Insert(CString& folderUnid, CString& folderName, CObArray& fields,
                     QzDocument& newDocument, QzDocument& parent, VzPageType pageType) {
    // The defaults are guarded too: a status thrown there is a failed insert.
    m_pageSaved = false;
    // Defaults go first because the input fields written by InsertPage must replace them. A
    // failure leaves the items created so far on newDocument in memory; unlike Update, no reload
    // follows.
    return GuardedWrite(m_errorMessage, [&]() -> long {
        FillPageDefaultValues(folderUnid, newDocument);
        return InsertPage(folderUnid, folderName, fields, newDocument, parent, pageType);
    });
}

long CVzForm::Update(CString& folderUnid, CString& folderName, CObArray& fields,
                     QzDocument& document, WORD documentKind) {
    m_pageSaved = false;
    const long result = GuardedWrite(m_errorMessage, [&]() -> long {
        return UpdatePage(folderUnid, folderName, fields, document, documentKind);
    });
    // A failure that comes after the save concerns the filing alone. The page in memory then
    // matches what is stored, so there is nothing to drop.
    if (result != 0 && !m_pageSaved) {
        DropUnsavedChanges(document);
    }
    return result;
}

long CVzForm::GetTSFieldValues(CString& /*folderUnid*/, CObArray& fields, QzDocument& document) {
    // Missing items are answered by statuses here, whatever mode the caller
    // left on, so that a page lacking an item another page had still reads.
    const int callerMode = QzGetThrowAllErrorsGlobal();
    QzSetThrowAllErrorsGlobal(0);
    CString text;
    const long result = VzCatching(text, -1, [&]() -> long {
        if (!document.IsOpen()) {
            const QzStatus status = document.Open(0);
            if (status != 0) {
                text = VzStatusText(status);
                return -1;
            }
        }
        for (int i = 0; i < fields.GetSize(); ++i) {
            auto* field = static_cast<CVzField*>(fields[i]);
            if (field == nullptr) {
                continue;
            }
            const CString name = field->GetInternalName();
            switch (field->VzFieldType) {
            case VZ_FIELD_DATECONTROL:
            case VZ_FIELD_TIMECONTROL:
                field->DateListValue.Clear();
                if (document.GetItemValue(name, &field->DateListValue) == 0 &&
                    field->DateListValue.GetCount() > 0) {
                    field->DateValue = field->DateListValue.Get(0);
                } else {
                    field->DateValue = QzDatetime();
                }
                break;
            case VZ_FIELD_DOCCREATED:
                field->DateValue = document.GetCreated();
                break;
            case VZ_FIELD_DOCMODIFIED:
                field->DateValue = document.GetLastModified();
                break;
            case VZ_FIELD_NUMBER: {
                field->SetNumber(0);
                QzNumbers numbers;
                if (document.GetItemValue(name, &numbers) == 0 && numbers.GetCount() > 0) {
                    field->SetNumber(numbers.Get(0));
                }
                break;
            }
            default:
                if (IsTextKind(field->VzFieldType)) {
                    field->TextValue.SetText("");
                    QzText values;
                    if (document.GetItemValue(name, &values) == 0 && values.GetCount() > 0) {
                        field->TextValue.SetText(values.GetText(0));
                    }
                } else {
                    document.GetItem(name, &field->ItemValue);
                }
                break;
            }
        }
        return 0;
    });
    QzSetThrowAllErrorsGlobal(callerMode);
    if (result != 0) {
        SetErrorMessage(text);
    }
    return result;
}

long CVzForm::UpdateRTF(CString& /*folderUnid*/, CString& /*folderName*/, CVzField* field,
                        CString& html, QzDocument& document) {
    if (field == nullptr) {
        SetErrorMessage("No rich-text field to write");
        return -1;
    }
    bool saved = false;
    const long result = GuardedWrite(m_errorMessage, [&]() -> long {
        html.Replace(CVzRichTextItem::AttachLinkOpen, "<font size=2><B>");
        html.Replace(CVzRichTextItem::AttachLinkClose, "</B></font>");
        int position = 0;
        // The loop ends because ReplaceTvxDocLinkTag moves `position` forward on each call, also
        // when it replaces nothing. False alone means that a tag was left as it stood; only a text
        // in m_linkError stops the write, and that happens before the document is touched.
        while (position < html.GetLength()) {
            if (!ReplaceTvxDocLinkTag(html, position) && !m_linkError.IsEmpty()) {
                SetErrorMessage(m_linkError);
                return -1;
            }
        }
        if (!document.IsOpen()) {
            document.Open(0);
        }
        // The string has to stay alive until CreateItem returns, since it is passed as a bare
        // pointer with its length.
        const std::string data = CVzRichTextItem::BuildItemData(html);
        document.CreateItem(field->GetInternalName(), CVzRichTextItem::ItemType, data.data(),
                            static_cast<DWORD>(data.size()), CVzRichTextItem::ItemFlags,
                            CVzRichTextItem::ItemOption);
        document.Save(0);
        saved = true;
        return 0;
    });
    // Cleared on success and failure alike, or an old link error would stop the next call at its
    // first tag left unreplaced.
    m_linkError.Empty();
    if (result != 0 && !saved) {
        DropUnsavedChanges(document);
    }
    return result;
}

// Creates one item per system template field, chosen by kind; a type that is neither date, number
// nor text gets no item. The values are the template's defaults except for the names singled out
// below.
int CVzForm::FillSysFieldDefaultValues(CString& folderUnid, QzDocument& document) {
    for (int i = 0; i < SysFieldArray.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(SysFieldArray[i]);
        const CString name = field->GetInternalName();
        const CString value = field->GetFieldValue();
        const int type = field->VzFieldType;
        if (IsDateKind(type)) {
            QzDatetime date;
            // Just these two dates start at the current time; the other date items are created
            // with an empty list.
            if (name == "h_LastTimePutAway" || name == "h_ModifiedDate") {
                SetDatetimeToNow(&date);
            }
            CreateDates(document, name, date.IsEmpty() ? QzDatetimes() : QzDatetimes(date));
        } else if (IsNumberKind(type)) {
            CreateNumber(document, name, value);
        } else if (IsTextKind(type)) {
            CString text = value;
            // A custom form writes its internal name and a built-in page kind its fixed id; a kind
            // without an id keeps the template text. For "h_FolderUNID" the folder "Index"
            // likewise keeps the template text, and any other folder id replaces it.
            if (name == "h_Form") {
                const char* id = BuiltInFormId(FormType);
                if (FormType == VZ_FORM_CUSTOM) {
                    text = m_internalName;
                } else if (id != nullptr) {
                    text = id;
                }
            } else if (name == "h_FolderUNID" && folderUnid != "Index") {
                text = folderUnid;
            }
            CreateText(document, name, text, name == "h_Authors" ? kAuthorsFlags : kItemFlags);
        }
    }
    return 1;
}

void CVzForm::FillPageDefaultValues(CString& folderUnid, QzDocument& document) {
    FillSysFieldDefaultValues(folderUnid, document);
    if (TaskControlFlag == 1) {
        FillTaskControlDefaultValues(folderUnid, document);
    }
    if (CalendarControlFlag == 1) {
        FillCalendarControlDefaultValues(folderUnid, document);
    }
}

int CVzForm::FillTaskControlDefaultValues(CString& /*folderUnid*/, QzDocument& document) {
    for (int i = 0; i < TaskFieldArray.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(TaskFieldArray[i]);
        const CString name = field->GetInternalName();
        if (IsTextKind(field->VzFieldType)) {
            CreateText(document, name, field->GetFieldValue());
        } else if (IsDateKind(field->VzFieldType)) {
            QzDatetimes values;
            // The due date starts as today without a time, the same form WriteInputField gives it
            // later. The other task dates start with an empty list.
            if (name == "h_TaskDueDate") {
                QzDatetime now;
                SetDatetimeToNow(&now);
                values.Append(DateOnly(now));
            }
            CreateDates(document, name, values);
        }
    }
    return 1;
}

int CVzForm::FillCalendarControlDefaultValues(CString& /*folderUnid*/, QzDocument& document) {
    for (int i = 0; i < CalendarFieldArray.GetSize(); ++i) {
        auto* field = static_cast<CVzField*>(CalendarFieldArray[i]);
        const CString name = field->GetInternalName();
        if (IsTextKind(field->VzFieldType)) {
            CreateText(document, name, field->GetFieldValue());
        } else if (IsDateKind(field->VzFieldType)) {
            QzDatetimes values;
            // Unlike the task due date, this entry keeps the time of day.
            if (name == "h_DateTimeList") {
                QzDatetime now;
                SetDatetimeToNow(&now);
                values.Append(now);
            }
            CreateDates(document, name, values);
        } else if (IsNumberKind(field->VzFieldType)) {
            CreateNumber(document, name, field->GetFieldValue());
        }
    }
    return 1;
}

// The filter comes before the kinds: a field flagged as null is skipped, so the item keeps its
// default on an insert and its stored value on an update. Kinds that are not date, number or text
// are not written here; rich text goes through UpdateRTF.
void CVzForm::WriteInputField(CVzField* field, QzDocument& document) {
    CString name = field->GetInternalName();
    if (field->NullValueFlag == 1 || IsReadOnlyField(name) == 1 ||
        field->GetDisplayName() == "$RTF_To_Attachment") {
        return;
    }
    const int type = field->VzFieldType;
    if (IsDateKind(type)) {
        if (name == "@Created") {
            return;
        }
        QzDatetimes values;
        // A null date still writes the item, with an empty list, so an earlier date is cleared.
        // That differs from NullValueFlag, which leaves the item as it was. The two task dates
        // lose their time part.
        if (!field->DateValue.IsNull()) {
            const bool dateOnly = name == "h_TaskDueDate" || name == "h_TaskStartDate";
            values.Append(dateOnly ? DateOnly(field->DateValue) : field->DateValue);
        }
        CreateDates(document, name, values);
    } else if (IsNumberKind(type)) {
        CreateNumber(document, name, field->GetFieldValue());
    } else if (IsTextKind(type)) {
        if (name == "$REF") {
            return;
        }
        // The authors item keeps its flags on every write: an ordinary text
        // item there would change who may edit the page.
        CreateText(document, name, field->GetFieldValue(),
                   name == "h_Authors" ? kAuthorsFlags : kItemFlags);
    }
}

void CVzForm::FilePage(CString& folderName, QzDocument& document) {
    if (IsUnfiledFolder(folderName)) {
        return;
    }
    // During Insert and Update the switch is on, so a view that cannot be found or opened is
    // thrown as a status and caught by FileSavedPage. With the switch off, the same case would
    // pass without a word.
    QzViewFolder view;
    if (PlaceDatabase.GetViewFolder(folderName, &view) == 0 && view.Open(0) == 0) {
        view.FolderAddDocument(document);
    }
}

long CVzForm::InsertPage(CString& /*folderUnid*/, CString& folderName, CObArray& fields,
                         QzDocument& newDocument, QzDocument& parent, VzPageType pageType) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        if (fields[i] != nullptr) {
            WriteInputField(static_cast<CVzField*>(fields[i]), newDocument);
        }
    }
    // The response items are written after the input fields, so an input of the same name cannot
    // override them. A response is not filed in a folder view, and its result is 0 once the save
    // has succeeded.
    const bool response = !parent.IsEmpty();
    if (response) {
        WriteResponseItems(newDocument, parent, pageType);
        CreateText(newDocument, "h_FolderUNID", "");
    }
    newDocument.Save(0);
    // Set between the save and the filing, so that a filing error is not mistaken for a write that
    // never reached the store.
    m_pageSaved = true;
    if (!response) {
        return FileSavedPage(folderName, newDocument);
    }
    return 0;
}

void CVzForm::WriteResponseItems(QzDocument& document, QzDocument& parent, VzPageType pageType) {
    document.MakeResponse(parent);
    QzUniversalID parentId;
    parent.GetUniversalID(&parentId);
    CreateText(document, "h_SetParentUnid", parentId.GetText().c_str());
    CreateText(document, "h_PageType", pageType == VZ_PAGE_REVISION ? "h_Revision" : "h_Response");
}

// Defaults are not applied again: items that have no matching field in `fields` stay as they are
// on the page. Null entries are skipped.
long CVzForm::UpdatePage(CString& /*folderUnid*/, CString& folderName, CObArray& fields,
                         QzDocument& document, WORD documentKind) {
    if (!document.IsOpen()) {
        document.Open(0);
    }
    for (int i = 0; i < fields.GetSize(); ++i) {
        if (fields[i] != nullptr) {
            WriteInputField(static_cast<CVzField*>(fields[i]), document);
        }
    }
    document.Save(0);
    m_pageSaved = true;
    if (documentKind != 4 && documentKind != 8 && documentKind != 12) {
        return FileSavedPage(folderName, document);
    }
    return 0;
}

long CVzForm::FileSavedPage(CString& folderName, QzDocument& document) {
    // Catching the status here keeps it from reaching GuardedWrite, which would replace this text
    // with the plain status text. GuardedWrite still turns the -1 into a failure and switches
    // throwing off.
    try {
        FilePage(folderName, document);
    } catch (QzStatusException& e) {
        // Said plainly, so that a caller does not write the page again.
        SetErrorMessage(VzStatusText(e.GetStatus()) + " (the page was saved but not filed)");
        return -1;
    }
    return 0;
}

// No space is added after the prefix: a parent named Budget gives "Re:Budget". If the name cannot
// be read, the title is "Re:" when the error is thrown and empty when it is returned as a status.
CString CVzForm::GenerateRespTitle(QzDocument& /*document*/, QzDocument& parent) {
    CString title;
    try {
        if (!parent.IsOpen()) {
            parent.Open(0);
        }
        QzText name;
        if (parent.GetItemValue("h_Name", &name) == 0) {
            title = "Re:";
            title += name.GetCount() > 0 ? name.GetText(0) : "";
        }
    } catch (QzStatusException&) {
        title = "Re:";
    }
    if (parent.IsOpen()) {
        parent.Close();
    }
    return title;
}

// Replaces at most one tag per call and must move `position` forward on every path, as UpdateRTF
// loops until it reaches the end. A tag with no key, or whose key finds no page, stays in the text
// and the scan resumes behind it.
bool CVzForm::ReplaceTvxDocLinkTag(CString& html, int& position) {
    const int open = html.Find(CVzRichTextItem::DocLinkOpen, position);
    if (open < 0) {
        position = html.GetLength();
        return false;
    }
    const int close = html.Find(CVzRichTextItem::DocLinkClose, position);
    if (close < 0) {
        position = html.GetLength();
        return false;
    }
    // The content starts 12 characters after the opening marker's position and the tag ends 13
    // after the closing one's, so both numbers are tied to the marker texts. With open 20 and
    // close 50, the content is the 18 characters from 32, and the later delete removes 43 from 20.
    const int contentStart = open + 12;
    CString content = close > contentStart ? html.Mid(contentStart, close - contentStart) : "";
    CString key;
    CString text;
    CVzRichTextItem::SplitDocLinkContent(content, key, text);
    if (key.IsEmpty()) {
        position = close + 13;
        return false;
    }
    CString unid;
    GetVzUNID(key, unid);
    if (unid.IsEmpty()) {
        position = close + 13;
        return false;
    }
    // Checked after the page lookup, so a form without a folder fails only on a link that does
    // lead to a page. The folder is needed for the port number in the address. Moving to the end
    // stops further scanning.
    if (ParentFolder == nullptr) {
        m_linkError = "Cannot build the link to page " + unid + ": the form has no folder";
        position = html.GetLength();
        return false;
    }
    if (text.IsEmpty()) {
        text = "Link";
    }
    html.Delete(open, close + 13 - open);
    CString anchor("<a href=\"http://");
    anchor += GetServerName();
    anchor += ":";
    CString port;
    port.Format("%u", ParentFolder->GetPortNumber());
    anchor += port;
    anchor += "/tessaly/";
    anchor += GetParentName();
    anchor += "/";
    anchor += PlaceDatabase.GetFilename().c_str();
    anchor += "/h_Index/";
    anchor += unid;
    anchor += "/?OpenDocument\">";
    anchor += text;
    anchor += "</a>";
    html.Insert(open, anchor);
    // Continues behind the inserted anchor so that its text is not searched for tags again. With
    // open 20 and an anchor of 80 characters, the next search starts at 100.
    position = open + anchor.GetLength();
    return true;
}

// Looks for pages whose "h_Form" equals this form's internal name and takes the first match if
// several share the key. The result is emptied first, so a search without a hit leaves "", which
// the caller treats as a tag to keep.
void CVzForm::GetVzUNID(CString key, CString& unid) {
    unid.Empty();
    CString formula("h_Form = ");
    formula += VzFormulaString(m_internalName);
    formula += " & DocLinkUNID = ";
    formula += VzFormulaString(key);
    QzSearchOptions options;
    options.SetNoteType(1);
    QzDocumentArray found;
    if (PlaceDatabase.Search(QzFormula(formula), options, &found) == 0 && found.GetCount() > 0) {
        QzUniversalID id;
        if (found.Get(0).GetUniversalID(&id) == 0) {
            unid = id.GetText().c_str();
        }
    }
}

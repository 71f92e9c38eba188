#include "VzForm.h"

#include "Exception.h"
#include "IVzFolder.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStatusException.h"
#include "StoreClient.h"
#include "VzField.h"
#include "VzFolder.h"

namespace {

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

const char* const kReadOnlyFields[] = {
    "UNID",           "$REF",        "PageType",        "DocType",
    "$ZQ_DBFileName", "$ZQ_DBTitle", "$ZQ_DBReplicaID", "$ZQ_CorvaleServer",
    "NoteID",         "$Form",       "$CREATION_DATE",  "$Folder",
    "Computed_UNID",
};

void DeleteFields(CObArray& fields) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        delete fields[i];
    }
    fields.RemoveAll();
}

CVzField* FieldFromTemplate(const FormFieldTemplate& record) {
    auto* field = new CVzField();
    field->SetDisplayName(record.DisplayName);
    field->SetInternalName(record.InternalName);
    field->SetFieldType(record.FieldType);
    field->RequiredFlag = record.Required;
    return field;
}

} // namespace

CVzForm::CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                 CString parentName, CVzFolder* folder)
    : IVzForm(displayName, internalName, parentName, folder)
    , PlaceDatabase(placeDatabase) {
    Construct();
}

CVzForm::CVzForm(QzDatabase& placeDatabase, CString displayName, CString internalName,
                 CString parentName)
    : IVzForm(displayName, internalName, parentName)
    , PlaceDatabase(placeDatabase) {
    Construct();
}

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
    BlogEntryFlag = m_displayName == "Blog Entry" ? 1 : 0;
    WikiPageFlag = m_displayName == "Wiki Page" ? 1 : 0;
    ImageFlag = m_displayName == "Image" ? 1 : 0;
    BlogCommentFlag = m_displayName == "BlogComment" ? 1 : 0;
    BuildSysFieldCollection();
}

CVzForm::~CVzForm() {
    DeleteFields(m_fieldList);
    DeleteFields(m_retiredFields);
    DeleteFields(SysFieldArray);
    DeleteFields(TaskFieldArray);
    DeleteFields(CalendarFieldArray);
}

int CVzForm::BuildFieldCollection() {
    const int result = VzCatching(m_errorMessage, 0, [&] {
        QzSetThrowAllErrorsGlobal(0);
        RetireFieldList();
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
        if (MembersFormFlag != 0 || GroupsFormFlag != 0 || ACLFormFlag != 0) {
            AddACLFormFields(m_displayName);
            return 1;
        }

        // The internal name goes in as a string constant, whatever it holds.
        CString formula("h_Type=\"h_Field\" & h_ContainerUNID = ");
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

int CVzForm::IsReadOnlyField(CString& internalName) {
    for (const char* name : kReadOnlyFields) {
        if (internalName == name) {
            return 1;
        }
    }
    return 0;
}

void CVzForm::AppendTemplates(const FormFieldTemplate* table, int classification) {
    for (int i = 0; table[i].DisplayName[0] != '\0'; ++i) {
        CVzField* field = FieldFromTemplate(table[i]);
        field->FieldClassification = classification;
        m_fieldList.Add(field);
        ++m_totalFields;
    }
}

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
    field->RequiredFlag =
        VzFirstText(fieldDocument, "h_IsFieldRequired", required) == 1 && required == "h_True" ? 1
                                                                                               : 0;
    CString systemName;
    if (VzFirstText(fieldDocument, "h_SystemName", systemName) == 0) {
        return -1;
    }
    field->SetInternalName(systemName);
    if (name.IsEmpty()) {
        field->SetDisplayName(systemName);
    }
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
    AppendTemplates(table, 5);
    return 1;
}

void CVzForm::RetireFieldList() {
    for (int i = 0; i < m_fieldList.GetSize(); ++i) {
        if (m_fieldList[i] != nullptr) {
            m_retiredFields.Add(m_fieldList[i]);
        }
    }
    m_fieldList.SetSize(0);
    m_totalFields = 0;
}

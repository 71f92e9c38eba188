#pragma once

// The record of the static field tables with which the stores describe the
// fields of built-in forms and the defaults of a new page. A table is a
// contiguous array of records ending at the first one whose display name is
// empty.
struct FormFieldTemplate {
    char DisplayName[32];   // the column name
    char FieldType[32];     // a place field type name
    char InternalName[128]; // the item name on the page, or a formula
    int Required;           // copied into RequiredFlag
    char DefaultValue[128]; // written on a new page by the default-value lists only
};

// Columns every page form shows (not the access-control list).
extern const FormFieldTemplate g_PageSystemColumns[];
// Item-level access columns (not the access-control list).
extern const FormFieldTemplate g_ItemLevelAccessColumns[];
// Internal columns (not the three access pseudo-forms).
extern const FormFieldTemplate g_InternalColumns[];
// Columns of the pseudo-form "All".
extern const FormFieldTemplate g_AllFormColumns[];
// Columns of a form used in a response-list folder.
extern const FormFieldTemplate g_DiscussionColumns[];
// Columns of the access pseudo-forms.
extern const FormFieldTemplate g_MembersColumns[];
extern const FormFieldTemplate g_GroupsColumns[];
extern const FormFieldTemplate g_AclColumns[];
// Sub-form columns of a task and a calendar control, with their defaults.
extern const FormFieldTemplate g_TaskSubFormFields[];
extern const FormFieldTemplate g_CalendarSubFormFields[];
// The system items of a new page with their defaults.
extern const FormFieldTemplate g_PageItemFields[];

// The number of records before the terminating one.
int FormFieldTemplateCount(const FormFieldTemplate* table);

/*
 * Defines the constant tables that tie a form's column names to the items stored on a page, with a
 * field type, a required flag and a default text. Readers walk a table from its first row until
 * they meet an empty display name, as FormFieldTemplateCount does. The header has to be included:
 * its extern declarations give these const arrays external linkage, without which other sources
 * could not link to them. Those sources see arrays of unknown size, so sizeof cannot replace the
 * count. Internal names that start with @ are formulas, and the one for $ZQ_DBFileName splits the
 * database path at backslashes and takes the last part.
 */
#include "FormFieldTemplate.h"

// Texts here are stored as the place server expects them, letter for letter.

const FormFieldTemplate g_PageSystemColumns[] = {
    {"$CREATION_DATE", "h_DocCreated", "@Created", 0, ""},
    {"$Modified", "h_DocModified", "@Modified", 0, ""},
    {"UNID", "h_TextInput", "UNID", 0, ""},
    {"$Authors", "h_TextInput", "h_Authors", 0, ""},
    {"$REF", "h_TextInput", "$REF", 0, ""},
    {"PageType", "h_TextInput", "h_PageType", 0, ""},
    {"DocType", "h_TextInput", "DocType", 0, ""},
    {"Originator", "h_TextInput", "h_Originator", 0, ""},
    {"$Readers", "h_TextInput", "h_Readers", 0, ""},
    {"h_Modified", "h_DateControl", "h_LastTimePutAway", 0, ""},
    {"$ZQ_DBFileName", "h_TextInput", "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)", 0,
     ""},
    {"$ZQ_DBTitle", "h_TextInput", "@DBTitle", 0, ""},
    {"$ZQ_DBReplicaID", "h_TextInput", "$ZQ_DBReplicaID", 0, ""},
    {"$ZQ_CorvaleServer", "h_TextInput", "$ZQ_CorvaleServer", 0, ""},
    {"NoteID", "h_TextInput", "@NoteID", 0, ""},
    {"IsPublished", "h_TextInput", "h_IsPublished", 0, ""},
    {"$Folder", "h_TextInput", "$Folder", 0, ""},
    {"$Form", "h_TextInput", "$Form", 0, ""},
    {"$UpdatedBy", "h_TextInput", "$UpdatedBy", 0, ""},
    {"h_LastEditor", "h_TextInput", "h_LastEditor", 0, ""},
    {"DocLinkUNID", "h_TextInput", "DocLinkUNID", 0, ""},
    {"$Created", "h_DateControl", "$Created", 0, ""},
    {"OriginatorDisplayName", "h_TextInput", "h_OriginatorDisplayName", 0, ""},
    {"h_LastEditorDisplayName", "h_TextInput", "h_LastEditorDisplayName", 0, ""},
    {"h_ModifiedDate", "h_DateControl", "h_ModifiedDate", 0, ""},
    {"", "", "", 0, ""},
};

// Both rows also stand in g_PageSystemColumns with the same type and item name. A change to one
// table has to be made in the other, or the same column would lead to different items.
const FormFieldTemplate g_ItemLevelAccessColumns[] = {
    {"$Readers", "h_TextInput", "h_Readers", 0, ""},
    {"$Authors", "h_TextInput", "h_Authors", 0, ""},
    {"", "", "", 0, ""},
};

// Column and item share one name here. The second row is rich text, so code that handles this
// table cannot assume plain text throughout.
const FormFieldTemplate g_InternalColumns[] = {
    {"FOLDERPATH", "h_TextInput", "FOLDERPATH", 0, ""},
    {"$RTF_To_Attachment", "h_RichText", "$RTF_To_Attachment", 0, ""},
    {"", "", "", 0, ""},
};

// The column names differ from the items they read: Title comes from h_Name and Body from
// PageBody. h_Name also feeds UserName and GroupName in the tables below, so an item name
// identifies a column only within one table.
const FormFieldTemplate g_AllFormColumns[] = {
    {"Title", "h_TextInput", "h_Name", 0, ""},
    {"Body", "h_RichText", "PageBody", 0, ""},
    {"", "", "", 0, ""},
};

// Column name and item name are equal in both rows, and neither has the h_ prefix used for many
// other items.
const FormFieldTemplate g_DiscussionColumns[] = {
    {"Computed_Key", "h_TextInput", "Computed_Key", 0, ""},
    {"Computed_UNID", "h_TextInput", "Computed_UNID", 0, ""},
    {"", "", "", 0, ""},
};

// Most items are the column name with h_ in front, but UserName maps to h_Name and AliasName to
// h_Alias, so the item name cannot be derived from the column name by rule. AliasNeeded and
// DisableWNEmail are typed as text, not as numbers.
const FormFieldTemplate g_MembersColumns[] = {
    {"UserName", "h_TextInput", "h_Name", 0, ""},
    {"SystemName", "h_TextInput", "h_SystemName", 0, ""},
    {"FirstName", "h_TextInput", "h_FirstName", 0, ""},
    {"LastName", "h_TextInput", "h_LastName", 0, ""},
    {"Password", "h_TextInput", "h_Password", 0, ""},
    {"EmailAddress", "h_TextInput", "h_EmailAddress", 0, ""},
    {"FromWhere", "h_TextInput", "h_FromWhere", 0, ""},
    {"PhoneNumber", "h_TextInput", "h_PhoneNumber", 0, ""},
    {"Description", "h_TextInput", "h_Description", 0, ""},
    {"AliasName", "h_TextInput", "h_Alias", 0, ""},
    {"AliasNeeded", "h_TextInput", "h_AliasNeeded", 0, ""},
    {"DisableWNEmail", "h_TextInput", "h_DisableWNEmail", 0, ""},
    {"Groups", "h_TextInput", "h_Groups", 0, ""},
    {"", "", "", 0, ""},
};

// The items drop the word Group from the column name: GroupMembers is read from h_Members. Three
// of the four items, h_Name, h_SystemName and h_Description, are shared with g_MembersColumns
// under other column names.
const FormFieldTemplate g_GroupsColumns[] = {
    {"GroupName", "h_TextInput", "h_Name", 0, ""},
    {"GroupSystemName", "h_TextInput", "h_SystemName", 0, ""},
    {"GroupDescription", "h_TextInput", "h_Description", 0, ""},
    {"GroupMembers", "h_TextInput", "h_Members", 0, ""},
    {"", "", "", 0, ""},
};

// The columns that begin with Can are numbers, while the name, level, user type and roles are
// text. Column and item names are equal and carry no prefix, unlike those of the member and group
// tables.
const FormFieldTemplate g_AclColumns[] = {
    {"EntryName", "h_TextInput", "EntryName", 0, ""},
    {"AccessLevel", "h_TextInput", "AccessLevel", 0, ""},
    {"UserType", "h_TextInput", "UserType", 0, ""},
    {"Roles", "h_TextInput", "Roles", 0, ""},
    {"CanCreateDocuments", "h_Number", "CanCreateDocuments", 0, ""},
    {"CanCreateOrvaneScript", "h_Number", "CanCreateOrvaneScript", 0, ""},
    {"CanCreatePersonalAgents", "h_Number", "CanCreatePersonalAgents", 0, ""},
    {"CanCreatePersonalFolders", "h_Number", "CanCreatePersonalFolders", 0, ""},
    {"CanCreateSharedFolders", "h_Number", "CanCreateSharedFolders", 0, ""},
    {"CanDeleteDocuments", "h_Number", "CanDeleteDocuments", 0, ""},
    {"CanReadPublicDocuments", "h_Number", "CanReadPublicDocuments", 0, ""},
    {"CanWritePublicDocuments", "h_Number", "CanWritePublicDocuments", 0, ""},
    {"", "", "", 0, ""},
};

// Defaults are texts whatever the field type, so the milestone flag starts as "0". An empty
// default is an empty text, not a missing entry. The item h_TaskStatus also appears in
// g_PageItemFields, there with an empty default, so the starting status depends on which table is
// applied.
const FormFieldTemplate g_TaskSubFormFields[] = {
    {"Status", "h_TextInput", "h_TaskStatus", 0, "h_Incomplete"},
    {"AssignedTo", "h_TextInput", "h_TaskAssignedTo", 0, ""},
    {"Category", "h_TextInput", "h_TaskCategory", 0, ""},
    {"StartDate", "h_DateControl", "h_TaskStartDate", 0, ""},
    {"DueDate", "h_DateControl", "h_TaskDueDate", 0, ""},
    {"IsMileStone", "h_TextInput", "h_IsMileStone", 0, "0"},
    {"TaskEditors", "h_TextInput", "h_TaskEditors", 0, "h_Both"},
    {"AssignedToDisplayName", "h_TextInput", "h_TaskAssignedToDisplayName", 0, ""},
    {"", "", "", 0, ""},
};

// The defaults describe a single event that is not all-day: Repeats is "0", while frequency and
// amount are already "1" and the duration is "60". The duration is a number field, yet its default
// is written as text like the others. h_IsInCalendar keeps its item name as column name and is
// also listed in g_PageItemFields.
const FormFieldTemplate g_CalendarSubFormFields[] = {
    {"CalendarDateTimeList", "h_DateControl", "h_DateTimeList", 0, ""},
    {"CalendarDuration", "h_Number", "h_CalendarDuration", 0, "60"},
    {"CalendarFormat", "h_TextInput", "h_CalendarFormat", 0, "h_All"},
    {"AllDayEvent", "h_TextInput", "h_AllDayEvent", 0, "0"},
    {"Repeats", "h_TextInput", "h_Repeats", 0, "0"},
    {"RepeatFrequency", "h_TextInput", "h_RepeatFrequency", 0, "1"},
    {"RepeatAmount", "h_TextInput", "h_RepeatAmount", 0, "1"},
    {"h_IsInCalendar", "h_TextInput", "h_IsInCalendar", 0, ""},
    {"", "", "", 0, ""},
};

// Display name and internal name are the item name in every row.
#define VZ_PAGE_ITEM(name, type, required, value)                                                  \
    { name, type, name, required, value }

// The macro writes the item name twice, so h_Position becomes {"h_Position", "h_Number",
// "h_Position", 0, "0"}. Because the name also fills DisplayName, it may have at most 31
// characters; a longer one does not compile. h_Name is the one required row in all the tables.
// "VzNULL" in the two attachment rows is a literal text and so differs from an empty default. New
// rows belong above the closing empty row, since readers stop there.
const FormFieldTemplate g_PageItemFields[] = {
    VZ_PAGE_ITEM("h_Type", "h_TextInput", 0, "0"),
    VZ_PAGE_ITEM("h_Name", "h_TextInput", 1, ""),
    VZ_PAGE_ITEM("h_SystemName", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_NameIsBanner", "h_TextInput", 0, "1"),
    VZ_PAGE_ITEM("h_IsPublished", "h_TextInput", 0, "1"),
    VZ_PAGE_ITEM("h_IsHidden", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_IsSystem", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_NotInSearch", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_Form", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_PageType", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("Form", "h_TextInput", 0, "h_PageUI"),
    VZ_PAGE_ITEM("h_TextAbstract", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_IsInToc", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_IsInCalendar", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_FolderUNID", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_Position", "h_Number", 0, "0"),
    VZ_PAGE_ITEM("h_PublishedVersionUNID", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_DraftVersionUNID", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_RevNum", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_LastTimePutAway", "h_DateControl", 0, ""),
    VZ_PAGE_ITEM("h_LastRefreshed", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_ModifiedDate", "h_DateControl", 0, ""),
    VZ_PAGE_ITEM("h_Originator", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_AlternateName", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_Authors", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_Readers", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_SetReadScene", "h_TextInput", 0, "h_StdPageRead"),
    VZ_PAGE_ITEM("h_SetEditScene", "h_TextInput", 0, "h_StdPageEdit"),
    VZ_PAGE_ITEM("h_PageCmd", "h_TextInput", 0, "h_Publish"),
    VZ_PAGE_ITEM("h_PageCmdStage", "h_TextInput", 0, "h_After"),
    VZ_PAGE_ITEM("h_SetErrorScene", "h_TextInput", 0, "h_MirrelErrorAnimation"),
    VZ_PAGE_ITEM("h_ReturnToPage", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("$UpdatedBy", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("$V2AttachmentOptions", "h_TextInput", 0, "0"),
    VZ_PAGE_ITEM("h_OriginatorDisplayName", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_SetParentUnid", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_SetPublishAction", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_SetEditNextScene", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_EditAction", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_EditSceneTrail", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_SetImageSync", "h_TextInput", 0, "0"),
    VZ_PAGE_ITEM("h_TaskStatus", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_PageText", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_CurrentBgColor", "h_TextInput", 0, "#e6e6e6"),
    VZ_PAGE_ITEM("h_CurrentPosition", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_CurrentSkinName", "h_TextInput", 0, "h_DefaultSkin"),
    VZ_PAGE_ITEM("h_CurrentSkinType", "h_TextInput", 0, "h_Edit"),
    VZ_PAGE_ITEM("h_HeadlineCount", "h_Number", 0, "0"),
    VZ_PAGE_ITEM("h_HeadlineText", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_HTMLImport", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_HTMLImportFiles", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_HTMLImportOriginalFile", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_HTMLImportStyleSheet", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_HTMLImportUnqNum", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_ImageCount", "h_Number", 0, "0"),
    VZ_PAGE_ITEM("h_ImageURL", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_NewImageCount", "h_Number", 0, "0"),
    VZ_PAGE_ITEM("h_LinkTitle", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_LinkURL", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_AttachmentLengthsAlt", "h_TextInput", 0, "VzNULL"),
    VZ_PAGE_ITEM("h_AttachmentNamesAlt", "h_TextInput", 0, "VzNULL"),
    VZ_PAGE_ITEM("h_AttachmentOldNames", "h_TextInput", 0, ""),
    VZ_PAGE_ITEM("h_AttachmentTimes", "h_TextInput", 0, ""),
    {"", "", "", 0, ""},
};

#undef VZ_PAGE_ITEM

// Counts by walking the table, so the cost grows with its length, and a caller that loops should
// keep the result. g_ItemLevelAccessColumns gives 2: rows 0 and 1 have names and row 2 ends the
// walk. A table without an empty last row would be read past its end.
int FormFieldTemplateCount(const FormFieldTemplate* table) {
    int count = 0;
    // The null test comes first, so a null table gives 0 and is not indexed. Just the first
    // character of the display name decides; the other fields of the last row are not looked at.
    while (table != nullptr && table[count].DisplayName[0] != '\0') {
        ++count;
    }
    return count;
}

// Forms: the kind from the display name, the built-in columns, the place's
// field definitions and the default-value lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormFieldTemplate.h"
#include "StoreFixture.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"

namespace {

// Checks how a form object turns its display name, its parent folder and the field definitions in
// a place into a list of columns. The constructor settles the kind, the flags and the
// default-value arrays; BuildFieldCollection then fills m_fieldList, and the look-ups work on that
// list. Tests that need no definitions pass an unopened QzDatabase, while FormDefinitionsTest
// builds a small place and searches it. Template columns come first, 29 for an ordinary form, so
// tests of definitions read from index 29. The strings DisplayNames returns are copies and can be
// compared after a rebuild.
std::vector<std::string> DisplayNames(const CObArray& fields, int from = 0) {
    std::vector<std::string> names;
    for (int i = from; i < fields.GetSize(); ++i) {
        names.emplace_back(static_cast<const CVzField*>(fields[i])->GetDisplayName());
    }
    return names;
}

// The cast is unchecked, so the array must hold CVzField objects and i must lie within its size.
const CVzField* FieldAt(const CObArray& fields, int i) {
    return static_cast<const CVzField*>(fields[i]);
}

// The name is compared exactly: "Page" gives VZ_FORM_PAGE, but "page" and "PAGE" fall through to
// VZ_FORM_CUSTOM, as does an unknown name such as "Meeting Minutes".
TEST(FormKindTest, DisplayNameGivesKindAndFlags) {
    struct Case {
        const char* name;
        VzFormType type;
        int imported, allPages, members, groups, acl, readOnly;
    };
    // Two points are easy to misread: "Multiple Imported Page" has its own kind yet leaves the
    // imported flag at 0, and the read-only result is 1 just for $ZQ_DBACL, Groups, Members and
    // All.
    const Case cases[] = {
        {"Page", VZ_FORM_PAGE, 0, 0, 0, 0, 0, 0},
        {"page", VZ_FORM_CUSTOM, 0, 0, 0, 0, 0, 0},
        {"PAGE", VZ_FORM_CUSTOM, 0, 0, 0, 0, 0, 0},
        {"Link Page", VZ_FORM_LINK_PAGE, 0, 0, 0, 0, 0, 0},
        {"Task Page", VZ_FORM_TASK_PAGE, 0, 0, 0, 0, 0, 0},
        {"Calendar Page", VZ_FORM_CALENDAR_PAGE, 0, 0, 0, 0, 0, 0},
        {"Microsoft Word Page", VZ_FORM_WORD_PAGE, 1, 0, 0, 0, 0, 0},
        {"Microsoft PowerPoint Page", VZ_FORM_POWERPOINT_PAGE, 1, 0, 0, 0, 0, 0},
        {"Microsoft Excel Page", VZ_FORM_EXCEL_PAGE, 1, 0, 0, 0, 0, 0},
        {"Imported Page", VZ_FORM_IMPORTED_PAGE, 1, 0, 0, 0, 0, 0},
        {"Multiple Imported Page", VZ_FORM_MULTIPLE_IMPORTED_PAGE, 0, 0, 0, 0, 0, 0},
        {"$ZQ_DBACL", VZ_FORM_DB_ACL, 0, 0, 0, 0, 1, 1},
        {"Groups", VZ_FORM_GROUPS, 0, 0, 0, 1, 0, 1},
        {"Members", VZ_FORM_MEMBERS, 0, 0, 1, 0, 0, 1},
        {"All", VZ_FORM_ALL, 0, 1, 0, 0, 0, 1},
        {"Meeting Minutes", VZ_FORM_CUSTOM, 0, 0, 0, 0, 0, 0},
    };
    // Never opened: the constructor needs no search to settle the kind, the flags and the
    // defaults.
    QzDatabase none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVzForm form(none, c.name, "h_X", "place");
        EXPECT_EQ(form.FormType, c.type);
        EXPECT_EQ(form.ImportedFormFlag, c.imported);
        EXPECT_EQ(form.AllPagesFlag, c.allPages);
        EXPECT_EQ(form.MembersFormFlag, c.members);
        EXPECT_EQ(form.GroupsFormFlag, c.groups);
        EXPECT_EQ(form.ACLFormFlag, c.acl);
        EXPECT_EQ(form.IsReadOnlyForm(), c.readOnly);
        // The field count stays 0 until BuildFieldCollection runs, although the constructor has
        // already filled the default arrays checked below.
        EXPECT_EQ(form.GetTotalFields(), 0u);
        EXPECT_EQ(form.ParentFolder, nullptr);
        // Every form carries the page items with their defaults.
        EXPECT_EQ(form.SysFieldCount, 63);
        EXPECT_EQ(form.SysFieldArray.GetSize(), 63);
        EXPECT_EQ(form.TaskFieldArray.GetSize(), c.type == VZ_FORM_TASK_PAGE ? 8 : 0);
        EXPECT_EQ(form.CalendarFieldArray.GetSize(), c.type == VZ_FORM_CALENDAR_PAGE ? 8 : 0);
    }
}

// These names leave the kind at VZ_FORM_CUSTOM, so code that has to tell them apart must look at
// the flags and not at FormType.
TEST(FormKindTest, VersionEightNamesSetTheirFlagsOnly) {
    QzDatabase none;
    const char* names[] = {"Blog Entry", "Wiki Page", "Image", "BlogComment"};
    for (int i = 0; i < 4; ++i) {
        CVzForm form(none, names[i], "h_X", "place");
        EXPECT_EQ(form.FormType, VZ_FORM_CUSTOM);
        // The order must match names, because the loop below pairs the two by index: for "Wiki
        // Page" (i = 1) the expected flags are 0, 1, 0, 0.
        const int flags[] = {form.BlogEntryFlag, form.WikiPageFlag, form.ImageFlag,
                             form.BlogCommentFlag};
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(flags[j], i == j ? 1 : 0) << names[i] << " flag " << j;
        }
    }
}

// Column counts in later tests are sums of these sizes, so a row added to a table moves the counts
// and the fixed indexes there as well.
TEST(FormTemplatesTest, TablesHoldTheirRowsAsStored) {
    EXPECT_EQ(FormFieldTemplateCount(g_PageSystemColumns), 25);
    EXPECT_EQ(FormFieldTemplateCount(g_ItemLevelAccessColumns), 2);
    EXPECT_EQ(FormFieldTemplateCount(g_InternalColumns), 2);
    EXPECT_EQ(FormFieldTemplateCount(g_AllFormColumns), 2);
    EXPECT_EQ(FormFieldTemplateCount(g_DiscussionColumns), 2);
    EXPECT_EQ(FormFieldTemplateCount(g_MembersColumns), 13);
    EXPECT_EQ(FormFieldTemplateCount(g_GroupsColumns), 4);
    EXPECT_EQ(FormFieldTemplateCount(g_AclColumns), 12);
    EXPECT_EQ(FormFieldTemplateCount(g_TaskSubFormFields), 8);
    EXPECT_EQ(FormFieldTemplateCount(g_CalendarSubFormFields), 8);
    EXPECT_EQ(FormFieldTemplateCount(g_PageItemFields), 63);

    // The file-name formula keeps its two backslashes.
    EXPECT_STREQ(g_PageSystemColumns[10].InternalName,
                 "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)");
    // Index 24 is the last of the 25 rows, so this also pins the end of the table.
    EXPECT_STREQ(g_PageSystemColumns[24].DisplayName, "h_ModifiedDate");
    EXPECT_STREQ(g_AclColumns[4].FieldType, "h_Number");
    EXPECT_STREQ(g_AclColumns[3].FieldType, "h_TextInput");

    // Page items: display name equals internal name; the rows that are not
    // plain empty texts are exactly these.
    struct Special {
        const char* name;
        const char* type;
        const char* value;
        int required;
    };
    const Special specials[] = {
        {"h_Type", "h_TextInput", "0", 0},
        {"h_Name", "h_TextInput", "", 1},
        {"h_NameIsBanner", "h_TextInput", "1", 0},
        {"h_IsPublished", "h_TextInput", "1", 0},
        {"Form", "h_TextInput", "h_PageUI", 0},
        {"h_Position", "h_Number", "0", 0},
        {"h_LastTimePutAway", "h_DateControl", "", 0},
        {"h_ModifiedDate", "h_DateControl", "", 0},
        {"h_SetReadScene", "h_TextInput", "h_StdPageRead", 0},
        {"h_SetEditScene", "h_TextInput", "h_StdPageEdit", 0},
        {"h_PageCmd", "h_TextInput", "h_Publish", 0},
        {"h_PageCmdStage", "h_TextInput", "h_After", 0},
        {"h_SetErrorScene", "h_TextInput", "h_MirrelErrorAnimation", 0},
        {"$V2AttachmentOptions", "h_TextInput", "0", 0},
        {"h_SetImageSync", "h_TextInput", "0", 0},
        {"h_CurrentBgColor", "h_TextInput", "#e6e6e6", 0},
        {"h_CurrentSkinName", "h_TextInput", "h_DefaultSkin", 0},
        {"h_CurrentSkinType", "h_TextInput", "h_Edit", 0},
        {"h_HeadlineCount", "h_Number", "0", 0},
        {"h_ImageCount", "h_Number", "0", 0},
        {"h_NewImageCount", "h_Number", "0", 0},
        {"h_AttachmentLengthsAlt", "h_TextInput", "VzNULL", 0},
        {"h_AttachmentNamesAlt", "h_TextInput", "VzNULL", 0},
    };
    int specialRows = 0;
    for (int i = 0; i < 63; ++i) {
        const FormFieldTemplate& row = g_PageItemFields[i];
        SCOPED_TRACE(row.InternalName);
        EXPECT_STREQ(row.DisplayName, row.InternalName);
        // Stays null for a row that specials does not name; such a row must be an optional
        // h_TextInput with an empty default.
        const Special* special = nullptr;
        for (const Special& s : specials) {
            // s.name is a bare pointer, so it is wrapped in std::string to have the text compared
            // and not an address.
            if (std::string(s.name) == row.InternalName) {
                special = &s;
            }
        }
        if (special != nullptr) {
            ++specialRows;
            EXPECT_STREQ(row.FieldType, special->type);
            EXPECT_STREQ(row.DefaultValue, special->value);
            EXPECT_EQ(row.Required, special->required);
        } else {
            EXPECT_STREQ(row.FieldType, "h_TextInput");
            EXPECT_STREQ(row.DefaultValue, "");
            EXPECT_EQ(row.Required, 0);
        }
    }
    // Matches the 23 entries of specials, so an entry whose row has gone from the table fails here
    // instead of being skipped in silence.
    EXPECT_EQ(specialRows, 23);
    EXPECT_STREQ(g_PageItemFields[0].InternalName, "h_Type");
    EXPECT_STREQ(g_PageItemFields[62].InternalName, "h_AttachmentTimes");
}

// Column lists of forms that need no field definitions.
TEST(FormColumnsTest, BuiltInColumnsByFlagsAndFolder) {
    QzDatabase none; // no field definitions to search: template columns only
    CVzSession session(VZ_TESSALY, "", "", "");
    // The folders are declared outside the loop because a form holds just a pointer to its parent,
    // which must stay valid through BuildFieldCollection.
    CVzFolder discussion(&session, none, "Discussion", "h_Discussion", none,
                         VZ_FOLDER_RESPONSE_LIST);
    CVzFolder documents(&session, none, "Documents", "h_1", none, VZ_FOLDER_STANDARD_LIST);
    struct Case {
        const char* name;
        IVzFolder* folder;
        int count;
        const char* last;
        int classificationOfLast;
    };
    // The counts add up from the table sizes: 25 + 2 + 2 = 29 for Custom, two more for All and for
    // the discussion folder, 25 + 2 + 4 = 31 for Groups, 25 + 2 + 13 = 40 for Members, and the 12
    // access-control rows by themselves. The documents folder adds nothing, so having a parent is
    // not enough to get the two discussion columns.
    const Case cases[] = {
        {"Members", nullptr, 40, "Groups", 5},
        {"Groups", nullptr, 31, "GroupMembers", 5},
        {"$ZQ_DBACL", nullptr, 12, "CanWritePublicDocuments", 5},
        {"All", nullptr, 31, "Body", 4},
        {"Custom", nullptr, 29, "$RTF_To_Attachment", 4},
        {"Custom", &documents, 29, "$RTF_To_Attachment", 4},
        {"Custom", &discussion, 31, "Computed_UNID", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.folder != nullptr ? " in a folder" : ""));
        CVzForm form(none, c.name, "h_X", "place");
        form.ParentFolder = c.folder;
        EXPECT_EQ(form.BuildFieldCollection(), 1);
        // The counter and the list are checked separately, and with ASSERT, since a short list
        // would make the FieldAt calls below read past its end.
        ASSERT_EQ(form.GetTotalFields(), static_cast<unsigned>(c.count));
        ASSERT_EQ(form.m_fieldList.GetSize(), c.count);
        const CVzField* last = FieldAt(form.m_fieldList, c.count - 1);
        EXPECT_STREQ(last->GetDisplayName(), c.last);
        EXPECT_EQ(last->FieldClassification, c.classificationOfLast);
        // Twelve columns identify $ZQ_DBACL here, whose list holds its own rows and not the system
        // columns that open the others.
        if (c.count != 12) {
            EXPECT_STREQ(FieldAt(form.m_fieldList, 0)->GetDisplayName(), "$CREATION_DATE");
            EXPECT_STREQ(FieldAt(form.m_fieldList, 0)->GetInternalName(), "@Created");
            EXPECT_EQ(FieldAt(form.m_fieldList, 0)->VzFieldType, VZ_FIELD_DOCCREATED);
            // Index 26 is the second column after the 25 system rows, ahead of the rows that
            // differ between the forms.
            EXPECT_STREQ(FieldAt(form.m_fieldList, 26)->GetDisplayName(), "$Authors");
        }
    }
}

// A rebuild replaces the list and does not append to it: 40 columns stay 40, in the same order.
// Pointers handed out by GetField before the rebuild must stay readable, so a form may not delete
// its old fields when it builds again.
TEST(FormColumnsTest, RebuildGivesTheSameListAndKeepsEarlierFieldsAlive) {
    QzDatabase none;
    CVzForm form(none, "Members", "h_Members", "place");
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    const std::vector<std::string> first = DisplayNames(form.m_fieldList);
    CVzField* held = nullptr;
    ASSERT_EQ(form.GetField("UserName", held), 1);
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    EXPECT_EQ(DisplayNames(form.m_fieldList), first);
    EXPECT_EQ(form.GetTotalFields(), 40u);
    // A pointer from the earlier build still reads (AddressSanitizer checks it).
    EXPECT_STREQ(held->GetInternalName(), "h_Name");
}

// The look-up goes by the field count and not by the array size: a field with the right name is in
// the list, but the count is 0, so nothing is found.
TEST(FormColumnsTest, LookUpByInternalNameNeedsABuild) {
    QzDatabase none;
    CVzForm form(none, "Custom", "h_X", "place");
    form.m_fieldList.Add(new CVzField()); // held, but the count is still 0
    static_cast<CVzField*>(form.m_fieldList[0])->SetInternalName("@Created");
    // Gives field a non-null start, so the nullptr check below proves that the failed look-up
    // cleared it.
    CVzField sentinel;
    CVzField* field = &sentinel;
    EXPECT_EQ(form.GetFieldByInternalName("@Created", field), 0);
    EXPECT_EQ(field, nullptr);
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    EXPECT_EQ(form.GetFieldByInternalName("@Created", field), 1);
    ASSERT_NE(field, nullptr);
    // The display name shows that the hit is the built column, since the field added by hand was
    // given none.
    EXPECT_STREQ(field->GetDisplayName(), "$CREATION_DATE");
    EXPECT_EQ(form.GetFieldByInternalName("@created", field), 0);
}

// The checks go by index, so the order of the default lists matters as well as their content:
// entry 10 of the page items must be Form, and entry 1 must be a required one.
TEST(FormColumnsTest, DefaultListsCarryTheirValues) {
    QzDatabase none;
    CVzForm task(none, "Task Page", "h_TaskPage", "place");
    ASSERT_EQ(task.TaskFieldArray.GetSize(), 8);
    EXPECT_STREQ(FieldAt(task.TaskFieldArray, 0)->GetInternalName(), "h_TaskStatus");
    EXPECT_STREQ(FieldAt(task.TaskFieldArray, 0)->GetFieldValue(), "h_Incomplete");
    EXPECT_STREQ(FieldAt(task.TaskFieldArray, 6)->GetFieldValue(), "h_Both");
    CVzForm calendar(none, "Calendar Page", "h_CalendarPage", "place");
    ASSERT_EQ(calendar.CalendarFieldArray.GetSize(), 8);
    EXPECT_STREQ(FieldAt(calendar.CalendarFieldArray, 1)->GetFieldValue(), "60");
    EXPECT_EQ(FieldAt(calendar.CalendarFieldArray, 1)->VzFieldType, VZ_FIELD_NUMBER);
    EXPECT_STREQ(FieldAt(task.SysFieldArray, 10)->GetInternalName(), "Form");
    EXPECT_STREQ(FieldAt(task.SysFieldArray, 10)->GetFieldValue(), "h_PageUI");
    EXPECT_EQ(FieldAt(task.SysFieldArray, 1)->RequiredFlag, 1);
}

// The using declarations take over the constructors and make IsReadOnlyField public, so a test can
// ask about single names without building columns.
class ReadOnlyFieldProbe : public CVzForm {
public:
    using CVzForm::CVzForm;
    using CVzForm::IsReadOnlyField;
};

TEST(FormColumnsTest, ReadOnlyFieldsAreTheThirteenNames) {
    QzDatabase none;
    ReadOnlyFieldProbe form(none, "Page", "h_Page", "place");
    const char* readOnly[] = {
        "UNID",           "$REF",        "PageType",        "DocType",
        "$ZQ_DBFileName", "$ZQ_DBTitle", "$ZQ_DBReplicaID", "$ZQ_CorvaleServer",
        "NoteID",         "$Form",       "$CREATION_DATE",  "$Folder",
        "Computed_UNID"};
    for (const char* name : readOnly) {
        CString text(name);
        EXPECT_EQ(form.IsReadOnlyField(text), 1) << name;
    }
    // The misses probe the edges of an exact match: another case of a listed name, a name that
    // shares the prefix Computed_, a $ name outside the list, and the empty string.
    for (const char* name : {"unid", "h_Name", "Computed_Key", "$Modified", ""}) {
        CString text(name);
        EXPECT_EQ(form.IsReadOnlyField(text), 0) << name;
    }
}

// Field definitions written in a real place.
class FormDefinitionsTest : public StoreFixture {
protected:
    // Issue holds a field for each case of the builder: two controls that expand into several
    // columns, a static text, a field with an empty name, two marked notype and nosystem that must
    // be left out, attachments and rich text. The other forms would show up in a search that
    // reaches too far.
    void SetUp() override {
        StoreFixture::SetUp();
        Build(R"(place alpha
  version 7
form "Issue"
  field Title h_Subject required
  field Tasks h_TaskControl
  field Schedule h_CalendarControl
  field Notice h_Static static "<p>One issue per page.</p>"
  field "" h_TextInput system c_Unnamed
  field Owner h_NamePopup notype
  field Broken h_TextInput nosystem
  field Files h_Attachments
  field Notes h_RichText
form "Task Page"
  field Work h_TaskControl
form "Other"
  field Colour h_TextInput
)");
        m_db = OpenRaw("tessaly\\alpha\\main.qdb");
    }
    void TearDown() override {
        // Closed before the fixture's own teardown, in the reverse order of SetUp. One test closes
        // the database early, so Close can run here a second time on the same object.
        m_db.Close();
        StoreFixture::TearDown();
    }
    // The search for definitions goes by the system name, which the builder holds, so tests ask it
    // for the name by display name.
    CString SystemName(const char* form) {
        return m_builder.GetFormSystemName("main.qdb", form).c_str();
    }

    QzDatabase m_db;
};

// Definitions are listed in the order they were written. The nine fields of Issue become 21
// columns: Tasks and Schedule expand into eight each, named by field name, dot and part, four
// others and Title give one each, and Owner and Broken give none.
TEST_F(FormDefinitionsTest, DefinitionsFollowTheTemplateColumns) {
    CVzForm form(m_db, "Issue", SystemName("Issue"), "alpha");
    ASSERT_EQ(form.BuildFieldCollection(), 1) << static_cast<const char*>(form.GetErrorMessage());
    const std::vector<std::string> expected = {
        "Title",
        "Tasks.Status",
        "Tasks.AssignedTo",
        "Tasks.Category",
        "Tasks.StartDate",
        "Tasks.DueDate",
        "Tasks.IsMileStone",
        "Tasks.TaskEditors",
        "Tasks.AssignedToDisplayName",
        "Schedule.CalendarDateTimeList",
        "Schedule.CalendarDuration",
        "Schedule.CalendarFormat",
        "Schedule.AllDayEvent",
        "Schedule.Repeats",
        "Schedule.RepeatFrequency",
        "Schedule.RepeatAmount",
        "Schedule.h_IsInCalendar",
        "Notice",
        "c_Unnamed", // an empty name is listed under the system name
        "Files",
        "Notes"};
    EXPECT_EQ(DisplayNames(form.m_fieldList, 29), expected);
    EXPECT_EQ(form.GetTotalFields(), 29u + expected.size());
    // Holding a task control is separate from being a task page: the flag is 1 here while the
    // array of task defaults stays empty.
    EXPECT_EQ(form.TaskControlFlag, 1);
    EXPECT_EQ(form.CalendarControlFlag, 1);
    EXPECT_EQ(form.TaskFieldArray.GetSize(), 0); // only "Task Page" has task defaults

    CVzField* field = nullptr;
    ASSERT_EQ(form.GetField("Title", field), 1);
    EXPECT_EQ(field->RequiredFlag, 1);
    // The classification varies with the field: 1 for the text input Title, 2 for static and rich
    // text, 3 for attachments, and 4 for a column expanded from a control.
    EXPECT_EQ(field->FieldClassification, 1);
    ASSERT_EQ(form.GetField("Tasks.DueDate", field), 1);
    EXPECT_STREQ(field->GetInternalName(), "h_TaskDueDate");
    EXPECT_EQ(field->FieldClassification, 4);
    ASSERT_EQ(form.GetField("Notice", field), 1);
    EXPECT_EQ(field->FieldClassification, 2);
    ASSERT_EQ(form.GetField("Notes", field), 1);
    EXPECT_EQ(field->FieldClassification, 2);
    ASSERT_EQ(form.GetField("Files", field), 1);
    EXPECT_EQ(field->FieldClassification, 3);
    // A control is reachable just through its parts, so plain "Tasks" is not found; Owner and
    // Broken never entered the list.
    EXPECT_EQ(form.GetField("Tasks", field), 0);
    EXPECT_EQ(form.GetField("Owner", field), 0);
    EXPECT_EQ(form.GetField("Broken", field), 0);

    // A second build reads the same definitions again.
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    EXPECT_EQ(DisplayNames(form.m_fieldList, 29), expected);
}

// The two sets of eight have different sources: TaskFieldArray comes from the form's display name,
// and the columns from Work.Status on come from its h_TaskControl definition, giving 29 + 8 = 37.
TEST_F(FormDefinitionsTest, TaskPageGetsItsDefaultsAndItsControlColumns) {
    CVzForm form(m_db, "Task Page", SystemName("Task Page"), "alpha");
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    EXPECT_EQ(form.TaskFieldArray.GetSize(), 8);
    EXPECT_EQ(form.GetTotalFields(), 29u + 8u);
    EXPECT_STREQ(FieldAt(form.m_fieldList, 29)->GetDisplayName(), "Work.Status");
}

TEST_F(FormDefinitionsTest, InternalNameEntersTheSearchAsText) {
    // Unescaped, this name would turn the search into one that matches the
    // field definitions of every form.
    CVzForm form(m_db, "Other", "x\" | h_Type = \"h_Field", "alpha");
    // Taken as one text constant, the name matches no form, so the build succeeds with the 29
    // template columns alone.
    ASSERT_EQ(form.BuildFieldCollection(), 1);
    EXPECT_EQ(form.GetTotalFields(), 29u);
    // Under its real system name the form finds its one definition, Colour, which shows that the
    // search above did not come back empty for some other reason.
    CVzForm other(m_db, "Other", SystemName("Other"), "alpha");
    ASSERT_EQ(other.BuildFieldCollection(), 1);
    EXPECT_EQ(other.GetTotalFields(), 30u);
}

// A failed search does not fail the build, so a result of 1 from BuildFieldCollection does not
// prove that the definitions were read.
TEST_F(FormDefinitionsTest, FailedSearchLeavesTheTemplateColumnsAndTheSwitchOff) {
    CVzForm form(m_db, "Issue", SystemName("Issue"), "alpha");
    m_db.Close(); // every search now fails
    // The switch is global and is set to 1 first, so the 0 read below must come from the build.
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_EQ(form.BuildFieldCollection(), 1); // the builder turns the switch off first
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    EXPECT_EQ(form.GetTotalFields(), 29u); // the search failed without throwing
}

} // namespace

// Version-8 forms: folder-level columns by the registry option, the columns
// and defaults of the blog entry, wiki page, image and blog comment kinds,
// and the place's form collection with its pseudo-forms.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "VantryCorvaleForm.h"
#include "VantryFixture.h"
#include "VzField.h"

namespace {

const char* const kFormsPlace = R"(place forms8
  version 8
form Page
form "Blog Entry"
form "Wiki Page"
form Image
form "Blog entry"
form Report
  field Visitors h_Number
folder Events
)";

std::vector<std::string> Columns(const IVzForm& form) {
    std::vector<std::string> names;
    names.reserve(form.m_fieldList.GetSize());
    for (int i = 0; i < form.m_fieldList.GetSize(); ++i) {
        names.push_back(static_cast<const char*>(
            static_cast<CVzField*>(form.m_fieldList[i])->GetDisplayName()));
    }
    return names;
}

int CountLevelColumns(const IVzForm& form) {
    int count = 0;
    for (const std::string& name : Columns(form)) {
        count += name.rfind("Subfolder Level ", 0) == 0 ? 1 : 0;
    }
    return count;
}

class VantryFormTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kFormsPlace);
        OpenPlace("forms8");
    }
};

struct LevelCase {
    const char* name;
    const char* options; // null: no options file
    int levels;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderLevelOptionTest : public VantryFormTest,
                              public ::testing::WithParamInterface<LevelCase> {};

TEST_P(FolderLevelOptionTest, ColumnCountFollowsTheOption) {
    const LevelCase& c = GetParam();
    if (c.options != nullptr) {
        WriteOptions(c.options);
    }
    IVzForm* form = Form("Report");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    EXPECT_EQ(CountLevelColumns(*form), c.levels);
    if (c.levels > 0) {
        CVzField* last = nullptr;
        CString name;
        name.Format("Subfolder Level %d", c.levels);
        ASSERT_EQ(form->GetField(name, last), 1);
        EXPECT_STREQ(last->GetInternalName(), name);
        EXPECT_STREQ(last->GetFieldType(), "h_TextInput");
        EXPECT_EQ(last->FieldClassification, 4);
        EXPECT_EQ(last->RequiredFlag, 0);
        EXPECT_EQ(static_cast<CVzField*>(form->m_fieldList[form->m_fieldList.GetSize() - 1]), last);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FolderLevelOptionTest,
    ::testing::Values(LevelCase{"NoFileGivesTwo", nullptr, 2},
                      LevelCase{"NoValueGivesTwo", "Other = 7\n", 2},
                      LevelCase{"ZeroGivesNone", "FolderLevelColumnCount = 0\n", 0},
                      LevelCase{"FiveGivesFive", "FolderLevelColumnCount = 5\n", 5},
                      LevelCase{"TheBoundItselfIsTaken", "FolderLevelColumnCount = 100\n", 100},
                      LevelCase{"AboveTheBoundFallsBackToTwo", "FolderLevelColumnCount = 101\n", 2},
                      LevelCase{"HugeFallsBackToTwo", "FolderLevelColumnCount = 0xFFFFFFFF\n", 2},
                      LevelCase{"ShortTextIsNoCount", "FolderLevelColumnCount = ab\n", 2},
                      LevelCase{"FourByteTextIsNoCount", "FolderLevelColumnCount = abc\n", 2}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

struct SpecialCase {
    const char* form;
    std::vector<std::string> columns; // after the level columns
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const SpecialCase& c, std::ostream* out) {
    *out << c.form;
}

class SpecialColumnsTest : public VantryFormTest,
                           public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialColumnsTest, KindColumnsFollowTheLevelColumns) {
    const SpecialCase& c = GetParam();
    IVzForm* form = Form(c.form);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    const std::vector<std::string> all = Columns(*form);
    ASSERT_GE(all.size(), c.columns.size() + 2);
    const std::vector<std::string> tail(all.end() - static_cast<long>(c.columns.size()), all.end());
    EXPECT_EQ(tail, c.columns);
    const std::size_t levelAt = all.size() - c.columns.size() - 2;
    EXPECT_EQ(all[levelAt], "Subfolder Level 1");
    EXPECT_EQ(all[levelAt + 1], "Subfolder Level 2");
    // A rebuild gives the same list, not a second set.
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    EXPECT_EQ(Columns(*form), all);
    EXPECT_EQ(form->GetTotalFields(), all.size());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialColumnsTest,
    ::testing::Values(
        SpecialCase{"Blog Entry",
                    {"c_Location", "c_Form", "c_BlogText1", "c_BlogText2", "c_BlogTextMore1",
                     "c_BlogTextMore2", "c_BlogDate", "Computed_Key", "OriginatorDisplayName"}},
        SpecialCase{"Wiki Page",
                    {"c_Form", "c_IsCurrentRevision", "c_OriginalUNID", "c_PlaceBotError",
                     "c_RemoteAddr", "c_RSSLink", "c_EditComments"}},
        SpecialCase{"Image", {"c_Form"}},
        SpecialCase{"BlogComment",
                    {"c_Body", "c_EmailAddress", "c_Form", "c_HomePage", "c_OriginatorDisplayName",
                     "Title", "Computed_Key", "c_ParentUnid", "h_PageType", "h_PageText", "h_Form",
                     "REMOTE_ADDR", "h_IsHidden", "PageBody"}},
        SpecialCase{"Blog entry", {}}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) {
        std::string name = info.param.form;
        std::erase(name, ' ');
        return name == "Blogentry" ? std::string("LowerCaseEntryIsOrdinary") : name;
    });

TEST_F(VantryFormTest, PseudoFormsStayVersionSevenButBlogCommentIsVersionEight) {
    const char* const pseudo[] = {"Members", "Groups", "$ZQ_DBACL", "All", "BlogComment"};
    for (int i = 0; i < 5; ++i) {
        auto* form = static_cast<IVzForm*>(m_place->FormArray[i]);
        EXPECT_STREQ(form->GetDisplayName(), pseudo[i]);
        const bool v8 = dynamic_cast<CVantryCorvaleForm*>(form) != nullptr;
        EXPECT_EQ(v8, i == 4) << pseudo[i];
        ASSERT_EQ(form->BuildFieldCollection(), 1);
        EXPECT_EQ(CountLevelColumns(*form), i == 4 ? 2 : 0) << pseudo[i];
    }
    EXPECT_STREQ(static_cast<IVzForm*>(m_place->FormArray[4])->GetInternalName(), "h_BlogComment");
    for (int i = 5; i < m_place->FormArray.GetSize(); ++i) {
        EXPECT_NE(dynamic_cast<CVantryCorvaleForm*>(static_cast<IVzForm*>(m_place->FormArray[i])),
                  nullptr);
    }
    // Display names: the five pseudo-forms, then the place's forms; system
    // names: the place's forms only, so index i there is i+5 here.
    CString display;
    CString system;
    ASSERT_EQ(m_place->GetFormDisplayName(5, display), 1);
    ASSERT_EQ(m_place->GetFormInternalName(0, system), 1);
    EXPECT_STREQ(display, "Page");
    EXPECT_EQ(m_place->GetFormCount(), m_place->FormArray.GetSize());
}

TEST_F(VantryFormTest, DefaultListsHoldTheValuesANewPageGets) {
    auto* comment = dynamic_cast<CVantryCorvaleForm*>(Form("BlogComment"));
    ASSERT_NE(comment, nullptr);
    ASSERT_EQ(comment->BlogCommentFieldArray.GetSize(), 14);
    EXPECT_EQ(comment->BlogEntryFieldArray.GetSize(), 0);
    auto value = [](CObArray& list, int index) {
        return std::string(static_cast<CVzField*>(list[index])->GetFieldValue());
    };
    EXPECT_EQ(value(comment->BlogCommentFieldArray, 9),
              "This is a comment document.  It is to be viewed from its parent blog entry.  "
              "Please do not edit or delete");
    EXPECT_EQ(value(comment->BlogCommentFieldArray, 13), value(comment->BlogCommentFieldArray, 9));
    EXPECT_EQ(value(comment->BlogCommentFieldArray, 10), "30DF3123AEFAF358052567080016723D");
    EXPECT_STREQ(static_cast<CVzField*>(comment->BlogCommentFieldArray[5])->GetInternalName(),
                 "h_Name");

    auto* wiki = dynamic_cast<CVantryCorvaleForm*>(Form("Wiki Page"));
    ASSERT_NE(wiki, nullptr);
    ASSERT_EQ(wiki->WikiPageFieldArray.GetSize(), 7);
    EXPECT_EQ(value(wiki->WikiPageFieldArray, 0), "Wiki");
    EXPECT_EQ(value(wiki->WikiPageFieldArray, 1), "1");
    auto* image = dynamic_cast<CVantryCorvaleForm*>(Form("Image"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->ImageFieldArray.GetSize(), 1);
    EXPECT_EQ(value(image->ImageFieldArray, 0), "Wikiimage");
    auto* entry = dynamic_cast<CVantryCorvaleForm*>(Form("Blog Entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->BlogEntryFieldArray.GetSize(), 9);
    EXPECT_EQ(value(entry->BlogEntryFieldArray, 1), "BlogEntry");
    auto* ordinary = dynamic_cast<CVantryCorvaleForm*>(Form("Blog entry"));
    ASSERT_NE(ordinary, nullptr);
    EXPECT_EQ(ordinary->BlogEntryFlag, 0);
    EXPECT_EQ(ordinary->BlogEntryFieldArray.GetSize(), 0);
}

TEST_F(VantryFormTest, NoFormDocumentsLeaveTheFivePseudoForms) {
    Build("place empty8\n  version 8\nfolder Events\n");
    CVantryCorvalePlace place(m_session.get(), "empty8\\main.qdb", kServer, "main.qdb", "tessaly");
    ASSERT_EQ(place.OpenDatabase(), 1) << static_cast<const char*>(place.GetErrorMessage());
    ASSERT_EQ(place.FormArray.GetSize(), 5);
    place.CloseDatabase();
}

} // namespace

namespace {

TEST_F(VantryFormTest, CreatedFormIsAVersionEightFormOverTheNewDocument) {
    CObArray fields;
    auto* visitors = new CVzField();
    visitors->SetDisplayName("Visitors");
    visitors->VzFieldType = VZ_FIELD_NUMBER;
    fields.Add(visitors);
    IVzForm* created = m_place->CreateForm("Tide Log", "Water levels", &fields);
    ASSERT_NE(created, nullptr) << static_cast<const char*>(m_place->GetErrorMessage());
    auto* form = dynamic_cast<CVantryCorvaleForm*>(created);
    ASSERT_NE(form, nullptr);
    EXPECT_STREQ(form->GetDisplayName(), "Tide Log");
    EXPECT_EQ(form->GetInternalName().GetLength(), 32);
    EXPECT_STREQ(form->GetParentName(), "forms8");
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    CVzField* column = nullptr;
    EXPECT_EQ(form->GetField("Visitors", column), 1);
    EXPECT_EQ(CountLevelColumns(*form), 2);
    // Not part of the collection.
    for (int i = 0; i < m_place->FormArray.GetSize(); ++i) {
        EXPECT_NE(m_place->FormArray[i], created);
    }
    delete created;
    delete visitors;
}

} // namespace

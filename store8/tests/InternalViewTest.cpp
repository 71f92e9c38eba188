// Internal views of a version-8 place: the selection over a folder and its
// whole tree, the page-kind rules of the index folders, and real views on
// the demo place.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QzDatabase.h"
#include "VantryFixture.h"

namespace {

// In-memory folders; the tree owns its sub-folders.
std::unique_ptr<CVantryCorvaleFolder> MakeFolder(const char* unid) {
    // The folder has no store behind it: the first argument is null and both databases are
    // default-made, so the term and selection tests run without a data file.
    QzDatabase none;
    auto folder = std::make_unique<CVantryCorvaleFolder>(nullptr, none, unid, CString("h_") + unid,
                                                         "", QzDatabase(), VZ_FOLDER_STANDARD_LIST);
    // The tree term is built from this field, so it is set to the exact id the expected texts
    // contain.
    folder->FolderUNID = unid;
    return folder;
}

void AddSub(IVzFolder& parent, std::unique_ptr<CVantryCorvaleFolder> sub) {
    // CObArray holds plain pointers and never deletes them, so release() passes ownership to the
    // parent folder. The sub-folder must not be freed elsewhere.
    parent.SubFolders.Add(sub.release());
}

// F with S1 (holding S11) and S2.
std::unique_ptr<CVantryCorvaleFolder> Tree() {
    auto f = MakeFolder("F");
    auto s1 = MakeFolder("S1");
    // S11 has to go in while s1 still owns its folder; after the move below, s1 is null.
    AddSub(*s1, MakeFolder("S11"));
    AddSub(*f, std::move(s1));
    AddSub(*f, MakeFolder("S2"));
    return f;
}

// Depth-first order: S11 follows its parent S1 and comes ahead of S2. Blanks count in the
// comparison, and only the first bar has two before it.
const char* const kTerm = "(h_FolderUNID = \"F\"  | h_FolderUNID = \"S1\" | h_FolderUNID = "
                          "\"S11\" | h_FolderUNID = \"S2\")";

TEST(FolderTermTest, TreeTermHasTwoBlanksBeforeTheFirstBar) {
    auto tree = Tree();
    EXPECT_STREQ(CVantryCorvaleFolder::GetFolderTreeTerm(tree->FolderUNID, tree->SubFolders),
                 kTerm);
    // A folder without sub-folders gives the bare comparison, with no parentheses and no bar.
    auto leaf = MakeFolder("G");
    EXPECT_STREQ(CVantryCorvaleFolder::GetFolderTreeTerm(leaf->FolderUNID, leaf->SubFolders),
                 "h_FolderUNID = \"G\"");
}

struct SelectionCase {
    const char* name;
    const char* form;
    const char* formId;
    const char* folderName;
    const char* folderUnid; // null: the tree F
    std::string selection;
};

class ViewSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ViewSelectionTest, FirstMatchingRuleGivesTheSelection) {
    const SelectionCase& c = GetParam();
    // Keeps the folder alive over the call below, which takes only a plain pointer.
    std::unique_ptr<CVantryCorvaleFolder> folder =
        c.folderUnid == nullptr ? Tree() : MakeFolder(c.folderUnid);
    EXPECT_STREQ(
        CVantryCorvalePlace::BuildViewSelection(c.form, c.formId, c.folderName, folder.get()),
        c.selection.c_str());
}

const std::string kSelect = "SELECT Form =\"h_PageUI\"";
// Starts with the bar itself, so it follows kSelect without a blank. Rows that leave it out expect
// a selection without the main-page condition.
const std::string kMain = "| @AllDescendants & h_Type = \"0\"";

// The index drops the folder term, while "Room Index" keeps it for "All". In both, the built-in
// kinds are matched by their c_Form value alone, with neither the main-page part nor a folder
// term. The same Blog Entry form in folder G goes by form id like an ordinary form. In the last
// row the id a"b\c becomes a\"b\\c, so a quote inside an id cannot end the string in the formula.
INSTANTIATE_TEST_SUITE_P(
    Rules, ViewSelectionTest,
    ::testing::Values(
        SelectionCase{"AllOverTheTree", "All", "h_All", "F", nullptr,
                      kSelect + kMain + " & " + kTerm},
        SelectionCase{"AllInTheIndex", "All", "h_All", "Index", "Index", kSelect + kMain},
        SelectionCase{"AllInTheRoomIndexKeepsItsTerm", "All", "h_All", "Room Index", "Room Index",
                      kSelect + kMain + " & h_FolderUNID = \"Room Index\""},
        SelectionCase{"FormOverTheTree", "Page", "P1", "F", nullptr,
                      kSelect + " & h_Form = \"P1\"" + kMain + " & " + kTerm},
        SelectionCase{"BlogEntryInAnOrdinaryFolderByForm", "Blog Entry", "B1", "G", "G",
                      kSelect + " & h_Form = \"B1\"" + kMain + " & h_FolderUNID = \"G\""},
        SelectionCase{"BlogEntryInTheIndexByKind", "Blog Entry", "B1", "Index", "Index",
                      kSelect + " & c_Form = \"BlogEntry\""},
        SelectionCase{"WikiInTheRoomIndexByKind", "Wiki Page", "W1", "Room Index", "Room Index",
                      kSelect + " & c_Form = \"Wiki\""},
        SelectionCase{"CommentInTheIndexByKind", "BlogComment", "h_BlogComment", "Index", "Index",
                      kSelect + " & c_Form = \"Comment\""},
        SelectionCase{"FormInTheIndex", "Page", "P1", "Index", "Index",
                      kSelect + " & h_Form = \"P1\"" + kMain},
        SelectionCase{"Members", "Members", "h_Members", "TessalyACL", "TessalyACL",
                      kSelect + " & h_Type = \"h_Member\""},
        SelectionCase{"Groups", "Groups", "h_Groups", "TessalyACL", "TessalyACL",
                      kSelect + " & h_Type = \"h_Group\""},
        SelectionCase{"AccessListSelectsEverything", "$ZQ_DBACL", "h_$ZQ_DBACL", "TessalyACL",
                      "TessalyACL", kSelect},
        SelectionCase{"FormIdStaysText", "Page", "a\"b\\c", "G", "G",
                      kSelect + " & h_Form = \"a\\\"b\\\\c\"" + kMain + " & h_FolderUNID = \"G\""}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// One term with a 32-character id takes 49 characters, so the 21 terms alone make 1029, past the
// 1023 checked below even before bars and the leading part are added.
TEST(ViewSelectionSizeTest, SeventeenAndMoreSubFoldersAreHeldWhole) {
    auto folder = MakeFolder("0123456789ABCDEF0123456789ABCDEF");
    for (int i = 0; i < 20; ++i) {
        CString unid;
        unid.Format("%032X", i);
        AddSub(*folder, MakeFolder(unid));
    }
    const CString selection =
        CVantryCorvalePlace::BuildViewSelection("All", "h_All", "F", folder.get());
    EXPECT_GT(selection.GetLength(), 1023);
    CString last;
    last.Format("h_FolderUNID = \"%032X\")", 19);
    // The text must end with the last sub-folder's complete term and the closing parenthesis,
    // which a cut anywhere would lose.
    EXPECT_EQ(selection.Right(last.GetLength()), last);
    int terms = 0;
    for (int at = selection.Find("h_FolderUNID"); at >= 0;
         at = selection.Find("h_FolderUNID", at + 1)) {
        ++terms;
    }
    // The folder's own term plus one for each of the 20 sub-folders.
    EXPECT_EQ(terms, 21);
}

class DemoViewTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    void TearDown() override {
        for (int i = 0; i < m_columns.GetSize(); ++i) {
            // The test owns the columns collected in m_columns while views are made; the array
            // itself would not free them.
            delete m_columns[i];
        }
        m_columns.RemoveAll();
        VantryFixture::TearDown();
    }

    // Makes the view and gives the labels of demo pages it shows.
    std::vector<std::string> View(const char* form, const char* folderName) {
        IVzFolder* folder = Folder(folderName);
        // An EXPECT, not an ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(folder, nullptr) << folderName;
        CString display = form;
        std::string id = m_builder.GetFormSystemName("main.qdb", form);
        // The pseudo-forms have no system name in the builder, so "All" becomes "h_All"; a form of
        // the place uses its real id.
        CString internal = id.empty() ? CString("h_") + form : CString(id.c_str());
        CString name = folderName;
        CString viewName;
        // Success is 0 here, unlike BuildFieldCollection and OpenDatabase, which return 1.
        EXPECT_EQ(m_place->CreateViewOnTable(display, internal, name, folder, m_columns, viewName),
                  0)
            << static_cast<const char*>(m_place->GetErrorMessage());
        QzDatabase raw = OpenRaw("demo8");
        const std::vector<std::string> unids = ViewUnids(raw, viewName);
        raw.Close();
        std::vector<std::string> labels;
        // The labels are tested in this fixed order, so the result does not depend on the order of
        // the view's entries. A page outside the list would go unnoticed.
        for (const char* label : {"about", "fest-plan", "fest-report", "summer-photo",
                                  "winter-photo", "garden-a", "blog1", "blog2", "wiki1", "talk"}) {
            if (std::find(unids.begin(), unids.end(), m_builder.GetPageUnid("main.qdb", label)) !=
                unids.end()) {
                labels.push_back(label);
            }
        }
        return labels;
    }

    CObArray m_columns;
};

TEST_F(DemoViewTest, AllOverTwoLevelsOfSubFoldersSelectsTheWholeTree) {
    // Of the ten labels, garden-a, wiki1 and talk are missing, as they lie outside the Events
    // tree.
    const std::vector<std::string> expected = {
        "about", "fest-plan", "fest-report", "summer-photo", "winter-photo", "blog1", "blog2"};
    EXPECT_EQ(View("All", "Events"), expected);
}

TEST_F(DemoViewTest, AllInTheIndexSelectsEveryPage) {
    const std::vector<std::string> labels = View("All", "Index");
    EXPECT_EQ(labels.size(), 10u);
}

TEST_F(DemoViewTest, BlogEntriesByKindInTheIndexAndByFormInAFolder) {
    const std::vector<std::string> blogs = {"blog1", "blog2"};
    // The index finds the entries by kind and Events finds them by form id within its tree; both
    // rules must lead to the same pages.
    EXPECT_EQ(View("Blog Entry", "Index"), blogs);
    EXPECT_EQ(View("Blog Entry", "Events"), blogs);
    // A view that matches nothing must still be created without error; View checks that before it
    // returns the empty list.
    EXPECT_EQ(View("Blog Entry", "Projects"), std::vector<std::string>{});
}

} // namespace

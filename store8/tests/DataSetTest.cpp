// The version-8 data set's base selection: pages by kind, a folder with its
// whole tree, and the rules that take precedence; run on the demo place.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "VantryCorvaleDataSet.h"
#include "VantryFixture.h"
#include "VzForm.h"

namespace {

// Checks the selection formulas the data set builds for pairs of form and folder, first as exact
// text and then by the pages they find. Selection sets the recursive flag and the kind on a fresh
// data set and returns its base selection; Select runs a formula on a separately opened database
// and names the hits by these labels. Results come back in the order of this list, so expected
// vectors must follow it, and a hit without a label here is dropped. The last tests go through
// Query instead and compare result counts.
const char* const kLabels[] = {"about",        "fest-plan",  "fest-report", "summer-photo",
                               "winter-photo", "garden-a",   "garden-b",    "blog1",
                               "blog1-c1",     "blog1-c2",   "blog2",       "wiki1",
                               "talk",         "talk-reply", "manual",      "todo"};

class VantryDataSetTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    std::string FormId(const char* form) { return m_builder.GetFormSystemName("main.qdb", form); }
    std::string Unid(unsigned index) { return m_builder.GetFolderUnid("main.qdb", index); }

    // The demo pages the selection finds in the place database.
    std::vector<std::string> Select(const CString& selection) {
        // A handle of its own, apart from the open place, so the formula is tested without the
        // data set's query code around it.
        QzDatabase raw = OpenRaw("demo8");
        QzSearchOptions options;
        QzDocumentArray found;
        EXPECT_EQ(raw.Search(QzFormula(selection), options, &found), 0u)
            << static_cast<const char*>(selection);
        std::vector<std::string> unids;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QzDocument document = found.Get(i);
            QzUniversalID unid;
            // The document has to be open before its id is read. One that fails to open is left
            // out of the result, and Close runs in both cases.
            if (document.Open(0) == 0 && document.GetUniversalID(&unid) == 0) {
                unids.push_back(unid.GetText());
            }
            document.Close();
        }
        raw.Close();
        std::vector<std::string> labels;
        // Going through the labels and not through the hits gives a fixed order, independent of
        // the order in which the search returns documents.
        for (const char* label : kLabels) {
            if (std::find(unids.begin(), unids.end(), m_builder.GetPageUnid("main.qdb", label)) !=
                unids.end()) {
                labels.push_back(label);
            }
        }
        return labels;
    }

    // The flag and the kind must be set before the selection is asked for, since the formula
    // depends on both. The text is returned as a CString and outlives the local data set.
    CString Selection(const char* form, const char* folder, int recursive, WORD kind = 0) {
        CVantryCorvaleDataSet dataSet(Form(form), Folder(folder));
        dataSet.SetRecursiveFlag(recursive);
        dataSet.DocumentKind = kind;
        return dataSet.GetBaseSelection();
    }
};

TEST_F(VantryDataSetTest, RecursiveSelectionCoversTheFolderTree) {
    // Events (0) holds Summer (1: Festival 2, Photos 4) and Winter (3: Photos 5).
    const std::string expected =
        "h_Type =\"0\" &     h_Form = \"" + FormId("Page") +
        "\" | @AllDescendants & (h_FolderUNID = \"" + Unid(0) + "\"  | h_FolderUNID = \"" +
        Unid(1) + "\" | h_FolderUNID = \"" + Unid(2) + "\" | h_FolderUNID = \"" + Unid(4) +
        "\" | h_FolderUNID = \"" + Unid(3) + "\" | h_FolderUNID = \"" + Unid(5) + "\")";
    const CString selection = Selection("Page", "Events", 1);
    EXPECT_STREQ(selection, expected.c_str());
    // about is found with and without the flag, fest-plan with it alone, so fest-plan comes in
    // through a folder below Events.
    EXPECT_EQ(Select(selection), (std::vector<std::string>{"about", "fest-plan"}));
    // Without the flag only the folder itself.
    EXPECT_EQ(Select(Selection("Page", "Events", 0)), std::vector<std::string>{"about"});
}

TEST_F(VantryDataSetTest, RecursiveOverALeafHasNoParentheses) {
    // Festival has nothing below it, so one id remains and both the parentheses and the extra
    // space of the tree form go away.
    const std::string expected = "h_Type =\"0\" &     h_Form = \"" + FormId("Page") +
                                 "\" | @AllDescendants & h_FolderUNID = \"" + Unid(2) + "\"";
    EXPECT_STREQ(Selection("Page", "Events\\Summer\\Festival", 1), expected.c_str());
}

TEST_F(VantryDataSetTest, KindsAndFixedRulesTakePrecedenceOverTheTree) {
    const std::string blog = FormId("Blog Entry");
    // Blog entries by their kind, of the folder (its tree with the flag).
    EXPECT_STREQ(Selection("Blog Entry", "Projects", 1),
                 ("(h_Type =\"0\" & h_Form = \"" + blog +
                  "\" & c_Form = \"BlogEntry\" & (h_FolderUNID = \"" + Unid(6) +
                  "\"  | h_FolderUNID = \"" + Unid(7) + "\" | h_FolderUNID = \"" + Unid(8) +
                  "\")| @AllDescendants )")
                     .c_str());
    // Without the flag the tree of folders 6, 7 and 8 shrinks to folder 6, and the parentheses
    // around the list go with it.
    EXPECT_STREQ(Selection("Blog Entry", "Projects", 0),
                 ("(h_Type =\"0\" & h_Form = \"" + blog +
                  "\" & c_Form = \"BlogEntry\" & h_FolderUNID = \"" + Unid(6) +
                  "\"| @AllDescendants )")
                     .c_str());
    // The Index folder adds no folder condition, so entries from the whole place qualify.
    EXPECT_STREQ(
        Selection("Blog Entry", "Index", 0),
        ("(h_Type =\"0\" & h_Form = \"" + blog + "\" & c_Form = \"BlogEntry\"| @AllDescendants )")
            .c_str());
    // Comments are chosen by c_Form alone: neither the folder nor the flag leaves a trace in the
    // text.
    EXPECT_STREQ(Selection("BlogComment", "Projects", 1),
                 "(h_Type =\"0\" & c_Form = \"Comment\" | @AllDescendants )");
    EXPECT_STREQ(
        Selection("Page", "Index", 1),
        ("(h_Type =\"0\" & h_Form = \"" + FormId("Page") + "\" | @AllDescendants )").c_str());
    // The flag is set, yet the text names folder 0 alone: the rule for the All form comes before
    // the tree.
    EXPECT_STREQ(Selection("All", "Events", 1),
                 ("(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\" & h_FolderUNID = \"" +
                  Unid(0) + "\")")
                     .c_str());
    EXPECT_STREQ(Selection("All", "Index", 1),
                 "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\")");
    // On this folder the base selection is empty with the flag and without it.
    EXPECT_STREQ(Selection("Members", "TessalyACL", 1), "");
    EXPECT_STREQ(Selection("Groups", "TessalyACL", 0), "");
}

// A folder's blog entries are those filed in it, with the comments below
// them; the index has every one. Comments are found by their kind (the
// fetch keeps those below the folder's entries).
TEST_F(VantryDataSetTest, BlogEntriesAreThoseOfTheFolder) {
    EXPECT_EQ(Select(Selection("Blog Entry", "Events", 0)),
              (std::vector<std::string>{"blog1", "blog1-c1", "blog1-c2", "blog2"}));
    // No blog entry is filed in Projects or below it, so the flag makes no difference. The
    // comments are found from the same folder further down because their selection has no folder
    // condition.
    EXPECT_EQ(Select(Selection("Blog Entry", "Projects", 0)), std::vector<std::string>{});
    EXPECT_EQ(Select(Selection("Blog Entry", "Projects", 1)), std::vector<std::string>{});
    EXPECT_EQ(Select(Selection("Blog Entry", "Index", 0)),
              (std::vector<std::string>{"blog1", "blog1-c1", "blog1-c2", "blog2"}));
    const std::vector<std::string> comments = Select(Selection("BlogComment", "Projects", 0));
    EXPECT_EQ(comments, (std::vector<std::string>{"blog1-c1", "blog1-c2"}));
}

TEST_F(VantryDataSetTest, WikiKindOnlyWithTheRecursiveFlag) {
    const std::string wiki = FormId("Wiki Page");
    // With the flag the c_Form test appears and the folder list stands outside the first
    // parentheses. Without it, as in the next check, there is no c_Form test and the single folder
    // id stands inside.
    EXPECT_STREQ(Selection("Wiki Page", "Projects", 1),
                 ("(h_Type =\"0\" & h_Form = \"" + wiki +
                  "\" & c_Form = \"Wiki\"| @AllDescendants ) & (h_FolderUNID = \"" + Unid(6) +
                  "\"  | h_FolderUNID = \"" + Unid(7) + "\" | h_FolderUNID = \"" + Unid(8) + "\")")
                     .c_str());
    EXPECT_STREQ(Selection("Wiki Page", "Projects", 0),
                 ("(h_Type =\"0\" & h_Form = \"" + wiki +
                  "\" | @AllDescendants & h_FolderUNID = \"" + Unid(6) + "\")")
                     .c_str());
    EXPECT_EQ(Select(Selection("Wiki Page", "Projects", 1)), std::vector<std::string>{"wiki1"});
}

TEST_F(VantryDataSetTest, ResponseKindsOnADiscussionFolderUseAnEmptyId) {
    // Kinds 4, 8 and 12 compare h_FolderUNID with an empty text, while kind 2 below keeps a folder
    // id in the same place.
    for (WORD kind : {4, 8, 12}) {
        EXPECT_STREQ(Selection("Page", "Discussion", 0, kind),
                     ("(h_Type =\"0\" & h_Form = \"" + FormId("Page") +
                      "\" | @AllDescendants & h_FolderUNID = \"\")")
                         .c_str())
            << kind;
    }
    EXPECT_STREQ(Selection("Page", "Discussion", 0, 2),
                 ("(h_Type =\"0\" & h_Form = \"" + FormId("Page") +
                  "\" | @AllDescendants & h_FolderUNID = \"54ABCBBAEEB9929805256708001671F3\")")
                     .c_str());
}

// The version-7 query runs every version-8 selection: by page kind, over a
// folder tree, and the selections both versions share.
TEST_F(VantryDataSetTest, QueryRunsTheVersion8Selections) {
    // The Members row belongs to a folder whose base selection is empty, yet its query has to
    // succeed and give two results.
    const struct {
        const char* form;
        const char* folder;
        int recursive;
        int count;
    } cases[] = {
        {"Page", "Events", 0, 1},       // about
        {"Page", "Events", 1, 2},       // about, fest-plan
        {"Blog Entry", "Events", 0, 4}, // blog1, blog2 and the comments below blog1
        {"BlogComment", "Events", 0, 2}, {"Wiki Page", "Projects", 1, 1},
        {"Page", "Projects", 1, 2}, // garden-a, garden-b
        {"Members", "TessalyACL", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " in " + c.folder + (c.recursive ? " (tree)" : ""));
        // A new data set for each row, so no flag or result is carried over. Query returns 1 on
        // success, unlike the writes, which return 0.
        CVantryCorvaleDataSet dataSet(Form(c.form), Folder(c.folder));
        dataSet.SetRecursiveFlag(c.recursive);
        ASSERT_EQ(dataSet.Query(0, ""), 1) << static_cast<const char*>(dataSet.GetErrorMessage());
        EXPECT_EQ(dataSet.GetResultCount(), c.count);
    }
}

// The filter is added to the version-8 selection, as to the version-7 one.
TEST_F(VantryDataSetTest, FilterNarrowsATreeSelection) {
    CVantryCorvaleDataSet dataSet(Form("Page"), Folder("Events"));
    dataSet.SetRecursiveFlag(1);
    // The tree selection alone gives two pages, about and fest-plan, and the filter brings that to
    // one. The last check runs the filter by itself, which shows that the remaining page is
    // fest-plan.
    dataSet.FilterFormula = "h_Name = \"Festival plan\"";
    ASSERT_EQ(dataSet.Query(0, ""), 1) << static_cast<const char*>(dataSet.GetErrorMessage());
    EXPECT_EQ(dataSet.GetResultCount(), 1);
    EXPECT_EQ(Select(dataSet.FilterFormula), std::vector<std::string>{"fest-plan"});
}

} // namespace

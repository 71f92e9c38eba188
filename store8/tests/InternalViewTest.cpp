// Internal views of a version-8 place: the selection over a folder and its
// whole tree, the page-kind rules of the index folders, and real views on
// the demo place.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "InternalView.h"
#include "QzDatabase.h"
#include "VantryFixture.h"

namespace {

// In-memory folders; the tree owns its sub-folders.
std::unique_ptr<CVantryCorvaleFolder> MakeFolder(const char* unid) {
    // Default-constructed handles stand in for both database arguments, so the folder has no store
    // behind it. The selection tests need only its UNID, its type and its list of sub-folders.
    QzDatabase none;
    auto folder = std::make_unique<CVantryCorvaleFolder>(nullptr, none, unid, CString("h_") + unid,
                                                         "", QzDatabase(), VZ_FOLDER_STANDARD_LIST);
    // The tests pass this member to GetFolderTreeTerm, so it is set here directly and does not
    // depend on what the constructor does with its arguments.
    folder->FolderUNID = unid;
    return folder;
}

// release() leaves the raw pointer in the parent's list and empties the unique_ptr, so the folder
// is not deleted when this parameter goes out of scope.
void AddSub(IVzFolder& parent, std::unique_ptr<CVantryCorvaleFolder> sub) {
    parent.SubFolders.Add(sub.release());
}

// F with S1 (holding S11) and S2.
std::unique_ptr<CVantryCorvaleFolder> Tree() {
    auto f = MakeFolder("F");
    auto s1 = MakeFolder("S1");
    // S11 has to be added while s1 still holds its folder. After the std::move below s1 is null
    // and could not be dereferenced.
    AddSub(*s1, MakeFolder("S11"));
    AddSub(*f, std::move(s1));
    AddSub(*f, MakeFolder("S2"));
    return f;
}

// The order is depth first, with a folder before its sub-folders: F, S1, S11, then S2. The
// brackets belong to the tree form; a folder without sub-folders gives a bare comparison.
const char* const kTerm = "(h_FolderUNID = \"F\"  | h_FolderUNID = \"S1\" | h_FolderUNID = "
                          "\"S11\" | h_FolderUNID = \"S2\")";

// The texts are compared character by character, so the blanks count: two before the first bar,
// one before each later bar. A changed blank fails here and in the cases that contain kTerm.
TEST(FolderTermTest, TreeTermHasTwoBlanksBeforeTheFirstBar) {
    auto tree = Tree();
    EXPECT_STREQ(CVantryCorvaleFolder::GetFolderTreeTerm(tree->FolderUNID, tree->SubFolders),
                 kTerm);
    auto leaf = MakeFolder("G");
    EXPECT_STREQ(CVantryCorvaleFolder::GetFolderTreeTerm(leaf->FolderUNID, leaf->SubFolders),
                 "h_FolderUNID = \"G\"");
}

// One call of BuildViewSelection with the text it must return. The form name picks the rule, while
// formId is the value that ends up in the h_Form comparison.
struct SelectionCase {
    const char* name;
    const char* form;
    const char* formId;
    const char* folderName;
    const char* folderUnid; // null: the tree F
    // A std::string rather than a plain literal, because the expected texts are put together from
    // kSelect, kForm and kTerm.
    std::string selection;
    ::VzFolderType type = VZ_FOLDER_STANDARD_LIST;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. Failure messages then show the case name and not the bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << c.name;
}

class ViewSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// A view selects what the table's queries select, over the folder's whole
// tree: the data set's own rules, by page kind, form and folder.
TEST_P(ViewSelectionTest, TheQuerysSelectionOverTheTree) {
    const SelectionCase& c = GetParam();
    std::unique_ptr<CVantryCorvaleFolder> folder =
        c.folderUnid == nullptr ? Tree() : MakeFolder(c.folderUnid);
    // MakeFolder makes a standard list; the case's type replaces that before the selection is
    // built. VZ_FOLDER_RESPONSE_LIST is what adds the second half with the empty folder id.
    folder->VzFolderType = c.type;
    EXPECT_STREQ(
        CVantryCorvalePlace::BuildViewSelection(c.form, c.formId, c.folderName, folder.get()),
        c.selection.c_str());
}

const std::string kSelect = "SELECT ";
// The five blanks after the ampersand are part of the expected text. The index-folder cases spell
// out their own start with a single blank and cannot use this constant.
const std::string kForm = "h_Type =\"0\" &     h_Form = ";

// "All" on F names only F although F has sub-folders, while "Page" on the same tree gets kTerm.
// Index and Room Index drop the folder condition altogether. In the last case the form id a"b\c
// comes out as a\"b\\c, so a quote in an id cannot end the string in the formula.
INSTANTIATE_TEST_SUITE_P(
    Rules, ViewSelectionTest,
    ::testing::Values(
        SelectionCase{"AllInItsFolder", "All", "h_All", "F", nullptr,
                      kSelect + "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\" & "
                                "h_FolderUNID = \"F\")"},
        SelectionCase{"AllInTheIndex", "All", "h_All", "Index", "Index",
                      kSelect + "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\")"},
        SelectionCase{"AllInTheRoomIndex", "All", "h_All", "Room Index", "Room Index",
                      kSelect + "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\")"},
        SelectionCase{"FormOverTheTree", "Page", "P1", "F", nullptr,
                      kSelect + kForm + "\"P1\" | @AllDescendants & " + kTerm},
        SelectionCase{"BlogEntryInAnOrdinaryFolderByKindAndFolder", "Blog Entry", "B1", "G", "G",
                      kSelect + "(h_Type =\"0\" & h_Form = \"B1\" & c_Form = \"BlogEntry\" & "
                                "h_FolderUNID = \"G\"| @AllDescendants )"},
        SelectionCase{"BlogEntryOverTheTree", "Blog Entry", "B1", "F", nullptr,
                      kSelect + "(h_Type =\"0\" & h_Form = \"B1\" & c_Form = \"BlogEntry\" & " +
                          kTerm + "| @AllDescendants )"},
        SelectionCase{"BlogEntryInTheIndexByKind", "Blog Entry", "B1", "Index", "Index",
                      kSelect + "(h_Type =\"0\" & h_Form = \"B1\" & c_Form = \"BlogEntry\"| "
                                "@AllDescendants )"},
        SelectionCase{"WikiInTheRoomIndexByForm", "Wiki Page", "W1", "Room Index", "Room Index",
                      kSelect + "(h_Type =\"0\" & h_Form = \"W1\" | @AllDescendants )"},
        SelectionCase{"WikiOverTheTreeByKind", "Wiki Page", "W1", "F", nullptr,
                      kSelect +
                          "(h_Type =\"0\" & h_Form = \"W1\" & c_Form = \"Wiki\"| "
                          "@AllDescendants ) & " +
                          kTerm},
        // Comments are found by their kind; the fetch keeps those below the
        // folder's entries.
        SelectionCase{"CommentByKind", "BlogComment", "h_BlogComment", "G", "G",
                      kSelect + "(h_Type =\"0\" & c_Form = \"Comment\" | @AllDescendants )"},
        SelectionCase{"FormInTheIndex", "Page", "P1", "Index", "Index",
                      kSelect + "(h_Type =\"0\" & h_Form = \"P1\" | @AllDescendants )"},
        SelectionCase{"DiscussionAlsoTakesResponsesByTheEmptyId", "Page", "P1", "G", "G",
                      kSelect + "(" + kForm +
                          "\"P1\" | @AllDescendants & h_FolderUNID = \"G\") | (" + kForm +
                          "\"P1\" | @AllDescendants & h_FolderUNID = \"\")",
                      VZ_FOLDER_RESPONSE_LIST},
        SelectionCase{"Members", "Members", "h_Members", "TessalyACL", "TessalyACL",
                      "SELECT Form =\"h_PageUI\" & h_Type = \"h_Member\""},
        SelectionCase{"Groups", "Groups", "h_Groups", "TessalyACL", "TessalyACL",
                      "SELECT Form =\"h_PageUI\" & h_Type = \"h_Group\""},
        SelectionCase{"AccessListSelectsEverything", "$ZQ_DBACL", "h_$ZQ_DBACL", "TessalyACL",
                      "TessalyACL", "SELECT Form =\"h_PageUI\""},
        SelectionCase{"FormIdStaysText", "Page", "a\"b\\c", "G", "G",
                      kSelect + kForm +
                          "\"a\\\"b\\\\c\" | @AllDescendants & h_FolderUNID = \"G\""}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(ViewSelectionSizeTest, SeventeenAndMoreSubFoldersAreHeldWhole) {
    // A UNID of 32 characters makes each comparison 49 characters long. The 21 comparisons come to
    // 1,029 characters before any bar or blank, which puts the text past 1,023.
    auto folder = MakeFolder("0123456789ABCDEF0123456789ABCDEF");
    for (int i = 0; i < 20; ++i) {
        CString unid;
        unid.Format("%032X", i);
        AddSub(*folder, MakeFolder(unid));
    }
    const CString selection =
        CVantryCorvalePlace::BuildViewSelection("Page", "P1", "F", folder.get());
    EXPECT_GT(selection.GetLength(), 1023);
    CString last;
    // The last sub-folder has number 19. With the closing bracket in the pattern, the check fails
    // if the text is cut anywhere, even by one character.
    last.Format("h_FolderUNID = \"%032X\")", 19);
    EXPECT_EQ(selection.Right(last.GetLength()), last);
    int terms = 0;
    // Each search starts one character after the last hit, so the loop moves on and ends when Find
    // gives -1. The expected 21 are the twenty sub-folders and the folder itself.
    for (int at = selection.Find("h_FolderUNID"); at >= 0;
         at = selection.Find("h_FolderUNID", at + 1)) {
        ++terms;
    }
    EXPECT_EQ(terms, 21);
}

class DemoViewTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    // The array holds plain pointers, and RemoveAll drops them without deleting the objects. The
    // columns are therefore deleted first, and the base class tears down last.
    void TearDown() override {
        for (int i = 0; i < m_columns.GetSize(); ++i) {
            delete m_columns[i];
        }
        m_columns.RemoveAll();
        VantryFixture::TearDown();
    }

    // Makes the view and gives the labels of demo pages it shows.
    std::vector<std::string> View(const char* form, const char* folderName) {
        IVzFolder* folder = Folder(folderName);
        // This must be an EXPECT: GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns a vector.
        EXPECT_NE(folder, nullptr) << folderName;
        CString display = form;
        std::string id = m_builder.GetFormSystemName("main.qdb", form);
        // A name without a form id falls back to "h_" plus the name. "All" then becomes "h_All",
        // the id that the selection cases use for it.
        CString internal = id.empty() ? CString("h_") + form : CString(id.c_str());
        CString name = folderName;
        CString viewName;
        EXPECT_EQ(m_place->CreateViewOnTable(display, internal, name, folder, m_columns, viewName),
                  0)
            << static_cast<const char*>(m_place->GetErrorMessage());
        // The view is read through a separate raw handle, so the check rests on what was stored
        // and not on the state of m_place.
        QzDatabase raw = OpenRaw("demo8");
        const std::vector<std::string> unids = ViewUnids(raw, viewName);
        raw.Close();
        std::vector<std::string> labels;
        // Labels come back in the order of this list, not in the view's order, so tests can
        // compare without sorting. A page in the view whose label is not listed here goes
        // unnoticed.
        for (const char* label : {"about", "fest-plan", "fest-report", "summer-photo",
                                  "winter-photo", "garden-a", "blog1", "blog2", "wiki1", "talk"}) {
            if (std::find(unids.begin(), unids.end(), m_builder.GetPageUnid("main.qdb", label)) !=
                unids.end()) {
                labels.push_back(label);
            }
        }
        return labels;
    }

    // Handed to CreateViewOnTable; no test here adds a column itself. TearDown deletes what it
    // holds.
    CObArray m_columns;
};

// The all-pages rule takes a folder's own pages, as its query does; a form's
// view covers two levels of sub-folders.
TEST_F(DemoViewTest, AllInItsFolderAndAFormOverTwoLevelsOfSubFolders) {
    EXPECT_EQ(View("All", "Events"), (std::vector<std::string>{"about", "blog1", "blog2"}));
    EXPECT_EQ(View("Page", "Events"), (std::vector<std::string>{"about", "fest-plan"}));
    EXPECT_EQ(View("Event Report", "Events"), (std::vector<std::string>{"fest-report"}));
}

TEST_F(DemoViewTest, AllInTheIndexSelectsEveryPage) {
    const std::vector<std::string> labels = View("All", "Index");
    // Ten is the length of the label list in View, so every listed page must be found. A label
    // added there changes this number too.
    EXPECT_EQ(labels.size(), 10u);
}

TEST_F(DemoViewTest, BlogEntriesByKindInTheIndexAndByFormInAFolder) {
    const std::vector<std::string> blogs = {"blog1", "blog2"};
    EXPECT_EQ(View("Blog Entry", "Index"), blogs);
    EXPECT_EQ(View("Blog Entry", "Events"), blogs);
    // The empty result shows that the folder condition holds: the same form finds both entries
    // through the index.
    EXPECT_EQ(View("Blog Entry", "Projects"), std::vector<std::string>{});
}

// A folder with twenty sub-folders: its view selection is far longer than
// 1,023 bytes and is written whole.
class WideFolderViewTest : public VantryFixture {
protected:
    static constexpr int kSubFolders = 20;

    void SetUp() override {
        VantryFixture::SetUp();
        std::string text = "place wide\n  version 8\nform \"Page\"\nfolder Hub\n  label hub\n";
        for (int i = 1; i <= kSubFolders; ++i) {
            // Each sub-folder names hub as its parent, so all twenty lie directly below it and the
            // tree is one level deep.
            text += "folder Sub" + std::to_string(i) + "\n  label sub" + std::to_string(i) +
                    "\n  parent hub\n";
        }
        text += "page top\n  form Page\n  folder hub\n  title \"On the hub\"\n";
        // The second page lies in the last sub-folder. A selection cut short would lose that
        // folder's comparison, and the page would be missing from the view.
        text += "page deep\n  form Page\n  folder sub" + std::to_string(kSubFolders) +
                "\n  title \"In the last sub-folder\"\n";
        Build(text);
        OpenPlace("wide");
    }

    void TearDown() override {
        for (int i = 0; i < m_columns.GetSize(); ++i) {
            delete m_columns[i];
        }
        m_columns.RemoveAll();
        VantryFixture::TearDown();
    }

    CObArray m_columns;
};

TEST_F(WideFolderViewTest, ViewOverManySubFoldersIsWrittenWhole) {
    IVzFolder* hub = Folder("Hub");
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->SubFolders.GetSize(), kSubFolders);
    CString form = "Page";
    CString internal = m_builder.GetFormSystemName("main.qdb", "Page").c_str();
    CString folderName = "Hub";
    // Guards the test's own premise: with a shorter selection the view below would prove nothing
    // about long texts.
    EXPECT_GT(CVantryCorvalePlace::BuildViewSelection(form, internal, folderName, hub).GetLength(),
              1023);
    CString viewName;
    ASSERT_EQ(m_place->CreateViewOnTable(form, internal, folderName, hub, m_columns, viewName), 0)
        << static_cast<const char*>(m_place->GetErrorMessage());
    QzDatabase raw = OpenRaw("wide");
    std::vector<std::string> unids = ViewUnids(raw, viewName);
    raw.Close();
    // Both lists are sorted because only the set of pages matters here, not the order in which the
    // view holds them.
    std::sort(unids.begin(), unids.end());
    std::vector<std::string> expected = {m_builder.GetPageUnid("main.qdb", "top"),
                                         m_builder.GetPageUnid("main.qdb", "deep")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unids, expected);
}

// Past the formula block's 65,535 bytes the view is refused with a text that
// says so, whether the text alone or the compiled block is too long.
TEST_F(WideFolderViewTest, SelectionPastTheFormulaLimitIsRefusedWithAText) {
    DWORD db = 0;
    // GetDBHandle reports success with 1, whereas CreateViewOnTable and WriteView report it with
    // 0.
    ASSERT_EQ(m_place->GetDBHandle(db), 1);
    // 70000 is over the limit as text. The given texts of 65535 and 65530 characters do not exceed
    // it themselves, so they cover the refusal that depends on the compiled block.
    for (int length : {70000, 65535, 65530}) {
        SCOPED_TRACE(length);
        CString selection = "h_Name = \"";
        // The loop stops one character short and the closing quote fills the gap, so the selection
        // has exactly the wanted length and is a complete string comparison.
        while (selection.GetLength() < length - 1) {
            selection += "x";
        }
        selection += "\"";
        CString viewName;
        EXPECT_EQ(
            CInternalView(*m_place).WriteView(db, "$VXHub_Page", selection, m_columns, viewName),
            -1);
        // The view object is a temporary, but its error text is kept by the place it was made
        // with, so it can still be read here.
        const std::string text = static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_NE(text.find("Unable to create internal view."), std::string::npos) << text;
        EXPECT_NE(text.find("longer than the formula limit of 65535 bytes"), std::string::npos)
            << text;
    }
}

} // namespace

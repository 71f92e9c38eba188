// Query over the demo place and small places of its own: the selection text
// of each case, the formula that ends up in FilterFormula, views, the
// access-control list, the adjust-time-zone option and the failures.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DataSetFixture.h"
#include "QzStatus.h"

namespace {

// Ids that the demo place has to keep: the folder "Documents" and the form "Meeting Minutes". The
// expected selection texts below contain them literally, so a demo place with other ids fails
// those cases.
constexpr const char* kDocumentsUnid = "11111111222222223333333344444444";
constexpr const char* kMinutesId = "7D2E0F5A1B3C4D5E6F708192A3B4C5D6";

// One query and the text it must produce. The filter is put into FilterFormula before the query,
// and the expected text is read from the same member afterwards.
struct SelectionCase {
    const char* name;
    const char* form;
    const char* folder;
    WORD documentKind;
    const char* filter;
    std::string expected; // FilterFormula after the query
    int results;          // -1: not checked
};

class QuerySelectionTest : public DataSetFixture,
                           public ::testing::WithParamInterface<SelectionCase> {};

// Form and folder choose the data set; kind and filter are set on it before Query composes the
// search. The comparison is exact, so even the missing space in "h_Type =" and the blank before a
// closing bracket count.
TEST_P(QuerySelectionTest, SearchesTheExactSelectionText) {
    const SelectionCase& c = GetParam();
    OpenDemo();
    CVzDataSet* dataSet = DataSet(c.form, c.folder);
    ASSERT_NE(dataSet, nullptr);
    // A copy taken before the query, since the folder object itself is what the last check
    // compares against.
    const CString folderUnidBefore = Folder(c.folder)->FolderUNID;
    dataSet->DocumentKind = c.documentKind;
    dataSet->FilterFormula = c.filter;

    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(Text(dataSet->FilterFormula), c.expected);
    if (c.results >= 0) {
        EXPECT_EQ(dataSet->GetResultCount(), c.results);
    }
    // Nothing has been fetched yet, so the position is still before the first result and the flag
    // depends only on whether there is one.
    EXPECT_EQ(dataSet->HasMoreItems(), dataSet->GetResultCount() > 0 ? 1 : 0);
    // The folder object is shared by every table of the place: never changed.
    EXPECT_EQ(Text(Folder(c.folder)->FolderUNID), Text(folderUnidBefore));
}

// The brackets close around both sides of the "|", so a filter appended with "&" restricts the
// whole selection and not only its last term. This constant has to stand above the table, which
// copies its value during start-up.
const std::string kMinutesInDocuments = std::string("(h_Type =\"0\" & h_Form = \"") + kMinutesId +
                                        "\" | @AllDescendants & h_FolderUNID = \"" +
                                        kDocumentsUnid + "\")";

const SelectionCase kSelectionCases[] = {
    {"AllInIndexHasNoFolderTerm", "All", "Index", 0, "",
     "(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\")", -1},
    {"AllInOtherFolder", "All", "Documents", 0, "",
     std::string("(h_Type =\"0\" | @AllDescendants & Form = \"h_PageUI\" & h_FolderUNID = \"") +
         kDocumentsUnid + "\")",
     -1},
    {"CustomFormWithFilter", "Meeting Minutes", "Documents", 0, "h_Name = \"Weekly meeting\"",
     kMinutesInDocuments + " & (h_Name = \"Weekly meeting\")", 1},
    // A filter of its own "|" cannot widen the folder's selection.
    {"FilterWithItsOwnOr", "Meeting Minutes", "Documents", 0, "h_Name = \"x\" | @True",
     kMinutesInDocuments + " & (h_Name = \"x\" | @True)", 4},
    {"CustomFormWithoutFilter", "Meeting Minutes", "Documents", 0, "", kMinutesInDocuments, -1},
    {"FormInIndex", "Page", "Index", 0, "",
     std::string("(h_Type =\"0\" & h_Form = \"") + "30DF3123AEFAF358052567080016723D" +
         "\" | @AllDescendants )",
     -1},
    {"MembersIgnoreTheFilter", "Members", "TessalyACL", 0, "h_Name = \"Ann Lee\"",
     "h_Type=\"h_Member\"", 3},
    {"Groups", "Groups", "TessalyACL", 0, "", "h_Type=\"h_Group\"", 3},
    // Responses are the threads of the folder's own pages, not every
    // response of the place.
    {"ResponsesAreTheThreadsOfTheFolder", "Page", "Discussion", 8, "",
     "((h_Type =\"0\" & h_Form = \"30DF3123AEFAF358052567080016723D\" | @AllDescendants & "
     "h_FolderUNID = \"54ABCBBAEEB9929805256708001671F3\") | @AllDescendants)",
     1},
    // The plan's two answers and the minutes that answer it.
    {"ResponsesOfAnOrdinaryFolder", "Page", "Documents", 4, "",
     std::string("((h_Type =\"0\" & h_Form = \"30DF3123AEFAF358052567080016723D\" | "
                 "@AllDescendants & h_FolderUNID = \"") +
         kDocumentsUnid + "\") | @AllDescendants)",
     3},
    {"MainTopicsInResponseListKeepTheFolder", "Page", "Discussion", 2, "",
     "(h_Type =\"0\" & h_Form = \"30DF3123AEFAF358052567080016723D\" | @AllDescendants & "
     "h_FolderUNID = \"54ABCBBAEEB9929805256708001671F3\")",
     -1},
};

// The case name becomes part of the test name. Google Test accepts only letters, digits and
// underscores there, and each name once per suite.
INSTANTIATE_TEST_SUITE_P(Cases, QuerySelectionTest, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetFixture, ResponseQueryLeavesLaterQueriesOfTheFolderAlone) {
    OpenDemo();
    CVzDataSet* responses = DataSet("Page", "Discussion");
    // The table above shows kind 8 searching with an empty folder id. If a response query got that
    // by emptying the shared folder object, the second query below would lose its folder term as
    // well.
    responses->DocumentKind = 12;
    ASSERT_EQ(responses->Query(0, ""), 1);
    CVzDataSet* topics = DataSet("Page", "Discussion");
    ASSERT_EQ(topics->Query(0, ""), 1);
    EXPECT_NE(
        Text(topics->FilterFormula).find("h_FolderUNID = \"54ABCBBAEEB9929805256708001671F3\""),
        std::string::npos);
}

// A fixture that is not there fails the test that needs it, with its name,
// instead of handing the test a null folder or an empty place.
TEST_F(DataSetFixture, MissingFixturesFailWithTheirName) {
    try {
        tvxtest::SourceText("client/fixtures/places/no-such.place");
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("client/fixtures/places/no-such.place"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Folder("Documents"), std::runtime_error); // no place open yet
    OpenDemo();
    EXPECT_NE(Folder("Documents"), nullptr);
    try {
        Form("No Such Form");
        ADD_FAILURE() << "a missing form was found";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No Such Form"), std::string::npos) << e.what();
    }
}

// A folder id with a quote cannot end the formula's string constant early.
TEST_F(DataSetFixture, FolderIdIsQuotedInsideTheFormula) {
    OpenDemo();
    CVzFolder* folder = Folder("Documents");
    // Changes only the object in memory. The query reads the id from there, so no database with
    // such a folder is needed.
    folder->FolderUNID = "X\" | @True | \"";
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    // Each quote of the id gets a backslash in the formula: X" becomes X\" and the text runs on to
    // the real closing quote.
    EXPECT_NE(Text(dataSet->FilterFormula).find("h_FolderUNID = \"X\\\" | @True | \\\"\""),
              std::string::npos);
    // Only the minutes filed in a folder of that id would match: none.
    EXPECT_EQ(dataSet->GetResultCount(), 0);
}

struct IndexFolderCase {
    const char* folderUnid;
    bool index;
};

class IndexFolderTest : public DataSetFixture,
                        public ::testing::WithParamInterface<IndexFolderCase> {};

// The comparison takes the whole id and respects case: "Room Index" is an index folder, "Room
// index" is an ordinary one and gets its folder term.
TEST_P(IndexFolderTest, OnlyTheExactIndexIdsAreTheIndexFolder) {
    OpenDemo();
    CVzFolder* documents = Folder("Documents");
    documents->FolderUNID = GetParam().folderUnid;
    CVzDataSet* dataSet = DataSet("All", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    // The selection for "All" names this item only in its folder term, so finding the name is
    // enough to know that the term is there.
    const bool hasFolderTerm =
        Text(dataSet->FilterFormula).find("h_FolderUNID") != std::string::npos;
    EXPECT_EQ(hasFolderTerm, !GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Ids, IndexFolderTest,
                         ::testing::Values(IndexFolderCase{"Index", true},
                                           IndexFolderCase{"Room Index", true},
                                           IndexFolderCase{"index", false},
                                           IndexFolderCase{"Room index", false}));

// A place with 101 pages and two views: all of them, and all but one.
std::string BulkPlace() {
    // The views read h_Name and the pages are given titles, p0 to p100. The second view leaves out
    // p100, which makes 101 and 100 entries.
    std::string text = "place bulk\n  version 7\nform Page\nfolder Bulk\n";
    // Two levels of quoting: the C++ text \\\" puts \" into the place text, where it stands for a
    // quote inside the quoted selection.
    text += "view All101\n  select \"SELECT h_Type = \\\"0\\\"\"\n  column h_Name ascending\n";
    text += "view All100\n  select \"SELECT h_Type = \\\"0\\\" & h_Name != \\\"p100\\\"\"\n"
            "  column h_Name ascending\n";
    for (int i = 0; i < 101; ++i) {
        text += "page p" + std::to_string(i) + "\n  form Page\n  folder Bulk\n  title p" +
                std::to_string(i) + "\n";
    }
    return text;
}

TEST_F(DataSetFixture, ViewCountsItsEntriesAndFetchesThemAll) {
    BuildAndOpen(BulkPlace(), "bulk");
    for (const auto& [view, count] : {std::pair{"All101", 101}, std::pair{"All100", 100}}) {
        CVzDataSet* dataSet = DataSet("Page", "Bulk");
        // Query and FetchNextItem both get 1 for a view, where the searches in this file pass 0 to
        // both.
        ASSERT_EQ(dataSet->Query(1, view), 1) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(dataSet->GetResultCount(), count) << view;
        FieldList fields;
        fields.Add("h_Name", "h_TextInput");
        int rows = 0;
        // Counts the rows actually delivered. The number announced by GetResultCount and the
        // number that can be fetched have to agree.
        while (dataSet->FetchNextItem(1, fields.Array()) == 1) {
            ++rows;
        }
        EXPECT_EQ(rows, count) << view;
    }
}

TEST_F(DataSetFixture, MissingViewFailsWithItsText) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    EXPECT_EQ(dataSet->Query(1, "NoSuchView"), 0);
    EXPECT_EQ(dataSet->GetResultCount(), 0);
    // Compared with the library's own text for this status, so the test does not depend on its
    // wording.
    EXPECT_EQ(Text(dataSet->GetErrorMessage()), QzStatusText(QZ_ERR_VIEW_NOT_FOUND));
}

// A search that fails with a returned status is a failure, not an empty result.
TEST_F(DataSetFixture, FilterThatDoesNotCompileFailsTheQuery) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    // The open bracket is appended to the selection, so the combined formula does not compile.
    dataSet->FilterFormula = "h_Name = (";
    EXPECT_EQ(dataSet->Query(0, ""), 0);
    EXPECT_EQ(dataSet->GetResultCount(), 0);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
}

TEST_F(DataSetFixture, ThrownStatusFailsTheQueryWithItsText) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    dataSet->FilterFormula = "h_Name = (";
    // Switched on after the demo place is open, so that only the query runs with it, and off again
    // before the checks. The EXPECT between the two does not leave the test, so the reset is
    // reached either way.
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_EQ(dataSet->Query(0, ""), 0);
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(dataSet->GetResultCount(), 0);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
}

// This overload takes the formula as it stands, returns the number of documents and puts them into
// the caller's array; the data set's own result stays empty. A formula that does not compile
// returns 0, the same as no match, so the return value alone does not tell the two apart.
TEST_F(DataSetFixture, QueryWithFormulaFillsTheCallersArrayOnly) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    QzDocumentArray found;
    EXPECT_EQ(
        dataSet->Query("h_Type = \"h_Form\" & (h_Name = \"Issue\" | h_Name = \"Page\")", found), 2);
    EXPECT_EQ(found.GetCount(), 2u);
    EXPECT_EQ(dataSet->GetResultCount(), 0);
    QzDocumentArray none;
    EXPECT_EQ(dataSet->Query("h_Name = (", none), 0);
}

TEST_F(DataSetFixture, AccessControlListGivesOneResultPerEntry) {
    Build(DemoText());
    std::vector<QzAclEntryData> entries(7);
    for (int i = 0; i < 7; ++i) {
        entries[static_cast<std::size_t>(i)].name = "entry" + std::to_string(i);
    }
    // The list is written between building and opening, so the query finds these seven entries in
    // the database.
    SetAcl("demo7", entries);
    Open("demo7");
    CVzDataSet* dataSet = DataSet("$ZQ_DBACL", "TessalyACL");
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(dataSet->GetResultCount(), 7);
    FieldList fields;
    // The pointer stays valid across the loop: each fetch writes the next entry's name into the
    // same field.
    CVzField* name = fields.Add("EntryName", "h_TextInput");
    for (int i = 0; i < 7; ++i) {
        // The flag is asked before each fetch and is still 1 ahead of the seventh entry. After
        // that it drops to 0 and a further fetch returns 0. The entries come in the order in which
        // they were set.
        EXPECT_EQ(dataSet->HasMoreItems(), 1);
        ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
        EXPECT_EQ(name->TextValue.str(), "entry" + std::to_string(i));
    }
    EXPECT_EQ(dataSet->HasMoreItems(), 0);
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 0);
}

// A null file means that WriteOptions is not called at all, which differs from a file without the
// key or without the value.
struct OptionCase {
    const char* name;
    const char* file; // null: no options file
    DWORD expected;
};

class AdjustTZOptionTest : public DataSetFixture,
                           public ::testing::WithParamInterface<OptionCase> {};

// The options are written after the place is open, so a value of 1 can only come from a read made
// by the query itself.
TEST_P(AdjustTZOptionTest, ReadByEveryQuery) {
    OpenDemo();
    if (GetParam().file != nullptr) {
        WriteOptions(GetParam().file);
    }
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    EXPECT_EQ(dataSet->GetAdjustTZOption(), GetParam().expected);
}

// What cannot be read as a number counts as 0. "abcdefg" has seven characters and a terminator,
// eight bytes, where a DWORD has four.
const OptionCase kOptionCases[] = {
    {"Set", "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions]\nAdjustTZ = 1\n",
     1},
    {"ValueMissing", "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions]\nX = 1\n",
     0},
    {"EightBytesLong",
     "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions]\nAdjustTZ = abcdefg\n",
     0},
    {"KeyMissing", "[SOFTWARE\\Other]\nAdjustTZ = 1\n", 0},
    {"NoFile", nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Registry, AdjustTZOptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Made without form, folder or open place. Query fails with a text and the fetch returns 0 without
// needing a field array, while Upload and Delete return 1.
TEST_F(DataSetFixture, DataSetWithoutFormFailsItsQuery) {
    CVzDataSet dataSet(nullptr, nullptr);
    EXPECT_EQ(dataSet.Query(0, ""), 0);
    EXPECT_FALSE(dataSet.GetErrorMessage().IsEmpty());
    EXPECT_EQ(dataSet.FetchNextItem(0, nullptr), 0);
    EXPECT_EQ(dataSet.GetOperationType(), 4);
    EXPECT_EQ(dataSet.Upload("x"), 1);
    EXPECT_EQ(dataSet.Delete(), 1);
}

} // namespace

// The version-8 fetch over a real place: documents gone since the query,
// keys made on read, page keys, folder paths of the tree and the pages that
// lie outside it.

#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FieldList.h"
#include "QzNoteComposer.h"
#include "QzNoteData.h"
#include "QzStatus.h"
#include "VantryCorvaleDataSet.h"
#include "VantryFixture.h"
#include "VzField.h"
#include "VzForm.h"

namespace {

// Alpha holds Sub, which holds Deep; Beta stands beside Alpha. Blog entries
// lie in both; "Loose" and the entry "Z loose" are filed nowhere; two blog
// comments hang below A1; Tasks holds a page without a folder id.
const char* const kFetchPlace = R"(place fetch8
  version 8
form Page
form "Blog Entry"
view Gone
  select "SELECT c_Tag = \"gone\""
  column h_Name ascending
view Blogs
  select "SELECT c_Form = \"BlogEntry\" & h_Name != \"Z loose\""
  column h_Name ascending
folder Alpha
  label alpha
folder Sub
  label sub
  parent alpha
folder Deep
  label deep
  parent sub
folder Beta
  label beta
folder Discussion
  system h_Discussion
  style 5
folder Topics
  label topics
  parent Discussion
folder Index
  system h_Index
  style h_Index
folder Tasks
  system h_TaskList
page a1
  form Page
  folder alpha
  title "A1"
  key "KEY-A1"
page s1
  form Page
  folder sub
  title "S1"
page d1
  form Page
  folder deep
  title "D1"
page d1-r
  form Page
  parent d1
  title "D1 reply"
page d1-rr
  form Page
  parent d1-r
  title "D1 reply to reply"
page nokey
  form Page
  folder alpha
  title "No key"
  nokey
  modified "2008-01-01 10:00:00"
page loose
  form Page
  title "Loose"
page loop1
  form Page
  parent a1
  title "Loop 1"
page loop2
  form Page
  parent loop1
  title "Loop 2"
page gone1
  form Page
  folder alpha
  title "Gone 1"
  item c_Tag text gone
page gone2
  form Page
  folder alpha
  title "Gone 2"
  item c_Tag text gone
page gone3
  form Page
  folder alpha
  title "Gone 3"
  item c_Tag text gone
page gone4
  form Page
  folder alpha
  title "Gone 4"
  item c_Tag text gone
page t1
  form Page
  folder topics
  title "T1"
page t1-r
  form Page
  parent t1
  title "T1 reply"
page t1-rr
  form Page
  parent t1-r
  title "T1 reply to reply"
page blog-a
  form "Blog Entry"
  folder alpha
  kind blog
  title "A blog"
page blog-b
  form "Blog Entry"
  folder beta
  kind blog
  title "B stray"
page blog-c
  form "Blog Entry"
  folder alpha
  kind blog
  title "C blog"
page blog-loose
  form "Blog Entry"
  kind blog
  title "Z loose"
page comment1
  form "Blog Entry"
  parent a1
  kind comment
  item c_Tag text cycle
page comment2
  form "Blog Entry"
  parent comment1
  kind comment
page task1
  form Page
  folder Tasks
  title "Task 1"
)";

std::string Text(const CString& text) {
    return static_cast<const char*>(text);
}

class VantryFetchTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kFetchPlace);
        OpenPlace("fetch8");
    }

    // A queried data set over `form` in `folder`; `filter` narrows a search.
    std::unique_ptr<CVantryCorvaleDataSet> Select(const char* form, const char* folder,
                                                  const char* filter = "", int recursive = 0,
                                                  const char* view = "") {
        auto dataSet = std::make_unique<CVantryCorvaleDataSet>(Form(form), Folder(folder));
        EXPECT_NE(Folder(folder), nullptr) << folder;
        dataSet->SetRecursiveFlag(recursive);
        dataSet->FilterFormula = filter;
        const int useView = *view != '\0' ? 1 : 0;
        EXPECT_EQ(dataSet->Query(useView, view), 1) << Text(dataSet->GetErrorMessage());
        return dataSet;
    }

    // The titles of every row, fetched until the fetch answers 0; a result
    // other than 1 or 0 ends the list with "<result>".
    // `fetched` is told the number of rows fetched after each.
    static std::vector<std::string> Titles(CVantryCorvaleDataSet& dataSet, int useView,
                                           FieldList& row,
                                           const std::function<void(int)>& fetched = {}) {
        CVzField* title = row.Add("h_Name", "h_Subject");
        std::vector<std::string> titles;
        for (int guard = 0; guard < 20; ++guard) {
            const long result = dataSet.FetchNextItem(useView, row.Array());
            if (result == 0) {
                break;
            }
            if (result != 1) {
                titles.push_back("<" + std::to_string(result) + ">");
                break;
            }
            titles.push_back(title->TextValue.str());
            if (fetched) {
                fetched(static_cast<int>(titles.size()));
            }
        }
        return titles;
    }

    void DeletePage(const char* label) {
        QzDatabase raw = OpenRaw("fetch8");
        QzDocument doomed;
        ASSERT_EQ(raw.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", label).c_str(), &doomed),
                  0u);
        ASSERT_EQ(raw.DeleteDocument(doomed), 0u);
        raw.Close();
    }

    QzNoteData ReadPage(const char* label) {
        QzDatabase raw = OpenRaw("fetch8");
        QzNoteData note;
        EXPECT_EQ(QzStandinAdmin::ReadNote(raw, m_builder.GetPageNoteId("main.qdb", label), note),
                  0u);
        raw.Close();
        return note;
    }

    static int CountItems(const QzNoteData& note, const char* name) {
        int count = 0;
        for (int at = note.FindItem(name); at >= 0;
             at = note.FindItem(name, static_cast<std::size_t>(at) + 1)) {
            ++count;
        }
        return count;
    }
};

class VantryFetchCaseTest : public VantryFetchTest, public ::testing::WithParamInterface<int> {
protected:
    // The four "gone" pages: by the view (sorted by title) or by a search.
    std::unique_ptr<CVantryCorvaleDataSet> SelectGone() {
        return GetParam() != 0 ? Select("Page", "Alpha", "", 0, "Gone")
                               : Select("Page", "Alpha", "c_Tag = \"gone\"");
    }
};

// Documents deleted through the place's database after the query are
// skipped in both cases; when every remaining one is gone the fetch answers
// 0, not a row without values. (Both read their rows ahead in batches, which
// see the deletes of their own database at once.)
TEST_P(VantryFetchCaseTest, GoneDocumentsAreSkipped) {
    auto dataSet = SelectGone();
    ASSERT_EQ(dataSet->GetResultCount(), 4);
    const auto DeletePage = [this](const char* label) {
        QzDatabase database = Form("Page")->PlaceDatabase;
        QzDocument doomed;
        ASSERT_EQ(
            database.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", label).c_str(), &doomed),
            0u);
        ASSERT_EQ(database.DeleteDocument(doomed), 0u);
    };
    DeletePage("gone1");
    DeletePage("gone2");
    FieldList row;
    CVzField* title = row.Add("h_Name", "h_Subject");
    ASSERT_EQ(dataSet->FetchNextItem(GetParam(), row.Array()), 1);
    EXPECT_EQ(title->TextValue.str(), "Gone 3");
    EXPECT_TRUE(dataSet->GetErrorMessage().IsEmpty()) << Text(dataSet->GetErrorMessage());
    DeletePage("gone4");
    EXPECT_EQ(dataSet->FetchNextItem(GetParam(), row.Array()), 0);
    EXPECT_EQ(title->TextValue.str(), "Gone 3");
}

// Deleted through another connection after the query, the rows are served
// as they were stored when their batch was read: the search read its first
// batch in the query, so it serves them; the view reads its first batch at
// the first fetch, so it skips them, and serves those deleted after that.
TEST_P(VantryFetchCaseTest, DocumentsDeletedElsewhereAfterTheirBatchWasRead) {
    auto dataSet = SelectGone();
    DeletePage("gone1");
    DeletePage("gone3");
    FieldList row;
    const std::vector<std::string> titles = Titles(*dataSet, GetParam(), row, [this](int fetched) {
        if (fetched == 1) {
            DeletePage("gone4");
        }
    });
    const std::vector<std::string> expected =
        GetParam() != 0 ? std::vector<std::string>{"Gone 2", "Gone 4"}
                        : std::vector<std::string>{"Gone 1", "Gone 2", "Gone 3", "Gone 4"};
    EXPECT_EQ(titles, expected);
}

// In the view case the formula filter runs in the same loop: documents it
// rejects and documents that are gone are both passed over.
TEST_F(VantryFetchTest, ViewFilterAndGoneDocumentsInOneLoop) {
    auto dataSet = std::make_unique<CVantryCorvaleDataSet>(Form("Page"), Folder("Alpha"));
    dataSet->FilterFormula = "h_Name != \"Gone 3\"";
    dataSet->SetEvalPredicateFlag(1);
    ASSERT_EQ(dataSet->Query(1, "Gone"), 1) << Text(dataSet->GetErrorMessage());
    DeletePage("gone2");
    FieldList row;
    EXPECT_EQ(Titles(*dataSet, 1, row), (std::vector<std::string>{"Gone 1", "Gone 4"}));
}

// Any other open failure (here the place database closed under the data
// set) answers 2 with the status text in both cases, so the previous row is
// never served again for another document.
TEST_P(VantryFetchCaseTest, OtherOpenFailureAnswersTwoWithItsText) {
    auto dataSet = SelectGone();
    FieldList row;
    ASSERT_EQ(dataSet->FetchNextItem(GetParam(), row.Array()), 1);
    m_place->CloseDatabase();
    EXPECT_EQ(dataSet->FetchNextItem(GetParam(), row.Array()), 2);
    EXPECT_EQ(Text(dataSet->GetErrorMessage()), QzStatusText(QZ_ERR_DB_NOT_OPEN));
}

INSTANTIATE_TEST_SUITE_P(SearchAndView, VantryFetchCaseTest, ::testing::Values(0, 1));

// A page without a key gets it on the first read; "$Modified" before the key
// column and modification times after it show the new time, other time
// columns before it the old one. The key is stored once.
TEST_F(VantryFetchTest, MissingKeyIsCreatedOnReadOnce) {
    const QzTimeDate before = ReadPage("nokey").modified;
    const std::string unid = m_builder.GetPageUnid("main.qdb", "nokey");
    FieldList row;
    CVzField* earlier = row.Add("@Modified", "h_DocModified", "Earlier");
    CVzField* modified = row.Add("@Modified", "h_DocModified", "$Modified");
    CVzField* key = row.Add("Computed_Key", "h_TextInput");
    CVzField* later = row.Add("@Modified", "h_DocModified", "Later");
    key->FieldValue = "stale";

    auto dataSet = Select("Page", "Alpha", "h_Name = \"No key\"");
    ASSERT_EQ(dataSet->FetchNextItem(0, row.Array()), 1) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(Text(key->FieldValue), "");
    EXPECT_EQ(key->DocumentUnid.GetText(), unid);
    const QzNoteData stored = ReadPage("nokey");
    EXPECT_EQ(CountItems(stored, "Computed_Key"), 1);
    ASSERT_FALSE(stored.modified == before);
    EXPECT_TRUE(earlier->DateValue.GetTimeDate() == before);
    EXPECT_TRUE(modified->DateValue.GetTimeDate() == stored.modified);
    EXPECT_TRUE(later->DateValue.GetTimeDate() == stored.modified);

    auto again = Select("Page", "Alpha", "h_Name = \"No key\"");
    ASSERT_EQ(again->FetchNextItem(0, row.Array()), 1) << Text(again->GetErrorMessage());
    EXPECT_EQ(Text(key->FieldValue), unid);
    const QzNoteData reread = ReadPage("nokey");
    EXPECT_EQ(CountItems(reread, "Computed_Key"), 1);
    EXPECT_TRUE(reread.modified == stored.modified) << "a stored key is not made again";
}

// "Computed_UNID" is the stored key, else the id text; it makes no key.
TEST_F(VantryFetchTest, ComputedUnidIsTheKeyOrTheIdText) {
    struct Case {
        const char* title;
        const char* label;
        std::string expected;
    };
    const Case cases[] = {
        {"A1", "a1", "KEY-A1"},
        {"No key", "nokey", m_builder.GetPageUnid("main.qdb", "nokey")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FieldList row;
        CVzField* unid = row.Add("Computed_UNID", "h_TextInput");
        auto dataSet =
            Select("Page", "Alpha", (std::string("h_Name = \"") + c.title + "\"").c_str());
        ASSERT_EQ(dataSet->FetchNextItem(0, row.Array()), 1) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(Text(unid->FieldValue), c.expected);
        EXPECT_EQ(unid->TextValue.str(), c.expected);
    }
    EXPECT_EQ(CountItems(ReadPage("nokey"), "Computed_Key"), 0);
}

// The path below the data set's folder. Responses, also to responses, take
// their main page's folder (they are selected by a response-level statement
// on a discussion folder). An earlier field that is not found does not
// disturb it.
TEST_F(VantryFetchTest, FolderPathBelowTheDataSetsFolder) {
    using Paths = std::map<std::string, std::string>; // title -> path
    struct Case {
        const char* folder;
        WORD kind;
        const char* filter;
        Paths paths; // every row of the recursive select
    };
    const Case cases[] = {
        {"Alpha",
         0,
         "h_Name = \"A1\" | h_Name = \"S1\" | h_Name = \"D1\"",
         {{"A1", ""}, {"S1", "/Sub"}, {"D1", "/Sub/Deep"}}},
        {"Alpha\\Sub", 0, "h_Name = \"S1\" | h_Name = \"D1\"", {{"S1", ""}, {"D1", "/Deep"}}},
        {"Alpha\\Sub\\Deep", 0, "h_Name = \"D1\"", {{"D1", ""}}},
        {"Discussion",
         12,
         "h_Name = \"T1 reply\" | h_Name = \"T1 reply to reply\"",
         {{"T1 reply", "/Topics"}, {"T1 reply to reply", "/Topics"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        FieldList row;
        CVzField* missing = row.Add("h_NoSuchItem", "h_TextInput");
        CVzField* path = row.Add("FOLDERPATH", "h_TextInput");
        CVzField* title = row.Add("h_Name", "h_Subject");
        auto dataSet = std::make_unique<CVantryCorvaleDataSet>(Form("Page"), Folder(c.folder));
        dataSet->SetRecursiveFlag(1);
        dataSet->DocumentKind = c.kind;
        dataSet->FilterFormula = c.filter;
        ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        Paths paths;
        long result = 0;
        while ((result = dataSet->FetchNextItem(0, row.Array())) == 1) {
            paths[title->TextValue.str()] = Text(path->FieldValue);
            EXPECT_EQ(missing->TextValue.str(), "");
            path->FieldValue = "stale";
        }
        EXPECT_EQ(result, 0) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(paths, c.paths);
    }
}

// A select over the blog form in Alpha lists Alpha's entries, not Beta's,
// in both cases and whether the row asks for FOLDERPATH or not.
TEST_F(VantryFetchTest, BlogEntryOutsideTheFolderIsNoRow) {
    for (int useView : {0, 1}) {
        SCOPED_TRACE(useView);
        const char* const placed =
            "h_Name = \"A blog\" | h_Name = \"B stray\" | h_Name = \"C blog\"";
        auto dataSet = Select("Blog Entry", "Alpha", placed, 0, useView != 0 ? "Blogs" : "");
        FieldList row;
        CVzField* path = row.Add("FOLDERPATH", "h_TextInput");
        EXPECT_EQ(Titles(*dataSet, useView, row), (std::vector<std::string>{"A blog", "C blog"}));
        EXPECT_EQ(Text(path->FieldValue), "");
        EXPECT_TRUE(dataSet->GetErrorMessage().IsEmpty()) << Text(dataSet->GetErrorMessage());

        auto plain = Select("Blog Entry", "Alpha", placed, 0, useView != 0 ? "Blogs" : "");
        FieldList titlesOnly;
        EXPECT_EQ(Titles(*plain, useView, titlesOnly),
                  (std::vector<std::string>{"A blog", "C blog"}));
    }
}

// Pages the fetch cannot place in the folder are no rows of its tables,
// whatever the columns: a blog entry filed nowhere (found by an index) and a
// comment whose "$REF" chain is a cycle (found by its kind).
TEST_F(VantryFetchTest, PagesInNoFolderAreNoRows) {
    // comment1 and comment2 become each other's parent.
    {
        QzDatabase raw = OpenRaw("fetch8");
        QzNoteData comment1 = ReadPage("comment1");
        QzUniversalID comment2;
        QzDocument document;
        ASSERT_EQ(
            raw.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", "comment2").c_str(), &document),
            0u);
        ASSERT_EQ(document.Open(0), 0u);
        ASSERT_EQ(document.GetUniversalID(&comment2), 0u);
        document.Close();
        QzNoteComposer(comment1).SetParent(comment2);
        ASSERT_EQ(QzStandinAdmin::WriteNote(raw, comment1), 0u);
        raw.Close();
    }
    struct Case {
        const char* form;
        const char* folder;
        const char* filter;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"Blog Entry", "Alpha", "h_Name = \"Z loose\"", {}},
        {"Blog Entry", "Index", "h_Name = \"Z loose\"", {"Z loose"}},
        {"BlogComment", "Alpha", "c_Tag = \"cycle\"", {}},
    };
    for (const Case& c : cases) {
        for (bool withPath : {false, true}) {
            SCOPED_TRACE(std::string(c.form) + " in " + c.folder + (withPath ? " with path" : ""));
            FieldList row;
            CVzField* path = withPath ? row.Add("FOLDERPATH", "h_TextInput") : nullptr;
            auto dataSet = Select(c.form, c.folder, c.filter);
            EXPECT_EQ(Titles(*dataSet, 0, row), c.titles);
            EXPECT_TRUE(dataSet->GetErrorMessage().IsEmpty()) << Text(dataSet->GetErrorMessage());
            if (path != nullptr && !c.titles.empty()) {
                EXPECT_EQ(Text(path->FieldValue), "");
            }
        }
    }
}

// The index and the Tasks folder hold no tree: every page they list has the
// empty FOLDERPATH, so a select of all columns there does not fail.
TEST_F(VantryFetchTest, FoldersWithoutATreeGiveEveryPageTheEmptyPath) {
    struct Case {
        const char* folder;
        const char* filter;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"Index", "h_Name = \"A1\" | h_Name = \"D1\" | h_Name = \"Loose\"", {"A1", "D1", "Loose"}},
        {"Tasks", "h_Name = \"Task 1\"", {"Task 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto dataSet = Select("Page", c.folder, c.filter);
        FieldList row;
        CVzField* path = row.Add("FOLDERPATH", "h_TextInput");
        path->FieldValue = "stale";
        EXPECT_EQ(Titles(*dataSet, 0, row), c.titles) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(Text(path->FieldValue), "");
    }
}

} // namespace

// Which pages a version-8 table lists, on the demo place: every table gives
// the same rows on the sorted road (an internal view) and the unsorted one
// (a search), with any column set; a folder's blog tables list the entries
// filed in it (its tree with the recursive flag) and the comments below
// them, and updates and deletes through them touch nothing else.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvaleForm.h"
#include "VantryFixture.h"
#include "VzField.h"

namespace {

// The fields of one row; the list owns them.
struct FieldList {
    CObArray fields;
    FieldList() = default;
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;
    ~FieldList() {
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete fields.GetAt(i);
        }
    }
    CVzField* Add(const char* displayName, const char* internalName, const char* value = "") {
        auto* field = new CVzField();
        field->SetDisplayName(displayName);
        field->SetInternalName(internalName);
        field->SetFieldType("h_TextInput");
        field->SetFieldValue(value);
        fields.Add(field);
        return field;
    }
};

// A row: the page's id and its FOLDERPATH ("-" when not asked for).
using Rows = std::set<std::pair<std::string, std::string>>;

class TableScopeTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    void TearDown() override {
        QzSetThrowAllErrorsGlobal(0);
        VantryFixture::TearDown();
    }

    // Every folder of the tree that holds pages (not the access-control one).
    std::vector<CVantryCorvaleFolder*> Folders() {
        std::vector<CVantryCorvaleFolder*> folders;
        for (int i = 0; i < m_place->FolderArray.GetSize(); ++i) {
            Collect(static_cast<CVantryCorvaleFolder*>(m_place->FolderArray[i]), folders);
        }
        return folders;
    }
    static void Collect(CVantryCorvaleFolder* folder, std::vector<CVantryCorvaleFolder*>& out) {
        if (folder->GetDisplayName() != "TessalyACL") {
            out.push_back(folder);
        }
        for (int i = 0; i < folder->SubFolders.GetSize(); ++i) {
            Collect(static_cast<CVantryCorvaleFolder*>(folder->SubFolders[i]), out);
        }
    }

    // The page forms of the place, the pseudo-forms All and BlogComment too.
    std::vector<CVzForm*> PageForms() {
        std::vector<CVzForm*> forms;
        for (int i = 0; i < m_place->FormArray.GetSize(); ++i) {
            auto* form = static_cast<CVzForm*>(m_place->FormArray[i]);
            if (form->MembersFormFlag == 0 && form->GroupsFormFlag == 0 && form->ACLFormFlag == 0) {
                forms.push_back(form);
            }
        }
        return forms;
    }

    // A queried data set over the table, through an internal view when
    // `sorted`, with the driver's base filter.
    std::unique_ptr<CVantryCorvaleDataSet> Query(CVzForm* form, CVantryCorvaleFolder* folder,
                                                 int recursive, bool sorted) {
        auto dataSet = std::make_unique<CVantryCorvaleDataSet>(form, folder);
        dataSet->SetRecursiveFlag(recursive);
        dataSet->FilterFormula = "(h_SystemName=\"\")";
        dataSet->SetEvalPredicateFlag(1);
        CString viewName;
        if (sorted) {
            CString display = form->GetDisplayName();
            CString internal = form->GetInternalName();
            CString folderName = folder->GetDisplayName();
            CObArray noColumns;
            EXPECT_EQ(m_place->CreateViewOnTable(display, internal, folderName, folder, noColumns,
                                                 viewName),
                      0)
                << static_cast<const char*>(m_place->GetErrorMessage());
        }
        EXPECT_EQ(dataSet->Query(sorted ? 1 : 0, viewName), 1)
            << static_cast<const char*>(dataSet->GetErrorMessage());
        return dataSet;
    }

    Rows Fetch(CVantryCorvaleDataSet& dataSet, bool sorted, bool withPath) {
        FieldList row;
        CVzField* id = row.Add("Computed_UNID", "Computed_UNID");
        row.Add("Title", "h_Name");
        CVzField* path = withPath ? row.Add("FOLDERPATH", "FOLDERPATH") : nullptr;
        Rows rows;
        long result = 0;
        while ((result = dataSet.FetchNextItem(sorted ? 1 : 0, &row.fields)) == 1) {
            rows.emplace(static_cast<const char*>(id->FieldValue),
                         path != nullptr ? static_cast<const char*>(path->FieldValue) : "-");
        }
        EXPECT_EQ(result, 0) << static_cast<const char*>(dataSet.GetErrorMessage());
        return rows;
    }

    Rows Select(const char* form, const char* folder, int recursive, bool sorted = false,
                bool withPath = true) {
        CVantryCorvaleFolder* found = Folder(folder);
        EXPECT_NE(found, nullptr) << folder;
        auto dataSet = Query(Form(form), found, recursive, sorted);
        return Fetch(*dataSet, sorted, withPath);
    }

    // The ids of the labelled demo pages, each with the given FOLDERPATH.
    Rows Pages(const std::vector<std::pair<const char*, const char*>>& labels) {
        Rows rows;
        for (const auto& [label, path] : labels) {
            rows.emplace(m_builder.GetPageUnid("main.qdb", label), path);
        }
        return rows;
    }

    // Writes a page through the table's data set: 0 or -1; its id in `id`.
    long Insert(const char* form, const char* folder, FieldList& list, std::string& id,
                const std::string& parent = "") {
        CVantryCorvaleDataSet dataSet(Form(form), Folder(folder));
        CString key = parent.c_str();
        dataSet.SetPageType(parent.empty() ? VZ_PAGE_MAIN : VZ_PAGE_RESPONSE);
        const long result = dataSet.Insert(list.fields, key);
        QzSetThrowAllErrorsGlobal(0);
        EXPECT_EQ(result, 0) << static_cast<const char*>(dataSet.GetErrorMessage());
        QzUniversalID unid;
        if (result == 0 && dataSet.GetCurrentDocument().GetUniversalID(&unid) == 0) {
            id = unid.GetText();
        }
        return result;
    }

    // A blog entry in `folder` and a comment below it, through the folder's
    // blog tables.
    void InsertEntryWithComment(const char* folder, std::string& entryId, std::string& commentId) {
        FieldList entry;
        entry.Add("Title", "h_Name", (std::string("News of ") + folder).c_str());
        ASSERT_EQ(Insert("Blog Entry", folder, entry, entryId), 0);
        FieldList reply;
        reply.Add("c_Body", "c_Body", "Count me in");
        ASSERT_EQ(Insert("BlogComment", folder, reply, commentId, entryId), 0);
    }

    // Pages of the place by their h_FolderUNID (responses under "").
    std::map<std::string, int> PagesByFolder() {
        QzDatabase raw = OpenRaw("demo8");
        QzSearchOptions options;
        QzDocumentArray found;
        EXPECT_EQ(raw.Search(QzFormula("h_Type = \"0\""), options, &found), 0u);
        std::map<std::string, int> counts;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QzDocument document = found.Get(i);
            QzText folder;
            if (document.Open(0) == 0) {
                document.GetItemValue("h_FolderUNID", &folder);
                ++counts[folder.GetCount() > 0 ? folder.GetText(0) : ""];
            }
        }
        raw.Close();
        return counts;
    }

    std::string Item(const std::string& id, const char* name) {
        QzDatabase raw = OpenRaw("demo8");
        QzDocument document;
        std::string value = "<gone>";
        if (raw.GetDocumentByUNID(id.c_str(), &document) == 0 && document.Open(0) == 0) {
            QzText text;
            document.GetItemValue(name, &text);
            value = text.GetCount() > 0 ? text.GetText(0) : "";
        }
        raw.Close();
        return value;
    }

    std::string Unid(const char* label) { return m_builder.GetPageUnid("main.qdb", label); }
};

// Every table of the place, with and without its tree: the sorted road gives
// the rows of the unsorted one, and the column set changes none.
TEST_F(TableScopeTest, SortedAndUnsortedRoadsGiveTheSameRows) {
    std::string entry;
    FieldList stray;
    stray.Add("Title", "h_Name", "Filed nowhere");
    ASSERT_EQ(Insert("Blog Entry", "Index", stray, entry), 0);
    int nonEmpty = 0;
    for (CVantryCorvaleFolder* folder : Folders()) {
        for (CVzForm* form : PageForms()) {
            for (int recursive : {0, 1}) {
                SCOPED_TRACE(std::string(form->GetDisplayName()) + " in " +
                             static_cast<const char*>(folder->GetDisplayName()) +
                             (recursive != 0 ? " (tree)" : ""));
                auto unsorted = Query(form, folder, recursive, false);
                const Rows rows = Fetch(*unsorted, false, true);
                auto sorted = Query(form, folder, recursive, true);
                EXPECT_EQ(Fetch(*sorted, true, true), rows);
                Rows ids;
                for (const auto& row : rows) {
                    ids.emplace(row.first, "-");
                }
                auto plain = Query(form, folder, recursive, false);
                EXPECT_EQ(Fetch(*plain, false, false), ids);
                nonEmpty += rows.empty() ? 0 : 1;
            }
        }
    }
    EXPECT_GT(nonEmpty, 20);
}

// The cases the issue found: a report in a sub-folder is no row of Events
// without the tree, on either road; Events' comments are its rows on both.
TEST_F(TableScopeTest, SortingChangesNoRows) {
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        EXPECT_EQ(Select("Event Report", "Events", 0, sorted), Rows{});
        EXPECT_EQ(Select("Event Report", "Events", 1, sorted),
                  Pages({{"fest-report", "/Summer/Festival"}}));
        EXPECT_EQ(Select("BlogComment", "Events", 0, sorted),
                  Pages({{"blog1-c1", ""}, {"blog1-c2", ""}}));
    }
}

// A folder's blog tables list its entries and the comments below them; an
// entry written through the index lies in no folder and is no row of them,
// while the index lists it with the empty FOLDERPATH.
TEST_F(TableScopeTest, BlogTablesListTheirFoldersEntries) {
    std::string projectsEntry;
    std::string comment;
    InsertEntryWithComment("Projects\\Garden", projectsEntry, comment);
    std::string loose;
    FieldList stray;
    stray.Add("Title", "h_Name", "Filed nowhere");
    ASSERT_EQ(Insert("Blog Entry", "Index", stray, loose), 0);
    EXPECT_EQ(Item(loose, "h_FolderUNID"), "");

    const Rows events = Pages({{"blog1", ""}, {"blog1-c1", ""}, {"blog1-c2", ""}, {"blog2", ""}});
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        EXPECT_EQ(Select("Blog Entry", "Events", 0, sorted), events);
        EXPECT_EQ(Select("Blog Entry", "Events", 1, sorted), events);
        EXPECT_EQ(Select("Blog Entry", "Projects", 0, sorted), Rows{});
        const Rows garden = {{projectsEntry, "/Garden"}, {comment, "/Garden"}};
        EXPECT_EQ(Select("Blog Entry", "Projects", 1, sorted), garden);
        EXPECT_EQ(Select("BlogComment", "Projects", 0, sorted), Rows{});
        EXPECT_EQ(Select("BlogComment", "Projects", 1, sorted), (Rows{{comment, "/Garden"}}));
        EXPECT_EQ(Select("BlogComment", "Events", 1, sorted),
                  Pages({{"blog1-c1", ""}, {"blog1-c2", ""}}));
        const Rows index = Select("Blog Entry", "Index", 0, sorted);
        EXPECT_EQ(index.count({loose, ""}), 1u);
        EXPECT_EQ(index.count({projectsEntry, ""}), 1u);
        EXPECT_EQ(index.size(), events.size() + 3);
    }
}

// An update and a delete through one folder's blog table touch exactly the
// rows a select of it lists: the other folders' pages stay as they were.
TEST_F(TableScopeTest, WritesThroughABlogTableStayInItsFolder) {
    std::string own;
    std::string comment;
    InsertEntryWithComment("Library", own, comment);
    const Rows listed = {{own, ""}, {comment, ""}};
    ASSERT_EQ(Select("Blog Entry", "Library", 0), listed);

    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        auto dataSet = Query(Form("Blog Entry"), Folder("Library"), 0, sorted);
        FieldList row;
        row.Add("Title", "h_Name");
        FieldList change;
        change.Add("c_Location", "c_Location", sorted ? "Reading room" : "Front desk");
        int written = 0;
        while (dataSet->FetchNextItem(sorted ? 1 : 0, &row.fields) == 1) {
            ASSERT_EQ(dataSet->Update(change.fields), 0)
                << static_cast<const char*>(dataSet->GetErrorMessage());
            ++written;
        }
        QzSetThrowAllErrorsGlobal(0);
        EXPECT_EQ(written, 2);
        EXPECT_EQ(Item(own, "c_Location"), sorted ? "Reading room" : "Front desk");
        EXPECT_EQ(Item(Unid("blog1"), "c_Location"), "East bank");
        EXPECT_EQ(Item(Unid("blog2"), "c_Location"), "");
    }

    const std::map<std::string, int> before = PagesByFolder();
    auto dataSet = Query(Form("Blog Entry"), Folder("Library"), 0, false);
    FieldList row;
    row.Add("Title", "h_Name");
    ASSERT_EQ(dataSet->FetchNextItem(0, &row.fields), 1);
    ASSERT_EQ(dataSet->DeleteCurrentDoc(), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    QzSetThrowAllErrorsGlobal(0);
    std::map<std::string, int> after = PagesByFolder();
    std::map<std::string, int> expected = before;
    --expected[static_cast<const char*>(Folder("Library")->FolderUNID)];
    --expected[""]; // the comment went with its entry
    for (auto it = expected.begin(); it != expected.end();) {
        it = it->second == 0 ? expected.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Item(own, "h_Name"), "<gone>");
    EXPECT_EQ(Item(comment, "h_Name"), "<gone>");
    EXPECT_EQ(Select("Blog Entry", "Events", 0),
              Pages({{"blog1", ""}, {"blog1-c1", ""}, {"blog1-c2", ""}, {"blog2", ""}}));
}

} // namespace

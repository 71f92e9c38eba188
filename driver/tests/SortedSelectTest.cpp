// Sorted selects: sort columns in sort-index order, rows through the internal
// view the place writes, and two statements sorting the same folder and form.

#include <algorithm>
#include <string>
#include <vector>

#include "ITessaly.h"
#include "IVzFolder.h"
#include "IVzForm.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"
#include "nSCRIVA.h"

namespace {

// Checks how output columns with a sort index turn into an ordered fetch. The sort columns are
// collected from the outputs, the select goes through a view holding the rows in that order, and
// the rows arrive in the bound title buffer. The tests follow that path from FindSortColumns to
// the fetched titles, then cover an unknown sort column, two overlapping selects and a table that
// is itself a view. SetUp must build and open the place before the table can be looked up.
class SortedSelectTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    // Each row overwrites the same bound buffer, so the callback copies the text before the next
    // fetch. The buffer has to be the one Output returned for this statement.
    std::vector<std::string> Titles(CVXAccessDefVz* statement, HostBuffer& title) {
        std::vector<std::string> titles;
        EXPECT_EQ(Run(statement, [&] { titles.push_back(title.Text()); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return titles;
    }

    CVXTableVz* m_minutes = nullptr;
};

TEST_F(SortedSelectTest, SortColumnsFollowTheirIndexes) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> outputs; // column, sort index
        std::vector<std::string> columns;
    };
    // Index 0 means the column does not sort. Indexes only rank: 2 and 3 without a 1 give two
    // columns with no gap, and 9 simply comes last. When Title and Status both claim index 1, the
    // one added later replaces the other and only Status is left.
    const Case cases[] = {
        {"no sort", {{"Title", 0}, {"Status", 0}}, {}},
        {"two in order", {{"$Modified", 2}, {"Title", 1}}, {"Title", "@Modified"}},
        {"indexes 2 and 3", {{"Status", 3}, {"Title", 2}}, {"Title", "Status"}},
        {"later duplicate wins", {{"Title", 1}, {"Status", 1}}, {"Status"}},
        {"index past the field count sorts last",
         {{"Status", 9}, {"Title", 1}},
         {"Title", "Status"}},
        {"pseudo-columns",
         {{"UNID", 1}, {"$ZQ_DBFileName", 2}, {"$CREATION_DATE", 3}},
         {"@Text(@DocumentUniqueID)", "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)",
          "@Created"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Select(m_minutes);
        for (const auto& [column, index] : c.outputs) {
            // Outputs are added in the order listed, which is what decides the duplicate case.
            Output(statement, m_minutes, column, index);
        }
        CObArray columns;
        ASSERT_EQ(statement->FindSortColumns(columns, 2), 0);
        std::vector<std::string> names;
        names.reserve(columns.GetSize());
        for (int i = 0; i < columns.GetSize(); ++i) {
            names.emplace_back(static_cast<CVXField*>(columns[i])->GetFieldName());
        }
        // The names were copied into strings above, so nothing reads the fields once the array has
        // been given back.
        statement->RemoveSortArray(columns);
        std::vector<std::string> expected = c.columns;
        // Form fields sort by their internal names.
        for (std::string& name : expected) {
            CString internal;
            // Only these two are form fields. The pseudo-columns sort by formulas, which are
            // compared as they stand.
            if (name == "Title" || name == "Status") {
                m_minutes->GetFieldInternalName(name.c_str(), internal);
                name = internal;
            }
        }
        EXPECT_EQ(names, expected);
    }
}

TEST_F(SortedSelectTest, RowsComeInViewOrder) {
    struct Case {
        int order;
        std::vector<std::string> titles;
    };
    // Order 1 is ascending and 2 descending. Three titles are expected because the kind set below
    // keeps out the replies to "Budget", which use the same form.
    const Case cases[] = {
        {1, {"Archive", "Budget", "Kick-off"}},
        {2, {"Kick-off", "Budget", "Archive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
        HostBuffer& title = Output(statement, m_minutes, "Title", 1, c.order);
        EXPECT_EQ(Titles(statement, title), c.titles);
        EXPECT_EQ(statement->GetSortedFetch(), 1);
        // The name joins folder, form and a number. Both cases expect number 1, so the second
        // select takes the name over instead of counting on.
        EXPECT_STREQ(statement->GetViewName(), "($VXDocuments_Minutes1)");
    }
}

TEST_F(SortedSelectTest, UnknownSortColumnFallsBackToUnsortedRows) {
    CVXAccessDefVz* statement = Select(m_minutes);
    statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    HostBuffer buffer(16);
    // The field is described by hand because the table has no such column to take the description
    // from. Its buffer and indicator are locals and must live until the rows are fetched.
    tagVXFieldInfo info;
    info.m_name = "NotAColumn";
    info.m_sqlType = SQL_VARCHAR;
    info.m_cType = SQL_C_CHAR;
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = buffer.bytes.data();
    info.m_bufferLength = 16;
    info.m_lengthOrIndicator = &buffer.indicator;
    info.m_sortIndex = 1;
    statement->AddToFields(new CVXField(m_minutes, info));
    std::vector<std::string> titles = Titles(statement, title);
    // Without a view the rows have no promised order, so they are sorted here before the
    // comparison.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Archive", "Budget", "Kick-off"}));
    // The select still succeeds; the flag and the empty view name are the only signs that the sort
    // was dropped.
    EXPECT_EQ(statement->GetSortedFetch(), 0);
    EXPECT_STREQ(statement->GetViewName(), "");
}

TEST_F(SortedSelectTest, TwoStatementsSortingTheSameTable) {
    // The second select re-creates view number 1 while the first is still
    // fetching; the first keeps its own snapshot of the view.
    CVXAccessDefVz* first = Select(m_minutes);
    first->SetDocumentKind(VX_DOC_MAIN_TOPIC);
    HostBuffer& firstTitle = Output(first, m_minutes, "Title", 1, 1);
    ASSERT_EQ(first->ExecuteSQL(), 0) << static_cast<const char*>(first->GetNativeErrorText());
    CVXRecordSet* firstRows = nullptr;
    ASSERT_EQ(first->OpenRecordSet(firstRows), 0);
    // One row is fetched before the second statement starts, so the first is in the middle of its
    // view when that view is made again in the opposite order.
    ASSERT_EQ(firstRows->FetchNextRecord(), 0);
    std::vector<std::string> ascending{firstTitle.Text()};

    CVXAccessDefVz* second = Select(m_minutes);
    second->SetDocumentKind(VX_DOC_MAIN_TOPIC);
    HostBuffer& secondTitle = Output(second, m_minutes, "Title", 1, 2);
    EXPECT_EQ(Titles(second, secondTitle),
              (std::vector<std::string>{"Kick-off", "Budget", "Archive"}));
    // Equal names show that both statements really used the same view, without which the test
    // would prove nothing about the overlap.
    EXPECT_STREQ(second->GetViewName(), first->GetViewName());

    long fetched = 0;
    while ((fetched = firstRows->FetchNextRecord()) == 0) {
        ascending.push_back(firstTitle.Text());
    }
    // The loop ends on any result but 0, so this tells the end of the rows from a failed fetch.
    EXPECT_EQ(fetched, VX_NO_MORE_DATA);
    EXPECT_EQ(ascending, (std::vector<std::string>{"Archive", "Budget", "Kick-off"}));
    // This record set was opened by hand and not through Titles, so it is closed by hand too.
    first->CloseRecordSet();
}

TEST_F(SortedSelectTest, ViewTableFetchesThroughItsOwnView) {
    IVzForm* form = nullptr;
    IVzFolder* folder = nullptr;
    ASSERT_EQ(m_minutes->GetVzForm(form), 0);
    ASSERT_EQ(m_minutes->GetVzFolder(folder), 0);
    CVXTableVz view(m_database.get(), "MyView", "");
    // Form and folder are set before the columns are built, as a table without a form gets none.
    // They do not limit the rows: "Lunch" comes from another folder and form.
    view.SetVzForm(form);
    view.SetVzFolder(folder);
    view.SetTableType(2);
    ASSERT_EQ(view.BuildFieldCollection(0), 0);
    CVXAccessDefVz* statement = Select(&view);
    statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
    HostBuffer& title = Output(statement, &view, "Title");
    const std::vector<std::string> titles = Titles(statement, title);
    EXPECT_EQ(statement->GetSortedFetch(), 1);
    EXPECT_STREQ(statement->GetViewName(), "MyView");
    // The view's own selection and order: every main page of the place.
    EXPECT_EQ(titles, (std::vector<std::string>{"Archive", "Budget", "Kick-off", "Lunch",
                                                "Where do we park?"}));
    // No internal view was made for it.
    DWORD db = 0;
    // This call reports success with 1, unlike the calls above that return 0.
    ASSERT_EQ(m_database->GetVz()->GetDBHandle(db), 1);
    ScvNoteId id = 0;
    EXPECT_EQ(ScvFindDesignNote(db, "($VXDocuments_Minutes1)", 8, &id), SCV_ERR_NO_DESIGN_NOTE);
}

} // namespace

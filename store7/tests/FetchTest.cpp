// FetchNextItem over real places: the value taken for each field type, the
// text rules of the pseudo-fields, the response and formula filters, the
// access-control entries and the failure results.

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "DataSetFixture.h"
#include "QzStatus.h"

namespace {

// Pages for the tests below, filed in a folder of their own.
constexpr const char* kExtra = R"(
folder Numbers
page num-pos
  form "Meeting Minutes"
  folder Numbers
  title "Positive"
  field Duration 2.9
  field "Meeting Date" 2008-03-06
page num-neg
  form "Meeting Minutes"
  folder Numbers
  title "Negative"
  field Duration -2.9
page num-none
  form "Meeting Minutes"
  folder Numbers
  title "Nothing"
  item c_MeetingDate time
page reply-nokey
  form Page
  parent minutes3
  title "Re: minutes without a key"
)";

class FetchTest : public DataSetFixture {
protected:
    void OpenWithExtra() {
        std::string text = DemoText();
        // Before the sub-room databases, so the pages land in main.qdb.
        const std::size_t at = text.find("\ndatabase team1.qdb");
        // Without this stop, insert would throw std::out_of_range on npos. A failed ASSERT leaves
        // this helper alone, not the test that called it, so the test then runs on without an open
        // place.
        ASSERT_NE(at, std::string::npos);
        // The position found is the line break in front of "database", and kExtra begins and ends
        // with a line break of its own. The inserted lines therefore stay separate from their
        // neighbours.
        text.insert(at, kExtra);
        BuildAndOpen(text);
    }

    // Deletes a page of main.qdb after a query has found it.
    void DeletePage(DWORD noteId) {
        QzDocument doomed;
        QzDatabase database = Form("Page")->PlaceDatabase;
        ASSERT_EQ(database.GetDocumentByID(noteId, &doomed), 0u);
        ASSERT_EQ(database.DeleteDocument(doomed), 0u);
    }

    // The pages of every form whose titles the filter names, by the All form.
    CVzDataSet* Titles(const std::string& filter) {
        CVzDataSet* dataSet = DataSet("All", "Index");
        // The filter has to be in place before Query, because the query itself applies it here:
        // the callers count just the named pages in GetResultCount. The check below is an EXPECT
        // since ASSERT macros return without a value and cannot be used in a function that returns
        // one.
        dataSet->FilterFormula = filter.c_str();
        EXPECT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        return dataSet;
    }
};

TEST_F(FetchTest, EveryResultOnceThenNoMoreWithTheFieldsUntouched) {
    OpenWithExtra();
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Numbers");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    ASSERT_EQ(dataSet->GetResultCount(), 3);
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Subject");
    // Numbers are cut toward zero: 2.9 gives 2 and -2.9 gives -2. Rounding would give 3 and -3,
    // and flooring would give -3 for the second. A page without the item gives 0, as the third row
    // shows.
    CVzField* duration = fields.Add("c_Duration", "h_Number");
    CVzField* date = fields.Add("c_MeetingDate", "h_DateControl");
    fields.AddNull();
    struct Row {
        const char* title;
        int duration;
        bool hasDate;
    };
    // The last row's date item is present but empty: no date, not the previous one.
    const Row rows[] = {{"Positive", 2, true}, {"Negative", -2, false}, {"Nothing", 0, false}};
    // The field starts with a date so that an emptied value can be told from one that was not
    // written. "Positive" then puts 2008-03-06 there, and "Negative", which has no date item at
    // all, must clear it again.
    date->DateValue = QzDatetime::Now();
    for (const Row& row : rows) {
        ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(title->TextValue.str(), row.title);
        EXPECT_EQ(duration->NumberValue, row.duration) << row.title;
        EXPECT_EQ(!date->DateValue.IsEmpty(), row.hasDate) << row.title;
    }
    // Marker values replace those of the last row. If the call at the end of the results cleared
    // or refilled the fields, "kept" and 77 would be gone.
    title->TextValue.SetText("kept");
    duration->NumberValue = 77;
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 0);
    EXPECT_EQ(title->TextValue.str(), "kept");
    EXPECT_EQ(duration->NumberValue, 77);
}

// One main page read with every pseudo-field and the item-backed types.
TEST_F(FetchTest, PseudoFieldsOfAMainPage) {
    OpenWithExtra();
    CVzDataSet* dataSet = Titles("h_Name = \"Welcome to the Harbour project\"");
    ASSERT_EQ(dataSet->GetResultCount(), 1);
    FieldList fields;
    struct Expect {
        const char* name;
        const char* type;
        std::string text;
    };
    const std::string unid = Unid("welcome");
    // The text needs 11 bytes: "NT", eight hex digits and the closing zero, so 16 are enough.
    char noteId[16];
    std::snprintf(noteId, sizeof noteId, "NT%08X", m_builder.GetPageNoteId("main.qdb", "welcome"));
    // The order of this table matters, because the checks below pick fields by position: 0 is
    // Computed_Key, 8 is @NoteID and 12 is $REF. Add new rows at the end or adjust those indexes.
    const std::vector<Expect> expects = {
        {"Computed_Key", "h_TextInput", unid},
        {"DocType", "h_TextInput", "0"},
        {"h_Authors", "h_TextInput", "CN=Ann Lee/O=Harbour,[h_Editors]"},
        {"h_Readers", "h_TextInput", "[h_Managers],CN=Ann Lee/O=Harbour,Harbour Team"},
        {"@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)", "h_TextInput", "main.qdb"},
        {"@DBTitle", "h_TextInput", "Harbour Project"},
        {"$ZQ_DBReplicaID", "h_TextInput", "4A3B2C1D:00C0FFEE"},
        {"$ZQ_CorvaleServer", "h_TextInput", "ALPHA-SRV"},
        {"@NoteID", "h_TextInput", noteId},
        {"$Folder", "h_TextInput", "Documents"},
        {"$Form", "h_TextInput", "Page"},
        {"FOLDERPATH", "h_TextArea", ""},
        {"$REF", "h_TextInput", ""},
        {"h_Name", "h_Subject", "Welcome to the Harbour project"},
        {"h_NoSuchItem", "h_TextPopup", ""},
        {"h_Originator", "h_DocAuthor", "CN=Ann Lee/O=Harbour"},
    };
    std::vector<CVzField*> made;
    for (const Expect& e : expects) {
        made.push_back(fields.Add(e.name, e.type));
        // The old text makes the empty expectations count. FOLDERPATH, $REF and h_NoSuchItem have
        // nothing to show on this page, and they pass just when the fetch really clears the text.
        made.back()->TextValue.SetText("stale");
    }
    // The same document id travels by two routes. For the name UNID it goes to DocumentUnid and
    // FieldValue stays empty, while Computed_Key puts it into FieldValue and TextValue as text.
    CVzField* unidField = fields.Add("UNID", "h_TextInput");
    CVzField* created = fields.Add("h_Created", "h_DocCreated");
    CVzField* size = fields.Add("h_Size", "h_DocSize");
    CVzField* body = fields.Add("PageBody", "h_RichText");
    // For a rich text field the fetch leaves TextValue alone, so a caller must not take what it
    // finds there for the body of the current page.
    body->TextValue.SetText("untouched");
    // The item h_Name is asked for a second time under another type. The type decides where the
    // value goes: h_Subject fills TextValue, whereas h_Attachments hands over the item itself in
    // ItemValue.
    CVzField* raw = fields.Add("h_Name", "h_Attachments");

    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1) << Text(dataSet->GetErrorMessage());
    for (std::size_t i = 0; i < expects.size(); ++i) {
        EXPECT_EQ(made[i]->TextValue.str(), expects[i].text) << expects[i].name;
    }
    EXPECT_EQ(Text(made[0]->FieldValue), unid);
    EXPECT_EQ(made[12]->HasParentFlag, 0);
    EXPECT_EQ(unidField->DocumentUnid.GetText(), unid);
    EXPECT_EQ(Text(unidField->FieldValue), "");
    // The note id is given twice, as the number here and as the "NT" text compared in the loop
    // above.
    EXPECT_EQ(made[8]->NoteID, static_cast<int>(m_builder.GetPageNoteId("main.qdb", "welcome")));
    EXPECT_FALSE(created->DateValue.IsEmpty());
    EXPECT_GT(size->NumberValue, 0);
    EXPECT_EQ(body->TextValue.str(), "untouched");
    EXPECT_EQ(raw->ItemValue.GetName(), "h_Name");
    EXPECT_EQ(dataSet->ImportedPageFlag, 0);
}

TEST_F(FetchTest, EmptyKeyGivesTheDocumentId) {
    OpenWithExtra();
    CVzDataSet* dataSet = Titles("h_Name = \"Minutes with an empty key\"");
    FieldList fields;
    CVzField* key = fields.Add("Computed_Key", "h_TextInput");
    // With an empty key the fetch falls back to the document id in DocumentUnid and must also wipe
    // FieldValue. A leftover "stale" would look like a valid key to a caller that tests FieldValue
    // first.
    key->FieldValue = "stale";
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(key->DocumentUnid.GetText(), Unid("minutes-emptykey"));
    EXPECT_EQ(Text(key->FieldValue), "");
}

// Responses: the parent's key, a parent without key, a parent that is gone;
// the flags of one row never carry over into the next.
TEST_F(FetchTest, ParentReferenceOfResponses) {
    OpenWithExtra();
    CVzDataSet* dataSet = Titles("h_Name = \"Re: Project plan\" | h_Name = \"Re: minutes without a "
                                 "key\" | h_Name = \"Re: A page that was removed\"");
    ASSERT_EQ(dataSet->GetResultCount(), 3);
    FieldList fields;
    CVzField* ref = fields.Add("$REF", "h_TextInput");
    CVzField* type = fields.Add("DocType", "h_TextInput");
    CVzField* title = fields.Add("h_Name", "h_Subject");
    struct Row {
        const char* title;
        const char* parent; // label
        int parentKeyFlag;
        std::string text;
        const char* type;
    };
    // ParentUnid names the parent in all three rows, even where that page is gone, so a filled id
    // does not prove that the parent exists. The text and ParentKeyFlag depend on a parent that
    // can be read and has a key. DocType is "0" for the reply whose parent is gone, as for a main
    // page, but "1" when the parent merely lacks a key. The rows follow the order of the results,
    // not that of the filter: the page added by kExtra comes last although the filter names it
    // second.
    const Row rows[] = {
        {"Re: Project plan", "plan", 1, Unid("plan"), "1"},
        {"Re: A page that was removed", "gone", 0, "", "0"},
        {"Re: minutes without a key", "minutes3", 0, "", "1"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
        EXPECT_EQ(title->TextValue.str(), row.title);
        EXPECT_EQ(ref->HasParentFlag, 1) << row.title;
        EXPECT_EQ(ref->ParentKeyFlag, row.parentKeyFlag) << row.title;
        EXPECT_EQ(ref->ParentUnid.GetText(), Unid(row.parent)) << row.title;
        EXPECT_EQ(ref->TextValue.str(), row.text) << row.title;
        EXPECT_EQ(type->TextValue.str(), row.type) << row.title;
    }
}

struct FolderCase {
    const char* title;
    const char* folder;
};

// FetchTest already brings in the gtest test base, so the parameter comes from WithParamInterface.
// TestWithParam would add that base a second time.
class FolderRuleTest : public FetchTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderRuleTest, FolderOfThePageOrOfItsAncestors) {
    OpenWithExtra();
    CVzDataSet* dataSet = Titles(std::string("h_Name = \"") + GetParam().title + "\"");
    // At least one result is enough, since a title may belong to several pages. Just the first row
    // is compared, so any further page with that title is not checked.
    ASSERT_GE(dataSet->GetResultCount(), 1);
    FieldList fields;
    CVzField* folder = fields.Add("$Folder", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(folder->TextValue.str(), GetParam().folder);
}

// The third case climbs two levels: "Re: Re: Project plan" answers "Re: Project plan", which
// answers "Project plan", and the folder Documents is found up there. The fourth case ends without
// a folder, which gives an empty text and not a failure.
INSTANTIATE_TEST_SUITE_P(
    Pages, FolderRuleTest,
    ::testing::Values(FolderCase{"Welcome to the Harbour project", "Documents"},
                      FolderCase{"Re: Where do we park the boats?", "Discussion"},
                      FolderCase{"Re: Re: Project plan", "Documents"},
                      FolderCase{"Found only through the index", ""},
                      FolderCase{"Place settings", "Documents"}));

TEST_F(FetchTest, FolderOfAnOrdinaryFormIsTheDataSetsFolder) {
    OpenWithExtra();
    // The contrast to the folder rule above is the form. With the form All the folder is looked up
    // for the page or its ancestors, but here the answer is the folder that the data set was
    // opened with.
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Numbers");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* folder = fields.Add("$Folder", "h_TextInput");
    CVzField* form = fields.Add("$Form", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(folder->TextValue.str(), "Numbers");
    EXPECT_EQ(form->TextValue.str(), "Meeting Minutes");
}

// Each page names its own form; an imported page sets the imported flag and
// the next ordinary page clears it again.
TEST_F(FetchTest, PageFormAndImportedFlagFollowEachPage) {
    OpenWithExtra();
    CVzDataSet* dataSet =
        Titles("h_Name = \"Survey report\" | h_Name = \"Crack in the east wall\"");
    FieldList fields;
    CVzField* form = fields.Add("$Form", "h_TextInput");
    CVzField* title = fields.Add("h_Name", "h_Subject");
    int rows = 0;
    // The expectation is worked out from the title of the row just read, so the check holds for
    // either order of the two pages. The loop also stops on an error or an unreadable document,
    // and the count after it is what exposes such an early end.
    while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
        ++rows;
        const bool imported = title->TextValue.str() == "Survey report";
        EXPECT_EQ(form->TextValue.str(), imported ? "Imported Page" : "Issue");
        EXPECT_EQ(dataSet->ImportedPageFlag, imported ? 1 : 0);
    }
    EXPECT_EQ(rows, 2);
}

// A page without the items the previous page had reads them empty: the lists
// read row after row into the same fields keep nothing of that page.
TEST_F(FetchTest, ItemsThePageLacksReadEmptyAfterAPageThatHasThem) {
    OpenWithExtra();
    CVzDataSet* dataSet =
        Titles("h_Name = \"Welcome to the Harbour project\" | h_Name = \"Project plan\"");
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Subject");
    CVzField* readers = fields.Add("h_Readers", "h_TextInput");
    CVzField* key = fields.Add("Computed_Key", "h_TextInput");
    std::map<std::string, std::pair<std::string, std::string>> rows;
    while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
        rows[title->TextValue.str()] = {readers->TextValue.str(), key->TextValue.str()};
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"Welcome to the Harbour project",
         {"[h_Managers],CN=Ann Lee/O=Harbour,Harbour Team", Unid("welcome")}},
        {"Project plan", {"", Unid("plan")}},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(FetchTest, ResponseFilterKeepsOnlyTheWantedType) {
    OpenWithExtra();
    // A main page, a response and a response to a response, in this order:
    // the trailing one is skipped and the fetch ends with 0.
    CVzDataSet* dataSet = Titles("h_Name = \"Project plan\" | h_Name = \"Re: Project plan\" | "
                                 "h_Name = \"Re: Re: Project plan\"");
    ASSERT_EQ(dataSet->GetResultCount(), 3);
    // Both settings are made after the query and act during the fetch, so the result count stays
    // at 3. The first call passes over the main page, which has type "0", and returns the reply.
    // The second passes over the type "2" page and reports the end, and the skipped page must not
    // leave its title in the field.
    dataSet->SetResponse(1);
    dataSet->WantedDocType = "1";
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Subject");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(title->TextValue.str(), "Re: Project plan");
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 0);
    EXPECT_EQ(title->TextValue.str(), "Re: Project plan");
}

TEST_F(FetchTest, FormulaFilterThroughAView) {
    OpenWithExtra();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    dataSet->FilterFormula = "h_Name = \"Project plan\" | h_Name = \"Cafe opening hours\"";
    // With this flag set the formula is evaluated page by page while fetching. That is why the
    // result count still covers the whole view, and why rejected pages are stepped over inside a
    // single FetchNextItem call.
    dataSet->SetEvalPredicateFlag(1);
    ASSERT_EQ(dataSet->Query(1, "MyView"), 1) << Text(dataSet->GetErrorMessage());
    // The view holds every main page of the form; the filter picks two.
    EXPECT_GT(dataSet->GetResultCount(), 2);
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Subject");
    std::vector<std::string> titles;
    while (dataSet->FetchNextItem(1, fields.Array()) == 1) {
        titles.push_back(title->TextValue.str());
    }
    // The view sorts by name.
    EXPECT_EQ(titles, (std::vector<std::string>{"Cafe opening hours", "Project plan"}));
    // A fetch that left this switch on would change how later reads report errors, for other data
    // sets too, because the setting does not belong to one object.
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

// One data set queried again with another filter takes the new one, also
// after one that does not compile.
TEST_F(FetchTest, FormulaFilterChangedBetweenQueries) {
    OpenWithExtra();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    dataSet->SetEvalPredicateFlag(1);
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Subject");
    const struct {
        const char* filter;
        std::vector<std::string> titles;
    } cases[] = {
        {"h_Name = \"Project plan\"", {"Project plan"}},
        {"h_Name = \"Cafe opening hours\"", {"Cafe opening hours"}},
        {"h_Name = (", {}},
        {"h_Name = \"Project plan\" | h_Name = \"Cafe opening hours\"",
         {"Cafe opening hours", "Project plan"}},
        // Each row starts without the last row's variables.
        {"seen := @If(h_Name = \"Cafe opening hours\"; \"yes\"; seen); seen = \"yes\"",
         {"Cafe opening hours"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        dataSet->FilterFormula = c.filter;
        ASSERT_EQ(dataSet->Query(1, "MyView"), 1) << Text(dataSet->GetErrorMessage());
        std::vector<std::string> titles;
        while (dataSet->FetchNextItem(1, fields.Array()) == 1) {
            titles.push_back(title->TextValue.str());
        }
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(FetchTest, FormulaFilterThatDoesNotCompileEndsTheFetch) {
    OpenWithExtra();
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    dataSet->FilterFormula = "h_Name = (";
    dataSet->SetEvalPredicateFlag(1);
    // The query succeeds although the formula is broken, since the formula is not compiled until
    // the first fetch. A caller that checks just the result of Query would miss the mistake.
    ASSERT_EQ(dataSet->Query(1, "MyView"), 1);
    FieldList fields;
    fields.Add("h_Name", "h_Subject");
    EXPECT_EQ(dataSet->FetchNextItem(1, fields.Array()), -1);
    // Searching backwards from position 0 can match at the very start alone, so this is a
    // starts-with test. The wording after the prefix is left open.
    EXPECT_EQ(Text(dataSet->GetErrorMessage()).rfind("[Tessaly, RecordSet][Tessaly] ", 0), 0u);
}

// A page deleted after the query is no longer in the result: the fetch goes
// on with the next one, on both roads and through the formula filter, and
// the deleted page's values are not served.
TEST_F(FetchTest, PageDeletedAfterTheQueryIsSkipped) {
    OpenWithExtra();
    const struct {
        const char* name;
        int useView;
        int evaluateFilter;
        const char* form;
        const char* folder;
    } cases[] = {
        {"search", 0, 0, "Meeting Minutes", "Numbers"},
        {"view", 1, 0, "Meeting Minutes", "Numbers"},
        {"view with a filter", 1, 1, "Page", "Documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVzDataSet* dataSet = DataSet(c.form, c.folder);
        dataSet->FilterFormula = c.evaluateFilter != 0 ? "@True" : "";
        dataSet->SetEvalPredicateFlag(c.evaluateFilter);
        ASSERT_EQ(c.useView != 0 ? dataSet->Query(1, "MyView") : dataSet->Query(0, ""), 1);
        std::vector<unsigned> before;
        FieldList fields;
        fields.Add("h_Name", "h_Subject");
        while (dataSet->FetchNextItem(c.useView, fields.Array()) == 1) {
            before.push_back(dataSet->GetCurrentDocument().GetNoteID());
        }
        ASSERT_GE(before.size(), 2u);

        // The first result goes after the query found it.
        ASSERT_EQ(c.useView != 0 ? dataSet->Query(1, "MyView") : dataSet->Query(0, ""), 1);
        DeletePage(before.front());
        std::vector<unsigned> after;
        long fetched = 0;
        while ((fetched = dataSet->FetchNextItem(c.useView, fields.Array())) == 1) {
            after.push_back(dataSet->GetCurrentDocument().GetNoteID());
        }
        EXPECT_EQ(fetched, 0) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(after, std::vector<unsigned>(before.begin() + 1, before.end()));
    }
}

// A field whose read fails (a number item whose stored bytes are damaged)
// makes the result -1; the other fields of the row are still read.
TEST_F(FetchTest, FailingFieldReadCompletesTheRowAndGivesMinusOne) {
    OpenWithExtra();
    {
        QzDatabase database = Form("Page")->PlaceDatabase;
        QzDocument page;
        ASSERT_EQ(database.GetDocumentByUNID(Unid("num-pos").c_str(), &page), 0u);
        ASSERT_EQ(page.Open(0), 0u);
        const char damaged[3] = {1, 2, 3}; // a number takes eight bytes
        ASSERT_EQ(
            page.CreateItem("c_Damaged", 0x300, damaged, sizeof damaged, 0, QZ_ITEM_OPTION_REPLACE),
            0u);
        ASSERT_EQ(page.Save(0), 0u);
        page.Close();
    }
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Numbers");
    dataSet->FilterFormula = "h_Name = \"Positive\"";
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    fields.Add("c_Damaged", "h_Number");
    CVzField* duration = fields.Add("c_Duration", "h_Number");
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), -1);
    EXPECT_EQ(duration->NumberValue, 2);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
    EXPECT_NE(Text(dataSet->GetErrorMessage()), QzStatusText(QZ_ERR_WRONG_TYPE));
}

TEST_F(FetchTest, MembersWithTheirGroups) {
    OpenWithExtra();
    CVzDataSet* dataSet = DataSet("Members", "TessalyACL");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* name = fields.Add("h_Name", "h_TextInput");
    CVzField* groups = fields.Add("h_Groups", "h_TextInput");
    CVzField* type = fields.Add("DocType", "h_TextInput");
    std::vector<std::string> rows;
    // Joining the three values into one text lets a single comparison check the values, the number
    // of rows and their order. Several groups of one member are joined by commas within the middle
    // part.
    while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
        rows.push_back(name->TextValue.str() + ":" + groups->TextValue.str() + ":" +
                       type->TextValue.str());
    }
    // Ben stands twice in the member list of Reviewers, so that group comes twice.
    EXPECT_EQ(rows, (std::vector<std::string>{"Ann Lee:Harbour Team:0",
                                              "Ben Ortiz:Harbour Team,Reviewers,Reviewers:0",
                                              "Chen Wu:Harbour Team:0"}));
}

// Every entry of an access-control list with each user type and access
// level (the client stores no values outside them).
TEST_F(FetchTest, AccessControlEntries) {
    Build(DemoText());
    std::vector<QzAclEntryData> entries;
    for (WORD i = 0; i < 7; ++i) {
        QzAclEntryData entry;
        entry.name = "entry" + std::to_string(i);
        entry.userType = i < 6 ? i : 5;
        entry.accessLevel = i;
        entry.rights = i == 1 ? 0xFF : (i == 2 ? 0x41 : 0);
        entry.roles = i == 1 ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{};
        entries.push_back(entry);
    }
    SetAcl("demo7", entries);
    Open("demo7");
    CVzDataSet* dataSet = DataSet("$ZQ_DBACL", "TessalyACL");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    ASSERT_EQ(dataSet->GetResultCount(), 7);

    FieldList fields;
    CVzField* name = fields.Add("entryname", "h_TextInput"); // names compared case-blind
    CVzField* user = fields.Add("UserType", "h_TextInput");
    CVzField* level = fields.Add("AccessLevel", "h_TextInput");
    CVzField* roles = fields.Add("Roles", "h_TextInput");
    const char* rightNames[] = {"CanCreateDocuments",     "CanCreatePersonalAgents",
                                "CanCreateOrvaneScript",  "CanCreatePersonalFolders",
                                "CanCreateSharedFolders", "CanDeleteDocuments",
                                "CanReadPublicDocuments", "CanWritePublicDocuments"};
    std::vector<CVzField*> rights;
    for (const char* right : rightNames) {
        rights.push_back(fields.Add(right, "h_Number"));
    }
    const char* users[] = {"Person",       "Server",      "Mixed Group", "Persons Group",
                           "Server Group", "Unspecified", "Unspecified"};
    const char* levels[] = {"No Access", "Depositor Access", "Reader", "Author",
                            "Editor",    "Designer",         "Manager"};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
        EXPECT_EQ(name->TextValue.str(), "entry" + std::to_string(i));
        EXPECT_EQ(user->TextValue.str(), users[i]) << i;
        EXPECT_EQ(level->TextValue.str(), levels[i]) << i;
        EXPECT_EQ(roles->TextValue.str(), i == 1 ? "A;B" : "") << i;
        for (std::size_t r = 0; r < rights.size(); ++r) {
            const int expected = i == 1 ? 1 : (i == 2 ? ((0x41 >> r) & 1) : 0);
            EXPECT_EQ(rights[r]->NumberValue, expected) << i << " " << rightNames[r];
            EXPECT_EQ(rights[r]->DoubleValue, expected) << i << " " << rightNames[r];
        }
    }
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 0);
}

TEST_F(FetchTest, ReplicaIdSecondWordFirst) {
    // The two halves differ, so a swap would show as 00001234:ABCDEF01. The second half also
    // begins with zeros, which have to survive as eight digits.
    BuildAndOpen("place rep\n  version 7\n  replica ABCDEF01:00001234\nform Page\nfolder Box\n"
                 "page p\n  form Page\n  folder Box\n  title P\n",
                 "rep");
    CVzDataSet* dataSet = DataSet("Page", "Box");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* replica = fields.Add("$ZQ_DBReplicaID", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(replica->TextValue.str(), "ABCDEF01:00001234");
}

} // namespace

namespace {

// A point in time as hundredths of a second since 1970, read as UTC. For example, 1970-01-01 at
// hour 1 is 3600 seconds and gives 360000. The tm structure counts years from 1900 and months from
// 0, hence the two subtractions. timegm ignores the local zone, whereas mktime would shift the
// result by the zone that the test sets. The cast comes before the multiplication so that the
// product is formed in 64 bits.
std::int64_t UtcHundredths(int year, int month, int day, int hour) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    return static_cast<std::int64_t>(timegm(&parts)) * 100;
}

struct LocalTimeCase {
    const char* name;
    int option;
    bool nowInSummer;
    int expectedHour;    // of 2008-07-01 12:00 UTC in Central European time
    int otherSeasonHour; // the same once now is in the other season
};

class LocalTimeTest : public DataSetFixture, public ::testing::WithParamInterface<LocalTimeCase> {
protected:
    // The zone and the clock are settings outside the fixture object and would carry over into
    // later tests, so both are put back even when a check failed, because gtest still calls
    // TearDown then.
    void TearDown() override {
        QzStandinAdmin::SetInternational(m_saved);
        QzStandinAdmin::UseSystemClock();
        DataSetFixture::TearDown();
    }
    // Filled when the fixture object is constructed, before the test body changes the zone, so it
    // holds the setting to go back to.
    QzInternational m_saved = QzInternational::Current();
};

int LocalHour(CVzDataSet& dataSet) {
    QzDatetime value = QzDatetime::FromUtcHundredths(UtcHundredths(2008, 7, 1, 12));
    EXPECT_EQ(dataSet.ConvertToLocalTime(value), 1);
    int hour = -1;
    EXPECT_EQ(value.GetTime(&hour, nullptr, nullptr, nullptr), 0u);
    return hour;
}

// Summer values are moved an hour back only with the option 1 while it is
// winter now. The rule is taken when a query runs: its rows keep it when the
// season turns during the select, the next query takes the new one.
TEST_P(LocalTimeTest, ZoneAndDaylightSavingRule) {
    OpenDemo();
    WriteOptions(std::string("[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions]\n"
                             "AdjustTZ = ") +
                 std::to_string(GetParam().option) + "\n");
    ASSERT_EQ(QzStandinAdmin::SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3"), 0u);
    const std::int64_t summer = UtcHundredths(2008, 8, 1, 12);
    const std::int64_t winter = UtcHundredths(2008, 1, 15, 12);
    QzStandinAdmin::SetClock(GetParam().nowInSummer ? summer : winter);
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    EXPECT_EQ(LocalHour(*dataSet), GetParam().expectedHour);

    QzStandinAdmin::SetClock(GetParam().nowInSummer ? winter : summer);
    EXPECT_EQ(LocalHour(*dataSet), GetParam().expectedHour);
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    EXPECT_EQ(LocalHour(*dataSet), GetParam().otherSeasonHour);

    QzDatetime dateOnly;
    ASSERT_EQ(dateOnly.SetDate(7, 1, 2008), 0u);
    const QzDatetime before = dateOnly;
    EXPECT_EQ(dataSet->ConvertToLocalTime(dateOnly), 1);
    EXPECT_TRUE(dateOnly == before);
}

INSTANTIATE_TEST_SUITE_P(Rules, LocalTimeTest,
                         ::testing::Values(LocalTimeCase{"WinterNowOptionOn", 1, false, 13, 14},
                                           LocalTimeCase{"WinterNowOptionOff", 0, false, 14, 14},
                                           LocalTimeCase{"SummerNowOptionOn", 1, true, 14, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the caller's throw-all-errors switch on, a field the page holds in
// another kind (a title read as a number) is no thrown failure: the fetch
// reads with statuses returned and gives the switch back as it was.
TEST_F(DataSetFixture, CallersThrowingModeDoesNotFailTheRow) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* title = fields.Add("h_Name", "h_Number");
    title->NumberValue = 5;
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1);
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(title->NumberValue, 0); // a title is no number
}

// A place has no schema: under one item name pages hold texts, numbers,
// date-times and rich text. Each column serves the page's value in its own
// kind where a conversion exists (texts as the formula language's @Text
// gives them, rich text as its plain text, numbers and dates read from
// texts), otherwise no value, and every row of the select is read, by a
// search and through a view alike.
constexpr const char* kMixedPlace = R"(place mixed
  version 7
form Report
  field Note h_TextInput system c_Note
  field Count h_Number system c_Count
  field When h_DateControl system c_When
  field Summary h_TextInput system PageBody
folder Documents
view ByTitle
  select "SELECT h_Type = \"0\""
  column h_Name ascending
page plain
  form Report
  folder Documents
  title "a plain"
  field Note "plain"
  field Count 3
  field When 2008-03-15
  body plain "summary line"
page number
  form Report
  folder Documents
  title "b number"
  item c_Note number 12.5
  item c_Count text "7"
  item c_When number 5
  body html "<p>Rich <b>summary</b></p>"
page time
  form Report
  folder Documents
  title "c time"
  item c_Note time "2008-03-15 14:30:00"
  item c_Count text "seven"
  item c_When text "3/16/2008"
  body composite "Line one"
page list
  form Report
  folder Documents
  title "d list"
  item c_Note number 1 2.5
  item c_Count text " 8 "
  item c_When time
)";

TEST_F(DataSetFixture, MixedItemKindsAreServedInTheColumnsKind) {
    BuildAndOpen(kMixedPlace, "mixed");
    CVzForm* form = Form("Report");
    form->ParentFolder = Folder("Documents");
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    struct Row {
        std::string note;
        int count;
        std::string when; // the date as "month/day/year", "" for none
        std::string summary;
        bool operator==(const Row& other) const {
            return note == other.note && count == other.count && when == other.when &&
                   summary == other.summary;
        }
    };
    // The note's text as the formula language gives it, evaluated on the page.
    const std::map<std::string, std::string> atText = {
        {"a plain", "plain"}, {"b number", "12.5"}, {"d list", "1"}};
    const std::map<std::string, Row> expected = {
        {"a plain", {"plain", 3, "3/15/2008", "summary line"}},
        {"b number", {"12.5", 7, "", "Rich summary"}},
        {"c time", {"", 0, "3/16/2008", "Line one"}}, // the note: @Text, checked below
        {"d list", {"1", 8, "", ""}},
    };
    for (const int useView : {0, 1}) {
        SCOPED_TRACE(useView != 0 ? "view" : "search");
        CVzDataSet* dataSet = DataSet("Report", "Documents");
        ASSERT_EQ(dataSet->Query(useView, useView != 0 ? "ByTitle" : ""), 1)
            << Text(dataSet->GetErrorMessage());
        FieldList fields;
        CVzField* title = fields.Add("h_Name", "h_Subject");
        CVzField* note = fields.Add("c_Note", "h_TextInput");
        CVzField* count = fields.Add("c_Count", "h_Number");
        CVzField* when = fields.Add("c_When", "h_DateControl");
        CVzField* summary = fields.Add("PageBody", "h_TextInput");
        std::map<std::string, Row> rows;
        long result = 0;
        while ((result = dataSet->FetchNextItem(useView, fields.Array())) == 1) {
            Row row{note->TextValue.str(), count->NumberValue, "", summary->TextValue.str()};
            int month = 0, day = 0, year = 0;
            if (when->DateValue.GetDate(&month, &day, &year) == 0) {
                row.when =
                    std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
            }
            // One road, one answer: the formula language's @Text of the item.
            CVzField* formNote = nullptr;
            ASSERT_EQ(form->GetField("Note", formNote), 1);
            formNote->TextValue.SetText("unset");
            int length = 0;
            int second = 0;
            char name[] = "Note";
            ASSERT_EQ(dataSet->EvaluateFormula("@Text(c_Note)", length, second, name), 1)
                << Text(dataSet->GetErrorMessage());
            EXPECT_EQ(row.note, formNote->TextValue.str()) << title->TextValue.str();
            if (title->TextValue.str() == "c time") {
                EXPECT_NE(row.note.find("2008"), std::string::npos) << row.note;
                row.note = "";
            }
            rows[title->TextValue.str()] = row;
        }
        EXPECT_EQ(result, 0) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(rows.size(), expected.size());
        for (const auto& [name, row] : expected) {
            SCOPED_TRACE(name);
            ASSERT_EQ(rows.count(name), 1u);
            EXPECT_EQ(rows[name].note, row.note);
            EXPECT_EQ(rows[name].count, row.count);
            EXPECT_EQ(rows[name].when, row.when);
            EXPECT_EQ(rows[name].summary, row.summary);
        }
    }
}

// Column sets a statement's fields may take, in turn, between two fetches of
// one data set: the same items in other kinds (the number read as text, a
// text read as a number), one item under two kinds, a null entry, the key.
struct ColumnSpec {
    const char* internalName; // null: a null entry of the list
    const char* typeName;
};
const std::vector<std::vector<ColumnSpec>> kColumnSets = {
    {{"h_Name", "h_Subject"},
     {"c_Note", "h_TextInput"},
     {"c_Count", "h_Number"},
     {"c_When", "h_DateControl"}},
    {{"h_Name", "h_Subject"},
     {"c_Count", "h_TextInput"},
     {"c_Note", "h_Number"},
     {"c_When", "h_TextInput"},
     {"$Form", "h_TextInput"}},
    {{"c_Note", "h_TextInput"},
     {"c_Note", "h_Number"},
     {nullptr, nullptr},
     {"Computed_Key", "h_TextInput"},
     {"PageBody", "h_TextInput"},
     {"h_Name", "h_Subject"}},
};

// What a field of its kind took from the row.
std::string ValueOf(const CVzField* field) {
    switch (field->GetFieldKind()) {
    case VZ_FIELD_NUMBER:
        return std::to_string(field->DoubleValue);
    case VZ_FIELD_DATECONTROL: {
        int month = 0, day = 0, year = 0;
        return field->DateValue.GetDate(&month, &day, &year) == 0
                   ? std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year)
                   : std::string();
    }
    default:
        return field->TextValue.str() + "|" + std::string(field->FieldValue);
    }
}

std::vector<std::string> RowOf(FieldList& fields) {
    std::vector<std::string> row;
    CObArray* array = fields.Array();
    for (int i = 0; i < array->GetSize(); ++i) {
        const auto* field = static_cast<const CVzField*>(array->GetAt(i));
        row.push_back(field != nullptr ? ValueOf(field) : "null");
    }
    return row;
}

void Fill(FieldList& fields, const std::vector<ColumnSpec>& columns) {
    for (const ColumnSpec& column : columns) {
        if (column.internalName == nullptr) {
            fields.AddNull();
        } else {
            fields.Add(column.internalName, column.typeName);
        }
    }
}

// The data set works out how to read its fields once and reuses it row after
// row: fields that change between fetches (another list, or the same fields
// given another kind or item name) are read by what they are now, as a data
// set that always had them reads them.
TEST_F(DataSetFixture, FieldsChangedBetweenFetchesAreReadAsTheyAreNow) {
    BuildAndOpen(kMixedPlace, "mixed");
    // Each column set over every row, on a data set of its own.
    std::vector<std::vector<std::vector<std::string>>> alone;
    for (const auto& columns : kColumnSets) {
        CVzDataSet* dataSet = DataSet("Report", "Documents");
        ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        FieldList fields;
        Fill(fields, columns);
        alone.emplace_back();
        while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
            alone.back().push_back(RowOf(fields));
        }
        ASSERT_EQ(alone.back().size(), 4u);
    }

    // One data set, another list on every row.
    std::vector<FieldList> lists(kColumnSets.size());
    for (std::size_t i = 0; i < kColumnSets.size(); ++i) {
        Fill(lists[i], kColumnSets[i]);
    }
    CVzDataSet* turns = DataSet("Report", "Documents");
    ASSERT_EQ(turns->Query(0, ""), 1);
    for (std::size_t row = 0; row < 4; ++row) {
        const std::size_t set = (row + 1) % kColumnSets.size();
        ASSERT_EQ(turns->FetchNextItem(0, lists[set].Array()), 1) << row;
        EXPECT_EQ(RowOf(lists[set]), alone[set][row]) << "row " << row << ", set " << set;
    }

    // One data set and one list whose fields turn into those of the next set.
    CVzDataSet* changing = DataSet("Report", "Documents");
    ASSERT_EQ(changing->Query(0, ""), 1);
    FieldList fields;
    Fill(fields, kColumnSets[0]);
    for (std::size_t row = 0; row < 4; ++row) {
        const std::size_t set = row % 2; // the first two sets begin alike
        for (std::size_t i = 0; i < kColumnSets[0].size(); ++i) {
            auto* field = static_cast<CVzField*>(fields.Array()->GetAt(static_cast<int>(i)));
            field->SetInternalName(kColumnSets[set][i].internalName);
            field->SetFieldType(kColumnSets[set][i].typeName);
        }
        ASSERT_EQ(changing->FetchNextItem(0, fields.Array()), 1) << row;
        std::vector<std::string> expected = alone[set][row];
        expected.resize(kColumnSets[0].size());
        EXPECT_EQ(RowOf(fields), expected) << "row " << row << ", set " << set;
    }
}

} // namespace

namespace {

// Damaged parent references: a "$REF" cycle and a "$REF" too short to name
// a parent.
class DamagedRefTest : public FetchTest {
protected:
    // Returns the page already opened, ready to be changed. The caller saves and closes it before
    // it runs a query, so that the fetch reads the damaged item from the database.
    QzDocument Page(const char* label) {
        QzDocument document;
        QzDatabase database = Form("Page")->PlaceDatabase;
        EXPECT_EQ(database.GetDocumentByUNID(Unid(label).c_str(), &document), 0u);
        EXPECT_EQ(document.Open(0), 0u);
        return document;
    }
};

TEST_F(DamagedRefTest, ParentCycleEndsTheFolderWalk) {
    OpenWithExtra();
    // plan-reply2 answers plan-reply; make plan-reply answer plan-reply2.
    QzDocument reply = Page("plan-reply");
    QzDocument reply2 = Page("plan-reply2");
    // After this the chain runs from plan-reply2 to plan-reply and back to plan-reply2, and the
    // main page in Documents is no longer reached. A walk without a stop would keep the fetch from
    // returning. The expected result is an empty folder name, while the type stays "2" because the
    // parent is itself a response.
    ASSERT_EQ(reply.MakeResponse(reply2), 0u);
    ASSERT_EQ(reply.Save(), 0u);
    reply.Close();
    reply2.Close();

    CVzDataSet* dataSet = Titles("h_Name = \"Re: Re: Project plan\"");
    FieldList fields;
    CVzField* folder = fields.Add("$Folder", "h_TextInput");
    CVzField* type = fields.Add("DocType", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    EXPECT_EQ(folder->TextValue.str(), "");
    EXPECT_EQ(type->TextValue.str(), "2");
}

TEST_F(DamagedRefTest, ShortParentReferenceNamesNoParent) {
    OpenWithExtra();
    QzDocument reply = Page("plan-reply");
    const char empty[2] = {0, 0}; // an entry count of 0 and no reference
    // The replace option swaps out the reference that the page already has. The item therefore
    // exists but is too short to hold an id, which is a different case from a page without $REF.
    ASSERT_EQ(reply.CreateItem("$REF", 0x0E01, empty, sizeof empty, 0, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(reply.Save(), 0u);
    reply.Close();

    CVzDataSet* dataSet = Titles("h_Name = \"Re: Project plan\"");
    FieldList fields;
    CVzField* ref = fields.Add("$REF", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    // The row is still delivered with 1, so a damaged reference is treated as no parent and not as
    // an error. Get$REF answers 0 for the same page, and its output must not be read then.
    EXPECT_EQ(ref->HasParentFlag, 0);
    UNIVERSALNOTEID_tag id;
    EXPECT_EQ(dataSet->Get$REF(&id), 0);
}

} // namespace

// A folder of many pages, every tenth with a response, and pages of another
// folder in between: a select reads them in several batches.
class BulkFetchTest : public DataSetFixture {
protected:
    static constexpr int kPages = 300;

    void SetUp() override {
        DataSetFixture::SetUp();
        std::string text = "place bulk\n  version 7\nform Page\nfolder Bulk\nfolder Other\n";
        for (int i = 0; i < kPages; ++i) {
            const std::string name = "p" + std::to_string(i);
            text += "page " + name + "\n  form Page\n  folder " + (i % 3 == 2 ? "Other" : "Bulk") +
                    "\n  title " + name + "\n";
            if (i % 10 == 0) {
                text += "page r" + std::to_string(i) + "\n  form Page\n  parent " + name +
                        "\n  title r" + std::to_string(i) + "\n";
            }
            if (i % 3 != 2) {
                m_titles.push_back(name);
            }
        }
        BuildAndOpen(text, "bulk");
    }

    // The titles of the next `count` rows (all when -1).
    std::vector<std::string> Fetch(CVzDataSet* dataSet, int count = -1) {
        FieldList fields;
        CVzField* title = fields.Add("h_Name", "h_Subject");
        std::vector<std::string> titles;
        long fetched = 0;
        while ((count < 0 || static_cast<int>(titles.size()) < count) &&
               (fetched = dataSet->FetchNextItem(0, fields.Array())) == 1) {
            titles.push_back(title->TextValue.str());
        }
        EXPECT_NE(fetched, -1) << Text(dataSet->GetErrorMessage());
        return titles;
    }

    std::vector<std::string> m_titles; // of the Bulk folder's main pages, in note order
};

TEST_F(BulkFetchTest, SelectOfSeveralBatchesGivesEveryRowOnceInOrder) {
    CVzDataSet* dataSet = DataSet("Page", "Bulk");
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    // Responses carry no folder id: this table finds the main pages only.
    EXPECT_EQ(dataSet->GetResultCount(), 200);
    EXPECT_EQ(Fetch(dataSet), m_titles);
    EXPECT_EQ(dataSet->HasMoreItems(), 0);
    // The responses' table of the same folder gives the responses only.
    dataSet = DataSet("Page", "Bulk");
    dataSet->DocumentKind = 4;
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    std::vector<std::string> responses;
    for (int i = 0; i < kPages; i += 10) {
        if (i % 3 != 2) {
            responses.push_back("r" + std::to_string(i));
        }
    }
    EXPECT_EQ(Fetch(dataSet), responses);
}

// A query made again in the middle of a fetch starts over; an insert meanwhile
// is among the rows of the new query only.
TEST_F(BulkFetchTest, SelectInterruptedAndMadeAgainStartsOver) {
    CVzDataSet* dataSet = DataSet("Page", "Bulk");
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    const std::vector<std::string> first = Fetch(dataSet, 100);
    EXPECT_EQ(first, std::vector<std::string>(m_titles.begin(), m_titles.begin() + 100));
    CVzDataSet* writer = DataSet("Page", "Bulk");
    FieldList values;
    values.Add("h_Name", "h_Subject")->SetFieldValue("late");
    QzDocument none;
    ASSERT_EQ(writer->Insert(*values.Array(), none), 0) << Text(writer->GetErrorMessage());
    const std::vector<std::string> rest = Fetch(dataSet);
    EXPECT_EQ(rest, std::vector<std::string>(m_titles.begin() + 100, m_titles.end()))
        << "a page made after the query is not among its rows";
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    std::vector<std::string> all = m_titles;
    all.push_back("late");
    EXPECT_EQ(Fetch(dataSet), all);
}

// Pages deleted or moved to another folder before their batch is read are
// not among the rows; the rows after them still come.
TEST_F(BulkFetchTest, PagesChangedBeforeTheirBatchIsReadAreLeftOut) {
    CVzDataSet* dataSet = DataSet("Page", "Bulk");
    ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
    const std::vector<std::string> first = Fetch(dataSet, 10);
    QzDatabase database = Form("Page")->PlaceDatabase;
    QzDocument page;
    ASSERT_EQ(database.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", "p250").c_str(), &page),
              0u);
    ASSERT_EQ(database.DeleteDocument(page), 0u);
    ASSERT_EQ(database.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", "p260").c_str(), &page),
              0u);
    ASSERT_EQ(page.Open(0), 0u);
    ASSERT_EQ(page.CreateItem("h_FolderUNID", QzText("elsewhere"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(page.Save(0), 0u);
    std::vector<std::string> expected(m_titles.begin() + 10, m_titles.end());
    std::erase(expected, "p250");
    std::erase(expected, "p260");
    EXPECT_EQ(Fetch(dataSet), expected);
}

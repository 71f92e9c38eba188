// Page writes through the data set: inserts with and without a parent found
// by its key, updates of several rows, the page key, deletes with responses.
// Results are read back through the data set's own fetch and independently
// from the database file.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "DataSetWriteFixture.h"
#include "VXAttach.h"

namespace {

const char* const kPlace = R"(place alpha
  version 7
form "Page"
form "Meeting Minutes"
  field Topic h_TextInput
  field Count h_Number
folder Documents
page top
  form Page
  folder Documents
  title "Top"
page reply1
  form Page
  parent top
page reply2
  form Page
  parent top
page reply11
  form Page
  parent reply1
page other
  form Page
  folder Documents
  title "Other"
view ByName
  select "SELECT h_Type = \"0\""
  column h_Name ascending
)";

// Exposes the data set's key helpers.
class KeyedDataSet : public CVzDataSet {
public:
    using CVzDataSet::ConvertUNIDToText;
    using CVzDataSet::CreateComputedKey;
    using CVzDataSet::CVzDataSet;
    using CVzDataSet::FindParent;
};

class WriteDataSetTest : public DataSetWriteFixture {
protected:
    WriteDataSetTest()
        : DataSetWriteFixture(kPlace) {}

    // The names of the pages the data set's own fetch hands out.
    std::vector<std::string> FetchedNames(const char* form) {
        CVzDataSet* reader = DataSet(form, "Documents");
        // Query and FetchNextItem answer 1 on success, whereas the write calls answer 0 and -1, so
        // the two kinds of result must not be mixed up.
        EXPECT_EQ(reader->Query(0, ""), 1) << Text(reader->GetErrorMessage());
        FieldList fields;
        CVzField* name = fields.Add("h_Name", "h_Subject");
        std::vector<std::string> names;
        // Each fetch refills the same field object, so the text is copied into a std::string
        // before the next one.
        while (reader->FetchNextItem(0, fields.Array()) == 1) {
            names.push_back(name->TextValue.GetText());
        }
        return names;
    }
};

// The words of each half come out in reverse: File {1, 2} prints as 00000002 00000001, then Note
// {3, 4} as 00000004 00000003.
TEST_F(WriteDataSetTest, PageKeyTextWordOrder) {
    UNIVERSALNOTEID_tag id;
    id.File[0] = 1;
    id.File[1] = 2;
    id.Note[0] = 3;
    id.Note[1] = 4;
    // 32 hex digits and the terminator need 33 bytes. The old content shows that the call
    // overwrites the buffer.
    char text[34] = "stale";
    KeyedDataSet::ConvertUNIDToText(&id, text, sizeof text);
    EXPECT_STREQ(text, "00000002000000010000000400000003");
    // A null id has to empty the buffer; otherwise the digits of the previous call would pass for
    // this one's result.
    KeyedDataSet::ConvertUNIDToText(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// Key, page type and document kind together decide the outcome. A key that finds top gives a
// response, an unknown key is accepted for a main page, and a response by type or by kind 8 is
// refused when no parent is found.
TEST_F(WriteDataSetTest, InsertByParentKey) {
    struct Case {
        const char* label;
        std::string key;
        VzPageType pageType;
        WORD kind;
        bool created;
        bool response;
    };
    // The last key contains quotes and a |@True| term. Put unescaped into a selection formula, it
    // could match unrelated pages, so it must count as plain text and find no parent.
    const Case cases[] = {
        {"id text finds the parent", Unid("top"), VZ_PAGE_UNSET, 4, true, true},
        {"main page with an unknown key", "NOPE", VZ_PAGE_MAIN, 2, true, false},
        {"response kind without a parent", "NOPE", VZ_PAGE_UNSET, 8, false, false},
        {"quoted key finds nothing", "x\")|@True|(\"", VZ_PAGE_RESPONSE, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CVzDataSet* dataSet = DataSet("Page", "Documents");
        dataSet->SetPageType(c.pageType);
        dataSet->DocumentKind = c.kind;
        FieldList fields;
        fields.Add("h_Name", "h_Subject")->SetFieldValue(c.label);
        CString key(c.key.c_str());
        // Taken before the call, so that a refused insert can be shown to leave the file exactly
        // as it was.
        const std::string before = Dump();
        const long result = dataSet->Insert(*fields.Array(), key);
        if (!c.created) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(Text(dataSet->GetErrorMessage()),
                      "Error inserting document, Parent document not found");
            EXPECT_EQ(Dump(), before);
            continue;
        }
        ASSERT_EQ(result, 0) << Text(dataSet->GetErrorMessage());
        // Insert makes the new page the data set's current document, which is how the test learns
        // its note id.
        const DWORD id = dataSet->GetCurrentDocument().GetNoteID();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(StoredValue(id, "Form"), "\"h_PageUI\"");
        EXPECT_EQ(StoredValue(id, "h_Name"), std::string("\"") + c.label + "\"");
        // $REF is the link to the parent: the first case must store top's id there, while the main
        // page must have no such item at all.
        EXPECT_EQ(StoredValue(id, "$REF"), c.response ? Unid("top") : "<absent>");
    }
    // The main page is listed by the store's own fetch.
    const std::vector<std::string> names = FetchedNames("Page");
    EXPECT_NE(std::find(names.begin(), names.end(), "main page with an unknown key"), names.end());
}

TEST_F(WriteDataSetTest, ComputedKeyIsOneItemAndFindsTheParent) {
    // Created directly instead of through DataSet(), because the test needs the key helpers that
    // KeyedDataSet makes public.
    auto keyed = std::make_unique<KeyedDataSet>(Form("Page"), Folder("Documents"));
    KeyedDataSet* dataSet = keyed.get();
    FieldList fields;
    fields.Add("h_Name", "h_Subject")->SetFieldValue("keyed");
    QzDocument none;
    ASSERT_EQ(dataSet->Insert(*fields.Array(), none), 0) << Text(dataSet->GetErrorMessage());
    const DWORD id = dataSet->GetCurrentDocument().GetNoteID();
    QzDatetime modified;
    ASSERT_EQ(dataSet->CreateComputedKey(modified), 1) << Text(dataSet->GetErrorMessage());
    // The repeated call must replace the item written by the first, not add another beside it.
    ASSERT_EQ(dataSet->CreateComputedKey(modified), 1);
    EXPECT_FALSE(modified.IsEmpty());
    int keys = 0;
    // A note can hold several items of one name, so they are counted instead of looked up by name.
    for (const QzNoteItem& item : Stored(id).items) {
        keys += item.name == "Computed_Key" ? 1 : 0;
    }
    EXPECT_EQ(keys, 1);
    QzUniversalID unid;
    dataSet->GetCurrentDocument().GetUniversalID(&unid);
    EXPECT_EQ(StoredValue(id, "Computed_Key"), "\"" + unid.GetText() + "\"");

    // A later write on the same page keeps the key.
    CVzField body;
    body.SetInternalName("PageBody");
    CString html("<p>after the key</p>");
    // Works on the page inserted above, which is still the current one.
    ASSERT_EQ(dataSet->UpdateRTF(&body, html), 0) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(StoredValue(id, "Computed_Key"), "\"" + unid.GetText() + "\"");

    CString key(unid.GetText().c_str());
    QzDocument parent;
    // The key is the text of the page's own universal id, so the lookup has to lead back to that
    // same page.
    ASSERT_EQ(dataSet->FindParent(key, parent), 1);
    EXPECT_EQ(parent.GetNoteID(), id);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

// Two rows in one statement, the second page lacking an item the first has:
// both are written and both read back.
TEST_F(WriteDataSetTest, UpdateOfTwoRowsWhoseSecondLacksAnItem) {
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Documents");
    for (const char* topic : {"first", "second"}) {
        FieldList fields;
        fields.Add("c_Topic", "h_TextInput")->SetFieldValue(topic);
        // Only the first page gets c_Count, so the second read in the loop below meets a missing
        // item.
        if (std::string(topic) == "first") {
            fields.Add("c_Count", "h_Number")->SetFieldValue("4.7");
        }
        QzDocument none;
        ASSERT_EQ(dataSet->Insert(*fields.Array(), none), 0) << Text(dataSet->GetErrorMessage());
    }
    CVzDataSet* rows = DataSet("Meeting Minutes", "Documents");
    ASSERT_EQ(rows->Query(0, ""), 1);
    FieldList read;
    read.Add("c_Topic", "h_TextInput");
    std::vector<int> counts;
    std::vector<std::string> topics;
    while (rows->FetchNextItem(0, read.Array()) == 1) {
        // The change holds h_Name alone; topic and count are read afterwards to show that the
        // update left them in place.
        FieldList change;
        change.Add("h_Name", "h_Subject")->SetFieldValue("updated");
        ASSERT_EQ(rows->Update(*change.Array()), 0) << Text(rows->GetErrorMessage());
        // A new list for each row keeps the first row's count from being mistaken for the
        // second's.
        FieldList back;
        CVzField* count = back.Add("c_Count", "h_Number");
        CVzField* topic = back.Add("c_Topic", "h_TextInput");
        ASSERT_EQ(rows->GetTSFieldValues(*back.Array()), 0) << Text(rows->GetErrorMessage());
        counts.push_back(count->NumberValue);
        topics.emplace_back(topic->TextValue.GetText());
    }
    EXPECT_EQ(topics, (std::vector<std::string>{"first", "second"}));
    // The stored 4.7 is cut to 4 in NumberValue, and the missing item reads as 0.
    EXPECT_EQ(counts, (std::vector<int>{4, 0}));
    const std::vector<std::string> names = FetchedNames("Meeting Minutes");
    EXPECT_EQ(names, (std::vector<std::string>{"updated", "updated"}));
}

// Nothing has been inserted or fetched, so there is no current page and each of the three writes
// must answer -1.
TEST_F(WriteDataSetTest, WritesWithoutACurrentPageFail) {
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    FieldList fields;
    fields.Add("h_Name", "h_Subject")->SetFieldValue("x");
    EXPECT_EQ(dataSet->Update(*fields.Array()), -1);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
    CVzField body;
    body.SetInternalName("PageBody");
    CString html("<p/>");
    EXPECT_EQ(dataSet->UpdateRTF(&body, html), -1);
    EXPECT_EQ(dataSet->DeleteCurrentDoc(), -1);
}

TEST_F(WriteDataSetTest, DeleteTakesTheResponsesFirst) {
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* name = fields.Add("h_Name", "h_Subject");
    bool deleted = false;
    // The loop goes on after the delete, so fetching has to cope with its current page having just
    // been removed.
    while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
        if (std::string(name->TextValue.GetText()) == "Top") {
            ASSERT_EQ(dataSet->DeleteCurrentDoc(), 0) << Text(dataSet->GetErrorMessage());
            deleted = true;
        }
    }
    // Reports a fetch that never reached Top as a failure of its own, before the notes are
    // examined.
    ASSERT_TRUE(deleted);
    QzDatabase database = OpenRaw();
    for (const char* label : {"top", "reply1", "reply2", "reply11", "other"}) {
        QzNoteData note;
        // reply11 lies two levels below top, so removing only the direct responses would not be
        // enough. The page other must still read with status 0.
        const QzStatus status =
            QzStandinAdmin::ReadNote(database, m_builder.GetPageNoteId("main.qdb", label), note);
        EXPECT_EQ(status, std::string(label) == "other" ? 0u : 551u) << label; // 551: deleted
    }
    database.Close();
}

// Runs with the global throw mode off and on, since MakeResponse must hand back whichever value it
// found.
TEST_F(WriteDataSetTest, MakeResponseRestoresTheCallersMode) {
    for (int mode : {0, 1}) {
        CVzDataSet* dataSet = DataSet("Page", "Documents");
        dataSet->SetPageType(VZ_PAGE_REVISION);
        QzDatabase database = OpenRaw();
        QzDocument parent;
        QzDocument page;
        ASSERT_EQ(database.GetDocumentByUNID(Unid("top").c_str(), &parent), 0u);
        ASSERT_EQ(database.GetDocumentByUNID(Unid("other").c_str(), &page), 0u);
        // Set only after the lookups, which report failure through their returned status; with the
        // mode on, errors are thrown instead.
        QzSetThrowAllErrorsGlobal(mode);
        EXPECT_EQ(dataSet->MakeResponse(parent, page), 0) << Text(dataSet->GetErrorMessage());
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
        // Switched off again so that the reads below and later tests don't inherit mode 1.
        QzSetThrowAllErrorsGlobal(0);
        const DWORD id = page.GetNoteID();
        database.Close();
        EXPECT_EQ(StoredValue(id, "h_PageType"), "\"h_Revision\"");
        EXPECT_EQ(StoredValue(id, "$REF"), Unid("top"));
    }
}

// Each write and evaluation on the current page gives the caller's
// throw-all-errors mode back, and the selects that follow on the same
// connection read every page, also those that lack the items they ask for,
// by a search and through a view.
TEST_F(WriteDataSetTest, EveryOperationKeepsTheCallersModeAndSelectsGoOn) {
    const std::string local = m_dir / "local.txt";
    auto attach = [&](CVzDataSet& dataSet, int versions) {
        std::ofstream(local) << "data";
        CObArray files;
        auto* file = new CVXAttach();
        file->PutAttachName("local.txt");
        file->PutAttachPath(local.c_str());
        files.Add(file);
        if (versions == 1) {
            const std::string older = m_dir / "local.v1";
            std::ofstream(older) << "older";
            auto* version = new CVXAttach();
            version->PutAttachName("local.txt$1");
            version->PutAttachPath(older.c_str());
            version->SetVersionNumber("1");
            file->AddVersion(version);
        }
        FieldList row;
        const long result = dataSet.AttachFile(files, *row.Array(), versions);
        delete file;
        return result;
    };
    const struct {
        const char* name;
        std::function<long(CVzDataSet&)> run;
    } operations[] = {
        {"insert",
         [](CVzDataSet& dataSet) {
             FieldList fields;
             fields.Add("h_Name", "h_Subject")->SetFieldValue("Inserted");
             QzDocument none;
             return dataSet.Insert(*fields.Array(), none);
         }},
        {"response by key",
         [&](CVzDataSet& dataSet) {
             FieldList fields;
             fields.Add("h_Name", "h_Subject")->SetFieldValue("Answer");
             dataSet.DocumentKind = 4;
             CString key(Unid("top").c_str());
             return dataSet.Insert(*fields.Array(), key);
         }},
        {"update",
         [](CVzDataSet& dataSet) {
             FieldList fields;
             fields.Add("c_Topic", "h_TextInput")->SetFieldValue("topic");
             return dataSet.Update(*fields.Array());
         }},
        {"rich text",
         [](CVzDataSet& dataSet) {
             CVzField body;
             body.SetInternalName("PageBody");
             CString html("<p>body</p>");
             return dataSet.UpdateRTF(&body, html);
         }},
        {"read back",
         [](CVzDataSet& dataSet) {
             FieldList fields;
             fields.Add("h_Name", "h_Subject");
             return dataSet.GetTSFieldValues(*fields.Array());
         }},
        {"attach", [&](CVzDataSet& dataSet) { return attach(dataSet, 0); }},
        {"attach with versions", [&](CVzDataSet& dataSet) { return attach(dataSet, 1); }},
        {"evaluate",
         [](CVzDataSet& dataSet) {
             int truth = 0;
             return dataSet.EvaluateFormula("@True", truth) == 1 ? 0L : -1L;
         }},
    };
    for (const int mode : {0, 1}) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + ", caller's mode " + std::to_string(mode));
            CVzDataSet* dataSet = DataSet("Page", "Documents");
            ASSERT_EQ(dataSet->Query(0, ""), 1);
            FieldList none;
            QzSetThrowAllErrorsGlobal(mode);
            ASSERT_EQ(dataSet->FetchNextItem(0, none.Array()), 1);
            EXPECT_EQ(operation.run(*dataSet), 0) << Text(dataSet->GetErrorMessage());
            EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
            for (const int useView : {0, 1}) {
                CVzDataSet* reader = DataSet("Page", "Documents");
                ASSERT_EQ(reader->Query(useView, useView != 0 ? "ByName" : ""), 1);
                FieldList fields;
                fields.Add("h_Name", "h_Subject");
                fields.Add("c_Topic", "h_TextInput");
                fields.Add("c_Count", "h_Number");
                fields.Add("Start", "h_DateControl");
                int rows = 0;
                long result = 0;
                while ((result = reader->FetchNextItem(useView, fields.Array())) == 1) {
                    ++rows;
                }
                EXPECT_EQ(result, 0) << useView << ": " << Text(reader->GetErrorMessage());
                EXPECT_GT(rows, 0);
                EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
            }
            QzSetThrowAllErrorsGlobal(0);
        }
    }
}

} // namespace

// The version-8 data set's writes on the demo place: pages filed by the
// folder tree (sub-folder paths made on the way), the folders that file
// nothing, updates, and wiki versions written newest first.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzItem.h"
#include "QzSearchOptions.h"
#include "QzText.h"
#include "VXAttach.h"
#include "VantryCorvaleDataSet.h"
#include "VantryCorvaleForm.h"
#include "VantryFixture.h"
#include "VzField.h"
#include "VzRichTextItem.h"

namespace {

// A field list that owns its fields, as the driver's copies do.
struct FieldList {
    // The array holds bare pointers. The destructor deletes whatever is in it at the end, which
    // includes fields that the data set appended during an upload.
    CObArray fields;
    ~FieldList() {
        for (int i = 0; i < fields.GetSize(); ++i) {
            delete fields.GetAt(i);
        }
    }
    // The returned pointer is for looking at the field later, for instance after a fetch has
    // filled it; the list still deletes it.
    CVzField* Add(const char* displayName, const char* internalName, const char* type,
                  const char* value) {
        auto* field = new CVzField();
        field->SetDisplayName(displayName);
        field->SetInternalName(internalName);
        field->SetFieldType(type);
        field->SetFieldValue(value);
        fields.Add(field);
        return field;
    }
    // Names in list order, so a test can tell a field that was set in place from one that was
    // appended.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        names.reserve(fields.GetSize());
        for (int i = 0; i < fields.GetSize(); ++i) {
            names.emplace_back(static_cast<CVzField*>(fields[i])->GetDisplayName());
        }
        return names;
    }
};

// An attachment with content whose versions, oldest first, hold `contents`.
std::unique_ptr<CVXAttach> Versions(const std::vector<std::string>& contents, int flag = 1) {
    auto attachment = std::make_unique<CVXAttach>();
    attachment->PutAttachName("guide.html");
    // With flag 1 the upload writes the versions; a test below passes 0 and 2 and expects the
    // attachment to be skipped.
    attachment->SetContentFlag(flag);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        auto* version = new CVXAttach();
        // Numbers start at 1 for the oldest, so the highest number is the newest version.
        version->SetVersionNumber(std::to_string(i + 1).c_str());
        // Built from pointer and length, so content with a NUL inside is not cut short at it.
        version->SetVersionContent(
            CString(contents[i].data(), static_cast<int>(contents[i].size())));
        attachment->AddVersion(version);
    }
    return attachment;
}

// Gives a test access to the data set's place database.
class WriteDataSet : public CVantryCorvaleDataSet {
public:
    using CVantryCorvaleDataSet::CVantryCorvaleDataSet;
    // Returned by reference, so that a test can put a closed database in its place.
    QzDatabase& PlaceDatabase() { return m_placeDatabase; }
};

class DataSetWriteTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        BuildDemo();
        OpenPlace("demo8");
    }

    // Looks the form up by display name, passing over entries of other classes, and builds its
    // fields before a data set gets it. An unknown name is recorded as a failure and gives null.
    CVantryCorvaleForm* Form(const char* displayName) {
        for (int i = 0; i < m_place->FormArray.GetSize(); ++i) {
            auto* form = dynamic_cast<CVantryCorvaleForm*>(m_place->FormArray[i]);
            if (form != nullptr && form->GetDisplayName() == displayName) {
                EXPECT_EQ(form->BuildFieldCollection(), 1);
                return form;
            }
        }
        ADD_FAILURE() << displayName;
        return nullptr;
    }

    // The data set is given the place's own folder object, so a change a test makes to that folder
    // is seen by the data set too.
    std::unique_ptr<WriteDataSet> DataSet(const char* form, const char* folder) {
        CVantryCorvaleFolder* found = Folder(folder);
        EXPECT_NE(found, nullptr) << folder;
        return std::make_unique<WriteDataSet>(Form(form), found);
    }

    // Inserts a main page titled `title`: its universal id text.
    std::string InsertPage(WriteDataSet& dataSet, const char* title) {
        FieldList list;
        list.Add("Title", "h_Name", "h_TextInput", title);
        // An empty key stands for no parent; responses pass a key or the parent document here.
        CString noParent;
        dataSet.SetPageType(VZ_PAGE_MAIN);
        // Insert returns 0 on success and leaves the new page as the current document. That is
        // where the id is read from, and what a later Update or version upload works on.
        EXPECT_EQ(dataSet.Insert(list.fields, noParent), 0)
            << static_cast<const char*>(dataSet.GetErrorMessage());
        return CurrentId(dataSet);
    }

    // The writes leave the client's throw-all-errors switch on; the test's
    // own reads want statuses.
    static std::string CurrentId(CVantryCorvaleDataSet& dataSet) {
        // This also holds for the lines after the call: a test that reads statuses next finds the
        // switch off.
        QzSetThrowAllErrorsGlobal(0);
        QzUniversalID id;
        QzDocument current = dataSet.GetCurrentDocument();
        // No current document and a failed id read both give an empty string, so the length check
        // of 32 in the tests catches either.
        if (current.IsEmpty() || current.GetUniversalID(&id) != 0) {
            return "";
        }
        return id.GetText();
    }

    // The documents the formula finds, in note-id (writing) order.
    std::vector<QzDocument> Search(const std::string& formula) {
        QzSetThrowAllErrorsGlobal(0);
        QzDatabase& database = m_raw;
        // The raw handle is opened at the first search and kept for the ones that follow.
        if (!database.IsOpen()) {
            m_raw = OpenRaw("demo8");
        }
        QzSearchOptions options;
        QzDocumentArray found;
        EXPECT_EQ(m_raw.Search(QzFormula(formula.c_str()), options, &found), 0u) << formula;
        std::vector<QzDocument> documents;
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            documents.push_back(found.Get(i));
            // Opened after it is stored, so the element in the returned vector is the open one.
            documents.back().Open(0);
        }
        return documents;
    }

    // Both conditions are needed: the first ties a version to its page, the second picks the
    // documents marked as not current. In writing order the newest version comes first, since the
    // upload starts with it.
    std::vector<QzDocument> VersionsOf(const std::string& pageId) {
        return Search("c_OriginalUNID = \"" + pageId + "\" & c_IsCurrentRevision = \"0\"");
    }

    static std::string Text(const QzDocument& document, const char* item) {
        QzText value;
        // A failed read, an absent item and an empty list give the same empty string.
        if (document.GetItemValue(item, &value) != 0 || value.GetCount() == 0) {
            return "";
        }
        return value.GetText(0);
    }

    // The HTML of the document's rich-text item, checked to be the MIME part.
    static std::string Body(const QzDocument& document, const char* item = "PageBody") {
        QzItem found;
        // The type is checked before the bytes are cut up. The marker texts returned on failure
        // equal none of the expected bodies, so a comparison fails and shows which step went
        // wrong.
        if (document.GetItem(item, &found) != 0 || found.GetType() != CVzRichTextItem::ItemType) {
            return "<no MIME part>";
        }
        const std::string& bytes = found.GetValueBytes();
        // Two parts stand before the HTML, the part header and the header text. Fewer bytes than
        // their sum give the short marker; exactly that many give an empty body.
        const std::size_t header =
            CVzRichTextItem::PartHeaderLength + CVzRichTextItem::HeaderTextLength;
        return bytes.size() < header ? "<short>" : bytes.substr(header);
    }

    // The body of the first version of the page that the index lists,
    // exported as HTML through the data set's own rich-text read.
    std::string ExportedVersionBody(const std::string& pageId) {
        // Versions are not filed in a folder's view, so they are listed through Index and narrowed
        // to one page by the filter.
        auto index = DataSet("Wiki Page", "Index");
        index->FilterFormula =
            ("c_OriginalUNID = \"" + pageId + "\" & c_IsCurrentRevision = \"0\"").c_str();
        EXPECT_EQ(index->Query(0, ""), 1) << static_cast<const char*>(index->GetErrorMessage());
        FieldList row;
        row.Add("Title", "h_Name", "h_TextInput", "");
        // The fetch makes the listed version the current one, which is what the note opened next
        // refers to.
        if (index->FetchNextItem(0, &row.fields) != 1) {
            ADD_FAILURE() << "no version listed";
            return "";
        }
        // The note has to be opened before GetRTF and given back with CloseCurrentVzNote after it.
        void* note = nullptr;
        EXPECT_EQ(index->OpenCurrentVzNote(note), 1);
        std::FILE* file = std::tmpfile();
        char name[] = "PageBody";
        // Starting at -1 means that an output GetRTF leaves untouched fails the checks for 0 and
        // 1.
        int failed = -1;
        int isHtml = -1;
        // The length passed is that of the name without its terminator: sizeof name is 9, so 8
        // goes in.
        index->GetRTF(note, name, sizeof name - 1, file, failed, 0, isHtml);
        index->CloseCurrentVzNote(note);
        EXPECT_EQ(failed, 0) << static_cast<const char*>(index->GetErrorMessage());
        EXPECT_EQ(isHtml, 1);
        std::string body;
        // Writing leaves the position at the end of the file, so reading would give nothing
        // without going back to the start.
        std::rewind(file);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            // Appended by the count read, so NUL bytes in the body are kept.
            body.append(buffer, got);
        }
        std::fclose(file);
        return body;
    }

    bool InView(const char* view, const std::string& unid) {
        // Switched off first, because a write just before may have left it on and these reads want
        // statuses.
        QzSetThrowAllErrorsGlobal(0);
        QzDatabase raw = OpenRaw("demo8");
        const std::vector<std::string> unids = ViewUnids(raw, view);
        raw.Close();
        return std::find(unids.begin(), unids.end(), unid) != unids.end();
    }

    // Runs SQL on the place database's file, as another program would.
    void RunSql(const std::string& sql) {
        sqlite3* db = nullptr;
        const std::string path = m_dir / "data/tessaly/demo8/main.qdb";
        // A fatal assertion leaves this helper but not the test that called it. The handle is a
        // separate connection; a trigger made through it is stored in the database file and so
        // applies to the data set's writes as well.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        // SQLite allocates the message, so it is freed with sqlite3_free, which does nothing for
        // null.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The search handle is closed before the fixture takes down its own state.
    void TearDown() override {
        if (m_raw.IsOpen()) {
            m_raw.Close();
        }
        VantryFixture::TearDown();
    }

    // Opened by Search when first needed and closed in TearDown.
    QzDatabase m_raw;
};

// --- Pages ---

TEST_F(DataSetWriteTest, InsertFilesThePageAndMakesItCurrent) {
    auto dataSet = DataSet("Page", "Projects");
    const std::string id = InsertPage(*dataSet, "Meeting room");
    // A length of 32 rules out the empty string that CurrentId gives when no page became current.
    ASSERT_EQ(id.size(), 32u);
    // Filing shows in two places, and both are checked: the folder's view lists the page, and the
    // page's h_FolderUNID names the folder.
    EXPECT_TRUE(InView(Folder("Projects")->GetInternalName(), id));
    const std::vector<QzDocument> found = Search("h_Name = \"Meeting room\"");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "h_FolderUNID"), std::string(Folder("Projects")->FolderUNID));
}

// columns go into the insert as extra fields next to the title. made holds the display names
// expected afterwards, each the whole path, and each is looked for below the one before it.
struct PathCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> columns; // display name, value
    std::vector<const char*> made;                            // display names, top down
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class DynamicPathTest : public DataSetWriteTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DynamicPathTest, MissingSubFoldersAreMadeAndThePageFiledInTheDeepest) {
    const PathCase& c = GetParam();
    auto dataSet = DataSet("Page", "Projects");
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Rota");
    for (const auto& [column, value] : c.columns) {
        // The column text serves as display name and internal name alike.
        list.Add(column, column, "h_TextInput", value);
    }
    CString noParent;
    dataSet->SetPageType(VZ_PAGE_MAIN);
    ASSERT_EQ(dataSet->Insert(list.fields, noParent), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    CVantryCorvaleFolder* deepest = nullptr;
    // The walk starts below Projects and goes down one level per expected name, so it ends at the
    // folder that should hold the page.
    CObArray* level = &Folder("Projects")->SubFolders;
    for (const char* name : c.made) {
        // Reset for each level; otherwise the folder found above would end the search at once and
        // hide a level that was not made.
        deepest = nullptr;
        // The first of equal names, as the filing takes it.
        for (int i = 0; i < level->GetSize() && deepest == nullptr; ++i) {
            auto* folder = static_cast<CVantryCorvaleFolder*>((*level)[i]);
            if (folder->GetDisplayName() == name) {
                deepest = folder;
            }
        }
        ASSERT_NE(deepest, nullptr) << name;
        level = &deepest->SubFolders;
    }
    const std::string id = CurrentId(*dataSet);
    EXPECT_TRUE(InView(deepest->GetInternalName(), id));
    // The page is filed in the deepest folder alone and not in the data set's own folder as well.
    EXPECT_FALSE(InView(Folder("Projects")->GetInternalName(), id));
    const std::vector<QzDocument> found = Search("h_Name = \"Rota\"");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "h_FolderUNID"), std::string(deepest->FolderUNID));
}

// Two ways to give a path. /Rotas/2009/ in one column gives Projects\Rotas and below it
// Projects\Rotas\2009, where the page goes; the numbered columns name one level each, Garden and
// then Tools.
INSTANTIATE_TEST_SUITE_P(
    Paths, DynamicPathTest,
    ::testing::Values(PathCase{"FolderPath",
                               {{"FOLDERPATH", "/Rotas/2009/"}},
                               {"Projects\\Rotas", "Projects\\Rotas\\2009"}},
                      PathCase{"LevelColumns",
                               {{"Subfolder Level 1", "Garden"}, {"Subfolder Level 2", "Tools"}},
                               {"Projects\\Garden", "Projects\\Garden\\Tools"}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(DataSetWriteTest, FixedFoldersAndResponsesAreWrittenWithoutFiling) {
    // Inserting into these folders succeeds and gives a page id, but the page does not appear in
    // the folder's view.
    for (const char* folder : {"Tasks", "Calendar", "Index"}) {
        SCOPED_TRACE(folder);
        auto dataSet = DataSet("Page", folder);
        const std::string title = std::string("Note in ") + folder;
        const std::string id = InsertPage(*dataSet, title.c_str());
        ASSERT_EQ(id.size(), 32u);
        EXPECT_FALSE(InView(Folder(folder)->GetInternalName(), id));
    }
    auto dataSet = DataSet("Page", "Projects");
    QzSetThrowAllErrorsGlobal(0);
    // The parent is fetched through the folder's own database and handed to Insert as a document,
    // not as a key.
    QzDatabase db = Folder("Projects")->GetScrivaDatabase();
    QzDocument parent;
    ASSERT_EQ(db.GetDocumentByUNID(m_builder.GetPageUnid("main.qdb", "garden-a").c_str(), &parent),
              0u);
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Re: north");
    dataSet->SetPageType(VZ_PAGE_RESPONSE);
    ASSERT_EQ(dataSet->Insert(list.fields, parent), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    const std::string id = CurrentId(*dataSet);
    // A response hangs below its parent and not in a folder: h_SetParentUnid carries the parent's
    // id and the view of Projects does not list it.
    EXPECT_FALSE(InView(Folder("Projects")->GetInternalName(), id));
    const std::vector<QzDocument> found = Search("h_Name = \"Re: north\"");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "h_SetParentUnid"), m_builder.GetPageUnid("main.qdb", "garden-a"));
}

TEST_F(DataSetWriteTest, ResponseWithoutItsParentWritesNothing) {
    auto dataSet = DataSet("Page", "Projects");
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Orphan");
    CString key = "00000000000000000000000000000000";
    // The page type is left unset here, and the kind is given through DocumentKind.
    dataSet->SetPageType(VZ_PAGE_UNSET);
    dataSet->DocumentKind = 4;
    EXPECT_EQ(dataSet->Insert(list.fields, key), -1);
    EXPECT_STREQ(dataSet->GetErrorMessage(), "Error inserting document, Parent document not found");
    // The failure is more than a return value: no page with this title may be found afterwards.
    EXPECT_TRUE(Search("h_Name = \"Orphan\"").empty());
}

TEST_F(DataSetWriteTest, FilingFailureIsReportedWithTheFolderText) {
    CVantryCorvaleFolder* projects = Folder("Projects");
    // Changed in memory alone, so the page can still be written while the filing that follows
    // fails.
    projects->FolderUNID = "0123456789ABCDEF0123456789ABCDEF"; // no such view
    auto dataSet = DataSet("Page", "Projects");
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Lost");
    CString noParent;
    dataSet->SetPageType(VZ_PAGE_MAIN);
    const std::string prefix = "The page could not be filed and was not kept: ";
    // A retry writes no second page: the unfiled one is removed each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(dataSet->Insert(list.fields, noParent), -1);
        const std::string text = static_cast<const char*>(dataSet->GetErrorMessage());
        // rfind with position 0 can match at the start only, so this checks that the text begins
        // with the prefix. The length check after it makes sure the folder's own reason follows.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_GT(text.size(), prefix.size());
        // After this failure the throw switch is off again, unlike after a successful write.
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
        EXPECT_TRUE(Search("h_Name = \"Lost\"").empty());
    }
}

// An update is not filed again: a path given with it moves nothing.
TEST_F(DataSetWriteTest, UpdateRewritesThePageWhereItIs) {
    auto dataSet = DataSet("Page", "Projects");
    const std::string id = InsertPage(*dataSet, "Draft");
    // Counted before the update, so that a sub folder made from the path below would show as a
    // difference.
    const int subFolders = Folder("Projects")->SubFolders.GetSize();
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Final");
    // In an insert this column makes sub folders and moves the filing to the deepest one; in an
    // update it must do neither.
    list.Add("FOLDERPATH", "FOLDERPATH", "h_TextInput", "/Elsewhere");
    ASSERT_EQ(dataSet->Update(list.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    const std::vector<QzDocument> found = Search("h_Name = \"Final\"");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "h_FolderUNID"), std::string(Folder("Projects")->FolderUNID));
    EXPECT_TRUE(InView(Folder("Projects")->GetInternalName(), id));
    EXPECT_EQ(Folder("Projects")->SubFolders.GetSize(), subFolders);
}

// The blog date the store serves goes back unchanged; a text that is no
// blog date is refused with the column's name and the page stays as it was.
TEST_F(DataSetWriteTest, BlogDateReadAndWrittenBackStays) {
    auto dataSet = DataSet("Blog Entry", "Events");
    // Narrows the query to a single entry, so the first fetch lands on the page to be written.
    dataSet->FilterFormula = "h_Name = \"Spring clean-up\"";
    ASSERT_EQ(dataSet->Query(0, ""), 1) << static_cast<const char*>(dataSet->GetErrorMessage());
    FieldList row;
    CVzField* date = row.Add("c_BlogDate", "c_BlogDate", "h_TextInput", "");
    // The fetch does two things: it fills the field in the row and makes this entry the current
    // page, which Update then writes.
    ASSERT_EQ(dataSet->FetchNextItem(0, &row.fields), 1)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    const std::string served = date->TextValue.str();
    // Month first, with a twelve-hour clock. The same text is written back below and has to be
    // accepted and stored unchanged.
    EXPECT_EQ(served, "03/15/2008 02:30 PM");

    FieldList write;
    write.Add("c_BlogDate", "c_BlogDate", "h_TextInput", served.c_str());
    ASSERT_EQ(dataSet->Update(write.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    std::vector<QzDocument> found = Search("h_Name = \"Spring clean-up\"");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(found[0], "c_BlogDate"), served);

    FieldList wrong;
    // The same moment written day first, with dots and a 24-hour clock, which is not the form the
    // store serves.
    wrong.Add("c_BlogDate", "c_BlogDate", "h_TextInput", "15.03.2008 14:30");
    EXPECT_EQ(dataSet->Update(wrong.fields), -1);
    EXPECT_NE(std::string(dataSet->GetErrorMessage()).find("c_BlogDate"), std::string::npos)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    found = Search("h_Name = \"Spring clean-up\"");
    ASSERT_EQ(found.size(), 1u);
    // Read again from the database after the refusal: the earlier date is still there.
    EXPECT_EQ(Text(found[0], "c_BlogDate"), served);
}

TEST_F(DataSetWriteTest, UpdateOfAPageThatNoLongerOpensFails) {
    auto dataSet = DataSet("Page", "Projects");
    const std::string id = InsertPage(*dataSet, "Gone soon");
    // Once the current document is closed, Update has to open the page again, and that is the step
    // that must fail after the deletion.
    dataSet->CloseCurrentDocument();
    QzSetThrowAllErrorsGlobal(0);
    QzDatabase raw = OpenRaw("demo8");
    QzDocument page;
    ASSERT_EQ(raw.GetDocumentByUNID(id.c_str(), &page), 0u);
    // Deleted through another handle, so the data set still holds the page as current.
    ASSERT_EQ(raw.DeleteDocument(page), 0u);
    raw.Close();
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "Never");
    EXPECT_EQ(dataSet->Update(list.fields), -1);
    const std::string text = static_cast<const char*>(dataSet->GetErrorMessage());
    EXPECT_EQ(text.rfind("The current page cannot be opened: ", 0), 0u) << text;

    // A data set that has neither inserted nor fetched a page has nothing to write, which is a
    // different error from a page that cannot be opened.
    auto empty = DataSet("Page", "Projects");
    EXPECT_EQ(empty->Update(list.fields), -1);
    EXPECT_STREQ(empty->GetErrorMessage(), "There is no current page to write");
}

// --- Wiki versions ---

TEST_F(DataSetWriteTest, ThreeVersionsBecomeThreeDocumentsNewestFirst) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "How to rent a boat");
    auto attachment = Versions({"<p>one</p>", "<p>two</p>", "<p>three</p>"});
    CObArray attachments;
    attachments.Add(attachment.get());
    // Just the title goes in; the upload adds the body, the page id and the revision flag to this
    // list itself.
    FieldList list;
    list.Add("Title", "h_Name", "h_TextInput", "How to rent a boat");
    ASSERT_EQ(dataSet->UploadWikiVersions(attachments, list.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    EXPECT_EQ(attachment->HasUploadFailed(), 0);

    const std::vector<QzDocument> versions = VersionsOf(pageId);
    ASSERT_EQ(versions.size(), 3u);
    // The contents get the numbers 1, 2 and 3 and are written as 3, 2, 1. The search returns them
    // in writing order, so index 0 holds three and index 2 holds one.
    const char* const newestFirst[] = {"<p>three</p>", "<p>two</p>", "<p>one</p>"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Body(versions[i]), newestFirst[i]);
        EXPECT_EQ(Text(versions[i], "c_IsCurrentRevision"), "0");
        EXPECT_EQ(Text(versions[i], "c_OriginalUNID"), pageId);
        EXPECT_EQ(Text(versions[i], "h_Name"), "How to rent a boat");
        QzUniversalID id;
        versions[i].GetUniversalID(&id);
        // Versions belong to the page through c_OriginalUNID and do not show up in the folder's
        // view.
        EXPECT_FALSE(InView(Folder("Projects")->GetInternalName(), id.GetText()));
    }
    // The page itself stays the current one and keeps its own revision flag.
    EXPECT_EQ(CurrentId(*dataSet), pageId);
    // The list holds the three fields once each, the oldest version's body last.
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Title", "PageBody", "c_OriginalUNID",
                                                      "c_IsCurrentRevision"}));
    // Index 1 is PageBody, which is set again for each version, so it ends with the one written
    // last.
    auto* body = static_cast<CVzField*>(list.fields[1]);
    EXPECT_STREQ(body->GetFieldType(), "h_RichText");
    EXPECT_STREQ(body->GetFieldValue(), "<p>one</p>");
}

// A version file is binary content: a NUL and the bytes 0x80 to 0xFF go
// into the stored part whole and come back out through the data set's read.
TEST_F(DataSetWriteTest, VersionContentPassesWholeByItsLength) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "Charts");
    std::string content = "<html><p>before";
    // Added as a single character, since a text literal would end at the NUL.
    content += '\0';
    content += "after ";
    // This adds 128 byte values. The content is 15 + 1 + 6 + 128 + 11 = 161 bytes long, and a copy
    // that stopped at the NUL would keep 15 of them.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        content += static_cast<char>(byte);
    }
    content += "</p></html>";
    auto attachment = Versions({content});
    CObArray attachments;
    attachments.Add(attachment.get());
    FieldList list;
    ASSERT_EQ(dataSet->UploadWikiVersions(attachments, list.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    const std::vector<QzDocument> versions = VersionsOf(pageId);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(Body(versions[0]), content);
    // The stored bytes and the exported ones are compared separately, so a loss can be placed on
    // the writing or on the reading side.
    EXPECT_EQ(ExportedVersionBody(pageId), content);
}

TEST_F(DataSetWriteTest, FieldsAlreadyInTheListAreSetNotAppended) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "Tides");
    auto attachment = Versions({"<p>high</p>"});
    CObArray attachments;
    attachments.Add(attachment.get());
    FieldList list;
    // Both fields start with the wrong value, and the body also with the wrong type, so leaving
    // them as they are would show.
    list.Add("c_IsCurrentRevision", "c_IsCurrentRevision", "h_TextInput", "1");
    list.Add("PageBody", "PageBody", "h_TextInput", "old");
    ASSERT_EQ(dataSet->UploadWikiVersions(attachments, list.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    // The two given fields keep their positions and c_OriginalUNID alone is appended.
    EXPECT_EQ(list.Names(),
              (std::vector<std::string>{"c_IsCurrentRevision", "PageBody", "c_OriginalUNID"}));
    EXPECT_STREQ(static_cast<CVzField*>(list.fields[0])->GetFieldValue(), "0");
    EXPECT_STREQ(static_cast<CVzField*>(list.fields[1])->GetFieldType(), "h_RichText");
    const std::vector<QzDocument> versions = VersionsOf(pageId);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(Body(versions[0]), "<p>high</p>");
}

TEST_F(DataSetWriteTest, AttachmentsWithoutContentAreSkipped) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "Ferry times");
    auto plain = Versions({"<p>a</p>", "<p>b</p>"}, 0);
    auto other = Versions({"<p>c</p>"}, 2);
    CObArray attachments;
    FieldList list;
    // An empty array of attachments is a success with nothing to do.
    EXPECT_EQ(dataSet->UploadWikiVersions(attachments, list.fields), 0);
    attachments.Add(plain.get());
    attachments.Add(other.get());
    EXPECT_EQ(dataSet->UploadWikiVersions(attachments, list.fields), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    EXPECT_TRUE(VersionsOf(pageId).empty());
    EXPECT_EQ(plain->HasUploadFailed() + other->HasUploadFailed(), 0);
    // With no version to write, the upload does not add its own fields to the list either.
    EXPECT_EQ(list.fields.GetSize(), 0);
}

// The store refuses to save the version holding the marker, as a full disk
// would. The page's history is written all or none: the versions written
// before the refused one are removed again, also those of an earlier
// attachment, no later attachment is written, and every attachment says so.
TEST_F(DataSetWriteTest, FailedVersionLeavesNoVersionBehind) {
    // The field name of firstRefused decides below which attachment is checked for the store's
    // error and which for the text about the other one.
    struct Case {
        const char* name;
        std::vector<std::string> first;
        std::vector<std::string> second;
        bool firstRefused; // else the second attachment holds the marker
    };
    // Versions go newest first within an attachment. In the first case v3 is written, v2 refused,
    // and v3 removed. In the second v2, v1 and w2 are written before w1 is refused, so three go.
    // In the third v2 is refused at once and nothing needs removing.
    const Case cases[] = {
        {"refused in the first attachment",
         {"<p>v1</p>", "<p>v2 REFUSE-ME</p>", "<p>v3</p>"},
         {"<p>w1</p>"},
         true},
        {"refused in the second attachment",
         {"<p>v1</p>", "<p>v2</p>"},
         {"<p>w1 REFUSE-ME</p>", "<p>w2</p>"},
         false},
        {"refused as the newest version",
         {"<p>v1</p>", "<p>v2 REFUSE-ME</p>"},
         {"<p>w1</p>"},
         true},
    };
    // RAISE is reached only for rows whose items contain the marker; it aborts the statement with
    // this text, which must turn up in the data set's error. The marker is cast to a blob because
    // items are searched as bytes.
    const char* const refuse = "SELECT RAISE(ABORT, 'the disk is full') WHERE "
                               "instr(NEW.items, CAST('REFUSE-ME' AS BLOB)) > 0;";
    // Inserts and updates are both covered, so the marker is refused whichever statement saves it.
    // The triggers stay in place for all three cases; the case names used as page titles do not
    // contain the marker.
    RunSql(std::string("CREATE TRIGGER refuse_insert BEFORE INSERT ON notes BEGIN ") + refuse +
           " END; CREATE TRIGGER refuse_update BEFORE UPDATE ON notes BEGIN " + refuse + " END;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataSet = DataSet("Wiki Page", "Projects");
        const std::string pageId = InsertPage(*dataSet, c.name);
        auto first = Versions(c.first);
        auto second = Versions(c.second);
        // A different name from the first, so the text on the other attachment shows which of the
        // two was refused.
        second->PutAttachName("notes.html");
        CObArray attachments;
        attachments.Add(first.get());
        attachments.Add(second.get());
        FieldList list;
        EXPECT_EQ(dataSet->UploadWikiVersions(attachments, list.fields),
                  CVantryCorvaleDataSet::kVersionFailed);

        const std::string prefix = "\nError in uploading version:Details:";
        const std::string text = static_cast<const char*>(dataSet->GetErrorMessage());
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
        CVXAttach* refused = c.firstRefused ? first.get() : second.get();
        CVXAttach* other = c.firstRefused ? second.get() : first.get();
        EXPECT_EQ(refused->HasUploadFailed(), 1);
        // The refused attachment carries the same text as the data set, while the other one names
        // it as the reason why it was not stored.
        EXPECT_STREQ(refused->GetErrorMessage(), text.c_str());
        EXPECT_EQ(other->HasUploadFailed(), 1);
        EXPECT_EQ(std::string(other->GetErrorMessage()),
                  "Not stored: the page takes all its versions or none, and " +
                      std::string(refused->GetAttachName()) + " could not be stored");
        EXPECT_TRUE(VersionsOf(pageId).empty());
        // The page itself stays, current, for its caller to keep or remove.
        EXPECT_EQ(CurrentId(*dataSet), pageId);
    }
}

// A written version that cannot be removed again stays, and the text says
// how many of them did.
TEST_F(DataSetWriteTest, VersionThatCannotBeRemovedIsCounted) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "Weirs");
    // The first trigger works on updates alone, so a new row is let through and a later save of
    // the marked body is refused. The second blocks the removal of one version: removing a
    // document is an update that sets deleted to 1.
    RunSql("CREATE TRIGGER refuse_body BEFORE UPDATE ON notes WHEN "
           "instr(NEW.items, CAST('REFUSE-ME' AS BLOB)) > 0 BEGIN "
           "SELECT RAISE(ABORT, 'the disk is full'); END; "
           "CREATE TRIGGER keep_version BEFORE UPDATE ON notes WHEN NEW.deleted = 1 AND "
           "instr(OLD.items, CAST('KEEP-ME' AS BLOB)) > 0 BEGIN "
           "SELECT RAISE(ABORT, 'the version is locked'); END;");
    // Written newest first: the kept one, then the refused one.
    auto attachment = Versions({"<p>v1 REFUSE-ME</p>", "<p>v2</p>", "<p>v3 KEEP-ME</p>"});
    CObArray attachments;
    attachments.Add(attachment.get());
    FieldList list;
    EXPECT_EQ(dataSet->UploadWikiVersions(attachments, list.fields),
              CVantryCorvaleDataSet::kVersionFailed);
    const std::string text = static_cast<const char*>(dataSet->GetErrorMessage());
    // The count of 3 takes in v3, v2 and v1, the last with its body refused. Removing them fails
    // for v3 alone, so 1 of the 3 stays.
    EXPECT_NE(text.find("; 1 of the 3 versions written before it could not be removed: "),
              std::string::npos)
        << text;
    EXPECT_STREQ(attachment->GetErrorMessage(), text.c_str());
    std::vector<std::string> bodies;
    // A search of the database confirms the text: v3 is what remains of the three.
    for (const QzDocument& version : VersionsOf(pageId)) {
        bodies.push_back(Body(version));
    }
    EXPECT_EQ(bodies, std::vector<std::string>{"<p>v3 KEEP-ME</p>"});
}

TEST_F(DataSetWriteTest, VersionWithoutPlaceDatabaseOrPageFails) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    FieldList list;
    QzDocument document;
    auto attachment = Versions({"<p>x</p>"});
    CObArray attachments;
    attachments.Add(attachment.get());

    // No page to hold the versions.
    EXPECT_EQ(dataSet->UploadWikiVersions(attachments, list.fields),
              CVantryCorvaleDataSet::kVersionFailed);
    EXPECT_EQ(attachment->HasUploadFailed(), 1);

    InsertPage(*dataSet, "Slipway");
    // Replaced after the insert, so there is a current page and the closed database is the one
    // thing that stops the version.
    dataSet->PlaceDatabase() = QzDatabase();
    EXPECT_EQ(dataSet->InsertWikiVersion(list.fields, document),
              CVantryCorvaleDataSet::kVersionFailed);
    EXPECT_STREQ(dataSet->GetErrorMessage(),
                 "Error inserting version document, the place database is not open");
    EXPECT_TRUE(document.IsEmpty());

    // A new attachment, because the first one already carries its failure mark and could not show
    // a second one.
    auto fresh = Versions({"<p>y</p>"});
    CObArray again;
    again.Add(fresh.get());
    EXPECT_EQ(dataSet->UploadWikiVersions(again, list.fields),
              CVantryCorvaleDataSet::kVersionFailed);
    EXPECT_EQ(fresh->HasUploadFailed(), 1);
    // The upload puts its prefix before the text that InsertWikiVersion reported above, so both
    // levels can be read in one message.
    EXPECT_STREQ(fresh->GetErrorMessage(),
                 "\nError in uploading version:Details:Error inserting version document, the "
                 "place database is not open");
}

TEST_F(DataSetWriteTest, VersionTheFormRefusesIsReportedWithItsText) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    const std::string pageId = InsertPage(*dataSet, "Buoys");
    FieldList list;
    const std::string longName(300, 'n'); // longer than an item name may be
    list.Add("Odd", longName.c_str(), "h_TextInput", "value");
    QzDocument document;
    // Called directly and not through an upload, so the result and the text are those of the
    // single version write.
    EXPECT_EQ(dataSet->InsertWikiVersion(list.fields, document),
              CVantryCorvaleDataSet::kVersionFailed);
    EXPECT_FALSE(CString(dataSet->GetErrorMessage()).IsEmpty());
    // The refused version must not remain as a half-filled document.
    EXPECT_TRUE(VersionsOf(pageId).empty());
}

TEST_F(DataSetWriteTest, VersionBodyIsStoredAsGiven) {
    auto dataSet = DataSet("Wiki Page", "Projects");
    InsertPage(*dataSet, "Knots");
    QzDocument document = dataSet->GetCurrentDocument();
    FieldList list;
    // The link markers in the body have to be stored as they are, neither resolved nor removed.
    const char* html = "<p>[tvXAttachLink]knot.png[\\tvXAttachLink]</p>";
    CVzField* field = list.Add("Body", "c_Notes", "h_RichText", html);
    // Switched off first, so that the check for 1 after the call shows that the call itself turned
    // it on.
    QzSetThrowAllErrorsGlobal(0);
    ASSERT_EQ(dataSet->UpdateWikiVersionRTF(field, document), 0)
        << static_cast<const char*>(dataSet->GetErrorMessage());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1);
    QzItem item;
    ASSERT_EQ(document.GetItem("c_Notes", &item), 0u);
    EXPECT_EQ(item.GetFlags(), CVzRichTextItem::ItemFlags);
    // The stored bytes must equal what BuildItemData makes from the same HTML, header included.
    EXPECT_EQ(item.GetValueBytes(), CVzRichTextItem::BuildItemData(html));

    // Without a field the call fails, and the switch that the successful write left on is off
    // afterwards. An empty document ends the same way, with an error text.
    EXPECT_EQ(dataSet->UpdateWikiVersionRTF(nullptr, document), -1);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    QzDocument none;
    EXPECT_EQ(dataSet->UpdateWikiVersionRTF(field, none), -1);
    EXPECT_FALSE(CString(dataSet->GetErrorMessage()).IsEmpty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

} // namespace

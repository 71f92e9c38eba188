// Attachments through the data set: listing and detaching, replacing them
// with the caller's files, the file times and version chains. Results are
// read back through the data set's fetch and independently from the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "DataSetWriteFixture.h"
#include "QzAttachment.h"
#include "QzAttachmentArray.h"
#include "VXAttach.h"

namespace {

// Page "three" starts with three files but only two recorded times, so a test can tell old entries
// from new ones. Page "import" keeps a full path in its item, while its attachment has the bare
// file name.
const char* const kPlace = R"(place alpha
  version 7
form "Page"
form "Imported Page"
form "Wiki Page"
folder Documents
page three
  form Page
  folder Documents
  title "Three"
  item h_AttachmentTimes text "T1" "T2"
  attach a.txt text "A"
  attach b.txt text "B"
  attach c.txt text "C"
page import
  form "Imported Page"
  folder Documents
  title "Survey"
  item h_HTMLImportOriginalFile text "C:\\in\\report.html"
  attach report.html text "<html/>"
)";

// Adds to the write fixture what attachment tests share: local files to upload, data sets standing
// on a known page, and readers that look at the stored file without going through the data set
// under test.
class AttachmentTest : public DataSetWriteFixture {
protected:
    AttachmentTest()
        : DataSetWriteFixture(kPlace) {}
    // The names of the files stored on a page, read through a handle of our own.
    std::vector<std::string> StoredFiles(DWORD noteId) {
        QzDatabase database = OpenRaw();
        QzDocument page;
        // EXPECT is used in these helpers because ASSERT returns without a value, which a function
        // with a result cannot do.
        EXPECT_EQ(database.GetDocumentByID(noteId, &page), 0u);
        EXPECT_EQ(page.Open(0), 0u);
        QzAttachmentArray files;
        page.GetAttachments(&files);
        std::vector<std::string> names;
        for (DWORD i = 0; i < files.GetCount(); ++i) {
            names.push_back(files.Get(i).GetAttachmentName());
        }
        database.Close();
        return names;
    }

    std::string LocalFile(const char* name, const char* content) {
        std::string path = m_dir / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is handed out.
        std::ofstream(path) << content;
        return path;
    }

    // A data set positioned on the page titled `title`.
    CVzDataSet* On(const char* form, const char* title) {
        CVzDataSet* dataSet = DataSet(form, "Documents");
        EXPECT_EQ(dataSet->Query(0, ""), 1);
        auto* fields = new FieldList();
        // The list goes to the fixture at once, so the fields the data set was fetched into
        // outlive this function.
        m_lists.emplace_back(fields);
        CVzField* name = fields->Add("h_Name", "h_Subject");
        // Fetching stops at the first page with the title, which leaves that page current for the
        // calls of the test.
        while (dataSet->FetchNextItem(0, fields->Array()) == 1) {
            if (std::string(name->TextValue.GetText()) == title) {
                return dataSet;
            }
        }
        // The data set is returned even then, so the caller gets a recorded failure and not a null
        // pointer.
        ADD_FAILURE() << "no page " << title;
        return dataSet;
    }

    // The returned pointer stays usable until DeleteAll runs on the list, so a test reads upload
    // marks and error texts before that.
    static CVXAttach* Attach(CObArray& list, const std::string& name, const std::string& path) {
        auto* attachment = new CVXAttach();
        attachment->PutAttachName(name.c_str());
        attachment->PutAttachPath(path.c_str());
        list.Add(attachment);
        return attachment;
    }
    static void DeleteAll(CObArray& list) {
        for (int i = 0; i < list.GetSize(); ++i) {
            delete list[i];
        }
        list.RemoveAll();
    }

    // A data set whose current page is a new page "Main" (its note id in
    // `id`), inserted with the fields of `row`.
    CVzDataSet* NewMainPage(FieldList& row, DWORD& id) {
        CVzDataSet* dataSet = DataSet("Page", "Documents");
        // The subject is set before the insert, and the caller keeps the row because the later
        // upload call takes the same fields.
        row.Add("h_Name", "h_Subject")->SetFieldValue("Main");
        QzDocument none;
        EXPECT_EQ(dataSet->Insert(*row.Array(), none), 0) << Text(dataSet->GetErrorMessage());
        // The id is taken right after the insert, since an upload with versions makes another page
        // current.
        id = dataSet->GetCurrentDocument().GetNoteID();
        return dataSet;
    }

    // The version pages of the file by their comment ("PageBody" as the dump
    // prints it), and the main page `mainId`, read back from the file.
    std::map<std::string, QzNoteData> VersionPages(DWORD mainId, QzNoteData& mainPage) {
        QzDatabase database = OpenRaw();
        std::map<std::string, QzNoteData> pages;
        // Ids that cannot be read are passed over, and pages with an id of 96 or more are not
        // seen. A test that stores many more pages needs a higher bound.
        for (DWORD id = 1; id < 96; ++id) {
            QzNoteData note;
            if (id != mainId && QzStandinAdmin::ReadNote(database, id, note) == 0 &&
                note.GetItem("PageBody")) {
                // The key includes the quotes of the dump, as in "\"comment 1\"". Two versions
                // with the same comment would overwrite each other here, so each test gives its
                // versions different comments.
                pages[StoredItemText(note, "PageBody")] = note;
            }
        }
        mainPage = StoredNote(database, mainId);
        database.Close();
        return pages;
    }

    // TearDown releases the data sets before members are destroyed, so these lists outlive the
    // data sets that were fetched into them.
    std::vector<std::unique_ptr<FieldList>> m_lists;
};

TEST_F(AttachmentTest, ListDetachAndNames) {
    CVzDataSet* dataSet = On("Page", "Three");
    ASSERT_EQ(dataSet->FetchAttachments(), 1);
    EXPECT_EQ(dataSet->GetAttachmentCount(), 3);
    EXPECT_EQ(dataSet->HasAttachments(), 1);
    CString name("kept");
    // Indexes run from 0 to 2 here, so 3 is the first one out of range: the call returns 0 and
    // must leave the caller's text alone.
    EXPECT_EQ(dataSet->GetAttachmentName(3, name), 0);
    EXPECT_STREQ(name, "kept");
    ASSERT_EQ(dataSet->GetAttachmentName(1, name), 1);
    EXPECT_STREQ(name, "b.txt");
    const std::string out = m_dir / "out.txt";
    // Index 1 is "b.txt", whose content in the place is the single letter "B".
    ASSERT_EQ(dataSet->Detach(1, out.c_str()), 1) << Text(dataSet->GetErrorMessage());
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "B");
    // The directory "missing" is never created, so the target cannot be written and the call must
    // report it with 0 and an error text.
    EXPECT_EQ(dataSet->Detach(0, (m_dir / "missing/x.txt").c_str()), 0);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
}

TEST_F(AttachmentTest, ImportedNameIsTheFileNameOfTheItem) {
    CVzDataSet* dataSet = On("Imported Page", "Survey");
    ASSERT_EQ(dataSet->FetchAttachments(), 1);
    // The item holds a whole path with drive and directory; only its last part is expected.
    EXPECT_STREQ(dataSet->GetImportedOrgFileName(), "report.html");
}

// One run of the replacement test: the names to attach in order, and how many commas the recorded
// times must then hold.
struct AttachCase {
    const char* label;
    std::vector<std::string> names; // "" attaches under the path
    int commas;                     // in "h_AttachmentTimes" afterwards
};

class AttachFileTest : public AttachmentTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachFileTest, FilesReplaceEveryAttachmentAndRecordTheirTimes) {
    const AttachCase& c = GetParam();
    CVzDataSet* dataSet = On("Page", "Three");
    const DWORD id = dataSet->GetCurrentDocument().GetNoteID();
    CObArray files;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        // The local files are called "local0", "local1" and so on, unlike the attachment names, so
        // the stored names show which of the two was used.
        paths.push_back(LocalFile(("local" + std::to_string(i)).c_str(), "data"));
        Attach(files, c.names[i], paths.back());
    }
    CObArray fields;
    // AttachFile reports success as 0 and failure as -1, while FetchAttachments and Detach return
    // 1 for success.
    ASSERT_EQ(dataSet->AttachFile(files, fields, 0), 0) << Text(dataSet->GetErrorMessage());
    DeleteAll(files);
    EXPECT_EQ(dataSet->GetPageType(), VZ_PAGE_MAIN);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        // An attachment without a name is expected under its full local path, not under the file
        // name alone.
        expected.push_back(c.names[i].empty() ? paths[i] : c.names[i]);
        EXPECT_FALSE(std::filesystem::exists(paths[i])); // handed over, then removed
    }
    // The whole list is compared, in order, so a leftover "a.txt", "b.txt" or "c.txt" fails the
    // test as well as a missing new file.
    EXPECT_EQ(StoredFiles(id), expected);
    // One text: the earlier values joined with ";", then each file's time
    // (the client's text of "now") after a comma.
    const std::string times = StoredItemText(Stored(id), "h_AttachmentTimes");
    // A list of several texts would be dumped with a quote, comma, space and quote between its
    // entries; finding none shows that the item is a single text.
    EXPECT_EQ(times.find("\", \""), std::string::npos) << times;
    // Each new file adds one comma: "x.txt" and "y.txt" turn T1 and T2 into "T1;T2,time,time",
    // which has two. The count relies on the time text having no comma of its own.
    EXPECT_EQ(std::count(times.begin(), times.end(), ','), c.commas) << times;
    EXPECT_EQ(times.rfind("\"T1;T2,", 0), 0u) << times;
}

INSTANTIATE_TEST_SUITE_P(Cases, AttachFileTest,
                         ::testing::Values(AttachCase{"one replaces three", {"new.txt"}, 1},
                                           AttachCase{"two files", {"x.txt", "y.txt"}, 2},
                                           AttachCase{"empty name", {""}, 1}));

// One file that cannot be stored keeps every file off the page: each of them
// is marked failed, the good ones with a text that names the bad one.
TEST_F(AttachmentTest, FailingFileLeavesThePageAndTheFiles) {
    CVzDataSet* dataSet = On("Page", "Three");
    // The dump taken before the upload is compared with one taken after it, so a partial write
    // shows up even where no single check looks for it.
    const std::string before = Dump();
    CObArray files;
    const std::string good = LocalFile("good.txt", "g");
    const std::string other = LocalFile("other.txt", "o");
    CVXAttach* first = Attach(files, "good.txt", good);
    // The bad file stands between two good ones, so the test covers a file handled before the
    // failure and one that comes after it.
    CVXAttach* bad = Attach(files, "bad.txt", m_dir / "no-such-file");
    CVXAttach* last = Attach(files, "other.txt", other);
    CObArray fields;
    EXPECT_EQ(dataSet->AttachFile(files, fields, 0), -1);
    EXPECT_FALSE(dataSet->GetErrorMessage().IsEmpty());
    EXPECT_EQ(bad->HasUploadFailed(), 1);
    const std::string badText(bad->GetErrorMessage());
    EXPECT_FALSE(badText.empty());
    // Both good files must carry the mark and the reason, so that a caller who looks at just one
    // attachment learns that it was not stored and which file caused it.
    for (CVXAttach* kept : {first, last}) {
        SCOPED_TRACE(static_cast<const char*>(kept->GetAttachName()));
        EXPECT_EQ(kept->HasUploadFailed(), 1);
        const std::string text(kept->GetErrorMessage());
        EXPECT_EQ(text.rfind("Not stored", 0), 0u) << text;
        EXPECT_NE(text.find("bad.txt"), std::string::npos) << text;
    }
    DeleteAll(files);
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(std::filesystem::exists(good));
    EXPECT_TRUE(std::filesystem::exists(other));
    // The data set still stands on the page, and a fresh listing must show the three files it
    // began with.
    ASSERT_EQ(dataSet->FetchAttachments(), 1);
    EXPECT_EQ(dataSet->GetAttachmentCount(), 3);

    // An empty list on a data set that was never queried is an error with a text, not a success
    // with nothing to do.
    CObArray none;
    CVzDataSet* empty = DataSet("Page", "Documents");
    EXPECT_EQ(empty->AttachFile(none, fields, 0), -1);
    EXPECT_FALSE(empty->GetErrorMessage().IsEmpty());
}

// The parent of a version is the last version before it that is not a draft. With 1, 2 (draft), 3
// and 4, version 1 has no parent, 2 and 3 hang below 1, 4 below 3, and the main page below 4.
TEST_F(AttachmentTest, VersionsBecomeARevisionChain) {
    FieldList row;
    DWORD mainId = 0;
    CVzDataSet* dataSet = NewMainPage(row, mainId);
    ASSERT_NE(mainId, 0u);

    CObArray files;
    CVXAttach* doc = Attach(files, "doc", LocalFile("doc", "v4"));
    const struct {
        const char* number;
        int draft;
    } versions[] = {{"1", 0}, {"2", 1}, {"3", 0}, {"4", 0}};
    std::vector<std::string> paths;
    for (const auto& v : versions) {
        paths.push_back(LocalFile((std::string("doc$") + v.number).c_str(), v.number));
        auto* version = new CVXAttach();
        version->PutAttachName((std::string("doc$") + v.number).c_str());
        version->PutAttachPath(paths.back().c_str());
        version->SetVersionNumber(v.number);
        version->SetComment((std::string("comment ") + v.number).c_str());
        version->SetDraftFlag(v.draft);
        doc->AddVersion(version);
    }
    CObArray fields;
    ASSERT_EQ(dataSet->AttachFile(files, *row.Array(), 1), 0) << Text(dataSet->GetErrorMessage());
    // The mark and text are read before DeleteAll frees the attachment.
    EXPECT_EQ(doc->HasUploadFailed(), 0) << static_cast<const char*>(doc->GetErrorMessage());
    DeleteAll(files);
    for (const std::string& path : paths) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }

    // Walk the chain from the file: each version page by its comment.
    QzNoteData mainPage;
    const std::map<std::string, QzNoteData> pages = VersionPages(mainId, mainPage);
    // The presence of the last version is checked first; for the others, at() throws on a missing
    // comment and so fails the test, where an empty page could hide the gap.
    ASSERT_EQ(pages.count("\"comment 4\""), 1u);
    auto unid = [&](const char* comment) { return pages.at(comment).unid.GetText(); };
    auto ref = [&](const QzNoteData& note) { return StoredItemText(note, "$REF"); };
    EXPECT_EQ(ref(pages.at("\"comment 1\"")), "<absent>");
    EXPECT_EQ(ref(pages.at("\"comment 2\"")), unid("\"comment 1\""));
    EXPECT_EQ(ref(pages.at("\"comment 3\"")), unid("\"comment 1\"")); // the draft is no parent
    EXPECT_EQ(ref(pages.at("\"comment 4\"")), unid("\"comment 3\""));
    // The version page and the main page both end up with the revision type, since each of them
    // hangs below an earlier version.
    EXPECT_EQ(StoredItemText(pages.at("\"comment 4\""), "h_PageType"), "\"h_Revision\"");
    EXPECT_EQ(ref(mainPage), unid("\"comment 4\""));
    EXPECT_EQ(StoredItemText(mainPage, "h_PageType"), "\"h_Revision\"");
    const QzNoteItem* file = pages.at("\"comment 2\"").GetItem("$FILE");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->value.find("doc"), std::string::npos);
}

// Two files with two versions each: each file's versions form a chain of
// their own, the second file's first version needs no parent, and the main
// page stays the page the files were attached to.
TEST_F(AttachmentTest, EachFilesVersionsFormTheirOwnChain) {
    FieldList row;
    DWORD mainId = 0;
    CVzDataSet* dataSet = NewMainPage(row, mainId);
    ASSERT_NE(mainId, 0u);
    // The page type is noted before the upload and compared afterwards, because storing versions
    // works on other pages in between and must not leave its own type behind.
    const VzPageType driversType = dataSet->GetPageType();

    CObArray files;
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt"}) {
        CVXAttach* file = Attach(files, name, LocalFile(name, "current"));
        for (const char* number : {"1", "2"}) {
            // Gives "a.txt$1", "a.txt$2", "b.txt$1" and "b.txt$2". The same text serves as local
            // file name, attachment name and comment, so each version page can be found by it.
            const std::string versionName = std::string(name) + "$" + number;
            paths.push_back(LocalFile(versionName.c_str(), versionName.c_str()));
            auto* version = new CVXAttach();
            version->PutAttachName(versionName.c_str());
            version->PutAttachPath(paths.back().c_str());
            version->SetVersionNumber(number);
            version->SetComment(versionName.c_str());
            file->AddVersion(version);
        }
    }
    // EXPECT lets the test go on after a failure, so the loop below can print the error text of
    // each file.
    EXPECT_EQ(dataSet->AttachFile(files, *row.Array(), 1), 0) << Text(dataSet->GetErrorMessage());
    for (int i = 0; i < files.GetSize(); ++i) {
        auto* file = static_cast<CVXAttach*>(files[i]);
        EXPECT_EQ(file->HasUploadFailed(), 0) << static_cast<const char*>(file->GetErrorMessage());
    }
    DeleteAll(files);
    EXPECT_EQ(dataSet->GetPageType(), driversType);
    for (const std::string& path : paths) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }

    QzNoteData mainPage;
    const std::map<std::string, QzNoteData> pages = VersionPages(mainId, mainPage);
    // Two files with two versions each make four pages; fewer would mean a lost version or one
    // overwritten by another with the same comment.
    ASSERT_EQ(pages.size(), 4u);
    auto unid = [&](const char* comment) {
        return pages.at(std::string("\"") + comment + "\"").unid.GetText();
    };
    auto ref = [&](const char* comment) {
        return StoredItemText(pages.at(std::string("\"") + comment + "\""), "$REF");
    };
    EXPECT_EQ(ref("a.txt$1"), "<absent>");
    EXPECT_EQ(ref("a.txt$2"), unid("a.txt$1"));
    EXPECT_EQ(ref("b.txt$1"), "<absent>");
    EXPECT_EQ(ref("b.txt$2"), unid("b.txt$1"));
    // The version page holds its file under the plain name: "a.txt$2" is stored as "a.txt".
    EXPECT_EQ(StoredFiles(pages.at("\"a.txt$2\"").noteId), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(StoredFiles(pages.at("\"b.txt$2\"").noteId), std::vector<std::string>{"b.txt"});
    // The main page keeps both files and hangs below the last chain's page.
    EXPECT_EQ(StoredFiles(mainId), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(StoredItemText(mainPage, "$REF"), unid("b.txt$2"));
}

// A version file is binary content: the version page holds it byte for byte,
// a NUL and the bytes 0x80 to 0xFF included, and detaches it so.
TEST_F(AttachmentTest, VersionFileComesBackByteForByte) {
    FieldList row;
    DWORD mainId = 0;
    CVzDataSet* dataSet = NewMainPage(row, mainId);
    std::string content = "before";
    // The NUL is appended as a character, because a literal with a NUL inside would end there when
    // appended as text.
    content += '\0';
    content += "after ";
    // The counter is an int because an 8-bit one could never pass 0xFF and the loop would not end.
    // With the text before it the content has 6 + 1 + 6 + 128 = 141 bytes.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        content += static_cast<char>(byte);
    }
    const std::string versionPath = m_dir / "chart.bin$1";
    // Writing the string object, not its c_str(), puts out the full length, including what follows
    // the NUL.
    std::ofstream(versionPath, std::ios::binary) << content;
    CObArray files;
    CVXAttach* chart = Attach(files, "chart.bin", LocalFile("chart.bin", "current"));
    auto* version = new CVXAttach();
    version->PutAttachName("chart.bin$1");
    version->PutAttachPath(versionPath.c_str());
    version->SetVersionNumber("1");
    chart->AddVersion(version);
    ASSERT_EQ(dataSet->AttachFile(files, *row.Array(), 1), 0) << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(chart->HasUploadFailed(), 0) << static_cast<const char*>(chart->GetErrorMessage());
    DeleteAll(files);

    // The upload leaves the version page current.
    ASSERT_NE(dataSet->GetCurrentDocument().GetNoteID(), mainId);
    ASSERT_EQ(dataSet->FetchAttachments(), 1);
    // The version page carries its own file only; the current "chart.bin" stays on the main page.
    ASSERT_EQ(dataSet->GetAttachmentCount(), 1);
    const std::string detached = m_dir / "detached.bin";
    ASSERT_EQ(dataSet->Detach(0, detached.c_str()), 1) << Text(dataSet->GetErrorMessage());
    std::ifstream in(detached, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, content);
}

// The driver hands a "Wiki Page" form's versioned files to the wiki writer;
// a version-7 place must store them, not answer success with nothing kept.
TEST_F(AttachmentTest, WikiVersionsOnVersion7AreStoredAsFileVersions) {
    CVzDataSet* dataSet = DataSet("Wiki Page", "Documents");
    FieldList row;
    row.Add("h_Name", "h_Subject")->SetFieldValue("Wiki");
    QzDocument none;
    ASSERT_EQ(dataSet->Insert(*row.Array(), none), 0);
    // Kept before the upload, so the last check looks at the wiki page itself whichever page is
    // current by then.
    const DWORD pageId = dataSet->GetCurrentDocument().GetNoteID();

    CObArray files;
    CVXAttach* doc = Attach(files, "notes.txt", LocalFile("notes.txt", "v2"));
    // This version has the same name as the current file, without the "$1" ending used in the
    // other tests.
    auto* version = new CVXAttach();
    version->PutAttachName("notes.txt");
    version->PutAttachPath(LocalFile("notes.v1", "v1").c_str());
    version->SetVersionNumber("1");
    doc->AddVersion(version);
    ASSERT_EQ(dataSet->UploadWikiVersions(files, *row.Array()), 0)
        << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(doc->HasUploadFailed(), 0);
    DeleteAll(files);
    // The upload is given one current file and one version; the page itself must end with exactly
    // the current one, stored once.
    EXPECT_EQ(StoredFiles(pageId), std::vector<std::string>{"notes.txt"});
}

} // namespace

// Writes that reach the place: inserts read back through a select, updates
// and searched deletes within the row limit, rich-text bodies in pieces,
// and attachments detached into private files.

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ObArray.h"
#include "VXAttach.h"
#include "VXRecordSetVz.h"
#include "WriteFixture.h"

namespace {

// Writes go through one statement and are checked through another, so a test sees what the place
// holds and not what the writing statement kept in its buffers. The helpers report with EXPECT
// because an ASSERT cannot be used in a function that returns a value.
class WriteRoundTripTest : public WriteFixture {
protected:
    // A returned-value output column (the store fills it after a write).
    HostBuffer& Returned(CVXAccessDefVz* statement, const char* column) {
        HostBuffer& buffer = Output(statement, m_minutes, column);
        // Output has just appended its field, so the last index is the new one. Another column
        // added before this line would get the flag instead.
        CVXField* field = statement->GetFieldFromFields(statement->GetFieldSize() - 1);
        // The info is edited as a local copy, so the flag takes effect only once SetFieldInfo puts
        // it back.
        tagVXFieldInfo info = field->GetFieldInfo();
        info.m_returnedValue = 1;
        field->SetFieldInfo(info);
        return buffer;
    }

    // Inserts a main page with the given title and status: its key.
    std::string Insert(const char* title, const char* status) {
        CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
        // Marks the page as a main topic; the sparse-page test counts on this, since its select
        // lists main topics alone.
        statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
        statement->AddToFields(TextColumn(m_minutes, "Title", title).release());
        statement->AddToFields(TextColumn(m_minutes, "Status", status).release());
        HostBuffer& unid = Returned(statement, "UNID");
        EXPECT_EQ(statement->PrepareSQL(), 0);
        EXPECT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        statement->CloseRecordSet();
        // The key is read from the host's own buffer, which the write has filled, so it can still
        // be read after the record set is closed.
        return unid.Text();
    }

    // Titles of the Minutes pages whose Status is `status`.
    std::multiset<std::string> TitlesWithStatus(const char* status) {
        // The multiset keeps pages that share a title apart, so its size is the number of rows and
        // can be held against a row limit.
        CVXAccessDefVz* statement = Select(m_minutes);
        HostBuffer& title = Output(statement, m_minutes, "Title");
        Search(statement, m_minutes, "Status", status);
        std::multiset<std::string> titles;
        EXPECT_EQ(Run(statement, [&] { titles.insert(title.Text()); }), 0);
        return titles;
    }

    // Runs an update or a delete over the pages with the given status, touching at most `rows` of
    // them, and returns the answer of ExecuteSQL. Without a new status no value is bound, which is
    // the form the deletes use.
    long Change(VXAccessType access, const char* status, unsigned long rows,
                const char* newStatus = nullptr) {
        CVXAccessDefVz* statement = Statement(m_minutes, access);
        Output(statement, m_minutes, "Title");
        if (newStatus != nullptr) {
            statement->AddToFields(TextColumn(m_minutes, "Status", newStatus).release());
        }
        // On an update Status is bound twice: above as the value to write, here as the condition
        // that picks the pages. The condition is matched against the old status.
        Search(statement, m_minutes, "Status", status);
        statement->SetRowCount(rows);
        EXPECT_EQ(statement->PrepareSQL(), 0);
        const long result = statement->ExecuteSQL();
        // These writes leave no record set on the statement, so there is nothing for the caller to
        // close.
        EXPECT_EQ(statement->GetRecordSet(), nullptr);
        return result;
    }
};

TEST_F(WriteRoundTripTest, InsertedPageReadsBackWithItsKey) {
    const std::string key = Insert("Planning", "fresh");
    EXPECT_EQ(key.size(), 32u) << key;
    EXPECT_EQ(TitlesWithStatus("fresh"), std::multiset<std::string>{"Planning"});
}

// A response insert finds its parent by the key an insert handed back; a
// searched delete removes the parent (with its responses, the store's part).
TEST_F(WriteRoundTripTest, ResponseInsertAndDeleteWithResponses) {
    CVXTableVz* page = Table("Discussion.Minutes");
    ASSERT_NE(page, nullptr);
    // A variant of Insert for the Discussion table that can also set the kind of the page and its
    // parent's key. A null `ref` leaves $REF out, as a main topic needs.
    auto insert = [&](const char* title, unsigned short kind, const char* ref) {
        CVXAccessDefVz* statement = Statement(page, VX_ACCESS_INSERT);
        statement->SetDocumentKind(kind);
        statement->AddToFields(TextColumn(page, "Title", title).release());
        if (ref != nullptr) {
            statement->AddToFields(TextColumn(page, "$REF", ref).release());
        }
        HostBuffer& unid = Output(statement, page, "UNID");
        CVXField* field = statement->GetFieldFromFields(statement->GetFieldSize() - 1);
        tagVXFieldInfo info = field->GetFieldInfo();
        info.m_returnedValue = 1;
        field->SetFieldInfo(info);
        EXPECT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        statement->CloseRecordSet();
        return unid.Text();
    };
    const std::string parent = insert("Topic", VX_DOC_MAIN_TOPIC, nullptr);
    ASSERT_EQ(parent.size(), 32u);
    const std::string reply = insert("Re: Topic", VX_DOC_RESPONSE, parent.c_str());
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_NE(reply, parent);
    // Each row becomes "title|ref". The main topic has no parent and reads "Topic|", while a
    // listed reply would carry the 32 characters of its parent's key after the bar.
    auto rows = [&] {
        CVXAccessDefVz* select = Select(page);
        HostBuffer& title = Output(select, page, "Title");
        HostBuffer& ref = Output(select, page, "$REF");
        std::set<std::string> found;
        EXPECT_EQ(Run(select, [&] { found.insert(title.Text() + "|" + ref.Text()); }), 0);
        return found;
    };
    std::set<std::string> before = rows();
    EXPECT_EQ(before.count("Topic|"), 1u);

    CVXAccessDefVz* remove = Statement(page, VX_ACCESS_DELETE);
    Output(remove, page, "Title");
    Search(remove, page, "Title", "Topic");
    EXPECT_EQ(remove->ExecuteSQL(), 0) << static_cast<const char*>(remove->GetNativeErrorText());
    std::set<std::string> after = rows();
    EXPECT_EQ(after.count("Topic|"), 0u);
    // One entry fewer than before and "Topic|" gone: the delete took nothing else out of this
    // listing.
    EXPECT_EQ(after.size(), before.size() - 1);
}

TEST_F(WriteRoundTripTest, UpdateWritesAtMostTheRowLimit) {
    for (const char* title : {"a", "b", "c"}) {
        Insert(title, "batch");
    }
    // Three pages match and the limit is 2, so two move to "half" and one stays "batch"; which of
    // them stays is left open, hence the checks on counts alone.
    EXPECT_EQ(Change(VX_ACCESS_UPDATE, "batch", 2, "half"), 0);
    EXPECT_EQ(TitlesWithStatus("half").size(), 2u);
    EXPECT_EQ(TitlesWithStatus("batch").size(), 1u);
    // Fewer matches than the limit: every match, and still success.
    EXPECT_EQ(Change(static_cast<VXAccessType>(7), "half", 5, "done"), 0);
    EXPECT_EQ(TitlesWithStatus("done").size(), 2u);
    // A condition that matches no page is a success too, not an error.
    EXPECT_EQ(Change(VX_ACCESS_UPDATE, "nothing matches", 5, "x"), 0);
}

TEST_F(WriteRoundTripTest, SearchedDeleteRemovesEachSelectedPage) {
    for (const char* title : {"a", "b", "c"}) {
        Insert(title, "gone");
    }
    // The limit counts pages per statement: the first delete takes two of three, the second takes
    // the last one although its limit is 5.
    EXPECT_EQ(Change(VX_ACCESS_DELETE, "gone", 2), 0);
    EXPECT_EQ(TitlesWithStatus("gone").size(), 1u);
    EXPECT_EQ(Change(VX_ACCESS_DELETE, "gone", 5), 0);
    EXPECT_TRUE(TitlesWithStatus("gone").empty());
}

// The body arrives in pieces after the insert and is written when the last
// (empty) piece comes.
TEST_F(WriteRoundTripTest, BodyInPiecesBecomesThePageBody) {
    // Both ways of finishing a body are run. Each has a status of its own, so the select at the
    // end finds just the page of its round.
    for (const bool byUpdateValue : {false, true}) {
        SCOPED_TRACE(byUpdateValue ? "UpdateValue" : "PutValue");
        const char* status = byUpdateValue ? "pieces2" : "pieces1";
        CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
        // The select below sets the same type, so the body is written and read as HTML and the two
        // texts can be compared.
        statement->SetRichTextType(VX_RICHTEXT_HTML);
        statement->AddToFields(TextColumn(m_minutes, "Title", "With body").release());
        statement->AddToFields(TextColumn(m_minutes, "Status", status).release());
        // The first piece is 3 + 97 = 100 bytes and leaves its paragraph open; the second, 46 + 4
        // = 50 bytes, closes it. Only the joined pieces are complete markup.
        const std::string first = "<p>" + std::string(97, 'a');
        CVXField* body = InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY,
                                     first.data(), static_cast<std::int32_t>(first.size()))
                             .release();
        // The field was released to the statement, but the test keeps the pointer because later
        // pieces are handed over through this same field.
        statement->AddToFields(body);
        HostBuffer& unid = Returned(statement, "UNID");
        ASSERT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        // Unlike a plain insert that is done at once, this one must still have its record set,
        // since the remaining pieces go through it.
        CVXRecordSet* recordSet = statement->GetRecordSet();
        ASSERT_NE(recordSet, nullptr);
        const std::string second = std::string(46, 'b') + "</p>";
        body->SetOwnedValue(second.data(), static_cast<std::int32_t>(second.size()));
        // The index counts the statement's fields from 0 in the order they were added: Title 0,
        // Status 1, Body 2, UNID 3. Adding a field ahead of Body would shift it.
        ASSERT_EQ(recordSet->PutValue(2), 0);
        // Clears the key that the insert may already have delivered, so the 32 characters checked
        // after UpdateValue can only have been written again.
        std::fill(unid.bytes.begin(), unid.bytes.end(), '\0');
        if (byUpdateValue) {
            // UpdateValue finishes the body by itself; on the PutValue road the zero-length piece
            // is what ends it.
            EXPECT_EQ(recordSet->UpdateValue(2), 0)
                << static_cast<const char*>(recordSet->GetNativeErrorText());
            EXPECT_EQ(unid.Text().size(), 32u); // handed back again
        } else {
            body->SetOwnedValue("", 0);
            EXPECT_EQ(recordSet->PutValue(2), 0)
                << static_cast<const char*>(recordSet->GetNativeErrorText());
        }
        statement->CloseRecordSet();

        CVXAccessDefVz* select = Select(m_minutes);
        select->SetRichTextType(VX_RICHTEXT_HTML);
        Output(select, m_minutes, "Title");
        HostBuffer& read = Output(select, m_minutes, "Body");
        Search(select, m_minutes, "Status", status);
        std::string text;
        ASSERT_EQ(Run(select, [&] { text = read.Text(); }), 0);
        // A search rather than an equality, so markup around the body is allowed, but the 150
        // bytes must stand together with nothing between the pieces.
        EXPECT_NE(text.find(first + second), std::string::npos) << text;
    }
}

// An update renews the body's collection for each row: the first piece
// comes with the row, the rest through PutValue.
TEST_F(WriteRoundTripTest, UpdateReplacesTheBody) {
    Insert("Bodied", "rewrite");
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_UPDATE);
    statement->SetRichTextType(VX_RICHTEXT_HTML);
    Output(statement, m_minutes, "Title");
    const std::string first = "<p>new ";
    CVXField* body = InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, first.data(),
                                 static_cast<std::int32_t>(first.size()))
                         .release();
    statement->AddToFields(body);
    Search(statement, m_minutes, "Status", "rewrite");
    ASSERT_EQ(statement->ExecuteSQL(), 0)
        << static_cast<const char*>(statement->GetNativeErrorText());
    // The row is written, yet the field still reports more data to come: the first piece alone
    // does not finish a body.
    EXPECT_EQ(body->MoreData(), 1);

    // The framework's pieces for the row the cursor wrote, on a record set of
    // its own.
    CVXAccessDefVz* cursor = Statement(m_minutes, VX_ACCESS_SELECT);
    cursor->SetRichTextType(VX_RICHTEXT_HTML);
    HostBuffer& title = Output(cursor, m_minutes, "Title");
    // The cursor needs its own input field with the same first piece, because CursorUpdate starts
    // the body of the fetched row afresh.
    CVXField* piece = InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, first.data(),
                                  static_cast<std::int32_t>(first.size()))
                          .release();
    cursor->AddToFields(piece);
    Search(cursor, m_minutes, "Status", "rewrite");
    ASSERT_EQ(cursor->ExecuteSQL(), 0);
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(cursor->OpenRecordSet(recordSet), 0);
    // CursorUpdate writes the current row, so a row must be fetched first; the title check makes
    // sure it is the intended page.
    ASSERT_EQ(recordSet->FetchNextRecord(), 0);
    ASSERT_EQ(title.Text(), "Bodied");
    ASSERT_EQ(recordSet->CursorUpdate(), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    piece->SetOwnedValue("body</p>", 8);
    // Here Body is field 1, after Title, not field 2 as in the insert test. The pieces "<p>new "
    // and "body</p>" join to "<p>new body</p>", and the empty piece that follows ends them.
    ASSERT_EQ(recordSet->PutValue(1), 0);
    piece->SetOwnedValue("", 0);
    ASSERT_EQ(recordSet->PutValue(1), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    cursor->CloseRecordSet();

    CVXAccessDefVz* select = Select(m_minutes);
    select->SetRichTextType(VX_RICHTEXT_HTML);
    Output(select, m_minutes, "Title");
    HostBuffer& read = Output(select, m_minutes, "Body");
    Search(select, m_minutes, "Status", "rewrite");
    std::string text;
    ASSERT_EQ(Run(select, [&] { text = read.Text(); }), 0);
    EXPECT_NE(text.find("<p>new body</p>"), std::string::npos) << text;
}

// Every write on a connection leaves the client in the caller's mode, so the
// next selects of the same connection, unsorted and sorted, still list pages
// that lack some of the selected items (Archive has no dates, Budget no start
// time) instead of failing at the first of them.
TEST_F(WriteRoundTripTest, SelectsAfterEveryWriteListSparsePages) {
    enum Write { kInsert, kUpdate, kAttach };
    const std::string file = m_dir / "agenda.txt";
    // The pages a select of every main topic lists, by one road.
    auto titles = [&](bool sorted) {
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
        HostBuffer& title = Output(statement, m_minutes, "Title", sorted ? 1 : 0);
        // These buffers are bound but not read. They make the select ask for items that some pages
        // do not have.
        for (const char* column : {"Status", "Duration", "Meeting Date", "Start Time"}) {
            Output(statement, m_minutes, column);
        }
        std::multiset<std::string> found;
        EXPECT_EQ(Run(statement, [&] { found.insert(title.Text()); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        EXPECT_EQ(statement->GetSortedFetch(), sorted ? 1 : 0);
        return found;
    };
    // Taken before any write, so it shows what the place text itself holds; each later listing
    // must equal this plus the inserted titles.
    std::multiset<std::string> expected = titles(false);
    ASSERT_EQ(expected.size(), 3u);
    // Expected grows only in the insert rounds, from 3 to 4 in mode 0 and to 5 in mode 1. The
    // writes follow one another on one connection, so each select also sees the effects of the
    // earlier rounds.
    for (const int mode : {0, 1}) {
        for (const Write write : {kInsert, kUpdate, kAttach}) {
            SCOPED_TRACE("caller's mode " + std::to_string(mode) + ", write " +
                         std::to_string(write));
            QzSetThrowAllErrorsGlobal(mode);
            if (write == kInsert) {
                // The mode is part of the title so that the two inserted pages can be told apart
                // in the listing.
                const std::string title = "Inserted " + std::to_string(mode);
                Insert(title.c_str(), "fresh");
                expected.insert(title);
            } else if (write == kUpdate) {
                // Writes the status the pages already have, so it is a real update that leaves the
                // expected titles and later rounds unchanged.
                EXPECT_EQ(Change(VX_ACCESS_UPDATE, "closed", 5, "closed"), 0);
            } else {
                CVXAccessDefVz* statement = Select(m_minutes);
                Output(statement, m_minutes, "Title");
                Search(statement, m_minutes, "Title", "Archive");
                ASSERT_EQ(statement->ExecuteSQL(), 0);
                CVXRecordSet* recordSet = nullptr;
                ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
                // AttachFile works on the current page of the record set, so Archive has to be
                // fetched before it.
                ASSERT_EQ(recordSet->FetchNextRecord(), 0);
                // Written anew in each mode, because a successful attach removes the local file.
                m_dir.WriteFile("agenda.txt", "the agenda");
                CObArray files;
                auto* attach = new CVXAttach(VX_ATTACH_FILE);
                attach->PutAttachName("agenda.txt");
                attach->PutAttachPath(file.c_str());
                files.Add(attach);
                EXPECT_EQ(recordSet->AttachFile(files), 0)
                    << static_cast<const char*>(recordSet->GetNativeErrorText());
                // The array holds bare pointers and does not delete them, so the description is
                // freed here, after its last use.
                delete attach;
                statement->CloseRecordSet();
            }
            // The write must hand the mode back as it found it. The same check after the two
            // selects shows that they keep it too.
            EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
            EXPECT_EQ(titles(false), expected);
            EXPECT_EQ(titles(true), expected);
            EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
            // The mode is global to the client, so it is put back to 0 before the next round or
            // test.
            QzSetThrowAllErrorsGlobal(0);
        }
    }
}

// Each page carries one ordinary file and one layout file, the latter as "C.DTF" on one page and
// "c.dtf" on the other, so leaving layout files out must not depend on letter case.
const char* const kAttachmentPlace = R"(place beta
  version 7
form "Minutes"
  field Title h_Subject
  field "Show Attachments" h_Attachments
folder Documents
page p1
  form Minutes
  folder Documents
  title "Files"
  field Title "Files"
  attach report.doc text "the report"
  attach C.DTF text "layout"
page p2
  form Minutes
  folder Documents
  title "More files"
  field Title "More files"
  attach notes.txt text "notes"
  attach c.dtf text "layout again"
)";

// Reads the bytes without newline translation. A file that cannot be opened gives an empty string,
// the same as an empty file, so callers compare with text that is not empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class DetachTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kAttachmentPlace);
        Open("tessaly\\beta\\main.qdb");
        m_table = Table("Documents.Minutes");
        ASSERT_NE(m_table, nullptr);
    }
    // DetachFile fills the array with descriptions that the caller must free, and CObArray does
    // not delete its elements.
    ~DetachTest() override {
        for (int i = 0; i < m_files.GetSize(); ++i) {
            delete m_files.GetAt(i);
        }
    }
    // The cast holds because only CVXAttach objects are put into this array; the index must be
    // below GetSize().
    CVXAttach* File(int index) { return static_cast<CVXAttach*>(m_files.GetAt(index)); }

    // The record set whose current page is the one titled `title`, its
    // attachments going to `directory` (empty: the driver's own); null when
    // the page cannot be fetched.
    CVXRecordSet* Page(const char* title, const std::string& directory = "") {
        CVXAccessDefVz* statement = Select(m_table);
        HostBuffer& fetched = Output(statement, m_table, "Title");
        Search(statement, m_table, "Title", title);
        CVXRecordSet* recordSet = nullptr;
        if (statement->ExecuteSQL() != 0 || statement->OpenRecordSet(recordSet) != 0) {
            return nullptr;
        }
        // The directory belongs to the record set, so it can be set only once that is open, and
        // must be set before DetachFile uses it.
        if (!directory.empty()) {
            recordSet->SetAttachmentDirectory(directory.c_str());
        }
        // The title is compared only after a successful fetch has filled its buffer. The record
        // set stays open, positioned on the page, for the caller's attach or detach.
        return recordSet->FetchNextRecord() == 0 && fetched.Text() == title ? recordSet : nullptr;
    }

    CVXTableVz* m_table = nullptr;
    CObArray m_files; // owns the descriptions
};

TEST_F(DetachTest, FilesGoToAPrivateDirectoryWithoutLayoutFiles) {
    CVXAccessDefVz* statement = Select(m_table);
    HostBuffer& title = Output(statement, m_table, "Title");
    ASSERT_EQ(statement->ExecuteSQL(), 0);
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    std::set<std::string> seen;
    // The loop ends at whatever answer is not 0, an error as well as the end of the rows, so the
    // count of seen titles below is what proves that both pages came.
    while (recordSet->FetchNextRecord() == 0) {
        ASSERT_EQ(recordSet->DetachFile(m_files), 0)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        seen.insert(title.Text());
    }
    ASSERT_EQ(seen.size(), 2u);
    // Both calls add to the same array: two pages with two attachments each give two descriptions,
    // because the layout files are left out.
    ASSERT_EQ(m_files.GetSize(), 2);
    const std::string directory(recordSet->GetAttachmentDirectory());
    struct stat status {};
    ASSERT_EQ(::stat(directory.c_str(), &status), 0);
    // Read, write and search for the owner and nothing for others, so detached files are closed to
    // other users of the machine.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const std::string path(File(i)->GetAttachPath());
        names.insert(std::string(File(i)->GetAttachName()));
        // rfind with position 0 matches at the very start only, so this tests that the path begins
        // with the directory.
        EXPECT_EQ(path.rfind(directory, 0), 0u) << path; // both rows, one directory
        EXPECT_EQ(File(i)->GetFileSize(), ReadFile(path).size());
        EXPECT_EQ(File(i)->GetAttachType(), VX_ATTACH_FILE);
        ::unlink(path.c_str());
    }
    EXPECT_EQ(names, (std::set<std::string>{"report.doc", "notes.txt"}));
    ::rmdir(directory.c_str());
}

// A directory the framework gives is joined with a separator; a file or a
// link already there is neither overwritten nor followed.
TEST_F(DetachTest, GivenDirectoryKeepsWhatIsThere) {
    const std::string directory = m_dir / "out";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    m_dir.WriteFile("out/report.doc", "older");
    const std::string target = m_dir / "elsewhere.doc";
    // The link's target does not exist. A check that follows links would take the name for free,
    // and creating the file through it would make elsewhere.doc.
    ASSERT_EQ(::symlink(target.c_str(), (directory + "/report (1).doc").c_str()), 0);

    CVXRecordSet* recordSet = Page("Files", directory);
    ASSERT_NE(recordSet, nullptr);
    ASSERT_EQ(recordSet->DetachFile(m_files), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    ASSERT_EQ(m_files.GetSize(), 1);
    // "report.doc" is taken by the older file and "report (1).doc" by the link, so the first free
    // name is "report (2).doc".
    EXPECT_EQ(std::string(File(0)->GetAttachPath()), directory + "/report (2).doc");
    EXPECT_EQ(ReadFile(directory + "/report (2).doc"), "the report");
    EXPECT_EQ(ReadFile(directory + "/report.doc"), "older");
    // The target is still absent, so nothing was created through the link.
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
}

// Another user who may write in the detach directory swaps the new file's
// name between its creation and its write: the bytes go to the file the
// driver made, never through the name to the other file, and the swap is
// reported instead of describing a file that is not the attachment.
std::string g_swapTarget;    // the file the swap points at
// The hook is a plain function pointer without room for state, so the swap of the current case and
// its target travel in globals.
void (*g_swap)(const char*); // how the name is swapped

// A write that opened the path again by name would now land in the target file.
void SwapForSymbolicLink(const char* path) {
    ::unlink(path);
    ::symlink(g_swapTarget.c_str(), path);
}
// Afterwards the path is an ordinary file, the target itself under a second name. Testing for a
// symbolic link would not notice it; only comparing the file's identity does.
void SwapForHardLink(const char* path) {
    ::unlink(path);
    ::link(g_swapTarget.c_str(), path);
}
// The other file has content of its own and no tie to the target, so this case shows that the mere
// change of file behind the name is reported.
void SwapForOwnFile(const char* path) {
    ::unlink(path);
    // The temporary stream is flushed and closed at the end of this statement, so the text is on
    // disk before the driver goes on.
    std::ofstream(path) << "theirs";
}

TEST_F(DetachTest, NameSwappedBeforeTheWriteIsNeitherFollowedNorDescribed) {
    const struct {
        const char* name;
        void (*swap)(const char*);
        const char* leftAtThePath; // what the path reads afterwards
    } cases[] = {
        {"symbolic link", SwapForSymbolicLink, "precious"},
        {"hard link", SwapForHardLink, "precious"},
        {"file of another", SwapForOwnFile, "theirs"},
    };
    const std::string directory = m_dir / "shared";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // A separate chmod, because the mode given to mkdir is cut down by the process's umask.
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0); // writable by all, not sticky
    g_swapTarget = m_dir / "precious.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so every round starts from the same content whatever the
        // one before did.
        m_dir.WriteFile("precious.txt", "precious");
        g_swap = c.swap;
        // A lambda without captures converts to the function pointer the hook takes. It reads
        // g_swap when it is called, so that must be set before DetachFile runs.
        CVXRecordSetVz::SetDetachHook([](const char* path) { g_swap(path); });
        CVXRecordSet* recordSet = Page("Files", directory);
        ASSERT_NE(recordSet, nullptr);
        EXPECT_EQ(recordSet->DetachFile(m_files), -1);
        // The hook is static and would outlive this record set, so it is taken off before the
        // checks, where a later detach could meet it.
        CVXRecordSetVz::SetDetachHook(nullptr);
        // The name is unlinked at the end of each round so that the next case gets "report.doc"
        // again and not a numbered name. For both link cases that removes the name and leaves the
        // target in place.
        const std::string path = directory + "/report.doc";
        EXPECT_NE(std::string(recordSet->GetNativeErrorText())
                      .find("the file " + path + " was replaced by another while it was written"),
                  std::string::npos)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        // The failed detach adds no description, so a caller walking the array never meets the
        // swapped file.
        EXPECT_EQ(m_files.GetSize(), 0);
        EXPECT_EQ(ReadFile(g_swapTarget), "precious");
        // Through either link the path reads "precious", the target's text, and in the third case
        // "theirs". In none does the attachment's own text appear under that name.
        EXPECT_EQ(ReadFile(path), c.leftAtThePath);
        ::unlink(path.c_str());
    }
}

// Attaching removes the caller's file only once it is stored; a failure
// keeps it and says why.
TEST_F(DetachTest, AttachedFileComesBackAndFailureKeepsTheFile) {
    CVXRecordSet* recordSet = Page("More files");
    ASSERT_NE(recordSet, nullptr);

    m_dir.WriteFile("agenda.txt", "the agenda");
    const std::string local = m_dir / "agenda.txt";
    CObArray files;
    auto* attach = new CVXAttach(VX_ATTACH_FILE);
    attach->PutAttachName("agenda.txt");
    attach->PutAttachPath(local.c_str());
    files.Add(attach);
    auto* missing = new CVXAttach(VX_ATTACH_FILE);
    missing->PutAttachName("missing.txt");
    missing->PutAttachPath((m_dir / "missing.txt").c_str());
    // The good file stands first and the missing one second, so the failure comes after a file
    // that could have been stored. The pair must be stored together or not at all.
    files.Add(missing);
    EXPECT_EQ(recordSet->AttachFile(files), -1);
    // Longer than the bare prefix, so a reason follows it.
    EXPECT_GT(std::string(recordSet->GetNativeErrorText()).size(),
              std::string("[Tessaly/Vantry, RecordSet]").size());
    EXPECT_EQ(::access(local.c_str(), F_OK), 0);
    // Nothing was stored, the good file neither, and it says why.
    EXPECT_EQ(missing->HasUploadFailed(), 1);
    EXPECT_EQ(attach->HasUploadFailed(), 1);
    // The good file's message names the other file, which tells the host which entry held the
    // whole call back.
    EXPECT_NE(std::string(attach->GetErrorMessage()).find("missing.txt"), std::string::npos)
        << static_cast<const char*>(attach->GetErrorMessage());

    // RemoveAt drops only the pointer; the object is deleted separately. What is left is tried
    // again on the same record set, so a failed attach must leave it usable.
    files.RemoveAt(1);
    delete missing;
    EXPECT_EQ(recordSet->AttachFile(files), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    EXPECT_NE(::access(local.c_str(), F_OK), 0);
    delete attach;
    // The array still holds the pointer just deleted; emptying it keeps that pointer from being
    // used.
    files.RemoveAll();

    ASSERT_EQ(recordSet->DetachFile(m_files), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    // Just agenda.txt is expected: notes.txt, which the page started with, no longer comes out
    // beside it.
    ASSERT_EQ(m_files.GetSize(), 1);
    EXPECT_STREQ(File(0)->GetAttachName(), "agenda.txt");
    EXPECT_EQ(ReadFile(std::string(File(0)->GetAttachPath())), "the agenda");
    ::unlink(File(0)->GetAttachPath());
    ::rmdir(recordSet->GetAttachmentDirectory());
}

// Paths the framework gives are native and names on disk UTF-8: a file
// "Réunions €.txt" in "été" is attached by its native path (and removed
// once stored), then detached into "sortie É" under its native name, as a
// file whose name on disk is UTF-8.
TEST_F(DetachTest, NativePathsNameTheirFilesOnDisk) {
    CVXRecordSet* recordSet = Page("More files");
    ASSERT_NE(recordSet, nullptr);
    m_dir.MakeDirs("\xC3\xA9t\xC3\xA9");
    m_dir.MakeDirs("sortie \xC3\x89");
    // The same name in two encodings: é is C3 A9 in UTF-8 and E9 in Windows-1252, and € is E2 82
    // AC against 80. A hex escape swallows every hex digit after it, so a name with a letter from
    // a to f right behind one needs its literal split.
    m_dir.WriteFile("\xC3\xA9t\xC3\xA9/R\xC3\xA9unions \xE2\x82\xAC.txt", "the minutes");
    const std::string native = m_dir / "\xE9t\xE9/R\xE9unions \x80.txt";
    CObArray files;
    auto* attach = new CVXAttach(VX_ATTACH_FILE);
    attach->PutAttachName("R\xE9unions \x80.txt");
    attach->PutAttachPath(native.c_str());
    files.Add(attach);
    EXPECT_EQ(recordSet->AttachFile(files), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    delete attach;
    // The UTF-8 name is gone from disk, so the native path given above was turned into it both for
    // reading and for removing the file.
    EXPECT_NE(
        ::access((m_dir / "\xC3\xA9t\xC3\xA9/R\xC3\xA9unions \xE2\x82\xAC.txt").c_str(), F_OK), 0);

    // Set after the page was fetched and still in time, since DetachFile is what uses it.
    recordSet->SetAttachmentDirectory((m_dir / "sortie \xC9").c_str());
    ASSERT_EQ(recordSet->DetachFile(m_files), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    // Looked up by name, so neither the order of the descriptions nor other files on the page
    // matter. The map only borrows the pointers; m_files owns them.
    std::map<std::string, const CVXAttach*> detached; // by native name
    for (int i = 0; i < m_files.GetSize(); ++i) {
        detached[std::string(File(i)->GetAttachName())] = File(i);
    }
    ASSERT_EQ(detached.count("R\xE9unions \x80.txt"), 1u);
    const CVXAttach* minutes = detached["R\xE9unions \x80.txt"];
    // The description gives the path back in native bytes, while the read below finds the same
    // file under its UTF-8 name.
    EXPECT_EQ(std::string(minutes->GetAttachPath()), m_dir / "sortie \xC9/R\xE9unions \x80.txt");
    EXPECT_EQ(minutes->GetFileSize(), std::string("the minutes").size());
    EXPECT_EQ(ReadFile(m_dir / "sortie \xC3\x89/R\xC3\xA9unions \xE2\x82\xAC.txt"), "the minutes");
}

} // namespace

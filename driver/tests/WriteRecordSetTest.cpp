// Record-set operations on the page a fetch made current: long columns
// served in order, rich-text pieces collected, cursor refusals, native
// scripts and attachments.

#include <string>
#include <sys/stat.h>
#include <vector>

#include "IVzForm.h"
#include "ObArray.h"
#include "VXAttach.h"
#include "VXRTFVz.h"
#include "WriteFixture.h"

namespace {

// Tests here hold on to the record set that a statement opened and call it directly, so the order
// is: add the columns, execute, open, fetch. Column numbers passed to the record set count from 0
// in the order the columns were added to the statement, outputs and inputs alike.
class WriteRecordSetTest : public WriteFixture {
protected:
    // A select of Minutes with the given outputs run and fetched up to the
    // page titled `title`; the record set stays open.
    CVXRecordSetVz* FetchTitled(CVXAccessDefVz* statement, HostBuffer& titleBuffer,
                                const std::string& title) {
        // The checks are EXPECT because an ASSERT cannot leave a function that returns a value.
        // Failures therefore come back as null, and each caller has to check for it before going
        // on.
        EXPECT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        CVXRecordSet* recordSet = nullptr;
        EXPECT_EQ(statement->OpenRecordSet(recordSet), 0);
        if (recordSet == nullptr) {
            return nullptr;
        }
        // The title buffer must already be bound as an output of this statement, since each fetch
        // is recognised only by what it put there. Stopping inside the loop keeps the matching
        // page current for the calls that follow.
        while (recordSet->FetchNextRecord() == 0) {
            if (titleBuffer.Text() == title) {
                return dynamic_cast<CVXRecordSetVz*>(recordSet);
            }
        }
        ADD_FAILURE() << "no page " << title;
        return nullptr;
    }
};

TEST_F(WriteRecordSetTest, LongColumnsAreOfferedOncePerRowInColumnOrder) {
    CVXAccessDefVz* statement = Select(m_minutes);
    Output(statement, m_minutes, "Title");
    Output(statement, m_minutes, "Body");
    Output(statement, m_minutes, "Status");
    Output(statement, m_minutes, "Notes");
    ASSERT_EQ(statement->ExecuteSQL(), 0);
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    // The second round shows that the list of offered columns starts again with each fetched row.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(recordSet->FetchNextRecord(), 0);
        // 99 is no column of this statement, so an answer of 0 that leaves the number unset would
        // be noticed.
        unsigned int column = 99;
        EXPECT_EQ(recordSet->GetNeededDataColumn(column), 0);
        // Title is 0, Body 1, Status 2 and Notes 3. Only the long ones are offered, so 1 is
        // followed by 3.
        EXPECT_EQ(column, 1u);
        EXPECT_EQ(recordSet->GetNeededDataColumn(column), 0);
        EXPECT_EQ(column, 3u);
        EXPECT_EQ(recordSet->GetNeededDataColumn(column), VX_NO_MORE_DATA);
        // Asking again after the end must repeat the end and not begin the row anew.
        EXPECT_EQ(recordSet->GetNeededDataColumn(column), VX_NO_MORE_DATA);
    }
}

TEST_F(WriteRecordSetTest, GetValueDrainsOutputsAndIgnoresInputs) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    HostBuffer& body = Output(statement, m_minutes, "Body");
    // The plain pointer is kept beside the statement so that the field's value can be looked at
    // after GetValue.
    auto* status = TextColumn(m_minutes, "Status", "typed").release();
    statement->AddToFields(status);
    CVXRecordSetVz* recordSet = FetchTitled(statement, title, "Kick-off");
    ASSERT_NE(recordSet, nullptr);
    // The fetch itself already delivers the start of the body. GetValue only has to bring what is
    // left.
    EXPECT_GT(body.indicator, 0);
    long answer = 0;
    int pieces = 0;
    // The count keeps a GetValue that never reports the end from looping for ever: after the 100th
    // answer of 0 the loop stops and the check below it fails.
    while ((answer = recordSet->GetValue(1)) == 0 && ++pieces < 100) {
    }
    EXPECT_EQ(answer, VX_NO_MORE_DATA);
    EXPECT_EQ(body.indicator, 0);
    // An input text column: nothing is served, its value stays.
    EXPECT_EQ(recordSet->GetValue(2), 0);
    const tagVXFieldInfo info = status->GetFieldInfo();
    EXPECT_EQ(std::string(static_cast<const char*>(info.m_data)), "typed");
    EXPECT_EQ(recordSet->GetValue(99), -1);
}

// Pieces that no rich-text object collects are ignored, and a value that
// ends before it began writes nothing.
TEST_F(WriteRecordSetTest, PiecesWithoutCollectorAreIgnored) {
    // The statement is never executed and no row is fetched, so no value has been started for any
    // column. The columns are Title 0, Notes 1, $RTF_To_Attachment 2 and Body 3.
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_UPDATE);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    statement->AddToFields(
        InputColumn(m_minutes, "Notes", SQL_LONGVARCHAR, SQL_C_CHAR, "long text", 9).release());
    statement->AddToFields(
        InputColumn(m_minutes, "$RTF_To_Attachment", SQL_LONGVARBINARY, SQL_C_BINARY, "x", 1)
            .release());
    statement->AddToFields(
        InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, "", 0).release());
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    (void)title;
    EXPECT_EQ(recordSet->PutValue(1), 0);
    EXPECT_EQ(recordSet->PutValue(2), 0);
    EXPECT_EQ(recordSet->UpdateValue(2), 0);
    EXPECT_EQ(recordSet->PutValue(3), 0); // no object, nothing collected
    EXPECT_EQ(recordSet->UpdateValue(), 0);
    // There are four columns, so 7 names none. That is an error, unlike a piece that is merely
    // ignored.
    EXPECT_EQ(recordSet->PutValue(7), -1);
}

// A collected value whose file cannot be read must not replace the page's
// body with an empty text: the completion fails with a text.
TEST_F(WriteRecordSetTest, UnreadableCollectedValueIsNotWritten) {
    // A value can be completed in two ways, by UpdateValue or by a PutValue with an empty piece.
    // Both have to notice the missing file.
    for (const bool byUpdateValue : {false, true}) {
        SCOPED_TRACE(byUpdateValue ? "UpdateValue" : "PutValue");
        CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
        statement->SetRichTextType(VX_RICHTEXT_HTML);
        CVXField* body =
            InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, "<p>first</p>", 12)
                .release();
        statement->AddToFields(body);
        statement->ExecuteSQL(); // the page itself is the store's
        CVXRTFVz* rtf = statement->GetRTFObject("Body");
        ASSERT_NE(rtf, nullptr);
        // Executing the insert has already collected the 12 bytes of the first piece, and the
        // collection stays open for more.
        ASSERT_EQ(rtf->IsPutOpen(), 1);
        const std::string collected(rtf->SourceFilePath);
        // The file has to vanish after the first piece was collected and before the value is
        // completed, so that reading it back is the step that fails.
        ASSERT_EQ(::unlink(collected.c_str()), 0);
        CVXRecordSet* recordSet = statement->GetRecordSet();
        ASSERT_NE(recordSet, nullptr);
        long answer = 0;
        if (byUpdateValue) {
            answer = recordSet->UpdateValue(0);
        } else {
            // A length of 0 marks the end of the value. With the first piece still in the field,
            // PutValue would collect it once more instead of completing.
            body->SetOwnedValue("", 0);
            answer = recordSet->PutValue(0);
        }
        EXPECT_EQ(answer, -1);
        // The text is checked as well, because an answer of -1 alone could come from some other
        // failure.
        EXPECT_NE(std::string(recordSet->GetNativeErrorText()).find("cannot be read"),
                  std::string::npos)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        // A failed completion also ends the collection, so it does not stay open for later pieces.
        EXPECT_EQ(rtf->IsPutOpen(), 0);
        statement->CloseRecordSet();
    }
}

// Pieces are collected in the object's file; completing the value leaves no
// collected file behind.
TEST_F(WriteRecordSetTest, CompletedValueLeavesNoCollectedFile) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
    statement->SetRichTextType(VX_RICHTEXT_HTML);
    const std::string first(100, 'a');
    CVXField* body =
        InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, first.data(), 100)
            .release();
    statement->AddToFields(body);
    statement->ExecuteSQL();
    CVXRTFVz* rtf = statement->GetRTFObject("Body");
    ASSERT_NE(rtf, nullptr);
    CVXRecordSet* recordSet = statement->GetRecordSet();
    ASSERT_NE(recordSet, nullptr);
    const std::string second(50, 'b');
    // The field holds one piece at a time: the 50 bytes replace the 100 that went with the insert,
    // and PutValue then collects them.
    body->SetOwnedValue(second.data(), 50);
    ASSERT_EQ(recordSet->PutValue(0), 0);
    // A piece with data leaves the value open. Only the empty one completes it.
    EXPECT_EQ(rtf->IsPutOpen(), 1);
    // The path is copied while the collection is open, so the same file can be looked for after
    // completion.
    const std::string collected(rtf->SourceFilePath);
    struct stat status {};
    ASSERT_EQ(::stat(collected.c_str(), &status), 0);
    body->SetOwnedValue("", 0);
    EXPECT_EQ(recordSet->PutValue(0), 0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    EXPECT_EQ(rtf->IsPutOpen(), 0);
    // A failing stat is the wanted result here: the file that existed before the empty piece is
    // gone.
    EXPECT_NE(::stat(collected.c_str(), &status), 0);
    statement->CloseRecordSet();
}

TEST_F(WriteRecordSetTest, CursorWritesOnReadOnlyFormAreRefused) {
    CVXTableVz* all = Table("Documents.All");
    ASSERT_NE(all, nullptr);
    CVXAccessDefVz* statement = Select(all);
    Output(statement, all, "Title");
    statement->AddToFields(TextColumn(all, "Title", "x").release());
    CVXRecordSet* recordSet = nullptr;
    // Nothing is executed or fetched here, so the refusal has to come from the form, which the
    // text names, and not from the state of a row.
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    EXPECT_EQ(recordSet->CursorUpdate(), -1);
    EXPECT_STREQ(recordSet->GetNativeErrorText(),
                 "[Tessaly/Vantry, RecordSet]update of form [All] is not supported");
}

struct ScriptCase {
    const char* name;
    const char* formula;
    long answer;
};

// The one-argument form answers the framework's codes: 0 is success.
TEST_F(WriteRecordSetTest, NativeScriptAnswersTheFrameworkCodes) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    CVXRecordSetVz* recordSet = FetchTitled(statement, title, "Kick-off");
    ASSERT_NE(recordSet, nullptr);
    // The one-argument form completes a formula with an empty text, unless it already ends with
    // one. The first case thus becomes a statement followed by "", which gives the script a result
    // to end on.
    const ScriptCase cases[] = {
        {"statement list gets the empty text", "FIELD Status := \"done\";", 0},
        {"already ends with the empty text", "@Success; \"\"", 0},
        {"blanks go before the empty text", "@Success;   ", 0},
        // Joined without the blanks: "@Success\"\"" does not compile.
        {"a word and two blanks", "@Success  ", -1},
        {"does not compile", "@Success(((", -1},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordSet->ExecuteNativeScript(CString(c.formula)), c.answer)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
    }
    // The form with a result takes the formula as it stands, so the text that failed in the table
    // above compiles here. It also shows that an earlier failure does not stick to the record set.
    // Starting at 7 proves that the 0 was written.
    int value = 7;
    EXPECT_EQ(recordSet->ExecuteNativeScript(CString("@Success  "), value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(WriteRecordSetTest, NativeScriptResultGoesIntoTheStatementColumn) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    HostBuffer& status = Output(statement, m_minutes, "Status");
    CVXRecordSetVz* recordSet = FetchTitled(statement, title, "Kick-off");
    ASSERT_NE(recordSet, nullptr);
    int length = 0;
    int second = 0;
    char column[] = "Status";
    EXPECT_EQ(recordSet->ExecuteNativeScript(CString("\"re\" + \"sult\""), length, second, column),
              0)
        << static_cast<const char*>(recordSet->GetNativeErrorText());
    // The script's result replaces what the fetch had put in the Status buffer: "re" and "sult"
    // arrive as "result".
    EXPECT_EQ(status.Text(), "result");

    // A column of the form that the statement lacks: evaluated, no buffer.
    const std::string before = title.Text();
    char duration[] = "Duration";
    EXPECT_EQ(recordSet->ExecuteNativeScript(CString("\"x\""), length, second, duration), 0);
    EXPECT_EQ(title.Text(), before);
    EXPECT_EQ(recordSet->ExecuteNativeScript(CString("@Success((("), length, second, column), -1);
}

// Excluded attachments and the access-control form write nothing and make
// no directory; a page without attachments gives an empty array.
TEST_F(WriteRecordSetTest, DetachWithoutFilesWritesNothing) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    CVXRecordSetVz* recordSet = FetchTitled(statement, title, "Kick-off");
    ASSERT_NE(recordSet, nullptr);
    CObArray files;
    // The same page is tried with attachments excluded and then allowed. The directory name stays
    // empty both times, since a directory is made only when there is a file to put in it.
    statement->SetExcludeAttachments(1);
    EXPECT_EQ(recordSet->DetachFile(files), 0);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_TRUE(recordSet->GetAttachmentDirectory().IsEmpty());
    statement->SetExcludeAttachments(0);
    EXPECT_EQ(recordSet->DetachFile(files), 0);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_TRUE(recordSet->GetAttachmentDirectory().IsEmpty());
}

} // namespace

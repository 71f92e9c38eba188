/*
 * Checks the state and the default behaviour that a data set gets from its base class. The first
 * group of tests works on doubles alone: start values, the one-character predicate flag, field
 * look-up and the operations that do nothing unless overridden. The second group uses a real
 * database, so that copied document and database objects can be compared by their bodies. It also
 * shows that a data set only refers to its form, folder and document and leaves them alive.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModelDoubles.h"
#include "PlaceFixture.h"
#include "QzDocument.h"

namespace {

// Builds a data set over a form and a folder. The member order matters: the folder takes the
// session's address and the data set takes those of form and folder, so each is constructed before
// its user and destroyed after it.
class IVzDataSetTest : public ::testing::Test {
protected:
    IVzDataSetTest()
        : m_session(VZ_TESSALY, "", "", "")
        , m_folder(&m_session, "Library", nullptr)
        , m_form("Page", nullptr)
        , m_dataSet(&m_form, &m_folder) {}

    TestSession m_session;
    TestFolder m_folder;
    TestForm m_form;
    TestDataSet m_dataSet;
};

TEST_F(IVzDataSetTest, NewDataSetHasNoPageTypeAndNoFlags) {
    EXPECT_EQ(m_dataSet.GetPageType(), VZ_PAGE_UNSET);
    EXPECT_EQ(m_dataSet.RecursiveFlag(), 0);
    EXPECT_EQ(m_dataSet.GetResponse(), 0);
    EXPECT_EQ(m_dataSet.ImportedPageFlag, 0);
    EXPECT_EQ(m_dataSet.DocumentKind, 0);
    // The flag text is one NUL character, not an empty string; the length has to be given, as a
    // plain literal would end at the NUL.
    EXPECT_EQ(m_dataSet.GetEvalPredicateFlag(), CString('\0', 1));
    EXPECT_EQ(m_dataSet.FilterFormula, "");
    EXPECT_EQ(m_dataSet.WantedDocType, "");
    EXPECT_TRUE(m_dataSet.GetCurrentDocument().IsEmpty());
    EXPECT_TRUE(m_dataSet.PlaceDatabase().IsEmpty());
    EXPECT_EQ(m_dataSet.Form(), &m_form);
    EXPECT_EQ(m_dataSet.Folder(), &m_folder);
}

// Only the low byte survives: 0x141 is cut to 0x41, which is 'A', and -1 to 0xFF.
TEST_F(IVzDataSetTest, EvalPredicateFlagIsOneCharacterOfTheFlagsLowByte) {
    struct Case {
        int flag;
        char character;
    } cases[] = {{1, '\x01'}, {0, '\0'}, {0x141, 'A'}, {-1, '\xFF'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        m_dataSet.SetEvalPredicateFlag(c.flag);
        CString text = m_dataSet.GetEvalPredicateFlag();
        // Asserted before the index below, because for flag 0 a text that stopped at the NUL would
        // be empty.
        ASSERT_EQ(text.GetLength(), 1);
        EXPECT_EQ(text[0], c.character);
    }
    m_dataSet.SetEvalPredicateFlag(1);
    // Flag 1 is stored as the character with code 1, not as the digit "1", so callers must not
    // compare it with readable text.
    EXPECT_NE(m_dataSet.GetEvalPredicateFlag(), "1");
}

// Both "Title" fields match, and the one added earlier wins. A miss, whether through different
// case or an empty list, sets the result to null, so a caller cannot go on with an old pointer.
TEST_F(IVzDataSetTest, GetTSFieldTakesTheFirstExactDisplayName) {
    CVzField first;
    first.SetDisplayName("Title");
    CVzField second;
    second.SetDisplayName("Title");
    CVzField other;
    other.SetDisplayName("Body");
    CObArray fields;
    // The fields live on the stack, so the array may only point to them and must not delete them.
    fields.Add(&other);
    fields.Add(&first);
    fields.Add(&second);

    // Starts on a wrong field, so that a call which wrote nothing would be noticed.
    CVzField* found = &other;
    EXPECT_EQ(m_dataSet.GetTSField("Title", fields, found), 1);
    EXPECT_EQ(found, &first);
    EXPECT_EQ(m_dataSet.GetTSField("title", fields, found), 0);
    EXPECT_EQ(found, nullptr);
    CObArray none;
    found = &other;
    EXPECT_EQ(m_dataSet.GetTSField("Title", none, found), 0);
    EXPECT_EQ(found, nullptr);
}

// Calls each operation that TestDataSet leaves at its default and compares the answer. Most give
// 0, but FetchAttachments and MakeResponse give 1: for these two, having nothing to do counts as
// success.
TEST_F(IVzDataSetTest, DefaultOperationsAnswerNothingToDo) {
    CObArray fields;
    CVzField field;
    CString text("kept");
    QzDocument document;
    QzDatetime when;
    // Any non-null address will do, since the defaults are expected not to use it; the check after
    // the loop shows that it was not replaced either.
    void* note = &field;
    int first = 5;
    int second = 6;
    char name[] = "Body";
    // One row per operation. Results are brought to long so that calls with different return types
    // fit into one table.
    struct Case {
        const char* operation;
        std::function<long()> call;
        long result;
    } cases[] = {
        {"UpdateRTF", [&] { return m_dataSet.UpdateRTF(&field, text); }, 0},
        {"GetRTF", [&] { return long{m_dataSet.GetRTF(note, name, 4, nullptr, first, 0, second)}; },
         0},
        {"FetchAttachments", [&] { return long{m_dataSet.FetchAttachments()}; }, 1},
        {"HasAttachments", [&] { return long{m_dataSet.HasAttachments()}; }, 0},
        {"GetAttachmentName", [&] { return long{m_dataSet.GetAttachmentName(0, text)}; }, 0},
        {"GetAttachmentCount", [&] { return long{m_dataSet.GetAttachmentCount()}; }, 0},
        {"Detach", [&] { return long{m_dataSet.Detach(0, "/tmp")}; }, 0},
        {"FetchNextItem", [&] { return m_dataSet.FetchNextItem(0, &fields); }, 0},
        {"GetTSFieldValues", [&] { return m_dataSet.GetTSFieldValues(fields); }, 0},
        {"OpenCurrentDocument", [&] { return long{m_dataSet.OpenCurrentDocument()}; }, 0},
        {"CloseCurrentDocument", [&] { return long{m_dataSet.CloseCurrentDocument()}; }, 0},
        {"OpenCurrentVzNote", [&] { return long{m_dataSet.OpenCurrentVzNote(note)}; }, 0},
        {"CloseCurrentVzNote", [&] { return long{m_dataSet.CloseCurrentVzNote(note)}; }, 0},
        {"ConvertToLocalTime", [&] { return long{m_dataSet.ConvertToLocalTime(when)}; }, 0},
        {"MakeResponse", [&] { return m_dataSet.MakeResponse(document, document); }, 1},
        {"EvaluateFormula4",
         [&] { return m_dataSet.EvaluateFormula("@True", first, second, name); }, 0},
        {"EvaluateFormula2", [&] { return m_dataSet.EvaluateFormula("@True", first); }, 0},
        {"EvaluateRuleFormula", [&] { return m_dataSet.EvaluateRuleFormula("@True", first); }, 0},
        {"UploadWikiVersions", [&] { return m_dataSet.UploadWikiVersions(fields, fields); }, 0},
    };
    for (const Case& c : cases) {
        // Names the operation in a failure message, as all rows share the same check.
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.call(), c.result);
    }
    // Nothing was written through the arguments.
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(note, &field);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(fields.GetSize(), 0);
}

// A data set over a real place database, so that its document and database
// objects are the client's own.
using IVzDataSetCopyTest = PlaceFixture;

// Each member of the source gets a value that differs from its start value, so a member forgotten
// in the copy constructor or the assignment would show up as a default.
TEST_F(IVzDataSetCopyTest, CopyAndAssignmentCarryEveryMember) {
    TestSession session(VZ_VANTRY_CORVALE, "", "", "");
    TestFolder folder(&session, "Library", nullptr);
    TestForm form("Page", nullptr);
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);

    TestDataSet source(&form, &folder);
    source.SetErrorMessage("error");
    source.SetImportedOrgFileName("report.doc");
    source.SetEvalPredicateFlag(1);
    source.SetCurrentDocument(document);
    source.SetPageType(VZ_PAGE_REVISION);
    source.SetRecursiveFlag(1);
    source.SetResponse(1);
    source.ImportedPageFlag = 1;
    source.DocumentKind = 12;
    source.FilterFormula = "Subject = \"A\"";
    source.WantedDocType = "2";
    source.SetPlaceDatabase(m_db);

    // Used for both ways of copying, so they are held to the same list; a new member of the data
    // set needs a line here and a value above.
    auto expectCopied = [&](TestDataSet& copy) {
        EXPECT_EQ(copy.GetErrorMessage(), "error");
        EXPECT_EQ(copy.GetImportedOrgFileName(), "report.doc");
        EXPECT_EQ(copy.GetEvalPredicateFlag(), CString('\x01', 1));
        // Equal bodies mean that the copy refers to the same open document rather than to a second
        // one.
        EXPECT_EQ(copy.GetCurrentDocument().GetBody(), document.GetBody());
        EXPECT_EQ(copy.GetPageType(), VZ_PAGE_REVISION);
        EXPECT_EQ(copy.RecursiveFlag(), 1);
        EXPECT_EQ(copy.GetResponse(), 1);
        EXPECT_EQ(copy.ImportedPageFlag, 1);
        EXPECT_EQ(copy.DocumentKind, 12);
        EXPECT_EQ(copy.FilterFormula, "Subject = \"A\"");
        EXPECT_EQ(copy.WantedDocType, "2");
        EXPECT_EQ(copy.PlaceDatabase().GetBody(), m_db.GetBody());
        EXPECT_EQ(copy.Form(), &form);
        EXPECT_EQ(copy.Folder(), &folder);
    };
    TestDataSet copied(source);
    expectCopied(copied);
    // Starts without form and folder, so their pointers can only have come from the assignment.
    TestDataSet assigned(nullptr, nullptr);
    assigned = source;
    expectCopied(assigned);
    document.Close();
}

} // namespace

namespace {

// Form and folder write to the log when destroyed, so an empty log after the delete proves that
// the data set did not touch them.
TEST_F(IVzDataSetCopyTest, DestroyingTheDataSetLeavesItsDocumentFormAndFolder) {
    DestructionLog log;
    TestSession session(VZ_TESSALY, "", "", "");
    TestFolder folder(&session, "Library", &log);
    TestForm form("Page", &log);
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);
    {
        IVzDataSet* dataSet = new TestDataSet(&form, &folder);
        static_cast<TestDataSet*>(dataSet)->SetCurrentDocument(document);
        // Deletes through the base pointer, as an owner that knows only IVzDataSet would.
        delete dataSet;
    }
    // The data set held a copy of the document object; destroying that copy must not close the
    // document for the other holders.
    EXPECT_TRUE(document.IsOpen());
    EXPECT_TRUE(log.empty());
    document.Close();
}

} // namespace

// Write statements: values converted for the store, read-only refusals,
// response inserts without a parent key, and the long values an insert
// starts collecting.

#include <functional>
#include <string>
#include <vector>

#include "ConvertDateText.h"
#include "IVzForm.h"
#include "VXRTFVz.h"
#include "VzField.h"
#include "WriteFixture.h"

namespace {

// One row of the conversion table. The column is held as a factory rather than a built object, so
// the loop can pass in the table and own a new column for each row. The expected text and display
// name are compared only when the expected result is 1; the null flag is compared for refused
// values too.
struct ConversionCase {
    const char* name;
    std::function<std::unique_ptr<CVXField>(CVXTableVz*)> column;
    int result;
    int nullFlag;
    std::string text;        // value text (unless refused)
    std::string displayName; // expected display name
};

// Adds nothing to the fixture; it gives these tests their own suite name while they use the
// fixture's table, statement and column helpers.
class WriteStatementTest : public WriteFixture {};

// Builds an ODBC timestamp from plain ints, narrowing each part to its 16-bit member. The fraction
// is in billionths of a second, so 450000000 is 0.45 s. Every stamp carries it, which lets a test
// notice a fraction that is passed on instead of dropped.
TIMESTAMP_STRUCT Stamp(int year, int month, int day, int hour, int minute, int second) {
    TIMESTAMP_STRUCT stamp{};
    stamp.year = static_cast<odbc::SQLSMALLINT>(year);
    stamp.month = static_cast<odbc::SQLUSMALLINT>(month);
    stamp.day = static_cast<odbc::SQLUSMALLINT>(day);
    stamp.hour = static_cast<odbc::SQLUSMALLINT>(hour);
    stamp.minute = static_cast<odbc::SQLUSMALLINT>(minute);
    stamp.second = static_cast<odbc::SQLUSMALLINT>(second);
    stamp.fraction = 450000000;
    return stamp;
}

TEST_F(WriteStatementTest, ColumnValuesBecomeFieldValuesBySqlType) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
    // These values are captured by reference in the lambdas below and bound by address, so they
    // must stay in scope until the loop has run the last case.
    const double three = 3;
    const TIMESTAMP_STRUCT leap = Stamp(2004, 2, 29, 13, 5, 9);
    const TIMESTAMP_STRUCT tooLate = Stamp(10000, 1, 1, 0, 0, 0);
    const TIMESTAMP_STRUCT badMonth = Stamp(2004, 13, 1, 0, 0, 0);
    const std::vector<ConversionCase> cases = {
        {"null sets only the flag", [](CVXTableVz* t) { return TextColumn(t, "Status", nullptr); },
         1, 1, "", ""},
        {"text", [](CVXTableVz* t) { return TextColumn(t, "Status", "open"); }, 1, 0, "open",
         "Status"},
        {"empty text", [](CVXTableVz* t) { return TextColumn(t, "Status", ""); }, 1, 0, "",
         "Status"},
        {"double of length 0 is 0",
         [](CVXTableVz* t) { return InputColumn(t, "Duration", SQL_DOUBLE, SQL_C_DOUBLE, "", 0); },
         1, 0, "0", "Duration"},
        {"double printed with blanks",
         [&](CVXTableVz* t) {
             // Here the length is the real size of the double, unlike the case above, where length
             // 0 is expected to give "0" without blanks. The expected " 3 " has a blank on both
             // sides, and the comparison is exact.
             return InputColumn(t, "Duration", SQL_DOUBLE, SQL_C_DOUBLE, &three, sizeof three);
         },
         1, 0, " 3 ", "Duration"},
        {"double from text that is no number is refused",
         [](CVXTableVz* t) { return TextColumn(t, "Duration", "3; @Command", SQL_DOUBLE); },
         VX_NATIVE_ERROR, 0, "", ""},
        {"timestamp in the client's order",
         [&](CVXTableVz* t) {
             // 29 February exists in 2004, so this date must be accepted. The expected text is
             // built with ConvertDateTextToLocalFormat instead of being spelled out, so the case
             // does not depend on the date order of the machine running it. The 0.45 s fraction
             // does not appear in it.
             return InputColumn(t, "Meeting Date", SQL_TIMESTAMP, SQL_C_TIMESTAMP, &leap,
                                sizeof leap);
         },
         1, 0, std::string(ConvertDateTextToLocalFormat("2004-02-29 13:05:09", 11)),
         "Meeting Date"},
        {"timestamp year past 9999 is refused",
         [&](CVXTableVz* t) {
             // Year 10000 still fits the 16-bit year member, so it reaches the conversion
             // unchanged and the refusal has to come from there.
             return InputColumn(t, "Meeting Date", SQL_TIMESTAMP, SQL_C_TIMESTAMP, &tooLate,
                                sizeof tooLate);
         },
         VX_NATIVE_ERROR, 0, "", ""},
        {"timestamp month 13 is refused",
         [&](CVXTableVz* t) {
             // Day and time are valid here, so the month alone is the reason for the refusal.
             return InputColumn(t, "Meeting Date", SQL_TIMESTAMP, SQL_C_TIMESTAMP, &badMonth,
                                sizeof badMonth);
         },
         VX_NATIVE_ERROR, 0, "", ""},
        {"date in the client's order",
         [](CVXTableVz* t) { return TextColumn(t, "Meeting Date", "2004-02-29", SQL_DATE); }, 1, 0,
         std::string(ConvertDateTextToLocalFormat("2004-02-29", 9)), "Meeting Date"},
        {"time in the client's order",
         [](CVXTableVz* t) { return TextColumn(t, "Start Time", "13:05:09", SQL_TIME); }, 1, 0,
         std::string(ConvertDateTextToLocalFormat("13:05:09", 10)), "Start Time"},
        {"date that is no date is refused",
         [](CVXTableVz* t) { return TextColumn(t, "Meeting Date", "2004-02-30", SQL_DATE); },
         VX_NATIVE_ERROR, 0, "", ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CVXField> column = c.column(m_minutes);
        // A new target for each case keeps a flag or text set by one conversion from showing up in
        // the next.
        CVzField target;
        EXPECT_EQ(statement->ConvertZELDataToVz(column.get(), &target), c.result);
        // Compared before the branch on the result: a refused value must leave the flag at 0 and
        // so not pass for a null.
        EXPECT_EQ(target.NullValueFlag, c.nullFlag);
        if (c.result != 1) {
            // A refusal has to name the column in its error text, so that a caller writing several
            // columns can tell which value was rejected.
            EXPECT_NE(std::string(statement->GetNativeErrorText()).find(column->GetFieldName()),
                      std::string::npos)
                << static_cast<const char*>(statement->GetNativeErrorText());
            continue;
        }
        EXPECT_EQ(std::string(target.GetFieldValue()), c.text);
        EXPECT_EQ(std::string(target.GetDisplayName()), c.displayName);
    }
}

TEST_F(WriteStatementTest, TimestampSetsTheDateValueWithoutFraction) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
    const TIMESTAMP_STRUCT leap = Stamp(2004, 2, 29, 13, 5, 9);
    auto column =
        InputColumn(m_minutes, "Meeting Date", SQL_TIMESTAMP, SQL_C_TIMESTAMP, &leap, sizeof leap);
    CVzField target;
    ASSERT_EQ(statement->ConvertZELDataToVz(column.get(), &target), 1);
    // Hundredths start at -1, so the 0 expected below can only come from GetTime. Had the stamp's
    // 0.45 s been kept, the value would be 45.
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, hundredths = -1;
    target.DateValue.GetDate(&month, &day, &year);
    target.DateValue.GetTime(&hour, &minute, &second, &hundredths);
    EXPECT_EQ(year, 2004);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
    EXPECT_EQ(hour, 13);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(second, 9);
    EXPECT_EQ(hundredths, 0);
}

TEST_F(WriteStatementTest, LongInputPassesTheHostPointer) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
    auto column = InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, "<p>x</p>", 8);
    CVzField target;
    ASSERT_EQ(statement->ConvertZELDataToVz(column.get(), &target), 1);
    // Compares addresses, not contents: the field must refer to the caller's own buffer, and its
    // ordinary text value stays empty. Code that uses the pointer therefore depends on that buffer
    // staying alive.
    EXPECT_EQ(target.LongDataPointer, column->GetFieldInfo().m_data);
    EXPECT_TRUE(target.GetFieldValue().IsEmpty());
}

// Writes on a read-only form are refused by the statement itself, whatever
// PrepareSQL said before.
TEST_F(WriteStatementTest, ReadOnlyFormRefusesEveryWrite) {
    CVXTableVz* all = Table("Documents.All");
    ASSERT_NE(all, nullptr);
    // Access 7 is cast from a plain number to show that it gets the same wording as an update.
    const struct {
        VXAccessType access;
        const char* text;
    } cases[] = {
        {VX_ACCESS_INSERT, "[Tessaly/Vantry, AccessDef]Insert into form [All] is not supported"},
        {VX_ACCESS_UPDATE, "[Tessaly/Vantry, AccessDef]update of form [All] is not supported"},
        {static_cast<VXAccessType>(7),
         "[Tessaly/Vantry, AccessDef]update of form [All] is not supported"},
        {VX_ACCESS_DELETE, "[Tessaly/Vantry, AccessDef]delete on form [All] is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CVXAccessDefVz* statement = Statement(all, c.access);
        // release() ends the unique_ptr's ownership, so this test no longer frees the column once
        // the statement has it.
        statement->AddToFields(TextColumn(all, "Title", "x").release());
        EXPECT_EQ(statement->ExecuteSQL(), -1);
        EXPECT_STREQ(statement->GetNativeErrorText(), c.text);
        EXPECT_EQ(statement->GetRecordSet(), nullptr);
    }
}

// A response insert needs its parent's key before anything is written.
TEST_F(WriteStatementTest, ResponseInsertWithoutParentKeyIsRefused) {
    // hasRef separates a missing $REF column from one that is present but null; both have a null
    // ref here. All four rows must end in the same error text.
    const struct {
        const char* name;
        bool hasRef;
        const char* ref;
        unsigned short kind;
    } cases[] = {
        {"no $REF column", false, nullptr, VX_DOC_RESPONSE_TO_RESPONSE},
        {"empty $REF", true, "", VX_DOC_RESPONSE_TO_RESPONSE},
        {"NULL $REF", true, nullptr, VX_DOC_RESPONSE},
        {"empty $REF, either level", true, "", VX_DOC_ANY_RESPONSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
        statement->SetDocumentKind(c.kind);
        statement->AddToFields(TextColumn(m_minutes, "Title", "Reply").release());
        if (c.hasRef) {
            statement->AddToFields(TextColumn(m_minutes, "$REF", c.ref).release());
        }
        EXPECT_EQ(statement->ExecuteSQL(), -1);
        EXPECT_STREQ(statement->GetNativeErrorText(),
                     "[Tessaly/Vantry, AccessDef]Error inserting document");
    }
}

// The first piece of a long input goes to the statement's rich-text object;
// a first piece of 0 bytes makes the object but collects nothing.
TEST_F(WriteStatementTest, InsertRegistersOneRichTextObjectPerLongInput) {
    const struct {
        const char* name;
        const char* piece;
        std::int32_t length;
        int collecting;
    } cases[] = {
        {"first piece of 100 bytes", "0123456789", 10, 1},
        {"first piece of 0 bytes", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_INSERT);
        statement->AddToFields(TextColumn(m_minutes, "Title", "New").release());
        // The raw pointer is kept because MoreData is asked after ExecuteSQL, so the column must
        // outlive that call.
        CVXField* body =
            InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, c.piece, c.length)
                .release();
        statement->AddToFields(body);
        // Adding the column is not enough to create the object; it appears only during ExecuteSQL.
        EXPECT_EQ(statement->GetRTFObject("Body"), nullptr);
        statement->ExecuteSQL();
        CVXRTFVz* rtf = statement->GetRTFObject("Body");
        // Must be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(rtf, nullptr);
        EXPECT_EQ(rtf->IsPutOpen(), c.collecting);
        // Expected for both rows: even a first piece of 0 bytes leaves the column waiting for more
        // data, although nothing is being collected yet.
        EXPECT_EQ(body->MoreData(), 1);
        EXPECT_NE(statement->GetRecordSet(), nullptr);
        // The object serves through the record set: it goes with it.
        statement->CloseRecordSet();
        EXPECT_EQ(statement->GetRTFObject("Body"), nullptr);
    }
}

// The update has a changed value ready, but its search uses a column that makes the select fail.
// ExecuteSQL must then return -1, leave no record set and name the search column in the error.
TEST_F(WriteStatementTest, UpdateWhoseSelectFailsWritesNothing) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_UPDATE);
    Output(statement, m_minutes, "Title");
    statement->AddToFields(TextColumn(m_minutes, "Status", "changed").release());
    Search(statement, m_minutes, "No Such Column", "x");
    EXPECT_EQ(statement->ExecuteSQL(), -1);
    EXPECT_EQ(statement->GetRecordSet(), nullptr);
    EXPECT_NE(std::string(statement->GetNativeErrorText()).find("No Such Column"),
              std::string::npos);
}

// The same failing search for a delete, which needs no changed column. The error must again name
// the column searched on, which shows that the select is what stopped the statement.
TEST_F(WriteStatementTest, DeleteWhoseSelectFailsDeletesNothing) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_DELETE);
    Output(statement, m_minutes, "Title");
    Search(statement, m_minutes, "No Such Column", "x");
    EXPECT_EQ(statement->ExecuteSQL(), -1);
    EXPECT_NE(std::string(statement->GetNativeErrorText()).find("No Such Column"),
              std::string::npos);
}

} // namespace

// Fetching rows: typed values into host buffers, keys, NULLs, rich-text first
// pieces, and the statement's record-set and dispatch rules.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "IVzDataSet.h"
#include "IVzForm.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"

namespace {

// Checks what a fetch leaves in the bound host buffers and how a statement and its record set
// behave around it. The fixture builds the select place, opens it and looks up the minutes table;
// a test then binds columns with Output, runs the statement and reads the buffers in the row
// callback, before the next fetch writes to them again. Tests of the record-set rules call
// ExecuteSQL, OpenRecordSet and FetchNextRecord themselves, in that order. Stamp and Number copy
// fixed-size values out of the raw bytes, which asks for no alignment. The last test describes its
// own place and uses the base fixture.
TIMESTAMP_STRUCT Stamp(const HostBuffer& buffer) {
    TIMESTAMP_STRUCT stamp{};
    std::memcpy(&stamp, buffer.bytes.data(), sizeof stamp);
    return stamp;
}

// The column must be bound as a double. The indicator is not looked at, so a caller that cares
// about NULL has to test it separately.
double Number(const HostBuffer& buffer) {
    double value = 0;
    std::memcpy(&value, buffer.bytes.data(), sizeof value);
    return value;
}

// A fatal failure in SetUp keeps the test body from running, so the tests use m_minutes without
// checking it for null.
class RecordSetFetchTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }
    CVXTableVz* m_minutes = nullptr;
};

TEST_F(RecordSetFetchTest, TypedValuesKeysAndNulls) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer& title = Output(statement, m_minutes, "Title");
    HostBuffer& duration = Output(statement, m_minutes, "Duration");
    HostBuffer& date = Output(statement, m_minutes, "Meeting Date");
    HostBuffer& start = Output(statement, m_minutes, "Start Time");
    HostBuffer& unid = Output(statement, m_minutes, "UNID");
    HostBuffer& ref = Output(statement, m_minutes, "$REF");
    struct Row {
        double duration;
        TIMESTAMP_STRUCT date;
        std::int32_t dateIndicator;
        TIMESTAMP_STRUCT start;
        std::int32_t startIndicator;
        std::string unid;
        std::string ref;
        std::int32_t refIndicator;
    };
    // Keyed by title, because an unsorted select is not expected to list the pages in a particular
    // order.
    std::map<std::string, Row> rows;
    ASSERT_EQ(Run(statement,
                  [&] {
                      // Everything is copied out here, since the buffers are shared by all rows
                      // and the next fetch changes them.
                      rows[title.Text()] = {Number(duration), Stamp(date),     date.indicator,
                                            Stamp(start),     start.indicator, unid.Text(),
                                            ref.Text(),       ref.indicator};
                      // Reset so that a NULL left by one row cannot pass for the next one's: the
                      // indicators expected of "Archive" have to come from its own fetch.
                      date.indicator = 0;
                      start.indicator = 0;
                  }),
              0);
    // The titles are counted before they are looked up with [], which would insert an empty row
    // for a missing page and hide the cause of the failure.
    ASSERT_EQ(rows.count("Kick-off"), 1u);
    ASSERT_EQ(rows.count("Budget"), 1u);
    ASSERT_EQ(rows.count("Archive"), 1u);
    const Row& kickOff = rows["Kick-off"];
    EXPECT_EQ(kickOff.duration, 90.0);
    // 16 is the size of a TIMESTAMP_STRUCT: six two-byte fields and a four-byte fraction.
    EXPECT_EQ(kickOff.dateIndicator, 16);
    EXPECT_EQ(kickOff.date.year, 2004);
    EXPECT_EQ(kickOff.date.month, 3);
    EXPECT_EQ(kickOff.date.day, 15);
    EXPECT_EQ(kickOff.date.hour, 0);
    // This column is served as a full timestamp whose date part is 1 January 1980; the time of day
    // is the part that carries the value, here 13:45:30.
    EXPECT_EQ(kickOff.start.year, 1980);
    EXPECT_EQ(kickOff.start.month, 1);
    EXPECT_EQ(kickOff.start.day, 1);
    EXPECT_EQ(kickOff.start.hour, 13);
    EXPECT_EQ(kickOff.start.minute, 45);
    EXPECT_EQ(kickOff.start.second, 30);
    EXPECT_EQ(kickOff.unid.size(), 32u);
    // A page without a parent gives an empty text with length 0 here, not SQL NULL.
    EXPECT_EQ(kickOff.ref, "");
    EXPECT_EQ(kickOff.refIndicator, 0);
    // The number holder is signed.
    EXPECT_EQ(rows["Budget"].duration, -2.0);
    EXPECT_EQ(rows["Budget"].date.hour, 14);
    EXPECT_EQ(rows["Budget"].date.second, 45);
    EXPECT_EQ(rows["Archive"].dateIndicator, SQL_NULL_DATA);
    EXPECT_EQ(rows["Archive"].startIndicator, SQL_NULL_DATA);
    // Responses name their parent by its key.
    if (rows.count("Re: Budget") == 1) {
        EXPECT_EQ(rows["Re: Budget"].ref, rows["Budget"].unid);
        // A response to a response names the page directly above it, not the main page at the top
        // of the thread.
        EXPECT_EQ(rows["Re: Re: Budget"].ref, rows["Re: Budget"].unid);
    }
}

// Filter formula and document kind apply together, so a case may narrow by either or by both. An
// empty result of one road would fail against the expected titles, so the roads are never merely
// compared with each other.
TEST_F(RecordSetFetchTest, DocumentKindsPickMainTopicsOrResponses) {
    CVXTableVz* discussion = Table("Discussion.All");
    ASSERT_NE(discussion, nullptr);
    struct Case {
        const char* filter;
        unsigned short kind;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"@IsMainTopic", 0, {"Lunch", "Where do we park?"}},
        // The folder's responses are those in the threads of its own pages;
        // the minutes filed in Documents answer elsewhere.
        {"", VX_DOC_RESPONSE, {"Re: Where do we park?"}},
        {"@IsResponseToResponse", VX_DOC_ANY_RESPONSE, {"Re: Re: Where do we park?"}},
        {"", VX_DOC_ANY_RESPONSE, {"Re: Re: Where do we park?", "Re: Where do we park?"}},
        {"h_Name = \"Re: Re: Where do we park?\"",
         VX_DOC_ANY_RESPONSE,
         {"Re: Re: Where do we park?"}},
        {"@IsMainTopic & h_Name = \"Lunch\"", 0, {"Lunch"}},
    };
    for (const Case& c : cases) {
        // Sorting by Title moves the select from the formula search to the view, and both have to
        // pick the same pages. GetSortedFetch below confirms that the intended road was really
        // taken.
        for (const int sorted : {0, 1}) {
            SCOPED_TRACE(std::string(c.filter) + (sorted != 0 ? ", sorted" : ""));
            CVXAccessDefVz* statement = Select(discussion);
            statement->SetFilterText(c.filter);
            statement->SetDocumentKind(c.kind);
            HostBuffer& title = Output(statement, discussion, "Title", sorted);
            HostBuffer& ref = Output(statement, discussion, "$REF");
            HostBuffer& unid = Output(statement, discussion, "UNID");
            std::vector<std::string> titles;
            std::map<std::string, std::pair<std::string, std::string>> keys;
            ASSERT_EQ(Run(statement,
                          [&] {
                              titles.push_back(title.Text());
                              keys[title.Text()] = {ref.Text(), unid.Text()};
                          }),
                      0)
                << static_cast<const char*>(statement->GetNativeErrorText());
            EXPECT_EQ(statement->GetSortedFetch(), sorted);
            // Only the choice of pages matters here, so the order of the road is discarded. In
            // byte order "Re: Re: Where..." comes before "Re: Where...", as R is less than W, and
            // the expected lists are written that way.
            std::sort(titles.begin(), titles.end());
            EXPECT_EQ(titles, c.titles);
            for (const auto& [name, key] : keys) {
                // Main pages have no parent; responses name one.
                EXPECT_EQ(key.first.empty(), name.rfind("Re: ", 0) != 0) << name;
            }
        }
    }
}

// The responses of an ordinary folder's table are those below its own pages,
// by both roads; its other statements list the main pages only.
TEST_F(RecordSetFetchTest, ResponsesOfAFolderAreThoseBelowItsPages) {
    // A kind of 0 is expected to give the same pages as VX_DOC_MAIN_TOPIC, and VX_DOC_ANY_RESPONSE
    // the union of the two response kinds.
    const struct {
        unsigned short kind;
        std::vector<std::string> titles;
    } cases[] = {
        {VX_DOC_MAIN_TOPIC, {"Archive", "Budget", "Kick-off"}},
        {0, {"Archive", "Budget", "Kick-off"}},
        {VX_DOC_RESPONSE, {"Re: Budget"}},
        {VX_DOC_RESPONSE_TO_RESPONSE, {"Re: Re: Budget"}},
        {VX_DOC_ANY_RESPONSE, {"Re: Budget", "Re: Re: Budget"}},
    };
    for (const auto& c : cases) {
        for (const int sorted : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.kind) + (sorted != 0 ? ", sorted" : ""));
            CVXAccessDefVz* statement = Select(m_minutes);
            statement->SetDocumentKind(c.kind);
            HostBuffer& title = Output(statement, m_minutes, "Title", sorted);
            std::vector<std::string> titles;
            ASSERT_EQ(Run(statement, [&] { titles.push_back(title.Text()); }), 0)
                << static_cast<const char*>(statement->GetNativeErrorText());
            EXPECT_EQ(statement->GetSortedFetch(), sorted);
            // On the sorted road the order is part of what is tested, so only the titles of the
            // unsorted road are put in order before the comparison.
            if (sorted == 0) {
                std::sort(titles.begin(), titles.end());
            }
            EXPECT_EQ(titles, c.titles);
        }
    }
}

TEST_F(RecordSetFetchTest, SearchValuesSelectThePagesTheyName) {
    struct Case {
        const char* column;
        const char* value;
        std::vector<std::string> titles;
    };
    // Each value is given as text whatever the column's type, so "-2" has to find a number and the
    // date text a date-time. The quotes and the backslash must reach the comparison as ordinary
    // characters, and a value that matches no page is a success without rows.
    const Case cases[] = {
        {"Status", "open", {"Kick-off"}},  {"Status", "a \"quoted\" \\ value", {"Archive"}},
        {"Duration", "-2", {"Budget"}},    {"Meeting Date", "2004-03-20 14:30:45", {"Budget"}},
        {"Status", "nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CVXAccessDefVz* statement = Select(m_minutes);
        Search(statement, m_minutes, c.column, c.value);
        HostBuffer& title = Output(statement, m_minutes, "Title");
        std::vector<std::string> titles;
        ASSERT_EQ(Run(statement, [&] { titles.push_back(title.Text()); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        // No sorting is needed, as no case expects more than one title.
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(RecordSetFetchTest, BufferSizesBoundWhatIsWritten) {
    CVXAccessDefVz* statement = Select(m_minutes);
    Search(statement, m_minutes, "Title", "Kick-off");
    // Five bytes hold four characters and the terminating zero, so "Kick-off" is cut to "Kick".
    // The indicator then gives the 4 characters written, not the 8 of the whole value.
    HostBuffer& cut = Output(statement, m_minutes, "Title", 0, 1, 5);
    // A buffer length of 0 leaves no room at all. This page's status is "open", so the full length
    // reported is 4.
    HostBuffer& none = Output(statement, m_minutes, "Status", 0, 1, 0);
    // 77 is not the length of the value, so a 4 found later must have been written by the fetch.
    none.indicator = 77;
    int rows = 0;
    ASSERT_EQ(Run(statement,
                  [&] {
                      ++rows;
                      EXPECT_EQ(cut.Text(), "Kick");
                      EXPECT_EQ(cut.indicator, 4);
                      // No room for the terminating zero: nothing written, the
                      // full length reported.
                      EXPECT_EQ(none.indicator, 4);
                  }),
              0);
    // The checks inside the callback do not run when no row comes, so the count has to be checked
    // as well.
    EXPECT_EQ(rows, 1);
}

// Doubles and timestamps never go into fewer than their own bytes: a shorter
// buffer is SQL NULL and a failure with a text, not half a value; a buffer
// length of 0 (what the table's own descriptors give a date column) is the
// C type's own size.
TEST_F(RecordSetFetchTest, FixedSizeValuesTakeTheirWholeSize) {
    struct Case {
        const char* column;
        short cType; // 0: the table descriptor's own
        std::int32_t bufferLength;
        long fetched;
        std::int32_t indicator;
    };
    // A double needs 8 bytes and a timestamp 16. A declared length of 64 changes nothing, 0 stands
    // for the type's own size, and 4 for the double or 10 and 1 for the timestamp make the fetch
    // fail.
    const Case cases[] = {
        {"Duration", SQL_C_DOUBLE, 64, 0, 8},
        {"Duration", SQL_C_DOUBLE, 8, 0, 8},
        {"Duration", 0, 8, 0, 8},
        {"Duration", SQL_C_DOUBLE, 0, 0, 8},
        {"Duration", SQL_C_DOUBLE, 4, VX_NATIVE_ERROR, SQL_NULL_DATA},
        {"Meeting Date", SQL_C_TIMESTAMP, 64, 0, 16},
        {"Meeting Date", SQL_C_TIMESTAMP, 16, 0, 16},
        {"Meeting Date", 0, 0, 0, 16},
        {"Meeting Date", SQL_C_TYPE_TIMESTAMP, 0, 0, 16},
        {"Meeting Date", SQL_C_TIMESTAMP, 10, VX_NATIVE_ERROR, SQL_NULL_DATA},
        {"Meeting Date", SQL_C_TIMESTAMP, 1, VX_NATIVE_ERROR, SQL_NULL_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.bufferLength));
        CVXAccessDefVz* statement = Select(m_minutes);
        Search(statement, m_minutes, "Title", "Kick-off");
        // The memory is 64 bytes whatever length the case declares, so a value written past a
        // declared length of 4 or 10 still lands inside the buffer.
        HostBuffer buffer(64);
        buffer.indicator = 77;
        OutputInto(statement, m_minutes, c.column, c.cType, c.bufferLength, buffer);
        ASSERT_EQ(statement->ExecuteSQL(), 0);
        CVXRecordSet* recordSet = nullptr;
        ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
        // Fetched by hand because the result of this single fetch is itself what each case
        // expects.
        EXPECT_EQ(recordSet->FetchNextRecord(), c.fetched)
            << static_cast<const char*>(recordSet->GetNativeErrorText());
        EXPECT_EQ(buffer.indicator, c.indicator);
        if (c.fetched != 0) {
            // The text must contain the column's name, so that a caller with several bound columns
            // can tell which one failed.
            EXPECT_NE(std::string(recordSet->GetNativeErrorText()).find(c.column),
                      std::string::npos)
                << static_cast<const char*>(recordSet->GetNativeErrorText());
        } else if (std::string(c.column) == "Duration") {
            EXPECT_EQ(Number(buffer), 90.0);
        } else {
            const TIMESTAMP_STRUCT stamp = Stamp(buffer);
            EXPECT_EQ(stamp.year, 2004);
            EXPECT_EQ(stamp.month, 3);
            EXPECT_EQ(stamp.day, 15);
        }
        statement->CloseRecordSet();
    }
}

TEST_F(RecordSetFetchTest, KeyColumnIsNeverEmpty) {
    CVXTableVz* discussion = Table("Discussion.All");
    ASSERT_NE(discussion, nullptr);
    CVXAccessDefVz* statement = Select(discussion);
    statement->SetDocumentKind(VX_DOC_MAIN_TOPIC);
    HostBuffer& title = Output(statement, discussion, "Title");
    HostBuffer& key = Output(statement, discussion, "Computed_Key");
    HostBuffer& unid = Output(statement, discussion, "UNID");
    std::map<std::string, std::pair<std::string, std::string>> rows;
    ASSERT_EQ(Run(statement, [&] { rows[title.Text()] = {key.Text(), unid.Text()}; }), 0);
    // Checked before the lookups below, which would add an empty row for a title that did not
    // come.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows["Where do we park?"].first, "K1");
    // One page shows the key "K1"; for this one the column serves the same text as UNID, which is
    // how it comes to have a value.
    EXPECT_EQ(rows["Lunch"].first, rows["Lunch"].second);
    EXPECT_EQ(rows["Lunch"].first.size(), 32u);
}

TEST_F(RecordSetFetchTest, RichTextColumnsEachGetTheirFirstPiece) {
    CVXAccessDefVz* statement = Select(m_minutes);
    statement->SetRichTextType(VX_RICHTEXT_HTML);
    Search(statement, m_minutes, "Title", "Kick-off");
    // An attachments column before the bodies must not cost them their piece.
    Output(statement, m_minutes, "Show Attachments");
    HostBuffer& body = Output(statement, m_minutes, "Body");
    HostBuffer& notes = Output(statement, m_minutes, "Notes");
    // Both indicators start at a marker value, so that any change shows that the fetch reached the
    // column, whatever length it reports.
    body.indicator = 99;
    notes.indicator = 99;
    int rows = 0;
    ASSERT_EQ(Run(statement,
                  [&] {
                      ++rows;
                      EXPECT_NE(body.indicator, 99);
                      EXPECT_NE(notes.indicator, 99);
                  }),
              0);
    EXPECT_EQ(rows, 1);
    // Long output columns are marked for the piece calls.
    EXPECT_EQ(statement->GetFieldFromFields(1)->MoreData(), 1);
    // The attachments column is marked as long too, although the statement keeps no rich-text
    // object for it, as checked below.
    EXPECT_EQ(statement->GetFieldFromFields(0)->MoreData(), 1);
    // The statement keeps one object per rich-text column, and none once the
    // record set that made them is gone.
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    EXPECT_NE(statement->GetRTFObject("Body"), nullptr);
    EXPECT_EQ(statement->GetRTFObject("Show Attachments"), nullptr);
    statement->CloseRecordSet();
    // Closing the record set drops the objects, so a pointer obtained from GetRTFObject must not
    // be used past this call.
    EXPECT_EQ(statement->GetRTFObject("Body"), nullptr);
}

TEST_F(RecordSetFetchTest, FailedQueryPassesTheStoresTextOn) {
    for (int throwAll : {0, 1}) {
        SCOPED_TRACE(throwAll);
        // With the client's throw-all-errors switch on, a status thrown in the
        // store must still come back as a result and a text.
        QzSetThrowAllErrorsGlobal(throwAll);
        CVXAccessDefVz* statement = Select(m_minutes);
        // The formula breaks off after the opening bracket, so the query itself fails and
        // ExecuteSQL returns -1 before a record set is opened.
        statement->SetFilterText("@Left(");
        Output(statement, m_minutes, "Body");
        EXPECT_EQ(statement->ExecuteSQL(), -1);
        const std::string text(statement->GetNativeErrorText());
        EXPECT_EQ(text.rfind("[Tessaly/Vantry, AccessDef]", 0), 0u) << text;
        // The prefix alone is not enough: something has to follow it, which is the store's own
        // text.
        EXPECT_GT(text.size(), std::string("[Tessaly/Vantry, AccessDef]").size()) << text;
        // A failed run leaves the long column unmarked, so the caller is not led to ask for pieces
        // of a value that was never fetched.
        EXPECT_EQ(statement->GetFieldFromFields(0)->MoreData(), 0);
    }
    // TearDown compares the mode with the one SetUp saved and fails the test on a difference, so
    // the last pass must not leave it switched on.
    QzSetThrowAllErrorsGlobal(0);
}

TEST_F(RecordSetFetchTest, UnknownOutputColumnsFailEveryFetch) {
    CVXAccessDefVz* statement = Select(m_minutes);
    HostBuffer buffer(16);
    tagVXFieldInfo info;
    info.m_name = "NotAField";
    info.m_sqlType = SQL_VARCHAR;
    info.m_cType = SQL_C_CHAR;
    info.m_dataDirection = VX_INOUT_OUTPUT;
    info.m_data = buffer.bytes.data();
    info.m_bufferLength = 16;
    info.m_lengthOrIndicator = &buffer.indicator;
    // The description is written by hand because the table has no field of this name to take it
    // from. The statement takes the new field over, so the test does not delete it.
    statement->AddToFields(new CVXField(m_minutes, info));
    // Running the statement still succeeds; the unknown column is reported by the fetch.
    ASSERT_EQ(statement->ExecuteSQL(), 0);
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(recordSet), 0);
    EXPECT_EQ(recordSet->FetchNextRecord(), -1);
    // The failure repeats. A second call neither moves on to a row nor reports the end of the
    // data.
    EXPECT_EQ(recordSet->FetchNextRecord(), -1);
    EXPECT_EQ(buffer.indicator, 0);
}

TEST_F(RecordSetFetchTest, OneRecordSetUntilClosed) {
    CVXAccessDefVz* statement = Select(m_minutes);
    Output(statement, m_minutes, "Title", 1);
    ASSERT_EQ(statement->ExecuteSQL(), 0)
        << static_cast<const char*>(statement->GetNativeErrorText());
    EXPECT_EQ(statement->GetSortedFetch(), 1);
    CVXRecordSet* first = nullptr;
    CVXRecordSet* second = nullptr;
    ASSERT_EQ(statement->OpenRecordSet(first), 0);
    ASSERT_EQ(statement->OpenRecordSet(second), 0);
    // Opening again while a record set is open hands back the same object, so both pointers become
    // invalid with one close.
    EXPECT_EQ(first, second);
    EXPECT_EQ(statement->CloseRecordSet(), 0);
    // Closing with no record set open is a success as well, so a caller may close twice.
    EXPECT_EQ(statement->CloseRecordSet(), 0);
    CVXRecordSet* third = nullptr;
    // After a close the statement can open another record set without being executed again, and
    // the new one keeps the sorted road chosen by the first run.
    ASSERT_EQ(statement->OpenRecordSet(third), 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(dynamic_cast<CVXRecordSetVz*>(third)->GetSortedFetch(), 1);
}

// The row of each page as the bound columns show it, by title.
using ShownRows = std::map<std::string, std::string>;

// Gives a text its length as well, so "open" is shown as "open/4" and a wrong indicator makes the
// rows differ. A double of 90 is shown as "90.000000", and the timestamp of 15 March 2004 at
// midnight as "2004-3-15 0:0". NULL is tested first, before the bytes are read.
std::string Shown(const HostBuffer& buffer, short cType) {
    if (buffer.indicator == SQL_NULL_DATA) {
        return "NULL";
    }
    if (cType == SQL_C_DOUBLE) {
        return std::to_string(Number(buffer));
    }
    if (cType == SQL_C_TIMESTAMP) {
        const TIMESTAMP_STRUCT stamp = Stamp(buffer);
        return std::to_string(stamp.year) + "-" + std::to_string(stamp.month) + "-" +
               std::to_string(stamp.day) + " " + std::to_string(stamp.hour) + ":" +
               std::to_string(stamp.minute);
    }
    return buffer.Text() + "/" + std::to_string(buffer.indicator);
}

// A statement's columns, with the field and conversion of each, are worked
// out when its record set opens: the same statement run again with more
// columns, and columns changed while its record set is open, serve what a
// statement made with those columns serves.
TEST_F(RecordSetFetchTest, ColumnsOfAStatementRunAgainAreServedAsTheyAreNow) {
    const char* const firstColumns[] = {"Title", "Duration"};
    const char* const moreColumns[] = {"Meeting Date", "UNID", "Status", "$REF", "Start Time"};
    struct Bound {
        HostBuffer* buffer;
        short cType;
    };
    // Output adds its field at the end of the statement's list, so the last field is the one just
    // bound. Its C type is kept beside the buffer, because Shown needs it to read the bytes.
    const auto bind = [&](CVXAccessDefVz* statement, const char* column) {
        HostBuffer& buffer = Output(statement, m_minutes, column);
        CVXField* last = statement->GetFieldFromFields(statement->GetFieldSize() - 1);
        return Bound{&buffer, last->GetFieldInfo().m_cType};
    };
    // Each indicator is cleared once it has been read, so a column that the next fetch leaves out
    // cannot repeat the length or NULL of this row.
    const auto rowOf = [](const std::vector<Bound>& bound) {
        std::string row;
        for (const Bound& b : bound) {
            row += Shown(*b.buffer, b.cType) + "|";
            b.buffer->indicator = 0;
        }
        return row;
    };
    const auto collect = [&](CVXAccessDefVz* statement, const std::vector<Bound>& bound) {
        ShownRows rows;
        EXPECT_EQ(Run(statement, [&] { rows[bound[0].buffer->Text()] = rowOf(bound); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return rows;
    };

    // Statements made with each set of columns.
    CVXAccessDefVz* few = Select(m_minutes);
    std::vector<Bound> fewBound;
    for (const char* column : firstColumns) {
        fewBound.push_back(bind(few, column));
    }
    const ShownRows fewRows = collect(few, fewBound);
    CVXAccessDefVz* all = Select(m_minutes);
    std::vector<Bound> allBound = {bind(all, firstColumns[0]), bind(all, firstColumns[1])};
    for (const char* column : moreColumns) {
        allBound.push_back(bind(all, column));
    }
    const ShownRows allRows = collect(all, allBound);
    ASSERT_EQ(allRows.size(), fewRows.size());
    // Three pages are the least that the last part needs: one is fetched before the columns
    // change, which leaves two to be read after it.
    ASSERT_GE(allRows.size(), 3u);

    // One statement run with the first columns, then again with more.
    CVXAccessDefVz* again = Select(m_minutes);
    std::vector<Bound> againBound;
    for (const char* column : firstColumns) {
        againBound.push_back(bind(again, column));
    }
    // The first run must equal that of a fresh statement with two columns. Five more are then
    // bound to the same statement, and if it went on using the columns worked out for the first
    // run, the second comparison would fail on them.
    EXPECT_EQ(collect(again, againBound), fewRows);
    for (const char* column : moreColumns) {
        againBound.push_back(bind(again, column));
    }
    EXPECT_EQ(collect(again, againBound), allRows);

    // Columns changed after the first fetch: one given another column's name
    // serves that column's value; one added is no field of the record set,
    // whose buffer stays as it was; the others are served as before.
    CVXAccessDefVz* changing = Select(m_minutes);
    std::vector<Bound> changingBound;
    for (const char* column : firstColumns) {
        changingBound.push_back(bind(changing, column));
    }
    // Kept out of changingBound, so that the rows collected below hold Title and Duration only and
    // can be compared with fewRows at the end.
    const Bound renamed = bind(changing, "Status");
    ASSERT_EQ(changing->PrepareSQL(), 0);
    ASSERT_EQ(changing->ExecuteSQL(), 0);
    CVXRecordSet* recordSet = nullptr;
    ASSERT_EQ(changing->OpenRecordSet(recordSet), 0);
    ASSERT_EQ(recordSet->FetchNextRecord(), 0);
    ShownRows rows;
    rows[changingBound[0].buffer->Text()] = rowOf(changingBound);
    // Before the change the column still serves the status, which differs from the title. Without
    // this check the equality in the loop could hold for the wrong reason.
    EXPECT_NE(renamed.buffer->Text(), changingBound[0].buffer->Text());
    // Status was bound last, so it is the last field now; it has to be looked up before the next
    // bind adds another.
    CVXField* status = changing->GetFieldFromFields(changing->GetFieldSize() - 1);
    // Starting from the field's own information keeps its buffer, length and type, so that only
    // the name changes.
    tagVXFieldInfo info = status->GetFieldInfo();
    info.m_name = "Title";
    status->SetFieldInfo(info);
    const Bound late = bind(changing, "Meeting Date");
    // A served date would set the indicator to 16 or to SQL NULL, so a 7 that survives each fetch
    // shows that the late column is not written.
    late.buffer->indicator = 7;
    int changedRows = 0;
    while (recordSet->FetchNextRecord() == 0) {
        EXPECT_EQ(renamed.buffer->Text(), changingBound[0].buffer->Text());
        EXPECT_EQ(late.buffer->indicator, 7);
        rows[changingBound[0].buffer->Text()] = rowOf(changingBound);
        ++changedRows;
    }
    changing->CloseRecordSet();
    // Guards against a loop that ended at once, on an error or on the end of the data, with its
    // checks never run.
    EXPECT_GE(changedRows, 2);
    // Includes the row fetched before the change, so Title and Duration must be right on both
    // sides of it.
    EXPECT_EQ(rows, fewRows);
}

TEST_F(RecordSetFetchTest, DispatchAndPrepare) {
    CVXTableVz* members = Table("TessalyACL.Members");
    ASSERT_NE(members, nullptr);
    struct Case {
        int access;
        long prepared;
        const char* text;
    };
    // The texts show which statement each number is: 2 deletes, 1 inserts and 7 updates. All three
    // are refused while preparing, and only access 4 goes through.
    const Case cases[] = {
        {4, 0, ""},
        {2, -1, "[Tessaly/Vantry, AccessDef]Delete on form [Members] is not supported"},
        {1, -1, "[Tessaly/Vantry, AccessDef]Insert into form [Members] is not supported"},
        {7, -1, "[Tessaly/Vantry, AccessDef]Update of form [Members] is not supported"},
    };
    IVzForm* form = nullptr;
    members->GetVzForm(form);
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        CVXAccessDefVz statement(VX_ACCESSDEF_TABLE, members, static_cast<VXAccessType>(c.access),
                                 "");
        EXPECT_EQ(statement.PrepareSQL(), c.prepared);
        // The result is checked in every case, the texts only when the form reports itself as
        // read-only.
        if (form->IsReadOnlyForm() != 0) {
            EXPECT_STREQ(statement.GetNativeErrorText(), c.text);
        }
    }
    // These accesses are refused by the result alone, with an empty error text. The data set and
    // the form can still be obtained from the statement afterwards, and the data set carries the
    // document kind that was set.
    for (int access : {5, 6, 8}) {
        CVXAccessDefVz statement(VX_ACCESSDEF_TABLE, m_minutes, static_cast<VXAccessType>(access),
                                 "");
        statement.SetDocumentKind(VX_DOC_MAIN_TOPIC);
        EXPECT_EQ(statement.ExecuteSQL(), VX_NOT_SUPPORTED);
        EXPECT_STREQ(statement.GetNativeErrorText(), "");
        IVzDataSet* dataSet = nullptr;
        ASSERT_EQ(statement.GetVzDataSet(dataSet), 0);
        EXPECT_EQ(dataSet->DocumentKind, VX_DOC_MAIN_TOPIC);
        IVzForm* minutesForm = nullptr;
        ASSERT_EQ(statement.GetVzForm(minutesForm), 0);
        EXPECT_STREQ(minutesForm->GetServerName(), kServer);
    }
    CVXAccessDefVz empty;
    // This address is only compared and never followed. It shows that a failed call leaves the
    // caller's pointer as it was, without setting it to null.
    IVzDataSet* untouched = reinterpret_cast<IVzDataSet*>(0x1);
    EXPECT_EQ(empty.GetVzDataSet(untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<IVzDataSet*>(0x1));
    EXPECT_EQ(empty.ExecuteSQL(), -1);
    EXPECT_EQ(empty.GetRTFObject("Body"), nullptr);
}

// Pages that hold another kind of value under a column's item name: each
// column serves it in its own kind where a conversion exists (a number's or
// a date-time's text, a number or date read from a text, a number's text as
// a body), otherwise NULL, and the select reads every row by both roads.
TEST_F(SelectFixture, MixedItemKindsComeInTheColumnsKind) {
    // A "field" line fills a column in its own kind, while an "item" line stores a value of the
    // stated kind directly under the item name, such as a number in c_Note, which the form
    // declares as text. The page "odder" has no c_Body at all.
    Build(R"(place mixed
  version 7
form Report
  field Title h_Subject
  field Note h_TextInput system c_Note
  field Count h_Number system c_Count
  field When h_DateControl system c_When
  field Body h_RichText system c_Body
folder Documents
page plain
  form Report
  folder Documents
  field Title "a plain"
  field Note "plain"
  field Count 3
  field When 2008-03-15
  field Body "<p>rich</p>"
page odd
  form Report
  folder Documents
  field Title "b odd"
  item c_Note number 12.5
  item c_Count text "7"
  item c_When number 5
  item c_Body number 2
page odder
  form Report
  folder Documents
  field Title "c odder"
  item c_Note time "2008-03-15 14:30:00"
  item c_Count text "seven"
  item c_When text "3/16/2008"
)");
    Open("tessaly\\mixed\\main.qdb");
    CVXTableVz* table = Table("Documents.Report");
    ASSERT_NE(table, nullptr);
    for (const int sorted : {0, 1}) {
        SCOPED_TRACE(sorted != 0 ? "sorted" : "unsorted");
        CVXAccessDefVz* statement = Select(table);
        statement->SetRichTextType(VX_RICHTEXT_TEXT);
        HostBuffer& title = Output(statement, table, "Title", sorted);
        HostBuffer& note = Output(statement, table, "Note");
        HostBuffer& count = Output(statement, table, "Count");
        HostBuffer& when = Output(statement, table, "When");
        HostBuffer& body = Output(statement, table, "Body");
        std::vector<std::string> rows;
        ASSERT_EQ(
            Run(statement,
                [&] {
                    const TIMESTAMP_STRUCT stamp = Stamp(when);
                    // Count is converted without a look at its indicator, while When and Body are
                    // shown as "NULL" when theirs says so.
                    rows.push_back(
                        title.Text() + "|" + note.Text() + "|" +
                        std::to_string(static_cast<int>(Number(count))) + "|" +
                        (when.indicator == SQL_NULL_DATA
                             ? std::string("NULL")
                             : std::to_string(stamp.month) + "/" + std::to_string(stamp.day)) +
                        "|" +
                        (body.indicator == SQL_NULL_DATA ? std::string("NULL") : body.Text()));
                }),
            0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        EXPECT_EQ(statement->GetSortedFetch(), sorted);
        // The titles begin with a, b and c, so sorting gives each page a fixed index on both
        // roads.
        std::sort(rows.begin(), rows.end());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], "a plain|plain|3|3/15|rich");
        // The number 12.5 comes as text, the text "7" as a number and the number 2 as a body, but
        // the number 5 has no conversion to a date and gives NULL.
        EXPECT_EQ(rows[1], "b odd|12.5|7|NULL|2");
        // The note's date-time as the client writes it, in any settings.
        EXPECT_EQ(rows[2].rfind("c odder|", 0), 0u) << rows[2];
        // Only the time of the note is matched, as the form of its date can vary. After it, the
        // text "seven" reads as 0, the text "3/16/2008" as 3/16, and the body this page lacks as
        // NULL.
        EXPECT_NE(rows[2].find("14:30:00|0|3/16|NULL"), std::string::npos) << rows[2];
    }
}

} // namespace

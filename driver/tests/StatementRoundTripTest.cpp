// Statements run as the integration server runs them: conditions with and
// without WHERE, a statement executed again with new values, and what the
// writes leave on the pages, read back through a second connection.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PageReader.h"
#include "WriteFixture.h"

namespace {

// Runs selects, inserts, updates and deletes to their end and checks the rows they return or the
// pages they leave. A select gets its output buffers first, and Run then calls back for each row,
// where the text is copied out. A write goes through ExecuteSQL, and a long value continues piece
// by piece on the record set until it is ended and closed. Only then does a PageReader look at the
// pages. The second fixture opens a place of its own and expects every statement that needs one
// particular item name in a formula to be refused.
class StatementRoundTripTest : public WriteFixture {
protected:
    static constexpr const char* kPath = "tessaly\\alpha\\main.qdb";

    // The buffer is filled anew for each row, so the callback has to copy the text at once. A set
    // forgets order and repeated titles; a test that cares about either collects into a vector
    // instead.
    std::set<std::string> Titles(CVXAccessDefVz* statement) {
        HostBuffer& title = Output(statement, m_minutes, "Title");
        std::set<std::string> titles;
        EXPECT_EQ(Run(statement, [&] { titles.insert(title.Text()); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return titles;
    }

    // Replaces the whole list of values, so a statement that is executed again needs all of them,
    // in the order of its question marks.
    static void Bind(CVXAccessDefVz* statement, const std::vector<const char*>& values) {
        CStringArray parameters;
        for (const char* value : values) {
            parameters.Add(value);
        }
        statement->SetParameterValues(parameters);
    }

    // A new reader on each call sees what has been written up to then. The title is the map key,
    // so two pages with the same title would fall together into one entry.
    std::map<std::string, std::string> StatusByTitle() {
        PageReader reader(kServer, kPath);
        std::map<std::string, std::string> status;
        for (const auto& row : reader.Rows("Documents.Minutes", {"Title", "Status"})) {
            status[row.at("Title")] = row.at("Status");
        }
        return status;
    }
};

// A text without WHERE has no condition of its own: the same rows as no text
// at all, and search values still restrict.
TEST_F(StatementRoundTripTest, TextWithoutWhereSelectsAsNoText) {
    const std::set<std::string> all = Titles(Select(m_minutes));
    // Without this, two empty results would compare equal below and prove nothing.
    ASSERT_GE(all.size(), 3u);
    for (const char* text : {"SELECT Title FROM t", "SELECT * FROM \"Documents.Minutes\""}) {
        SCOPED_TRACE(text);
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetSQLText(text);
        EXPECT_EQ(Titles(statement), all);

        // The search value goes on a second statement, because the first one must run without any
        // restriction.
        CVXAccessDefVz* searched = Select(m_minutes);
        searched->SetSQLText(text);
        Search(searched, m_minutes, "Status", "closed");
        EXPECT_EQ(Titles(searched), std::set<std::string>{"Budget"});
    }
}

// Each execution selects by the values bound at that time, on the unsorted
// road and on the sorted one (whose view is written again each time).
TEST_F(StatementRoundTripTest, ReusedSelectUsesEachRunsValues) {
    for (const int sortIndex : {0, 1}) {
        SCOPED_TRACE(sortIndex);
        // One statement and one output buffer serve all runs of a road; only the bound value
        // changes between them.
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetSQLText("SELECT * FROM t WHERE Title = ?");
        HostBuffer& title = Output(statement, m_minutes, "Title", sortIndex);
        // The first title comes back at the end, so a result kept from an earlier run and a view
        // that is not written again would both show.
        for (const char* wanted : {"Kick-off", "Budget", "Archive", "Kick-off"}) {
            SCOPED_TRACE(wanted);
            Bind(statement, {wanted});
            // A vector rather than a set, so that a row delivered twice or left over from the run
            // before makes the comparison fail.
            std::vector<std::string> titles;
            ASSERT_EQ(Run(statement, [&] { titles.push_back(title.Text()); }), 0)
                << static_cast<const char*>(statement->GetNativeErrorText());
            EXPECT_EQ(titles, std::vector<std::string>{wanted});
        }
    }
}

TEST_F(StatementRoundTripTest, ReusedUpdateWritesEachRunsPages) {
    CVXAccessDefVz* statement = Statement(m_minutes, VX_ACCESS_UPDATE);
    statement->SetSQLText("SELECT * FROM t WHERE Title = ?");
    Output(statement, m_minutes, "Title");
    // The plain pointer is kept after release() because every run puts a new value into this same
    // column.
    CVXField* status = TextColumn(m_minutes, "Status", "first").release();
    statement->AddToFields(status);
    const std::map<std::string, std::string> before = StatusByTitle();
    const struct {
        const char* title;
        const char* status;
    } runs[] = {{"Kick-off", "first"}, {"Budget", "second"}};
    for (const auto& run : runs) {
        Bind(statement, {run.title});
        // The length leaves out the terminating zero, so it does not become part of the value.
        status->SetOwnedValue(run.status, static_cast<std::int32_t>(std::strlen(run.status)));
        ASSERT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
    }
    // Starts from the state before the updates, so a change on any other page fails the comparison
    // too, and so does a second run that writes the first page again.
    std::map<std::string, std::string> expected = before;
    expected["Kick-off"] = "first";
    expected["Budget"] = "second";
    EXPECT_EQ(StatusByTitle(), expected);
}

// An update's rich-text input comes in any number of pieces after the
// statement, as an insert's does, and the whole value becomes the body of
// every page the update wrote; the pages it did not select keep theirs.
TEST_F(StatementRoundTripTest, UpdateBodyInPiecesReachesEveryPageItWrote) {
    const std::string old = "<p>old</p>";
    // One piece means that the whole value goes with the statement and only the end is still to be
    // told.
    for (const int pieces : {1, 2, 20}) {
        // The value can be ended in two ways, by UpdateValue or by an empty piece through
        // PutValue, and both must give the same body.
        for (const bool byUpdateValue : {false, true}) {
            // Differs for every round, as in "body2" and "body2u", so an update finds only the
            // pages inserted for its own round.
            const std::string status = "body" + std::to_string(pieces) + (byUpdateValue ? "u" : "");
            SCOPED_TRACE(status);
            for (const std::string& title : {status + "a", status + "b", status + "c"}) {
                CVXAccessDefVz* insert = Statement(m_minutes, VX_ACCESS_INSERT);
                insert->AddToFields(TextColumn(m_minutes, "Title", title.c_str()).release());
                // The page ending in c gets another status, which keeps it out of the update; it
                // has to show the old body at the end.
                const std::string kept = title.back() == 'c' ? "other" : status;
                insert->AddToFields(TextColumn(m_minutes, "Status", kept.c_str()).release());
                insert->SetRichTextType(VX_RICHTEXT_HTML);
                CVXField* body = InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY,
                                             old.data(), static_cast<std::int32_t>(old.size()))
                                     .release();
                insert->AddToFields(body);
                ASSERT_EQ(insert->ExecuteSQL(), 0);
                // An empty piece ends the value. The column index counts from 0 in the order of
                // adding: Title, Status, then Body at 2.
                body->SetOwnedValue("", 0);
                ASSERT_EQ(insert->GetRecordSet()->PutValue(2), 0);
                insert->CloseRecordSet();
            }
            // Pieces of 5,000 bytes: 20 of them are more than one host buffer.
            std::vector<std::string> parts;
            std::string whole;
            for (int i = 0; i < pieces; ++i) {
                // Every piece has its own letter and its own closing number, so a piece that is
                // lost, repeated or out of order changes the whole. With 20 pieces, the second is
                // 4,990 times b followed by 1000001, which makes 4,997 bytes, and the whole value
                // has 99,947.
                parts.push_back((i == 0 ? "<p>" : "") +
                                std::string(4990, static_cast<char>('a' + i)) +
                                (i + 1 == pieces ? "</p>" : "") + std::to_string(1000000 + i));
                whole += parts.back();
            }
            CVXAccessDefVz* update = Statement(m_minutes, VX_ACCESS_UPDATE);
            update->SetRichTextType(VX_RICHTEXT_HTML);
            Output(update, m_minutes, "Title");
            // The first piece travels with the statement itself, which is why the loop over the
            // others starts at 1.
            CVXField* body =
                InputColumn(m_minutes, "Body", SQL_LONGVARBINARY, SQL_C_BINARY, parts[0].data(),
                            static_cast<std::int32_t>(parts[0].size()))
                    .release();
            update->AddToFields(body);
            Search(update, m_minutes, "Status", status.c_str());
            ASSERT_EQ(update->ExecuteSQL(), 0)
                << static_cast<const char*>(update->GetNativeErrorText());
            CVXRecordSet* recordSet = nullptr;
            // The remaining pieces go to the record set of the executed update, so it can only be
            // fetched after ExecuteSQL.
            ASSERT_EQ(update->OpenRecordSet(recordSet), 0);
            for (int i = 1; i < pieces; ++i) {
                // The piece has to be in the column before PutValue is called, since PutValue is
                // given only the column index. That index is 1 here, because the Title output was
                // added before Body.
                body->SetOwnedValue(parts[i].data(), static_cast<std::int32_t>(parts[i].size()));
                ASSERT_EQ(recordSet->PutValue(1), 0);
            }
            if (byUpdateValue) {
                EXPECT_EQ(recordSet->UpdateValue(1), 0)
                    << static_cast<const char*>(recordSet->GetNativeErrorText());
            } else {
                body->SetOwnedValue("", 0);
                EXPECT_EQ(recordSet->PutValue(1), 0)
                    << static_cast<const char*>(recordSet->GetNativeErrorText());
            }
            // Closed before the reader opens, so that the pages are read after the update has
            // ended.
            update->CloseRecordSet();

            PageReader reader(kServer, kPath);
            for (const std::string& title : {status + "a", status + "b", status + "c"}) {
                const auto rows = reader.Rows("Documents.Minutes", {"Body"}, "Title = ?", {title});
                ASSERT_EQ(rows.size(), 1u) << title;
                const std::string& read = rows[0].at("Body");
                const std::string expected = title.back() == 'c' ? old : whole;
                // Looks for the value inside the body rather than for equality, because what is
                // read back may have more text around it. The message shows only the first 80
                // bytes, as a body can be close to 100,000 long.
                EXPECT_NE(read.find(expected), std::string::npos)
                    << title << ": " << read.size() << " bytes: " << read.substr(0, 80);
            }
        }
    }
}

// A text the field length cannot hold is refused with the column and the
// limit, and nothing is written; one byte less is written whole.
TEST_F(StatementRoundTripTest, TextLongerThanTheFieldLengthIsRefused) {
    const std::size_t limit = CVXTableVz::kDefaultFieldLength - 1;
    for (const bool update : {false, true}) {
        // The longest text that fits, the shortest that does not, and one far beyond the limit.
        for (const std::size_t size : {limit, limit + 1, 3 * limit}) {
            // Made of the kind of write and the size, so the lookup by title further down finds
            // only the page of this round.
            const std::string title = (update ? "u" : "i") + std::to_string(size);
            SCOPED_TRACE(title);
            const std::string text(size, 'x');
            CVXAccessDefVz* insert = Statement(m_minutes, VX_ACCESS_INSERT);
            insert->AddToFields(TextColumn(m_minutes, "Title", title.c_str()).release());
            insert->AddToFields(
                TextColumn(m_minutes, "Status", update ? "before" : text.c_str()).release());
            // Points to the statement under test, whose error text is read later. For an update,
            // the insert only prepares a page with a short status and must succeed.
            CVXAccessDefVz* writer = insert;
            long written = insert->ExecuteSQL();
            insert->CloseRecordSet();
            if (update) {
                ASSERT_EQ(written, 0);
                writer = Statement(m_minutes, VX_ACCESS_UPDATE);
                Output(writer, m_minutes, "Title");
                writer->AddToFields(TextColumn(m_minutes, "Status", text.c_str()).release());
                Search(writer, m_minutes, "Title", title.c_str());
                written = writer->ExecuteSQL();
            }
            PageReader reader(kServer, kPath);
            const auto rows = reader.Rows("Documents.Minutes", {"Status"}, "Title = ?", {title});
            if (size <= limit) {
                ASSERT_EQ(written, 0) << static_cast<const char*>(writer->GetNativeErrorText());
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_EQ(rows[0].at("Status"), text);
                continue;
            }
            EXPECT_EQ(written, VX_NATIVE_ERROR);
            const std::string message(writer->GetNativeErrorText());
            EXPECT_NE(message.find("<Status>"), std::string::npos) << message;
            // The limit has to stand in the message in digits, so that the user learns how long
            // the text may be.
            EXPECT_NE(message.find(std::to_string(limit)), std::string::npos) << message;
            // A refused insert leaves no page at all, while a refused update leaves its page there
            // with the old status.
            ASSERT_EQ(rows.size(), update ? 1u : 0u);
            if (update) {
                EXPECT_EQ(rows[0].at("Status"), "before");
            }
        }
    }
}

// A key condition reads the key a select serves: the stored key, or the id
// text of a page without one.
TEST_F(StatementRoundTripTest, KeyConditionsSelectByTheServedKey) {
    CVXTableVz* discussion = Table("Discussion.All");
    ASSERT_NE(discussion, nullptr);
    // Gives the served key of each selected page by its title. An empty condition sets no SQL
    // text, so the statement selects everything and yields the list the conditions are measured
    // against.
    auto rows = [&](const std::string& where, const std::vector<const char*>& parameters) {
        CVXAccessDefVz* statement = Select(discussion);
        if (!where.empty()) {
            statement->SetSQLText(("SELECT * FROM t WHERE " + where).c_str());
            Bind(statement, parameters);
        }
        HostBuffer& title = Output(statement, discussion, "Title");
        HostBuffer& key = Output(statement, discussion, "Computed_Key");
        std::map<std::string, std::string> found;
        EXPECT_EQ(Run(statement, [&] { found[title.Text()] = key.Text(); }), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        return found;
    };
    const std::map<std::string, std::string> all = rows("", {});
    // Checked with count first, because at() throws when the title is missing.
    ASSERT_EQ(all.count("Lunch"), 1u);
    ASSERT_EQ(all.at("Where do we park?"), "K1");
    const std::string lunch = all.at("Lunch");
    // Covers both kinds of key: K1 is stored on its page, while the key served for Lunch is the id
    // text of a page without one.
    for (const std::string& key : {std::string("K1"), lunch}) {
        SCOPED_TRACE(key);
        std::map<std::string, std::string> equal;
        std::map<std::string, std::string> other;
        // The expected rows are split from the full list instead of written out, since the id text
        // is not known beforehand.
        for (const auto& [title, served] : all) {
            (served == key ? equal : other)[title] = served;
        }
        EXPECT_EQ(equal.size(), 1u);
        EXPECT_EQ(rows("Computed_Key = ?", {key.c_str()}), equal);
        // Unequal has to turn round both alternatives of the key condition. If it denied only the
        // stored key, the page served by its id text would still be among the others.
        EXPECT_EQ(rows("Computed_Key <> ?", {key.c_str()}), other);
        EXPECT_EQ(rows("Computed_Key != '" + key + "'", {}), other);
    }
    // No stored key is no id text: the condition compiles and names no page
    // whose key is stored.
    const std::map<std::string, std::string> empty = rows("Computed_Key IS NULL", {});
    EXPECT_EQ(empty.count("Where do we park?"), 0u);
}

// A time alone selects by a time column, as a literal and as a parameter;
// dates select by their date.
TEST_F(StatementRoundTripTest, DateAndTimeConditionsSelectTheirPages) {
    // The brackets allow column names with a space. Unequal does not bring in every other page:
    // "<> 13:45:31" expects Kick-off alone, although Budget is in the same table. For the last
    // case, 2004-03-20 lies after 2004-03-16 and 2004-03-15 does not.
    const struct {
        const char* where;
        std::vector<const char*> parameters;
        std::set<std::string> titles;
    } cases[] = {
        {"[Start Time] = {t '13:45:30'}", {}, {"Kick-off"}},
        {"[Start Time] = ?", {"13:45:30"}, {"Kick-off"}},
        {"[Start Time] <> ?", {"13:45:31"}, {"Kick-off"}},
        {"[Meeting Date] = {d '2004-03-15'}", {}, {"Kick-off"}},
        {"[Meeting Date] = ?", {"2004-03-20 14:30:45"}, {"Budget"}},
        {"[Meeting Date] > {ts '2004-03-16 00:00:00'}", {}, {"Budget"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetSQLText((std::string("SELECT * FROM t WHERE ") + c.where).c_str());
        Bind(statement, c.parameters);
        EXPECT_EQ(Titles(statement), c.titles);
    }
    // A time alone is no date.
    CVXAccessDefVz* statement = Select(m_minutes);
    statement->SetSQLText("SELECT * FROM t WHERE [Meeting Date] = ?");
    Bind(statement, {"13:45:30"});
    // The value fails while the condition is built, so the statement is refused as a whole and
    // does not come back with an empty result.
    EXPECT_EQ(statement->ExecuteSQL(), -1);
    EXPECT_NE(std::string(statement->GetNativeErrorText()).find("Meeting Date"), std::string::npos);
}

// A place whose form has a field stored under an item name that is formula
// text, in two folders.
const char* const kOddItemPlace = R"(place gamma
  version 7
form "Notes"
  field Title h_Subject
  field Odd h_TextInput system "c_a)|@True|(b"
  field Kept h_TextInput
folder Documents
folder Other
page p1
  form Notes
  folder Documents
  title One
  field Title One
  field Kept before
page p2
  form Notes
  folder Other
  title Two
  field Title Two
  field Kept before
)";

// Works on two pages in two folders, while the statements address only Documents.Notes. The page
// in Other shows whether a condition reached beyond its table.
class FormulaItemNameTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kOddItemPlace);
        Open("tessaly\\gamma\\main.qdb");
        m_notes = Table("Documents.Notes");
        ASSERT_NE(m_notes, nullptr);
    }
    CVXTableVz* m_notes = nullptr;
};

// A statement never writes such a name into a formula: a condition or a sort
// on it is refused with a text, and an update or delete by it writes no page.
TEST_F(FormulaItemNameTest, ConditionsSortsAndUpdatesByItAreRefused) {
    // Written into a formula, this name would turn a comparison into (c_a)|@True|(b="x"), which is
    // true for every page. The text is searched for within the message, which may say more around
    // it.
    const std::string expected = "its item name <c_a)|@True|(b> is no plain item name";
    // The name arrives through a search value, through a parsed comparison, and as the second half
    // of an OR. In the last one Title = 'One' could be evaluated by itself, yet the whole
    // condition must be refused.
    const std::function<void(CVXAccessDefVz*)> conditions[] = {
        [&](CVXAccessDefVz* s) { Search(s, m_notes, "Odd", "x"); },
        [&](CVXAccessDefVz* s) { s->SetSQLText("SELECT * FROM t WHERE Odd = 'x'"); },
        [&](CVXAccessDefVz* s) {
            s->SetSQLText("SELECT * FROM t WHERE Title = 'One' OR Odd IS NULL");
        },
    };
    for (const VXAccessType access : {VX_ACCESS_SELECT, VX_ACCESS_UPDATE, VX_ACCESS_DELETE}) {
        for (const auto& condition : conditions) {
            SCOPED_TRACE(static_cast<int>(access));
            CVXAccessDefVz* statement = Statement(m_notes, access);
            Output(statement, m_notes, "Title");
            if (access == VX_ACCESS_UPDATE) {
                // The new value differs from the stored "before", so a page that was written in
                // spite of the refusal can be told at the end.
                statement->AddToFields(TextColumn(m_notes, "Kept", "after").release());
            }
            condition(statement);
            EXPECT_EQ(statement->ExecuteSQL(), -1);
            EXPECT_NE(std::string(statement->GetNativeErrorText()).find(expected),
                      std::string::npos)
                << static_cast<const char*>(statement->GetNativeErrorText());
        }
    }
    CVXAccessDefVz* sorted = Select(m_notes);
    // A sort needs the item name even without any condition, so sort index 1 alone must lead to
    // the same refusal.
    Output(sorted, m_notes, "Odd", 1);
    EXPECT_EQ(sorted->ExecuteSQL(), -1);
    EXPECT_NE(std::string(sorted->GetNativeErrorText()).find(expected), std::string::npos)
        << static_cast<const char*>(sorted->GetNativeErrorText());

    PageReader reader(kServer, "tessaly\\gamma\\main.qdb");
    for (const char* table : {"Documents.Notes", "Other.Notes"}) {
        // Read after all the statements have run: one row per folder means that no delete took a
        // page, and the value "before" that no update wrote one.
        const auto rows = reader.Rows(table, {"Title", "Kept"});
        ASSERT_EQ(rows.size(), 1u) << table;
        EXPECT_EQ(rows[0].at("Kept"), "before") << table;
    }
}

} // namespace

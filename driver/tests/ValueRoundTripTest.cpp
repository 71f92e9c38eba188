// Values of every kind a column holds, through the statement calls in both
// directions: what a select serves is what the page stores, and what an
// insert or an update writes reads back the same through a second
// connection, on the sorted and the unsorted road alike.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AwkwardValues.h"
#include "CharacterSet.h"
#include "PageReader.h"
#include "SelectFixture.h"

namespace {

constexpr const char* kPath = "tessaly\\values\\main.qdb";

const char* const kValueForm = R"(
form "Minutes"
  field Title h_Subject
  field Status h_TextInput
  field Duration h_Number
  field "Meeting Date" h_DateControl
  field "Start Time" h_TimeControl
  field Body h_RichText
folder Documents
)";

// The awkward numbers, each on a page of its own titled "n<index>".
std::string NumberPlace(const std::vector<tvxtest::AwkwardValue>& numbers) {
    std::string text = "place values\n  version 7\n" + std::string(kValueForm);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string title = "n" + std::to_string(i);
        text += "page " + title + "\n  form Minutes\n  folder Documents\n  title " + title +
                "\n  field Title " + title + "\n  field Duration " + numbers[i].value + "\n";
    }
    return text;
}

class ValueRoundTripTest : public SelectFixture {
protected:
    // Every row of Documents.Minutes as "Title" -> (fetch answer, value
    // text), through a statement sorted by title or not.
    std::map<std::string, std::pair<long, std::string>> Durations(bool sorted) {
        CVXTableVz* table = Table("Documents.Minutes");
        CVXAccessDefVz* statement = Select(table);
        HostBuffer& title = Output(statement, table, "Title", sorted ? 1 : 0);
        HostBuffer& duration = Output(statement, table, "Duration");
        std::map<std::string, std::pair<long, std::string>> rows;
        EXPECT_EQ(statement->ExecuteSQL(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        EXPECT_EQ(statement->GetSortedFetch(), sorted ? 1 : 0);
        CVXRecordSet* recordSet = nullptr;
        EXPECT_EQ(statement->OpenRecordSet(recordSet), 0);
        long fetched = 0;
        while ((fetched = recordSet->FetchNextRecord()) != VX_NO_MORE_DATA) {
            if (fetched != 0 && fetched != VX_NATIVE_ERROR) {
                ADD_FAILURE() << fetched;
                break;
            }
            rows[title.Text()] = {fetched, PageReader::Text(duration, SQL_C_DOUBLE)};
            duration.indicator = 0;
        }
        statement->CloseRecordSet();
        return rows;
    }
};

// A number column serves the stored double exactly; a stored value that is
// not finite comes as SQL NULL with the fetch's conversion answer, and the
// rows after it still come.
TEST_F(ValueRoundTripTest, NumberColumnsServeTheStoredDouble) {
    const std::vector<tvxtest::AwkwardValue> numbers = tvxtest::AwkwardValues("number");
    ASSERT_FALSE(numbers.empty());
    Build(NumberPlace(numbers));
    Open(kPath);
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        const auto rows = Durations(sorted);
        ASSERT_EQ(rows.size(), numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            SCOPED_TRACE(numbers[i].value);
            const auto& row = rows.at("n" + std::to_string(i));
            const double stored = std::strtod(numbers[i].value.c_str(), nullptr);
            if (std::isfinite(stored)) {
                EXPECT_EQ(row.first, 0);
                EXPECT_EQ(std::strtod(row.second.c_str(), nullptr), stored) << row.second;
            } else {
                EXPECT_EQ(row.first, VX_NATIVE_ERROR);
                EXPECT_EQ(row.second, "<null>");
            }
        }
    }
}

// A number goes in as a double or as its text and reads back as the same
// double through a second connection; its own value selects its page by a
// search value and by a parsed condition. What a double cannot hold is
// refused with the column's name and writes nothing.
TEST_F(ValueRoundTripTest, NumbersWrittenReadBackAndSelectThemselves) {
    Build(NumberPlace({}));
    Open(kPath);
    CVXTableVz* table = Table("Documents.Minutes");
    const std::vector<tvxtest::AwkwardValue> numbers = tvxtest::AwkwardValues("number");
    for (const bool asText : {false, true}) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const std::string& value = numbers[i].value;
            const std::string title = (asText ? "t" : "d") + std::to_string(i);
            SCOPED_TRACE(title + " " + value);
            errno = 0;
            const double number = std::strtod(value.c_str(), nullptr);
            CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
            insert->AddToFields(TextColumn(table, "Title", title.c_str()).release());
            insert->AddToFields(
                asText ? TextColumn(table, "Duration", value.c_str(), SQL_DOUBLE).release()
                       : InputColumn(table, "Duration", SQL_DOUBLE, SQL_C_DOUBLE, &number,
                                     sizeof number)
                             .release());
            const long inserted = insert->ExecuteSQL();
            insert->CloseRecordSet();
            PageReader reader(kServer, kPath);
            const auto written =
                reader.Rows("Documents.Minutes", {"Duration"}, "Title = ?", {title});
            if (!std::isfinite(number)) {
                EXPECT_NE(inserted, 0);
                EXPECT_NE(std::string(insert->GetNativeErrorText()).find("Duration"),
                          std::string::npos)
                    << static_cast<const char*>(insert->GetNativeErrorText());
                EXPECT_TRUE(written.empty());
                continue;
            }
            ASSERT_EQ(inserted, 0) << static_cast<const char*>(insert->GetNativeErrorText());
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(std::strtod(written[0].at("Duration").c_str(), nullptr), number)
                << written[0].at("Duration");
            // The value finds its own page, and only it, on both condition roads.
            const auto parsed = reader.Rows("Documents.Minutes", {"Title"},
                                            "Duration = ? AND Title = ?", {value, title});
            EXPECT_EQ(parsed.size(), 1u);
            CVXAccessDefVz* searched = Select(table);
            Search(searched, table, "Duration", value.c_str());
            Search(searched, table, "Title", title.c_str());
            HostBuffer& found = Output(searched, table, "Title");
            std::vector<std::string> titles;
            EXPECT_EQ(Run(searched, [&] { titles.push_back(found.Text()); }), 0)
                << static_cast<const char*>(searched->GetNativeErrorText());
            EXPECT_EQ(titles, std::vector<std::string>{title});
        }
    }
}

// Every awkward text the native character set holds goes in as it is and
// reads back the same through a second connection, and selects its own page
// and no other; a text with a NUL inside is refused, never cut.
TEST_F(ValueRoundTripTest, TextsReadBackAsWrittenAndSelectOnlyThemselves) {
    Build(NumberPlace({}));
    Open(kPath);
    CVXTableVz* table = Table("Documents.Minutes");
    std::vector<std::pair<std::string, std::string>> written; // title, native text
    const std::vector<tvxtest::AwkwardValue> texts = tvxtest::AwkwardValues("text");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string native;
        if (!ConvertUtf8ToCp1252(texts[i].value, native)) {
            continue; // the host refuses what Windows-1252 cannot hold
        }
        const std::string title = "s" + std::to_string(i);
        SCOPED_TRACE(texts[i].why);
        CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
        insert->AddToFields(TextColumn(table, "Title", title.c_str()).release());
        insert->AddToFields(InputColumn(table, "Status", SQL_VARCHAR, SQL_C_CHAR, native.data(),
                                        static_cast<std::int32_t>(native.size()))
                                .release());
        const long inserted = insert->ExecuteSQL();
        insert->CloseRecordSet();
        if (native.find('\0') != std::string::npos) {
            EXPECT_EQ(inserted, VX_NATIVE_ERROR);
            EXPECT_NE(std::string(insert->GetNativeErrorText()).find("<Status>"),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(inserted, 0) << static_cast<const char*>(insert->GetNativeErrorText());
        written.emplace_back(title, native);
    }
    ASSERT_GE(written.size(), 8u);
    PageReader reader(kServer, kPath);
    std::map<std::string, std::string> stored;
    for (const auto& row : reader.Rows("Documents.Minutes", {"Title", "Status"})) {
        stored[row.at("Title")] = row.at("Status");
    }
    EXPECT_EQ(stored.size(), written.size());
    for (const auto& [title, native] : written) {
        SCOPED_TRACE(title);
        EXPECT_EQ(stored[title], native);
        const auto found = reader.Rows("Documents.Minutes", {"Title"}, "Status = ?", {native});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].at("Title"), title);
    }
}

template <typename T>
std::string Bytes(const T& value);

// A number bound under every numeric SQL type, as text, as a double and as a
// whole number, reads back as that number.
TEST_F(ValueRoundTripTest, NumbersOfEveryBoundTypeLand) {
    Build(NumberPlace({}));
    Open(kPath);
    CVXTableVz* table = Table("Documents.Minutes");
    const double half = 2.5;
    const std::int32_t whole = -42;
    const struct {
        short cType;
        std::string bytes;
        const char* expected;
    } values[] = {
        {SQL_C_CHAR, "2.5", "2.5"},
        {SQL_C_DOUBLE, Bytes(half), "2.5"},
        {SQL_C_LONG, Bytes(whole), "-42"},
        {SQL_C_FLOAT, Bytes(0.5F), "0.5"},
    };
    int page = 0;
    for (short sqlType :
         {SQL_NUMERIC, SQL_DECIMAL, SQL_INTEGER, SQL_SMALLINT, SQL_FLOAT, SQL_REAL, SQL_DOUBLE}) {
        for (const auto& value : values) {
            const std::string title = "p" + std::to_string(++page);
            SCOPED_TRACE(title + " " + std::to_string(sqlType) + "/" + std::to_string(value.cType));
            CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
            insert->AddToFields(TextColumn(table, "Title", title.c_str()).release());
            insert->AddToFields(InputColumn(table, "Duration", sqlType, value.cType,
                                            value.bytes.data(),
                                            static_cast<std::int32_t>(value.bytes.size()))
                                    .release());
            ASSERT_EQ(insert->ExecuteSQL(), 0)
                << static_cast<const char*>(insert->GetNativeErrorText());
            insert->CloseRecordSet();
            PageReader reader(kServer, kPath);
            const auto rows = reader.Rows("Documents.Minutes", {"Duration"}, "Title = ?", {title});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].at("Duration"), value.expected);
        }
    }
}

// A page's number and date come out into every C type a host binds for
// them, each in its own form.
TEST_F(ValueRoundTripTest, ValuesComeOutInEveryCType) {
    Build(NumberPlace({{"number", "2.5", ""}}) + R"(page dated
  form Minutes
  folder Documents
  title dated
  field Title dated
  field "Meeting Date" "2008-03-15 14:30:05"
  field "Start Time" 13:45:30
)");
    Open(kPath);
    CVXTableVz* table = Table("Documents.Minutes");
    const TIMESTAMP_STRUCT stamp{2008, 3, 15, 14, 30, 5, 0};
    const DATE_STRUCT date{2008, 3, 15};
    const TIME_STRUCT time{13, 45, 30};
    const struct {
        const char* title;
        const char* column;
        short cType;
        std::int32_t bufferLength;
        std::string expected; // the buffer's first bytes
    } cases[] = {
        {"n0", "Duration", SQL_C_DOUBLE, 8, Bytes(2.5)},
        {"n0", "Duration", SQL_C_FLOAT, 4, Bytes(2.5F)},
        {"n0", "Duration", SQL_C_CHAR, 16, std::string("2.5") + '\0'},
        {"dated", "Meeting Date", SQL_C_TIMESTAMP, 16, Bytes(stamp)},
        {"dated", "Meeting Date", SQL_C_TYPE_TIMESTAMP, 0, Bytes(stamp)},
        {"dated", "Meeting Date", SQL_C_TYPE_DATE, 6, Bytes(date)},
        {"dated", "Meeting Date", SQL_C_CHAR, 32, std::string("2008-03-15 14:30:05.000") + '\0'},
        {"dated", "Start Time", SQL_C_TIME, 6, Bytes(time)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.cType));
        CVXAccessDefVz* statement = Select(table);
        Search(statement, table, "Title", c.title);
        HostBuffer buffer(64);
        OutputInto(statement, table, c.column, c.cType, c.bufferLength, buffer);
        int rows = 0;
        ASSERT_EQ(Run(statement,
                      [&] {
                          ++rows;
                          EXPECT_EQ(std::string(buffer.bytes.data(), c.expected.size()),
                                    c.expected);
                      }),
                  0);
        EXPECT_EQ(rows, 1);
    }
}

template <typename T>
std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// One date, time or timestamp value as the host binds it, and what a select
// serves afterwards ("" for a value the driver refuses).
struct DateCase {
    std::string name;
    const char* column;
    short sqlType;
    short cType;
    std::string bytes; // the bound value: text without its NUL, or a structure
    std::string expected;
};

// The awkward date, time and timestamp texts under every SQL type of their
// kind, and the structures the framework binds for them.
std::vector<DateCase> DateCases() {
    std::vector<DateCase> cases;
    const auto served = [](const std::string& text, std::size_t length) {
        return text.size() >= length ? text.substr(0, length) : std::string();
    };
    for (const auto& value : tvxtest::AwkwardValues("date")) {
        const bool plain = value.value.size() == 10 && value.value[4] == '-';
        for (short sqlType : {SQL_DATE, SQL_TYPE_DATE}) {
            cases.push_back({"date " + value.value, "Meeting Date", sqlType, SQL_C_CHAR,
                             value.value, plain ? value.value + " 00:00:00.000000000" : ""});
        }
    }
    for (const auto& value : tvxtest::AwkwardValues("time")) {
        for (short sqlType : {SQL_TIME, SQL_TYPE_TIME, SQL_TIMESTAMP}) {
            cases.push_back({"time " + value.value + " as " + std::to_string(sqlType), "Start Time",
                             sqlType, SQL_C_CHAR, value.value,
                             "1980-01-01 " + value.value + ".000000000"});
        }
        // A date column takes no time without its date.
        cases.push_back({"time " + value.value + " for a date", "Meeting Date", SQL_TIMESTAMP,
                         SQL_C_CHAR, value.value, ""});
    }
    for (const auto& value : tvxtest::AwkwardValues("datetime")) {
        for (short sqlType : {SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP}) {
            // Fractions of a second are not kept.
            cases.push_back({"timestamp " + value.value, "Meeting Date", sqlType, SQL_C_CHAR,
                             value.value, served(value.value, 19) + ".000000000"});
        }
    }
    const TIMESTAMP_STRUCT stamp{2008, 3, 15, 14, 30, 5, 250000000};
    const DATE_STRUCT date{2008, 3, 15};
    const TIME_STRUCT time{13, 45, 30};
    const std::vector<DateCase> structures = {
        {"date structure", "Meeting Date", SQL_TYPE_DATE, SQL_C_TYPE_DATE, Bytes(date),
         "2008-03-15 00:00:00.000000000"},
        {"timestamp for a date", "Meeting Date", SQL_DATE, SQL_C_TIMESTAMP, Bytes(stamp),
         "2008-03-15 00:00:00.000000000"},
        {"time structure", "Start Time", SQL_TIME, SQL_C_TIME, Bytes(time),
         "1980-01-01 13:45:30.000000000"},
        {"timestamp for a time", "Start Time", SQL_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, Bytes(stamp),
         "1980-01-01 14:30:05.000000000"},
        {"timestamp structure", "Meeting Date", SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP,
         Bytes(stamp), "2008-03-15 14:30:05.000000000"},
        {"date for a timestamp", "Meeting Date", SQL_TIMESTAMP, SQL_C_DATE, Bytes(date),
         "2008-03-15 00:00:00.000000000"},
        {"time structure for a time control", "Start Time", SQL_TIMESTAMP, SQL_C_TIME, Bytes(time),
         "1980-01-01 13:45:30.000000000"},
        {"time structure for a date", "Meeting Date", SQL_DATE, SQL_C_TIME, Bytes(time), ""},
    };
    cases.insert(cases.end(), structures.begin(), structures.end());
    return cases;
}

// Every date, time and timestamp an insert or an update is given is written
// and reads back as that moment through a second connection; what is no
// value of its kind is refused with the column's name and writes nothing.
TEST_F(ValueRoundTripTest, DatesAndTimesOfEveryBoundTypeLand) {
    Build(NumberPlace({}));
    Open(kPath);
    CVXTableVz* table = Table("Documents.Minutes");
    const std::vector<DateCase> cases = DateCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DateCase& c = cases[i];
        SCOPED_TRACE(c.name + " (" + std::to_string(c.sqlType) + "/" + std::to_string(c.cType) +
                     ")");
        const auto value = [&] {
            return InputColumn(table, c.column, c.sqlType, c.cType, c.bytes.data(),
                               static_cast<std::int32_t>(c.bytes.size()));
        };
        for (const bool update : {false, true}) {
            const std::string title = (update ? "u" : "i") + std::to_string(i);
            CVXAccessDefVz* insert = Statement(table, VX_ACCESS_INSERT);
            insert->AddToFields(TextColumn(table, "Title", title.c_str()).release());
            if (!update) {
                insert->AddToFields(value().release());
            }
            long written = insert->ExecuteSQL();
            insert->CloseRecordSet();
            CVXAccessDefVz* change = Statement(table, VX_ACCESS_UPDATE);
            if (update) {
                ASSERT_EQ(written, 0) << static_cast<const char*>(insert->GetNativeErrorText());
                Output(change, table, "Title");
                change->AddToFields(value().release());
                Search(change, table, "Title", title.c_str());
                written = change->ExecuteSQL();
            }
            CVXAccessDefVz* writer = update ? change : insert;
            PageReader reader(kServer, kPath);
            const auto rows = reader.Rows("Documents.Minutes", {c.column}, "Title = ?", {title});
            if (c.expected.empty()) {
                EXPECT_NE(written, 0);
                EXPECT_NE(std::string(writer->GetNativeErrorText()).find(c.column),
                          std::string::npos)
                    << static_cast<const char*>(writer->GetNativeErrorText());
                EXPECT_EQ(rows.size(), update ? 1u : 0u);
                if (update && rows.size() == 1) {
                    EXPECT_EQ(rows[0].at(c.column), "<null>");
                }
                continue;
            }
            ASSERT_EQ(written, 0) << static_cast<const char*>(writer->GetNativeErrorText());
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].at(c.column), c.expected) << (update ? "update" : "insert");
        }
    }
}

} // namespace

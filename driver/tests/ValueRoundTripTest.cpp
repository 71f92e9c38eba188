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

} // namespace

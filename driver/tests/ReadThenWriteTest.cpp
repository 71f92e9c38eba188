// Writes made through the same connection while a select is still fetching:
// over more pages than one read-ahead batch holds, on the sorted and the
// unsorted road, each row is served once, as it is stored when it is served,
// and what the writes did is what a second connection reads.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AwkwardValues.h"
#include "CharacterSet.h"
#include "PageReader.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"

namespace {

constexpr int kRows = 150; // more than two batches
constexpr const char* kPath = "tessaly\\alpha\\main.qdb";

std::string RowTitle(int row) {
    char title[16];
    std::snprintf(title, sizeof title, "Row %03d", row);
    return title;
}

// Minutes pages "Row 001" and on, each of Status "batch", after the select
// place's own pages.
std::string PlaceWithRows() {
    std::string text = kSelectPlace;
    for (int row = 1; row <= kRows; ++row) {
        const std::string title = RowTitle(row);
        text += "page r" + std::to_string(row) +
                "\n  form Minutes\n  folder Documents\n  title \"" + title +
                "\"\n  field Title \"" + title + "\"\n  field Status batch\n";
    }
    return text;
}

// The parameter: the select sorts by Title (the view road) or not.
class ReadThenWriteTest : public SelectFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(PlaceWithRows());
        Open(kPath);
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    // A statement of `access` on the page whose Title is bound later.
    CVXAccessDefVz* ByTitle(VXAccessType access) {
        CVXAccessDefVz* statement = Statement(m_minutes, access);
        statement->SetSQLText("SELECT * FROM t WHERE Title = ?");
        Output(statement, m_minutes, "Title");
        return statement;
    }

    static long RunFor(CVXAccessDefVz* statement, const std::string& title) {
        CStringArray parameters;
        parameters.Add(title.c_str());
        statement->SetParameterValues(parameters);
        return statement->ExecuteSQL();
    }

    // Selects the "batch" pages' titles; `served` is called after each row.
    std::vector<std::string> SelectBatch(const std::function<void(const std::string&)>& served) {
        CVXAccessDefVz* select = Select(m_minutes);
        HostBuffer& title = Output(select, m_minutes, "Title", GetParam() ? 1 : 0);
        Search(select, m_minutes, "Status", "batch");
        std::vector<std::string> titles;
        EXPECT_EQ(Run(select,
                      [&] {
                          titles.push_back(title.Text());
                          served(titles.back());
                      }),
                  0)
            << static_cast<const char*>(select->GetNativeErrorText());
        return titles;
    }

    // Status by title, read through a second connection.
    static std::map<std::string, std::string> StoredStatus() {
        PageReader reader(kServer, kPath);
        std::map<std::string, std::string> status;
        for (const auto& row : reader.Rows("Documents.Minutes", {"Title", "Status"})) {
            status[row.at("Title")] = row.at("Status");
        }
        return status;
    }

    CVXTableVz* m_minutes = nullptr;
};

// Each row, updated as it is read so that it no longer meets the select's
// condition (to an awkward text that Windows-1252 holds), is served once,
// and every one of them holds its text.
TEST_P(ReadThenWriteTest, EachRowUpdatedAsItIsReadIsServedOnce) {
    std::vector<std::string> texts;
    for (const auto& awkward : tvxtest::AwkwardValues("text")) {
        std::string native;
        if (ConvertUtf8ToCp1252(awkward.value, native) && native.find('\0') == std::string::npos &&
            native != "batch") {
            texts.push_back(native);
        }
    }
    ASSERT_GE(texts.size(), 8u);
    const std::map<std::string, std::string> before = StoredStatus();
    CVXAccessDefVz* update = ByTitle(VX_ACCESS_UPDATE);
    CVXField* status = TextColumn(m_minutes, "Status", "").release();
    update->AddToFields(status);
    const std::vector<std::string> served = SelectBatch([&](const std::string& title) {
        const std::string& text =
            texts[static_cast<std::size_t>(std::stoi(title.substr(4))) % texts.size()];
        status->SetOwnedValue(text.c_str(), static_cast<std::int32_t>(text.size()));
        EXPECT_EQ(RunFor(update, title), 0)
            << title << ": " << static_cast<const char*>(update->GetNativeErrorText());
    });

    std::vector<std::string> expected;
    std::map<std::string, std::string> stored = before;
    for (int row = 1; row <= kRows; ++row) {
        expected.push_back(RowTitle(row));
        stored[RowTitle(row)] = texts[static_cast<std::size_t>(row) % texts.size()];
    }
    EXPECT_EQ(served, expected);
    EXPECT_EQ(StoredStatus(), stored);
}

// A row deleted, or changed so that it no longer meets the condition,
// before it is reached is not served, in the batch being served as in the
// ones after it: changing the next row on reading each serves every other
// row, and a second connection reads what the changes did.
TEST_P(ReadThenWriteTest, RowsChangedOutOfTheConditionAheadOfTheFetchAreNotServed) {
    const struct {
        VXAccessType access;
        const char* status; // null: deleted
    } changes[] = {{VX_ACCESS_DELETE, nullptr}, {VX_ACCESS_UPDATE, "moved"}};
    std::map<std::string, std::string> status = StoredStatus();
    for (const auto& change : changes) {
        SCOPED_TRACE(change.status != nullptr ? change.status : "deleted");
        std::vector<std::string> remaining; // the rows the select lists, in order
        for (const auto& [title, value] : status) {
            if (value == "batch") {
                remaining.push_back(title);
            }
        }
        CVXAccessDefVz* next = ByTitle(change.access);
        if (change.status != nullptr) {
            next->AddToFields(TextColumn(m_minutes, "Status", change.status).release());
        }
        const std::vector<std::string> served = SelectBatch([&](const std::string& title) {
            const auto at = std::find(remaining.begin(), remaining.end(), title);
            if (at != remaining.end() && at + 1 != remaining.end()) {
                EXPECT_EQ(RunFor(next, *(at + 1)), 0)
                    << title << ": " << static_cast<const char*>(next->GetNativeErrorText());
            }
        });
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < remaining.size(); ++i) {
            if (i % 2 == 0) {
                expected.push_back(remaining[i]);
            } else if (change.status != nullptr) {
                status[remaining[i]] = change.status;
            } else {
                status.erase(remaining[i]);
            }
        }
        EXPECT_EQ(served, expected);
        EXPECT_EQ(StoredStatus(), status);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReadThenWriteTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& road) {
                             return road.param ? "Sorted" : "Unsorted";
                         });

} // namespace

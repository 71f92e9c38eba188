// A body that HTML Tidy refuses, read from a real place as XHTML: its row
// fails with Tidy's reason instead of serving the stored HTML as XHTML, and
// the rows around it arrive as usual.

#include <string>
#include <vector>

#include "SelectFixture.h"
#include "VXCodes.h"

namespace {

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

class RichRefusalTest : public SelectFixture {};

TEST_F(RichRefusalTest, ARefusedBodyFailsItsRowWithTheReason) {
    // One font with a long style, left open over many paragraphs: Tidy would
    // copy the style into every one of them.
    const std::string refused =
        "<font style=\\\"" + std::string(20000, 'y') + "\\\">" + Repeat("<p>x", 10000);
    Build("place alpha\n  version 7\nform \"Minutes\"\n  field Title h_Subject\n"
          "  field Body h_RichText\nfolder Documents\n"
          "page first\n  form Minutes\n  folder Documents\n  field Title \"First\"\n"
          "  body html \"<p>before</p>\"\n"
          "page refused\n  form Minutes\n  folder Documents\n  field Title \"Refused\"\n"
          "  body html \"" +
          refused +
          "\"\n"
          "page last\n  form Minutes\n  folder Documents\n  field Title \"Last\"\n"
          "  body html \"<p>after</p>\"\n");
    Open("tessaly\\alpha\\main.qdb");
    CVXTableVz* minutes = Table("Documents.Minutes");
    ASSERT_NE(minutes, nullptr);
    CVXAccessDefVz* statement = Select(minutes);
    statement->SetRichTextType(VX_RICHTEXT_XHTML);
    HostBuffer& title = Output(statement, minutes, "Title");
    HostBuffer& body = Output(statement, minutes, "Body");
    CVXRecordSet* recordSet = OpenRows(statement);
    ASSERT_NE(recordSet, nullptr) << static_cast<const char*>(statement->GetNativeErrorText());

    struct Row {
        long fetched;
        std::string title;
        std::string body;
        std::string error;
    };
    std::vector<Row> rows;
    long fetched = 0;
    while ((fetched = recordSet->FetchNextRecord()) != VX_NO_MORE_DATA && rows.size() < 10) {
        rows.push_back({fetched, title.Text(), body.indicator > 0 ? body.Text() : "",
                        recordSet->GetNativeErrorText().GetString()});
    }
    statement->CloseRecordSet();

    ASSERT_EQ(rows.size(), 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        if (row.title == "Refused") {
            EXPECT_EQ(row.fetched, VX_NATIVE_ERROR);
            EXPECT_NE(row.error.find("unable to convert HTML to XHTML"), std::string::npos)
                << row.error;
            EXPECT_NE(row.error.find("refused"), std::string::npos) << row.error;
            EXPECT_EQ(row.body.find("<font"), std::string::npos);
        } else {
            EXPECT_EQ(row.fetched, 0) << row.error;
            EXPECT_NE(row.body.find(row.title == "First" ? "<p>before</p>" : "<p>after</p>"),
                      std::string::npos)
                << row.body;
            EXPECT_NE(row.body.find("xmlns=\"http://www.w3.org/1999/xhtml\""), std::string::npos);
        }
    }
}

} // namespace

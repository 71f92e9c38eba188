// Select statements over a real place whose rich-text column is read
// through the store's export and the rich-text object: each body arrives
// converted as the statement's rich-text type asks.

#include <map>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "TidyCleaner.h"
#include "VXCodes.h"

namespace {

// Builds one place on disk with four Minutes pages whose bodies are stored as HTML, as
// quoted-printable, as plain text, or not at all. Each case then runs its own select over the
// table, with the rich-text type set on the statement, and gathers title, indicator and text of
// every row. The checks look for fragments that must or must not occur, so they pin down the
// conversion without fixing the exact markup around it.
constexpr const char* kPlace = R"(place alpha
  version 7
form "Page"
form "Minutes"
  field Title h_Subject
  field Body h_RichText
folder Documents
page html
  form Minutes
  folder Documents
  field Title "Html"
  body html "<p>First <b>meeting</b> <IMG SRC=\"/p/$FILE/map.GIF\"></p>"
  attach map.GIF text "GIF89a"
page quoted
  form Minutes
  folder Documents
  field Title "Quoted"
  body qp "<p>Café = open</p>"
page plain
  form Minutes
  folder Documents
  field Title "Plain"
  body plain "Just words"
page empty
  form Minutes
  folder Documents
  field Title "Empty"
)";

// A copy of one row's body, needed because every fetch writes into the same host buffers.
struct Body {
    std::int32_t indicator = 0;
    std::string text;
};

class RichReadTest : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    // The first piece of every page's body, by title.
    std::map<std::string, Body> Bodies(int richTextType) {
        CVXAccessDefVz* statement = Select(m_minutes);
        // The type is set before Run, which prepares and executes the statement.
        statement->SetRichTextType(richTextType);
        // This reference survives the next Output call: the fixture's vector holds pointers, so
        // its growth moves no buffer.
        HostBuffer& title = Output(statement, m_minutes, "Title");
        HostBuffer& body = Output(statement, m_minutes, "Body");
        std::map<std::string, Body> bodies;
        EXPECT_EQ(Run(statement, [&] { bodies[title.Text()] = {body.indicator, body.Text()}; }), 0);
        return bodies;
    }

    CVXTableVz* m_minutes = nullptr;
};

TEST_F(RichReadTest, BodiesArriveAsTheStatementAsks) {
    struct Case {
        const char* name;
        int type;
        const char* title;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    };
    // The stored IMG tag points at the page's attachment map.GIF; the tag is expected to give way
    // to this marker.
    const std::string link = "[tvXAttachLink]map.GIF[\\tvXAttachLink]";
    const std::vector<Case> cases = {
        {"XHTML from a binary part",
         VX_RICHTEXT_XHTML,
         "Html",
         {"<b>meeting</b>", link, "<html"},
         {"<IMG", "Content-Type"}},
        {"XHTML from a quoted-printable part",
         VX_RICHTEXT_XHTML,
         "Quoted",
         {"Caf\xC3\xA9 = open"},
         {"=3D"}},
        {"XHTML from a text item", VX_RICHTEXT_XHTML, "Plain", {"Just words"}, {}},
        {"HTML as stored",
         VX_RICHTEXT_HTML,
         "Html",
         {"<p>First <b>meeting</b> " + link + "</p>"},
         {"<html"}},
        {"plain text", VX_RICHTEXT_TEXT, "Html", {"First meeting"}, {"<p>", "<b>"}},
        {"RTF", VX_RICHTEXT_RTF, "Html", {"{\\rtf", "meeting"}, {"<b>"}},
        {"RTF from a text item", VX_RICHTEXT_RTF, "Plain", {"{\\rtf", "Just words"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Body> bodies = Bodies(c.type);
        // Checked first because operator[] below would insert an empty Body for a missing title.
        ASSERT_EQ(bodies.count(c.title), 1u);
        const Body& body = bodies[c.title];
        EXPECT_GT(body.indicator, 0);
        for (const std::string& part : c.holds) {
            EXPECT_NE(body.text.find(part), std::string::npos) << part << "\n" << body.text;
        }
        for (const std::string& part : c.lacks) {
            EXPECT_EQ(body.text.find(part), std::string::npos) << part << "\n" << body.text;
        }
        // A page without a body gives NULL, whatever the type.
        ASSERT_EQ(bodies.count("Empty"), 1u);
        // Only the indicator is compared, since the text says nothing reliable about a NULL.
        EXPECT_EQ(bodies["Empty"].indicator, VX_NULL_DATA);
    }
}

// A body larger than a piece, read from a real place: its XHTML arrives
// whole in full pieces, the same as the cleaner makes of the body the HTML
// road serves, and the row after it has its own body only.
class RichPiecesTest : public SelectFixture {
protected:
    struct Served {
        std::string value;
        std::vector<std::size_t> pieces; // the empty last one left out
    };

    // Every page's body read whole, piece after piece, by title.
    std::map<std::string, Served> Bodies(CVXTableVz* table, int richTextType) {
        CVXAccessDefVz* statement = Select(table);
        statement->SetRichTextType(richTextType);
        HostBuffer& title = Output(statement, table, "Title");
        HostBuffer& body = Output(statement, table, "Body");
        CVXRecordSet* recordSet = OpenRows(statement);
        std::map<std::string, Served> bodies;
        if (recordSet == nullptr) {
            ADD_FAILURE() << static_cast<const char*>(statement->GetNativeErrorText());
            return bodies;
        }
        long fetched = 0;
        while ((fetched = recordSet->FetchNextRecord()) == 0) {
            Served& served = bodies[title.Text()];
            // The fetch brings the first piece, GetValue each further one.
            do {
                EXPECT_GE(body.indicator, 0);
                if (body.indicator <= 0) {
                    break;
                }
                served.pieces.push_back(static_cast<std::size_t>(body.indicator));
                served.value.append(body.bytes.data(), static_cast<std::size_t>(body.indicator));
            } while (recordSet->GetValue(1) == 0);
        }
        EXPECT_EQ(fetched, VX_NO_MORE_DATA);
        statement->CloseRecordSet();
        return bodies;
    }
};

TEST_F(RichPiecesTest, ALargeBodyArrivesWholeAsTheCleanerMakesIt) {
    std::string large = "<p>";
    for (int i = 0; large.size() < 150000; ++i) {
        large += "Line " + std::to_string(i) + " of the <b>minutes</b><br>";
    }
    Build("place alpha\n  version 7\nform \"Minutes\"\n  field Title h_Subject\n"
          "  field Body h_RichText\nfolder Documents\n"
          "page large\n  form Minutes\n  folder Documents\n  field Title \"Large\"\n"
          "  body html \"" +
          large +
          "\"\n"
          "page after\n  form Minutes\n  folder Documents\n  field Title \"After\"\n"
          "  body html \"<p>after</p>\"\n");
    Open("tessaly\\alpha\\main.qdb");
    CVXTableVz* minutes = Table("Documents.Minutes");
    ASSERT_NE(minutes, nullptr);
    std::map<std::string, Served> html = Bodies(minutes, VX_RICHTEXT_HTML);
    std::map<std::string, Served> xhtml = Bodies(minutes, VX_RICHTEXT_XHTML);
    ASSERT_EQ(html.size(), 2u);
    ASSERT_EQ(xhtml.size(), 2u);
    EXPECT_EQ(html["Large"].value, large);
    for (const char* title : {"Large", "After"}) {
        SCOPED_TRACE(title);
        std::string expected;
        CTidyCleaner cleaner;
        ASSERT_EQ(cleaner.CleanText(html[title].value, expected), 0);
        const Served& served = xhtml[title];
        EXPECT_EQ(served.value, expected);
        ASSERT_FALSE(served.pieces.empty());
        for (std::size_t i = 0; i + 1 < served.pieces.size(); ++i) {
            EXPECT_EQ(served.pieces[i], 65535u) << i;
        }
    }
    EXPECT_GE(xhtml["Large"].pieces.size(), 3u);
    EXPECT_EQ(xhtml["After"].pieces.size(), 1u);
    EXPECT_EQ(xhtml["After"].value.find("Line"), std::string::npos);
}

} // namespace

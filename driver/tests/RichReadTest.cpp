// Select statements over a real place whose rich-text column is read
// through the store's export and the rich-text object: each body arrives
// converted as the statement's rich-text type asks.

#include <map>
#include <string>
#include <vector>

#include "SelectFixture.h"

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

} // namespace

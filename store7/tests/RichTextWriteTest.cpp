// The rich-text body item and the form's rich-text write: the byte layout,
// the doc-link tag syntax and the rewriting of both tags into plain HTML.

#include <gtest/gtest.h>

#include <string>

#include "QzStatus.h"
#include "VzRichTextItem.h"
#include "WriteFixture.h"

namespace {

// Checks how rich text is stored: first the static helpers that lay out the item's bytes and split
// a link tag's content, then whole writes through UpdateRTF. The fixture adds pages with link keys
// and opens one of them as m_document; the write tests pass it HTML and then read the body back
// with StoredBody or compare a Dump. StoredBody reads the note by its id instead of asking
// m_document, so it sees what was really written. Expected links come from Anchor, fed with the
// ids AddPage returned in SetUp.
unsigned WordAt(const std::string& data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 8);
}

TEST(RichTextItemTest, LayoutCountsAndWholeBody) {
    struct Case {
        int bodyLength;
        unsigned count;
    };
    // The expected count is header plus body modulo 65536, because it sits in a 16-bit word: 101 +
    // 65435 gives exactly 0, and 101 + 70000 = 70101 gives 4565. The two largest cases show that
    // the count cannot be used to find the body's length.
    const Case cases[] = {
        {0, 101},
        {1000, 1101},
        {65435, 65536 % 65536}, // the count wraps, the data stays whole
        {70000, (101 + 70000) % 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyLength);
        const std::string body(static_cast<std::size_t>(c.bodyLength), 'b');
        const std::string data = CVzRichTextItem::BuildItemData(CString(body.data(), c.bodyLength));
        // 121 is the 20 bytes of leading words and zeros plus the 101 characters of header text,
        // so the body starts at offset 121 whatever its length.
        ASSERT_EQ(data.size(), static_cast<std::size_t>(121 + c.bodyLength));
        // The length 8 is passed along with this array because it holds zero bytes; a string built
        // from the bare pointer would end after the first byte.
        const unsigned char head[] = {2, 0, 2, 0, 0, 0, 2, 0};
        EXPECT_EQ(data.compare(0, 8, std::string(reinterpret_cast<const char*>(head), 8)), 0);
        EXPECT_EQ(WordAt(data, 8), c.count);
        EXPECT_EQ(WordAt(data, 10), 0u);
        EXPECT_EQ(WordAt(data, 12), 101u);
        EXPECT_EQ(data.compare(14, 6, std::string(6, '\0')), 0);
        EXPECT_EQ(data.compare(20, 101, CVzRichTextItem::HeaderText), 0);
        EXPECT_EQ(data.substr(121), body);
    }
    // The layout offsets above and the 121 in StoredBody depend on this length. The closing tag is
    // one character longer than the opening one because of its backslash.
    EXPECT_EQ(std::string(CVzRichTextItem::HeaderText).size(), 101u);
    EXPECT_EQ(std::string(CVzRichTextItem::DocLinkOpen).size(), 12u);
    EXPECT_EQ(std::string(CVzRichTextItem::DocLinkClose).size(), 13u);
}

// Blanks are trimmed from the ends of the whole content only, so those next to the separator stay
// in the key or the text. The search for "::" starts at the second character: in "::Minutes" it
// finds none, and the whole string becomes the key.
TEST(RichTextItemTest, DocLinkContentSplitsAtTheFirstSeparatorAfterOneCharacter) {
    struct Case {
        const char* content;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {" key1 :: Minutes ", "key1 ", " Minutes"},
        {"key1", "key1", ""},
        {"::Minutes", "::Minutes", ""},
        {"a::b::c", "a", "b::c"},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text, so a split that leaves one untouched, such as the text
        // when there is no separator, fails the comparison.
        CString key("stale");
        CString text("stale");
        CVzRichTextItem::SplitDocLinkContent(c.content, key, text);
        EXPECT_STREQ(key, c.key) << '"' << c.content << '"';
        EXPECT_STREQ(text, c.text) << '"' << c.content << '"';
    }
}

class RichTextWriteTest : public WriteFixture {
protected:
    // The base SetUp must run first, since MakeForm, AddPage and m_db rely on what it prepares.
    // The last step opens the k1 page through its id, and that page is the one the tests write to.
    void SetUp() override {
        WriteFixture::SetUp();
        m_form = MakeForm("Meeting Minutes");
        m_body.SetDisplayName("Body");
        m_body.SetInternalName("PageBody");
        m_body.SetFieldType("h_RichText");
        // Two pages of the form with link keys, one page of another form.
        m_target = AddPage(*m_form, "k1");
        m_other = AddPage(*m_form, "k\"2\\");
        auto page = MakeForm("Page");
        m_foreign = AddPage(*page, "k3");
        ASSERT_EQ(m_db.GetDocumentByUNID(m_target.c_str(), &m_document), 0u);
    }

    // Inserts a main page whose DocLinkUNID field holds the key and returns the new page's id as
    // text, which is what Anchor puts in the link. The insert is checked with EXPECT because the
    // fatal ASSERT macros can only be used in functions returning void.
    std::string AddPage(CVzForm& form, const char* key) {
        CObArray fields;
        Input(fields, "DocLinkUNID", "h_TextInput", key);
        QzDocument document = NewDocument();
        CString unid = DocumentsUnid();
        CString name("Documents");
        QzDocument parent;
        EXPECT_EQ(form.Insert(unid, name, fields, document, parent, VZ_PAGE_MAIN), 0);
        DeleteAll(fields);
        QzUniversalID id;
        document.GetUniversalID(&id);
        return id.GetText();
    }

    CString DocumentsUnid() { return m_documents->FolderUNID; }

    // The body as stored after the write, behind its part header.
    std::string StoredBody() {
        const QzNoteData note = Stored(m_document.GetNoteID());
        const QzNoteItem* item = note.GetItem("PageBody");
        // A missing item gives a readable marker, so the caller's comparison fails with a clear
        // message and no null pointer is followed.
        if (item == nullptr) {
            return "<absent>";
        }
        EXPECT_EQ(item->type, 25);
        EXPECT_EQ(item->flags, 3u);
        EXPECT_GE(item->value.size(), 121u);
        return item->value.substr(121);
    }

    std::string Anchor(const std::string& unid, const char* text) {
        return "<a href=\"http://alpha-srv:8080/tessaly/alpha/main.qdb/h_Index/" + unid +
               "/?OpenDocument\">" + text + "</a>";
    }

    std::unique_ptr<CVzForm> m_form;
    CVzField m_body;
    std::string m_target, m_other, m_foreign;
    QzDocument m_document;
};

TEST_F(RichTextWriteTest, TagsBecomePlainHtml) {
    const std::string open = "[tvXDocLink]";
    const std::string close = "[\\tvXDocLink]";
    struct Case {
        const char* name;
        std::string html;
        std::string stored;
    };
    // A tag pair that cannot be resolved stays in the text exactly as written, and the scan
    // carries on behind it: in "empty key" the first pair is kept and the second still becomes a
    // link. A link without text gets "Link". Keys are looked up among the pages of the writing
    // form, so k3, which belongs to "Page", is not found.
    const Case cases[] = {
        {"no tags", "<p>plain \x01 bytes</p>", "<p>plain \x01 bytes</p>"},
        {"link first", open + " k1:: Minutes " + close + " after",
         Anchor(m_target, " Minutes") + " after"},
        {"default text", "x" + open + "k1" + close, "x" + Anchor(m_target, "Link")},
        // The key keeps the blank before the separator, so it names no page.
        {"blank in key", open + "k1 :: M" + close, open + "k1 :: M" + close},
        {"unknown key", "a" + open + "nope::T" + close + "b", "a" + open + "nope::T" + close + "b"},
        {"empty key", open + "  " + close + open + "k1" + close,
         open + "  " + close + Anchor(m_target, "Link")},
        {"two links", open + "k1::A" + close + "-" + open + "k1::B" + close,
         Anchor(m_target, "A") + "-" + Anchor(m_target, "B")},
        {"quoted key", open + "k\"2\\::Q" + close, Anchor(m_other, "Q")},
        {"another form", open + "k3" + close, open + "k3" + close},
        {"no closing tag", "a" + open + "k1", "a" + open + "k1"},
        {"attach pair", "[tvXAttachLink]image.gif[\\tvXAttachLink]",
         "<font size=2><B>image.gif</B></font>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString html(c.html.data(), static_cast<int>(c.html.size()));
        CString unused;
        // All cases write to the same page, so each body must replace the one stored by the case
        // before.
        ASSERT_EQ(m_form->UpdateRTF(unused, unused, &m_body, html, m_document), 0)
            << static_cast<const char*>(m_form->GetErrorMessage());
        EXPECT_EQ(StoredBody(), c.stored);
        EXPECT_EQ(std::string(html), c.stored); // rewritten in place
    }
}

// The link text holds a tag of its own: the scan goes on after the anchor,
// so that tag is not expanded.
TEST_F(RichTextWriteTest, ScanResumesAfterTheInsertedAnchor) {
    // The first 14 characters are the opening tag (12) and "k1" (2). The full HTML thus has two
    // opening tags and one closing tag; the first opening tag pairs with that closing tag, and the
    // second ends up in the link text.
    const std::string inner = "[tvXDocLink]k1[\\tvXDocLink]";
    const std::string html = "[tvXDocLink]k1::" + inner.substr(0, 14) + "[\\tvXDocLink]";
    CString text(html.c_str());
    CString unused;
    ASSERT_EQ(m_form->UpdateRTF(unused, unused, &m_body, text, m_document), 0);
    EXPECT_EQ(StoredBody(), Anchor(m_target, "[tvXDocLink]k1"));
}

TEST_F(RichTextWriteTest, LargeBodyIsStoredWhole) {
    // With the header this is 70101 bytes, beyond what the item's 16-bit count can hold, so the
    // write must not cut the body to the count.
    const std::string big(70000, 'z');
    CString html(big.c_str());
    CString unused;
    ASSERT_EQ(m_form->UpdateRTF(unused, unused, &m_body, html, m_document), 0);
    EXPECT_EQ(StoredBody(), big);
}

TEST_F(RichTextWriteTest, FailuresLeaveThePageAsItWas) {
    CString unused;
    CString html("<p>first</p>");
    ASSERT_EQ(m_form->UpdateRTF(unused, unused, &m_body, html, m_document), 0);
    // Taken after a successful write, so the final comparison also shows that the first body
    // survived all three refused writes.
    const std::string before = Dump();

    // No folder to ask for the port: refused, nothing stored.
    CVzForm lone(m_db, "Meeting Minutes", m_form->GetInternalName(), "alpha");
    CString link("[tvXDocLink]k1[\\tvXDocLink]");
    EXPECT_EQ(lone.UpdateRTF(unused, unused, &m_body, link, m_document), -1);
    EXPECT_FALSE(lone.GetErrorMessage().IsEmpty());

    // An item name the client refuses.
    CVzField bad;
    bad.SetInternalName(std::string(300, 'n').c_str());
    CString second("<p>second</p>");
    EXPECT_EQ(m_form->UpdateRTF(unused, unused, &bad, second, m_document), -1);
    EXPECT_FALSE(m_form->GetErrorMessage().IsEmpty());
    // The switch is shared by the whole process, so a refused write that left it on would affect
    // later calls.
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);

    EXPECT_EQ(m_form->UpdateRTF(unused, unused, nullptr, second, m_document), -1);
    EXPECT_EQ(Dump(), before);
}

} // namespace

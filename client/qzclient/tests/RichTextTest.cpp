/*
 * Stores values of several item types under "Body", takes them through save, close and reopen, and
 * compares the plain text that QzRichText makes of them. Mime, Texts and Composite build the raw
 * type and bytes of an item, and a table of RichTextCase rows drives the one parameterized test.
 * The last test calls the HTML conversion directly and needs no database.
 */
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzItemCodec.h"
#include "QzPlainText.h"
#include "QzRichText.h"

namespace {

// The text ends with an empty line, which closes the MIME header block; the body follows directly
// after it.
const char* const kBinaryHtml =
    "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\nContent-Type: text/html; "
    "charset=ISO-8859-1\r\n\r\n";

// An item as raw type and bytes, so that a row can also hold a malformed value that no encoder
// would produce.
struct Part {
    WORD type;
    std::string value;
};

Part Mime(const std::string& header, const std::string& body) {
    return {QZ_TYPE_MIME_PART, QzPlainText::MakeMimePart(header, body)};
}

Part Texts(std::vector<std::string> texts) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeText(QzText(std::move(texts)), type, bytes);
    // The type is read after EncodeText has run, because the call supplies it together with the
    // bytes.
    return {type, bytes};
}

Part Composite(const std::vector<std::string>& paragraphs) {
    std::string bytes;
    QzItemCodec::EncodeComposite(paragraphs, bytes);
    return {QZ_TYPE_COMPOSITE, bytes};
}

// `text` is what the output string must hold after the call; for a failing status that is the
// "unchanged" put there beforehand.
struct RichTextCase {
    const char* what;
    std::vector<Part> items;
    QzStatus status;
    const char* text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RichTextCase.
// It prints the row's name instead of a dump of its bytes.
void PrintTo(const RichTextCase& c, std::ostream* os) {
    *os << c.what;
}

class RichTextTest : public ClientFixture, public ::testing::WithParamInterface<RichTextCase> {};

TEST_P(RichTextTest, PlainTextOfEveryKindOfItem) {
    const RichTextCase& c = GetParam();
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);
    // Every part becomes an item of the same name, so a row with two parts tests how several
    // "Body" items are read together.
    for (const Part& part : c.items) {
        ASSERT_EQ(document.CreateItem("Body", part.type, part.value.data(),
                                      static_cast<DWORD>(part.value.size()), 3, 0x10000),
                  0u);
    }
    // Saving has to come before the close, so that the reopened document supplies the stored
    // items.
    ASSERT_EQ(document.Save(0), 0u);
    ASSERT_EQ(document.Close(), 0u);
    ASSERT_EQ(document.Open(0), 0u);
    QzRichText rich;
    ASSERT_EQ(document.GetItemValue("Body", &rich), 0u);
    // Filled in advance to show that a failing GetPlainText leaves the caller's string alone.
    QzString text("unchanged");
    EXPECT_EQ(rich.GetPlainText(&text), c.status) << c.what;
    EXPECT_STREQ(text.GetText(), c.text) << c.what;
}

// In the quoted-printable row, =E9 becomes the single byte E9 and the "=" at the line end joins
// the lines, giving "au lait". The one multipart item holds just an HTML part, so its text comes
// from there. In the row with the header length past the end, the value is 12 + 2 + 6 = 20 bytes,
// far fewer than the length FF FF claims. The garbage row passes its length 6 explicitly because
// the bytes start with a NUL.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RichTextTest,
    ::testing::Values(
        RichTextCase{"text item", {Texts({"Plain body"})}, 0, "Plain body"},
        RichTextCase{"text list", {Texts({"one", "two"})}, 0, "one\ntwo"},
        RichTextCase{"binary html part as the system writes it",
                     {Mime(kBinaryHtml, "<P>Hello&nbsp;<B>world</B> &amp; more<BR>end</P>")},
                     0,
                     "Hello world & more\nend"},
        RichTextCase{"quoted-printable html",
                     {Mime("Content-Type: text/html\r\nContent-Transfer-Encoding: "
                           "quoted-printable\r\n\r\n",
                           "caf=E9 <i>au</i> =\r\nlait")},
                     0,
                     "caf\xE9 au lait"},
        RichTextCase{"base64 plain",
                     {Mime("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n",
                           "SGVsbG8gYmFzZTY0")},
                     0,
                     "Hello base64"},
        RichTextCase{"multipart as two items: plain preferred",
                     {Mime("Content-Type: text/plain\r\n\r\n", "plain part"),
                      Mime(kBinaryHtml, "<p>html part</p>")},
                     0,
                     "plain part"},
        RichTextCase{"one multipart item",
                     {Mime("Content-Type: multipart/alternative; boundary=XX\r\n\r\n",
                           "--XX\r\nContent-Type: text/html\r\n\r\n<b>bold</b>\r\n--XX--\r\n")},
                     0,
                     "bold"},
        RichTextCase{"composite rich text", {Composite({"first", "second"})}, 0, "first\nsecond"},
        RichTextCase{"number item",
                     {{QZ_TYPE_NUMBER, std::string(8, '\0')}},
                     QZ_ERR_WRONG_TYPE,
                     "unchanged"},
        RichTextCase{"part shorter than its header",
                     {{QZ_TYPE_MIME_PART, "short"}},
                     QZ_ERR_STORAGE,
                     "unchanged"},
        RichTextCase{
            "header length past the end",
            {{QZ_TYPE_MIME_PART, std::string(12, '\0') + "\xFF\xFF" + std::string(6, '\0')}},
            QZ_ERR_STORAGE,
            "unchanged"},
        RichTextCase{"garbage after a valid header",
                     {Mime("Content-Type: text/plain\r\n", std::string("\0\xFF\r\n--", 6))},
                     0,
                     ""}));

// Line breaks and paragraphs become newlines and other tags vanish. &#65; is decimal for A and
// &#x42; is hexadecimal for B, while an unknown entity and a lone ampersand stay as written. A tag
// that is never closed swallows the rest, so "text <unclosed" leaves "text " with its space.
TEST(PlainTextTest, HtmlTagsEntitiesAndBrokenMarkup) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"a<br>b<br/>c<p>d", "a\nb\nc\nd"},
        {"&lt;x&gt; &quot;q&quot; &#65;&#x42; &bogus; &", "<x> \"q\" AB &bogus; &"},
        {"<IMG SRC=\"x/$FILE/pic.GIF\">after", "after"},
        {"text <unclosed", "text "},
        {"<pre>keep</pre>", "keep"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QzPlainText::FromHtml(c.html), c.text) << c.html;
    }
}

} // namespace

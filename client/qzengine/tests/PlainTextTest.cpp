// Plain text of rich-text values: parts in other charsets come out in the
// native set (Windows-1252), and what that set lacks is never replaced.
#include <gtest/gtest.h>

#include <string>

#include "QzItemCodec.h"
#include "QzPlainText.h"

namespace {

// Wraps a header and a body as the value of one MIME part item. The header carries its own closing
// blank line, as every row below does.
QzNoteItem MimeItem(const std::string& header, const std::string& body) {
    QzNoteItem item;
    item.name = "Body";
    item.type = QZ_TYPE_MIME_PART;
    item.value = QzPlainText::MakeMimePart(header, body);
    return item;
}

TEST(PlainTextTest, PartsInOtherCharsetsAreReadNatively) {
    struct Case {
        const char* why;
        std::string header;
        std::string body;
        QzStatus status;
        // Expected text in Windows-1252, so the UTF-8 bytes E2 82 AC become the single byte 80. A
        // letter outside that set can stay in HTML as a reference, CE B1 as "&#945;", but plain
        // text has no such form and is refused.
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 plain text", "Content-Type: text/plain; charset=utf-8\r\n\r\n",
         "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC", 0, "Caf\xE9 cr\xE8me \x80"},
        {"UTF-8 HTML", "Content-Type: text/html; charset=UTF-8\r\n\r\n",
         "<p>na\xC3\xAFve</p><p>\xE2\x80\x93 ok</p>", 0, "na\xEFve\n\x96 ok"},
        {"quoted-printable Latin-1",
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n",
         "caf=E9", 0, "caf\xE9"},
        {"no charset: native bytes", "Content-Type: text/plain\r\n\r\n", "caf\xE9 \x80", 0,
         "caf\xE9 \x80"},
        {"HTML references to native characters", "Content-Type: text/html\r\n\r\n",
         "&#8364; &#x2013; &#233;", 0, "\x80 \x96 \xE9"},
        {"HTML: a foreign letter stays a reference",
         "Content-Type: text/html; charset=utf-8\r\n\r\n", "\xCE\xB1 &#946;", 0, "&#945; &#946;"},
        {"plain text with a foreign letter is refused",
         "Content-Type: text/plain; charset=utf-8\r\n\r\n", "\xCE\xB1 \xF0\x9F\x98\x80",
         QZ_ERR_NOT_NATIVE, ""},
    };
    for (const Case& c : cases) {
        const QzNoteItem item = MimeItem(c.header, c.body);
        // Starting with other text shows that a successful call replaces it and doesn't append.
        std::string text = "stale";
        // The call gets a pointer to the item, which must therefore outlive it.
        EXPECT_EQ(QzPlainText::FromItems({&item}, text), c.status) << c.why;
        // After a refusal only the status counts; the text is not compared.
        if (c.status == 0) {
            EXPECT_EQ(text, c.text) << c.why;
        }
    }
}

} // namespace

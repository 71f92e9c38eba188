// GetRTF over real places: each stored kind of body exported as HTML or plain
// text, MIME parts decoded in memory, image tags turned into attach links, the
// static-field fallback, damaged parts and the failures that must not pass
// for an exported body.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ComDispatch.h"
#include "DataSetFixture.h"
#include "MimeDecoder.h"
#include "QzItemCodec.h"
#include "QzNote.h"
#include "QzPlainText.h"
#include "QzStatus.h"
#include "RichTextReader.h"

namespace {

constexpr const char* kImages =
    "<p><IMG SRC=\"/p/$FILE/pic.GIF\"></p><IMG SRC=\"/p/$FILE/pic.GIF\">"
    "<img src=\"/p/$FILE/low.gif\"><IMG SRC=\"$FILE/a.JPG\">"
    "<IMG SRC=\"$FILE/b.jpg\"><IMG SRC=\"$FILE/c.png\">";
constexpr const char* kImageLinks =
    "<p>[tvXAttachLink]pic.GIF[\\tvXAttachLink]</p>[tvXAttachLink]pic.GIF[\\tvXAttachLink]"
    "<img src=\"/p/$FILE/low.gif\">[tvXAttachLink]a.JPG[\\tvXAttachLink]"
    "[tvXAttachLink]b.jpg[\\tvXAttachLink]<IMG SRC=\"$FILE/c.png\">";

// Pages of the tests, in a folder of their own; their bodies are written
// raw after the build where the place builder has no such kind.
constexpr const char* kExtra = R"(
form "Loop"
  field Body h_Static system PageBody
folder Bodies
page images
  form Page
  folder Bodies
  title "Images"
  body html "<p><IMG SRC=\"/p/$FILE/pic.GIF\"></p><IMG SRC=\"/p/$FILE/pic.GIF\"><img src=\"/p/$FILE/low.gif\"><IMG SRC=\"$FILE/a.JPG\"><IMG SRC=\"$FILE/b.jpg\"><IMG SRC=\"$FILE/c.png\">"
  attach pic.GIF text "GIF89a"
  attach a.JPG text "JFIF"
page doclink
  form Page
  folder Bodies
  title "Doc link"
  body html "<p>See [tvXDocLink] key1 :: Minutes [\\tvXDocLink].</p>"
page b64
  form Page
  folder Bodies
  title "Base64"
  body base64 "<p>Yes, agreed in the meeting.</p>"
page plain
  form Page
  folder Bodies
  title "Plain"
  body plain "Looks good. Can we move phase two a week earlier?"
page nobody
  form Page
  folder Bodies
  title "No body"
page raw
  form Page
  folder Bodies
  title "Raw"
page issue
  form Issue
  folder Bodies
  title "An issue"
page loop
  form Loop
  folder Bodies
  title "Loop"
)";

// One part as stored: the part header, then headers, empty line and body.
std::string Part(const std::string& headers, const std::string& body) {
    return QzPlainText::MakeMimePart(headers + "\r\n", body);
}

struct Exported {
    WORD result = 0xFFFF;
    int failed = -1;
    int isHtml = -1;
    std::string text;
    std::string error;
};

class RichTextReadTest : public DataSetFixture {
protected:
    void SetUp() override {
        DataSetFixture::SetUp();
        std::string text = DemoText();
        // Before the sub-room databases, so the pages land in main.qdb.
        const std::size_t at = text.find("\ndatabase team1.qdb");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, kExtra);
        BuildAndOpen(text);
    }

    // Replaces the items `name` of a page by MIME parts or other raw values.
    void WriteItems(const char* label, const char* name,
                    const std::vector<std::pair<WORD, std::string>>& items) {
        QzDatabase database = Form("Page")->PlaceDatabase;
        QzDocument page;
        ASSERT_EQ(database.GetDocumentByUNID(Unid(label).c_str(), &page), 0u);
        ASSERT_EQ(page.Open(0), 0u);
        page.DeleteItem(name);
        for (const auto& item : items) {
            ASSERT_EQ(page.CreateItem(name, item.first, item.second.data(),
                                      static_cast<DWORD>(item.second.size()), 3,
                                      QZ_ITEM_OPTION_APPEND),
                      0u);
        }
        ASSERT_EQ(page.Save(), 0u);
        page.Close();
    }

    // Makes page `label` the data set's current page through the fetch.
    void MakeCurrent(CVzDataSet* dataSet, const char* label) {
        ASSERT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        const unsigned wanted = m_builder.GetPageNoteId("main.qdb", label);
        FieldList fields;
        while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
            if (dataSet->GetCurrentDocument().GetNoteID() == wanted) {
                return;
            }
        }
        FAIL() << "page " << label << " not fetched";
    }

    // Exports item `item` of the current page as the driver does: raw note,
    // a file opened "wb+", then everything the file holds.
    Exported Export(CVzDataSet* dataSet, const char* item, WORD mode, bool withFile = true) {
        Exported out;
        void* note = nullptr;
        EXPECT_EQ(dataSet->OpenCurrentVzNote(note), 1) << Text(dataSet->GetErrorMessage());
        const std::string path = m_dir / "work.txt";
        std::FILE* file = withFile ? std::fopen(path.c_str(), "wb+") : nullptr;
        std::string name(item);
        out.result = dataSet->GetRTF(note, name.data(), static_cast<WORD>(name.size()), file,
                                     out.failed, mode, out.isHtml);
        dataSet->CloseCurrentVzNote(note);
        dataSet->CloseCurrentDocument();
        if (file != nullptr) {
            std::fflush(file);
            std::rewind(file);
            char buffer[4096];
            std::size_t count = 0;
            while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                out.text.append(buffer, count);
            }
            std::fclose(file);
        }
        out.error = Text(dataSet->GetErrorMessage());
        return out;
    }

    Exported ExportPage(const char* form, const char* folder, const char* label, const char* item,
                        WORD mode) {
        CVzDataSet* dataSet = DataSet(form, folder);
        MakeCurrent(dataSet, label);
        return Export(dataSet, item, mode);
    }
};

// Each stored kind of the demo place, as the driver asks for it.
TEST_F(RichTextReadTest, StoredKindsOfTheDemoPlace) {
    struct Case {
        const char* name;
        const char* form;
        const char* folder;
        const char* label;
        WORD mode;
        int isHtml;
        std::vector<std::string> holds; // parts of the text
        std::vector<std::string> lacks; // what must not be in it
    };
    const std::vector<Case> cases = {
        {"binary HTML part, mode 3",
         "Page",
         "Documents",
         "welcome",
         3,
         1,
         {"<h1>Welcome</h1>", "[tvXAttachLink]harbour.png[\\tvXAttachLink]"},
         {"Content-Type", "MIME-Version"}},
        {"binary HTML part, mode 0",
         "Page",
         "Documents",
         "welcome",
         0,
         1,
         {"<h1>Welcome</h1>"},
         {}},
        // Stored undecoded, the body would come out as "=3D" and "=C3=A9".
        {"quoted-printable HTML decoded",
         "Page",
         "Documents",
         "plan",
         1,
         1,
         {"<p>Phase one: survey the quay = done.</p>", "caf\xE9 design"},
         {"=3D", "=C3"}},
        {"base64 HTML decoded",
         "Page",
         "Bodies",
         "b64",
         3,
         1,
         {"<p>Yes, agreed in the meeting.</p>"},
         {"PHA+"}},
        {"text item in an HTML mode",
         "Page",
         "Bodies",
         "plain",
         3,
         1,
         {"Looks good. Can we move phase two a week earlier?"},
         {}},
        {"text item as plain text",
         "Page",
         "Bodies",
         "plain",
         2,
         0,
         {"Looks good. Can we move phase two a week earlier?"},
         {}},
        {"multipart gives the plain text",
         "Meeting Minutes",
         "Documents",
         "minutes1",
         3,
         0,
         {"We agreed on the scope."},
         {"--tvxpart", "<i>"}},
        {"composite rich text",
         "Meeting Minutes",
         "Documents",
         "minutes2",
         1,
         0,
         {"Survey half done.", "Design review next week."},
         {}},
        {"HTML-only page in mode 2",
         "Page",
         "Documents",
         "welcome",
         2,
         0,
         {"Welcome", "This place holds the plans"},
         {"<p>", "<h1>"}},
        {"doc links pass unchanged",
         "Page",
         "Bodies",
         "doclink",
         3,
         1,
         {"<p>See [tvXDocLink] key1 :: Minutes [\\tvXDocLink].</p>"},
         {}},
        {"images become attach links",
         "Page",
         "Bodies",
         "images",
         3,
         1,
         {kImageLinks},
         {"pic.GIF\">"}},
    };
    for (int throwAll : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (throwAll != 0 ? ", statuses thrown" : ""));
            CVzDataSet* dataSet = DataSet(c.form, c.folder);
            MakeCurrent(dataSet, c.label);
            QzSetThrowAllErrorsGlobal(throwAll);
            const Exported out = Export(dataSet, "PageBody", c.mode);
            QzSetThrowAllErrorsGlobal(0);
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(out.failed, 0) << out.error;
            EXPECT_EQ(out.isHtml, c.isHtml);
            for (const std::string& part : c.holds) {
                EXPECT_NE(out.text.find(part), std::string::npos) << part << "\n" << out.text;
            }
            for (const std::string& part : c.lacks) {
                EXPECT_EQ(out.text.find(part), std::string::npos) << part << "\n" << out.text;
            }
        }
    }
    // Parts are decoded in memory: no shared work file is left behind.
    EXPECT_FALSE(std::filesystem::exists("TempMimeFile.txt"));
}

// The bytes of a number item holding `values`.
std::pair<WORD, std::string> NumberItem(const QzNumbers& values) {
    std::pair<WORD, std::string> item;
    EXPECT_EQ(QzItemCodec::EncodeNumbers(values, item.first, item.second), 0u);
    return item;
}

// Parts written raw onto one page: how each is found, where the text starts
// and whether it is decoded.
TEST_F(RichTextReadTest, PartsAsStored) {
    using Items = std::vector<std::pair<WORD, std::string>>;
    const std::string html = "<html><body>x</body></html>";
    QzNumbers twoNumbers(12.5);
    twoNumbers.Append(-3);
    struct Case {
        const char* name;
        Items items;
        WORD mode;
        int failed;
        int isHtml;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"text item Hello in mode 3", {{QZ_TYPE_TEXT, "Hello"}}, 3, 0, 1, "Hello"},
        // A page holds a number where the column has rich text: its text.
        {"number item in mode 3", {NumberItem(QzNumbers(12.5))}, 3, 0, 0, "12.5"},
        {"numbers as plain text, one a line", {NumberItem(twoNumbers)}, 2, 0, 0, "12.5\n-3"},
        {"lower-case binary and html tag: from the tag, undecoded",
         {{QZ_TYPE_MIME_PART,
           Part("Content-Type: text/html\r\nContent-Transfer-Encoding: binary\r\n",
                "<!-- c=3D -->" + html)}},
         1,
         0,
         1,
         html},
        {"html tag without any header: from the tag",
         {{QZ_TYPE_MIME_PART, Part("X-Note: none\r\n", "lead " + html)}},
         3,
         0,
         1,
         html},
        {"text/html without a tag: the body after the empty line",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html\r\n", "<p>a=3Db</p>")}},
         3,
         0,
         1,
         "<p>a=3Db</p>"},
        {"text/html without a tag, binary: undecoded",
         {{QZ_TYPE_MIME_PART,
           Part("Content-Transfer-Encoding: BINARY\r\nContent-Type: text/html\r\n", "<p>=3D</p>")}},
         3,
         0,
         1,
         "<p>=3D</p>"},
        {"quoted-printable HTML with a tag: decoded from its header",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html; charset=ISO-8859-1\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n",
                                   "<html><body>caf=E9 =3D ok</body></html>")}},
         3,
         0,
         1,
         "<html><body>caf\xE9 = ok</body></html>"},
        {"image tags are rewritten before decoding",
         {{QZ_TYPE_MIME_PART,
           Part("Content-Transfer-Encoding: quoted-printable\r\nContent-Type: text/html\r\n",
                "<html><IMG SRC=3D\"$FILE/pic.GIF\"><IMG SRC=3D\"$FILE/pic.GIF\"></html>")}},
         3,
         0,
         1,
         "<html>[tvXAttachLink]pic.GIF[\\tvXAttachLink][tvXAttachLink]pic.GIF[\\tvXAttachLink]</"
         "html>"},
        {"plain-text part in mode 2: decoded",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/plain; charset=ISO-8859-1\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n",
                                   "Hello=20world")}},
         2,
         0,
         0,
         "Hello world"},
        {"plain-text part in an HTML mode",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/plain\r\n", "Only plain")}},
         3,
         0,
         0,
         "Only plain"},
        {"the HTML part after a plain one",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/plain\r\n", "Plain first")},
          {QZ_TYPE_MIME_PART, Part("Content-Type: text/html\r\n", "<p>Then HTML</p>")}},
         3,
         0,
         1,
         "<p>Then HTML</p>"},
        {"a damaged part is skipped for the next",
         {{QZ_TYPE_MIME_PART, std::string(10, 'x')},
          {QZ_TYPE_MIME_PART, Part("Content-Type: text/html\r\n", "<p>Sound</p>")}},
         3,
         0,
         1,
         "<p>Sound</p>"},
        {"only a damaged part: nothing exported",
         {{QZ_TYPE_MIME_PART, std::string(10, 'x')}},
         3,
         1,
         0,
         ""},
        {"mode 5 writes nothing and succeeds",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html\r\n", "<p>x</p>")}},
         5,
         0,
         0,
         ""},
        // The usual header order, Content-Type first: its charset counts.
        {"UTF-8 HTML, Content-Type before the encoding: converted",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n",
                                   "<html>Caf=C3=A9 na=C3=AFve =E2=82=AC</html>")}},
         3,
         0,
         1,
         "<html>Caf\xE9 na\xEFve \x80</html>"},
        {"8bit UTF-8 HTML without a tag: converted, foreign letters as references",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html; charset=\"UTF-8\"\r\n"
                                   "Content-Transfer-Encoding: 8bit\r\n",
                                   "<p>Caf\xC3\xA9 \xCE\xB1</p>")}},
         3,
         0,
         1,
         "<p>Caf\xE9 &#945;</p>"},
        {"UTF-8 plain text in mode 2: converted",
         {{QZ_TYPE_MIME_PART, Part("Content-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n",
                                   "Caf=C3=A9 cr=C3=A8me")}},
         2,
         0,
         0,
         "Caf\xE9 cr\xE8me"},
        {"a part the decoder refuses is not exported",
         {{QZ_TYPE_MIME_PART, Part("Content-Transfer-Encoding: 8bit\r\n"
                                   "Content-Type: text/html; charset=x-no-such-set\r\n",
                                   html)}},
         3,
         1,
         0,
         ""},
    };
    for (int throwAll : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (throwAll != 0 ? ", statuses thrown" : ""));
            WriteItems("raw", "PageBody", c.items);
            CVzDataSet* dataSet = DataSet("Page", "Bodies");
            MakeCurrent(dataSet, "raw");
            QzSetThrowAllErrorsGlobal(throwAll);
            const Exported out = Export(dataSet, "PageBody", c.mode);
            QzSetThrowAllErrorsGlobal(0);
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(out.failed, c.failed) << out.error;
            EXPECT_EQ(out.isHtml, c.isHtml);
            EXPECT_EQ(out.text, c.text);
            if (c.failed != 0) {
                EXPECT_FALSE(out.error.empty());
            }
        }
    }
}

TEST_F(RichTextReadTest, DecoderFailuresAreReported) {
    WriteItems("raw", "PageBody",
               {{QZ_TYPE_MIME_PART, Part("Content-Transfer-Encoding: 8bit\r\n"
                                         "Content-Type: text/html; charset=x-no-such-set\r\n",
                                         "<html>x</html>")}});
    Exported out = ExportPage("Page", "Bodies", "raw", "PageBody", 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.error, "Fatal : Unable to get Interop handles.");

    WriteItems("raw", "PageBody",
               {{QZ_TYPE_MIME_PART, Part("Content-Type: text/plain\r\n", "Decode me")}});
    ComUnregisterComponent(kMimeDecoderProgId);
    out = ExportPage("Page", "Bodies", "raw", "PageBody", 2);
    ComRegisterComponent(kMimeDecoderProgId, [] { return std::make_unique<CMimeDecoder>(); });
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.text, "");
    EXPECT_NE(out.error.find("MIMEDecoder.MIMEDecoder"), std::string::npos) << out.error;
}

TEST_F(RichTextReadTest, PagesWithoutTheItem) {
    // A rich-text field the page lacks: nothing exported.
    Exported out = ExportPage("Page", "Bodies", "nobody", "PageBody", 3);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.text, "");

    // A static field: the body of its field-definition document, and the
    // page stays current.
    CVzForm* issue = Form("Issue");
    ASSERT_EQ(issue->BuildFieldCollection(), 1);
    CVzField* notice = nullptr;
    ASSERT_EQ(issue->GetFieldByInternalName("c_Notice", notice), 1);
    CVzDataSet* dataSet = DataSet("Issue", "Bodies");
    for (int throwAll : {0, 1}) {
        SCOPED_TRACE(throwAll);
        MakeCurrent(dataSet, "issue");
        QzSetThrowAllErrorsGlobal(throwAll);
        out = Export(dataSet, "c_Notice", 3);
        QzSetThrowAllErrorsGlobal(0);
        EXPECT_EQ(out.failed, 0) << out.error;
        EXPECT_EQ(out.isHtml, 1);
        EXPECT_EQ(out.text, "<p>Please describe one issue per page.</p>");
        EXPECT_EQ(dataSet->GetCurrentDocument().GetNoteID(),
                  m_builder.GetPageNoteId("main.qdb", "issue"));
    }

    // A static field named as the body it falls back to, whose definition
    // has no body: one fallback, no endless descent.
    CVzForm* loop = Form("Loop");
    ASSERT_EQ(loop->BuildFieldCollection(), 1);
    out = ExportPage("Loop", "Bodies", "loop", "PageBody", 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.text, "");

    // Without its field-definition document the static field has nothing.
    QzDatabase database = issue->PlaceDatabase;
    QzDocumentArray found;
    QzSearchOptions options;
    ASSERT_EQ(database.Search(QzFormula("h_Type=\"h_Field\" & h_SystemName=\"c_Notice\""), options,
                              &found),
              0u);
    ASSERT_EQ(found.GetCount(), 1u);
    QzDocument definition = found.Get(0);
    ASSERT_EQ(definition.Open(0), 0u);
    ASSERT_EQ(definition.CreateItem("h_ContainerUNID", QzText(std::vector<std::string>{"gone"}), 8,
                                    QZ_ITEM_OPTION_REPLACE),
              0u);
    ASSERT_EQ(definition.Save(), 0u);
    definition.Close();
    MakeCurrent(dataSet, "issue");
    out = Export(dataSet, "c_Notice", 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.text, "");
}

// A row's body is the version of the page the fetch read, whatever another
// writer saved after it: one row, one version; the next query reads the new.
TEST_F(RichTextReadTest, RowsBodyIsTheVersionTheFetchRead) {
    CVzDataSet* dataSet = DataSet("Page", "Bodies");
    MakeCurrent(dataSet, "doclink");
    WriteItems("doclink", "PageBody",
               {{QZ_TYPE_MIME_PART, Part("Content-Type: text/html\r\n", "<p>rewritten</p>")}});
    Exported out = Export(dataSet, "PageBody", 3);
    EXPECT_EQ(out.failed, 0) << out.error;
    EXPECT_EQ(out.text, "<p>See [tvXDocLink] key1 :: Minutes [\\tvXDocLink].</p>");

    MakeCurrent(dataSet, "doclink");
    out = Export(dataSet, "PageBody", 3);
    EXPECT_EQ(out.failed, 0) << out.error;
    EXPECT_EQ(out.text, "<p>rewritten</p>");
}

TEST_F(RichTextReadTest, RefusedCalls) {
    CVzDataSet* dataSet = DataSet("Page", "Documents");
    MakeCurrent(dataSet, "welcome");
    // A name of 1,024 bytes is refused, not copied.
    Exported out = Export(dataSet, std::string(1024, 'n').c_str(), 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_FALSE(out.error.empty());
    // Without a file nothing can be written: not exported.
    MakeCurrent(dataSet, "welcome");
    out = Export(dataSet, "PageBody", 3, false);
    EXPECT_EQ(out.failed, 1);
    EXPECT_FALSE(out.error.empty());
}

// The rewrite on its own: the cases that differ only in the tag text.
TEST(ReplaceIMGtagWithtvXAttachlink, Tags) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {kImages, kImageLinks},
        {"<IMG SRC=\"$FILE/x.GIF\"><IMG SRC=\"$FILE/y.JPG\">",
         "[tvXAttachLink]x.GIF[\\tvXAttachLink][tvXAttachLink]y.JPG[\\tvXAttachLink]"},
        {"<IMG SRC=\"$FILE/x.GIF\"", "<IMG SRC=\"$FILE/x.GIF\""},
        {"<IMG SRC=\"a.GIF\">", "<IMG SRC=\"a.GIF\">"},
        {"<IMG $FILE>", "<IMG $FILE>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        CString text(c.in);
        CRichTextReader::ReplaceIMGtagWithtvXAttachlink(text);
        EXPECT_EQ(Text(text), c.out) << c.in;
    }
}

TEST(GetMIMEContentType, MediaTypeOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"CONTENT-TYPE: TEXT/HTML; CHARSET=X\r\n", "TEXT/HTML"},
        {"CONTENT-TYPE: TEXT/PLAIN\r\n", "TEXT/PLAIN"},
        {"CONTENT-TYPE: TEXT/PLAIN", "TEXT/PLAIN"},
        {"CONTENT-TYPE:TEXT/HTML\r\n", ""},
        {"NOTHING", ""},
    };
    for (const Case& c : cases) {
        CString type;
        CRichTextReader::GetMIMEContentType(c.in, type);
        EXPECT_EQ(Text(type), c.out) << c.in;
    }
}

} // namespace

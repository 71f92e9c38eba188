// Rich-text read through the data set: text items, HTML and plain-text MIME
// parts (decoded or as stored), image tags turned into attach links, the
// export modes and the static-field fallback to the definition's body.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DataSetWriteFixture.h"
#include "VzRichTextItem.h"

namespace {

// "Notice" has a body in its definition and "Other" has none, which are the two sides of the
// fallback test. "Page" needs no fields, because its body item is written straight into the
// document.
const char* const kPlace = R"(place alpha
  version 7
form "Page"
form "Issue"
  field Notice h_Static static "<p>One issue per page.</p>"
  field Other h_Static
folder Documents
)";

// Puts 20 zero bytes where the part header stands, so the MIME text begins at byte 20. The length
// is given explicitly because a C string would end at the first zero.
std::string Part(const std::string& text) {
    return std::string(20, '\0') + text;
}

class RichTextReadTest : public DataSetWriteFixture {
protected:
    RichTextReadTest()
        : DataSetWriteFixture(kPlace) {}

    // A page of `form` titled `title` whose item `name` holds `value` of `type`.
    void AddPage(const char* form, const char* title, const char* name, WORD type,
                 const std::string& value) {
        // Writes the page directly into the database. Form, folder and type must be set because
        // the query selects by them; without one of them Read would not find the page. A null item
        // name leaves the page without a body item.
        QzDatabase database = OpenRaw();
        QzDocument page;
        ASSERT_EQ(database.CreateDocument(&page), 0u);
        page.CreateItem("h_Name", QzText(title), 8, QZ_ITEM_OPTION_REPLACE);
        page.CreateItem("h_Form", QzText(std::string(Form(form)->GetInternalName()).c_str()), 8,
                        QZ_ITEM_OPTION_REPLACE);
        page.CreateItem("h_FolderUNID",
                        QzText(std::string(Folder("Documents")->FolderUNID).c_str()), 8,
                        QZ_ITEM_OPTION_REPLACE);
        page.CreateItem("h_Type", QzText("0"), 8, QZ_ITEM_OPTION_REPLACE);
        if (name != nullptr) {
            // The size is passed along with the pointer, so the zero bytes of a part header are
            // stored as well.
            ASSERT_EQ(page.CreateItem(name, type, value.data(), static_cast<DWORD>(value.size()), 0,
                                      QZ_ITEM_OPTION_APPEND),
                      0u);
        }
        ASSERT_EQ(page.Save(0), 0u);
        database.Close();
    }

    // The flags start at -1, a value no test expects, so a result of 0 or 1 shows that the export
    // has set them.
    struct Export {
        std::string text;
        int failed = -1;
        int isHtml = -1;
        std::string error;
    };

    // Exports item `name` of the page titled `title` in `mode`.
    Export Read(const char* form, const char* title, const char* name, WORD mode) {
        // Fetches until the heading equals the title, then exports that row through a temporary
        // file. The first match ends the search, so titles must differ within a form.
        CVzDataSet* dataSet = DataSet(form, "Documents");
        EXPECT_EQ(dataSet->Query(0, ""), 1) << Text(dataSet->GetErrorMessage());
        FieldList fields;
        CVzField* heading = fields.Add("h_Name", "h_Subject");
        Export out;
        while (dataSet->FetchNextItem(0, fields.Array()) == 1) {
            if (std::string(heading->TextValue.GetText()) != title) {
                continue;
            }
            // Opens the document of the row fetched last, so it has to come before the next fetch.
            // It is closed again once the export has been written.
            void* note = nullptr;
            EXPECT_EQ(dataSet->OpenCurrentVzNote(note), 1);
            std::FILE* file = std::tmpfile();
            // A copy that may be written to, as GetRTF is given a plain char pointer together with
            // a length.
            std::string item(name);
            dataSet->GetRTF(note, item.data(), static_cast<WORD>(item.size()), file, out.failed,
                            mode, out.isHtml);
            dataSet->CloseCurrentVzNote(note);
            // Returns to the start of the file. C also requires such a repositioning between
            // writing and reading on the same stream.
            std::rewind(file);
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                out.text.append(buffer, got);
            }
            std::fclose(file);
            out.error = Text(dataSet->GetErrorMessage());
            return out;
        }
        // Reached when no row has the title. The caller then gets the -1 values, so its own checks
        // fail too.
        ADD_FAILURE() << "no page " << title;
        return out;
    }
};

TEST_F(RichTextReadTest, PartsAndModes) {
    struct Case {
        const char* label;
        WORD type;
        std::string value;
        WORD mode;
        std::string text;
        int isHtml;
        int failed;
    };
    const std::string binary =
        "Content-Type: text/html\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    // In mode 3 quoted-printable is decoded: a=3Db becomes a=b. In mode 1 the body without an html
    // tag stays as stored. The encoding name matches in mixed case and with a trailing blank. Of
    // the image tags, those in capitals with GIF or JPG become attach links holding only the file
    // name, repeats included; the lower-case tag and the png stay. Mode 5 writes nothing and still
    // does not count as failed.
    const Case cases[] = {
        {"text item", 0x500, "Hello", 3, "Hello", 1, 0},
        {"binary lower case", 25,
         Part(
             "Content-Type: text/html\r\nContent-Transfer-Encoding: bInArY \r\n\r\n<html>x</html>"),
         0, "<html>x</html>", 1, 0},
        {"html without tag", 25,
         Part(
             "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=3Db"),
         1, "a=3Db", 1, 0},
        {"quoted-printable html", 25,
         Part("Content-Type: text/html; charset=ISO-8859-1\r\nContent-Transfer-Encoding: "
              "quoted-printable\r\n\r\n<html>a=3Db</html>"),
         3, "<html>a=b</html>", 1, 0},
        {"image tags", 25,
         Part(binary + "<HTML><IMG SRC=\"/p/$FILE/pic.GIF\"><IMG SRC=\"/p/$FILE/pic.GIF\">"
                       "<img src=\"/p/$FILE/a.gif\"><IMG SRC=\"$FILE/b.JPG\"></HTML>"),
         3,
         "<HTML>[tvXAttachLink]pic.GIF[\\tvXAttachLink][tvXAttachLink]pic.GIF[\\tvXAttachLink]"
         "<img src=\"/p/$FILE/a.gif\">[tvXAttachLink]b.JPG[\\tvXAttachLink]</HTML>",
         1, 0},
        {"other extension stays", 25, Part(binary + "<HTML><IMG SRC=\"$FILE/c.png\"></HTML>"), 3,
         "<HTML><IMG SRC=\"$FILE/c.png\"></HTML>", 1, 0},
        {"plain part", 25,
         Part("Content-Type: text/plain\r\nContent-Transfer-Encoding: "
              "quoted-printable\r\n\r\nx=3Dy"),
         3, "x=y", 0, 0},
        {"mode five", 25, Part(binary + "<html>x</html>"), 5, "", 0, 0},
        // Too short for a part header: skipped by the part walks; the class
        // library's text of it is empty.
        {"short value", 25, std::string(10, 'x'), 3, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The pages of earlier cases stay in the database, so the label serves as title and has to
        // be unique.
        AddPage("Page", c.label, "PageBody", c.type, c.value);
        const Export out = Read("Page", c.label, "PageBody", c.mode);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.isHtml, c.isHtml);
        EXPECT_EQ(out.failed, c.failed) << out.error;
    }
}

// A part the decoder refuses: the export fails with the decoder's text
// instead of passing off an empty or plain body as the page's.
TEST_F(RichTextReadTest, UndecodablePartFailsTheExport) {
    // The inner html text is not taken as a substitute: a multipart part as a whole ends the
    // export.
    AddPage("Page", "multipart", "PageBody", 25,
            Part("Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\n"
                 "<html>y</html>\r\n--x--\r\n"));
    const Export out = Read("Page", "multipart", "PageBody", 3);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.error, "Fatal : Unable to get Interop handles.");
}

TEST_F(RichTextReadTest, PlainModeOnAnHtmlPageUsesTheClassLibrary) {
    // Built by the rich-text class itself instead of Part, so the class can read the item back and
    // turn it into plain text.
    const std::string item =
        CVzRichTextItem::BuildItemData("<html><body><p>Quay walls</p></body></html>");
    AddPage("Page", "html only", "PageBody", 25, item);
    const Export out = Read("Page", "html only", "PageBody", 2);
    EXPECT_EQ(out.failed, 0) << out.error;
    EXPECT_EQ(out.isHtml, 0);
    // Checks for the words and for the absence of a tag, not for the exact text, so line breaks
    // around the paragraph do not matter.
    EXPECT_NE(out.text.find("Quay walls"), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("<p>"), std::string::npos) << out.text;
}

TEST_F(RichTextReadTest, StaticFieldFallsBackToItsDefinition) {
    CVzForm* form = Form("Issue");
    // The fields can be looked up only after the collection is built. Their internal names are
    // needed because the export goes by item name.
    ASSERT_EQ(form->BuildFieldCollection(), 1);
    CVzField* notice = nullptr;
    ASSERT_EQ(form->GetField("Notice", notice), 1);
    CVzField* other = nullptr;
    ASSERT_EQ(form->GetField("Other", other), 1);
    // Written without any body item, so whatever the export delivers for "Notice" must come from
    // the form's definition.
    AddPage("Issue", "issue", nullptr, 0, "");

    const Export found = Read("Issue", "issue", notice->GetInternalName(), 3);
    EXPECT_EQ(found.failed, 0) << found.error;
    EXPECT_NE(found.text.find("One issue per page."), std::string::npos) << found.text;

    // A definition without a body: nothing to export, and no endless fallback.
    const Export none = Read("Issue", "issue", other->GetInternalName(), 3);
    EXPECT_EQ(none.failed, 1);
    // A name that is neither an item of the page nor a field of the form fails as well, and leaves
    // an error text.
    const Export absent = Read("Issue", "issue", "c_NoSuchField", 3);
    EXPECT_EQ(absent.failed, 1);
    EXPECT_FALSE(absent.error.empty());
}

} // namespace

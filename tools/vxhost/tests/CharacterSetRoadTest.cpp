// Texts in every language through the host's edge: UTF-8 outside, the
// place's native Windows-1252 inside. Each road writes the awkward texts and
// reads them back through the host and through the client that holds the
// place; what Windows-1252 cannot hold is refused with the column named and
// nothing written. File names go the same way: UTF-8 on disk, native inside.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AwkwardValues.h"
#include "CharacterSet.h"
#include "PlaceHostFixture.h"
#include "QzAttachment.h"
#include "QzDatabase.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"
#include "QzStandinAdmin.h"

namespace {

using json = nlohmann::json;

// Well-formed UTF-8: no stray or cut sequence, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text) {
    // Each pass checks one whole sequence and then steps over it, so a continuation byte met at
    // the top of the loop is a stray one. An empty text passes, which is why tests that need
    // output check for rows as well.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 0x06, so two
        // bytes; 0xE2 >> 4 is 0x0E, so three; 0xF0 >> 3 is 0x1E, so four. A continuation byte such
        // as 0xA9 matches none of these and gets 0.
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x06 ? 2
                                   : (byte >> 4) == 0x0E ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        // The length is checked against the end here, so the loop below can read text[i + k]
        // without a bounds check of its own.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // The mask strips the length marker: 0x7F >> 2 is 0x1F, so 0xC3 leaves 3. The next byte
        // 0xA9 adds its low six bits, 0x29, and (3 << 6) | 0x29 is 0xE9, the letter é.
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, this is the smallest code that needs that many bytes. The
        // pair C0 80 decodes to 0, which is below 0x80, and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// A failed conversion is reported with EXPECT, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller goes on with whatever `native` holds.
std::string Native(const std::string& utf8) {
    std::string native;
    EXPECT_EQ(ConvertUtf8ToCp1252(utf8, native), TRUE) << utf8;
    return native;
}

// This asks the converter itself instead of keeping a list, so the tests split the awkward texts
// by the converter's own answer. Unlike Native, a text that does not convert is an ordinary result
// here and not a test failure.
bool HasNativeForm(const std::string& utf8) {
    std::string native;
    return ConvertUtf8ToCp1252(utf8, native) == TRUE;
}

// The awkward texts an argument or a description line can carry: any but
// one holding a NUL (the job file test refuses that one).
std::vector<std::string> AwkwardTexts() {
    // The order of the result matters: AwkwardPlace and DescribedTextsComeBackExactly both number
    // the pages by position in this list.
    std::vector<std::string> texts;
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues("text")) {
        if (value.value.find('\0') == std::string::npos) {
            texts.push_back(value.value);
        }
    }
    return texts;
}

// `value` as a quoted value of a place description.
std::string Described(const std::string& value) {
    // Quotes, backslashes, line breaks and tabs become two-character escapes, so a value with a
    // newline stays on one description line. Other bytes are copied singly, which leaves
    // multi-byte UTF-8 sequences whole.
    std::string out = "\"";
    for (const char c : value) {
        // The branches are wrapped in std::string so that they share one type; the last one builds
        // a one-character string from the byte.
        out += c == '"'    ? std::string("\\\"")
               : c == '\\' ? std::string("\\\\")
               : c == '\n' ? std::string("\\n")
               : c == '\r' ? std::string("\\r")
               : c == '\t' ? std::string("\\t")
                           : std::string(1, c);
    }
    return out + "\"";
}

// The rows of JSON lines output.
std::vector<json> Rows(const std::string& output) {
    // Lines that do not start with a brace are skipped, so messages mixed into the output do not
    // reach the parser. A line that does start with one must be valid JSON, since json::parse
    // throws otherwise.
    std::vector<json> rows;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline still counts: its end becomes the output size, and the
        // step to end + 1 then finishes the loop.
        end = end == std::string::npos ? output.size() : end;
        const std::string line = output.substr(start, end - start);
        if (!line.empty() && line.front() == '{') {
            rows.push_back(json::parse(line));
        }
        start = end + 1;
    }
    return rows;
}

constexpr const char* kPlace = "R\xC3\xA9unions"; // UTF-8, as the command line names it
// The same name with é as the single byte E9 instead of C3 A9. The client calls take this form,
// the host's arguments take the UTF-8 one. A hex escape runs on over following hex digits, so it
// matters that the next letter, u, is not one.
constexpr const char* kNativePlace = "R\xE9unions";
constexpr const char* kServer = "gamma-srv";
constexpr const char* kMinutes = "Documents.Minutes";

// "Réunions": one page per awkward text in Documents (title, field and
// body), a folder per awkward name, and a sub-room "Équipe" on its own
// database file "équipe.qdb". Texts Windows-1252 cannot hold go into the
// HTML bodies only, under a title of their own.
std::string AwkwardPlace() {
    // Builds the description in order: place and form, folders, sub-room, pages, and last the
    // sub-room's database. The form has to declare Title and Body because the pages and the host's
    // --column arguments use those names.
    std::string text = std::string("place ") + Described(kPlace) +
                       "\n  version 7\nform Minutes\n  field Title h_Subject\n"
                       "  field Body h_RichText\n  field \"Show Attachments\" h_Attachments\n"
                       "folder Documents\n";
    int label = 0;
    // The awkward name goes into the folder line, while its label is a plain n0, n1 and so on.
    for (const tvxtest::AwkwardValue& name : tvxtest::AwkwardValues("name")) {
        text += "folder " + Described(name.value) + "\n  label n" + std::to_string(label++) + "\n";
    }
    text += "room \"\xC3\x89quipe\"\n  file \"\xC3\xA9quipe.qdb\"\n";
    int page = 0;
    for (const std::string& value : AwkwardTexts()) {
        // A text without a native form gets a title from its position, for example "outside 3" for
        // page t3. DescribedTextsComeBackExactly works out the same titles to find the pages
        // again, so both places have to change together.
        const std::string title = HasNativeForm(value) ? value : "outside " + std::to_string(page);
        // The counter moves on here, after the title was made from it, so the page key and an
        // "outside" title carry the same number.
        text += "page t" + std::to_string(page++) +
                "\n  form Minutes\n  folder Documents\n  title " + Described(title) +
                "\n  field Title " + Described(title) + "\n  body html " +
                Described("<p>" + value + "</p>") + "\n";
    }
    text += "database \"\xC3\xA9quipe.qdb\"\n  title \"\xC3\x89quipe\"\n";
    return text;
}

// The host over "Réunions", and the client reading the same place.
class CharacterSetRoadTest : public PlaceHostFixture {
protected:
    CharacterSetRoadTest()
        : PlaceHostFixture(kPlace, kServer, 20, "Ann Lee", AwkwardPlace()) {}

    // The host works on the place under the data directory, and registering that directory under
    // the same server name lets Place() open the same files from within the test process. The base
    // set-up comes first, and a failure to register ends the test before its body runs.
    void SetUp() override {
        PlaceHostFixture::SetUp();
        ASSERT_EQ(QzStandinAdmin::RegisterServer(kServer, (m_dir / "data").c_str(), kServer), 0u);
    }
    // The registration points into m_dir, so it is dropped before the base class tears down.
    void TearDown() override {
        QzStandinAdmin::ClearServers();
        PlaceHostFixture::TearDown();
    }

    // The place as the client holds it.
    QzDatabase Place() {
        // The path uses the native place name, whereas JobInsert gives the host the UTF-8 one for
        // the same database. Errors are reported with EXPECT since the function has to return a
        // database in each case.
        QzDatabase database;
        EXPECT_EQ(QzStandinAdmin::OpenDatabase(
                      kServer, (std::string("tessaly\\") + kNativePlace + "\\main.qdb").c_str(),
                      &database),
                  0u);
        return database;
    }
    // The page of `key`, opened; its item texts are native.
    QzDocument Page(QzDatabase& database, const std::string& key) {
        // The page is opened before it is returned, so callers can go straight to Item and Stored.
        // `key` is the UNID the host printed.
        QzDocument page;
        EXPECT_EQ(database.GetDocumentByUNID(key.c_str(), &page), 0u) << key;
        EXPECT_EQ(page.Open(0), 0u) << key;
        return page;
    }
    // Gives the first text of the item. The marker "<absent>" keeps a missing item apart from one
    // holding an empty text; returning "" for both would let a lost empty title pass.
    static std::string Item(QzDocument& page, const char* item) {
        QzText text;
        return page.GetItemValue(item, &text) == 0 && text.GetCount() > 0 ? text.GetText(0)
                                                                          : "<absent>";
    }
    // The stored bytes of an item (a rich-text body's MIME part).
    static std::string Stored(QzDatabase& database, QzDocument& page, const char* item) {
        // Reads the note itself rather than the opened page's item value, so the test sees the
        // bytes as stored. A missing item gives an empty string, in which a search for expected
        // text fails.
        QzNoteData note;
        EXPECT_EQ(QzStandinAdmin::ReadNote(database, page.GetNoteID(), note), 0u);
        const QzNoteItem* found = note.GetItem(item);
        return found != nullptr ? found->value : std::string();
    }

    // Counts the pages as the host lists them, one row each. Tests take the count before a refused
    // write and compare it afterwards to show that no page was added.
    std::size_t MinutesCount() {
        return Rows(Host(std::string("select ") + kMinutes + " --column UNID").output).size();
    }

    // Runs one insert step as the job file job.json.
    HostRunResult JobInsert(const json& values) {
        // The job carries its own connection, so the command line below names just the file.
        // Values pass through the JSON writer, which escapes quotes and line breaks; dump() throws
        // on a string that is not UTF-8, so callers must hand in UTF-8.
        const json job = {
            {"connection",
             {{"server", kServer},
              {"db", std::string("tessaly\\") + kPlace + "\\main.qdb"},
              {"user", "Ann Lee"},
              {"passwordEnv", "TVX_DEMO_PASSWORD"}}},
            {"catalog", "cat.json"},
            {"steps", {{{"operation", "insert"}, {"table", kMinutes}, {"values", values}}}}};
        m_dir.WriteFile("cat.json", "{\"Actions\": []}\n");
        m_dir.WriteFile("job.json", job.dump(2) + "\n");
        return RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost job " +
                          Quote(m_dir / "job.json"));
    }
};

// What the description put in comes back as it was through the host, and
// natively through the client.
TEST_F(CharacterSetRoadTest, DescribedTextsComeBackExactly) {
    // One select fetches all pages, and the loop below looks each one up by title, which spares a
    // host process per text.
    const HostRunResult run = Host(std::string("select ") + kMinutes +
                                   " --column UNID --column Title --column Body "
                                   "--rich-text html");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Checked before parsing, so a stray native byte is reported as such and does not surface as a
    // JSON exception.
    ASSERT_TRUE(IsUtf8(run.output));
    std::map<std::string, std::string> bodies; // by title
    std::map<std::string, std::string> keys;
    for (const json& row : Rows(run.output)) {
        bodies[row["Title"].get<std::string>()] = row["Body"].get<std::string>();
        keys[row["Title"].get<std::string>()] = row["UNID"].get<std::string>();
    }
    QzDatabase place = Place();
    int page = 0;
    for (const std::string& value : AwkwardTexts()) {
        SCOPED_TRACE(value);
        // Must follow the same rule as AwkwardPlace, with the counter moved on for each text
        // whether or not it has a native form.
        const std::string title = HasNativeForm(value) ? value : "outside " + std::to_string(page);
        ++page;
        ASSERT_EQ(bodies.count(title), 1u);
        std::string html;
        // The expected body keeps native letters as single bytes and writes others as numeric
        // references, so <p>α</p> becomes <p>&#945;</p>. The stored part must contain exactly
        // this, and the host must return it converted to UTF-8 with the references left in place.
        ASSERT_EQ(ConvertUtf8ToCp1252Html("<p>" + value + "</p>", html), TRUE);
        EXPECT_EQ(bodies[title], Cp1252ToUtf8Whole(html));
        QzDocument stored = Page(place, keys[title]);
        EXPECT_EQ(Item(stored, "h_Name"), Native(title));
        EXPECT_NE(Stored(place, stored, "PageBody").find(html), std::string::npos);
    }
    // Two pages with the same title would have merged into one map entry, and a page with an
    // unexpected title would have added one, so equal sizes rule out both.
    EXPECT_EQ(bodies.size(), AwkwardTexts().size());
}

// --set values and searches: each text comes back as given, or is refused
// with its column named and nothing written.
TEST_F(CharacterSetRoadTest, SetValuesRoundTripOrAreRefusedNamingTheColumn) {
    // Opened once, before the inserts, so the Page calls below also rely on this handle seeing
    // pages that the host adds later.
    QzDatabase place = Place();
    for (const std::string& value : AwkwardTexts()) {
        SCOPED_TRACE(value);
        // Taken anew for each text, because the accepted inserts of earlier rounds have raised the
        // number.
        const std::size_t before = MinutesCount();
        const HostRunResult run =
            Host(std::string("insert ") + kMinutes + " --set " + Quote("Title=" + value));
        if (!HasNativeForm(value)) {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find("The value [" + value +
                                      "] of column [Title] cannot be written in Windows-1252"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(MinutesCount(), before);
            // An update has to refuse the value in the same way as the insert. The search text
            // itself has a native form, so the message must come from the --set value.
            const HostRunResult update =
                Host(std::string("update ") + kMinutes + " --set " + Quote("Title=" + value) +
                     " --search 'Title=Caf\xC3\xA9 cr\xC3\xA8me'");
            EXPECT_EQ(update.exitCode, 1) << update.output;
            EXPECT_NE(update.output.find("of column [Title] cannot be written"), std::string::npos)
                << update.output;
            continue;
        }
        // The rest of the round needs the new page's key, so a failed insert ends the test here.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string key = InsertedKey(run.output);
        // Read back by UNID and not by title, so a title changed on the way is still found and
        // shows up as a difference below.
        const std::vector<json> back =
            Rows(Host(std::string("select ") + kMinutes + " --column Title --search UNID=" + key)
                     .output);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]["Title"], value);
        QzDocument stored = Page(place, key);
        EXPECT_EQ(Item(stored, "h_Name"), Native(value));
        // The empty text is written and read back like the others but left out of the search
        // check.
        if (!value.empty()) {
            // A search by the text finds the page, as the description's one too.
            const std::vector<json> found =
                Rows(Host(std::string("select ") + kMinutes + " --column UNID --search " +
                          Quote("Title=" + value))
                         .output);
            std::set<std::string> found_keys;
            for (const json& row : found) {
                found_keys.insert(row["UNID"].get<std::string>());
            }
            EXPECT_EQ(found_keys.count(key), 1u);
            // One hit is the page from the description with this title, the other the page just
            // inserted. The count of 2 relies on the awkward texts being distinct and on the
            // search telling them apart.
            EXPECT_EQ(found.size(), 2u);
        }
    }
}

// Job file values: as --set values, but a text Windows-1252 cannot hold
// refuses the whole file with its line and column before the place opens.
TEST_F(CharacterSetRoadTest, JobFileValuesRoundTripOrRefuseTheFile) {
    // Each gtest test has its own fixture object, so the place here starts from the description
    // again, without the pages inserted by the --set test.
    QzDatabase place = Place();
    for (const std::string& value : AwkwardTexts()) {
        SCOPED_TRACE(value);
        const std::size_t before = MinutesCount();
        const HostRunResult run = JobInsert({{"Title", value}});
        if (!HasNativeForm(value)) {
            // The exit code is 2 here, where the same text given with --set ends with 1.
            EXPECT_EQ(run.exitCode, 2) << run.output;
            // The check stops after "line ", so the position in the generated file may shift
            // without breaking the test.
            EXPECT_NE(run.output.find("the job file " + (m_dir / "job.json") + ", line "),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("the value of column \"Title\" in \"values\" holds "
                                      "characters that Windows-1252 cannot hold: " +
                                      value),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(MinutesCount(), before);
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string key = InsertedKey(run.output);
        // A UNID has 32 characters. Checking this first keeps an output without a key from
        // reaching the page lookup and the search.
        ASSERT_EQ(key.size(), 32u) << run.output;
        QzDocument stored = Page(place, key);
        EXPECT_EQ(Item(stored, "h_Name"), Native(value));
        const std::vector<json> back =
            Rows(Host(std::string("select ") + kMinutes + " --column Title --search UNID=" + key)
                     .output);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]["Title"], value);
    }
    // A column name is a text as well.
    const HostRunResult column = JobInsert({{"\xCE\xB1", "x"}});
    EXPECT_EQ(column.exitCode, 2) << column.output;
    EXPECT_NE(column.output.find("a column name of \"values\" holds characters that "
                                 "Windows-1252 cannot hold: \xCE\xB1"),
              std::string::npos)
        << column.output;
}

// Every other input that is plain text refuses what Windows-1252 cannot
// hold, naming it, before anything is read or written.
TEST_F(CharacterSetRoadTest, EveryPlainTextInputRefusesWhatWindows1252CannotHold) {
    // Two Greek letters with a space between them, so the cases also depend on the argument
    // arriving whole through Quote.
    const std::string greek = "\xCE\xB1 \xCE\xB2";
    const std::string minutes = std::string(" ") + kMinutes;
    // The password travels by environment variable: the child process inherits it, and the command
    // line carries just the variable's name.
    setenv("TVX_GREEK_PASSWORD", greek.c_str(), 1);
    // The user is part of each case because one of them puts the Greek text in the user name; the
    // rest sign in as the fixture's user so that their own argument is what gets refused.
    const struct {
        const char* name;
        std::string arguments;
        std::string user;
        std::string message;
    } cases[] = {
        {"search value", "select" + minutes + " --column Title --search " + Quote("Title=" + greek),
         "Ann Lee",
         "The value [" + greek + "] of column [Title] cannot be written in Windows-1252"},
        {"delete's search value", "delete" + minutes + " --search " + Quote("Title=" + greek),
         "Ann Lee", "The value [" + greek + "] of column [Title] cannot be written"},
        {"parameter", "delete" + minutes + " --where 'Title = ?' --param " + Quote(greek),
         "Ann Lee", "The parameter [" + greek + "] cannot be written in Windows-1252"},
        {"filter",
         "select" + minutes + " --column Title --filter " + Quote("Title = \"" + greek + "\""),
         "Ann Lee", "The filter [Title = \"" + greek + "\"] cannot be written in Windows-1252"},
        {"formula",
         "native-script" + minutes + " --formula " + Quote("\"" + greek + "\"") +
             " --search Title=x",
         "Ann Lee", "The formula [\"" + greek + "\"] cannot be written in Windows-1252"},
        {"column name", "select" + minutes + " --column " + Quote(greek), "Ann Lee",
         "The column name [" + greek + "] cannot be written in Windows-1252"},
        {"table name", "select " + Quote(greek + ".Minutes") + " --column Title", "Ann Lee",
         "The table name [" + greek + ".Minutes] cannot be written in Windows-1252"},
        {"new column", "create-table Documents.Neu --column " + Quote(greek + ":text"), "Ann Lee",
         "The column name [" + greek + "] cannot be written in Windows-1252"},
        {"user name", "tables", greek, "The user name [" + greek + "] cannot be written"},
        {"password", "--password-env TVX_GREEK_PASSWORD tables", "Ann Lee",
         "The password holds characters that Windows-1252 cannot hold"},
    };
    // The table listing is kept next to the page count because the create-table case would add a
    // table, which a count of Minutes pages does not show.
    const std::string tablesBefore = Host("tables").output;
    const std::size_t before = MinutesCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRunResult run = HostAs(c.user, c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The other messages echo the refused text, so this check applies to the password case
        // alone, picked out by its argument.
        if (c.arguments.find("--password-env") != std::string::npos) {
            EXPECT_EQ(run.output.find(greek), std::string::npos) << "a password is never shown";
        }
    }
    // The environment belongs to the whole test process, so the variable would otherwise still be
    // set for later tests. The loop uses EXPECT throughout, so a failed case does not skip this
    // line.
    unsetenv("TVX_GREEK_PASSWORD");
    EXPECT_EQ(MinutesCount(), before);
    EXPECT_EQ(Host("tables").output, tablesBefore);
}

// Body files are UTF-8 HTML: the native letters are stored natively, the
// rest as numeric character references, and every rich-text type gives
// them back.
TEST_F(CharacterSetRoadTest, BodyFilesAreUtf8HtmlInEveryRichTextType) {
    // Besides accented letters this holds characters that Windows-1252 keeps between 0x80 and
    // 0x9F: the dash is 0x96, the curly quotes 0x93 and 0x94, the euro sign 0x80, Œ 0x8C and Ÿ
    // 0x9F. A Latin-1 conversion has no place for them.
    const std::string latin = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 \xE2\x80\x9Cok\xE2\x80\x9D "
                              "\xE2\x82\xAC \xC5\x92 \xC5\xB8 \xC3\x89T\xC3\x89";
    // A Greek letter, three Japanese characters and an emoji, taking two, three and four UTF-8
    // bytes each. The emoji lies above U+FFFF, so a conversion limited to 16 bits would fail on
    // it.
    const std::string other = "\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80";
    m_dir.WriteFile("body.html", "<p>" + latin + " " + other + "</p>");
    const HostRunResult run =
        Host(std::string("insert ") + kMinutes +
             " --set Title=Bodied --body-column Body --body-file " + Quote(m_dir / "body.html"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string key = InsertedKey(run.output);
    // The code points of `other` in decimal: CE B1 decodes to 0x3B1, which is 945, and the emoji
    // U+1F600 is 128512.
    const std::string references = "&#945; &#26085;&#26412;&#35486; &#128512;";
    const struct {
        const char* type;
        std::vector<std::string> parts;
    } types[] = {
        {"html", {"<p>" + latin + " " + references + "</p>"}},
        {"xhtml", {"<p>" + latin + " " + other + "</p>"}},
        {"rtf",
         {"Caf\\\\'e9 cr\\\\'e8me \\\\'96 \\\\'93ok\\\\'94 \\\\'80 \\\\'8c \\\\'9f \\\\'c9T\\\\'c9",
          "\\\\u945"}},
        {"text", {latin + " " + references}},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        const HostRunResult back =
            Host(std::string("select ") + kMinutes + " --column Body --search UNID=" + key +
                 " --rich-text " + t.type);
        ASSERT_EQ(back.exitCode, 0) << back.output;
        EXPECT_TRUE(IsUtf8(back.output));
        // The parts are looked for in the raw output and not in a parsed value, so they must be
        // written as JSON prints them.
        for (const std::string& part : t.parts) {
            EXPECT_NE(back.output.find(part), std::string::npos) << part << "\n" << back.output;
        }
    }
    QzDatabase place = Place();
    QzDocument stored = Page(place, key);
    // Shows the stored form directly: native bytes for the first half and references for the
    // second, whatever the output types make of them.
    EXPECT_NE(Stored(place, stored, "PageBody").find(Native(latin) + " " + references),
              std::string::npos);

    // An update's body takes the same road.
    m_dir.WriteFile("new.html", "<p>\xC3\x84rger \xCE\xB1</p>");
    // The update must succeed before the read below means anything. The new body again mixes a
    // native letter with one that needs a reference.
    ASSERT_EQ(Host(std::string("update ") + kMinutes + " --set Title=Rebodied --search UNID=" +
                   key + " --body-column Body --body-file " + Quote(m_dir / "new.html"))
                  .exitCode,
              0);
    EXPECT_NE(Host(std::string("select ") + kMinutes + " --column Body --search UNID=" + key +
                   " --rich-text html")
                  .output.find("<p>\xC3\x84rger &#945;</p>"),
              std::string::npos);

    // A file that is not UTF-8 is refused, and nothing is written.
    m_dir.WriteFile("latin1.html", "<p>caf\xE9</p>");
    const std::size_t before = MinutesCount();
    const HostRunResult refused =
        Host(std::string("insert ") + kMinutes +
             " --set Title=Refused --body-column Body --body-file " + Quote(m_dir / "latin1.html"));
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("latin1.html] is not UTF-8 text"), std::string::npos)
        << refused.output;
    EXPECT_EQ(MinutesCount(), before);
}

// A file named "Réunions €.txt" is attached under its native name and
// detached into "sortie é" under its UTF-8 name; a name Windows-1252 cannot
// hold is refused before anything is written.
TEST_F(CharacterSetRoadTest, AttachedAndDetachedFilesKeepTheirNames) {
    m_dir.MakeDirs("in");
    m_dir.WriteFile("in/R\xC3\xA9unions \xE2\x82\xAC.txt", "the minutes");
    const HostRunResult run =
        Host(std::string("insert ") + kMinutes + " --set Title=Filed --attach " +
             Quote(m_dir / "in/R\xC3\xA9unions \xE2\x82\xAC.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string key = InsertedKey(run.output);
    QzDatabase place = Place();
    QzDocument stored = Page(place, key);
    QzAttachment attachment;
    // In the native name é is the byte E9 and the euro sign 0x80, so the attachment is looked up
    // by the same name as the file on disk, spelled in the other character set.
    EXPECT_EQ(stored.GetAttachment("R\xE9unions \x80.txt", &attachment), 0u);

    // The test does not create this directory; the detach has to, under its UTF-8 name.
    const std::string out = m_dir / "sortie \xC3\xA9";
    const HostRunResult detached =
        Host(std::string("select ") + kMinutes + " --column Title --search UNID=" + key +
             " --detach " + Quote(out));
    ASSERT_EQ(detached.exitCode, 0) << detached.output;
    const std::vector<json> rows = Rows(detached.output);
    ASSERT_EQ(rows.size(), 1u);
    // The row reports the full path of the written file. The file is then opened under that same
    // UTF-8 name, so the report and the disk have to agree.
    EXPECT_EQ(rows[0]["detached"], out + "/R\xC3\xA9unions \xE2\x82\xAC.txt");
    std::ifstream file(out + "/R\xC3\xA9unions \xE2\x82\xAC.txt", std::ios::binary);
    // The empty braces make the end iterator, so this reads the whole file. If the file could not
    // be opened the text is empty and the comparison fails.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the minutes");

    const std::size_t before = MinutesCount();
    m_dir.WriteFile("in/\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");
    const HostRunResult refused =
        Host(std::string("insert ") + kMinutes + " --set Title=Unnamed --attach " +
             Quote(m_dir / "in/\xE6\x97\xA5\xE6\x9C\xAC.txt"));
    // A refused --attach file ends with 2, whereas the refused --detach directory further down
    // ends with 1.
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("\xE6\x97\xA5\xE6\x9C\xAC.txt] has a name that Windows-1252 "
                                  "cannot hold"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(MinutesCount(), before);
    const HostRunResult nowhere =
        Host(std::string("select ") + kMinutes + " --column Title --search UNID=" + key +
             " --detach " + Quote(m_dir / "sortie \xCE\xB1"));
    EXPECT_EQ(nowhere.exitCode, 1) << nowhere.output;
    EXPECT_NE(nowhere.output.find("The detach directory [" + (m_dir / "sortie \xCE\xB1") +
                                  "] cannot be written in Windows-1252"),
              std::string::npos)
        << nowhere.output;
    // The refusal has to come before the directory is made, or an empty one would be left behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "sortie \xCE\xB1"));
}

// The place, listed lower-cased, and its sub-room are found by their UTF-8
// names and printed so; the path of the sub-room's file opens.
TEST_F(CharacterSetRoadTest, SubRoomOfAPlaceWithAnAccentedNameIsFoundAndOpened) {
    // The command is put together here because find-subroom names its place with --place, and the
    // later tables call opens the sub-room's own database instead of main.qdb.
    const std::string host = std::string(TVX_BINARY) + "/tools/vxhost/vxhost --server " + kServer;
    const HostRunResult found = RunCommand(host + " find-subroom --place 'r\xC3\xA9unions' --file "
                                                  "'\xC3\xA9quipe.qdb'");
    EXPECT_EQ(found.exitCode, 0) << found.output;
    // The whole output is compared: the place appears in its listed lower-case form, while the
    // sub-room keeps the capital É of its title.
    EXPECT_EQ(found.output, "r\xC3\xA9unions\\\xC3\x89quipe\n");
    const HostRunResult tables =
        RunCommand(host + " --db 'tessaly\\r\xC3\xA9unions\\\xC3\xA9quipe.qdb' tables");
    EXPECT_EQ(tables.exitCode, 0) << tables.output;
    EXPECT_NE(tables.output.find("\"table\":"), std::string::npos) << tables.output;

    const HostRunResult greek =
        RunCommand(host + " find-subroom --place '\xCE\xB1' --file main.qdb");
    EXPECT_EQ(greek.exitCode, 1) << greek.output;
    EXPECT_NE(greek.output.find("the place name [\xCE\xB1] cannot be written in Windows-1252"),
              std::string::npos)
        << greek.output;
}

// A user whose name and password are not ASCII signs in with them as the
// command line gives them: both cross into the native set once, on the
// description's road and on the host's.
class SignInCharacterSetTest : public PlaceHostFixture {
protected:
    // The fixture signs in with the short name "Zoë Faure", while the description lists the user
    // under the full form with CN and O. The space after \xAB is needed in the literal, because
    // the F that follows would otherwise be read as another hex digit.
    SignInCharacterSetTest()
        : PlaceHostFixture("signin", "delta-srv", 20, "Zo\xC3\xAB Faure",
                           "place signin\n  version 7\nacl -Default-\n  level reader\n"
                           "user \"CN=Zo\xC3\xAB Faure/O=Harbour\"\n"
                           "  password \"cr\xC3\xA8me \xE2\x82\xAC\"\n") {}
};

TEST_F(SignInCharacterSetTest, AccentedUserAndPasswordSignIn) {
    // The same UTF-8 bytes as in the description, with one letter that is also in Latin-1 and the
    // euro sign, which is not.
    setenv("TVX_ACCENTED_PASSWORD", "cr\xC3\xA8me \xE2\x82\xAC", 1);
    const HostRunResult signedIn = Host("--password-env TVX_ACCENTED_PASSWORD tables");
    EXPECT_EQ(signedIn.exitCode, 0) << signedIn.output;
    EXPECT_NE(signedIn.output.find("\"table\":"), std::string::npos) << signedIn.output;
    // Just the accent differs from the real password. If the letter were flattened to a plain e on
    // both roads, this sign-in would succeed.
    setenv("TVX_ACCENTED_PASSWORD", "creme \xE2\x82\xAC", 1);
    const HostRunResult refused = Host("--password-env TVX_ACCENTED_PASSWORD tables");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("The server did not accept the user name and password"),
              std::string::npos)
        << refused.output;
    unsetenv("TVX_ACCENTED_PASSWORD");
}

// A wiki page's version files are UTF-8 HTML, as the body is.
class VersionFileCharacterSetTest : public PlaceHostFixture {
protected:
    VersionFileCharacterSetTest()
        : PlaceHostFixture("demo8", "river-srv", 21, "Dana Fox") {}
    // The test registers the server itself, partway through. Clearing it here also covers a run
    // that an ASSERT ended early.
    void TearDown() override {
        QzStandinAdmin::ClearServers();
        PlaceHostFixture::TearDown();
    }
};

TEST_F(VersionFileCharacterSetTest, VersionsAreStoredNativelyWithReferences) {
    m_dir.WriteFile("v1.html", "<p>Caf\xC3\xA9 \xE2\x82\xAC \xCE\xB1</p>");
    const HostRunResult run =
        Host("insert 'Projects.Wiki Page' --set c_EditComments=accents --version-file " +
             Quote(m_dir / "v1.html"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string page = InsertedKey(run.output);
    // Registered after the insert, as the client is needed just to look at what the host stored.
    ASSERT_EQ(QzStandinAdmin::RegisterServer("river-srv", (m_dir / "data").c_str(), "river-srv"),
              0u);
    QzDatabase place;
    ASSERT_EQ(QzStandinAdmin::OpenDatabase("river-srv", "tessaly\\demo8\\main.qdb", &place), 0u);
    QzSearchOptions options;
    QzDocumentArray versions;
    // The version is a document of its own that points at the page through c_OriginalUNID. One
    // version file was given, so exactly one document with c_IsCurrentRevision "0" is expected.
    ASSERT_EQ(place.Search(QzFormula(("c_OriginalUNID = \"" + page +
                                      "\" & c_IsCurrentRevision = "
                                      "\"0\"")
                                         .c_str()),
                           options, &versions),
              0u);
    ASSERT_EQ(versions.GetCount(), 1u);
    QzNoteData note;
    ASSERT_EQ(QzStandinAdmin::ReadNote(place, versions.Get(0).GetNoteID(), note), 0u);
    const QzNoteItem* body = note.GetItem("PageBody");
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(body, nullptr);
    // é is stored as E9 and the euro sign as 0x80, while alpha, which has no native byte, becomes
    // &#945;.
    EXPECT_NE(body->value.find("<p>Caf\xE9 \x80 &#945;</p>"), std::string::npos);

    m_dir.WriteFile("latin1.html", "<p>caf\xE9</p>");
    const HostRunResult refused =
        Host("insert 'Projects.Wiki Page' --set c_EditComments=refused --version-file " +
             Quote(m_dir / "latin1.html"));
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("latin1.html] is not UTF-8 text"), std::string::npos)
        << refused.output;
}

// Every column of every table of a place, selected through a job of one
// step per table (a process per table would take minutes): the output is
// UTF-8 in each rich-text type.
struct OutputPlace {
    const char* place;
    const char* server;
    int backEnd;
    const char* user;
    // Selects AwkwardPlace() as the description and also the test's name, see the name function at
    // the end.
    bool awkward; // the place built from the awkward values
};

// gtest finds this by argument lookup and uses it to print the parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const OutputPlace& c, std::ostream* out) {
    *out << c.place;
}

// PlaceHostFixture already brings in ::testing::Test, so the parameter support is added with
// WithParamInterface; TestWithParam would bring in a second Test base.
class HostOutputTest : public PlaceHostFixture, public ::testing::WithParamInterface<OutputPlace> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam() can be used here.
    // For the places that are not awkward the description is passed as an empty text.
    HostOutputTest()
        : PlaceHostFixture(GetParam().place, GetParam().server, GetParam().backEnd, GetParam().user,
                           GetParam().awkward ? AwkwardPlace() : "") {}
};

TEST_P(HostOutputTest, EveryColumnOfEveryTableComesOutAsUtf8) {
    const HostRunResult tables = Host("tables");
    ASSERT_EQ(tables.exitCode, 0) << tables.output;
    ASSERT_TRUE(IsUtf8(tables.output));
    // Tables of one form have one set of columns: asked once per form.
    std::map<std::string, std::vector<std::string>> columnsOfForm;
    json steps = json::array();
    for (const json& row : Rows(tables.output)) {
        const std::string table = row["table"].get<std::string>();
        // The form is what follows the last dot, so "Documents.Minutes" gives "Minutes". A name
        // without a dot would be used whole, since npos + 1 wraps to 0.
        const std::string form = table.substr(table.rfind('.') + 1);
        if (columnsOfForm.count(form) == 0) {
            const HostRunResult columns = Host("columns " + Quote(table));
            ASSERT_EQ(columns.exitCode, 0) << columns.output;
            ASSERT_TRUE(IsUtf8(columns.output));
            // Taking the reference creates the map entry at once, so a form whose columns are all
            // left out is still not asked for again.
            std::vector<std::string>& names = columnsOfForm[form];
            for (const json& column : Rows(columns.output)) {
                // Attachments come by detaching, not as values.
                if (column["typeName"] != "h_Attachments") {
                    names.push_back(column["column"].get<std::string>());
                }
            }
        }
        // Each table gets its own step, even where several share a form and thus the same column
        // list.
        steps.push_back({{"operation", "select"},
                         {"actions", "update"},
                         {"table", table},
                         {"columns", columnsOfForm[form]}});
    }
    ASSERT_FALSE(steps.empty());
    m_dir.WriteFile("cat.json", "{\"Actions\": []}\n");
    for (const char* type : {"xhtml", "html", "rtf"}) {
        SCOPED_TRACE(type);
        // The steps are built once and just have this member overwritten for each type, so the
        // three runs select the same tables and columns.
        for (json& step : steps) {
            step["richText"] = type;
        }
        const json job = {{"connection",
                           {{"backend", GetParam().backEnd},
                            {"server", GetParam().server},
                            {"db", std::string("tessaly\\") + GetParam().place + "\\main.qdb"},
                            {"user", GetParam().user},
                            {"passwordEnv", "TVX_DEMO_PASSWORD"}}},
                          {"catalog", "cat.json"},
                          {"steps", steps}};
        m_dir.WriteFile("job.json", job.dump() + "\n");
        const HostRunResult run = RunCommand(std::string(TVX_BINARY) + "/tools/vxhost/vxhost job " +
                                             Quote(m_dir / "job.json"));
        // The output holds a whole place, so a failure message shows just its first 2000
        // characters.
        EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 2000);
        EXPECT_TRUE(IsUtf8(run.output));
        // IsUtf8 accepts an empty text, so without this check a run that printed nothing would
        // pass.
        EXPECT_FALSE(Rows(run.output).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Places, HostOutputTest,
                         ::testing::Values(OutputPlace{"demo7", "alpha-srv", 20, "Ann Lee", false},
                                           OutputPlace{"demo8", "river-srv", 21, "Dana Fox", false},
                                           OutputPlace{kPlace, kServer, 20, "Ann Lee", true}),
                         [](const ::testing::TestParamInfo<OutputPlace>& info) {
                             // gtest allows ASCII letters, digits and underscores in test names,
                             // which the accented kPlace would break, so that place is named
                             // "Awkward".
                             return std::string(info.param.awkward ? "Awkward" : info.param.place);
                         });

} // namespace

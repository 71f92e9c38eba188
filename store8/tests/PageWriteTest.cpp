// Version-8 page writes: the dynamic sub-folder path from "FOLDERPATH" and the
// folder levels, default readers and authors, blog dates, "c_" dates and
// times, response titles, blog-comment items and the built-in kinds'
// defaults on insert; the merge of readers and authors, comment items and
// response titles on update. Every value is read back from the saved note
// through a database handle of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AwkwardValues.h"
#include "FormatBlogDate.h"
#include "QzDocumentArray.h"
#include "QzFormula.h"
#include "QzItem.h"
#include "QzSearchOptions.h"
#include "QzStatus.h"
#include "VantryCorvaleForm.h"
#include "VantryCorvalePage.h"
#include "VantryFixture.h"
#include "VzField.h"

namespace {

// Tests lean on these details: top has a title but no readers or authors, guarded has both lists,
// and reply answers top and has no title. "Plans" is the source of each "Re:Plans" expected below.
const char* const kWritePlace = R"(place w8
  version 8
form Page
folder Projects
  label projects
page top
  form Page
  folder projects
  title "Plans"
page guarded
  form Page
  folder projects
  title "Guarded"
  readers Dave Carol
  authors Ann
page reply
  form Page
  parent top
)";

// The order counts, because the lists are compared as joined text. An insert adds these three
// after the readers it was given.
const std::vector<std::string> kReaderDefaults = {"LocalDomainServers",
                                                  "TessalyAdministratorsSUGroup", "[h_Managers]"};

// Texts joined by "|", so that a list compares in one expectation.
std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The bar goes before each text but the first. An empty list and a list with one empty
        // text therefore both give "", and a comparison with "" cannot tell them apart.
        out += (i == 0 ? "" : "|") + texts[i];
    }
    return out;
}

// A test queues input columns with Input or Text, then runs Insert or Update, which pass the whole
// queue to the form and note the outcome in m_result, m_page and m_switchAfter. Checks go through
// Saved and its helpers. The queue is not emptied by a write, so a second write in the same test
// sends the same inputs again.
class PageWriteTest : public VantryFixture {
protected:
    void SetUp() override {
        VantryFixture::SetUp();
        Build(kWritePlace);
        m_db = OpenRaw("w8");
    }

    void TearDown() override {
        // The writers' handle is closed before the base class takes the place down.
        m_db.Close();
        VantryFixture::TearDown();
    }

    // A form as the data set makes it, its columns built.
    std::unique_ptr<CVantryCorvaleForm> MakeForm(const char* displayName) {
        // Only the display name differs between tests; the internal name is "h_Page" for each
        // form. The rules for blog entries, wiki pages and comments tested below thus follow from
        // the display name.
        auto form = std::make_unique<CVantryCorvaleForm>(m_db, displayName, "h_Page", "w8");
        EXPECT_EQ(form->BuildFieldCollection(), 1);
        return form;
    }

    // An input column as the driver hands it over.
    CVzField* Input(const char* name, const char* type, const char* value = "") {
        // The array takes over the new field, and the destructor deletes it. The returned pointer
        // is only for further settings, such as DateValue, before the write.
        auto* field = new CVzField();
        field->SetDisplayName(name);
        field->SetInternalName(name);
        field->SetFieldType(type);
        field->SetFieldValue(value);
        // Cleared for empty values as well, so an input with "" reaches the form as a given value
        // and not as a null.
        field->NullValueFlag = 0;
        m_fields.Add(field);
        return field;
    }
    CVzField* Text(const char* name, const char* value) {
        return Input(name, "h_TextInput", value);
    }

    QzDocument PageDocument(const char* label) {
        // The note comes from m_db, the handle the form writes through, and is not opened here. A
        // test that changes its items itself has to call Open first.
        QzDocument document;
        EXPECT_EQ(m_db.GetDocumentByID(m_builder.GetPageNoteId("main.qdb", label), &document), 0u);
        return document;
    }

    // Inserts the inputs given so far as a new page; its note id, 0 on failure.
    DWORD Insert(CVantryCorvaleForm& form, QzDocument parent = QzDocument(),
                 VzPageType pageType = VZ_PAGE_MAIN) {
        // The note exists only in memory until the form saves it, and its note id is 0 until then.
        // A default-constructed parent means a main page.
        QzDocument document;
        EXPECT_EQ(m_db.CreateDocument(&document), 0u);
        CString folderUnid(m_builder.GetFolderUnid("main.qdb", 0).c_str());
        CString folderName("Projects");
        m_result =
            form.Insert(folderUnid, folderName, m_fields, document, parent, pageType, &m_page);
        // The switch must be read at once: Saved sets it to 0, so any later look would show the
        // test's own setting and not what the write left behind.
        m_switchAfter = QzGetThrowAllErrorsGlobal();
        return m_result == 0 ? document.GetNoteID() : 0;
    }

    // The folder UNID stays empty here, unlike in Insert. A document kind of 0 stands for a main
    // page; ResponseUpdateTest passes the response kinds.
    long Update(CVantryCorvaleForm& form, const char* label, WORD documentKind = 0) {
        QzDocument document = PageDocument(label);
        CString folderUnid;
        CString folderName("Projects");
        m_result = form.Update(folderUnid, folderName, m_fields, document, documentKind, &m_page);
        m_switchAfter = QzGetThrowAllErrorsGlobal();
        return m_result;
    }

    // The saved note, opened through a handle of the test's own.
    QzDocument Saved(DWORD noteId) {
        // A successful write leaves the switch on. It is turned off here so that the reads below
        // report trouble as a status, which Texts needs to be able to answer "<absent>".
        QzSetThrowAllErrorsGlobal(0);
        QzDatabase database = OpenRaw("w8");
        QzDocument document;
        EXPECT_EQ(database.GetDocumentByID(noteId, &document), 0u);
        EXPECT_EQ(document.Open(0), 0u);
        return document;
    }
    DWORD Id(const char* label) { return m_builder.GetPageNoteId("main.qdb", label); }

    // The item's texts joined by "|"; "<absent>" without the item.
    std::string Texts(DWORD noteId, const char* name) {
        QzDocument document = Saved(noteId);
        QzText texts;
        // "<absent>" also covers an item that is there but cannot be read as text. An item with an
        // empty text gives "", so the two answers keep a missing item and an empty one apart.
        if (!document.HasItem(name) || document.GetItemValue(name, &texts) != 0) {
            return "<absent>";
        }
        return Joined(texts.GetTexts());
    }
    // Reads the flags of the item in the saved note. The same names can be stored with different
    // flags, which a comparison of the texts would miss.
    DWORD Flags(DWORD noteId, const char* name) {
        QzDocument document = Saved(noteId);
        QzItem item;
        EXPECT_EQ(document.GetItem(name, &item), 0u) << name;
        return item.GetFlags();
    }
    QzDatetimes Dates(DWORD noteId, const char* name) {
        QzDatetimes dates;
        // The status must be 0, so the item has to exist. An existing item without any date passes
        // here and gives a count of 0.
        EXPECT_EQ(Saved(noteId).GetItemValue(name, &dates), 0u) << name;
        return dates;
    }
    std::string Unid(const char* label) { return m_builder.GetPageUnid("main.qdb", label); }

    std::string Error(const CVantryCorvaleForm& form) const {
        return static_cast<const char*>(form.GetErrorMessage());
    }

    // Fields are freed here and not in TearDown, so they outlast the test body and the closing of
    // the database. GoogleTest makes a new fixture object for each case, so each case starts with
    // an empty queue.
    ~PageWriteTest() override {
        for (int i = 0; i < m_fields.GetSize(); ++i) {
            delete m_fields[i];
        }
    }

    QzDatabase m_db;   // the writers' handle
    CObArray m_fields; // owns its fields
    CVantryCorvalePage m_page;
    long m_result = 0;
    // Starts at -1, which is neither off nor on. A test that checks the switch without having run
    // a write fails instead of passing by chance.
    int m_switchAfter = -1;
};

// --- dynamic sub-folder path -------------------------------------------------

struct PathCase {
    const char* name;
    // A list of pairs and not a map, because the order of the inputs is part of the case: one case
    // gives level 2 before level 1.
    std::vector<std::pair<const char*, const char*>> inputs; // display name, value
    const char* options;                                     // null: no options file
    const char* path;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture is already a GoogleTest Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DynamicPathTest : public PageWriteTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DynamicPathTest, PathFromFolderPathAndLevels) {
    const PathCase& c = GetParam();
    if (c.options != nullptr) {
        // The options are written before the form is made, so the level count is in place whenever
        // the form reads it.
        WriteOptions(c.options);
    }
    auto form = MakeForm("Page");
    for (const auto& [name, value] : c.inputs) {
        Text(name, value);
    }
    // An ordinary input behind the path columns. Its value is checked at the end, which shows that
    // dropping those columns does not stop the inputs after them.
    Text("h_Name", "Filed");
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_STREQ(m_page.GetDynamicSubfolder(), c.path);
    // Neither the path nor a level becomes an item of the page.
    for (const auto& input : c.inputs) {
        // This holds for ignored levels too: a column such as "Subfolder Level -3" must not turn
        // up as an item just because it is no valid level.
        EXPECT_EQ(Texts(id, input.first), "<absent>") << input.first;
    }
    EXPECT_EQ(Texts(id, "h_Name"), "Filed");
}

// Without "FOLDERPATH" the path starts with a backslash, and a backslash at the end of the given
// path is not doubled: "A\" and "B" give "A\B". With no options file level 2 is taken and level 3
// dropped; with a count of 5 level 3 is taken, and the missing level 2 leaves no gap. A level that
// begins with a quote is wrapped in quotes and its own quotes are doubled.
INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicPathTest,
    ::testing::Values(
        PathCase{"FolderPathAlone", {{"FOLDERPATH", "Projects/Alpha"}}, nullptr, "Projects/Alpha"},
        PathCase{"EmptyLevelIsNotCategorized",
                 {{"Subfolder Level 1", "North"}, {"Subfolder Level 2", ""}},
                 nullptr,
                 "\\North\\(Not Categorized)"},
        PathCase{"MissingLevelIsSkipped", {{"Subfolder Level 2", "West"}}, nullptr, "\\West"},
        PathCase{"SeparatorsInALevelBecomeUnderscores",
                 {{"Subfolder Level 1", "a/b\\c"}},
                 nullptr,
                 "\\a_b_c"},
        PathCase{"TrailingBackslashGoesBeforeTheLevels",
                 {{"FOLDERPATH", "A\\"}, {"Subfolder Level 1", "B"}},
                 nullptr,
                 "A\\B"},
        PathCase{"LevelsGoByNumberNotInputOrder",
                 {{"Subfolder Level 2", "Inner"}, {"Subfolder Level 1", "Outer"}},
                 nullptr,
                 "\\Outer\\Inner"},
        // Level numbers that are no column of the form are dropped, not stored.
        PathCase{"NegativeLevelIsIgnored",
                 {{"FOLDERPATH", "Keep"}, {"Subfolder Level -3", "X"}},
                 nullptr,
                 "Keep"},
        PathCase{"HugeLevelIsIgnored",
                 {{"Subfolder Level 4000000000", "X"}, {"Subfolder Level 1", "One"}},
                 nullptr,
                 "\\One"},
        PathCase{"LevelAboveTheCountIsIgnored",
                 {{"Subfolder Level 3", "Three"}, {"Subfolder Level 1", "One"}},
                 nullptr,
                 "\\One"},
        PathCase{"LevelWithinALargerCountIsTaken",
                 {{"Subfolder Level 3", "Three"}, {"Subfolder Level 1", "One"}},
                 "FolderLevelColumnCount = 5\n",
                 "\\One\\Three"},
        PathCase{"NoNumberIsLevelZero", {{"Subfolder Level x", "X"}}, nullptr, ""},
        // A level is one name, also one that begins with a double quote.
        PathCase{"LeadingQuoteIsWrittenQuoted",
                 {{"Subfolder Level 1", "\"Hi\" there"}},
                 nullptr,
                 "\\\"\"\"Hi\"\" there\""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// --- readers and authors on insert ------------------------------------------

struct NamesCase {
    const char* name;
    const char* form;
    // Null and "" are different cases: null sends no column at all, while "" sends one that names
    // nobody. Both must leave the item empty.
    const char* readers; // null: no readers input
    const char* authors; // null: no authors input
    std::string storedReaders;
    // Reader flags vary with the case, so they are part of it. The authors' flags are the same in
    // each case and stand in the test body.
    DWORD readerFlags;
    std::string storedAuthors;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << c.name;
}

class InsertNamesTest : public PageWriteTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(InsertNamesTest, DefaultsFollowTheInput) {
    const NamesCase& c = GetParam();
    auto form = MakeForm(c.form);
    if (c.readers != nullptr) {
        Text("h_Readers", c.readers);
    }
    if (c.authors != nullptr) {
        Text("h_Authors", c.authors);
    }
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(Texts(id, "h_Readers"), c.storedReaders);
    EXPECT_EQ(Flags(id, "h_Readers"), c.readerFlags);
    EXPECT_EQ(Texts(id, "h_Authors"), c.storedAuthors);
    // The authors item has these flags even when it is empty. The readers item has its own flags
    // only when it holds names and is stored with 8 otherwise.
    EXPECT_EQ(Flags(id, "h_Authors"), 104u);
}

// "Alice;;Bob" is split at the semicolons, the empty piece goes, and the three defaults follow.
// For a blog comment the given "Zed;Yan" is replaced by "[h_Editors]" before the two author
// defaults are added, so that name appears twice in the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertNamesTest,
    ::testing::Values(NamesCase{"ReadersGetTheDefaultsAndEmptyPiecesGo", "Page", "Alice;;Bob",
                                nullptr, "Alice|Bob|" + Joined(kReaderDefaults), 1096, ""},
                      NamesCase{"NoReadersInputGivesNoDefaultReaders", "Page", nullptr, nullptr, "",
                                8, ""},
                      // A list that names no one is no input: an open page stays open.
                      NamesCase{"EmptyReadersGiveNoDefaults", "Page", "", nullptr, "", 8, ""},
                      NamesCase{"SeparatorsAloneGiveNoDefaults", "Page", ";;", ";", "", 8, ""},
                      NamesCase{"EmptyAuthorsGiveNoDefaults", "Page", nullptr, "", "", 8, ""},
                      NamesCase{"AuthorsGetTheDefaults", "Page", nullptr, "Ann;Ben;", "", 8,
                                "Ann|Ben|[h_SuperUser]|[h_Editors]"},
                      NamesCase{"BlogCommentAuthorsAreTheEditors", "BlogComment", nullptr,
                                "Zed;Yan", "", 8, "[h_Editors]|[h_SuperUser]|[h_Editors]"}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return info.param.name; });

// --- blog dates ---------------------------------------------------------------

struct BlogDateCase {
    const char* name;
    const char* input;
    // Used twice: as the text the saved item must hold, and as input to FormatBlogDate, which must
    // give it back as it is.
    const char* stored;
};

void PrintTo(const BlogDateCase& c, std::ostream* out) {
    *out << c.name;
}

class BlogDateTest : public PageWriteTest, public ::testing::WithParamInterface<BlogDateCase> {};

TEST_P(BlogDateTest, BlogEntryDateInTwelveHourForm) {
    const BlogDateCase& c = GetParam();
    auto form = MakeForm("Blog Entry");
    Text("c_BlogDate", c.input);
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(Texts(id, "c_BlogDate"), c.stored);
    // What the store serves is taken back unchanged.
    CString again;
    // A page that is read and written back sends the stored form, not the original input. If that
    // form were refused or changed, such an update would fail or shift the time.
    ASSERT_EQ(FormatBlogDate(c.stored, again), 1);
    EXPECT_STREQ(again, c.stored);
}

// Hours from 12 on lose 12 and get PM, so 14:30:45 becomes 02:30 PM and 12:00 becomes 00:00 PM.
// Seconds are cut, not rounded: 23:59:59 stays on its day as 11:59 PM. An input of 12:30 PM means
// the same minute as 00:30 PM and is stored that way, and 12:05 AM likewise becomes 00:05 AM.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlogDateTest,
    ::testing::Values(
        BlogDateCase{"Afternoon", "2008-03-15 14:30:45", "03/15/2008 02:30 PM"},
        BlogDateCase{"Morning", "2008-03-15 09:05:00", "03/15/2008 09:05 AM"},
        // Noon and midnight as the place server reads them.
        BlogDateCase{"NoonIsZeroPm", "2008-03-15 12:00:00", "03/15/2008 00:00 PM"},
        BlogDateCase{"MidnightIsZeroAm", "2008-03-15 00:10:00", "03/15/2008 00:10 AM"},
        BlogDateCase{"LastMinute", "2008-12-31 23:59:59", "12/31/2008 11:59 PM"},
        BlogDateCase{"WithFraction", "2008-01-02 03:04:05.678", "01/02/2008 03:04 AM"},
        BlogDateCase{"WithoutSeconds", "2008-03-15 14:30", "03/15/2008 02:30 PM"},
        BlogDateCase{"IsoT", "2008-03-15T14:30:45", "03/15/2008 02:30 PM"},
        BlogDateCase{"DateAloneIsMidnight", "2008-03-15", "03/15/2008 00:00 AM"},
        BlogDateCase{"LeapDay", "2008-02-29 08:00:00", "02/29/2008 08:00 AM"},
        // The form the store writes and serves stays as it is.
        BlogDateCase{"OwnFormStays", "03/15/2008 02:30 PM", "03/15/2008 02:30 PM"},
        BlogDateCase{"OwnNoonStays", "03/15/2008 00:00 PM", "03/15/2008 00:00 PM"},
        BlogDateCase{"OwnMidnightStays", "03/15/2008 00:10 AM", "03/15/2008 00:10 AM"},
        // The usual twelve o'clock names the same minute.
        BlogDateCase{"UsualNoon", "03/15/2008 12:30 PM", "03/15/2008 00:30 PM"},
        BlogDateCase{"UsualMidnight", "03/15/2008 12:05 AM", "03/15/2008 00:05 AM"},
        BlogDateCase{"EmptyStaysEmpty", "", ""}),
    [](const ::testing::TestParamInfo<BlogDateCase>& info) { return info.param.name; });

// The awkward values that are blog dates or date-times keep their minute;
// all other texts are no blog date.
TEST(FormatBlogDateTest, AwkwardValuesAreTakenOrRefused) {
    // A value without an entry here is expected to be refused. A new awkward value that is a valid
    // date or date-time therefore needs its expected result in this map.
    const std::map<std::string, std::string> taken = {
        {"03/15/2008 02:30 PM", "03/15/2008 02:30 PM"},
        {"2008-03-15 14:30:00.25", "03/15/2008 02:30 PM"},
        {"2024-03-31 02:30:00", "03/31/2024 02:30 AM"},
        {"2008-03-15", "03/15/2008 00:00 AM"},
        {"", ""},
    };
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues()) {
        SCOPED_TRACE(value.kind + ": " + value.value);
        // The marker shows that a refusal leaves the caller's string alone. An empty start value
        // could not tell "not written" from "set to empty".
        CString formatted = "untouched";
        const auto found = taken.find(value.value);
        const int result = FormatBlogDate(CString(value.value.c_str()), formatted);
        if (found != taken.end()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(std::string(formatted), found->second);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(formatted, "untouched");
        }
    }
}

TEST(FormatBlogDateTest, NoDateIsRefused) {
    // Begins with a complete date-time and goes on with digits, so it is refused only if the whole
    // text is checked and not just its start.
    const std::string longDate = "2008-03-15 14:30:45" + std::string(3000, '9');
    const std::string sevens(3000, '7');
    // Each text breaks one rule: a day the month does not have, 29 February in a common year, hour
    // 24, minute or second 60, a fraction point without digits, a one-digit month, a missing or
    // unknown half of the day, or a blank at either end.
    for (const char* text : {"not a date",
                             "77:77:77",
                             sevens.c_str(),
                             longDate.c_str(),
                             "2008-02-30",
                             "2007-02-29 10:00",
                             "2008-13-01",
                             "2008-03-15 24:00",
                             "2008-03-15 14:60",
                             "2008-03-15 14:30:60",
                             "2008-03-15 14:30:45.",
                             "2008-03-15 14",
                             "2008-3-15",
                             "13/01/2008 01:00 PM",
                             "03/15/2008 13:00 PM",
                             "03/15/2008 02:30",
                             "03/15/2008 02:30 XM",
                             "3/15/2008 02:30 PM",
                             " 03/15/2008 02:30 PM",
                             "03/15/2008 02:30 PM ",
                             "0000-01-01"}) {
        CString formatted = "untouched";
        EXPECT_EQ(FormatBlogDate(text, formatted), 0) << text;
        EXPECT_STREQ(formatted, "untouched") << text;
    }
}

TEST_F(PageWriteTest, BlogDateOfAnotherKindIsWrittenAsGiven) {
    auto form = MakeForm("Page");
    // The item name alone does not trigger the conversion. On a form of another kind the same text
    // is stored with its seconds and in its own order.
    Text("c_BlogDate", "2008-03-15 14:30:45");
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(Texts(id, "c_BlogDate"), "2008-03-15 14:30:45");
}

TEST(FormatBlogDateTest, CallersSwitchModeIsKept) {
    // The switch is global to the process, so the value found here is put back at the end.
    // Otherwise the mode set last would carry over into later tests.
    const int saved = QzGetThrowAllErrorsGlobal();
    for (int mode : {0, 1}) {
        // One text is accepted and one refused, so both ways out of the function are checked in
        // both modes.
        for (const char* text : {"2008-03-15 14:30:45", "not a date"}) {
            QzSetThrowAllErrorsGlobal(mode);
            CString formatted;
            FormatBlogDate(text, formatted);
            EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode) << text;
        }
    }
    QzSetThrowAllErrorsGlobal(saved);
}

// A refused blog date names its column and writes nothing: no new page, and
// an update leaves the page as it was, also the inputs before the date.
TEST_F(PageWriteTest, NoBlogDateIsRefusedAndNothingIsWritten) {
    // Counts through a new handle on each call, so only notes that were really saved are seen.
    // "@All" selects every document, whatever its form.
    const auto countPages = [this] {
        QzDatabase database = OpenRaw("w8");
        QzDocumentArray found;
        QzSearchOptions options;
        EXPECT_EQ(database.Search(QzFormula("@All"), options, &found), 0u);
        return found.GetCount();
    };
    const DWORD before = countPages();
    auto form = MakeForm("Blog Entry");
    // Placed before the bad date on purpose: when the date is refused, this input has already come
    // up and must still not reach the page.
    Text("h_Name", "Changed");
    Text("c_BlogDate", "03/15/2008 02:30");
    EXPECT_EQ(Insert(*form), 0u);
    EXPECT_EQ(m_result, -1);
    EXPECT_NE(Error(*form).find("c_BlogDate"), std::string::npos) << Error(*form);
    EXPECT_NE(Error(*form).find("03/15/2008 02:30"), std::string::npos) << Error(*form);
    EXPECT_EQ(m_switchAfter, 0);
    EXPECT_EQ(countPages(), before);

    // The queue still holds both inputs, so the update meets the same bad date. The title must
    // stay "Plans" although a new name was given.
    EXPECT_EQ(Update(*form, "top"), -1);
    EXPECT_NE(Error(*form).find("c_BlogDate"), std::string::npos) << Error(*form);
    EXPECT_EQ(Texts(Id("top"), "h_Name"), "Plans");
    EXPECT_EQ(Texts(Id("top"), "c_BlogDate"), "<absent>");
}

TEST_F(PageWriteTest, FailureAfterABlogDateStillFailsTheInsert) {
    // The blog date must not leave the switch off for the rest of the write:
    // the bad number after it would then be written as 0 and the page saved.
    auto form = MakeForm("Blog Entry");
    Text("c_BlogDate", "2008-03-15 14:30:45");
    // "many" is no number. The input comes after the blog date, so this write runs with whatever
    // switch setting the date conversion left.
    Input("c_Count", "h_Number", "many");
    EXPECT_EQ(Insert(*form), 0u);
    EXPECT_EQ(m_result, -1);
    EXPECT_FALSE(Error(*form).empty());
    EXPECT_EQ(m_switchAfter, 0);
}

// --- dates and times ----------------------------------------------------------

struct DateCase {
    const char* name;
    const char* item;
    const char* type;
    // Both flags say what must be left of the input, which has a date and a time in each case.
    bool hasDate;
    bool hasTime;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const DateCase& c, std::ostream* out) {
    *out << c.name;
}

class DateFieldTest : public PageWriteTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateFieldTest, CustomDatesKeepTheirPart) {
    const DateCase& c = GetParam();
    auto form = MakeForm("Page");
    // The value has both parts, so a part missing from the saved item was removed by the write and
    // was not absent from the start.
    Input(c.item, c.type)->DateValue = QzDatetime("03/04/2021 15:30:20");
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    const QzDatetimes dates = Dates(id, c.item);
    ASSERT_EQ(dates.GetCount(), 1u);
    const QzDatetime value = dates.Get(0);
    EXPECT_EQ(value.HasDate(), c.hasDate);
    EXPECT_EQ(value.HasTime(), c.hasTime);
    // The hundredths start at -1 so that the comparison with 0 below also fails if GetTime does
    // not set them.
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, hundredths = -1;
    if (c.hasDate) {
        ASSERT_EQ(value.GetDate(&month, &day, &year), 0u);
        // Month, day and two-digit year folded into one number: 3 * 10000 + 4 * 100 + 21 = 30421.
        // The time is folded the same way: 15 * 10000 + 30 * 100 + 20 = 153020.
        EXPECT_EQ(month * 10000 + day * 100 + year % 100, 30421);
    }
    if (c.hasTime) {
        ASSERT_EQ(value.GetTime(&hour, &minute, &second, &hundredths), 0u);
        EXPECT_EQ(hour * 10000 + minute * 100 + second, 153020);
        EXPECT_EQ(hundredths, 0);
    }
}

// Name and type decide together. A "c_" name in either case is cut to the part its date or time
// control stands for. "Held" has no such prefix and keeps both parts, and so does "c_Touched"
// because of its other type. "h_TaskDueDate" is cut to its date without the prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFieldTest,
    ::testing::Values(
        DateCase{"CustomDateKeepsItsDate", "c_Deadline", "h_DateControl", true, false},
        DateCase{"UpperCasePrefixToo", "C_Deadline", "h_DateControl", true, false},
        DateCase{"CustomTimeKeepsItsTime", "c_Meeting", "h_TimeControl", false, true},
        DateCase{"OtherDateKeepsAll", "Held", "h_DateControl", true, true},
        DateCase{"TaskDueDateKeepsItsDate", "h_TaskDueDate", "h_DateControl", true, false},
        DateCase{"CustomModifiedKeepsAll", "c_Touched", "h_DocModified", true, true}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

TEST_F(PageWriteTest, NullCustomDateGivesAnEmptyItem) {
    auto form = MakeForm("Page");
    // No DateValue is set, so the item has to be stored without a date. Reading it must still
    // succeed, which tells an empty item from a missing one.
    Input("c_Deadline", "h_DateControl");
    // This column does carry a value and still must not become an item of the page.
    Input("@Created", "h_DocCreated")->DateValue = QzDatetime("03/04/2021 15:30:20");
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(Dates(id, "c_Deadline").GetCount(), 0u);
    EXPECT_FALSE(Saved(id).HasItem("@Created"));
}

// --- responses ----------------------------------------------------------------

struct TitleCase {
    const char* name;
    // Null sends no name at all; a text is sent as the "h_Name" input.
    const char* input; // null: no "h_Name" input
    VzPageType pageType;
    const char* title;
    const char* pageTypeItem;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class ResponseInsertTest : public PageWriteTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ResponseInsertTest, TitleAndResponseItems) {
    const TitleCase& c = GetParam();
    auto form = MakeForm("Page");
    if (c.input != nullptr) {
        Text("h_Name", c.input);
    }
    const DWORD id = Insert(*form, PageDocument("top"), c.pageType);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(Texts(id, "h_Name"), c.title);
    EXPECT_EQ(Texts(id, "h_PageType"), c.pageTypeItem);
    EXPECT_EQ(Texts(id, "h_SetParentUnid"), Unid("top"));
    // Insert passes the UNID of Projects, yet a response is stored with an empty folder id. It is
    // tied to its place through the parent's UNID instead.
    EXPECT_EQ(Texts(id, "h_FolderUNID"), "");
    EXPECT_TRUE(Saved(id).IsResponse());
    EXPECT_EQ(m_page.IsResponse(), 1);
    EXPECT_EQ(m_page.GetDocument().GetNoteID(), id);
}

// Only a missing name or the exact text "untitled" is replaced by "Re:" and the parent's title;
// "Untitled" with a capital counts as a real name. The page type changes the "h_PageType" item but
// not the title rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseInsertTest,
    ::testing::Values(
        TitleCase{"NoNameGetsTheParentsTitle", nullptr, VZ_PAGE_MAIN, "Re:Plans", "h_Response"},
        TitleCase{"UntitledGetsTheParentsTitle", "untitled", VZ_PAGE_MAIN, "Re:Plans",
                  "h_Response"},
        TitleCase{"CapitalUntitledIsKept", "Untitled", VZ_PAGE_MAIN, "Untitled", "h_Response"},
        TitleCase{"OwnNameIsKept", "Answer", VZ_PAGE_MAIN, "Answer", "h_Response"},
        TitleCase{"RevisionIsMarked", nullptr, VZ_PAGE_REVISION, "Re:Plans", "h_Revision"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

TEST_F(PageWriteTest, MainPageIsReportedAsNoResponse) {
    auto form = MakeForm("Page");
    // Set beforehand so that the 0 expected below proves that the insert resets the flag. A fresh
    // page object might hold 0 anyway.
    m_page.SetResponseFlag(1);
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    EXPECT_EQ(m_page.IsResponse(), 0);
    EXPECT_EQ(m_page.GetDocument().GetNoteID(), id);
    EXPECT_FALSE(Saved(id).IsResponse());
    EXPECT_EQ(m_switchAfter, 1); // left on after success
}

TEST_F(PageWriteTest, NewBlogCommentGetsItsParentAndOriginatorItems) {
    auto form = MakeForm("BlogComment");
    Text("h_Originator", "Zoe");
    // The given name must lose: the title of a comment is built from its originator, here "Comment
    // by Zoe".
    Text("h_Name", "ignored");
    Text("c_Body", "Nice post");
    const DWORD id = Insert(*form, PageDocument("top"));
    ASSERT_NE(id, 0u) << Error(*form);
    const std::string parent = Unid("top");
    EXPECT_EQ(Texts(id, "h_PageType"), "h_Response");
    EXPECT_EQ(Texts(id, "c_ParentUnid"), parent);
    EXPECT_EQ(Texts(id, "h_SetParentUnid"), parent);
    EXPECT_EQ(Texts(id, "h_Name"), "Comment by Zoe");
    for (const char* name :
         {"h_AlternateName", "h_LastEditor", "h_LastEditorDisplayName", "h_Originator"}) {
        // One input feeds all four items. They are compared together with their flags, so that
        // none of them is stored as a different kind of item.
        EXPECT_EQ(Texts(id, name), "Zoe") << name;
        EXPECT_EQ(Flags(id, name), 8u) << name;
    }
    EXPECT_EQ(Texts(id, "c_Form"), "Comment");
    EXPECT_EQ(Texts(id, "h_IsHidden"), "1");
    EXPECT_EQ(Texts(id, "c_Body"), "Nice post");
    EXPECT_EQ(m_page.IsResponse(), 1);
}

// --- defaults of the built-in kinds ----------------------------------------------

struct KindCase {
    const char* form;
    // Item names with the text each must hold. An empty text means that the item exists and is
    // empty, since a missing one would read as "<absent>".
    std::vector<std::pair<const char*, const char*>> items;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.form;
}

class KindDefaultsTest : public PageWriteTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindDefaultsTest, NewPageGetsItsKindsDefaults) {
    const KindCase& c = GetParam();
    auto form = MakeForm(c.form);
    // No inputs are queued, so whatever the items hold was put there by the form's own defaults.
    const DWORD id = Insert(*form);
    ASSERT_NE(id, 0u) << Error(*form);
    for (const auto& [name, value] : c.items) {
        EXPECT_EQ(Texts(id, name), value) << name;
        EXPECT_EQ(Flags(id, name), 8u) << name;
    }
}

// The blog comment is inserted without a parent here and is still marked "h_Response", so this
// mark comes from the kind and not from the parent.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindDefaultsTest,
    ::testing::Values(KindCase{"Blog Entry", {{"c_Form", "BlogEntry"}, {"c_BlogDate", ""}}},
                      KindCase{"Image", {{"c_Form", "Wikiimage"}}},
                      KindCase{
                          "Wiki Page",
                          {{"c_Form", "Wiki"}, {"c_IsCurrentRevision", "1"}, {"c_RSSLink", ""}}},
                      KindCase{"BlogComment",
                               {{"c_Form", "Comment"},
                                {"h_PageType", "h_Response"},
                                {"h_IsHidden", "1"},
                                {"REMOTE_ADDR", "127.0.0.1"},
                                {"h_Form", "30DF3123AEFAF358052567080016723D"}}}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        std::string name = info.param.form;
        // GoogleTest does not accept blanks in test names, so "Blog Entry" becomes "BlogEntry".
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

TEST_F(PageWriteTest, WikiPageIsItsOwnOriginal) {
    auto form = MakeForm("Wiki Page");
    // The note is made here and not by the Insert helper, because its UNID is needed for the
    // comparison and the helper keeps the document to itself.
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);
    QzUniversalID own;
    ASSERT_EQ(document.GetUniversalID(&own), 0u);
    CString folderUnid("Index");
    CString folderName("Index");
    QzDocument noParent;
    ASSERT_EQ(
        form->Insert(folderUnid, folderName, m_fields, document, noParent, VZ_PAGE_MAIN, &m_page),
        0)
        << Error(*form);
    EXPECT_EQ(Texts(document.GetNoteID(), "c_OriginalUNID"), own.GetText());
}

// --- failures -------------------------------------------------------------------

TEST_F(PageWriteTest, StatusWhileTheDefaultsAreWrittenIsAFailure) {
    auto form = MakeForm("Blog Entry");
    QzDocument notMade; // no note behind it: the first default write fails
    CString folderUnid("Index");
    CString folderName("Index");
    QzDocument noParent;
    // The form is called directly, since the Insert helper would create a real note first and the
    // write would then succeed.
    EXPECT_EQ(
        form->Insert(folderUnid, folderName, m_fields, notMade, noParent, VZ_PAGE_MAIN, &m_page),
        -1);
    EXPECT_FALSE(Error(*form).empty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

TEST_F(PageWriteTest, StatusInAnInputWriteIsAFailureAndNothingIsSaved) {
    auto form = MakeForm("Page");
    Text("h_Name", "Never");
    // An item name of 300 characters makes the write return an error status. The valid "h_Name"
    // before it must not be saved either.
    Text(std::string(300, 'n').c_str(), "too long a name");
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);
    CString folderUnid("Index");
    CString folderName("Index");
    QzDocument noParent;
    EXPECT_EQ(
        form->Insert(folderUnid, folderName, m_fields, document, noParent, VZ_PAGE_MAIN, &m_page),
        -1);
    EXPECT_FALSE(Error(*form).empty());
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
    // A note id of 0 means the document was never saved, so the first input has left nothing in
    // the database.
    EXPECT_EQ(document.GetNoteID(), 0u);
}

// --- update -------------------------------------------------------------------

struct MergeCase {
    const char* name;
    // The page to update decides the starting list: guarded already holds names, while top was
    // made without any.
    const char* page;
    const char* item;
    const char* input;
    std::string stored;
    DWORD flags;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateNamesTest : public PageWriteTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(UpdateNamesTest, InputIsMergedIntoThePagesList) {
    const MergeCase& c = GetParam();
    auto form = MakeForm("Page");
    Text(c.item, c.input);
    ASSERT_EQ(Update(*form, c.page), 0) << Error(*form);
    EXPECT_EQ(Texts(Id(c.page), c.item), c.stored);
    EXPECT_EQ(Flags(Id(c.page), c.item), c.flags);
}

// With "Dave|Carol" on the page and "Carol;;Erin;Erin" as input, Carol is already held, the empty
// piece goes and Erin is added once, which gives "Dave|Carol|Erin". Names on the page keep their
// order and come first. Unlike an insert, an update adds no default names.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateNamesTest,
    ::testing::Values(
        MergeCase{"NewReaderIsAppended", "guarded", "h_Readers", "Erin", "Dave|Carol|Erin", 1096},
        MergeCase{"HeldReaderIsNotRepeated", "guarded", "h_Readers", "Carol;;Erin;Erin",
                  "Dave|Carol|Erin", 1096},
        MergeCase{"NewAuthorIsAppended", "guarded", "h_Authors", "Ann;Ben", "Ann|Ben", 104},
        // A page made without readers input holds the plain empty default;
        // the merged names must act as readers.
        MergeCase{"PlainDefaultReadersBecomeReaders", "top", "h_Readers", "Carol;Erin",
                  "Carol|Erin", 1096}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

struct MissingCase {
    const char* item;
    DWORD flags;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.item;
}

class MissingNamesTest : public PageWriteTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingNamesTest, MissingItemIsCreatedInsteadOfFailingTheUpdate) {
    const MissingCase& c = GetParam();
    QzDocument document = PageDocument("top");
    ASSERT_EQ(document.Open(0), 0u);
    // The removal has to be saved before Update runs, because Update fetches the page anew and
    // would otherwise still find the item.
    ASSERT_EQ(document.DeleteItem(c.item), 0u);
    ASSERT_EQ(document.Save(0), 0u);
    auto form = MakeForm("Page");
    Text(c.item, "Ben;;Cy");
    ASSERT_EQ(Update(*form, "top"), 0) << Error(*form);
    // With no list to merge into, the input alone makes the item, again without its empty piece.
    // The flags checked next are those of a readers or authors item, not of plain text.
    EXPECT_EQ(Texts(Id("top"), c.item), "Ben|Cy");
    EXPECT_EQ(Flags(Id("top"), c.item), c.flags);
}

INSTANTIATE_TEST_SUITE_P(Items, MissingNamesTest,
                         ::testing::Values(MissingCase{"h_Readers", 1096},
                                           MissingCase{"h_Authors", 104}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                             // Drops the leading "h_", so the cases are called Readers and
                             // Authors.
                             return std::string(info.param.item).substr(2);
                         });

TEST_F(PageWriteTest, UpdateWritesInputsAndReportsThePage) {
    auto form = MakeForm("Page");
    Text("FOLDERPATH", "Projects/Beta");
    Text("Subfolder Level 1", "North");
    Text("c_Note", "changed");
    Text("h_Name", "Renamed");
    Input("c_Count", "h_Number", "7");
    // Raised first, so that the 0 expected at the end shows that the update resets it for a main
    // page.
    m_page.SetResponseFlag(1);
    ASSERT_EQ(Update(*form, "top"), 0) << Error(*form);
    EXPECT_EQ(m_switchAfter, 1);
    const DWORD id = Id("top");
    EXPECT_EQ(Texts(id, "h_Name"), "Renamed");
    EXPECT_EQ(Texts(id, "c_Note"), "changed");
    // On update a level column is an ordinary text item, the path none.
    EXPECT_EQ(Texts(id, "Subfolder Level 1"), "North");
    EXPECT_EQ(Texts(id, "FOLDERPATH"), "<absent>");
    // Only "FOLDERPATH" makes up the path here. The level "North" is not appended, whereas an
    // insert would add it.
    EXPECT_STREQ(m_page.GetDynamicSubfolder(), "Projects/Beta");
    QzNumbers count;
    // The input is the text "7", but the item must be readable as a number, so the conversion is
    // checked and not just the value.
    ASSERT_EQ(Saved(id).GetItemValue("c_Count", &count), 0u);
    EXPECT_EQ(count.Get(0), 7.0);
    EXPECT_EQ(m_page.IsResponse(), 0);
    EXPECT_EQ(m_page.GetDocument().GetNoteID(), id);
}

TEST_F(PageWriteTest, UpdatedBlogCommentWithoutOriginatorGetsEmptyOriginator) {
    auto form = MakeForm("BlogComment");
    QzDocument comment;
    {
        // The comment is created through a form of its own, so the form used for the update starts
        // without anything left over from the insert.
        auto insertForm = MakeForm("BlogComment");
        Text("h_Originator", "Zoe");
        const DWORD id = Insert(*insertForm, PageDocument("top"));
        ASSERT_NE(id, 0u) << Error(*insertForm);
        ASSERT_EQ(m_db.GetDocumentByID(id, &comment), 0u);
    }
    // The inputs of the insert have to go first, or "Zoe" would be sent again and the update would
    // not lack its originator. They are deleted before RemoveAll, which only drops the pointers.
    for (int i = 0; i < m_fields.GetSize(); ++i) {
        delete m_fields[i];
    }
    m_fields.RemoveAll();
    Text("c_Body", "Edited");
    CString none;
    // A main-page kind: a response kind would give it a "Re:" title afterwards.
    ASSERT_EQ(form->Update(none, none, m_fields, comment, 0, &m_page), 0) << Error(*form);
    const DWORD id = comment.GetNoteID();
    // The page held "Zoe" until now. A comment update writes the originator items even without
    // that input, so the old name is replaced by an empty text and the title ends after "Comment
    // by ".
    EXPECT_EQ(Texts(id, "h_Originator"), "");
    EXPECT_EQ(Texts(id, "h_LastEditor"), "");
    EXPECT_EQ(Texts(id, "h_Name"), "Comment by ");
    EXPECT_EQ(Texts(id, "c_ParentUnid"), Unid("top")); // parent items stay
    EXPECT_EQ(Texts(id, "c_Body"), "Edited");
}

struct ResponseUpdateCase {
    const char* name;
    const char* page;
    // The cases show 4, 8 and 12 handled as responses and 0 as a main page, for which no title is
    // made.
    WORD documentKind;
    const char* input; // null: no "h_Name" input
    const char* title;
};

// Printed by its name: the raw bytes of the struct change from build to build.
void PrintTo(const ResponseUpdateCase& c, std::ostream* out) {
    *out << c.name;
}

// Covers the title rule of updates: the parent's title is used only when the page is updated as a
// response and would be left without a real name.
class ResponseUpdateTest : public PageWriteTest,
                           public ::testing::WithParamInterface<ResponseUpdateCase> {};

TEST_P(ResponseUpdateTest, ResponseTitleComesFromTheParent) {
    const ResponseUpdateCase& c = GetParam();
    auto form = MakeForm("Page");
    if (c.input != nullptr) {
        Text("h_Name", c.input);
    }
    m_page.SetResponseFlag(1);
    ASSERT_EQ(Update(*form, c.page, c.documentKind), 0) << Error(*form);
    EXPECT_EQ(Texts(Id(c.page), "h_Name"), c.title);
}

// The page reply starts without a title. As a response it gets "Re:Plans" from its parent when the
// name is missing or "untitled", while a given "Answer" stays. With kind 0 the same page keeps its
// empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseUpdateTest,
    ::testing::Values(
        ResponseUpdateCase{"EmptyNameOfAResponse", "reply", 4, nullptr, "Re:Plans"},
        ResponseUpdateCase{"UntitledResponseToAResponse", "reply", 8, "untitled", "Re:Plans"},
        ResponseUpdateCase{"KindTwelveIsAResponseToo", "reply", 12, nullptr, "Re:Plans"},
        ResponseUpdateCase{"GivenNameIsKept", "reply", 4, "Answer", "Answer"},
        ResponseUpdateCase{"MainPageKindGetsNoTitle", "reply", 0, nullptr, ""},
        // A main page updated as a response: no parent to read, name unchanged.
        ResponseUpdateCase{"NoParentLeavesTheName", "top", 4, nullptr, "Plans"}),
    [](const ::testing::TestParamInfo<ResponseUpdateCase>& info) { return info.param.name; });

TEST_F(PageWriteTest, FailedUpdateIsMinusOneWithTheText) {
    auto form = MakeForm("Page");
    // The type asks for a number and "many" is none, so the write fails at this input. The caller
    // then gets -1 and a text, and the switch is off again, as after a failed insert.
    Input("c_Count", "h_Number", "many");
    EXPECT_EQ(Update(*form, "top"), -1);
    EXPECT_FALSE(Error(*form).empty());
    EXPECT_EQ(m_switchAfter, 0);
}

} // namespace

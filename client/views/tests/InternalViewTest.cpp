// Internal views written through the procedural interface as the place store
// writes them, then opened, sorted and walked through the class library.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "InternalViewWriter.h"
#include "PlaceFixture.h"
#include "QzStatusException.h"

namespace {

// The tests need the terms taken from left to right, with & binding no tighter than |, so that the
// h_Type and h_FolderUNID conditions apply to both sides of the |. Otherwise the page of folder X
// would be selected by the first two terms alone, and the views would hold four entries, not
// three.
constexpr const char* kSelectPages =
    "SELECT Form =\"h_PageUI\" & h_Form = \"I\"| @AllDescendants & h_Type = \"0\" & "
    "h_FolderUNID = \"U\"";

class InternalViewTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Note ids grow in creation order; names and numbers are out of order.
        m_ids.push_back(Page({{"h_Form", "I"},
                              {"h_Type", "0"},
                              {"h_FolderUNID", "U"},
                              {"h_Name", "beta"},
                              {"Rank", "2"}})
                            .GetNoteID());
        m_ids.push_back(Page({{"h_Form", "I"},
                              {"h_Type", "0"},
                              {"h_FolderUNID", "U"},
                              {"h_Name", "Alpha"},
                              {"Rank", "3"}})
                            .GetNoteID());
        m_ids.push_back(Page({{"h_Form", "I"},
                              {"h_Type", "0"},
                              {"h_FolderUNID", "U"},
                              {"h_Name", "gamma"},
                              {"Rank", "1"}})
                            .GetNoteID());
        // Another folder and another form: never selected.
        Page({{"h_Form", "I"}, {"h_Type", "0"}, {"h_FolderUNID", "X"}, {"h_Name", "aaa"}});
        Page({{"h_Form", "J"}, {"h_Type", "0"}, {"h_FolderUNID", "U"}, {"h_Name", "aaa"}});
    }

    std::vector<DWORD> Open(const char* name) {
        QzViewFolder view;
        EXPECT_EQ(m_db.GetViewFolder(name, &view), 0u);
        EXPECT_EQ(view.Open(0), 0u);
        EXPECT_EQ(view.GetEntryCount(), 3u);
        return Walk(view);
    }

    // The pages' view sorted by h_Name, written, found and opened.
    QzViewFolder OpenByName() { return Opened("($VX1)", kSelectPages); }

    // A view `name` of the form "I" pages in folder `folder` sorted by h_Name,
    // written, found and opened.
    QzViewFolder OpenFolderByName(const char* name, const std::string& folder) {
        return Opened(name, "SELECT h_Form = \"I\" & h_FolderUNID = \"" + folder + "\"");
    }

    QzViewFolder Opened(const char* name, const std::string& selection) {
        EXPECT_EQ(
            InternalViewWriter::Write(m_db.GetDatabaseHandle(1), name, selection, {{"h_Name", 1}}),
            0);
        QzViewFolder view;
        EXPECT_EQ(m_db.GetViewFolder(name, &view), 0u);
        EXPECT_EQ(view.Open(0), 0u);
        return view;
    }

    std::vector<DWORD> m_ids;
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct SortCase {
    const char* label;
    std::vector<InternalViewColumn> columns;
    std::vector<int> order; // indexes into m_ids
};

class InternalViewSortTest : public InternalViewTest,
                             public ::testing::WithParamInterface<SortCase> {};

TEST_P(InternalViewSortTest, OpensInTheOrderItsFlagsSay) {
    const SortCase& c = GetParam();
    ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "($VXDiscussion_Page1)",
                                        kSelectPages, c.columns),
              0);
    std::vector<DWORD> expected;
    for (int i : c.order) {
        expected.push_back(m_ids[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(Open("($VXDiscussion_Page1)"), expected);
}

// Flag 1 sorts ascending and 2 descending, while columns with 0 or 3 do not order the view. With
// the unsorted h_Name in front, Rank decides: "1", "2", "3" belong to pages 2, 0, 1. The
// descending number column gives ranks 3, 2, 1, so pages 1, 0, 2. The date case needs three
// different creation times, since equal ones would fall back to ascending note ids.
INSTANTIATE_TEST_SUITE_P(
    Columns, InternalViewSortTest,
    ::testing::Values(
        SortCase{"TextAscendingIgnoresCase", {{"h_Name", 1}}, {1, 0, 2}},
        SortCase{"TextDescending", {{"h_Name", 2}}, {2, 0, 1}},
        SortCase{"FlagsZeroKeepsNoteIdOrder", {{"h_Name", 0}}, {0, 1, 2}},
        SortCase{"NoColumnsKeepsNoteIdOrder", {}, {0, 1, 2}},
        SortCase{"UnsortedFirstColumnThenSorted", {{"h_Name", 3}, {"Rank", 1}}, {2, 0, 1}},
        SortCase{"NumberColumnFromFormula", {{"@TextToNumber(Rank)", 2, 1}}, {1, 0, 2}},
        SortCase{"DateColumnDescending", {{"@Created", 2, 2, 11}}, {2, 1, 0}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.label; });

// Windows-1252 names: case-blind, accented letters beside their base letter,
// texts that tie on both in note order.
TEST_F(InternalViewTest, TextSortsAccentedLettersWithTheirBaseLetter) {
    std::vector<DWORD> ids;
    for (const char* name :
         {"Zebra", "\xE4rger", "Apfel", "\xC4rger", "abend", "\xC9T\xC9", "ete"}) {
        ids.push_back(
            Page({{"h_Form", "I"}, {"h_Type", "0"}, {"h_FolderUNID", "N"}, {"h_Name", name}})
                .GetNoteID());
    }
    QzViewFolder view = OpenFolderByName("($VXn)", "N");
    // abend, Apfel, ärger, Ärger (a tie: note order), ete before ÉTÉ (the
    // unaccented first), Zebra.
    EXPECT_EQ(Walk(view),
              (std::vector<DWORD>{ids[4], ids[2], ids[1], ids[3], ids[6], ids[5], ids[0]}));
}

TEST_F(InternalViewTest, KeyColumnSortsByUniversalIdText) {
    ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "($VXk)", kSelectPages,
                                        {{"@Text(@DocumentUniqueID)", 1}}),
              0);
    std::vector<std::pair<std::string, DWORD>> keys;
    for (DWORD id : m_ids) {
        QzDocument doc;
        ASSERT_EQ(m_db.GetDocumentByID(id, &doc), 0u);
        QzUniversalID unid;
        ASSERT_EQ(doc.GetUniversalID(&unid), 0u);
        keys.emplace_back(unid.GetText(), id);
    }
    // The view compares folded texts and this sort compares raw ones. The orders agree because the
    // id text is hexadecimal: digits come before letters in either case.
    std::sort(keys.begin(), keys.end());
    std::vector<DWORD> expected;
    expected.reserve(keys.size());
    for (const auto& key : keys) {
        expected.push_back(key.second);
    }
    EXPECT_EQ(Open("($VXk)"), expected);
}

// Writing again under the same name gives a note with another id, so an id kept from before no
// longer stands for the view. The flag changes from 1 to 2, and the order gamma, beta, Alpha shows
// that the new design is in use.
TEST_F(InternalViewTest, WritingTheSameViewAgainReplacesIt) {
    const ScvDb db = m_db.GetDatabaseHandle(1);
    ASSERT_EQ(InternalViewWriter::Write(db, "($VXDiscussion_Page1)", kSelectPages, {{"h_Name", 1}}),
              0);
    ScvNoteId first = 0;
    ASSERT_EQ(ScvFindDesignNote(db, "($VXDiscussion_Page1)", 8, &first), 0);
    ASSERT_EQ(InternalViewWriter::Write(db, "($VXDiscussion_Page1)", kSelectPages, {{"h_Name", 2}}),
              0);
    ScvNoteId second = 0;
    ASSERT_EQ(ScvFindDesignNote(db, "($vxdiscussion_page1)", 8, &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(Open("($VXDiscussion_Page1)"), (std::vector<DWORD>{m_ids[2], m_ids[0], m_ids[1]}));
}

TEST_F(InternalViewTest, ColumnThatDoesNotCompileStopsTheWriterWithItsPosition) {
    std::string error;
    const ScvStatus status = InternalViewWriter::Write(
        m_db.GetDatabaseHandle(1), "($VXbad)", kSelectPages, {{"Subfolder Level 1", 1}}, &error);
    EXPECT_EQ(status, QzErrorNumber(QZ_ERR_FORMULA_SYNTAX));
    // Columns count from 1: in "Subfolder Level 1" the word Level starts at column 11 and is 5
    // long.
    EXPECT_EQ(error, "Error in formula line <1>; col <11>; len <5>, token <Subfolder Level>");
    ScvNoteId none = 0;
    EXPECT_EQ(ScvFindDesignNote(m_db.GetDatabaseHandle(1), "($VXbad)", 8, &none), 1028);
}

// The end of the entries is an ordinary answer to a walk, so it is returned even while the switch
// makes other errors throw.
TEST_F(InternalViewTest, WalkEndsWithReturnedStatusWhileTheSwitchIsOn) {
    QzViewFolder view = OpenByName();
    QzSetThrowAllErrorsGlobal(1);
    std::vector<DWORD> walked;
    EXPECT_NO_THROW(walked = Walk(view));
    EXPECT_EQ(walked.size(), 3u);
    QzVFNavigator navigator;
    QzVFEntry entry;
    // Taken after Walk has reached the end, this navigator is already past the last entry: the
    // position carries over and is not reset by asking for a new navigator.
    ASSERT_EQ(view.GetNavigator(&navigator), 0u);
    EXPECT_NO_THROW(EXPECT_EQ(navigator.Goto(6, &entry), QZ_ERR_END_OF_ENTRIES));
    EXPECT_NO_THROW(EXPECT_EQ(navigator.GetCurrent(&entry), QZ_ERR_END_OF_ENTRIES));
    QzSetThrowAllErrorsGlobal(0);
}

// No GotoFirst is needed after Open: the current entry is Alpha, and one step leads to beta.
TEST_F(InternalViewTest, CurrentEntryAfterOpenIsTheFirst) {
    QzViewFolder view = OpenByName();
    EXPECT_EQ(view.SetCacheSize(101), 0u);
    QzVFNavigator navigator;
    QzVFEntry entry;
    ASSERT_EQ(view.GetNavigator(&navigator), 0u);
    ASSERT_EQ(navigator.GetCurrent(&entry), 0u);
    EXPECT_EQ(entry.GetNoteID(), m_ids[1]);
    ASSERT_EQ(navigator.Goto(6, &entry), 0u);
    EXPECT_EQ(entry.GetNoteID(), m_ids[0]);
}

// Deleting a document does not touch the entries of an open view. The entry stays and still hands
// out a document object; the failure comes only when that object is opened, and the navigator can
// go on to the next entry.
TEST_F(InternalViewTest, DocumentDeletedAfterOpenKeepsItsEntryAndAnswers551) {
    QzViewFolder view = OpenByName();
    QzDocument gone;
    ASSERT_EQ(m_db.GetDocumentByID(m_ids[1], &gone), 0u);
    ASSERT_EQ(m_db.DeleteDocument(gone), 0u);

    QzVFNavigator navigator;
    QzVFEntry entry;
    ASSERT_EQ(view.GetNavigator(&navigator), 0u);
    ASSERT_EQ(navigator.GotoFirst(&entry), 0u);
    QzDocument doc;
    ASSERT_EQ(entry.GetDocument(&doc), 0u);
    EXPECT_EQ(doc.Open(0), QZ_ERR_CANNOT_OPEN);
    ASSERT_EQ(navigator.Goto(6, &entry), 0u);
    ASSERT_EQ(entry.GetDocument(&doc), 0u);
    EXPECT_EQ(doc.Open(0), 0u);
    EXPECT_EQ(view.GetEntryCount(), 3u);
    ASSERT_EQ(view.Open(0), 0u); // reopening takes a new snapshot
    EXPECT_EQ(view.GetEntryCount(), 2u);
}

// A sorted view's documents are read ahead in batches although their note
// ids jump about: a document is served as stored when its batch was read, so
// a document deleted (elsewhere) before its batch was read answers 551 and
// one changed after it is served as read.
TEST_F(InternalViewTest, SortedViewServesEachDocumentAsStoredWhenItsBatchWasRead) {
    constexpr int kPages = 150; // more than one batch
    std::map<DWORD, std::string> names;
    for (int i = 0; i < kPages; ++i) {
        // Names out of creation order, so that the view's ids are not ascending.
        const std::string name = "n" + std::to_string(1000 + (i * 37) % kPages);
        names[Page({{"h_Form", "I"}, {"h_Type", "0"}, {"h_FolderUNID", "S"}, {"h_Name", name}})
                  .GetNoteID()] = name;
    }
    QzViewFolder view = OpenFolderByName("($VXs)", "S");
    const std::vector<DWORD> entries = Walk(view);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kPages));
    ASSERT_FALSE(std::is_sorted(entries.begin(), entries.end()));

    QzDatabase other; // a second connection: its writes are seen from the next batch on
    ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &other, kServer), 0u);
    ASSERT_EQ(other.Open(128, ""), 0u);
    struct Change {
        std::size_t position;
        bool afterFirstOpen; // the first batch was read before the change
        bool remove;
        bool served; // as it was before the change
    };
    const Change changes[] = {
        {3, false, true, false},  // before its batch was read: gone
        {7, false, false, false}, // before its batch was read: changed
        {10, true, false, true},  // after its batch was read
        {20, true, true, true},   // after its batch was read
        {90, true, true, false},  // a later batch, read after the change
        {95, true, false, false},
    };
    auto apply = [&](bool afterFirstOpen) {
        for (const Change& c : changes) {
            if (c.afterFirstOpen != afterFirstOpen) {
                continue;
            }
            QzDocument copy;
            ASSERT_EQ(other.GetDocumentByID(entries[c.position], &copy), 0u);
            if (c.remove) {
                ASSERT_EQ(other.DeleteDocument(copy), 0u);
                continue;
            }
            ASSERT_EQ(copy.Open(0), 0u);
            ASSERT_EQ(copy.CreateItem("h_Name", QzText("changed"), 8, 0x20000), 0u);
            ASSERT_EQ(copy.Save(0), 0u);
        }
    };
    // Opens the entry's document and checks it: as before the change when
    // `asRead` and the batch was read before it, else as stored now.
    auto expect = [&](const QzVFEntry& entry, std::size_t position, bool asRead) {
        SCOPED_TRACE(position);
        const Change* changed = nullptr;
        for (const Change& c : changes) {
            changed = c.position == position && !(asRead && c.served) ? &c : changed;
        }
        QzDocument doc;
        ASSERT_EQ(entry.GetDocument(&doc), 0u);
        if (changed != nullptr && changed->remove) {
            EXPECT_EQ(doc.Open(0), QZ_ERR_CANNOT_OPEN);
            return;
        }
        ASSERT_EQ(doc.Open(0), 0u);
        QzText name;
        ASSERT_EQ(doc.GetItemValue("h_Name", &name), 0u);
        EXPECT_EQ(std::string(name.GetText(0)),
                  changed != nullptr ? "changed" : names[entries[position]]);
    };
    ASSERT_NO_FATAL_FAILURE(apply(false));
    QzVFNavigator navigator;
    QzVFEntry entry;
    ASSERT_EQ(view.GetNavigator(&navigator), 0u);
    std::vector<QzVFEntry> kept;
    for (QzStatus walked = navigator.GotoFirst(&entry); walked != QZ_ERR_END_OF_ENTRIES;
         walked = navigator.Goto(6, &entry)) {
        ASSERT_EQ(walked, 0u);
        ASSERT_NO_FATAL_FAILURE(expect(entry, kept.size(), true));
        if (kept.empty()) {
            ASSERT_NO_FATAL_FAILURE(apply(true));
        }
        kept.push_back(entry);
    }
    ASSERT_EQ(kept.size(), entries.size());
    // Opened again backwards (the read-ahead falls back to single look-ups),
    // each as stored now.
    for (std::size_t position = kept.size(); position-- > 0;) {
        ASSERT_NO_FATAL_FAILURE(expect(kept[position], position, false));
    }
    other.Close();
}

TEST_F(InternalViewTest, ResponsesBelowSelectedPagesAreEntries) {
    QzDocument parent;
    ASSERT_EQ(m_db.GetDocumentByID(m_ids[0], &parent), 0u);
    ASSERT_EQ(parent.Open(0), 0u);
    // A response of another form, filed by its parent (empty folder id).
    QzDocument response = Page({{"h_Form", "Other"}, {"h_Type", "0"}, {"h_FolderUNID", ""}});
    // The response must be saved before the view is opened, as the entries are fixed then. Its
    // h_Form fails the first terms, so @AllDescendants alone lets it in.
    ASSERT_EQ(response.MakeResponse(parent), 0u);
    ASSERT_EQ(response.Save(0), 0u);
    // The index folder's rule: the form's pages of every folder and what lies below them.
    ASSERT_EQ(InternalViewWriter::Write(
                  m_db.GetDatabaseHandle(1), "($VXIndex_Page1)",
                  "SELECT Form =\"h_PageUI\" & h_Form = \"I\"| @AllDescendants & h_Type = \"0\"",
                  {{"h_Name", 1}}),
              0);
    QzViewFolder view;
    ASSERT_EQ(m_db.GetViewFolder("($VXIndex_Page1)", &view), 0u);
    ASSERT_EQ(view.Open(0), 0u);
    // "aaa" of folder X first; the response has no h_Name and sorts first.
    const std::vector<DWORD> walked = Walk(view);
    // Five entries: the three pages, the page of folder X and the response; the page of form J
    // fails. The size is asserted first because the checks below index into the vector.
    ASSERT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked[0], response.GetNoteID());
    EXPECT_EQ(std::vector<DWORD>(walked.begin() + 2, walked.end()),
              (std::vector<DWORD>{m_ids[1], m_ids[0], m_ids[2]}));
}

// A selection without matches is a success with no entries, not an error.
TEST_F(InternalViewTest, EmptyViewEndsAtOnce) {
    ASSERT_EQ(InternalViewWriter::Write(m_db.GetDatabaseHandle(1), "($VXnone)",
                                        "SELECT Form = \"nothing\"", {{"h_Name", 1}}),
              0);
    QzViewFolder view;
    ASSERT_EQ(m_db.GetViewFolder("($VXnone)", &view), 0u);
    ASSERT_EQ(view.Open(0), 0u);
    EXPECT_EQ(view.GetEntryCount(), 0u);
    EXPECT_TRUE(Walk(view).empty());
}

TEST_F(InternalViewTest, MissingViewIsAStatusThrownOnlyWithTheSwitch) {
    QzViewFolder view;
    EXPECT_EQ(m_db.GetViewFolder("($VXmissing)", &view), QZ_ERR_VIEW_NOT_FOUND);
    QzSetThrowAllErrorsGlobal(1);
    try {
        m_db.GetViewFolder("($VXmissing)", &view);
        // Without this line a call that does not throw would pass unnoticed.
        ADD_FAILURE() << "no throw";
    } catch (const QzStatusException& thrown) {
        EXPECT_EQ(thrown.status(), QZ_ERR_VIEW_NOT_FOUND);
    }
    QzSetThrowAllErrorsGlobal(0);
}

} // namespace

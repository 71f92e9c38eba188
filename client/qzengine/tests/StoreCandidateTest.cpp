// The store's reader of the notes that may hold an item text: which notes it
// gives, as saves change the texts, and over files made before the texts were
// kept beside the notes.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

#include "OldFormatFile.h"
#include "QzItemCodec.h"
#include "QzStore.h"
#include "TempDir.h"

namespace {

// The bytes of a text list holding one text.
std::string ListOfOne(const std::string& text) {
    std::string bytes("\1\0", 2);
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>(text.size() >> 8);
    return bytes + text;
}

std::string TextList(const std::vector<std::string>& texts) {
    WORD type = 0;
    std::string bytes;
    QzItemCodec::EncodeText(QzText(texts), type, bytes);
    return bytes;
}

struct StoredNote {
    const char* label;
    WORD noteClass;
    std::vector<QzNoteItem> items;
};

// Notes of every kind of "h_Type" and "h_SystemName" value.
const StoredNote kNotes[] = {
    {"form", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "h_Form"}}},
    {"FORM", 1, {{"H_TYPE", QZ_TYPE_TEXT, 8, "h_Form"}}},
    {"formList", 1, {{"h_Type", QZ_TYPE_TEXT_LIST, 8, ListOfOne("h_Form")}}},
    {"twoTexts", 1, {{"h_Type", QZ_TYPE_TEXT_LIST, 8, TextList({"h_Field", "h_Form"})}}},
    {"number", 1, {{"h_Type", QZ_TYPE_NUMBER, 8, std::string(8, '\0')}}},
    {"page", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "0"}, {"h_SystemName", QZ_TYPE_TEXT, 8, ""}}},
    {"page2", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "0"}}},
    {"none", 1, {{"Form", QZ_TYPE_TEXT, 8, "Memo"}}},
    {"emptyList", 1, {{"h_Type", QZ_TYPE_TEXT_LIST, 8, std::string("\0\0", 2)}}},
    {"field", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "h_Field"}, {"h_Type", QZ_TYPE_TEXT, 8, "h_Form"}}},
    {"calendar",
     1,
     {{"h_Type", QZ_TYPE_TEXT, 8, "1"}, {"h_SystemName", QZ_TYPE_TEXT, 8, "h_Calendar"}}},
    {"tasks",
     1,
     {{"h_Type", QZ_TYPE_TEXT, 8, "1"}, {"h_SystemName", QZ_TYPE_TEXT, 8, "h_TaskList"}}},
    {"folder", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "1"}}},
    {"view", QZ_NOTE_CLASS_VIEW, {{"h_Type", QZ_TYPE_TEXT, 8, "h_Form"}}},
    {"gone", 1, {{"h_Type", QZ_TYPE_TEXT, 8, "h_Form"}}},
};

const char* const kAll =
    "form FORM formList twoTexts number page page2 none emptyList field calendar tasks folder";

// A store file in a scratch directory holding kNotes ("gone" deleted).
class StoreCandidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QzStore::Create(m_path, QzDatabaseInfo(), m_store), 0u);
        DWORD part = 0;
        for (const StoredNote& stored : kNotes) {
            QzNoteData note;
            note.unid = QzUniversalID(UNIVERSALNOTEID_tag{{7, 8}, {++part, 1}});
            note.noteClass = stored.noteClass;
            note.items = stored.items;
            ASSERT_EQ(m_store->SaveNote(note), 0u);
            m_labels[note.noteId] = stored.label;
            m_ids[stored.label] = note.noteId;
        }
        ASSERT_EQ(m_store->DeleteNote(m_ids.at("gone")), 0u);
    }

    // The labels of the notes read for `choices`, in the order read. The
    // scan of rows in place, read in pieces of a few ids, reads the same.
    std::string Candidates(QzStore& store, const std::vector<QzItemTextChoice>& choices,
                           WORD classMask = QZ_NOTE_CLASS_DOCUMENT) {
        std::string labels;
        const QzStatus status = store.ForEachCandidate(classMask, choices, [&](QzNoteData& note) {
            labels += (labels.empty() ? "" : " ") + m_labels.at(note.noteId);
            return true;
        });
        DWORD last = 0;
        EXPECT_EQ(store.GetLastNoteId(last), 0u);
        std::string scanned;
        QzStatus scanStatus = 0;
        for (DWORD after = 0; scanStatus == 0 && after < last; after += 3) {
            scanStatus = store.ScanNotes(
                classMask, choices, after, std::min(after + 3, last), [&](const QzNoteRow& row) {
                    scanned += (scanned.empty() ? "" : " ") + m_labels.at(row.noteId);
                    return true;
                });
        }
        EXPECT_EQ(scanStatus, status);
        if (status == 0) {
            EXPECT_EQ(scanned, labels);
        }
        return status == 0 ? labels : "error " + std::to_string(status);
    }

    // Loads the note, lets `change` change it, and saves it.
    void Change(QzStore& store, const char* label, const std::function<void(QzNoteData&)>& change) {
        QzNoteData note;
        ASSERT_EQ(store.LoadNote(m_ids.at(label), note), 0u);
        change(note);
        ASSERT_EQ(store.SaveNote(note), 0u);
    }

    TempDir m_dir;
    const std::string m_path = m_dir / "main.qdb";
    std::unique_ptr<QzStore> m_store;
    std::map<DWORD, std::string> m_labels;
    std::map<std::string, DWORD> m_ids;
};

const QzItemText kForm{"h_Type", "h_Form"};
const QzItemText kCalendar{"h_SystemName", "h_Calendar"};

// Every note whose item may read as the text is given (one text of it, a list
// of one, or a value that is not one text), and no other: pages, and notes
// of other texts, are not read.
TEST_F(StoreCandidateTest, NotesThatMayHoldTheTextAreReadAndNoOthers) {
    const struct {
        const char* name;
        std::vector<QzItemTextChoice> choices;
        const char* labels;
    } cases[] = {
        {"a form's type", {{kForm}}, "form FORM formList twoTexts number"},
        {"an item named in other case",
         {{{"H_TYPE", "h_Form"}}},
         "form FORM formList twoTexts number"},
        {"no type", {{{"h_Type", ""}}}, "twoTexts number none emptyList"},
        {"either of two items",
         {{kForm, kCalendar}},
         "form FORM formList twoTexts number calendar"},
        {"either of two texts",
         {{kForm, {"h_Type", "1"}}},
         "form FORM formList twoTexts number calendar tasks folder"},
        {"two choices: the first served",
         {{{"h_Type", "h_Field"}}, {kCalendar}},
         "twoTexts number field"},
        {"an item not kept in the first choice", {{{"Form", "Memo"}}, {kCalendar}}, "calendar"},
        {"pages' type: every note", {{{"h_Type", "0"}}}, kAll},
        {"no system name: every note", {{{"h_SystemName", ""}}}, kAll},
        {"an item not kept: every note", {{{"Form", "Memo"}}}, kAll},
        {"a choice with an item not kept: every note", {{kForm, {"Form", "Memo"}}}, kAll},
        {"no choice: every note", {}, kAll},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Candidates(*m_store, c.choices), c.labels) << c.name;
    }
    EXPECT_EQ(Candidates(*m_store, {{kForm}}, QZ_NOTE_CLASS_VIEW), "view");
    EXPECT_EQ(Candidates(*m_store, {{kForm}}, 0xFFFF), "form FORM formList twoTexts number view");
}

// A save that changes, removes or adds the item moves the note among the
// look-ups, here and for another connection; a merged save keeps the text
// of the note as it is now stored.
TEST_F(StoreCandidateTest, SavesMoveTheNoteToItsNewText) {
    std::unique_ptr<QzStore> other;
    ASSERT_EQ(QzStore::Open(m_path, other), 0u);
    Change(*m_store, "form", [](QzNoteData& note) { note.items[0].value = "0"; });
    Change(*m_store, "formList", [](QzNoteData& note) { note.RemoveItems("h_Type"); });
    Change(*other, "page", [](QzNoteData& note) { note.items[0].value = "h_Form"; });
    Change(*other, "none", [](QzNoteData& note) {
        note.items.push_back({"h_Type", QZ_TYPE_TEXT_LIST, 8, ListOfOne("h_Form")});
    });
    Change(*m_store, "number", [](QzNoteData& note) {
        note.items[0] = {"h_Type", QZ_TYPE_TEXT, 8, "1"};
    });
    for (QzStore* store : {m_store.get(), other.get()}) {
        EXPECT_EQ(Candidates(*store, {{kForm}}), "FORM twoTexts page none");
        EXPECT_EQ(Candidates(*store, {{{"h_Type", ""}}}), "formList twoTexts emptyList");
    }

    // Two copies of one note: the other connection changes the type, this one
    // another item; the merge keeps both changes, and so does the look-up.
    QzNoteData mine;
    ASSERT_EQ(m_store->LoadNote(m_ids.at("FORM"), mine), 0u);
    Change(*other, "FORM", [](QzNoteData& note) { note.items[0].value = "h_Field"; });
    mine.items.push_back({"Subject", QZ_TYPE_TEXT, 8, "Kept"});
    ASSERT_EQ(m_store->SaveNote(mine), 0u);
    EXPECT_EQ(mine.GetItem("h_Type")->value, "h_Field");
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "twoTexts page none");
    EXPECT_EQ(Candidates(*other, {{{"h_Type", "h_Field"}}}), "FORM twoTexts field");

    // Several notes in one transaction.
    std::vector<QzNoteData> notes(2);
    ASSERT_EQ(m_store->LoadNote(m_ids.at("page2"), notes[0]), 0u);
    ASSERT_EQ(m_store->LoadNote(m_ids.at("folder"), notes[1]), 0u);
    notes[0].items[0].value = "1";
    notes[1].items[0].value = "h_Form";
    ASSERT_EQ(m_store->SaveNotes(notes), 0u);
    EXPECT_EQ(Candidates(*other, {{{"h_Type", "1"}}}), "twoTexts number page2 calendar tasks");
    EXPECT_EQ(Candidates(*other, {{kForm}}), "twoTexts page none folder");
}

// A file of the first format is given the texts when first opened for
// writing, and then looks notes up as a new one does; opened for reading
// only it is left as it is and reads every note.
TEST_F(StoreCandidateTest, FileOfTheFirstFormatIsUpgradedWhenOpenedForWriting) {
    m_store.reset();
    ASSERT_EQ(MakeFirstFormat(m_path), "");
    ASSERT_EQ(FormatVersionOf(m_path), 1);
    {
        ReadOnlyFile readOnly(m_path);
        if (!readOnly.Made()) {
            GTEST_SKIP() << "no file without write permission on this system";
        }
        ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
        EXPECT_EQ(Candidates(*m_store, {{kForm}}), kAll);
        EXPECT_EQ(Candidates(*m_store, {{kCalendar}}), kAll);
        m_store.reset();
    }
    EXPECT_EQ(FormatVersionOf(m_path), 1);

    ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
    EXPECT_EQ(FormatVersionOf(m_path), 4);
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "form FORM formList twoTexts number");
    EXPECT_EQ(Candidates(*m_store, {{kCalendar}}), "calendar");
    Change(*m_store, "page", [](QzNoteData& note) { note.items[0].value = "h_Form"; });
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "form FORM formList twoTexts number page");
    QzNoteData note;
    ASSERT_EQ(m_store->LoadNote(m_ids.at("field"), note), 0u);
    EXPECT_EQ(note.items.size(), 2u) << "the upgrade changed a note";

    // Opened again: nothing more to do.
    m_store.reset();
    ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "form FORM formList twoTexts number page");
}

// An upgrade that stopped half-way (another connection took the file): the
// file is read by reading every note, saves keep the texts, and the next
// open for writing finishes it.
TEST_F(StoreCandidateTest, UpgradeStoppedHalfWayIsFinishedByTheNextOpen) {
    m_store.reset();
    ASSERT_EQ(MakeHalfUpgraded(m_path, static_cast<int>(m_ids.at("number"))), "");
    {
        ReadOnlyFile readOnly(m_path);
        if (!readOnly.Made()) {
            GTEST_SKIP() << "no file without write permission on this system";
        }
        ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
        EXPECT_EQ(Candidates(*m_store, {{kForm}}), kAll);
        m_store.reset();
    }
    EXPECT_EQ(FormatVersionOf(m_path), 2);

    std::unique_ptr<QzStore> reader;
    ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
    ASSERT_EQ(QzStore::Open(m_path, reader), 0u);
    EXPECT_EQ(FormatVersionOf(m_path), 4);
    Change(*m_store, "field", [](QzNoteData& note) { note.items.erase(note.items.begin()); });
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "form FORM formList twoTexts number field");
    EXPECT_EQ(Candidates(*reader, {{kCalendar}}), "calendar");
}

// A store that opened the old file while another connection was writing to
// it leaves the upgrade to a later open; once one has upgraded the file, the
// first store's saves keep the texts too.
TEST_F(StoreCandidateTest, StoreOpenedBeforeAnotherUpgradedTheFileKeepsTheTexts) {
    m_store.reset();
    ASSERT_EQ(MakeFirstFormat(m_path), "");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::unique_ptr<QzStore> early;
    const QzStatus opened = QzStore::Open(m_path, early); // waits for the writer, then gives up
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    ASSERT_EQ(opened, 0u);
    EXPECT_EQ(FormatVersionOf(m_path), 1);
    EXPECT_EQ(Candidates(*early, {{kForm}}), kAll);

    ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
    EXPECT_EQ(FormatVersionOf(m_path), 4);
    Change(*early, "page", [](QzNoteData& note) { note.items[0].value = "h_Form"; });
    Change(*early, "form", [](QzNoteData& note) { note.items[0].value = "0"; });
    EXPECT_EQ(Candidates(*m_store, {{kForm}}), "FORM formList twoTexts number page");
    EXPECT_EQ(Candidates(*early, {{kForm}}), "FORM formList twoTexts number page");
}

// Design notes are read through an index of their own once the file has
// it, and before, on a file opened for reading only: the same notes either
// way, as saves and deletions change them.
TEST_F(StoreCandidateTest, DesignNotesReadAlikeWithAndWithoutTheirIndex) {
    auto read = [this](QzStore& store, WORD classMask) {
        std::string labels;
        EXPECT_EQ(store.ForEachNote(classMask,
                                    [&](QzNoteData& note) {
                                        labels +=
                                            (labels.empty() ? "" : " ") + m_labels.at(note.noteId);
                                        return true;
                                    }),
                  0u);
        return labels;
    };
    QzNoteData view;
    view.unid = QzUniversalID(UNIVERSALNOTEID_tag{{7, 8}, {99, 1}});
    view.noteClass = QZ_NOTE_CLASS_VIEW;
    view.items = {{"$TITLE", QZ_TYPE_TEXT, 8, "Second"}};
    ASSERT_EQ(m_store->SaveNote(view), 0u);
    m_labels[view.noteId] = "second";
    const std::string all = std::string(kAll) + " view second";
    EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_VIEW), "view second");
    EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_DOCUMENT), kAll);
    EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_DOCUMENT | QZ_NOTE_CLASS_VIEW), all);

    m_store.reset();
    ASSERT_EQ(MakeThirdFormat(m_path), "");
    {
        ReadOnlyFile readOnly(m_path);
        if (!readOnly.Made()) {
            GTEST_SKIP() << "no file without write permission on this system";
        }
        ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
        EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_VIEW), "view second");
        m_store.reset();
    }
    EXPECT_EQ(FormatVersionOf(m_path), 3);
    ASSERT_EQ(QzStore::Open(m_path, m_store), 0u);
    EXPECT_EQ(FormatVersionOf(m_path), 4);
    ASSERT_EQ(m_store->DeleteNote(m_ids.at("view")), 0u);
    Change(*m_store, "folder", [](QzNoteData& note) { note.noteClass = QZ_NOTE_CLASS_VIEW; });
    EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_VIEW), "folder second");
    EXPECT_EQ(read(*m_store, QZ_NOTE_CLASS_DOCUMENT | QZ_NOTE_CLASS_VIEW),
              "form FORM formList twoTexts number page page2 none emptyList field calendar tasks "
              "folder second");
}

} // namespace

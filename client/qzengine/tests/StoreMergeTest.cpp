// Saves of copies loaded before another writer saved: what each copy changed
// lands on the note as stored, what it left alone keeps the stored value.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "AwkwardValues.h"
#include "QzItemCodec.h"
#include "QzStore.h"
#include "TempDir.h"

namespace {

using Change = std::function<void(QzNoteData&)>;

// "name=value" per item in note order; a "$FILE" item shows its file's name.
std::vector<std::string> Listing(const QzNoteData& note) {
    std::vector<std::string> listing;
    for (const QzNoteItem& item : note.items) {
        // A value counts as a file only when its type says so and it decodes, with 0 meaning
        // success. One that does not decode is listed with its raw bytes, so it shows up as a
        // mismatch instead of vanishing. Types and flags do not appear in the listing.
        QzObjectInfo info;
        if (item.type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                      item.value.size(), info) == 0) {
            listing.push_back(item.name + "=" + info.name);
        } else {
            listing.push_back(item.name + "=" + item.value);
        }
    }
    return listing;
}

// Drops the items of that name and appends one, so a set item ends up last in the copy:
// Set("Subject", "s1") on the note of SetUp gives Form, Body, Body, Status, Subject. The expected
// orders below depend on this. Name and value are captured by copy because the change runs after
// the call that made it has returned.
Change Set(const std::string& name, const std::string& value) {
    return [name, value](QzNoteData& note) {
        note.RemoveItems(name);
        note.items.push_back({name, QZ_TYPE_TEXT, QZ_ITEM_SUMMARY, value});
    };
}

Change Remove(const std::string& name) {
    return [name](QzNoteData& note) { note.RemoveItems(name); };
}

// Adds both halves of an attachment: the item that describes it and the bytes to store. The
// content is the file's own name, so a test can check the bytes with no separate record of them.
// Unlike Set it removes nothing, so "$FILE" items add up.
Change Attach(const std::string& name) {
    return [name](QzNoteData& note) {
        QzObjectInfo info;
        info.name = name;
        info.size = static_cast<DWORD>(name.size());
        std::string value;
        QzItemCodec::EncodeObject(info, value);
        note.items.push_back({"$FILE", QZ_TYPE_OBJECT, 0, value});
        note.newObjects.push_back({name, std::make_shared<const std::string>(name)});
    };
}

// Runs both changes on the same copy, in order; a Remove placed after a Set of the same name would
// drop what was set.
Change Both(const Change& first, const Change& second) {
    return [first, second](QzNoteData& note) {
        first(note);
        second(note);
    };
}

Change Nothing() {
    return [](QzNoteData&) {};
}

// Both copies load the stored note; the first saves, then the second.
struct MergeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Change first;
    Change second;
    // Listing of the stored note after both saves; the order of the items counts too.
    std::vector<std::string> expected;
};

// Three connections to one file: two writers and a reader that never writes, so what the reader
// loads comes from the database and not from a writer's own copy.
class StoreMergeTest : public ::testing::TestWithParam<MergeCase> {
protected:
    void SetUp() override {
        QzDatabaseInfo info;
        info.unidFilePart[0] = 7;
        ASSERT_EQ(QzStore::Create(m_dir / "main.qdb", info, m_first), 0u);
        ASSERT_EQ(QzStore::Open(m_dir / "main.qdb", m_second), 0u);
        ASSERT_EQ(QzStore::Open(m_dir / "main.qdb", m_reader), 0u);
        QzNoteData note;
        note.unid = QzUniversalID(UNIVERSALNOTEID_tag{{7, 0}, {1, 1}});
        // Two items share the name Body with Subject between them, which lets the cases show that
        // a name is merged as a group and that untouched items keep their places.
        note.items = {{"Form", QZ_TYPE_TEXT, QZ_ITEM_SUMMARY, "Page"},
                      {"Body", QZ_TYPE_TEXT, 0, "part one"},
                      {"Subject", QZ_TYPE_TEXT, QZ_ITEM_SUMMARY, "s0"},
                      {"Body", QZ_TYPE_TEXT, 0, "part two"},
                      {"Status", QZ_TYPE_TEXT, QZ_ITEM_SUMMARY, "t0"}};
        ASSERT_EQ(m_first->SaveNote(note), 0u);
        // The save fills in the id of a new note; the tests use it to load the same note on all
        // three connections.
        m_noteId = note.noteId;
    }

    // Declared before the stores, so it is destroyed after them, when their connections to the
    // file in it are gone.
    TempDir m_dir;
    std::unique_ptr<QzStore> m_first;
    std::unique_ptr<QzStore> m_second;
    std::unique_ptr<QzStore> m_reader;
    DWORD m_noteId = 0;
};

TEST_P(StoreMergeTest, EachCopyWritesOnlyWhatItChanged) {
    const MergeCase& c = GetParam();
    QzNoteData first;
    QzNoteData second;
    // Both loads come before either save, so the second copy still starts from the old note when
    // the first one's changes are already stored.
    ASSERT_EQ(m_first->LoadNote(m_noteId, first), 0u);
    ASSERT_EQ(m_second->LoadNote(m_noteId, second), 0u);
    c.first(first);
    c.second(second);
    // The first save finds the note as its copy loaded it; the second finds one that may have
    // moved on and has to merge. Swapping the two would turn the later writer of each case into
    // the earlier one.
    ASSERT_EQ(m_first->SaveNote(first), 0u);
    ASSERT_EQ(m_second->SaveNote(second), 0u);

    QzNoteData stored;
    ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
    EXPECT_EQ(Listing(stored), c.expected);
    EXPECT_EQ(Listing(second), c.expected) << "the saved copy must hold what is stored";
    // Every attached file the note lists is stored, and only those.
    for (const QzNoteItem& item : stored.items) {
        QzObjectInfo info;
        if (item.type == QZ_TYPE_OBJECT &&
            QzItemCodec::DecodeObject(item.type, reinterpret_cast<const BYTE*>(item.value.data()),
                                      item.value.size(), info) == 0) {
            std::string data;
            EXPECT_EQ(m_reader->LoadObject(m_noteId, info.name, data), 0u) << info.name;
            EXPECT_EQ(data, info.name);
        }
    }
}

// The listing of the note that SetUp stores; the two must be changed together.
const std::vector<std::string> kStart{"Form=Page", "Body=part one", "Subject=s0", "Body=part two",
                                      "Status=t0"};

// The first save writes its copy in that copy's order. The second replaces a changed name where
// the stored note has it and appends it where the stored note lacks it. In the first case the
// stored order becomes Form, Body, Body, Status, Subject=s1; the second copy changed only Status,
// which becomes t2 in place, and its old Subject=s0 is ignored. In LaterChangeWinsOverRemoval the
// stored note has no Status any more, so t2 goes to the end.
INSTANTIATE_TEST_SUITE_P(
    Writers, StoreMergeTest,
    ::testing::Values(
        MergeCase{"DifferentItemsBothLand",
                  Set("Subject", "s1"),
                  Set("Status", "t2"),
                  {"Form=Page", "Body=part one", "Body=part two", "Status=t2", "Subject=s1"}},
        MergeCase{"SameItemLaterSaveWins",
                  Set("Subject", "s1"),
                  Set("Subject", "s2"),
                  {"Form=Page", "Body=part one", "Body=part two", "Status=t0", "Subject=s2"}},
        MergeCase{"NewItemsOfBothLand",
                  Set("Owner", "o1"),
                  Set("Reader", "r2"),
                  {"Form=Page", "Body=part one", "Subject=s0", "Body=part two", "Status=t0",
                   "Owner=o1", "Reader=r2"}},
        MergeCase{"RemovalByTheFirstStays",
                  Remove("Status"),
                  Set("Subject", "s2"),
                  {"Form=Page", "Body=part one", "Subject=s2", "Body=part two"}},
        MergeCase{"LaterRemovalWinsOverChange",
                  Set("Status", "t1"),
                  Remove("Status"),
                  {"Form=Page", "Body=part one", "Subject=s0", "Body=part two"}},
        MergeCase{"LaterChangeWinsOverRemoval",
                  Remove("Status"),
                  Set("Status", "t2"),
                  {"Form=Page", "Body=part one", "Subject=s0", "Body=part two", "Status=t2"}},
        // A name of several items moves as a whole.
        MergeCase{"ItemsOfOneNameStayTogether",
                  Both(Remove("Body"), Both(Set("Body", "new one"), Set("Body2", "x"))),
                  Set("Subject", "s2"),
                  {"Form=Page", "Subject=s2", "Status=t0", "Body=new one", "Body2=x"}},
        MergeCase{"AttachmentsOfBothLand",
                  Attach("a.txt"),
                  Attach("b.txt"),
                  {"Form=Page", "Body=part one", "Subject=s0", "Body=part two", "Status=t0",
                   "$FILE=a.txt", "$FILE=b.txt"}},
        MergeCase{"UnchangedCopyKeepsTheOthersWrite",
                  Set("Subject", "s1"),
                  Nothing(),
                  {"Form=Page", "Body=part one", "Body=part two", "Status=t0", "Subject=s1"}},
        MergeCase{"NothingChangedNothingMoves", Nothing(), Nothing(), kStart}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Awkward texts written by two writers at once come back byte for byte,
// each in its own item.
TEST_F(StoreMergeTest, AwkwardTextsOfBothWritersComeBackExactly) {
    const std::vector<tvxtest::AwkwardValue> texts = tvxtest::AwkwardValues("text");
    // Neighbouring texts are paired, so three texts give the pairs 0 and 1, then 1 and 2. With
    // fewer than two the loop would make no pass and the test would prove nothing.
    ASSERT_GT(texts.size(), 1u);
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        QzNoteData first;
        QzNoteData second;
        // Each pass loads again, as the note now holds the texts of the pass before.
        ASSERT_EQ(m_first->LoadNote(m_noteId, first), 0u);
        ASSERT_EQ(m_second->LoadNote(m_noteId, second), 0u);
        Set("Subject", texts[i].value)(first);
        Set("Status", texts[i + 1].value)(second);
        ASSERT_EQ(m_first->SaveNote(first), 0u);
        ASSERT_EQ(m_second->SaveNote(second), 0u);
        QzNoteData stored;
        ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
        // GetItem gives a null pointer for a name that is not there, so these checks must end the
        // test before the values are read.
        ASSERT_NE(stored.GetItem("Subject"), nullptr);
        ASSERT_NE(stored.GetItem("Status"), nullptr);
        EXPECT_EQ(stored.GetItem("Subject")->value, texts[i].value) << texts[i].why;
        EXPECT_EQ(stored.GetItem("Status")->value, texts[i + 1].value) << texts[i + 1].why;
    }
}

// A copy whose origin is the stored note is written exactly as it is, in its
// own order, and an attachment it removes goes with its stored file.
TEST_F(StoreMergeTest, CopyOfTheStoredNoteIsWrittenAsItIs) {
    QzNoteData note;
    ASSERT_EQ(m_first->LoadNote(m_noteId, note), 0u);
    Attach("pic.gif")(note);
    // After this save the stored note is the copy's origin, so the next save from the same copy
    // has nothing to merge.
    ASSERT_EQ(m_first->SaveNote(note), 0u);
    // With the file's item the copy holds six items: index 0 is Form, 2 is Subject and 4 is
    // Status. The swap and the cleared flag leave names and values alone, so they would be lost if
    // the save looked at those only.
    std::swap(note.items[0], note.items[4]);
    note.items[2].flags = 0;
    note.RemoveItems("$FILE");
    ASSERT_EQ(m_first->SaveNote(note), 0u);
    QzNoteData stored;
    ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
    EXPECT_EQ(stored.items, note.items);
    std::string data;
    EXPECT_EQ(m_reader->LoadObject(m_noteId, "pic.gif", data), QZ_ERR_ATTACHMENT_NOT_FOUND);
}

TEST_F(StoreMergeTest, WithoutForceAChangedNoteIsRefusedAndNothingWritten) {
    QzNoteData stale;
    QzNoteData fresh;
    ASSERT_EQ(m_first->LoadNote(m_noteId, stale), 0u);
    ASSERT_EQ(m_second->LoadNote(m_noteId, fresh), 0u);
    // Unchanged since loaded: saved, also twice from the same copy.
    Set("Subject", "s2")(fresh);
    ASSERT_EQ(m_second->SaveNote(fresh, false), 0u);
    Set("Status", "t2")(fresh);
    // Passes because the save before it also renewed the copy's origin; measured against the note
    // as first loaded, the copy would conflict with its own write.
    ASSERT_EQ(m_second->SaveNote(fresh, false), 0u);

    Set("Subject", "lost?")(stale);
    Attach("stale.txt")(stale);
    const std::vector<QzNoteItem> before = stale.items;
    EXPECT_EQ(m_first->SaveNote(stale, false), QZ_ERR_CONFLICT);
    EXPECT_EQ(stale.items, before) << "a refused save must leave the copy as it was";
    QzNoteData stored;
    ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
    EXPECT_EQ(stored.items, fresh.items);
    std::string data;
    EXPECT_EQ(m_reader->LoadObject(m_noteId, "stale.txt", data), QZ_ERR_ATTACHMENT_NOT_FOUND);

    // The connection goes on; with force the same copy merges.
    ASSERT_EQ(m_first->SaveNote(stale), 0u);
    ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
    // The second save of the fresh copy left Subject before Status. The merge therefore puts
    // "lost?" in Subject's place, keeps t2, which the stale copy never touched, and appends the
    // file.
    EXPECT_EQ(Listing(stored),
              (std::vector<std::string>{"Form=Page", "Body=part one", "Body=part two",
                                        "Subject=lost?", "Status=t2", "$FILE=stale.txt"}));
    // A class changed by another writer is a change too.
    ASSERT_EQ(m_first->LoadNote(m_noteId, stale), 0u);
    ASSERT_EQ(m_second->LoadNote(m_noteId, fresh), 0u);
    // Only the class changes, no item, so a comparison of items alone would let the save without
    // force through.
    fresh.noteClass = QZ_NOTE_CLASS_VIEW;
    ASSERT_EQ(m_second->SaveNote(fresh), 0u);
    EXPECT_EQ(m_first->SaveNote(stale, false), QZ_ERR_CONFLICT);
    ASSERT_EQ(m_first->SaveNote(stale), 0u);
    ASSERT_EQ(m_reader->LoadNote(m_noteId, stored), 0u);
    EXPECT_EQ(stored.noteClass, QZ_NOTE_CLASS_VIEW) << "a class this copy left alone came back";
}

// An item one writer removed can be set again by the other, but a note cannot come back this way:
// its save fails with the same status whether or not force is given, and the reader still finds it
// deleted.
TEST_F(StoreMergeTest, DeletedNoteStaysDeletedWithOrWithoutForce) {
    QzNoteData copy;
    ASSERT_EQ(m_first->LoadNote(m_noteId, copy), 0u);
    ASSERT_EQ(m_second->DeleteNote(m_noteId), 0u);
    Set("Subject", "back?")(copy);
    EXPECT_EQ(m_first->SaveNote(copy), QZ_ERR_CANNOT_OPEN);
    EXPECT_EQ(m_first->SaveNote(copy, false), QZ_ERR_CANNOT_OPEN);
    QzNoteData stored;
    EXPECT_EQ(m_reader->LoadNote(m_noteId, stored), QZ_ERR_CANNOT_OPEN);
}

} // namespace

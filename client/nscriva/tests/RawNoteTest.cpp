// Raw notes by id: item reads as stored, appends, updates, deletes, handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "ProceduralFixture.h"
#include "QzDatetime.h"
#include "QzItemCodec.h"
#include "QzStatusException.h"

namespace {

class RawNoteTest : public ProceduralFixture {
protected:
    // Another handle on the page saves a new subject.
    void SaveSubjectElsewhere(const QzDocument& doc, const char* subject) {
        QzDocument other;
        ASSERT_EQ(m_db.GetDocumentByID(doc.GetNoteID(), &other), 0u);
        ASSERT_EQ(other.Open(0), 0u);
        ASSERT_EQ(other.CreateItem("Subject", QzText(subject), 8, QZ_ITEM_OPTION_REPLACE), 0u);
        ASSERT_EQ(other.Save(0), 0u);
        other.Close();
    }
};

// Joins two bytes, low byte first; the casts to BYTE keep a signed char from being sign-extended
// into the upper half.
WORD Word(const std::string& bytes, std::size_t at) {
    return static_cast<WORD>(static_cast<BYTE>(bytes[at]) |
                             (static_cast<BYTE>(bytes[at + 1]) << 8));
}

// A MIME part item's data as the store's rich-text writer makes it.
std::string MimePart(const std::string& body) {
    const std::string header = "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\n"
                               "Content-Type: text/html; charset=ISO-8859-1\r\n\r\n";
    // These 20 bytes stand before the header text. The value block puts its 2-byte type word in
    // front of them, which is why the test finds the header text at byte 22.
    std::string part(20, '\0');
    part[0] = 2;
    part[2] = 2;
    part[6] = 2;
    // The size of header and body together is kept in 16 bits, so it wraps at 65,536. For the
    // first body below it is 101 + 16 = 117.
    const std::size_t total = (header.size() + body.size()) % 65536;
    part[8] = static_cast<char>(total & 0xFF);
    part[9] = static_cast<char>(total >> 8);
    // One byte is enough here because the fixed header is 101 bytes long; a header over 255 would
    // need the next byte too.
    part[12] = static_cast<char>(header.size());
    return part + header + body;
}

TEST_F(RawNoteTest, MimePartsReadBackAsStoredWithTheHeaderTextAtByte22) {
    QzDocument doc;
    ASSERT_EQ(m_db.CreateDocument(&doc), 0u);
    const std::string first = MimePart("<HTML>one</HTML>");
    const std::string second = MimePart("<HTML>two</HTML>");
    ASSERT_EQ(
        doc.CreateItem("PageBody", 25, first.data(), static_cast<DWORD>(first.size()), 3, 0x20000),
        0u);
    ASSERT_EQ(doc.CreateItem("PageBody", 25, second.data(), static_cast<DWORD>(second.size()), 3,
                             0x10000),
              0u);
    ASSERT_EQ(doc.Save(0), 0u);

    const ScvNote note = OpenRaw(doc);
    ScvBlock item;
    ScvBlock value;
    WORD type = 0;
    DWORD length = 0;
    ASSERT_EQ(ScvItemFind(note, "PageBody", 8, &item, &type, &value, &length), 0);
    EXPECT_EQ(type, 25);
    // The length counts the type word as well as the stored data, hence the 2 bytes more.
    EXPECT_EQ(length, first.size() + 2);
    const char* bytes = static_cast<const char*>(ScvBlockLock(value));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Word(std::string(bytes, 2), 0), 25);
    EXPECT_EQ(std::string(bytes + 22, 17), "MIME-Version: 1.0");
    EXPECT_EQ(std::string(bytes + 2, length - 2), first);
    ScvBlockUnlock(value);

    // The search goes on after the item just found, and the lower-case name still matches. The
    // previous block is passed by value, so the same variable can take the new one.
    ASSERT_EQ(ScvItemFindNext(note, item, "pagebody", 8, &item, &type, &value, &length), 0);
    bytes = static_cast<const char*>(ScvBlockLock(value));
    EXPECT_EQ(std::string(bytes + 2, length - 2), second);
    // After the second part there is no further item of that name, so the walk ends with 546, the
    // same status as for a name the note never had.
    EXPECT_EQ(ScvItemFindNext(note, item, "PageBody", 8, &item, &type, &value, &length), 546);
    EXPECT_EQ(ScvItemFind(note, "Missing", 7, &item, &type, &value, &length), 546);
    EXPECT_EQ(ScvNoteClose(note), 0);
}

TEST_F(RawNoteTest, ParentReferenceHasTheParentIdAtByte4) {
    QzDocument parent = Page("Subject", "parent");
    QzDocument child = Page("Subject", "child");
    ASSERT_EQ(child.MakeResponse(parent), 0u);
    ASSERT_EQ(child.Save(0), 0u);
    const ScvNote note = OpenRaw(child);
    const std::string ref = Value(note, "$REF");
    // The type word, a count word and one universal id of 16 bytes, 20 in all; the id therefore
    // starts at byte 4.
    ASSERT_EQ(ref.size(), 2u + 2u + 16u);
    EXPECT_EQ(Word(ref, 2), 1);
    QzUniversalID unid;
    ASSERT_EQ(parent.GetUniversalID(&unid), 0u);
    UNIVERSALNOTEID_tag copied;
    // Copied out bytewise, since a position inside a string need not be aligned for the structure.
    std::memcpy(&copied, ref.data() + 4, 16);
    EXPECT_EQ(QzUniversalID(copied).GetText(), unid.GetText());
    ScvNoteClose(note);
}

TEST_F(RawNoteTest, UpdatedRawNoteLeavesOpenDocumentsAsLoaded) {
    QzDocument doc = Page("Subject", "x");
    // Loads the document's items before the raw note changes anything; the check for a stale copy
    // below depends on this order.
    ASSERT_EQ(doc.Open(0), 0u);
    const ScvNote note = OpenRaw(doc);
    ASSERT_EQ(ScvItemAppend(note, SCV_ITEM_SUMMARY, "Computed_Key", 12, QZ_TYPE_TEXT, "KEY", 3), 0);
    // Moves the clock between the page's save and the update, so that the two do not fall on the
    // same time.
    QzStandinAdmin::AdvanceClock(500);
    ASSERT_EQ(ScvNoteUpdate(note, SCV_UPDATE_FORCE), 0);
    QzTimeDate modified;
    // Read after the update but before the close, because the handle is needed; it is compared
    // below with the time the stored note shows.
    ASSERT_EQ(ScvNoteGetInfo(note, SCV_NOTE_MODIFIED, &modified), 0);
    ScvNoteClose(note);

    EXPECT_FALSE(doc.HasItem("Computed_Key")); // the class library's copy is stale
    QzDocument fresh;
    // A second document object reads the store anew and so does see the appended item.
    ASSERT_EQ(m_db.GetDocumentByID(doc.GetNoteID(), &fresh), 0u);
    ASSERT_EQ(fresh.Open(0), 0u);
    QzText key;
    ASSERT_EQ(fresh.GetItemValue("Computed_Key", &key), 0u);
    EXPECT_STREQ(key.GetText(0), "KEY");
    EXPECT_EQ(fresh.GetLastModified().Compare(QzDatetime(modified)), 0);
}

// A raw note opened before a page was saved elsewhere: without the force
// flag the update is refused and writes nothing; with it, the raw note's
// item lands beside the other write, and a stale class-library copy saved
// afterwards keeps both.
TEST_F(RawNoteTest, UpdateWithoutForceRefusesAPageChangedSinceOpened) {
    QzDocument doc = Page("Subject", "x");
    ASSERT_EQ(doc.Open(0), 0u);
    const ScvNote note = OpenRaw(doc);
    ASSERT_EQ(ScvItemAppend(note, SCV_ITEM_SUMMARY, "Computed_Key", 12, QZ_TYPE_TEXT, "KEY", 3), 0);
    SaveSubjectElsewhere(doc, "y");

    EXPECT_EQ(ScvNoteUpdate(note, 0), SCV_ERR_CONFLICT);
    auto stored = [&](const char* name) {
        const ScvNote fresh = OpenRaw(doc);
        const std::string value = Value(fresh, name);
        ScvNoteClose(fresh);
        return value.empty() ? "(none)" : value.substr(2);
    };
    EXPECT_EQ(stored("Computed_Key"), "(none)");
    EXPECT_EQ(Value(note, "Subject").substr(2), "x") << "a refused update changed the raw note";

    ASSERT_EQ(ScvNoteUpdate(note, SCV_UPDATE_FORCE), 0);
    EXPECT_EQ(stored("Computed_Key"), "KEY");
    EXPECT_EQ(stored("Subject"), "y");
    EXPECT_EQ(Value(note, "Subject").substr(2), "y") << "the raw note must hold what is stored";
    EXPECT_EQ(ScvNoteUpdate(note, 0), 0) << "no one wrote since the last update";
    ScvNoteClose(note);

    ASSERT_EQ(doc.CreateItem("Status", QzText("done"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(doc.Save(0), 0u);
    EXPECT_EQ(stored("Computed_Key"), "KEY");
    EXPECT_EQ(stored("Subject"), "y");
    EXPECT_EQ(stored("Status"), "done");
}

// A raw note of an open document holds what the document loaded, also when
// the page was saved elsewhere since; it is a copy both ways, and its update
// is refused as one opened by id at that moment would be.
TEST_F(RawNoteTest, LoadedNoteIsTheOpenDocumentsCopy) {
    QzDocument doc = Page("Subject", "x");
    ASSERT_EQ(doc.Close(), 0u);
    ScvNote note = 0;
    EXPECT_EQ(ScvNoteOpenLoaded(doc.GetBody(), &note), SCV_ERR_CANNOT_OPEN) << "not open";
    EXPECT_EQ(note, 0u);
    EXPECT_EQ(ScvNoteOpenLoaded(nullptr, &note), SCV_ERR_CANNOT_OPEN);
    EXPECT_EQ(ScvNoteOpenLoaded(doc.GetBody(), nullptr), QzErrorNumber(QZ_ERR_INVALID_ARG));

    ASSERT_EQ(doc.Open(0), 0u);
    SaveSubjectElsewhere(doc, "y");
    ASSERT_EQ(doc.CreateItem("Status", QzText("draft"), 8, QZ_ITEM_OPTION_REPLACE), 0u);

    ASSERT_EQ(ScvNoteOpenLoaded(doc.GetBody(), &note), 0);
    EXPECT_EQ(Value(note, "Subject").substr(2), "x") << "the file was read again";
    EXPECT_EQ(Value(note, "Status").substr(2), "draft");
    ScvNoteId id = 0;
    ASSERT_EQ(ScvNoteGetInfo(note, SCV_NOTE_ID, &id), 0);
    EXPECT_EQ(id, doc.GetNoteID());

    ASSERT_EQ(ScvItemSetText(note, "Subject", "z", 1), 0);
    QzText subject;
    ASSERT_EQ(doc.GetItemValue("Subject", &subject), 0u);
    EXPECT_STREQ(subject.GetText(0), "x") << "the raw note shares the document's items";
    EXPECT_EQ(ScvNoteUpdate(note, 0), SCV_ERR_CONFLICT) << "the page changed after it was loaded";
    const ScvNote stored = OpenRaw(doc);
    EXPECT_EQ(Value(stored, "Subject").substr(2), "y");
    ScvNoteClose(stored);
    EXPECT_EQ(ScvNoteClose(note), 0);
}

TEST_F(RawNoteTest, NewNoteGetsItsIdOnUpdateAndDeletedNotesAnswer551) {
    ScvNote note = 0;
    ASSERT_EQ(ScvNoteCreate(m_handle, &note), 0);
    const WORD viewClass = 8;
    ASSERT_EQ(ScvNoteSetInfo(note, SCV_NOTE_CLASS, &viewClass), 0);
    ASSERT_EQ(ScvItemSetText(note, "$TITLE", "(hidden)", 8), 0);
    // The second call replaces the first title instead of adding another, so the read below finds
    // the new spelling.
    ASSERT_EQ(ScvItemSetText(note, "$TITLE", "(Hidden)", 8), 0);
    ScvNoteId id = 0;
    ASSERT_EQ(ScvNoteGetInfo(note, SCV_NOTE_ID, &id), 0);
    // Until the first update the note is not in the store and has no id.
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(ScvNoteUpdate(note, 0), 0);
    ASSERT_EQ(ScvNoteGetInfo(note, SCV_NOTE_ID, &id), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Value(note, "$TITLE").substr(2), "(Hidden)");
    ScvNoteClose(note);

    ScvNoteId found = 0;
    // Searched in capitals, while the title was stored in mixed case, to show that case does not
    // count.
    EXPECT_EQ(ScvFindDesignNote(m_handle, "(HIDDEN)", 8, &found), 0);
    EXPECT_EQ(found, id);
    EXPECT_EQ(ScvNoteDelete(m_handle, id, 0), 0);
    // A deleted design note is no longer found by name, and its id answers 551, while an id never
    // given out has a status of its own.
    EXPECT_EQ(ScvFindDesignNote(m_handle, "(Hidden)", 8, &found), 1028);
    EXPECT_EQ(ScvNoteOpenById(m_handle, id, SCV_OPEN_RAW_MIME, &note), 551);
    EXPECT_EQ(ScvNoteDelete(m_handle, id + 100, 0), QzErrorNumber(QZ_ERR_NOTE_NOT_FOUND));
}

TEST_F(RawNoteTest, BadHandlesAndArgumentsGiveStatusesEvenWithTheSwitchOn) {
    QzDocument doc = Page("Subject", "x");
    const ScvNote note = OpenRaw(doc);
    ScvBlock value;
    DWORD length = 0;
    // The block is taken while the note is open, so that it can be tried after the close.
    ASSERT_EQ(ScvItemFind(note, "Subject", 7, nullptr, nullptr, &value, &length), 0);
    ASSERT_EQ(ScvNoteClose(note), 0);
    QzSetThrowAllErrorsGlobal(1);

    const ScvStatus invalid = SCV_ERR_INVALID_HANDLE;
    ScvNote other = 0;
    WORD word = 0;
    // The calls run while this table is being filled, in the order written. All of them have thus
    // been made with the switch on before the loop compares a single status.
    struct Case {
        const char* label;
        ScvStatus got;
        ScvStatus expected;
    } cases[] = {
        {"closed note", ScvItemFind(note, "Subject", 7, nullptr, nullptr, nullptr, nullptr),
         invalid},
        {"closed note twice", ScvNoteClose(note), invalid},
        {"update closed note", ScvNoteUpdate(note, 0), invalid},
        {"made-up database", ScvNoteOpenById(0x7777, 1, 0, &other), invalid},
        {"id never used", ScvNoteOpenById(m_handle, 9999, 0, &other),
         QzErrorNumber(QZ_ERR_NOTE_NOT_FOUND)},
        {"id zero", ScvNoteOpenById(m_handle, 0, 0, &other), QzErrorNumber(QZ_ERR_NOTE_NOT_FOUND)},
        {"no output", ScvNoteOpenById(m_handle, doc.GetNoteID(), 0, nullptr),
         QzErrorNumber(QZ_ERR_INVALID_ARG)},
        {"unknown header field", ScvNoteGetInfo(note, 99, &word), invalid},
        {"design look-up without a name", ScvFindDesignNote(m_handle, nullptr, 8, nullptr),
         QzErrorNumber(QZ_ERR_INVALID_ARG)},
        {"unlock of a closed note's block", ScvBlockUnlock(value), invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.label;
    }
    // Locking has no status to return, so a block of a closed note gives null.
    EXPECT_EQ(ScvBlockLock(value), nullptr);
    // Switched off again so that the setting does not reach the class-library call below or later
    // tests.
    QzSetThrowAllErrorsGlobal(0);

    // A closed database: its handle stays, calls answer "not open".
    m_db.Close();
    EXPECT_EQ(ScvNoteOpenById(m_handle, doc.GetNoteID(), 0, &other),
              QzErrorNumber(QZ_ERR_DB_NOT_OPEN));
}

TEST_F(RawNoteTest, OneHandlePerDatabaseShared) {
    QzDatabase copy = m_db;
    // The copied object stands for the same open database, so it must get the handle the fixture
    // already has.
    EXPECT_EQ(copy.GetDatabaseHandle(1), m_handle);
    // An object that was never opened has no database behind it and gets 0.
    EXPECT_EQ(QzDatabase().GetDatabaseHandle(1), 0u);
    QzDatabase other;
    ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &other, kServer), 0u);
    EXPECT_NE(other.GetDatabaseHandle(1), m_handle);
}

TEST_F(RawNoteTest, SetInfoAcceptsOnlyTheClassesThisClientKeeps) {
    ScvNote note = 0;
    ASSERT_EQ(ScvNoteCreate(m_handle, &note), 0);
    // The classes this client keeps are 1 and 8; 0, 2 and a value with the top bit set stand for
    // the rest.
    for (WORD noteClass : {WORD{0}, WORD{2}, WORD{0x8000}}) {
        EXPECT_EQ(ScvNoteSetInfo(note, SCV_NOTE_CLASS, &noteClass),
                  QzErrorNumber(QZ_ERR_INVALID_ARG))
            << noteClass;
    }
    const ScvNoteId id = 5;
    // The id is read only, since the store gives it on the first update.
    EXPECT_EQ(ScvNoteSetInfo(note, SCV_NOTE_ID, &id), QzErrorNumber(QZ_ERR_INVALID_ARG));
    ScvNoteClose(note);
}

} // namespace

namespace {

// Threads sharing the handle tables: every handle stays its own, and handles
// closed by one thread are refused, not followed, by another.
TEST_F(RawNoteTest, HandleTablesServeSeveralThreads) {
    QzDocument doc = Page("Subject", "shared");
    const DWORD id = doc.GetNoteID();
    // Each thread writes only to its own element, so these two vectors need no lock.
    std::vector<DWORD> lastHandles(4, 0);
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                ScvNote note = 0;
                // The conditions run from left to right: open, read, close, close again. The
                // second close must be refused even while other threads open notes; if numbers
                // were reused, it could close a note of theirs.
                if (ScvNoteOpenById(m_handle, id, SCV_OPEN_RAW_MIME, &note) != 0 ||
                    Value(note, "Subject").substr(2) != "shared" || ScvNoteClose(note) != 0 ||
                    ScvNoteClose(note) != SCV_ERR_INVALID_HANDLE) {
                    ++failures[t];
                }
                ScvMem mem = 0;
                // The block is freed while still locked, which is accepted, and its handle must
                // then lock to null.
                if (ScvMemAlloc(0, 16, &mem) != 0 || ScvMemLock(mem) == nullptr ||
                    ScvMemFree(mem) != 0 || ScvMemLock(mem) != nullptr) {
                    ++failures[t];
                }
                lastHandles[t] = note;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The counts are read only after every join, when no thread can still change them.
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
    }
    // std::unique drops equal neighbours only, so the handles are sorted first. If it returns the
    // end, nothing was dropped and the four threads ended with four different handles.
    std::sort(lastHandles.begin(), lastHandles.end());
    EXPECT_EQ(std::unique(lastHandles.begin(), lastHandles.end()), lastHandles.end());
}

} // namespace

/*
 * Checks how a document holds, finds, saves and merges its items, and which status comes back when
 * something is missing, mistyped, closed or deleted. The tests write items through a document
 * handle, usually pass them through a save, close and reopen, and read them back by name, by
 * position or as raw stored data. The clock is pinned for each test so that times can be compared
 * exactly. Several tests hold more than one handle on the same note, either copies that share its
 * state or handles opened apart that meet only when they save.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzItem.h"
#include "QzItemCodec.h"
#include "QzItemNames.h"
#include "QzNumber.h"
#include "QzPlainText.h"
#include "QzRichText.h"
#include "QzStatusException.h"

namespace {

// Gives each test a new, unsaved document; it has no note ID until the test saves it.
class DocumentTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        // The clock is pinned before the document is created, so that its creation time comes from
        // the pinned value.
        QzStandinAdmin::SetClock(171000000000LL);
        ASSERT_EQ(m_db.CreateDocument(&m_doc), 0u);
    }
    void TearDown() override {
        // googletest calls TearDown even after a failed SetUp or test body, so the pinned time
        // does not carry over into later tests.
        QzStandinAdmin::UseSystemClock();
        ClientFixture::TearDown();
    }

    // Saves, closes and reopens, so that reads come from the file.
    void Reload() {
        // Close is needed between the two: opening a document that is still open does nothing, and
        // reads would then come from memory.
        ASSERT_EQ(m_doc.Save(0), 0u);
        ASSERT_EQ(m_doc.Close(), 0u);
        ASSERT_EQ(m_doc.Open(0), 0u);
    }

    QzDocument m_doc;
};

TEST_F(DocumentTest, TypedItemsKeepTheirFlagsThroughTheFile) {
    // The type follows from the value written: one text gives a text item, two give a text list.
    // The flags must come back as the exact number passed in, for example 1096 for the readers.
    struct Case {
        const char* name;
        DWORD flags;
        WORD type;
    } cases[] = {{"h_Name", 8, QZ_TYPE_TEXT},
                 {"h_Authors", 104, QZ_TYPE_TEXT_LIST},
                 {"h_Readers", 1096, QZ_TYPE_TEXT_LIST},
                 {"h_Position", 8, QZ_TYPE_NUMBER},
                 {"h_DueDate", 8, QZ_TYPE_TIME}};
    QzText authors;
    authors.Append("CN=Ann");
    authors.Append("[h_Managers]");
    QzDatetime due;
    ASSERT_EQ(due.SetDate(3, 15, 2008), 0u);
    ASSERT_EQ(m_doc.CreateItem("h_Name", QzText("Page one"), 8, 0x20000), 0u);
    ASSERT_EQ(m_doc.CreateItem("h_Authors", authors, 104, 0x20000), 0u);
    ASSERT_EQ(m_doc.CreateItem("h_Readers", authors, 1096, 0x20000), 0u);
    // The number is parsed from text with blanks around it and trailing zeros, and must still come
    // out as 2.5.
    ASSERT_EQ(m_doc.CreateItem("h_Position", QzNumbers(QzNumber(" 2.500000 ").Get()), 8, 0x20000),
              0u);
    ASSERT_EQ(m_doc.CreateItem("h_DueDate", QzDatetimes(due), 8, 0x20000), 0u);
    Reload();
    for (const Case& c : cases) {
        QzItem item;
        ASSERT_EQ(m_doc.GetItem(c.name, &item), 0u) << c.name;
        EXPECT_EQ(item.GetFlags(), c.flags) << c.name;
        EXPECT_EQ(item.GetType(), c.type) << c.name;
    }
    QzNumbers position;
    // Written as "h_Position" and read in capitals, since item names are matched without regard to
    // case.
    ASSERT_EQ(m_doc.GetItemValue("H_POSITION", &position), 0u);
    EXPECT_DOUBLE_EQ(position.Get(0), 2.5);
    QzDatetimes dates;
    ASSERT_EQ(m_doc.GetItemValue("h_DueDate", &dates), 0u);
    ASSERT_EQ(dates.GetCount(), 1u);
    EXPECT_TRUE(dates.Get(0).HasDate());
    EXPECT_FALSE(dates.Get(0).HasTime()) << "a date-only value gained a time";
}

TEST_F(DocumentTest, ReplaceOptionRemovesEveryItemOfTheNameAppendKeepsThem) {
    // With 0x10000 an item is added beside others of its name, so "Body" and "BODY" both stand and
    // the rich text read gathers the two.
    ASSERT_EQ(m_doc.CreateItem("Body", QZ_TYPE_MIME_PART, "a", 1, 3, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("BODY", QZ_TYPE_MIME_PART, "b", 1, 3, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Other", QzText("x"), 8, 0x10000), 0u);
    QzRichText body;
    ASSERT_EQ(m_doc.GetItemValue("body", &body), 0u);
    EXPECT_EQ(body.GetItems().size(), 2u);
    // With 0x20000 all items of the name go first, whatever their case or type. Of the three items
    // "Body", "BODY" and "Other" only the last stays, and the new one makes two.
    ASSERT_EQ(m_doc.CreateItem("body", QzText("c"), 8, 0x20000), 0u);
    Reload();
    QzNoteData stored;
    // Reads the stored note without going through the document, so that the order, the count and
    // the spelling of the names are seen as they were saved.
    ASSERT_EQ(QzStandinAdmin::ReadNote(m_db, m_doc.GetNoteID(), stored), 0u);
    ASSERT_EQ(stored.items.size(), 2u);
    EXPECT_EQ(stored.items[0].name, "Other");
    EXPECT_EQ(stored.items[1].name, "body") << "the replacement goes to the end";
}

TEST_F(DocumentTest, MissingAndMistypedItemsAreStatuses) {
    ASSERT_EQ(m_doc.CreateItem("Count", QzNumbers(3), 8, 0x20000), 0u);
    QzText text;
    EXPECT_EQ(m_doc.GetItemValue("Nothing", &text), QZ_ERR_ITEM_NOT_FOUND);
    // An item that exists but holds a number is told apart from one that does not exist.
    EXPECT_EQ(m_doc.GetItemValue("Count", &text), QZ_ERR_WRONG_TYPE);
    QzItem item;
    EXPECT_EQ(m_doc.GetItem("Nothing", &item), QZ_ERR_ITEM_NOT_FOUND);
    EXPECT_FALSE(m_doc.HasItem("Nothing"));
    EXPECT_TRUE(m_doc.HasItem("COUNT"));

    // A name of 256 characters is refused just like an empty or a null one.
    const std::string longName(256, 'n');
    struct Bad {
        const char* name;
    } badNames[] = {{""}, {nullptr}, {longName.c_str()}};
    for (const Bad& bad : badNames) {
        EXPECT_EQ(m_doc.CreateItem(bad.name, QzText("x"), 8, 0x20000), QZ_ERR_INVALID_ARG);
    }
    QzText tooMany;
    // 70000 values are more than a 16-bit count can express (65535); the call must refuse the list
    // as a whole, not shorten it.
    for (int i = 0; i < 70000; ++i) {
        tooMany.Append("v");
    }
    EXPECT_EQ(m_doc.CreateItem("List", tooMany, 8, 0x20000), QZ_ERR_INVALID_ARG);
    EXPECT_FALSE(m_doc.HasItem("List")) << "a refused item was half written";
}

// Reads by the positions of one walk answer what the reads by name answer:
// the first item of a name, case-blind, whatever the name's length.
TEST_F(DocumentTest, ItemsFoundInOneWalkReadAsTheirNames) {
    // Both names are 72 characters long and differ only in the last one, so a match on length or
    // on a leading part would mix them up.
    const std::string longName = "c_" + std::string(70, 'x');
    const std::string otherLong = "c_" + std::string(69, 'x') + "y"; // same length
    QzDatetime when;
    ASSERT_EQ(when.SetDate(3, 15, 2008), 0u);
    QzText owners;
    owners.Append("CN=Ann");
    owners.Append("CN=Bob");
    ASSERT_EQ(m_doc.CreateItem("Filler", QzText("f"), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Title", QzText("first"), 8, 0x10000), 0u);
    // A second item of the same name in another case: reads must settle on the first one, at
    // position 1.
    ASSERT_EQ(m_doc.CreateItem("TITLE", QzText("second"), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Amount", QzNumbers(2.5), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("When", QzDatetimes(when), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Owner", owners, 0x20, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem(otherLong.c_str(), QzText("other"), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem(longName.c_str(), QzText("long"), 8, 0x10000), 0u);
    Reload();

    QzItemNames names;
    // "Ownex" has the length and the first four letters of the stored "Owner" and must still not
    // be found.
    const char* const wanted[] = {"title", "AMOUNT",  "When",           "Owner",
                                  "Ownex", "Missing", longName.c_str(), otherLong.c_str()};
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        // Add answers the index of the name, and FindItems later fills the positions in that same
        // order.
        EXPECT_EQ(names.Add(wanted[i]), i);
    }
    EXPECT_EQ(names.Add("TiTlE"), 0u) << "a name added again is the same name";
    EXPECT_EQ(names.GetCount(), std::size(wanted));
    std::vector<int> positions;
    ASSERT_EQ(m_doc.FindItems(names, positions), 0u);
    ASSERT_EQ(positions.size(), std::size(wanted));
    EXPECT_EQ(positions[0], 1) << "the first item of the name";
    EXPECT_EQ(positions[4], -1);
    EXPECT_EQ(positions[5], -1);
    // Positions count from 0 in the order the items were created. "Filler" is 0 and "Title" 1, and
    // the long names were created in the opposite order to the one they are asked for here, which
    // gives 7 and then 6.
    EXPECT_EQ(positions[6], 7);
    EXPECT_EQ(positions[7], 6);

    // Reads each name as text, numbers, dates and a bare item, so that failures are compared too:
    // a mistyped or missing item must give the same status by position as by name.
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        SCOPED_TRACE(wanted[i]);
        QzText byName;
        QzText byPosition;
        EXPECT_EQ(m_doc.GetItemValue(wanted[i], positions[i], &byPosition),
                  m_doc.GetItemValue(wanted[i], &byName));
        EXPECT_EQ(byPosition, byName);
        QzNumbers numbersByName;
        QzNumbers numbersByPosition;
        EXPECT_EQ(m_doc.GetItemValue(wanted[i], positions[i], &numbersByPosition),
                  m_doc.GetItemValue(wanted[i], &numbersByName));
        EXPECT_EQ(numbersByPosition.GetValues(), numbersByName.GetValues());
        QzDatetimes datesByName;
        QzDatetimes datesByPosition;
        EXPECT_EQ(m_doc.GetItemValue(wanted[i], positions[i], &datesByPosition),
                  m_doc.GetItemValue(wanted[i], &datesByName));
        EXPECT_EQ(datesByPosition.GetCount(), datesByName.GetCount());
        QzItem itemByName;
        QzItem itemByPosition;
        EXPECT_EQ(m_doc.GetItem(wanted[i], positions[i], &itemByPosition),
                  m_doc.GetItem(wanted[i], &itemByName));
        EXPECT_EQ(itemByPosition.GetName(), itemByName.GetName());
        EXPECT_EQ(itemByPosition.GetFlags(), itemByName.GetFlags());
        EXPECT_EQ(itemByPosition.GetValueBytes(), itemByName.GetValueBytes());
    }
}

// A position read after the items changed, or one FindItems never gives,
// still reads the item of its name; a closed note has no items to find.
TEST_F(DocumentTest, PositionsThatNoLongerFitLookTheNameUp) {
    // "Second" is found at position 1 and moves to 0 when "First" is deleted, which makes the
    // remembered position point past the end.
    ASSERT_EQ(m_doc.CreateItem("First", QzText("1"), 8, 0x10000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Second", QzText("2"), 8, 0x10000), 0u);
    QzItemNames names;
    names.Add("Second");
    std::vector<int> positions;
    ASSERT_EQ(m_doc.FindItems(names, positions), 0u);
    ASSERT_EQ(positions, std::vector<int>{1});
    ASSERT_EQ(m_doc.DeleteItem("First"), 0u);
    // Tries the outdated position 1, the right one 0, one far outside and the constant that stands
    // for no known position; each must lead to the item by its name.
    for (const int position : {positions[0], 0, 5, QZ_ITEM_POSITION_ANY}) {
        QzText text;
        ASSERT_EQ(m_doc.GetItemValue("Second", position, &text), 0u) << position;
        EXPECT_STREQ(text.GetText(0), "2") << position;
    }
    QzText none;
    // -1 is the one position taken at its word: it means the walk did not find the name, so the
    // answer is not found although "Second" exists.
    EXPECT_EQ(m_doc.GetItemValue("Second", -1, &none), QZ_ERR_ITEM_NOT_FOUND);

    ASSERT_EQ(m_doc.Save(0), 0u);
    ASSERT_EQ(m_doc.Close(), 0u);
    EXPECT_EQ(m_doc.FindItems(names, positions), QZ_ERR_DOC_NOT_OPEN);
    // The vector still held a position from the first call; on failure it is reset to -1 for each
    // name, so no old position can be used by mistake.
    EXPECT_EQ(positions, std::vector<int>{-1});
    QzText closed;
    EXPECT_EQ(m_doc.GetItemValue("Second", 0, &closed), QZ_ERR_DOC_NOT_OPEN);
}

TEST_F(DocumentTest, NewDocumentHasIdsTimesAuthorAndSize) {
    QzUniversalID unid;
    ASSERT_EQ(m_doc.GetUniversalID(&unid), 0u);
    EXPECT_FALSE(unid.IsNull()) << "the id must exist before the first save";
    // The note ID is 0 until the first save, unlike the universal ID, which is there from
    // creation.
    EXPECT_EQ(m_doc.GetNoteID(), 0u);
    ASSERT_EQ(m_doc.SetForm("h_PageUI"), 0u);
    // The clock moves between creation and the save inside Reload, so modified minus created must
    // be exactly 500 hundredths, or 5 seconds.
    QzStandinAdmin::AdvanceClock(500);
    Reload();
    EXPECT_NE(m_doc.GetNoteID(), 0u);
    EXPECT_EQ(m_doc.GetAuthor(), "CN=Ann Author/O=Acme");
    EXPECT_EQ(m_doc.GetLastModified().GetUtcHundredths() - m_doc.GetCreated().GetUtcHundredths(),
              500);
    // Only the 8 characters of the value count towards the size; the item's name "Form" does not.
    EXPECT_EQ(m_doc.GetSize(), 8u); // "h_PageUI"
    QzText form;
    ASSERT_EQ(m_doc.GetItemValue("Form", &form), 0u);
    EXPECT_STREQ(form.GetText(0), "h_PageUI");
    QzUniversalID again;
    ASSERT_EQ(m_doc.GetUniversalID(&again), 0u);
    EXPECT_EQ(again, unid);
}

TEST_F(DocumentTest, CopiesShareOneNoteAndCloseDropsUnsavedChanges) {
    ASSERT_EQ(m_doc.CreateItem("Subject", QzText("one"), 8, 0x20000), 0u);
    ASSERT_EQ(m_doc.Save(0), 0u);
    // The copy is a second handle on the same open note, not a second note. Both changes below
    // land in one set of items, so a single save through m_doc stores both.
    QzDocument page = m_doc; // as the writers copy the current document
    ASSERT_EQ(page.CreateItem("Extra", QzText("by the copy"), 8, 0x20000), 0u);
    ASSERT_EQ(m_doc.CreateItem("Subject", QzText("two"), 8, 0x20000), 0u);
    ASSERT_EQ(m_doc.Save(0), 0u);
    ASSERT_EQ(page.Close(), 0u);
    // Closing through the copy closes the note for the other handle as well.
    EXPECT_FALSE(m_doc.IsOpen());
    ASSERT_EQ(m_doc.Open(0), 0u);
    EXPECT_TRUE(m_doc.HasItem("Extra")) << "a save through one copy lost the other's write";
    // This change is closed away without a save, and the reopened document must not show it.
    ASSERT_EQ(m_doc.CreateItem("Unsaved", QzText("x"), 8, 0x20000), 0u);
    ASSERT_EQ(m_doc.Close(), 0u);
    ASSERT_EQ(m_doc.Open(0), 0u);
    EXPECT_FALSE(m_doc.HasItem("Unsaved"));
    EXPECT_EQ(m_doc.Open(0), 0u) << "opening an open document is a no-op";
}

TEST_F(DocumentTest, ItemHandlesSetAndExtendTheNotesItem) {
    QzItem readers;
    ASSERT_EQ(m_doc.CreateItem("h_Readers", QzText("[h_Managers]"), 1096, 0x20000, &readers), 0u);
    // Appending through the item handle changes the note itself: the single text becomes a list of
    // two, and the flags 1096 stay as they were.
    ASSERT_EQ(readers.Append("CN=Bob"), 0u);
    QzItem due;
    // An item can be created with no dates in it and filled later through its handle; the value
    // set last is the one saved.
    ASSERT_EQ(m_doc.CreateItem("h_Due", QzDatetimes(), 8, 0x20000, &due), 0u);
    QzDatetime day;
    ASSERT_EQ(day.SetDate(1, 2, 2003), 0u);
    ASSERT_EQ(due.SetValue(QzDatetimes(day)), 0u);
    Reload();
    QzText list;
    ASSERT_EQ(m_doc.GetItemValue("h_Readers", &list), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetText(1), "CN=Bob");
    QzItem stored;
    ASSERT_EQ(m_doc.GetItem("h_Readers", &stored), 0u);
    EXPECT_EQ(stored.GetFlags(), 1096u);
    QzDatetimes dates;
    ASSERT_EQ(m_doc.GetItemValue("h_Due", &dates), 0u);
    EXPECT_EQ(dates.GetCount(), 1u);
    QzItem number;
    ASSERT_EQ(m_doc.CreateItem("n", QzNumbers(1), 8, 0x20000, &number), 0u);
    // Append works on text, so a number item refuses it with a status.
    EXPECT_EQ(number.Append("x"), QZ_ERR_WRONG_TYPE);
}

TEST_F(DocumentTest, MimePartWrittenRawReadsBackByteForByte) {
    std::string header =
        "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\nContent-Type: text/html; "
        "charset=ISO-8859-1\r\n\r\n";
    // Pins the header's length, because the last check of this test compares a byte of the stored
    // part with that number.
    ASSERT_EQ(header.size(), 101u);
    std::string part = QzPlainText::MakeMimePart(header, "<p>Hello</p>");
    ASSERT_EQ(m_doc.CreateItem("PageBody", QZ_TYPE_MIME_PART, part.data(),
                               static_cast<DWORD>(part.size()), 3, 0x20000),
              0u);
    Reload();
    QzItem item;
    ASSERT_EQ(m_doc.GetItem("PageBody", &item), 0u);
    EXPECT_EQ(item.GetType(), QZ_TYPE_MIME_PART);
    EXPECT_EQ(item.GetFlags(), 3u);
    EXPECT_EQ(item.GetValueBytes(), part);
    // The byte at offset 12 holds the header's length. At 101 it fits in one signed char, which
    // ends at 127; a longer header would need another comparison.
    EXPECT_EQ(item.GetValueBytes()[12], 101);
}

TEST_F(DocumentTest, DeletedNotesAnswer551AndLookUpsFail) {
    ASSERT_EQ(m_doc.Save(0), 0u);
    QzUniversalID unid;
    ASSERT_EQ(m_doc.GetUniversalID(&unid), 0u);
    // This handle is fetched before the delete but never opened, so its later Open is the first
    // one to notice that the note is gone.
    QzDocument found;
    ASSERT_EQ(m_db.GetDocumentByUNID(unid, &found), 0u);
    m_doc.Close();
    ASSERT_EQ(m_db.DeleteDocument(m_doc), 0u) << "deleting a closed document";
    EXPECT_EQ(found.Open(0), QZ_ERR_CANNOT_OPEN);
    EXPECT_EQ(m_doc.Open(0), QZ_ERR_CANNOT_OPEN);
    // A handle that already exists cannot be opened, while a new lookup by ID finds no note: two
    // different statuses for the same deleted note. Text that is no ID at all is answered like an
    // unknown one.
    EXPECT_EQ(m_db.GetDocumentByUNID(unid, &found), QZ_ERR_NOTE_NOT_FOUND);
    EXPECT_EQ(m_db.GetDocumentByUNID("not an id", &found), QZ_ERR_NOTE_NOT_FOUND);
    QzDocument empty;
    // A document that was never attached to a note has a status of its own, for opening as well as
    // for deleting.
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Open(0), QZ_ERR_EMPTY_OBJECT);
    EXPECT_EQ(m_db.DeleteDocument(empty), QZ_ERR_EMPTY_OBJECT);
}

TEST_F(DocumentTest, StaleCopySavedAfterADeleteDoesNotBringTheNoteBack) {
    ASSERT_EQ(m_doc.Save(0), 0u);
    QzDocument stale;
    ASSERT_EQ(m_db.GetDocumentByID(m_doc.GetNoteID(), &stale), 0u);
    // The stale handle must be open before the delete, so that it still holds a complete copy of
    // the note that a save could write back.
    ASSERT_EQ(stale.Open(0), 0u);
    ASSERT_EQ(m_db.DeleteDocument(m_doc), 0u);
    ASSERT_EQ(stale.CreateItem("Late", QzText("write"), 8, 0x20000), 0u);
    // The save is refused instead of creating the note anew, and the Open after it confirms that
    // nothing was restored.
    EXPECT_EQ(stale.Save(0), QZ_ERR_CANNOT_OPEN);
    stale.Close();
    EXPECT_EQ(stale.Open(0), QZ_ERR_CANNOT_OPEN);
}

// Two handles of one page opened apart: a save without the conflict check
// merges, one with it is refused once the other saved, and writes nothing.
TEST_F(DocumentTest, SaveWithConflictCheckRefusesAPageChangedSinceOpened) {
    ASSERT_EQ(m_doc.CreateItem("Subject", QzText("one"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(m_doc.Save(0), 0u);
    QzDocument other;
    ASSERT_EQ(m_db.GetDocumentByID(m_doc.GetNoteID(), &other), 0u);
    // From here on this handle holds the page as it was with the subject "one"; the later checks
    // depend on it being opened before the next save.
    ASSERT_EQ(other.Open(0), 0u);
    ASSERT_EQ(m_doc.CreateItem("Subject", QzText("two"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    // The other handle has only opened the page so far, and this handle's own earlier save does
    // not count as a conflict.
    ASSERT_EQ(m_doc.Save(QZ_SAVE_CHECK_CONFLICT), 0u) << "unchanged by others: saved";

    ASSERT_EQ(other.CreateItem("Status", QzText("late"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    EXPECT_EQ(other.Save(QZ_SAVE_CHECK_CONFLICT), QZ_ERR_CONFLICT);
    // Switches failing calls from returning a status to throwing it. The setting is global, so it
    // is put back to 0 before the remaining checks.
    QzSetThrowAllErrorsGlobal(1);
    QzStatus thrown = 0;
    try {
        // The same save a second time: a refusal does not bring the handle up to date, so the
        // conflict is still there. Without an exception, thrown would stay 0 and the check below
        // would fail.
        other.Save(QZ_SAVE_CHECK_CONFLICT);
    } catch (const QzStatusException& error) {
        thrown = error.status();
    }
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(thrown, QZ_ERR_CONFLICT);
    EXPECT_TRUE(other.HasItem("Status")) << "a refused save must keep the handle's changes";
    QzDocument fresh;
    QzText text;
    ASSERT_EQ(m_db.GetDocumentByID(m_doc.GetNoteID(), &fresh), 0u);
    ASSERT_EQ(fresh.Open(0), 0u);
    EXPECT_FALSE(fresh.HasItem("Status"));
    // Closed here so that the Open further down reads the page again; on an open document it would
    // do nothing and show the state before the merge.
    fresh.Close();

    // Without the check the save merges by item. This handle changed only "Status", so its old
    // subject "one" does not overwrite the stored "two", and the page ends up with "two" and
    // "late".
    ASSERT_EQ(other.Save(0), 0u);
    ASSERT_EQ(other.GetItemValue("Subject", &text), 0u);
    EXPECT_STREQ(text.GetText(0), "two") << "the saved handle must show the other's write";
    ASSERT_EQ(fresh.Open(0), 0u);
    ASSERT_EQ(fresh.GetItemValue("Subject", &text), 0u);
    EXPECT_STREQ(text.GetText(0), "two");
    ASSERT_EQ(fresh.GetItemValue("Status", &text), 0u);
    EXPECT_STREQ(text.GetText(0), "late");
}

} // namespace

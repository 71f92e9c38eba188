/*
 * Notes go in through QzStandinAdmin and come back through QzDocument, QzItem and
 * QzAttachmentArray on the same open database, which shows that the two sides agree on what is
 * stored. The other tests cover failure: a refused write returns a status and stores nothing, and
 * a failed save leaves the document in memory fit for another try.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "ClientFixture.h"
#include "QzAttachmentArray.h"
#include "QzDocument.h"
#include "QzItem.h"
#include "QzItemCodec.h"

namespace {

using AdminTest = ClientFixture;

TEST_F(AdminTest, NotesWrittenAsGivenReadBackThroughTheClassLibrary) {
    QzNoteData note;
    note.noteId = 0x2000;
    note.unid = QzUniversalID(UNIVERSALNOTEID_tag{{1, 2}, {3, 4}});
    note.author = "CN=Fixture/O=Acme";
    QzDatetime created;
    ASSERT_EQ(created.SetText("01/02/2003 04:05:06", QzInternational()), 0u);
    note.created = created.GetTimeDate();
    note.modified = created.GetTimeDate();
    // The explicit length of 4 keeps the leading NUL, where a plain C string would end, so raw
    // bytes can be checked unchanged under an arbitrary type number.
    note.items.push_back({"Odd", 0x7777, 0x3, std::string("\0raw", 4)});
    note.items.push_back({"h_Name", QZ_TYPE_TEXT, 8, "Named"});
    QzStandinAdmin::AttachBytes(note, "pic.GIF", "GIF89a", created.GetTimeDate(),
                                created.GetTimeDate());
    ASSERT_EQ(QzStandinAdmin::WriteNote(m_db, note), 0u);
    EXPECT_EQ(note.noteId, 0x2000u);

    QzDocument document;
    // The text form puts the second word of each pair first: {1, 2} reads 00000002 00000001 and
    // {3, 4} reads 00000004 00000003.
    ASSERT_EQ(m_db.GetDocumentByUNID("00000002000000010000000400000003", &document), 0u);
    ASSERT_EQ(document.Open(0), 0u);
    EXPECT_EQ(document.GetNoteID(), 0x2000u);
    EXPECT_EQ(document.GetAuthor(), "CN=Fixture/O=Acme");
    EXPECT_EQ(document.GetCreated().Compare(created), 0);
    QzItem odd;
    ASSERT_EQ(document.GetItem("odd", &odd), 0u);
    EXPECT_EQ(odd.GetType(), 0x7777);
    EXPECT_EQ(odd.GetValueBytes(), std::string("\0raw", 4));
    QzAttachmentArray attachments;
    ASSERT_EQ(document.GetAttachments(&attachments), 0u);
    ASSERT_EQ(attachments.GetCount(), 1u);
    ASSERT_EQ(attachments[0].Detach((m_dir / "pic.gif").c_str()), 0u);
    std::ifstream in(m_dir / "pic.gif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "GIF89a");

    // New notes continue after the highest id given.
    QzDocument next;
    ASSERT_EQ(m_db.CreateDocument(&next), 0u);
    ASSERT_EQ(next.Save(0), 0u);
    EXPECT_GT(next.GetNoteID(), 0x2000u);

    ASSERT_EQ(QzStandinAdmin::DeleteNote(m_db, 0x2000), 0u);
    // Close drops the note held in memory. Without it Open would be a no-op on an open document
    // and would not meet the deletion.
    document.Close();
    EXPECT_EQ(document.Open(0), QZ_ERR_CANNOT_OPEN);
}

TEST_F(AdminTest, RefusedWritesChangeNothing) {
    std::vector<QzNoteData> notes(2);
    notes[0].items.push_back({"ok", QZ_TYPE_TEXT, 0, "x"});
    notes[1].noteClass = 2; // not a class this client keeps
    EXPECT_EQ(QzStandinAdmin::WriteNotes(m_db, notes), QZ_ERR_INVALID_ARG);
    // The class is made valid again so that the empty item name is the one reason left for a
    // refusal.
    notes[1].noteClass = QZ_NOTE_CLASS_DOCUMENT;
    notes[1].items.push_back({"", QZ_TYPE_TEXT, 0, "x"});
    EXPECT_EQ(QzStandinAdmin::WriteNotes(m_db, notes), QZ_ERR_INVALID_ARG);
    // A clash in the second note rolls back the first.
    notes[1].items.clear();
    notes[1].unid = QzUniversalID(UNIVERSALNOTEID_tag{{9, 9}, {9, 9}});
    // Each note is valid alone, so the clash shows up while storing and the status is a storage
    // error, not an invalid argument.
    notes[0].unid = notes[1].unid;
    EXPECT_EQ(QzStandinAdmin::WriteNotes(m_db, notes), QZ_ERR_STORAGE);
    // An id taken inside the failed transaction must not stay in the caller's note, since 0 is
    // what asks for the next id on a later write.
    EXPECT_EQ(notes[0].noteId, 0u);
    QzDocument none;
    EXPECT_EQ(m_db.GetDocumentByID(1, &none), QZ_ERR_NOTE_NOT_FOUND);

    QzDatabase closed;
    EXPECT_EQ(QzStandinAdmin::WriteNotes(closed, notes), QZ_ERR_DB_NOT_OPEN);
    QzDatabase made;
    // The path differs from the fixture's file in letter case alone, so the check for an existing
    // file has to ignore case.
    EXPECT_EQ(QzStandinAdmin::CreateDatabase(kServer, "tessaly\\alpha\\MAIN.qdb", QzDatabaseInfo(),
                                             &made),
              QZ_ERR_INVALID_ARG)
        << "an existing database was overwritten";
    EXPECT_EQ(QzStandinAdmin::CreateDatabase(kServer, "..\\escape.qdb", QzDatabaseInfo(), &made),
              QZ_ERR_INVALID_ARG);
    // The first ".." only undoes "tessaly"; the second one steps above the data directory, and
    // that is what gets refused.
    EXPECT_EQ(QzStandinAdmin::CreateDirectories(kServer, "tessaly\\..\\..\\x"), QZ_ERR_INVALID_ARG);
}

TEST_F(AdminTest, FailedSaveLeavesTheDocumentAsItWas) {
    QzDocument document;
    ASSERT_EQ(m_db.CreateDocument(&document), 0u);
    ASSERT_EQ(document.CreateItem("Subject", QzText("kept"), 8, 0x20000), 0u);
    QzDatetime before = document.GetLastModified();
    // Copies share one open state, so closing this copy also closes m_db under the document.
    QzDatabase copy = m_db;
    copy.Close();
    EXPECT_EQ(document.Save(0), QZ_ERR_DB_NOT_OPEN);
    EXPECT_EQ(document.GetNoteID(), 0u);
    EXPECT_EQ(document.GetLastModified().Compare(before), 0);
    QzText subject;
    ASSERT_EQ(document.GetItemValue("Subject", &subject), 0u);
    EXPECT_STREQ(subject.GetText(0), "kept");
    ASSERT_EQ(m_db.Open(128, ""), 0u);
    EXPECT_EQ(document.Save(0), 0u) << "the in-memory note survived the failure";
}

} // namespace

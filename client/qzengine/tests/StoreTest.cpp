/*
 * Tests a note store kept in an SQLite file through the status its calls return and what later
 * reads give back. The fixture creates a new database for each test and builds notes whose
 * universal id follows from a number; tests that need another writer open the same path again or
 * fork a child process. Change and write stamps are collected in a set, where a value seen before
 * means that a write went unnoticed. The last tests do without the fixture: they feed in unusable
 * files and bytes, or damage a closed database through plain SQLite and then reopen it.
 */
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QzItemCodec.h"
#include "QzStore.h"
#include "TempDir.h"

namespace {

// The directory is declared before the store, so the store is destroyed first, while the directory
// object still exists.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QzDatabaseInfo info;
        info.title = "Alpha";
        // The two halves differ, so a read that mixed them up would show when another connection
        // checks them.
        info.replicaId[0] = 0x11;
        info.replicaId[1] = 0x22;
        info.unidFilePart[0] = 7;
        info.unidFilePart[1] = 8;
        ASSERT_EQ(QzStore::Create(m_dir / "main.qdb", info, m_store), 0u);
    }

    // Builds an unsaved note whose universal id depends on notePart alone: two calls with the same
    // number clash when both are saved, whatever their form. The third item's name differs from
    // the first one's only in case, which the lookup tests use.
    static QzNoteData Note(DWORD notePart, const std::string& form) {
        QzNoteData note;
        note.unid = QzUniversalID(UNIVERSALNOTEID_tag{{7, 8}, {notePart, 1}});
        note.author = "CN=Tester";
        note.items.push_back({"Form", QZ_TYPE_TEXT, 8, form});
        // The value starts with a zero byte, so its length has to be given: three control bytes
        // and the six of "binary" make 9. Without it the string would end up empty.
        note.items.push_back({"Body", QZ_TYPE_MIME_PART, 3, std::string("\0\1\2binary", 9)});
        note.items.push_back({"form", QZ_TYPE_TEXT, 0, "second of the name"});
        return note;
    }

    TempDir m_dir;
    std::unique_ptr<QzStore> m_store;
};

TEST_F(StoreTest, NotesKeepItemsExactlyAndIdsAreNeverReused) {
    QzNoteData first = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(first), 0u);
    QzNoteData second = Note(2, "Page");
    ASSERT_EQ(m_store->SaveNote(second), 0u);
    EXPECT_GT(second.noteId, first.noteId);

    QzNoteData loaded;
    ASSERT_EQ(m_store->LoadNote(first.noteId, loaded), 0u);
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[1].value, std::string("\0\1\2binary", 9));
    EXPECT_EQ(loaded.items[1].flags, 3u);
    // Names are compared without regard to case: "FORM" finds "Form" at index 0, and the second
    // search passes over "Body" and finds "form" at index 2.
    EXPECT_EQ(loaded.FindItem("FORM"), 0);
    EXPECT_EQ(loaded.FindItem("FORM", 1), 2);
    EXPECT_EQ(loaded.author, "CN=Tester");
    EXPECT_EQ(loaded.unid, first.unid);

    ASSERT_EQ(m_store->DeleteNote(second.noteId), 0u);
    // The load of a deleted note fails but still marks the note as deleted, and the search by
    // universal id goes on giving its id. That tells it apart from an id that was never given out,
    // which has a status of its own.
    EXPECT_EQ(m_store->LoadNote(second.noteId, loaded), QZ_ERR_CANNOT_OPEN);
    EXPECT_TRUE(loaded.deleted);
    DWORD found = 0;
    bool deleted = false;
    ASSERT_EQ(m_store->FindNote(second.unid, found, deleted), 0u);
    EXPECT_EQ(found, second.noteId);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_store->LoadNote(999, loaded), QZ_ERR_NOTE_NOT_FOUND);

    // The deleted note had the highest id, so an id taken as one more than the highest live note
    // would be handed out twice here.
    QzNoteData third = Note(3, "Page");
    ASSERT_EQ(m_store->SaveNote(third), 0u);
    EXPECT_GT(third.noteId, second.noteId) << "an id of a deleted note came back";
}

TEST_F(StoreTest, FailedSaveLeavesNoteAndFileAsTheyWere) {
    QzNoteData first = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(first), 0u);
    QzNoteData clash = Note(1, "Other"); // same universal id
    EXPECT_EQ(m_store->SaveNote(clash), QZ_ERR_STORAGE);
    // The copy must not keep an id from the failed save, or a later save would take it for a note
    // that is already stored.
    EXPECT_EQ(clash.noteId, 0u);
    int count = 0;
    // The comma expression counts the note and then returns true, which asks for the next one.
    ASSERT_EQ(m_store->ForEachNote(0xFFFF, [&count](QzNoteData&) { return ++count, true; }), 0u);
    EXPECT_EQ(count, 1);
    // The connection is usable after the failure.
    QzNoteData next = Note(2, "Page");
    EXPECT_EQ(m_store->SaveNote(next), 0u);
}

TEST_F(StoreTest, TwoConnectionsSeeEachOthersCommittedWrites) {
    std::unique_ptr<QzStore> other;
    ASSERT_EQ(QzStore::Open(m_dir / "main.qdb", other), 0u);
    // The info was written by the creating connection, so this shows that opening reads it from
    // the file.
    EXPECT_EQ(other->GetInfo().title, "Alpha");
    EXPECT_EQ(other->GetInfo().replicaId[1], 0x22u);
    QzNoteData note = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(note), 0u);
    QzNoteData seen;
    ASSERT_EQ(other->LoadNote(note.noteId, seen), 0u);
    // The first store is not reopened after this write; its next load has to give the value the
    // other connection committed.
    seen.items[0].value = "Changed";
    ASSERT_EQ(other->SaveNote(seen), 0u);
    QzNoteData back;
    ASSERT_EQ(m_store->LoadNote(note.noteId, back), 0u);
    EXPECT_EQ(back.items[0].value, "Changed");
}

// The change stamp tells a reader whether anything may have changed since:
// every kind of write, here or on another connection, moves it.
TEST_F(StoreTest, ChangeStampMovesWithEveryWriteAndOnlyThen) {
    QzNoteData note = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(note), 0u);
    std::unique_ptr<QzStore> other;
    ASSERT_EQ(QzStore::Open(m_dir / "main.qdb", other), 0u);
    std::uint64_t stamp = 0;
    ASSERT_EQ(m_store->GetChangeStamp(stamp), 0u);
    std::uint64_t again = 0;
    ASSERT_EQ(m_store->GetChangeStamp(again), 0u);
    EXPECT_EQ(again, stamp) << "reads alone must not move the stamp";
    QzNoteData loaded;
    ASSERT_EQ(m_store->LoadNote(note.noteId, loaded), 0u);
    ASSERT_EQ(m_store->ForEachNote(1, [](QzNoteData&) { return true; }), 0u);
    ASSERT_EQ(m_store->GetChangeStamp(again), 0u);
    EXPECT_EQ(again, stamp);

    // The order matters: the delete comes last because the entries before it use the note. The two
    // saves and the info write back what is already there, so the stamp has to follow the write
    // itself and not a difference in the data.
    const std::pair<const char*, std::function<QzStatus()>> writes[] = {
        {"save here", [&] { return m_store->SaveNote(note); }},
        {"save elsewhere", [&] { return other->SaveNote(loaded); }},
        {"folder member here", [&] { return m_store->AddFolderMember(note.noteId, 1); }},
        {"info elsewhere", [&] { return other->SetInfo(other->GetInfo()); }},
        {"delete elsewhere", [&] { return other->DeleteNote(note.noteId); }},
    };
    // Holds the stamps seen so far. An insert that fails means the stamp equals one of them, so
    // returning to an older value is caught as well as standing still.
    std::set<std::uint64_t> seen{stamp};
    for (const auto& [what, write] : writes) {
        ASSERT_EQ(write(), 0u) << what;
        ASSERT_EQ(m_store->GetChangeStamp(again), 0u) << what;
        EXPECT_TRUE(seen.insert(again).second) << what << ": stamp did not move";
    }
    // Both stores look at the same committed data here, yet their stamps must differ; a stamp can
    // only be compared with others from the same store.
    std::uint64_t otherStamp = 0;
    ASSERT_EQ(other->GetChangeStamp(otherStamp), 0u);
    EXPECT_EQ(seen.count(otherStamp), 0u) << "two stores share a stamp";
}

// Read-ahead batches see their own store's writes at once through the write
// stamp: every write here moves it; reads and other connections' writes do not.
TEST_F(StoreTest, WriteStampMovesWithThisStoresWritesOnly) {
    QzNoteData note = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(note), 0u);
    std::unique_ptr<QzStore> other;
    ASSERT_EQ(QzStore::Open(m_dir / "main.qdb", other), 0u);
    QzNoteData loaded;
    // The note is loaded on the other connection so that its save and delete below are wholly that
    // connection's writes.
    ASSERT_EQ(other->LoadNote(note.noteId, loaded), 0u);
    const std::uint64_t stamp = m_store->GetWriteStamp();
    ASSERT_EQ(m_store->ForEachNote(1, [](QzNoteData&) { return true; }), 0u);
    ASSERT_EQ(other->SaveNote(loaded), 0u);
    ASSERT_EQ(other->DeleteNote(note.noteId), 0u);
    EXPECT_EQ(m_store->GetWriteStamp(), stamp);

    QzNoteData second = Note(2, "Page");
    // The save must come first, since it gives the second note the id that the folder entry and
    // the delete read when they run.
    const std::pair<const char*, std::function<QzStatus()>> writes[] = {
        {"save", [&] { return m_store->SaveNote(second); }},
        {"folder member", [&] { return m_store->AddFolderMember(second.noteId, 1); }},
        {"info", [&] { return m_store->SetInfo(m_store->GetInfo()); }},
        {"delete", [&] { return m_store->DeleteNote(second.noteId); }},
    };
    std::set<std::uint64_t> seen{stamp, other->GetWriteStamp()};
    EXPECT_EQ(seen.size(), 2u) << "two stores share a stamp";
    for (const auto& [what, write] : writes) {
        ASSERT_EQ(write(), 0u) << what;
        EXPECT_TRUE(seen.insert(m_store->GetWriteStamp()).second) << what << ": did not move";
    }
}

TEST_F(StoreTest, RangeReadGivesLiveNotesOfEveryClassInIdOrder) {
    std::vector<DWORD> ids;
    for (DWORD i = 1; i <= 5; ++i) {
        QzNoteData note = Note(i, "Page");
        // The third note gets another class, to show that the range read does not filter by class.
        note.noteClass = i == 3 ? QZ_NOTE_CLASS_VIEW : QZ_NOTE_CLASS_DOCUMENT;
        ASSERT_EQ(m_store->SaveNote(note), 0u);
        ids.push_back(note.noteId);
    }
    ASSERT_EQ(m_store->DeleteNote(ids[1]), 0u);
    std::vector<DWORD> read;
    // The range starts at the deleted second note and ends at the fifth. The first lies below it,
    // the second is skipped as deleted, and returning false at the fourth ends the read before the
    // fifth, which leaves the third and fourth.
    ASSERT_EQ(m_store->ForEachNoteInRange(ids[1], ids[4],
                                          [&](QzNoteData& note) {
                                              EXPECT_EQ(note.items.size(), 3u);
                                              read.push_back(note.noteId);
                                              return note.noteId != ids[3];
                                          }),
              0u);
    EXPECT_EQ(read, (std::vector<DWORD>{ids[2], ids[3]})) << "deleted, or read past the stop";
}

// A closed note of a large result keeps its header only: the items, the
// attached files and the packed copy it was loaded from give their storage back.
TEST_F(StoreTest, ReleasedNoteKeepsNoStorage) {
    QzNoteData note = Note(1, "Page");
    note.items.push_back({"Long", QZ_TYPE_TEXT, 0, std::string(4096, 'x')});
    ASSERT_EQ(m_store->SaveNote(note), 0u);
    QzNoteData loaded;
    ASSERT_EQ(m_store->LoadNote(note.noteId, loaded), 0u);
    // The packed copy holds the long value of 4096 characters plus the other items, so it must be
    // larger than that. This makes sure there is storage to give back before the release is
    // tested.
    ASSERT_GT(loaded.origin.items.size(), 4096u);
    loaded.newObjects.push_back({"a.txt", std::make_shared<const std::string>("data")});
    loaded.ReleaseItems();
    // Capacity is checked and not size, because clearing a vector or a string empties it but
    // usually keeps its memory.
    EXPECT_EQ(loaded.items.capacity(), 0u);
    EXPECT_EQ(loaded.newObjects.capacity(), 0u);
    // An empty string can have a capacity above 0, as many libraries keep short texts inside the
    // object, so a new string is the measure.
    EXPECT_EQ(loaded.origin.items.capacity(), std::string().capacity());
    EXPECT_FALSE(loaded.origin.known);
    EXPECT_EQ(loaded.noteId, note.noteId);
    EXPECT_EQ(loaded.unid, note.unid);
}

TEST_F(StoreTest, AnotherProcessSeesCommittedWrites) {
    QzNoteData note = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(note), 0u);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens a store of its own, as an SQLite connection must not be used across a fork.
    // From here on it may only report through its exit code.
    if (child == 0) {
        std::unique_ptr<QzStore> own;
        QzNoteData seen;
        bool ok = QzStore::Open(m_dir / "main.qdb", own) == 0 &&
                  own->LoadNote(note.noteId, seen) == 0 && seen.items[0].value == "Page";
        QzNoteData written = Note(2, "From the child");
        ok = ok && own->SaveNote(written) == 0;
        // Ends the child at once, without running destructors or exit handlers. Otherwise it would
        // go on through the test program and clean up the directory the parent still uses.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so a crash is caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> forms;
    ASSERT_EQ(m_store->ForEachNote(1,
                                   [&forms](QzNoteData& seen) {
                                       forms.push_back(seen.items[0].value);
                                       return true;
                                   }),
              0u);
    EXPECT_EQ(forms, (std::vector<std::string>{"Page", "From the child"}));
}

TEST_F(StoreTest, ResponsesFoldersObjectsAndAcl) {
    QzNoteData parent = Note(1, "Page");
    ASSERT_EQ(m_store->SaveNote(parent), 0u);
    QzNoteData child = Note(2, "Page");
    std::string ref;
    ASSERT_EQ(QzItemCodec::EncodeNoteRefs({parent.unid}, ref), 0u);
    // The parent's id in this item is all that makes the note a response; nothing else passes the
    // relation to the store.
    child.items.push_back({"$REF", QZ_TYPE_NOTEREF_LIST, 8, ref});
    QzObjectInfo info;
    info.name = "pic.GIF";
    info.size = 3;
    std::string object;
    ASSERT_EQ(QzItemCodec::EncodeObject(info, object), 0u);
    child.items.push_back({"$FILE", QZ_TYPE_OBJECT, 0, object});
    child.newObjects.push_back({"pic.GIF", std::make_shared<const std::string>("GIF")});
    ASSERT_EQ(m_store->SaveNote(child), 0u);

    std::vector<DWORD> responses;
    ASSERT_EQ(m_store->FindResponses(parent.unid, responses), 0u);
    EXPECT_EQ(responses, std::vector<DWORD>{child.noteId});
    std::string data;
    // The name is asked for in another case than it was stored in, so the lookup of files ignores
    // case too.
    ASSERT_EQ(m_store->LoadObject(child.noteId, "PIC.gif", data), 0u);
    EXPECT_EQ(data, "GIF");
    // The values add up: "Page" 4, the binary body 9, "second of the name" 18, the one encoded
    // reference 18 and the encoded file item, then the 3 bytes of the file itself.
    EXPECT_EQ(child.GetSize(), 4 + 9 + 18 + 18 + object.size() + 3);

    // Dropping the "$FILE" item drops the stored file at the next save.
    child.RemoveItems("$FILE");
    ASSERT_EQ(m_store->SaveNote(child), 0u);
    EXPECT_EQ(m_store->LoadObject(child.noteId, "pic.GIF", data), QZ_ERR_ATTACHMENT_NOT_FOUND);

    // The child is added before its parent although its id is higher, so the list read below can
    // only be in the order of adding. Adding it again must neither double it nor move it to the
    // end.
    ASSERT_EQ(m_store->AddFolderMember(50, child.noteId), 0u);
    ASSERT_EQ(m_store->AddFolderMember(50, parent.noteId), 0u);
    ASSERT_EQ(m_store->AddFolderMember(50, child.noteId), 0u); // twice changes nothing
    std::vector<DWORD> members;
    ASSERT_EQ(m_store->GetFolderMembers(50, members), 0u);
    EXPECT_EQ(members, (std::vector<DWORD>{child.noteId, parent.noteId}));
    // Deleting a note also takes it out of the folders that list it.
    ASSERT_EQ(m_store->DeleteNote(child.noteId), 0u);
    ASSERT_EQ(m_store->GetFolderMembers(50, members), 0u);
    EXPECT_EQ(members, std::vector<DWORD>{parent.noteId});

    std::vector<QzAclEntryData> entries{{"-Default-", 5, 2, 0x40, {}},
                                        {"CN=Ann", 0, 6, 0xFF, {"[h_Managers]", "[h_Authors]"}}};
    ASSERT_EQ(m_store->SetAcl(entries, {"[h_Managers]", "[h_Authors]"}), 0u);
    std::vector<QzAclEntryData> readEntries;
    std::vector<std::string> roles;
    ASSERT_EQ(m_store->GetAcl(readEntries, roles), 0u);
    ASSERT_EQ(readEntries.size(), 2u);
    EXPECT_EQ(readEntries[1].roles, entries[1].roles);
    EXPECT_EQ(readEntries[1].accessLevel, 6);
    EXPECT_EQ(roles.size(), 2u);
    // An entry with values the store does not accept is refused as a bad argument, unlike the
    // storage errors elsewhere in these tests.
    std::vector<QzAclEntryData> bad{{"x", 9, 0, 0, {}}};
    EXPECT_EQ(m_store->SetAcl(bad, {}), QZ_ERR_INVALID_ARG);
}

TEST(StoreFileTest, FilesThatAreNoDatabaseGiveAStatus) {
    TempDir dir;
    dir.WriteFile("junk.qdb", "this is not a database at all, just some text bytes");
    dir.WriteFile("empty.qdb", "");
    std::unique_ptr<QzStore> store;
    EXPECT_EQ(QzStore::Open(dir / "junk.qdb", store), QZ_ERR_STORAGE);
    // SQLite itself takes a file of no bytes for a new, empty database, so this status depends on
    // the store looking for its own content.
    EXPECT_EQ(QzStore::Open(dir / "empty.qdb", store), QZ_ERR_STORAGE);
    EXPECT_EQ(QzStore::Open(dir / "missing.qdb", store), QZ_ERR_FILE_NOT_FOUND);
    // The path exists but is a directory, which counts as no file found.
    EXPECT_EQ(QzStore::Open(dir.path(), store), QZ_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(store, nullptr);
    QzDatabaseInfo info;
    EXPECT_EQ(QzStore::Create(dir / "junk.qdb", info, store), QZ_ERR_INVALID_ARG);
    // 51 is the length of the text written to the file above.
    EXPECT_EQ(std::filesystem::file_size(dir / "junk.qdb"), 51u) << "existing file touched";
}

TEST(StoreFileTest, DamagedItemValueIsAStatusNotACrash) {
    // The lengths are given because the values contain zero bytes; built from the plain literal, a
    // string would end at the first of them, and the last case would be empty.
    const std::string cases[] = {
        std::string("\1\0\0\0", 4),                                  // count without item
        std::string("\1\0\0\0\5\0\0\5\0\0\0\0\0\0\0\0ab", 18),       // name longer than rest
        std::string("\1\0\0\0\0\0\0\5\0\0\0\0\xFF\xFF\xFF\xFF", 16), // value longer than rest
        std::string("\xFF\xFF\xFF\xFF", 4),                          // huge count
        std::string("\0\0\0\0x", 5),                                 // trailing byte
    };
    for (const std::string& bytes : cases) {
        QzNoteData note;
        // An item that is already there shows that a failed unpacking leaves the note as it was
        // and does not keep half of the new items.
        note.items.push_back({"keep", QZ_TYPE_TEXT, 0, "x"});
        EXPECT_FALSE(note.UnpackItems(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        EXPECT_EQ(note.items.size(), 1u);
    }
}

// A damaged database file (a table dropped or rebuilt without its
// constraints by another program) gives a status whose text names what is
// wrong; nothing is thrown.
TEST(StoreFileTest, DamagedSchemaGivesAStatusThatSaysWhat) {
    // Shared by the two cases that damage the access list, each in a different table.
    const auto readAcl = [](QzStore& store) {
        std::vector<QzAclEntryData> entries;
        std::vector<std::string> roles;
        return store.GetAcl(entries, roles);
    };
    // Rebuilds the table with the same columns but no constraints, keeps its rows and adds a file
    // without a name to note 1. The original is gone afterwards, so nothing stops the NULLs.
    const char* const loose = "ALTER TABLE objects RENAME TO old; CREATE TABLE objects(note_id, "
                              "name_key, name, data); INSERT INTO objects SELECT * FROM old; "
                              "DROP TABLE old; INSERT INTO objects VALUES(1, NULL, NULL, x'00');";
    const struct {
        const char* name;
        const char* damage;
        std::function<QzStatus(QzStore&)> operation; // on the reopened store
        // Part of the text expected for the status; it is searched for, so other words may stand
        // around it.
        const char* text;
    } cases[] = {
        {"files table missing", "DROP TABLE objects;",
         [](QzStore& store) {
             QzNoteData note;
             note.unid = QzUniversalID(UNIVERSALNOTEID_tag{{7, 8}, {2, 1}});
             note.items.push_back({"Form", QZ_TYPE_TEXT, 0, "Page"});
             return store.SaveNote(note);
         },
         "save attachments: no such table: objects"},
        {"file without a name", loose,
         [](QzStore& store) {
             QzNoteData note;
             // Loading still works with the nameless file in place; the damage is reported by the
             // save that follows.
             EXPECT_EQ(store.LoadNote(1, note), 0u);
             return store.SaveNote(note);
         },
         "the database is damaged: a file of note 1 has no name"},
        {"access entry without a name",
         "DROP TABLE acl_entries; CREATE TABLE acl_entries(seq, name, user_type, access_level, "
         "rights, roles); INSERT INTO acl_entries VALUES(1, NULL, 0, 6, 0, '');",
         readAcl, "an entry of the access list has no name or no roles"},
        {"role without a name",
         "DROP TABLE acl_roles; CREATE TABLE acl_roles(seq, name); "
         "INSERT INTO acl_roles VALUES(1, NULL);",
         readAcl, "a role of the access list has no name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "main.qdb";
        std::unique_ptr<QzStore> store;
        ASSERT_EQ(QzStore::Create(path, QzDatabaseInfo(), store), 0u);
        QzNoteData note;
        note.items.push_back({"Form", QZ_TYPE_TEXT, 0, "Page"});
        ASSERT_EQ(store->SaveNote(note), 0u);
        // Closes the store's connection before the schema is changed behind its back, so the
        // damaged tables are first met by a newly opened store.
        store.reset();
        sqlite3* damage = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &damage), SQLITE_OK);
        // A failure here does not end the test, so the connection is still closed below; the error
        // text is read before that, while the connection exists.
        EXPECT_EQ(sqlite3_exec(damage, c.damage, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(damage);
        sqlite3_close(damage);
        // The open must succeed in spite of the damage, as these cases are about errors that
        // appear only when an operation reaches the damaged table.
        ASSERT_EQ(QzStore::Open(path, store), 0u);
        QzStatus status = 0;
        EXPECT_NO_THROW(status = c.operation(*store));
        EXPECT_EQ(status, QZ_ERR_STORAGE);
        EXPECT_NE(QzStatusText(status).find(c.text), std::string::npos) << QzStatusText(status);
    }

    // The database's own info with a row without a key: the open says so.
    TempDir dir;
    std::unique_ptr<QzStore> store;
    ASSERT_EQ(QzStore::Create(dir / "main.qdb", QzDatabaseInfo(), store), 0u);
    store.reset();
    sqlite3* damage = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "main.qdb").c_str(), &damage), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(damage, "INSERT INTO db_info VALUES(NULL, x'00')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(damage);
    QzStatus status = 0;
    // The status is assigned inside the macro, so an exception fails the test and leaves 0, which
    // the next check also rejects.
    EXPECT_NO_THROW(status = QzStore::Open(dir / "main.qdb", store));
    EXPECT_EQ(status, QZ_ERR_STORAGE);
    EXPECT_NE(QzStatusText(status).find("a row of the database info has no key"), std::string::npos)
        << QzStatusText(status);
}

} // namespace

// Opening the documents of a search result reads them ahead in batches; an
// open sees each document as stored when its batch was read (and the writes
// of its own database since), whatever was written, where, between the
// search, the batch read and the open.
#include <functional>
#include <map>
#include <string>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzDocumentCursor.h"
#include "QzFormula.h"
#include "QzSearchOptions.h"

namespace {

// More than one batch, so that later documents are read by a second batch.
constexpr int kDocuments = 300;

class SearchResultTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(Write(m_db, kDocuments));
        ASSERT_EQ(m_session.GetDatabase("tessaly\\alpha\\main.qdb", &m_other, kServer), 0u);
        ASSERT_EQ(m_other.Open(128, ""), 0u);
    }

    void TearDown() override {
        m_other.Close();
        ClientFixture::TearDown();
    }

    // `count` more documents of form "Page" with titles of their own.
    void Write(QzDatabase& database, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string title = "page " + std::to_string(m_written++);
            QzDocument page;
            ASSERT_EQ(database.CreateDocument(&page), 0u);
            ASSERT_EQ(page.CreateItem("Form", QzText("Page"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
            ASSERT_EQ(page.CreateItem("Title", QzText(title.c_str()), 8, QZ_ITEM_OPTION_REPLACE),
                      0u);
            ASSERT_EQ(page.Save(0), 0u);
            m_titles[page.GetNoteID()] = title;
        }
    }

    // A streamed search of the pages, its first batch read.
    QzDocumentCursor PagesAsRead() {
        QzDocumentCursor cursor;
        EXPECT_EQ(m_db.Search(QzFormula("Form = \"Page\""), QzSearchOptions(), &cursor), 0u);
        return cursor;
    }

    // The note ids a cursor gives from here on, each opened and checked
    // against what was last written.
    std::vector<DWORD> ReadAll(QzDocumentCursor& cursor) {
        std::vector<DWORD> ids;
        QzDocument page;
        while (cursor.HasNext()) {
            EXPECT_EQ(cursor.Next(&page), 0u);
            EXPECT_NO_FATAL_FAILURE(ExpectStored(page));
            page.Close();
            ids.push_back(page.GetNoteID());
        }
        EXPECT_EQ(cursor.Next(&page), QZ_ERR_END_OF_ENTRIES);
        EXPECT_TRUE(page.IsEmpty());
        return ids;
    }

    std::vector<DWORD> Stored() const {
        std::vector<DWORD> ids;
        for (const auto& [id, title] : m_titles) {
            ids.push_back(id);
        }
        return ids;
    }

    QzDocumentArray Pages() {
        QzDocumentArray found;
        EXPECT_EQ(m_db.Search(QzFormula("Form = \"Page\""), QzSearchOptions(), &found), 0u);
        EXPECT_EQ(found.GetCount(), m_titles.size());
        return found;
    }

    // The title of an opened document, "" when it has none.
    static std::string Title(QzDocument& document) {
        QzText title;
        return document.GetItemValue("Title", &title) == 0 && title.GetCount() == 1
                   ? title.GetText(0)
                   : "";
    }

    // Opens `page` and checks it against what was last written.
    void ExpectStored(QzDocument& page) {
        ASSERT_EQ(page.Open(0), 0u) << page.GetNoteID();
        EXPECT_EQ(Title(page), m_titles[page.GetNoteID()]);
    }

    // The document as another handle of `database` sees it.
    static QzDocument Copy(QzDatabase& database, const QzDocument& document) {
        QzDocument copy;
        EXPECT_EQ(database.GetDocumentByID(document.GetNoteID(), &copy), 0u);
        return copy;
    }

    void Retitle(QzDatabase& database, const QzDocument& document) {
        const std::string title = "retitled " + std::to_string(m_written++);
        QzDocument copy = Copy(database, document);
        ASSERT_EQ(copy.Open(0), 0u);
        ASSERT_EQ(copy.CreateItem("Title", QzText(title.c_str()), 8, QZ_ITEM_OPTION_REPLACE), 0u);
        ASSERT_EQ(copy.Save(0), 0u);
        m_titles[document.GetNoteID()] = title;
    }

    void Delete(QzDatabase& database, const QzDocument& document) {
        QzDocument copy = Copy(database, document);
        ASSERT_EQ(database.DeleteDocument(copy), 0u);
        m_titles.erase(document.GetNoteID());
    }

    QzDatabase m_other;                    // a second connection to the same file
    std::map<DWORD, std::string> m_titles; // by note id, as last written
    int m_written = 0;
};

TEST_F(SearchResultTest, OpenSeesTheDocumentAsStoredWhenItsBatchWasRead) {
    struct Change {
        const char* name;
        std::function<void(QzDocument&)> apply;
        QzStatus status; // of the open once the change is seen
        bool here;       // through the searched database: seen inside a batch read before
    };
    const Change changes[] = {
        {"nothing", [](QzDocument&) {}, 0, true},
        {"saved through this database", [this](QzDocument& page) { Retitle(m_db, page); }, 0, true},
        {"saved through another connection", [this](QzDocument& page) { Retitle(m_other, page); },
         0, false},
        {"another document written elsewhere", [this](QzDocument&) { Write(m_other, 1); }, 0,
         false},
        {"deleted through this database", [this](QzDocument& page) { Delete(m_db, page); },
         QZ_ERR_CANNOT_OPEN, true},
        {"deleted through another connection", [this](QzDocument& page) { Delete(m_other, page); },
         QZ_ERR_CANNOT_OPEN, false},
    };
    // Inside the batch the first open read (before the change), at the start
    // of a later batch, and inside that one (read after the change).
    for (const DWORD target : {5u, 128u, 250u}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + " at " + std::to_string(target));
            QzDocumentArray pages = Pages();
            QzDocument first = pages.Get(0);
            ASSERT_NO_FATAL_FAILURE(ExpectStored(first));
            QzDocument page = pages.Get(target);
            const std::string before = m_titles[page.GetNoteID()];
            ASSERT_NO_FATAL_FAILURE(change.apply(page));
            if (target < 64 && !change.here) {
                // Served from the batch as it was read.
                ASSERT_EQ(page.Open(0), 0u);
                EXPECT_EQ(Title(page), before);
            } else if (change.status == 0) {
                ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
            } else {
                EXPECT_EQ(page.Open(0), change.status);
                EXPECT_FALSE(page.IsOpen());
            }
            // The documents after it are still read right.
            for (DWORD next = target + 1; next < target + 3; ++next) {
                QzDocument later = pages.Get(next);
                ASSERT_NO_FATAL_FAILURE(ExpectStored(later));
            }
        }
    }
}

// Every result is served once in order, and again after a close: a close
// drops unsaved changes, also of a document read ahead.
TEST_F(SearchResultTest, EveryDocumentOpensInAndOutOfOrderWithItsOwnItems) {
    QzDocumentArray pages = Pages();
    for (DWORD i = 0; i < pages.GetCount(); ++i) {
        QzDocument page = pages.Get(i);
        ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
        if (i % 50 == 0) {
            ASSERT_EQ(page.CreateItem("Title", QzText("unsaved"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
        }
        page.Close();
    }
    // Backwards and by strides (batches shrink and grow again).
    for (DWORD i = pages.GetCount(); i-- > 0;) {
        QzDocument page = pages.Get(i);
        ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
        page.Close();
    }
    for (DWORD start = 0; start < 7; ++start) {
        for (DWORD i = start; i < pages.GetCount(); i += 7) {
            QzDocument page = pages.Get(i);
            ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
            page.Close();
        }
    }
    for (const DWORD i : {299u, 0u, 150u, 149u, 50u}) {
        QzDocument page = pages.Get(i);
        ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
    }
    // A closed and reopened database serves the result from its new store.
    m_db.Close();
    ASSERT_EQ(m_db.Open(128, ""), 0u);
    QzDocument page = pages.Get(1);
    page.Close();
    ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
}

// A streamed result of several batches gives every document once, in note-id
// order, with its own items, and counts them wherever it stands.
TEST_F(SearchResultTest, StreamedResultGivesEveryDocumentOnceInOrder) {
    QzDocumentCursor cursor = PagesAsRead();
    DWORD count = 0;
    ASSERT_EQ(cursor.GetCount(&count), 0u);
    EXPECT_EQ(count, static_cast<DWORD>(kDocuments));
    std::vector<DWORD> ids;
    QzDocument page;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(cursor.Next(&page), 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
        ids.push_back(page.GetNoteID());
        page.Close();
    }
    ASSERT_EQ(cursor.GetCount(&count), 0u);
    EXPECT_EQ(count, static_cast<DWORD>(kDocuments)) << "counted from the start";
    const std::vector<DWORD> rest = ReadAll(cursor);
    ids.insert(ids.end(), rest.begin(), rest.end());
    EXPECT_EQ(ids, Stored());
    // An empty cursor gives nothing.
    QzDocumentCursor none;
    EXPECT_FALSE(none.HasNext());
    EXPECT_EQ(none.Next(&page), QZ_ERR_END_OF_ENTRIES);
    EXPECT_EQ(none.GetCount(&count), 0u);
    EXPECT_EQ(count, 0u);
}

// The formula decides on each document as stored when its batch is read:
// documents changed, deleted or written elsewhere between two batches.
TEST_F(SearchResultTest, StreamedResultDecidesLaterBatchesAsStoredWhenRead) {
    QzDocumentArray pages = Pages();
    QzDocumentCursor cursor = PagesAsRead();
    QzDocument unlisted = Copy(m_other, pages.Get(150));
    ASSERT_EQ(unlisted.Open(0), 0u);
    ASSERT_EQ(unlisted.CreateItem("Form", QzText("Other"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(unlisted.Save(0), 0u);
    m_titles.erase(unlisted.GetNoteID());
    ASSERT_NO_FATAL_FAILURE(Retitle(m_other, pages.Get(200)));
    ASSERT_NO_FATAL_FAILURE(Delete(m_other, pages.Get(250)));
    ASSERT_NO_FATAL_FAILURE(Delete(m_db, pages.Get(260)));
    const std::vector<DWORD> before = Stored();
    ASSERT_NO_FATAL_FAILURE(Write(m_other, 3)); // made after the search started
    EXPECT_EQ(ReadAll(cursor), before);
}

// Inside the batch being served, the writes of other connections wait for
// the next batch; the searched database's own writes are seen at once, and
// make the rest of the batch read and decided again: a page it deleted, or
// changed so that the formula no longer selects it, is no longer in the
// result.
TEST_F(SearchResultTest, StreamedBatchIsServedAsReadSaveForItsOwnDatabasesWrites) {
    QzDocumentArray pages = Pages();
    QzDocumentCursor cursor = PagesAsRead();
    const std::string before = m_titles[pages.Get(10).GetNoteID()];
    ASSERT_NO_FATAL_FAILURE(Retitle(m_other, pages.Get(10)));
    ASSERT_NO_FATAL_FAILURE(Delete(m_other, pages.Get(11)));
    ASSERT_NO_FATAL_FAILURE(Retitle(m_other, pages.Get(30)));
    QzDocument page;
    auto next = [&](DWORD i) {
        ASSERT_EQ(cursor.Next(&page), 0u);
        ASSERT_EQ(page.GetNoteID(), pages.Get(i).GetNoteID());
    };
    for (DWORD i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(next(i));
        if (i == 10 || i == 11) {
            ASSERT_EQ(page.Open(0), 0u) << "changed elsewhere after its batch was read";
            EXPECT_EQ(Title(page), i == 10 ? before : "page 11");
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
        }
        page.Close();
    }
    ASSERT_NO_FATAL_FAILURE(Retitle(m_db, pages.Get(40)));
    ASSERT_NO_FATAL_FAILURE(Delete(m_db, pages.Get(41)));
    QzDocument unlisted = Copy(m_db, pages.Get(45));
    ASSERT_EQ(unlisted.Open(0), 0u);
    ASSERT_EQ(unlisted.CreateItem("Form", QzText("Other"), 8, QZ_ITEM_OPTION_REPLACE), 0u);
    ASSERT_EQ(unlisted.Save(0), 0u);
    for (DWORD i = 20; i < 64; ++i) {
        if (i == 41 || i == 45) {
            continue;
        }
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(next(i));
        ASSERT_NO_FATAL_FAILURE(ExpectStored(page)); // 30 and 40 as now stored
        page.Close();
    }
}

// A closed database stops the result until it is opened again; the result
// then goes on where it stood, through the new connection.
TEST_F(SearchResultTest, StreamedResultGoesOnAfterTheDatabaseOpensAgain) {
    QzDocumentCursor cursor = PagesAsRead();
    QzDocument page;
    ASSERT_EQ(cursor.Next(&page), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectStored(page));
    std::vector<DWORD> ids{page.GetNoteID()};
    m_db.Close();
    EXPECT_EQ(cursor.Next(&page), QZ_ERR_DB_NOT_OPEN);
    ASSERT_EQ(m_db.Open(128, ""), 0u);
    const std::vector<DWORD> rest = ReadAll(cursor);
    ids.insert(ids.end(), rest.begin(), rest.end());
    EXPECT_EQ(ids, Stored());
}

} // namespace

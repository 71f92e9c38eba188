/*
 * Checks the link between a response and its parent: the bytes stored in $REF, the walk down
 * through GetAllResponses, the way up through GetParentDocument, and what both give after
 * deletions. Make saves a document before returning it, so a parent has been saved by the time a
 * child is linked to it.
 */
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzDocumentArray.h"
#include "QzItem.h"

namespace {

class ResponseTest : public ClientFixture {
protected:
    // The checks are EXPECT because gtest's ASSERT macros need a function returning void; after a
    // failure the helper carries on and still returns a document.
    QzDocument Make(const char* subject, QzDocument* parent) {
        QzDocument document;
        EXPECT_EQ(m_db.CreateDocument(&document), 0u);
        EXPECT_EQ(document.CreateItem("Subject", QzText(subject), 8, 0x20000), 0u);
        if (parent != nullptr) {
            EXPECT_EQ(document.MakeResponse(*parent), 0u);
        }
        EXPECT_EQ(document.Save(0), 0u);
        return document;
    }

    static std::string Subject(QzDocument document) {
        EXPECT_EQ(document.Open(0), 0u);
        QzText subject;
        EXPECT_EQ(document.GetItemValue("Subject", &subject), 0u);
        return subject.GetText(0);
    }
};

TEST_F(ResponseTest, PageWithResponsesIsWalkedDepthFirstAndDeletedWhole) {
    QzDocument page = Make("page", nullptr);
    QzDocument first = Make("first", &page);
    QzDocument second = Make("second", &page);
    QzDocument nested = Make("nested", &first);
    Make("unrelated", nullptr);

    EXPECT_FALSE(page.IsResponse());
    EXPECT_TRUE(nested.IsResponse());
    QzItem ref;
    ASSERT_EQ(nested.GetItem("$REF", &ref), 0u);
    QzUniversalID firstId;
    ASSERT_EQ(first.GetUniversalID(&firstId), 0u);
    BYTE raw[16];
    firstId.ToBytes(raw);
    // substr(2) skips the two-byte count and runs to the end of the value, so a second entry would
    // fail the comparison as well as a wrong id.
    EXPECT_EQ(ref.GetValueBytes().substr(2), std::string(reinterpret_cast<char*>(raw), 16))
        << "the parent id follows the entry count";

    QzDocumentArray all;
    ASSERT_EQ(page.GetAllResponses(&all), 0u);
    std::vector<std::string> order;
    for (DWORD i = 0; i < all.GetCount(); ++i) {
        order.push_back(Subject(all[i]));
    }
    // Creation order was first, second, nested; finding nested before second shows that a branch
    // is finished before its sibling starts. "unrelated" has no parent and must not appear.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "nested", "second"}));

    QzDocument parent;
    ASSERT_EQ(nested.GetParentDocument(&parent), 0u);
    EXPECT_EQ(Subject(parent), "first");

    for (DWORD i = 0; i < all.GetCount(); ++i) {
        QzDocument response = all[i];
        ASSERT_EQ(m_db.DeleteDocument(response), 0u);
    }
    ASSERT_EQ(m_db.DeleteDocument(page), 0u);
    // The array filled earlier is passed in again, so a count of 0 also shows that old results are
    // not kept.
    ASSERT_EQ(page.GetAllResponses(&all), 0u);
    EXPECT_EQ(all.GetCount(), 0u);
    EXPECT_EQ(nested.GetParentDocument(&parent), QZ_ERR_NOTE_NOT_FOUND) << "the parent was deleted";
}

TEST_F(ResponseTest, ParentThatIsGoneIsAStatus) {
    QzDocument page = Make("page", nullptr);
    QzDocument response = Make("response", &page);
    ASSERT_EQ(m_db.DeleteDocument(page), 0u);
    QzDocument parent;
    EXPECT_EQ(response.GetParentDocument(&parent), QZ_ERR_NOTE_NOT_FOUND);
    QzDocument top = Make("top", nullptr);
    // A document that never had a parent gives the same status as one whose parent was deleted, so
    // callers can't tell the two apart by it.
    EXPECT_EQ(top.GetParentDocument(&parent), QZ_ERR_NOTE_NOT_FOUND);
    QzDocument empty;
    EXPECT_EQ(top.MakeResponse(empty), QZ_ERR_EMPTY_OBJECT);
}

} // namespace

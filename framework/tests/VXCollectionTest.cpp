/*
 * Checks that CVXCollection maps exact keys to object pointers, keeps them in insertion order and
 * does not own them. The fixture fills a collection with three near-identical keys, and the tests
 * look them up, walk them and clear them. Walk gathers what the position-based iteration returns,
 * so that order and content can be compared in one step.
 */
#include "VXCollection.h"
#include "VXCodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small fixture: three objects owned by the test, added under keys that
// differ only in case and spacing.
class VXCollectionTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            m_objects.push_back(std::make_unique<CVXObject>());
        }
        ASSERT_EQ(m_collection.AddObject("Main.Page", m_objects[0].get()), VX_SUCCESS);
        ASSERT_EQ(m_collection.AddObject("main.page", m_objects[1].get()), VX_SUCCESS);
        ASSERT_EQ(m_collection.AddObject("Main.Page ", m_objects[2].get()), VX_SUCCESS);
    }

    std::vector<CVXObject*> Walk(std::vector<CString>* keys = nullptr) const {
        std::vector<CVXObject*> seen;
        POSITION position = m_collection.GetStartObjectPosition();
        // The position ends the walk, not the returned object, because a collection may hold null
        // objects. GetNextObject moves the position on and fills in the key.
        while (position != nullptr) {
            CString key;
            seen.push_back(m_collection.GetNextObject(position, key));
            if (keys != nullptr) {
                keys->push_back(key);
            }
        }
        return seen;
    }

    std::vector<std::unique_ptr<CVXObject>> m_objects;
    // Declared after the objects, so it is destroyed before the objects it points to.
    CVXCollection m_collection; // does not own the objects
};

TEST_F(VXCollectionTest, PresentKeyIsRefusedAndNotAdded) {
    CVXObject other;
    // The refused add must leave the old entry alone: the size stays 3 and the key still leads to
    // the second object, not to the local one.
    EXPECT_EQ(m_collection.AddObject("main.page", &other), VX_KEY_EXISTS);
    EXPECT_EQ(m_collection.GetCollectionSize(), 3);
    CVXObject* found = nullptr;
    EXPECT_EQ(m_collection.GetObject("main.page", found), VX_SUCCESS);
    EXPECT_EQ(found, m_objects[1].get());
}

TEST_F(VXCollectionTest, LookUpIsExact) {
    struct Case {
        const char* key;
        LONG code;
        int object; // index into m_objects, -1 for null
    };
    const Case cases[] = {{"Main.Page", VX_SUCCESS, 0},      {"main.page", VX_SUCCESS, 1},
                          {"Main.Page ", VX_SUCCESS, 2},     {"MAIN.PAGE", VX_OBJECT_NOT_FOUND, -1},
                          {"Main", VX_OBJECT_NOT_FOUND, -1}, {"", VX_OBJECT_NOT_FOUND, -1}};
    for (const Case& c : cases) {
        // Starts as a non-null pointer, so a miss passes only if GetObject sets it to null itself.
        CVXObject* found = m_objects[0].get();
        EXPECT_EQ(m_collection.GetObject(c.key, found), c.code) << c.key;
        EXPECT_EQ(found, c.object < 0 ? nullptr : m_objects[c.object].get()) << c.key;
    }
    // The result codes must differ, or the comparisons above could not tell a miss from a hit.
    EXPECT_NE(VX_OBJECT_NOT_FOUND, VX_SUCCESS);
    EXPECT_NE(VX_OBJECT_NOT_FOUND, VX_KEY_EXISTS);
}

TEST_F(VXCollectionTest, WalkFollowsInsertionOrder) {
    std::vector<CString> keys;
    EXPECT_EQ(Walk(&keys), (std::vector<CVXObject*>{m_objects[0].get(), m_objects[1].get(),
                                                    m_objects[2].get()}));
    EXPECT_EQ(keys, (std::vector<CString>{"Main.Page", "main.page", "Main.Page "}));

    // A walk that has ended may be asked again: a null position gives a null object and stays
    // null.
    POSITION ended = nullptr;
    EXPECT_EQ(m_collection.GetNextObject(ended), nullptr);
    EXPECT_EQ(ended, nullptr);
}

TEST_F(VXCollectionTest, ClearForgetsButDeletesNothing) {
    m_collection.ClearCollection();
    EXPECT_EQ(m_collection.GetCollectionSize(), 0);
    EXPECT_EQ(m_collection.GetStartObjectPosition(), nullptr);
    EXPECT_TRUE(Walk().empty());
    // The objects are still alive (AddressSanitizer would see a second delete)
    // and a cleared key can be added again.
    EXPECT_EQ(m_collection.AddObject("Main.Page", m_objects[2].get()), VX_SUCCESS);
    EXPECT_EQ(Walk(), (std::vector<CVXObject*>{m_objects[2].get()}));
}

// A null object still takes up its key, so the second add is refused. As the pointer is null
// either way, only the return code tells a stored null from a missing key.
TEST(VXCollectionNull, NullObjectsAreKept) {
    CVXCollection collection(1);
    EXPECT_EQ(collection.AddObject("a", nullptr), VX_SUCCESS);
    EXPECT_EQ(collection.AddObject("a", nullptr), VX_KEY_EXISTS);
    CVXObject* found = nullptr;
    EXPECT_EQ(collection.GetObject("a", found), VX_SUCCESS);
    EXPECT_EQ(found, nullptr);
}

} // namespace

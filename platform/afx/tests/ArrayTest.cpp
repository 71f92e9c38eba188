/*
 * Tests the three array classes through their common operations: adding, inserting, removing,
 * resizing and access by index. Strings are held by value and compared as one joined text, while
 * the pointer arrays are checked for leaving the objects they point to alone. Calls with a bad
 * index or size go through ExpectInvalidArgument, which wants a CInvalidArgException.
 */
#include "ObArray.h"
#include "PtrArray.h"
#include "StringArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An index outside the array must throw, never reach outside it.
void ExpectInvalidArgument(const std::function<void()>& call) {
    bool thrown = false;
    try {
        call();
    } catch (CException* e) {
        // The type is checked before Delete, because `e` must not be used after it. The exception
        // is thrown as a pointer, so the handler has to release it.
        thrown = dynamic_cast<CInvalidArgException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

// The commas keep empty elements visible: "a", "" and "b" give "a,,b".
CString Joined(const CStringArray& array) {
    CString joined;
    for (int i = 0; i < array.GetSize(); ++i) {
        joined += (i > 0 ? "," : "") + array[i];
    }
    return joined;
}

TEST(CStringArrayTest, AddInsertRemoveKeepOrder) {
    CStringArray array;
    EXPECT_EQ(array.Add("b"), 0);
    EXPECT_EQ(array.Add("d"), 1);
    array.InsertAt(0, "a");
    array.InsertAt(2, "c");
    EXPECT_EQ(Joined(array), "a,b,c,d");
    EXPECT_EQ(array.GetCount(), 4);

    array.InsertAt(6, "g"); // past the end: grows with empty strings
    EXPECT_EQ(Joined(array), "a,b,c,d,,,g");
    // Removes the two empty strings at 4 and 5, which moves "g" from 6 to 4, where SetAt then
    // replaces it.
    array.RemoveAt(4, 2);
    array.SetAt(4, "e");
    array[0] = "A";
    EXPECT_EQ(Joined(array), "A,b,c,d,e");
    EXPECT_EQ(array.GetAt(1), "b");

    array.SetSize(2);
    EXPECT_EQ(Joined(array), "A,b");
    // Growing again must give a new empty string, not the "c" that was cut off before.
    array.SetSize(3);
    EXPECT_EQ(array.GetAt(2), "");
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
}

TEST(CStringArrayTest, OutOfRangeThrowsInvalidArgument) {
    CStringArray array;
    array.Add("only");
    ExpectInvalidArgument([&] { array.GetAt(1); });
    ExpectInvalidArgument([&] { array.GetAt(-1); });
    ExpectInvalidArgument([&] { array.SetAt(1, "x"); });
    ExpectInvalidArgument([&] { (void)array[2]; });
    // The index is valid here, but the count reaches one element past the end.
    ExpectInvalidArgument([&] { array.RemoveAt(0, 2); });
    ExpectInvalidArgument([&] { array.RemoveAt(-1); });
    ExpectInvalidArgument([&] { array.InsertAt(-1, "x"); });
    ExpectInvalidArgument([&] { array.SetSize(-1); });
    // None of the refused calls may have changed the array.
    EXPECT_EQ(Joined(array), "only");
}

class CItem : public CObject {
public:
    explicit CItem(int value)
        : m_value(value) {}
    int m_value;
};

TEST(CObArrayTest, HoldsPointersWithoutDeletingThem) {
    std::vector<std::unique_ptr<CItem>> owned;
    CObArray array; // does not own its items
    for (int i = 0; i < 3; ++i) {
        owned.push_back(std::make_unique<CItem>(i));
        array.Add(owned.back().get());
    }
    // The items now stand as 0, null, null, 1, 2, so item 1 is found at index 3.
    array.InsertAt(1, nullptr, 2);
    EXPECT_EQ(array.GetSize(), 5);
    EXPECT_EQ(array.GetAt(1), nullptr);
    EXPECT_EQ(static_cast<CItem*>(array.GetAt(3))->m_value, 1);
    array.RemoveAt(1, 2);
    // Three items are left after the removal; growing to four adds a null pointer at index 3.
    array.SetSize(4);
    EXPECT_EQ(array[3], nullptr);
    EXPECT_EQ(static_cast<CItem*>(array[2])->m_value, 2);
    array.RemoveAll(); // the items are still alive: the vector deletes them
    EXPECT_EQ(owned[2]->m_value, 2);
    ExpectInvalidArgument([&] { array.GetAt(0); });
}

TEST(CPtrArrayTest, HoldsUntypedPointers) {
    int values[2] = {10, 20};
    CPtrArray array;
    array.Add(&values[0]);
    array.Add(&values[1]);
    // Both elements now point to the same value, so index 0 reads 20 instead of 10.
    array.SetAt(0, &values[1]);
    EXPECT_EQ(*static_cast<int*>(array[0]), 20);
    EXPECT_EQ(array.GetCount(), 2);
    ExpectInvalidArgument([&] { array.SetAt(2, nullptr); });
}

} // namespace

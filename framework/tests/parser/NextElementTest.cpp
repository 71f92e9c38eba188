/*
 * Checks how GetNextElement steps through a separated list, where the caller keeps the start and
 * end indexes between calls.
 */
#include "NextElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* list, char separator = ';') {
    CString text = list;
    std::vector<std::string> elements;
    int start = 0;
    int end = 0;
    while (GetNextElement(text, start, end, separator)) {
        elements.emplace_back(text.Mid(start, end - start).GetString());
        // The end index is that of the separator, so the next element begins one behind it: in
        // "a;b" end is 1 and start becomes 2.
        start = end + 1;
    }
    return elements;
}

using Elements = std::vector<std::string>;

TEST(GetNextElement, SplitsAsTheCallersExpect) {
    EXPECT_EQ(Split(""), Elements{});
    EXPECT_EQ(Split("a"), Elements{"a"});
    EXPECT_EQ(Split("a;b"), (Elements{"a", "b"}));
    // A trailing separator adds no element; empty ones in the middle stay.
    EXPECT_EQ(Split("a@x;;b@y;"), (Elements{"a@x", "", "b@y"}));
    EXPECT_EQ(Split(";"), Elements{""});
    EXPECT_EQ(Split(";a"), (Elements{"", "a"}));
    EXPECT_EQ(Split("a,b;c", ','), (Elements{"a", "b;c"}));
    // Not quote-aware: the separator inside quotes splits too.
    EXPECT_EQ(Split("\"x;y\";1"), (Elements{"\"x", "y\"", "1"}));
}

TEST(GetNextElement, StartOutsideTheList) {
    CString list = "ab;c";
    // A negative start is taken as 0 and written back.
    int start = -5;
    int end = -1;
    ASSERT_EQ(GetNextElement(list, start, end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    // The list has 4 characters, so 4 is the first index behind it.
    start = 4;
    EXPECT_EQ(GetNextElement(list, start, end), 0);
    start = 100;
    EXPECT_EQ(GetNextElement(list, start, end), 0);
}

} // namespace

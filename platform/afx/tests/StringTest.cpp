/*
 * Checks CString against tables of cases and step-by-step edits. The table-driven suites share one
 * pattern: a struct holds one call with its expected outcome, a TEST_P body picks the overload and
 * compares, and the instantiation supplies the rows and names each test after its row. Much of the
 * data sits at the edges: negative, past-the-end and huge positions, empty texts, and bytes above
 * 0x7F that a signed char would order wrongly.
 */
#include "String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// --- Find ----------------------------------------------------------------

struct FindCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique within the suite and
    // free of blanks and punctuation.
    const char* name;
    const char* text;
    const char* sub; // null: look for `ch`
    char ch;
    int start;
    int expected;
};

class FindTest : public testing::TestWithParam<FindCase> {};

// A null sub selects the char overload. An empty sub does not: it is a substring search with rows
// of its own.
TEST_P(FindTest, AnswersIndexOrMinusOne) {
    const FindCase& c = GetParam();
    const CString text(c.text);
    const int found = c.sub != nullptr ? text.Find(c.sub, c.start) : text.Find(c.ch, c.start);
    EXPECT_EQ(found, c.expected);
}

// The start position is included in the search: from 3 in "a.b.c" the dot at 3 is found. In "one
// two two" a start of 5 is already past the beginning of the match at 4, so the answer is 8. A
// start equal to the length finds no character but does find the empty substring, hence 3 for
// "abc". Negative starts are refused, not moved to 0.
INSTANTIATE_TEST_SUITE_P(CString, FindTest,
                         testing::Values(FindCase{"CharFound", "a.b.c", nullptr, '.', 0, 1},
                                         FindCase{"CharFromStart", "a.b.c", nullptr, '.', 2, 3},
                                         FindCase{"CharAtStart", "a.b.c", nullptr, '.', 3, 3},
                                         FindCase{"CharAbsent", "abc", nullptr, 'x', 0, -1},
                                         FindCase{"CharStartAtEnd", "abc", nullptr, 'c', 3, -1},
                                         FindCase{"CharStartPastEnd", "abc", nullptr, 'a', 99, -1},
                                         FindCase{"CharNegativeStart", "abc", nullptr, 'a', -1, -1},
                                         FindCase{"CharInEmpty", "", nullptr, 'a', 0, -1},
                                         FindCase{"SubFound", "one two two", "two", '\0', 0, 4},
                                         FindCase{"SubFromStart", "one two two", "two", '\0', 5, 8},
                                         FindCase{"SubAbsent", "one two", "three", '\0', 0, -1},
                                         FindCase{"SubLongerThanText", "ab", "abc", '\0', 0, -1},
                                         FindCase{"SubStartPastEnd", "abc", "c", '\0', 4, -1},
                                         FindCase{"SubNegativeStart", "abc", "a", '\0', -5, -1},
                                         FindCase{"EmptySubAtStart", "abc", "", '\0', 1, 1},
                                         FindCase{"EmptySubAtEnd", "abc", "", '\0', 3, 3},
                                         FindCase{"SubCaseMatters", "Tavrix", "tav", '\0', 0, -1}),
                         [](const testing::TestParamInfo<FindCase>& info) {
                             return info.param.name;
                         });

TEST(CStringSearch, ReverseFindAndFindOneOf) {
    const CString path("a\\b\\c");
    EXPECT_EQ(path.ReverseFind('\\'), 3);
    EXPECT_EQ(path.ReverseFind('x'), -1);
    // The order in the text decides, not the order in the set: b stands at 2 and c at 4, so "cb"
    // gives 2.
    EXPECT_EQ(path.FindOneOf("cb"), 2);
    EXPECT_EQ(path.FindOneOf("xyz"), -1);
    EXPECT_EQ(path.FindOneOf(""), -1);
    // The spans run from the front and stop at the first byte that breaks the rule, here the b;
    // SpanExcluding stops at the first backslash and returns the whole text when no byte matches.
    EXPECT_EQ(path.SpanIncluding("a\\"), "a\\");
    EXPECT_EQ(path.SpanExcluding("\\"), "a");
    EXPECT_EQ(path.SpanExcluding("#"), path);
}

// --- Mid, Left, Right ----------------------------------------------------

constexpr int kOneArgument = INT_MIN;

// INT_MIN as count is a mark for the one-argument Mid, which leaves ordinary negative counts such
// as -1 free to be tested as real arguments. Left and Right do not use first.
struct SliceCase {
    const char* name;
    char kind; // 'M' Mid, 'L' Left, 'R' Right
    int first; // Mid's first position
    int count; // kOneArgument: Mid with one argument
    const char* expected;
};

class SliceTest : public testing::TestWithParam<SliceCase> {};

TEST_P(SliceTest, ClampsToTheText) {
    const SliceCase& c = GetParam();
    const CString text("abcdef");
    CString result;
    if (c.kind == 'L') {
        result = text.Left(c.count);
    } else if (c.kind == 'R') {
        result = text.Right(c.count);
    } else if (c.count == kOneArgument) {
        result = text.Mid(c.first);
    } else {
        result = text.Mid(c.first, c.count);
    }
    EXPECT_EQ(result, c.expected);
}

// A negative first is moved to 0 without shortening the count: -3 with 2 gives "ab". INT_MAX from
// position 3 gives the remaining "def"; adding the two numbers to find the end would overflow an
// int, so the count has to be limited by what is left. Negative counts give an empty text.
INSTANTIATE_TEST_SUITE_P(
    CString, SliceTest,
    testing::Values(
        SliceCase{"MidInside", 'M', 1, 3, "bcd"},
        SliceCase{"MidToEnd", 'M', 2, kOneArgument, "cdef"},
        SliceCase{"MidCountPastEnd", 'M', 4, 10, "ef"}, SliceCase{"MidFirstAtEnd", 'M', 6, 2, ""},
        SliceCase{"MidFirstPastEnd", 'M', 9, kOneArgument, ""},
        SliceCase{"MidNegativeFirst", 'M', -3, 2, "ab"},
        SliceCase{"MidNegativeCount", 'M', 1, -1, ""},
        SliceCase{"MidHugeCountNoOverflow", 'M', 3, INT_MAX, "def"},
        SliceCase{"LeftInside", 'L', 0, 2, "ab"}, SliceCase{"LeftPastEnd", 'L', 0, 99, "abcdef"},
        SliceCase{"LeftNegative", 'L', 0, -1, ""}, SliceCase{"RightInside", 'R', 0, 2, "ef"},
        SliceCase{"RightPastEnd", 'R', 0, 99, "abcdef"},
        SliceCase{"RightNegative", 'R', 0, -4, ""}),
    [](const testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

// --- Trim ----------------------------------------------------------------

struct TrimCase {
    const char* name;
    const char* text;
    char side;           // 'L', 'R' or 'B' (both)
    const char* targets; // null: white space
    const char* expected;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

// One table covers three overloads for each side: null targets call the one without arguments, a
// single byte the char one, and longer targets the one that takes a set of bytes.
TEST_P(TrimTest, RemovesOnlyTheGivenEnds) {
    const TrimCase& c = GetParam();
    CString text(c.text);
    if (c.targets == nullptr) {
        c.side == 'L' ? text.TrimLeft() : c.side == 'R' ? text.TrimRight() : text.Trim();
    } else if (std::strlen(c.targets) == 1) {
        const char target = c.targets[0];
        c.side == 'L'   ? text.TrimLeft(target)
        : c.side == 'R' ? text.TrimRight(target)
                        : text.Trim(target);
    } else {
        c.side == 'L'   ? text.TrimLeft(c.targets)
        : c.side == 'R' ? text.TrimRight(c.targets)
                        : text.Trim(c.targets);
    }
    EXPECT_EQ(text, c.expected);
}

// Trimming stops at the first byte outside the set: in " (a) " the outer blanks are not in "()",
// so nothing is removed, although brackets follow. Byte A0, the no-break space, does not count as
// white space.
INSTANTIATE_TEST_SUITE_P(
    CString, TrimTest,
    testing::Values(TrimCase{"LeftWhiteSpace", " \t\r\n a b ", 'L', nullptr, "a b "},
                    TrimCase{"RightWhiteSpace", " a b \t\v\f", 'R', nullptr, " a b"},
                    TrimCase{"BothWhiteSpace", "  a b  ", 'B', nullptr, "a b"},
                    TrimCase{"AllWhiteSpace", " \t ", 'B', nullptr, ""},
                    TrimCase{"EmptyText", "", 'B', nullptr, ""},
                    TrimCase{"NoBreakSpaceIsKept", "\xA0x\xA0", 'B', nullptr, "\xA0x\xA0"},
                    TrimCase{"LeftChar", "xxaxx", 'L', "x", "axx"},
                    TrimCase{"RightChar", "xxaxx", 'R', "x", "xxa"},
                    TrimCase{"BothChar", "\\\\a\\", 'B', "\\", "a"},
                    TrimCase{"OnlyTargetChar", "xxx", 'R', "x", ""},
                    TrimCase{"LeftSet", "([a])", 'L', "([", "a])"},
                    TrimCase{"RightSet", "([a])", 'R', ")]", "([a"},
                    TrimCase{"BothSet", "([a])", 'B', "()[]", "a"},
                    TrimCase{"SetKeepsWhiteSpace", " (a) ", 'B', "()", " (a) "}),
    [](const testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

// --- Replace and Remove --------------------------------------------------

struct ReplaceCase {
    const char* name;
    const char* text;
    const char* oldText; // one byte with `byChar` set: the char overload
    const char* newText;
    bool byChar;
    int count;
    const char* expected;
};

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

// The char overload gets just the first byte of each text, so rows with byChar set need a newText
// that is not empty.
TEST_P(ReplaceTest, CountsReplacements) {
    const ReplaceCase& c = GetParam();
    CString text(c.text);
    const int count =
        c.byChar ? text.Replace(c.oldText[0], c.newText[0]) : text.Replace(c.oldText, c.newText);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(text, c.expected);
}

// The search goes on behind each match and never looks at inserted text. "aaaa" matches "aa" at 0
// and 2 and becomes "bb" with a count of 2; replacing "a" by "aa" in "ab" ends after one
// replacement, where a rescan would go on for ever. An empty oldText matches nothing.
INSTANTIATE_TEST_SUITE_P(
    CString, ReplaceTest,
    testing::Values(ReplaceCase{"Chars", "a\\b\\c", "\\", "/", true, 2, "a/b/c"},
                    ReplaceCase{"CharAbsent", "abc", "x", "y", true, 0, "abc"},
                    ReplaceCase{"Texts", "one two one", "one", "1", false, 2, "1 two 1"},
                    ReplaceCase{"Longer", "a.b", ".", "...", false, 1, "a...b"},
                    ReplaceCase{"ToEmpty", "a--b--", "--", "", false, 2, "ab"},
                    ReplaceCase{"NoOverlap", "aaaa", "aa", "b", false, 2, "bb"},
                    ReplaceCase{"NotRescanned", "ab", "a", "aa", false, 1, "aab"},
                    ReplaceCase{"EmptyOld", "abc", "", "x", false, 0, "abc"},
                    ReplaceCase{"Absent", "abc", "zz", "x", false, 0, "abc"},
                    ReplaceCase{"QuoteEscape", "say \"hi\"", "\"", "\\\"", false, 2,
                                "say \\\"hi\\\""}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

TEST(CStringEdit, RemoveInsertDeleteClamp) {
    CString text("a-b-c");
    EXPECT_EQ(text.Remove('-'), 2);
    EXPECT_EQ(text, "abc");
    // Insert and Delete return the new length. Positions outside the text are clamped for Insert:
    // -5 puts the "<" in front and 99 the ">" at the end, giving "<aXbc>".
    EXPECT_EQ(text.Insert(1, 'X'), 4);
    EXPECT_EQ(text.Insert(-5, "<"), 5);
    EXPECT_EQ(text.Insert(99, ">"), 6);
    EXPECT_EQ(text, "<aXbc>");
    // Without a count Delete removes one character, the X at 2. A count of 99 is cut to the rest
    // of the text, a position of 9 removes nothing, and -2 acts as 0 and takes the "<".
    EXPECT_EQ(text.Delete(2), 5);
    EXPECT_EQ(text, "<abc>");
    EXPECT_EQ(text.Delete(3, 99), 3);
    EXPECT_EQ(text, "<ab");
    EXPECT_EQ(text.Delete(9, 1), 3);
    EXPECT_EQ(text.Delete(-2, 1), 2);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(text.Delete(0, -1), 2);
}

// --- Case ------------------------------------------------------------------

struct CaseCase {
    const char* name;
    const char* a;
    const char* b;
    int expected; // sign of CompareNoCase
};

class CompareNoCaseTest : public testing::TestWithParam<CaseCase> {};

// The swapped call must give the negated result, so the comparison has to be symmetric and to
// return exactly -1, 0 or 1.
TEST_P(CompareNoCaseTest, FoldsWindows1252Letters) {
    const CaseCase& c = GetParam();
    EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.expected);
    EXPECT_EQ(CString(c.b).CompareNoCase(c.a), -c.expected);
}

// The distance between the cases varies, so one offset cannot do the folding: C0 and E0 are 0x20
// apart, 8A and 9A 0x10, 9F and FF 0x60. D7 and F7 are also 0x20 apart but are signs, not letters,
// and must stay different. "apple" sorts before "Banana" only when case is folded, as the byte B
// is lower than a.
INSTANTIATE_TEST_SUITE_P(
    CString, CompareNoCaseTest,
    testing::Values(
        CaseCase{"Ascii", "Main.QDB", "main.qdb", 0},
        CaseCase{"AGrave", "\xC0la", "\xE0LA", 0},                                   // À / à
        CaseCase{"ODiaeresis", "K\xD6LN", "k\xF6ln", 0},                             // Ö / ö
        CaseCase{"Thorn", "\xDE", "\xFE", 0}, CaseCase{"SCaron", "\x8A", "\x9A", 0}, // Š / š
        CaseCase{"OeLigature", "\x8C", "\x9C", 0}, CaseCase{"YDiaeresis", "\x9F", "\xFF", 0},
        CaseCase{"TimesIsNotALetter", "\xD7", "\xF7", -1},
        CaseCase{"SharpSHasNoUpper", "\xDF", "SS", 1},
        CaseCase{"HighBytesAboveAscii", "\xE9", "z", 1}, // é after z
        CaseCase{"PrefixFirst", "abc", "ABCD", -1}, CaseCase{"Different", "apple", "Banana", -1}),
    [](const testing::TestParamInfo<CaseCase>& info) { return info.param.name; });

// DF and B5 have no upper-case partner in Windows-1252 and F7 is a sign, so MakeUpper leaves them
// alone. That is why MakeLower can restore the starting text exactly.
TEST(CStringCase, MakeUpperAndLowerMapWindows1252) {
    CString text("\xE9t\xE9 \x9A\xFF \xDF\xB5 x\xF7y");
    text.MakeUpper();
    EXPECT_EQ(text, "\xC9T\xC9 \x8A\x9F \xDF\xB5 X\xF7Y");
    text.MakeLower();
    EXPECT_EQ(text, "\xE9t\xE9 \x9A\xFF \xDF\xB5 x\xF7y");
}

TEST(CStringCase, CompareIsByteWise) {
    EXPECT_LT(CString("a").Compare("b"), 0);
    EXPECT_EQ(CString("a").Compare("a"), 0);
    // As a signed char E9 would be negative and come before z.
    EXPECT_GT(CString("\xE9").Compare("z"), 0); // unsigned bytes
    EXPECT_NE(CString("A").Compare("a"), 0);
    EXPECT_TRUE(CString("abc") < CString("abd"));
    EXPECT_TRUE("abc" == CString("abc"));
    EXPECT_TRUE(CString("abc") != "ab");
}

// --- Format, buffers, access ---------------------------------------------

TEST(CStringFormat, FormatsLikePrintf) {
    CString text;
    text.Format("[Tessaly/Vantry, AccessDef] %s", "no form");
    EXPECT_EQ(text, "[Tessaly/Vantry, AccessDef] no form");
    text.Format("%08X%08X", 0x1Au, 0xABCDEF01u);
    EXPECT_EQ(text, "0000001AABCDEF01");
    // The width of 5 counts the point and the decimal, so 2.5 is padded to "002.5".
    text.Format("%d-%05.1f-%c", -7, 2.5, 'z');
    EXPECT_EQ(text, "-7-002.5-z");
    text.Format("%s", "");
    EXPECT_TRUE(text.IsEmpty());

    // A long argument shows that the result is not limited by a small fixed buffer: 5000
    // characters and two brackets make 5002.
    const CString big(std::string(5000, 'x').c_str());
    text.Format("<%s>", big.GetString());
    EXPECT_EQ(text.GetLength(), 5002);

    // The object itself as an argument.
    text = "abc";
    // Both arguments point into the text being replaced, so the result has to be complete before
    // the old characters are overwritten or freed.
    text.Format("%s%s", text.GetString(), text.GetString());
    EXPECT_EQ(text, "abcabc");
}

TEST(CStringBuffer, GetBufferReleaseBuffer) {
    CString text("ab");
    char* buffer = text.GetBuffer(10);
    // Writing through the pointer does not update the stored length; ReleaseBuffer without an
    // argument finds it again from the terminator.
    std::strcpy(buffer, "hello");
    text.ReleaseBuffer();
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(text.GetLength(), 5);

    buffer = text.GetBuffer(0); // never smaller than the text
    buffer[1] = 'a';
    // An explicit length cuts the text: "hello" with its second byte changed is "hallo", and 3
    // leaves "hal".
    text.ReleaseBuffer(3);
    EXPECT_EQ(text, "hal");
    text.GetBuffer(2);
    text.ReleaseBuffer(99); // clamped to the buffer
    EXPECT_EQ(text, "hal");
}

TEST(CStringAccess, OutOfRangeReadsNothing) {
    CString text("ab");
    EXPECT_EQ(text.GetAt(1), 'b');
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text.GetAt(2), '\0');
    EXPECT_EQ(text.GetAt(-1), '\0');
    // Writes outside the text are ignored; they neither extend it nor fail.
    text.SetAt(5, 'x');
    text.SetAt(-1, 'x');
    text.SetAt(0, 'z');
    EXPECT_EQ(text, "zb");
}

// Null pointers, negative lengths and zero repeats give an empty text, and appending null changes
// nothing, so callers need no checks of their own.
TEST(CStringBuild, ConstructAndConcatenate) {
    EXPECT_EQ(CString(nullptr), "");
    EXPECT_EQ(CString("abcdef", 3), "abc");
    EXPECT_EQ(CString("abc", -1), "");
    EXPECT_EQ(CString('-', 3), "---");
    EXPECT_EQ(CString('-', 0), "");
    const CString a("a");
    EXPECT_EQ(a + "b" + 'c' + CString("d"), "abcd");
    EXPECT_EQ("x" + a, "xa");
    EXPECT_EQ('y' + a, "ya");
    CString b;
    b += a;
    b += nullptr;
    b += '!';
    EXPECT_EQ(b, "a!");
    EXPECT_STREQ(static_cast<const char*>(b), "a!");
    b.Empty();
    EXPECT_TRUE(b.IsEmpty());
}

} // namespace

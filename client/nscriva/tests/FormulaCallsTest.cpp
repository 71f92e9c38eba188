// Formula compiling and computations, memory blocks, texts and settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ProceduralFixture.h"
#include "QzInternational.h"
#include "QzStandinAdmin.h"

namespace {

// The tests share Compute, which takes a formula from text to answer in the order the interface
// needs: compile, lock, start, evaluate, stop, unlock, free. It hands back the first status that
// is not 0, so a test can expect 0 for the whole run.
class FormulaCallsTest : public ProceduralFixture {
protected:
    // Compiles, starts, evaluates on `note` and stops; the result's bytes.
    ScvStatus Compute(const std::string& formula, ScvNote note, std::string* result,
                      BOOL* matches = nullptr, BOOL* modified = nullptr) {
        ScvFormulaHandle compiled = 0;
        WORD size = 0;
        ScvStatus error = 0;
        WORD line = 0, column = 0, offset = 0, length = 0;
        ScvStatus status =
            ScvFormulaCompile(nullptr, 0, formula.data(), static_cast<WORD>(formula.size()),
                              &compiled, &size, &error, &line, &column, &offset, &length);
        // A failed compile leaves the handle at 0, as the compile error test checks, so there is
        // nothing to release yet.
        if (status != 0) {
            return status;
        }
        // ScvComputeStart takes the locked pointer and not the handle, so the block stays locked
        // for as long as the computation runs.
        void* locked = ScvMemLock(compiled);
        ScvCompute compute = 0;
        status = ScvComputeStart(0, locked, &compute);
        if (status == 0) {
            ScvMem value = 0;
            WORD valueLength = 0;
            BOOL match = FALSE;
            BOOL changed = FALSE;
            // When the caller wants no result, a null pointer is passed and no value block is made
            // that would have to be freed.
            status = ScvComputeEvaluate(compute, note, result != nullptr ? &value : nullptr,
                                        &valueLength, &match, &changed);
            if (status == 0 && result != nullptr) {
                DWORD blockSize = 0;
                EXPECT_EQ(ScvMemSize(value, &blockSize), 0);
                // The length told by the evaluation covers the whole block, type word included.
                EXPECT_EQ(blockSize, valueLength);
                *result = std::string(static_cast<const char*>(ScvMemLock(value)), valueLength);
                ScvMemUnlock(value);
                ScvMemFree(value);
            }
            if (matches != nullptr) {
                *matches = match;
            }
            if (modified != nullptr) {
                *modified = changed;
            }
            // The computation is stopped before its formula block is unlocked and freed, since it
            // was started on that block's pointer.
            EXPECT_EQ(ScvComputeStop(compute), 0);
        }
        ScvMemUnlock(compiled);
        ScvMemFree(compiled);
        return status;
    }
};

// Reads a 16-bit word stored low byte first, so 01 05 gives 0x0501. The casts to BYTE matter where
// char is signed: without them a byte of 0x80 or more would be sign-extended and spoil the upper
// bits.
WORD Word(const std::string& bytes, std::size_t at) {
    return static_cast<WORD>(static_cast<BYTE>(bytes[at]) |
                             (static_cast<BYTE>(bytes[at + 1]) << 8));
}

TEST_F(FormulaCallsTest, TextResultsAreTextListsAsTheEvaluationReadsThem) {
    QzDocument doc = Page("Subject", "Hello");
    const ScvNote note = OpenRaw(doc);
    std::string result;
    ASSERT_EQ(Compute("Subject", note, &result), 0);
    // Even a single text comes as a list: type word, count and one length word make 6 bytes, and
    // the 5 characters follow, 11 in all.
    ASSERT_EQ(result.size(), 6u + 5u);
    EXPECT_EQ(Word(result, 0), 0x501);
    EXPECT_EQ(Word(result, 2), 1);
    EXPECT_EQ(Word(result, 4), 5);
    EXPECT_EQ(result.substr(6), "Hello");

    // With two texts both length words stand before the characters: type at 0, count at 2, lengths
    // 2 and 5 at bytes 4 and 6. The characters therefore start at byte 8 and run on without a
    // separator.
    ASSERT_EQ(Compute("\"ab\" : Subject", note, &result), 0);
    EXPECT_EQ(Word(result, 0), 0x501);
    EXPECT_EQ(Word(result, 2), 2);
    EXPECT_EQ(Word(result, 4), 2);
    EXPECT_EQ(Word(result, 6), 5);
    EXPECT_EQ(result.substr(8), "abHello");

    // A number keeps a type of its own and is not turned into a text list.
    ASSERT_EQ(Compute("2 + 3", note, &result), 0);
    EXPECT_EQ(Word(result, 0), 0x301);
    ScvNoteClose(note);
}

TEST_F(FormulaCallsTest, MatchAnswerOfTrueFalseAndSelections) {
    QzDocument doc = Page("Subject", "abc");
    const ScvNote note = OpenRaw(doc);
    // A formula need not begin with SELECT to give a match answer: the third case is a bare
    // condition and still answers TRUE.
    struct Case {
        const char* formula;
        BOOL matches;
    } cases[] = {
        {"@True", TRUE},
        {"@False", FALSE},
        {"(h_SystemName=\"\") &(Subject=\"abc\")", TRUE},
        {"SELECT Subject = \"x\"", FALSE},
        {"@AllDescendants", FALSE},
    };
    for (const Case& c : cases) {
        // Starts as neither TRUE nor FALSE, so a run that ends before the evaluation cannot pass
        // for a FALSE answer.
        BOOL matches = 2;
        EXPECT_EQ(Compute(c.formula, note, nullptr, &matches), 0) << c.formula;
        EXPECT_EQ(matches, c.matches) << c.formula;
    }
    ScvNoteClose(note);
}

TEST_F(FormulaCallsTest, SetFieldChangesTheRawNoteOnlyUntilUpdated) {
    QzDocument doc = Page("Status", "Open");
    ScvNote note = OpenRaw(doc);
    ScvBlock before;
    // Only the item's block is kept here; its number must stop leading to an item once the formula
    // has replaced the field.
    ASSERT_EQ(ScvItemFind(note, "Status", 6, &before, nullptr, nullptr, nullptr), 0);
    BOOL modified = FALSE;
    ASSERT_EQ(Compute("@SetField(\"Status\"; \"Done\");\"\"", note, nullptr, nullptr, &modified),
              0);
    EXPECT_EQ(modified, TRUE);
    // The value block begins with the type word, so the text starts at byte 2.
    EXPECT_EQ(Value(note, "Status").substr(2), "Done");
    EXPECT_EQ(ScvBlockLock(before), nullptr); // the replaced item's block went stale
    // Closing without ScvNoteUpdate drops the changed copy, which the second opening relies on.
    ScvNoteClose(note);

    note = OpenRaw(doc); // never updated: the store still has the old value
    EXPECT_EQ(Value(note, "Status").substr(2), "Open");
    ScvNoteClose(note);
}

TEST_F(FormulaCallsTest, CompileErrorsGiveTheOffendingTokensPosition) {
    struct Case {
        const char* text;
        WORD line, column, offset, length;
    } cases[] = {
        {"Subfolder Level 1", 1, 11, 10, 5},
        {"Subject = \"abc", 1, 11, 10, 4},
        {"@IsMainTopic", 1, 1, 0, 12},
        {"x := 1;\n y := (2", 2, 9, 16, 0},
    };
    for (const Case& c : cases) {
        ScvFormulaHandle formula = 0;
        WORD size = 0;
        ScvStatus error = 0;
        WORD line = 0, column = 0, offset = 0, length = 0;
        // The text is passed as the column name too, and the positions must still count within the
        // text alone.
        const ScvStatus status =
            ScvFormulaCompile(c.text, static_cast<WORD>(std::strlen(c.text)), c.text,
                              static_cast<WORD>(std::strlen(c.text)), &formula, &size, &error,
                              &line, &column, &offset, &length);
        EXPECT_NE(status, 0) << c.text;
        EXPECT_EQ(error, status) << c.text;
        // After a failure the caller must have no block to free.
        EXPECT_EQ(formula, 0u) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(column, c.column) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST_F(FormulaCallsTest, ColumnNamesAndMergesGrowTheSelectionBlock) {
    const char* selection = "SELECT Form =\"h_PageUI\"";
    ScvFormulaHandle formula = 0;
    WORD size = 0;
    // The error outputs are optional, so null is passed for all of them.
    ASSERT_EQ(ScvFormulaCompile(nullptr, 0, selection, static_cast<WORD>(std::strlen(selection)),
                                &formula, &size, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    ScvFormulaHandle column = 0;
    WORD columnSize = 0;
    ASSERT_EQ(ScvFormulaCompile("h_Name", 6, "h_Name", 6, &column, &columnSize, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              0);
    // The column formula goes under the last column name, so a name has to be added before each
    // merge can find its place.
    EXPECT_EQ(ScvFormulaMerge(column, formula), QzErrorNumber(QZ_ERR_INVALID_ARG)); // no name yet
    ASSERT_EQ(ScvFormulaAddColumnName(formula, "h_Name", 6), 0);
    ASSERT_EQ(ScvFormulaMerge(column, formula), 0);
    WORD merged = 0;
    ASSERT_EQ(ScvFormulaSize(formula, &merged), 0);
    EXPECT_GT(merged, size);
    DWORD memSize = 0;
    // The handle is the one the compile gave, though its block has grown twice; the block's size
    // must match the formula's exactly.
    ASSERT_EQ(ScvMemSize(formula, &memSize), 0);
    EXPECT_EQ(memSize, merged);
    // A locked selection block cannot grow: its pointer is out.
    ASSERT_NE(ScvMemLock(formula), nullptr);
    EXPECT_EQ(ScvFormulaAddColumnName(formula, "x", 1), QzErrorNumber(QZ_ERR_INVALID_ARG));
    ScvMemUnlock(formula);
    ScvMemFree(column);
    ScvMemFree(formula);
}

TEST_F(FormulaCallsTest, FormulaTooLongForItsSixteenBitSizeIsRefusedNotCut) {
    // The 65,000 letters and two quotes make 65,002 characters, which still fit the 16-bit text
    // length, and the compiled form fits as well. The name added below brings the characters alone
    // to 66,000, past the limit of 65,535.
    const std::string text = "\"" + std::string(65000, 'a') + "\"";
    ScvFormulaHandle formula = 0;
    WORD size = 0;
    ASSERT_EQ(ScvFormulaCompile(nullptr, 0, text.data(), static_cast<WORD>(text.size()), &formula,
                                &size, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    const std::string name(1000, 'n');
    EXPECT_EQ(ScvFormulaAddColumnName(formula, name.data(), static_cast<WORD>(name.size())),
              QzErrorNumber(QZ_ERR_INVALID_ARG));
    // The refused call must leave the formula as it was. A size cut to 16 bits would show here, as
    // 66,000 would turn into 464.
    WORD after = 0;
    ASSERT_EQ(ScvFormulaSize(formula, &after), 0);
    EXPECT_EQ(after, size);
    ScvMemFree(formula);
}

TEST_F(FormulaCallsTest, ComputationsNeedALockedBlockOfThisInterface) {
    ScvCompute compute = 0;
    // Memory that ScvMemLock never gave out counts as an invalid handle, while a null pointer
    // counts as an invalid argument.
    char foreign[16] = {};
    EXPECT_EQ(ScvComputeStart(0, foreign, &compute), SCV_ERR_INVALID_HANDLE);
    EXPECT_EQ(ScvComputeStart(0, nullptr, &compute), QzErrorNumber(QZ_ERR_INVALID_ARG));
    ScvMem garbage = 0;
    // This pointer does belong to a locked block, but the block holds no compiled formula, so the
    // status is that of a bad argument and not of a bad handle.
    ASSERT_EQ(ScvMemAlloc(0, 8, &garbage), 0);
    void* locked = ScvMemLock(garbage);
    EXPECT_EQ(ScvComputeStart(0, locked, &compute), QzErrorNumber(QZ_ERR_INVALID_ARG));
    ScvMemUnlock(garbage);
    ScvMemFree(garbage);
    EXPECT_EQ(ScvComputeStop(12345), SCV_ERR_INVALID_HANDLE);
    // Starts as TRUE to show that the call resets its output even when the handle is unknown.
    BOOL matches = TRUE;
    EXPECT_EQ(ScvComputeEvaluate(12345, 1, nullptr, nullptr, &matches, nullptr),
              SCV_ERR_INVALID_HANDLE);
    EXPECT_EQ(matches, FALSE);
}

TEST_F(FormulaCallsTest, MemoryBlocks) {
    ScvMem mem = 0;
    ASSERT_EQ(ScvMemAlloc(0, 4, &mem), 0);
    std::memcpy(ScvMemLock(mem), "abcd", 4);
    EXPECT_EQ(ScvMemRealloc(mem, 8), QzErrorNumber(QZ_ERR_INVALID_ARG)); // locked
    ASSERT_EQ(ScvMemUnlock(mem), 0);
    ASSERT_EQ(ScvMemRealloc(mem, 8), 0);
    DWORD size = 0;
    ASSERT_EQ(ScvMemSize(mem, &size), 0);
    EXPECT_EQ(size, 8u);
    // Growing the block from 4 to 8 bytes keeps its first bytes; nothing is checked about the new
    // ones.
    EXPECT_EQ(std::string(static_cast<const char*>(ScvMemLock(mem)), 4), "abcd");
    ScvMemUnlock(mem);
    ASSERT_EQ(ScvMemFree(mem), 0);
    // A freed handle stays unknown to every call tried here: the ones with a status answer invalid
    // handle, and the lock answers null.
    EXPECT_EQ(ScvMemFree(mem), SCV_ERR_INVALID_HANDLE);
    EXPECT_EQ(ScvMemLock(mem), nullptr);
    EXPECT_EQ(ScvMemSize(mem, &size), SCV_ERR_INVALID_HANDLE);
    // The largest size a DWORD can hold must come back as a status and not as an exception.
    EXPECT_EQ(ScvMemAlloc(0, 0xFFFFFFFF, &mem), QzErrorNumber(QZ_ERR_NO_MEMORY));
    ScvMem empty = 0;
    ASSERT_EQ(ScvMemAlloc(0, 0, &empty), 0);
    // A block of 0 bytes still locks to a pointer, so a caller can take null as a sign of a bad
    // handle.
    EXPECT_NE(ScvMemLock(empty), nullptr);
    ScvMemFree(empty);
}

TEST(ProceduralTextTest, StatusTextIsTheClientTextCutSafely) {
    char expected[512];
    QzGetErrorMessageText(551, expected, sizeof(expected));
    char buffer[1024];
    EXPECT_EQ(ScvStatusText(551, buffer, sizeof(buffer)), std::strlen(expected));
    EXPECT_STREQ(buffer, expected);
    // The high bits are not part of the error number.
    EXPECT_EQ(ScvStatusText(0xC000 | 551, buffer, sizeof(buffer)), std::strlen(expected));
    char small[5];
    // Five bytes hold four characters and the NUL, and the returned length leaves the NUL out.
    EXPECT_EQ(ScvStatusText(551, small, sizeof(small)), 4);
    EXPECT_EQ(std::string(small), std::string(expected, 4));
    EXPECT_EQ(ScvStatusText(551, nullptr, 10), 0);
    std::vector<char> huge(4000);
    // A buffer of 4,000 bytes does not lift the limit on the text's length.
    EXPECT_LE(ScvStatusText(1028, huge.data(), static_cast<WORD>(huge.size())), 1023);
}

TEST(ProceduralTextTest, TranslationIsABoundedCopy) {
    char out[8];
    EXPECT_EQ(ScvTranslate(SCV_TRANSLATE_CLIENT_TO_NATIVE, "abc", 3, out, sizeof(out)), 3);
    EXPECT_STREQ(out, "abc");
    // Ten characters meet eight bytes: seven are copied, the last byte takes the NUL, and 7 is
    // returned.
    EXPECT_EQ(ScvTranslate(SCV_TRANSLATE_NATIVE_TO_CLIENT, "abcdefghij", 10, out, sizeof(out)), 7);
    EXPECT_STREQ(out, "abcdefg");
    // 7 is neither of the two modes, so nothing is translated.
    EXPECT_EQ(ScvTranslate(7, "abc", 3, out, sizeof(out)), 0);
    EXPECT_EQ(ScvTranslate(1, "abc", 3, nullptr, 4), 0);
}

TEST(ProceduralTextTest, InternationalRecordCarriesOrderAndSeparators) {
    QzInternational settings;
    settings.SetDateOrder(QzInternational::OrderYMD);
    ASSERT_EQ(settings.SetDateSeparator("-"), 0u);
    ASSERT_EQ(settings.SetDecimalSeparator(","), 0u);
    ASSERT_EQ(settings.SetTimeSeparator("."), 0u);
    // Taken as a copy, not a reference, so that it still holds the old settings when they are put
    // back at the end.
    const QzInternational saved = QzInternational::Current();
    QzStandinAdmin::SetInternational(settings);
    BYTE record[SCV_INTERNATIONAL_SIZE];
    ASSERT_EQ(ScvGetInternational(record, sizeof(record)), 0);
    EXPECT_NE(record[0] & 0x80, 0);
    // The separators are NUL-terminated texts at fixed places: decimal at byte 28, date at 33,
    // time at 38. Each was set to a different character, so two swapped fields would be noticed.
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 28), ",");
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 33), "-");
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 38), ".");
    EXPECT_EQ(ScvGetInternational(record, 100), QzErrorNumber(QZ_ERR_BUFFER_SMALL));
    EXPECT_EQ(ScvGetInternational(nullptr, 139), QzErrorNumber(QZ_ERR_INVALID_ARG));
    QzStandinAdmin::SetInternational(saved);
}

} // namespace

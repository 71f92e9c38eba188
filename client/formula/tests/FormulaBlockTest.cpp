/*
 * Exercises formula blocks as bytes and the computation object that runs them. Formulas are
 * compiled into blocks, optionally joined with columns, then decoded, turned into programs or
 * evaluated against an in-memory note. The checks cover the exact layout of results, the statuses
 * for bad input, and the reuse of compiled programs.
 */
#include <gtest/gtest.h>

#include "FormulaTestSupport.h"
#include "QzFormulaBlock.h"
#include "QzFormulaComputation.h"

namespace {

// Reads a little-endian 16-bit word; at + 1 must lie inside the vector, as nothing checks it here.
WORD WordAt(const std::vector<BYTE>& bytes, std::size_t at) {
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

TEST(FormulaBlock, SelectionWithMergedColumnsRoundTrips) {
    std::vector<BYTE> selection;
    QzFormulaError error;
    ASSERT_EQ(QzFormulaBlock::Compile("", R"(SELECT Form ="h_PageUI")", selection, error), 0u);
    std::vector<BYTE> column;
    ASSERT_EQ(QzFormulaBlock::Compile("UNID", "@Text(@DocumentUniqueID)", column, error), 0u);
    // A column is built in two steps: its name goes into the selection first, then Merge attaches
    // the formula to that name. A name with no merge after it, like h_Name below, decodes as a
    // column with an empty source.
    ASSERT_EQ(QzFormulaBlock::AddColumnName(selection, "UNID"), 0u);
    ASSERT_EQ(QzFormulaBlock::Merge(column.data(), column.size(), selection), 0u);
    ASSERT_EQ(QzFormulaBlock::AddColumnName(selection, "h_Name"), 0u);

    QzFormulaBlock decoded;
    ASSERT_EQ(QzFormulaBlock::Decode(selection.data(), selection.size(), decoded), 0u);
    EXPECT_EQ(decoded.GetName(), "");
    EXPECT_EQ(decoded.GetSource(), R"(SELECT Form ="h_PageUI")");
    ASSERT_EQ(decoded.GetColumns().size(), 2u);
    EXPECT_EQ(decoded.GetColumns()[0].name, "UNID");
    EXPECT_EQ(decoded.GetColumns()[0].source, "@Text(@DocumentUniqueID)");
    EXPECT_EQ(decoded.GetColumns()[1].name, "h_Name");
    EXPECT_EQ(decoded.GetColumns()[1].source, "");
    EXPECT_EQ(WordAt(selection, 0), QzFormulaBlock::kMagic);

    std::shared_ptr<const QzFormulaProgram> program;
    ASSERT_EQ(QzFormulaBlock::GetProgram(selection.data(), selection.size(), program, error), 0u);
    EXPECT_TRUE(program->HasSelect());
    // Asking again with the same bytes must hand back the same program object, not merely an equal
    // one, which shows that compiled programs are kept and shared.
    std::shared_ptr<const QzFormulaProgram> again;
    ASSERT_EQ(QzFormulaBlock::GetProgram(selection.data(), selection.size(), again, error), 0u);
    EXPECT_EQ(program.get(), again.get());
}

TEST(FormulaBlock, CompileErrorOfAColumnKeepsItsPosition) {
    std::vector<BYTE> column;
    QzFormulaError error;
    EXPECT_EQ(QzFormulaBlock::Compile("Subfolder Level 1", "Subfolder Level 1", column, error),
              QZ_ERR_FORMULA_SYNTAX);
    // Subfolder reads as a name at offsets 0 to 8, so the error falls on Level, at offset 10 with
    // length 5: 10 + 5 = 15. A failed compile leaves the output empty.
    EXPECT_EQ(error.offset + error.length, 15u);
    EXPECT_TRUE(column.empty());
}

TEST(FormulaBlock, BadBlocksAreRefused) {
    std::vector<BYTE> block;
    QzFormulaError error;
    ASSERT_EQ(QzFormulaBlock::Compile("n", "1", block, error), 0u);
    QzFormulaBlock decoded;
    // Each shorter prefix, the empty one included, must be refused, and so must one extra byte at
    // the end: the block's length has to match its content exactly.
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        EXPECT_EQ(QzFormulaBlock::Decode(block.data(), cut, decoded), QZ_ERR_INVALID_ARG) << cut;
    }
    std::vector<BYTE> longer = block;
    longer.push_back(0);
    EXPECT_EQ(QzFormulaBlock::Decode(longer.data(), longer.size(), decoded), QZ_ERR_INVALID_ARG);
    // Merging needs a column name first.
    EXPECT_EQ(QzFormulaBlock::Merge(block.data(), block.size(), block), QZ_ERR_INVALID_ARG);
    std::vector<BYTE> junk = {1, 2, 3};
    EXPECT_EQ(QzFormulaBlock::AddColumnName(junk, "x"), QZ_ERR_INVALID_ARG);
}

TEST(FormulaBlock, OversizeIsRefusedNotCut) {
    std::string source = "a := 1";
    // Starts at 6 characters and grows by 12 a round, so it stops at 40,002. One such source fits
    // in a block, but a selection and a column of that size, 80,004 characters together, do not.
    while (source.size() < 40000) {
        source += "; a := a + 1";
    }
    std::vector<BYTE> selection;
    QzFormulaError error;
    ASSERT_EQ(QzFormulaBlock::Compile("", source, selection, error), 0u);
    std::vector<BYTE> column;
    ASSERT_EQ(QzFormulaBlock::Compile("c", source, column, error), 0u);
    ASSERT_EQ(QzFormulaBlock::AddColumnName(selection, "c"), 0u);
    // Taken after the column name was added, so the comparison shows that a refused Merge leaves
    // the selection byte for byte as it was.
    const std::vector<BYTE> before = selection;
    EXPECT_EQ(QzFormulaBlock::Merge(column.data(), column.size(), selection), QZ_ERR_INVALID_ARG);
    EXPECT_EQ(selection, before);
}

class FormulaComputationTest : public FormulaSettingsTest {
protected:
    std::vector<BYTE> Block(const std::string& source) {
        std::vector<BYTE> block;
        QzFormulaError error;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_EQ(QzFormulaBlock::Compile("", source, block, error), 0u) << source;
        return block;
    }
};

// The same text means 3 May under month-day order and 5 March under day-month order, so @Month
// gives 5 and then 3. A cache that went by the source text alone would return the first program
// again and give 5 both times.
TEST_F(FormulaComputationTest, CachedProgramsFollowTheSettingsTheyWereReadUnder) {
    QzFormulaMemoryNote note;
    EXPECT_EQ(Eval("@Month([05/03/2024])", note), "5");
    QzFormulaError error;
    auto mdy = QzFormulaBlock::GetProgram("@Month([05/03/2024])", error);
    QzInternational settings = QzInternational::Current();
    settings.SetDateOrder(QzInternational::OrderDMY);
    QzInternational::SetCurrent(settings);
    auto dmy = QzFormulaBlock::GetProgram("@Month([05/03/2024])", error);
    ASSERT_TRUE(mdy && dmy);
    EXPECT_NE(mdy.get(), dmy.get());
    QzFormulaEvaluator evaluator(dmy);
    QzFormulaContext context;
    ASSERT_EQ(evaluator.Evaluate(note, context), 0u);
    EXPECT_EQ(Render(evaluator.GetValue()), "3");
}

TEST_F(FormulaComputationTest, TextResultsAreListsEvenForOneText) {
    QzFormulaMemoryNote note;
    note.AddText("Subject", "Hello");
    QzFormulaComputation computation;
    const auto block = Block("Subject + \"!\"");
    ASSERT_EQ(computation.Start(block.data(), block.size()), 0u);
    std::vector<BYTE> result;
    // Both flags start as true so that the call has to clear them; a text result does not match,
    // and this formula writes no field.
    bool matches = true;
    bool modified = true;
    QzFormulaContext context;
    ASSERT_EQ(computation.Evaluate(note, context, &result, matches, modified), 0u);
    EXPECT_FALSE(matches);
    EXPECT_FALSE(modified);
    // Type, count, the first entry's length at bytes 4-5, its text from byte 6.
    ASSERT_EQ(result.size(), 12u);
    EXPECT_EQ(WordAt(result, 0), 0x501);
    EXPECT_EQ(WordAt(result, 2), 1);
    EXPECT_EQ(WordAt(result, 4), 6);
    EXPECT_EQ(std::string(result.begin() + 6, result.end()), "Hello!");

    // Starting again on the same object replaces the formula. With two entries both lengths come
    // before the texts: 2 bytes of type, 2 of count, 2 + 2 of lengths and 3 of text make 11.
    const auto list = Block("\"ab\" : \"c\"");
    ASSERT_EQ(computation.Start(list.data(), list.size()), 0u);
    ASSERT_EQ(computation.Evaluate(note, context, &result, matches, modified), 0u);
    ASSERT_EQ(result.size(), 2u + 2 + 4 + 3);
    EXPECT_EQ(WordAt(result, 2), 2);
    EXPECT_EQ(WordAt(result, 4), 2);
    EXPECT_EQ(WordAt(result, 6), 1);
    EXPECT_EQ(std::string(result.begin() + 8, result.end()), "abc");
}

TEST_F(FormulaComputationTest, NumbersTimesAndMatches) {
    QzFormulaMemoryNote note;
    QzFormulaComputation computation;
    QzFormulaContext context;
    context.parentSelected = true; // ignored: single notes have no selected parent
    std::vector<BYTE> result;
    bool matches = false;
    bool modified = false;
    const auto truth = Block("@True");
    ASSERT_EQ(computation.Start(truth.data(), truth.size()), 0u);
    ASSERT_EQ(computation.Evaluate(note, context, &result, matches, modified), 0u);
    EXPECT_TRUE(matches);
    ASSERT_EQ(result.size(), 2u + 2 + 8);
    EXPECT_EQ(WordAt(result, 0), 0x301);
    EXPECT_EQ(WordAt(result, 2), 1);
    const auto falsity = Block("@False");
    ASSERT_EQ(computation.Start(falsity.data(), falsity.size()), 0u);
    // The result pointer may be null when only the match is wanted. The flag is still true from
    // @True, so the call has to clear it.
    ASSERT_EQ(computation.Evaluate(note, context, nullptr, matches, modified), 0u);
    EXPECT_FALSE(matches);
    const auto time = Block("@Now");
    ASSERT_EQ(computation.Start(time.data(), time.size()), 0u);
    ASSERT_EQ(computation.Evaluate(note, context, &result, matches, modified), 0u);
    EXPECT_EQ(WordAt(result, 0), 0x401);
    EXPECT_EQ(result.size(), 2u + 2 + 12);
    // Gives no match although parentSelected is set in the context above.
    const auto descendants = Block("@AllDescendants");
    ASSERT_EQ(computation.Start(descendants.data(), descendants.size()), 0u);
    ASSERT_EQ(computation.Evaluate(note, context, nullptr, matches, modified), 0u);
    EXPECT_FALSE(matches);
}

TEST_F(FormulaComputationTest, NativeScriptChangesTheNoteAndReportsIt) {
    QzFormulaMemoryNote note;
    QzFormulaComputation computation;
    QzFormulaContext context;
    std::vector<BYTE> result;
    bool matches = false;
    bool modified = false;
    // The note starts empty, so @SetField has to create the item. The closing empty text is the
    // formula's value, while the change is reported through modified.
    const auto script = Block("@SetField(\"Status\"; \"Done\");\"\"");
    ASSERT_EQ(computation.Start(script.data(), script.size()), 0u);
    ASSERT_EQ(computation.Evaluate(note, context, &result, matches, modified), 0u);
    EXPECT_TRUE(modified);
    ASSERT_EQ(note.GetItems().size(), 1u);
    EXPECT_EQ(note.GetItems()[0].value, "Done");
    const auto failing = Block("1 + \"x\"");
    ASSERT_EQ(computation.Start(failing.data(), failing.size()), 0u);
    EXPECT_EQ(computation.Evaluate(note, context, &result, matches, modified), QZ_ERR_FORMULA_TYPE);
    EXPECT_FALSE(computation.GetErrorMessage().empty());
    // Evaluating before any successful Start is an invalid handle, a different status from the
    // invalid argument that Start gives for a malformed block.
    QzFormulaComputation idle;
    EXPECT_EQ(idle.Evaluate(note, context, &result, matches, modified), QZ_ERR_INVALID_HANDLE);
    const std::vector<BYTE> junk = {0, 1};
    EXPECT_EQ(idle.Start(junk.data(), junk.size()), QZ_ERR_INVALID_ARG);
}

} // namespace

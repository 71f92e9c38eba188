/*
 * Checks that formula text is turned into tokens and programs, or refused with an exact error
 * position, without evaluating a formula against a note. Most tests pass a text to
 * QzFormulaProgram::Compile, which returns a program or fills a QzFormulaError. The lexer tests
 * call Tokenize directly to inspect token kinds, values and positions that Compile does not expose
 * here. The tests share the table of system formulas and otherwise build their own input, so they
 * can run in any order. The limit tests at the end use generated texts, sized so that long flat
 * conditions pass while deep or oversized ones are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "QzFormulaLexer.h"
#include "QzFormulaProgram.h"
#include "QzStatus.h"

namespace {

// Every formula text the system builds, stores or passes (blanks exact).
const char* const kSystemFormulas[] = {
    R"((Form = "Server") & (ServerName = "Local Server"))",
    R"(           h_Type ="1" &           h_IsPublished = "1" &           h_SystemName = "h_TaskList" | h_SystemName = "h_Calendar")",
    R"(                          h_Type ="1" &                          h_IsPublished = "1" &                          h_SystemName = "h_TaskList" | h_SystemName = "h_Calendar")",
    R"(                          h_Type = "1" &                          h_CanAddPages!="" &                          h_IsPublished = "1" &                          !@IsAvailable($Conflict) &                          (h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = "")                          )",
    R"(                        h_Type = "1" &                        h_CanAddPages!="" &                        h_IsPublished = "1" &                        !@IsAvailable($Conflict) &                        h_Ancestry = "A1~" + @Text(@DocumentUniqueID))",
    R"(h_Type = "1" & h_CanAddPages!="" & h_IsPublished = "1" & !@IsAvailable($Conflict) & h_Name = "a" & (h_Ancestry = @Text(@DocumentUniqueID) | h_Ancestry = "") )",
    R"(h_Type = "1" & h_CanAddPages!="" & h_IsPublished = "1" & !@IsAvailable($Conflict) & h_Name = "b" & ( h_Ancestry = "P~" + @Text(@DocumentUniqueID)  |  h_Ancestry = "Q~" + @Text(@DocumentUniqueID) ) )",
    R"(h_Type = "1" & h_CanAddPages!="" & h_IsPublished = "1" & !@IsAvailable($Conflict) & h_Name = "x\"y")",
    R"(@Text(@DocumentUniqueID) = "0123456789ABCDEF0123456789ABCDEF")",
    R"((h_Type ="0" | @AllDescendants & Form = "h_PageUI"))",
    R"((h_Type ="0" | @AllDescendants & Form = "h_PageUI" & h_FolderUNID = "U"))",
    R"((h_Type ="0" & h_Form = "I" | @AllDescendants & h_FolderUNID = "U"))",
    R"((h_Type ="0" & h_Form = "I" | @AllDescendants ))",
    R"(h_Type="h_Member")",
    R"(h_Type="h_Group")",
    R"((h_Type ="0" & h_Form = "I" & c_Form = "BlogEntry"| @AllDescendants ))",
    R"((h_Type ="0" & c_Form = "Comment" | @AllDescendants ))",
    R"((h_Type ="0" & h_Form = "I" & c_Form = "Wiki"| @AllDescendants ) & h_FolderUNID = "U")",
    R"(h_Type ="0" &     h_Form = "I" | @AllDescendants & (h_FolderUNID = "F"  | h_FolderUNID = "S1" | h_FolderUNID = "S11" | h_FolderUNID = "S2"))",
    R"(h_Type="h_Field" & h_ContainerUNID = "C" & h_SystemName = "S")",
    R"(h_Type="h_Field" & h_ContainerUNID = "C")",
    R"((Computed_Key="K\\1\""))",
    R"((@Text(@DocumentUniqueID)="K"))",
    R"(h_Form = "I" & DocLinkUNID = "K")",
    R"((h_SystemName="") &(Subject="abc")& (Status = "x"))",
    R"((h_SystemName="") &(Price= 2.500000 ))",
    R"((h_SystemName="") &(Due=[01/02/2024 10:11:12]))",
    R"((h_SystemName="") &(Computed_Key="K1" | @Text(@DocumentUniqueID)="K1"))",
    R"((h_SystemName="") & ((Computed_Key="K1"  | @Text(@DocumentUniqueID)="K1") & (@TextToTime(@Text(@Modified))=[01/02/2024 10:11:12.] )))",
    R"((h_SystemName="") & ((Subject!="" ) | (@TextToTime(@Text(@Created))>[01/02/2024] )))",
    R"(SELECT Form ="h_PageUI"| @AllDescendants & h_Type = "0" & h_FolderUNID = "U")",
    R"(SELECT Form ="h_PageUI"| @AllDescendants & h_Type = "0")",
    R"(SELECT Form ="h_PageUI" & h_Form = "I"| @AllDescendants & h_Type = "0" & h_FolderUNID = "U")",
    R"(SELECT Form ="h_PageUI" & h_Form = "I"| @AllDescendants & h_Type = "0")",
    R"(SELECT Form ="h_PageUI" & h_Type = "h_Member")",
    R"(SELECT Form ="h_PageUI" & h_Type = "h_Group")",
    R"(SELECT Form ="h_PageUI")",
    R"(SELECT Form ="h_PageUI" & c_Form = "BlogEntry")",
    R"(h_Name)",
    R"(@GetField("Computed_Key")+@Text(@DocumentUniqueID))",
    R"(@Text(@DocumentUniqueID))",
    R"(@Modified)",
    R"(@Created)",
    R"(@DBTitle)",
    R"(@Subset((@Explode((@Subset(@DbName;-1));"\\"));-1))",
    R"(@NoteID)",
    R"($REF)",
    R"(h_LastTimePutAway)",
    R"(PageBody)",
    R"((h_SystemName="") &(@Modified=[01/02/2024 10:11:12]))",
    R"((h_SystemName="") &(@NoteID="NT000001F6"))",
    R"((h_SystemName="") &(@DBTitle="Title"))",
    R"((h_SystemName="") &(@Subset((@Explode((@Subset(@DbName;-1));"\\"));-1)="main.qdb"))",
    R"((h_SystemName="") &(DocType="1"))",
    R"(@SetField("Status"; "Done");"")",
    R"(@True)",
    R"(@False)",
};

// The loop uses EXPECT, not ASSERT, so one refused formula does not hide the others. The failure
// output carries the formula itself, since many entries differ only in blanks or in one term.
TEST(FormulaCompile, EverySystemFormulaCompiles) {
    for (const char* text : kSystemFormulas) {
        QzFormulaError error;
        auto program = QzFormulaProgram::Compile(text, error);
        EXPECT_TRUE(program) << text << "\n  -> " << error.message << " at " << error.offset;
    }
}

struct ErrorCase {
    const char* text;
    QzStatus status;
    std::uint32_t line;
    std::uint32_t column;
    std::uint32_t offset;
    std::uint32_t length;
};

class FormulaCompileError : public testing::TestWithParam<ErrorCase> {};

// Runs once for each row of the table below. All position fields are checked, because a correct
// status with a wrong offset or length would still mark the wrong part of the formula for the
// user.
TEST_P(FormulaCompileError, ReportsTheOffendingToken) {
    const ErrorCase& c = GetParam();
    QzFormulaError error;
    EXPECT_FALSE(QzFormulaProgram::Compile(c.text, error));
    EXPECT_EQ(error.status, c.status) << error.message;
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.length, c.length);
}

// The position follows the kind of error. An unterminated constant is marked from its opening
// delimiter to the end of the text: in a = "ab\" the escaped quote does not close it, so the
// length is 5. A wrong argument count or unknown function marks the function name, while a wrong
// token marks itself, as "Level" at offset 10 in the first row. Text that ends early is reported
// after its trailing blanks, so "a = " gives offset 4 and not 3.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaCompileError,
    testing::Values(
        // The column of a built-in template with blanks in its name.
        ErrorCase{"Subfolder Level 1", QZ_ERR_FORMULA_SYNTAX, 1, 11, 10, 5},
        ErrorCase{"a = \"abc", QZ_ERR_UNTERMINATED, 1, 5, 4, 4},
        ErrorCase{"a = \"ab\\\"", QZ_ERR_UNTERMINATED, 1, 5, 4, 5},
        ErrorCase{"a = [01/02/2024", QZ_ERR_UNTERMINATED, 1, 5, 4, 11},
        ErrorCase{"a = [99/99/2024]", QZ_ERR_BAD_DATETIME, 1, 5, 4, 12},
        ErrorCase{"a = ", QZ_ERR_FORMULA_SYNTAX, 1, 5, 4, 0},
        ErrorCase{"", QZ_ERR_FORMULA_SYNTAX, 1, 1, 0, 0},
        ErrorCase{"a = 1 #", QZ_ERR_FORMULA_SYNTAX, 1, 7, 6, 1},
        ErrorCase{"x = 1 &\n  @Nothing(x)", QZ_ERR_UNKNOWN_FUNCTION, 2, 3, 10, 8},
        ErrorCase{"@IsMainTopic & a = 1", QZ_ERR_UNKNOWN_FUNCTION, 1, 1, 0, 12},
        ErrorCase{"@isresponse", QZ_ERR_UNKNOWN_FUNCTION, 1, 1, 0, 11},
        ErrorCase{"@IsResponseToResponse", QZ_ERR_UNKNOWN_FUNCTION, 1, 1, 0, 21},
        ErrorCase{"@FetchVzInternalPages & a = 1", QZ_ERR_UNKNOWN_FUNCTION, 1, 1, 0, 21},
        ErrorCase{"@Left(\"abc\")", QZ_ERR_ARG_COUNT, 1, 1, 0, 5},
        ErrorCase{"@If(1; 2)", QZ_ERR_ARG_COUNT, 1, 1, 0, 3},
        ErrorCase{"@IsAvailable(\"x\")", QZ_ERR_FORMULA_SYNTAX, 1, 14, 13, 3},
        ErrorCase{"(a = 1", QZ_ERR_FORMULA_SYNTAX, 1, 7, 6, 0},
        ErrorCase{"a := ", QZ_ERR_FORMULA_SYNTAX, 1, 6, 5, 0},
        ErrorCase{"FIELD := 1", QZ_ERR_FORMULA_SYNTAX, 1, 7, 6, 2},
        ErrorCase{"REM x", QZ_ERR_FORMULA_SYNTAX, 1, 5, 4, 1},
        ErrorCase{"a = = 1", QZ_ERR_FORMULA_SYNTAX, 1, 5, 4, 1}));

TEST(FormulaLexer, BackslashMakesTheNextCharacterLiteral) {
    // What the driver writes for a value holding a quote and a backslash.
    std::vector<QzFormulaToken> tokens;
    QzFormulaError error;
    QzFormulaLexer lexer(R"(Subject="a\"b\\" & x)");
    ASSERT_TRUE(lexer.Tokenize(tokens, error)) << error.message;
    // Six tokens are the name, the equals sign, the text, the ampersand, x and the closing End
    // token. ASSERT is needed because the lines below index into the vector.
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[2].kind, QzFormulaTokenKind::Text);
    EXPECT_EQ(tokens[2].value, "a\"b\\");
    EXPECT_EQ(tokens[3].kind, QzFormulaTokenKind::And);
    EXPECT_EQ(tokens[4].value, "x");
}

TEST(FormulaLexer, OperatorsAndPositions) {
    std::vector<QzFormulaToken> tokens;
    QzFormulaError error;
    QzFormulaLexer lexer("h_CanAddPages!=\"\"\n <> <= >= := : 2.500000");
    ASSERT_TRUE(lexer.Tokenize(tokens, error));
    using K = QzFormulaTokenKind;
    // Both != and <> must give NotEqual, so later stages see one operator. The two-character
    // operators must also be taken whole: reading := as a colon and an equals sign would add a
    // token and shift the kinds after it.
    const K kinds[] = {K::Name,         K::NotEqual, K::Text,  K::NotEqual, K::LessEqual,
                       K::GreaterEqual, K::Assign,   K::Colon, K::Number,   K::End};
    // The sizes must agree before the loop, which uses the token count to index the fixed array of
    // kinds.
    ASSERT_EQ(tokens.size(), std::size(kinds));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(tokens[1].offset, 13u);
    EXPECT_EQ(tokens[1].length, 2u);
    EXPECT_EQ(tokens[3].line, 2u);
    EXPECT_EQ(tokens[3].column, 2u);
    EXPECT_DOUBLE_EQ(tokens[8].number, 2.5);
}

// Number constants as the shortest round-trip form prints them.
TEST(FormulaLexer, NumbersWithAnExponent) {
    const struct {
        const char* text;
        double number;
        std::size_t length;
    } cases[] = {
        {"1e-07", 1e-07, 5},  {"2.5E+10", 2.5e10, 7}, {"9E1", 90, 3},
        {"1e+308", 1e308, 6}, {".5e1", 5, 4},         {"3", 3, 1},
        {"2e", 2, 1}, // no digits after it: a number, then a name
    };
    for (const auto& c : cases) {
        std::vector<QzFormulaToken> tokens;
        QzFormulaError error;
        QzFormulaLexer lexer(c.text);
        ASSERT_TRUE(lexer.Tokenize(tokens, error)) << c.text << ": " << error.message;
        // A number is followed at least by the End token. The "2e" row gives a third one, since
        // the e is left over as a name and the number's length stays 1.
        ASSERT_GE(tokens.size(), 2u) << c.text;
        EXPECT_EQ(tokens[0].kind, QzFormulaTokenKind::Number) << c.text;
        // Compared exactly, not within a tolerance: a constant printed in shortest round-trip form
        // must read back as the same double.
        EXPECT_EQ(tokens[0].number, c.number) << c.text;
        EXPECT_EQ(tokens[0].length, c.length) << c.text;
    }
    std::vector<QzFormulaToken> tokens;
    QzFormulaError error;
    // The largest double is about 1.8e308, so 1e400 must be refused and not become infinity, while
    // 1e+308 in the table still fits.
    QzFormulaLexer lexer("1e400");
    EXPECT_FALSE(lexer.Tokenize(tokens, error));
    EXPECT_EQ(error.status, QZ_ERR_BAD_NUMBER);
}

TEST(FormulaLimits, DeepNestingIsACompileErrorNotACrash) {
    // The units cover grouping, both prefix operators and a function call, each of which can open
    // another level inside itself.
    for (const char* unit : {"(", "!", "-", "@Abs("}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += unit;
        }
        text += "1";
        QzFormulaError error;
        EXPECT_FALSE(QzFormulaProgram::Compile(text, error)) << unit;
        EXPECT_NE(error.status, 0u);
    }
    // A chain of + counts as depth although it has no parentheses. At 20001 characters it is far
    // shorter than the text refused for its length below, and comparing the message pins the
    // reason to nesting.
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i) {
        chain += " + 1";
    }
    QzFormulaError error;
    EXPECT_FALSE(QzFormulaProgram::Compile(chain, error));
    EXPECT_EQ(error.message, "Formula is nested too deeply");
}

TEST(FormulaLimits, LongAndOrChainsCompile) {
    // Folder lists grow as "a | b | c ..."; the chain is flat, not deep.
    std::string chain = "h_FolderUNID = \"F\"";
    // The finished chain has 2001 comparisons in just under 49000 characters. Raising the count
    // much further would bring it near the 70000 characters that the next test expects to be
    // refused, and it would then no longer test the chain alone.
    for (int i = 0; i < 2000; ++i) {
        chain += " | h_FolderUNID = \"S" + std::to_string(i) + "\"";
    }
    QzFormulaError error;
    EXPECT_TRUE(QzFormulaProgram::Compile(chain, error)) << error.message;
}

TEST(FormulaLimits, OverlongSourceIsRefused) {
    // A lone name is a valid formula, as h_Name in the system table shows, so it is the size that
    // gets this one refused. The error uses the general syntax status, not one of its own.
    const std::string text(70000, 'a');
    QzFormulaError error;
    EXPECT_FALSE(QzFormulaProgram::Compile(text, error));
    EXPECT_EQ(error.status, QZ_ERR_FORMULA_SYNTAX);
}

} // namespace

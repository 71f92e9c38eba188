// The VBScript subset through the engine: expressions, statements and the
// syntax and runtime errors with their positions.
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the expression table. The text runs as an expression, so its value comes back as an
// int in ScriptOutcome::result. The rows carry no name, so the test framework numbers them, and a
// row put in the middle shifts the numbers of those after it.
struct ExpressionCase {
    const char* text;
    // What the value becomes as an int: True is -1, Null is 0, and a number that is not a whole
    // int is 1 when it is not zero, as 0.5 and 3000000000 are.
    int expected;
};

class VBScriptExpression : public ::testing::TestWithParam<ExpressionCase> {};

// Binds three columns as script variables before the evaluation, so that a row may use Status,
// Priority and [Due Date]. No engine is passed, so RunScript makes a new one for each row.
TEST_P(VBScriptExpression, HasTheValueOfVBScript) {
    // RunScript takes plain pointers to the columns, so these locals must live until it returns.
    auto status = ScriptColumn::Text("Status", "Open");
    auto priority = ScriptColumn::Fixed<std::int32_t>("Priority", SQL_C_SLONG, 3);
    // The first of May 2024 at midnight, one day past the #2024-04-30# that a row compares it
    // with; moved to that day or earlier, it would turn the row to 0.
    TIMESTAMP_STRUCT due{2024, 5, 1, 0, 0, 0, 0};
    auto dueDate = ScriptColumn::Fixed("Due Date", SQL_C_TYPE_TIMESTAMP, due);
    ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, GetParam().text, 1,
                                      {status.get(), priority.get(), dueDate.get()});
    // The value is worth comparing only after a full run. The result starts as 12345, which no row
    // expects, so a value that was never written would show too.
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.result, GetParam().expected);
}

// Several rows are picked so that a wrong rule gives another value. 2 ^ 3 ^ 2 is 8 ^ 2 = 64 and
// would be 512 from the right. True Or False And False is -1 because And goes first; from the left
// it would be 0. Not 1 = 2 negates the comparison. 10 > "9" compares as numbers, since as text
// "10" comes before "9". 5 And 3 works on bits, 101 and 011 giving 001. From February 28 to March
// 1, 2024 is 2 days because of the leap day.
INSTANTIATE_TEST_SUITE_P(
    Table, VBScriptExpression,
    ::testing::Values(
        ExpressionCase{"1 + 2", 3}, ExpressionCase{"2 + 3 * 4", 14},
        // Negation binds looser than ^, and ^ is left-associative.
        ExpressionCase{"-2 ^ 2", -4}, ExpressionCase{"2 ^ 3 ^ 2", 64},
        ExpressionCase{"2 ^ -1 = 0.5", -1}, ExpressionCase{"7 \\ 2", 3},
        ExpressionCase{"7 Mod 3", 1}, ExpressionCase{"-7 Mod 3", -1},
        // Integer division rounds its operands to even first.
        ExpressionCase{"2.5 \\ 1", 2}, ExpressionCase{"3.5 \\ 1", 4},
        ExpressionCase{"7 / 2 = 3.5", -1}, ExpressionCase{"10 - 2 - 3", 5},
        ExpressionCase{"\"a\" & 1 = \"a1\"", -1}, ExpressionCase{"\"1\" + 2", 3},
        ExpressionCase{"\"1\" + \"2\" = \"12\"", -1}, ExpressionCase{"True", -1},
        ExpressionCase{"False", 0}, ExpressionCase{"Not True", 0}, ExpressionCase{"Not 0", -1},
        ExpressionCase{"Not 1 = 2", -1}, ExpressionCase{"True And False", 0},
        ExpressionCase{"5 And 3", 1}, ExpressionCase{"5 Or 2", 7},
        ExpressionCase{"True Or False And False", -1}, ExpressionCase{"Null", 0},
        ExpressionCase{"IsNull(Null + 1)", -1}, ExpressionCase{"IsNull(Null & Null)", -1},
        ExpressionCase{"Len(Null & \"ab\")", 2}, ExpressionCase{"Null Or True", -1},
        ExpressionCase{"Null And False", 0}, ExpressionCase{"IsNull(Null = Null)", -1},
        ExpressionCase{"Empty = 0", -1}, ExpressionCase{"Empty = \"\"", -1},
        ExpressionCase{"IsEmpty(Empty)", -1}, ExpressionCase{"Len(vbCrLf & vbTab)", 3},
        ExpressionCase{"\"abc\" < \"abd\"", -1}, ExpressionCase{"\"B\" < \"a\"", -1},
        ExpressionCase{"10 > \"9\"", -1}, ExpressionCase{"5 < \"x\"", -1},
        ExpressionCase{"1 <> 1", 0}, ExpressionCase{"2 >= 2 And 2 <= 2", -1},
        ExpressionCase{"Status = \"Open\" And Priority > 2", -1},
        ExpressionCase{"status = \"open\"", 0}, ExpressionCase{"STATUS = \"Open\"", -1},
        ExpressionCase{"[Due Date] > #2024-04-30#", -1},
        ExpressionCase{"#2024-01-15# + 1 = #2024-01-16#", -1},
        ExpressionCase{"#2024-03-01# - #2024-02-28#", 2},
        ExpressionCase{"#1/15/2024# = #2024-01-15#", -1},
        ExpressionCase{"Year(#2024-03-05 10:20:30#)", 2024},
        ExpressionCase{"Month(#2024-03-05 10:20:30#)", 3},
        ExpressionCase{"Day(#2024-03-05 10:20:30#)", 5},
        ExpressionCase{"Hour(#2024-03-05 10:20:30#)", 10},
        ExpressionCase{"Minute(#2024-03-05 10:20:30#)", 20},
        ExpressionCase{"Second(#2024-03-05 10:20:30#)", 30}, ExpressionCase{"Hour(#10:30 PM#)", 22},
        ExpressionCase{"Year(Now) >= 2024", -1}, ExpressionCase{"Date <= Now", -1},
        ExpressionCase{"CInt(2.5)", 2}, ExpressionCase{"CInt(3.5)", 4},
        ExpressionCase{"CLng(\"42\")", 42}, ExpressionCase{"CBool(\"True\")", -1},
        ExpressionCase{"CDbl(\"1.5\") * 2", 3},
        ExpressionCase{"CDate(\"2024-02-29\") = #2024-02-29#", -1},
        ExpressionCase{"InStr(\"hello\", \"l\")", 3},
        ExpressionCase{"InStr(4, \"hello\", \"l\")", 4},
        ExpressionCase{"InStr(\"hello\", \"z\")", 0}, ExpressionCase{"Len(\"hello\")", 5},
        ExpressionCase{"IsNumeric(\"1.5e3\")", -1}, ExpressionCase{"IsNumeric(\"abc\")", 0},
        ExpressionCase{"IsNumeric(\"\")", 0}, ExpressionCase{"IsNumeric(Priority)", -1},
        // A value that is not a whole int still holds when it is not zero.
        ExpressionCase{"0.5", 1}, ExpressionCase{"3000000000", 1}, ExpressionCase{"0.0", 0},
        ExpressionCase{"\"7\"", 7}, ExpressionCase{"\"true\"", -1},
        ExpressionCase{"\n(1 + 1) * 3\n", 6}));

// One row of the statement table. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct StatementCase {
    const char* name;
    const char* script;
    // Some rows join several facts into one X with &. DynamicArrayBounds expects -10, which is
    // UBound -1 followed by LBound 0, and ArraysCopyOnAssignment expects 12, which is a(0) = 1
    // followed by b(0) = 2.
    const char* expected; // X read back as text
};

class VBScriptStatements : public ::testing::TestWithParam<StatementCase> {};

// Passes 0 for the expression flag, so RunScript fetches X after the script has run and before it
// ends the session. No columns are bound, so a script has to set what it reads.
TEST_P(VBScriptStatements, LeaveXAsExpected) {
    ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, GetParam().script, 0);
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.text, GetParam().expected);
}

// ForStepDown counts 10, 7, 4, 1 and stops because -2 is past the end, and ForLeavesCounterPastEnd
// leaves i at 3 + 1 = 4. ReDimPreserve gives 3:124True: the upper bound 3, the elements 1, 2 and
// 4, and True for the untouched a(2). DoubleSum shows 0.3 because the text is rounded to 15
// significant digits. In ChrAndAsc the expected text is split after the E9 escape, since a hex
// escape takes in every hex digit that follows and would swallow the 65.
INSTANTIATE_TEST_SUITE_P(
    Table, VBScriptStatements,
    ::testing::Values(
        StatementCase{"Assignment", "X = 1 + 1", "2"},
        StatementCase{"DimAndColons", "Dim a, b: a = 2: b = 3: X = a * b", "6"},
        StatementCase{"IfElseIfElse",
                      "n = 5\nIf n < 3 Then\n  X = \"small\"\nElseIf n < 10 Then\n"
                      "  X = \"medium\"\nElse\n  X = \"large\"\nEnd If",
                      "medium"},
        StatementCase{"IfFallsToElse", "If False Then\nX = 1\nElse\nX = 2\nEnd If", "2"},
        StatementCase{"IfWithoutMatch", "X = \"kept\"\nIf 1 = 2 Then\nX = 1\nEnd If", "kept"},
        StatementCase{"NullConditionIsFalse", "If Null Then\nX = 1\nElse\nX = 2\nEnd If", "2"},
        StatementCase{"SingleLineIf", "If 1 > 2 Then X = \"a\" Else X = \"b\"", "b"},
        StatementCase{"SingleLineIfSeveral", "If 1 < 2 Then X = \"a\": X = X & \"b\"", "ab"},
        StatementCase{"ForStepDown", "X = \"\": For i = 10 To 1 Step -3: X = X & i & \",\": Next",
                      "10,7,4,1,"},
        StatementCase{"ForLeavesCounterPastEnd", "For i = 1 To 3: Next: X = i", "4"},
        StatementCase{"ForNotEntered", "X = \"none\"\nFor i = 5 To 1\nX = i\nNext i", "none"},
        StatementCase{"ForEach",
                      "Dim a(2), X: a(0) = \"x\": a(1) = \"y\": a(2) = \"z\"\n"
                      "For Each e In a\n  X = X & e\nNext",
                      "xyz"},
        StatementCase{"ForEachEmptyArray", "Dim a()\nX = \"-\"\nFor Each e In a\nX = e\nNext", "-"},
        StatementCase{"ReDimPreserve",
                      "ReDim a(1): a(0) = 1: a(1) = 2: ReDim Preserve a(3): a(3) = 4\n"
                      "X = UBound(a) & \":\" & a(0) & a(1) & a(3) & IsEmpty(a(2))",
                      "3:124True"},
        StatementCase{"ReDimClears", "ReDim a(1): a(0) = 1: ReDim a(2): X = IsEmpty(a(0))", "True"},
        StatementCase{"DynamicArrayBounds", "Dim a(): X = UBound(a) & LBound(a)", "-10"},
        StatementCase{"ArraysCopyOnAssignment",
                      "Dim a(0): a(0) = 1: b = a: b(0) = 2: X = a(0) & b(0)", "12"},
        StatementCase{"NestedLoops",
                      "s = 0\nFor i = 1 To 10\n  If i Mod 2 = 0 Then\n    s = s + i\n  End If\n"
                      "Next\nX = s",
                      "30"},
        StatementCase{"TextFunctions",
                      "X = UCase(\"abc\") & LCase(\"DEF\") & Left(\"hello\", 2) & "
                      "Right(\"hello\", 3) & Mid(\"hello\", 2, 3) & Mid(\"hello\", 4)",
                      "ABCdefhelloelllo"},
        StatementCase{"TextFunctionsPastTheEnd",
                      "X = Left(\"ab\", 9) & Right(\"ab\", 9) & Mid(\"ab\", 9) & \"|\"", "abab|"},
        StatementCase{"Trims",
                      "X = \"[\" & Trim(\"  a b  \") & \"|\" & LTrim(\"  a \") & \"|\" & "
                      "RTrim(\" a  \") & \"]\"",
                      "[a b|a | a]"},
        StatementCase{"Replace", "X = Replace(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
        StatementCase{"QuotesInStrings", "X = \"say \"\"hi\"\"\"", "say \"hi\""},
        StatementCase{"BooleanText", "X = CStr(True) & (1 = 2)", "TrueFalse"},
        StatementCase{"DoubleText", "X = 1 / 3", "0.333333333333333"},
        StatementCase{"DoubleSum", "X = 0.1 + 0.2", "0.3"},
        StatementCase{"LongOverflowsToDouble", "X = 2147483647 + 1", "2147483648"},
        StatementCase{"TimestampText", "X = #2024-01-15 08:05:00#", "2024-01-15 08:05:00"},
        StatementCase{"DateText", "X = CDate(\"2024-02-29\")", "2024-02-29"},
        StatementCase{"TimeText", "X = #10:30 PM#", "22:30:00"},
        StatementCase{"DatePlusDays", "X = #2024-02-28# + 2", "2024-03-01"},
        StatementCase{"CommentsAndContinuation",
                      "' a comment\nX = 1 + _\n  2 ' trailing\nRem another\n", "3"},
        StatementCase{"LowerCaseKeywords", "dim q: q = 4\nif q = 4 then\n x = \"yes\"\nend if",
                      "yes"},
        StatementCase{"BracketedNames", "[My Field] = 5: X = [my field] * 2", "10"},
        StatementCase{"DimmedNamesAreEmpty", "Dim u: X = u & \"z\" & IsEmpty(u)", "zTrue"},
        StatementCase{"LineBreakConstants",
                      "X = \"a\" & vbCrLf & \"b\" & vbCr & vbLf & vbTab & vbNullString & vbNewLine",
                      "a\r\nb\r\n\t\r\n"},
        StatementCase{"ChrAndAsc", "X = Chr(65) & Chr(233) & Asc(\"A\") & \"/\" & Asc(Chr(255))",
                      "A\xE9"
                      "65/255"},
        StatementCase{"FormatDateTimeForms",
                      "d = #2024-01-15 08:05:07#\nX = FormatDateTime(d) & \"|\" & "
                      "FormatDateTime(d, vbLongDate) & \"|\" & FormatDateTime(d, vbShortDate) & "
                      "\"|\" & FormatDateTime(d, vbLongTime) & \"|\" & FormatDateTime(d, 4)",
                      "2024-01-15 08:05:07|Monday, January 15, 2024|2024-01-15|08:05:07|08:05"},
        StatementCase{"FormatDateTimeWeekdays",
                      "X = FormatDateTime(#1899-12-30#, 1) & \"|\" & FormatDateTime(#1899-12-29#, "
                      "1) & \"|\" & FormatDateTime(#2000-02-29#, vbLongDate) & \"|\" & "
                      "FormatDateTime(#2024-01-15#)",
                      "Saturday, December 30, 1899|Friday, December 29, 1899|Tuesday, February "
                      "29, 2000|2024-01-15"},
        StatementCase{"CrLfLines", "a = 1\r\nb = 2\r\nX = a + b\r\n", "3"}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

struct ErrorCase {
    const char* name;
    const char* script;
    // Handed to RunScript as it is: 0 runs the script as statements, 1 as an expression. It
    // changes what a text means: X = 1: Y = 2 is two assignments as statements, but as an
    // expression X = 1 is a comparison and the colon after it is the error.
    int expression;
    // Rows that give a line and a column also pin down the place, both counted from 1; shorter
    // ones check the reason alone.
    const char* expected; // part of the engine's text
};

class VBScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(VBScriptErrors, FailWithPositionAndReason) {
    ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, GetParam().script, GetParam().expression);
    ASSERT_EQ(outcome.rc, -1);
    // A search rather than a comparison, because the engine puts its own words, such as VBScript
    // syntax error, in front of the reason.
    EXPECT_NE(outcome.error.find(GetParam().expected), std::string::npos) << outcome.error;
}

// Division by zero in Y = 1 / 0 is reported at column 7, the slash, and "abc" + 1 fails at column
// 11, the plus sign. For a missing piece the column is where the text ends: the script of
// EmptyAssignment is four characters long, so the expression is expected at column 5.
// SubscriptOutOfRange points to the start of the assignment, and NameRedefined to the repeated
// name. An unknown name is a runtime error, reported where it is read.
INSTANTIATE_TEST_SUITE_P(
    Table, VBScriptErrors,
    ::testing::Values(
        ErrorCase{"EmptyAssignment", "X = ", 0,
                  "syntax error at line 1, column 5: Expected expression"},
        ErrorCase{"MissingEndIf", "If X Then\nY = 1", 0,
                  "line 2, column 6: Expected 'End If' but found end of script"},
        ErrorCase{"MissingThen", "If X\nY = 1\nEnd If", 0, "line 1, column 5: Expected 'Then'"},
        ErrorCase{"MissingNext", "For i = 1 To 2\nX = i", 0, "Expected 'Next'"},
        ErrorCase{"WrongNextVariable", "For i = 1 To 3\nNext j", 0,
                  "line 2, column 6: Invalid 'Next' control variable"},
        ErrorCase{"SetIsOutside", "Set o = Nothing", 0, "line 1, column 1: 'Set' is not supported"},
        ErrorCase{"CreateObjectIsOutside", "X = CreateObject(\"Some.Object\")", 0,
                  "line 1, column 5: 'CreateObject' is not supported"},
        ErrorCase{"DoLoopIsOutside", "Do While True: Loop", 0, "'Do' is not supported"},
        ErrorCase{"SubIsOutside", "Sub Go()\nEnd Sub", 0, "'Sub' is not supported"},
        ErrorCase{"ObjectAccess", "X = a.b", 0,
                  "line 1, column 5: Objects and '.' are not supported"},
        ErrorCase{"UnterminatedString", "X = \"abc", 0,
                  "line 1, column 5: Unterminated string constant"},
        ErrorCase{"BadCharacter", "X = 1 @ 2", 0, "line 1, column 7: Invalid character '@'"},
        ErrorCase{"TwoDimensions", "Dim a(1, 2)", 0, "more than one dimension"},
        ErrorCase{"BadDateLiteral", "X = #2024-13-01#", 0, "Invalid date literal"},
        ErrorCase{"NoExpressionStatement", "X", 0, "line 1, column 2: Expected '='"},
        ErrorCase{"StrayElse", "Else", 0, "line 1, column 1: Unexpected 'Else'"},
        ErrorCase{"DivisionByZero", "X = 1\nY = 1 / 0", 0,
                  "runtime error at line 2, column 7: Division by zero"},
        ErrorCase{"IntegerDivisionByZero", "X = 5 Mod 0", 0, "Division by zero"},
        ErrorCase{"SubscriptOutOfRange", "Dim a(1)\na(5) = 1", 0,
                  "line 2, column 1: Subscript out of range"},
        ErrorCase{"ReadPastTheEnd", "Dim a(1)\nX = a(2)", 0, "Subscript out of range"},
        ErrorCase{"IndexingAScalar", "s = 1\nX = s(0)", 0, "Type mismatch: 's'"},
        ErrorCase{"TextPlusNumber", "X = \"abc\" + 1", 0, "line 1, column 11: Type mismatch"},
        ErrorCase{"NameRedefined", "Dim d: Dim d", 0, "line 1, column 12: Name redefined: 'd'"},
        ErrorCase{"WrongArgumentCount", "X = Left(\"abc\")", 0, "Wrong number of arguments"},
        ErrorCase{"UnknownFunction", "X = Frobnicate(1)", 0, "Type mismatch: 'Frobnicate'"},
        ErrorCase{"AssignToFunction", "Len = 3", 0, "Illegal assignment: 'Len'"},
        ErrorCase{"AssignToConstant", "vbCrLf = 1", 0,
                  "line 1, column 1: Illegal assignment: 'vbCrLf'"},
        ErrorCase{"DimAConstant", "Dim a, vbTab", 0,
                  "line 1, column 8: Illegal assignment: 'vbTab'"},
        ErrorCase{"UnknownName", "X = 1\nY = NeverSet & \"z\"", 0,
                  "runtime error at line 2, column 5: Variable is undefined: 'NeverSet'"},
        ErrorCase{"UnknownNameInExpression", "IsEmpty(NeverSet)", 1,
                  "Variable is undefined: 'NeverSet'"},
        ErrorCase{"MisspeltConstant", "X = \"a\" & vbCrlfx", 0, "Variable is undefined: 'vbCrlfx'"},
        ErrorCase{"ChrOutOfRange", "X = Chr(256)", 0, "Invalid procedure call or argument"},
        ErrorCase{"AscOfNothing", "X = Asc(\"\")", 0, "Invalid procedure call or argument"},
        ErrorCase{"UnknownDateForm", "X = FormatDateTime(Now, 5)", 0,
                  "Invalid procedure call or argument"},
        ErrorCase{"FormatDateTimeOfText", "X = FormatDateTime(\"soon\")", 0, "Type mismatch"},
        ErrorCase{"ForEachOverScalar", "For Each e In 5\nNext", 0, "Object not a collection"},
        ErrorCase{"CIntOverflow", "X = CInt(40000)", 0, "Overflow"},
        ErrorCase{"MidFromZero", "X = Mid(\"abc\", 0)", 0, "Invalid procedure call or argument"},
        ErrorCase{"NullInText", "X = UCase(\"a\") & CStr(Null)", 0, "Invalid use of Null"},
        ErrorCase{"ExpressionIncomplete", "1 +", 1, "Expected expression"},
        ErrorCase{"ExpressionWithTail", "1 2", 1, "line 1, column 3: Expected end of expression"},
        ErrorCase{"ExpressionIsStatements", "X = 1: Y = 2", 1, "Expected end of expression"},
        ErrorCase{"EmptyExpression", "", 1, "Expected expression"},
        ErrorCase{"TextAsCondition", "\"maybe\"", 1, "Type mismatch"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// One engine object serves all the runs. RunScript destroys the script engine after a failure as
// well as after success, so the next run can create it again, and the limits are set once before
// the first.
TEST(VBScriptLimits, AnArrayPastTheMemoryLimitIsRefused) {
    CVXScript engine;
    // The last number is the memory limit, 1 MiB here. Dim a(500000) makes 500001 elements, which
    // leaves about 2 bytes for each, too few for a value.
    engine.SetScriptLimits(10'000'000, 5000, 1L << 20);
    for (const char* script : {"Dim a(500000)", "ReDim a(500000)", "Dim a(2000000)"}) {
        ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, script, 0, {}, &engine);
        EXPECT_EQ(outcome.rc, -1) << script;
        EXPECT_NE(outcome.error.find("line 1, column"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find("Out of memory"), std::string::npos) << outcome.error;
    }
    // After the refusals the same limits must still admit a small array: 101 elements, numbered 0
    // to 100, hence the text 100 for UBound.
    ScriptOutcome small =
        RunScript(VX_SCRIPT_VBSCRIPT, "ReDim a(100): X = UBound(a)", 0, {}, &engine);
    EXPECT_EQ(small.rc, 0) << small.error;
    EXPECT_EQ(small.text, "100");
}

// Every live value counts: the operands and arguments an expression holds,
// not only what variables keep.
TEST(VBScriptLimits, TemporariesAndArgumentsCountAgainstTheMemoryLimit) {
    struct Case {
        const char* script; // after s holds 1 MiB
        const char* error;  // null: the script runs
    };
    // With a limit of 8 MiB and s taking 1, the first row needs 8 MiB for the joined text alone
    // and goes over. In the second, eight left operands wait while the innermost comparison is
    // worked out, which with s itself makes 9. In the third, the joined argument grows to 6 MiB
    // while s is held as a variable and as the first argument. The UCase row runs because each
    // result takes the place of the argument before it, so the copies do not pile up.
    const Case cases[] = {
        {"X = Len(s & s & s & s & s & s & s & s)", "Out of memory"},
        {"X = (s = (s = (s = (s = (s = (s = (s = (s = s))))))))", "Out of memory"},
        {"X = InStr(s, Mid(s, 1) & Mid(s, 1) & Mid(s, 1) & Mid(s, 1) & s & s)", "Out of memory"},
        {"X = UCase(UCase(UCase(UCase(UCase(UCase(UCase(UCase(s))))))))", nullptr},
        {"X = Len(s & s) + InStr(s, s) + InStr(s, s) + Len(Replace(s, \"x\", \"y\"))", nullptr},
        {"For Each e In Array1: Next: X = 1", nullptr},
    };
    for (const Case& c : cases) {
        CVXScript engine;
        engine.SetScriptLimits(10'000'000, 5000, 8L << 20);
        const std::string script =
            "s = \"x\": For i = 1 To 20: s = s & s: Next\nDim Array1(3)\n" + std::string(c.script);
        ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, script, 0, {}, &engine);
        // Null marks a case that must run. It is handled here because std::string::find may not be
        // given a null pointer.
        if (c.error == nullptr) {
            EXPECT_EQ(outcome.rc, 0) << c.script << ": " << outcome.error;
            continue;
        }
        EXPECT_EQ(outcome.rc, -1) << c.script;
        EXPECT_NE(outcome.error.find(c.error), std::string::npos)
            << c.script << ": " << outcome.error;
    }
}

// A call is refused before its arguments are evaluated: 120 copies of a
// 16 MiB text never come to be.
TEST(VBScriptLimits, ArgumentCountIsCheckedBeforeTheArguments) {
    // Ends as 120 arguments: the first s here and 119 more from the loop, which therefore starts
    // at 1.
    std::string many = "s";
    for (int i = 1; i < 120; ++i) {
        many += ", s";
    }
    struct Case {
        std::string script;
        const char* error;
    };
    // In the last two rows 1 / 0 would report Division by zero if the arguments came first, so
    // seeing the count error for Len and the name error for Frobnicate proves the order. The texts
    // quote the name as the script writes it, Left and not LEFT.
    const Case cases[] = {
        {"s = \"x\": For i = 1 To 24: s = s & s: Next: X = Left(" + many + ")",
         "Wrong number of arguments or invalid property assignment: 'Left'"},
        {"X = Len(1 / 0, 2)", "Wrong number of arguments or invalid property assignment: 'Len'"},
        {"X = Frobnicate(1 / 0)", "Type mismatch: 'Frobnicate'"},
    };
    for (const Case& c : cases) {
        ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, c.script, 0);
        EXPECT_EQ(outcome.rc, -1);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    }
}

// Sends three shapes of deep or long text and expects an ordinary script error for each. The sizes
// must stay above the interpreter's own limits, or the first two texts turn into valid scripts.
TEST(VBScriptNesting, DeepTextIsRefusedNotOverflowed) {
    std::string parens = "X = " + std::string(500, '(') + "1" + std::string(500, ')');
    ScriptOutcome outcome = RunScript(VX_SCRIPT_VBSCRIPT, parens, 0);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find("Nesting is too deep"), std::string::npos) << outcome.error;

    // 1001 operands and no brackets, so the chain is refused with a message of its own and not the
    // one for nesting.
    std::string chain = "X = 1";
    for (int i = 0; i < 1000; ++i) {
        chain += " + 1";
    }
    outcome = RunScript(VX_SCRIPT_VBSCRIPT, chain, 0);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find("Expression is too complex"), std::string::npos) << outcome.error;

    // Three hundred blocks opened and none closed. The expected message is about nesting and not
    // about a missing End If, so the depth has to be checked while the blocks open, before the end
    // of the text is reached.
    std::string ifs;
    for (int i = 0; i < 300; ++i) {
        ifs += "If True Then\n";
    }
    outcome = RunScript(VX_SCRIPT_VBSCRIPT, ifs, 0);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find("Nesting is too deep"), std::string::npos) << outcome.error;
}

} // namespace

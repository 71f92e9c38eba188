// JavaScript through the engine: expressions, statements, the sandbox and
// error texts.
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// The value of text is compared as an int, so each row also fixes how a JavaScript value becomes
// an integer: true counts as 1, null and undefined as 0.
struct ExpressionCase {
    const char* text;
    int expected;
};

class JavaScriptExpression : public ::testing::TestWithParam<ExpressionCase> {};

// Both columns are bound for each row, so a row may use Status and Priority by name. The 1 passed
// to RunScript asks for the value of an expression, which comes back in outcome.result; the
// statement tests below pass 0 and read outcome.text instead.
TEST_P(JavaScriptExpression, HasTheValueOfJavaScript) {
    auto status = ScriptColumn::Text("Status", "Open");
    auto priority = ScriptColumn::Fixed<std::int32_t>("Priority", SQL_C_SLONG, 3);
    ScriptOutcome outcome =
        RunScript(VX_SCRIPT_JAVASCRIPT, GetParam().text, 1, {status.get(), priority.get()});
    // Checked before the value, so that a row whose script fails prints the engine's error and not
    // a misleading number.
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.result, GetParam().expected);
}

// The conversion rows pin the edges: 0.5 must give 1, so cutting off the fraction would fail,
// while -5 keeps its value and NaN gives 0. Priority * 1e10 is 30,000,000,000, which would wrap to
// a negative number in 32-bit arithmetic. Months count from 0 in JavaScript, so January is 0 in
// both the constructor and Date.UTC.
INSTANTIATE_TEST_SUITE_P(
    Table, JavaScriptExpression,
    ::testing::Values(ExpressionCase{"1 + 2", 3},
                      ExpressionCase{"Status == \"Open\" && Priority > 2", 1},
                      ExpressionCase{"Status == \"Closed\"", 0}, ExpressionCase{"true", 1},
                      ExpressionCase{"false", 0}, ExpressionCase{"null", 0},
                      ExpressionCase{"undefined", 0}, ExpressionCase{"-5", -5},
                      ExpressionCase{"0.5", 1}, ExpressionCase{"NaN", 0},
                      ExpressionCase{"\"abc\"", 1}, ExpressionCase{"\"\"", 0},
                      ExpressionCase{"7 % 3", 1}, ExpressionCase{"Priority * 1e10 > 0", 1},
                      // The sandbox: no engine object, no module loader.
                      ExpressionCase{"typeof Duktape == \"undefined\"", 1},
                      ExpressionCase{"typeof require == \"undefined\"", 1},
                      ExpressionCase{"typeof print == \"undefined\"", 1},
                      // Date works through its guarded wrappers.
                      ExpressionCase{"new Date(2024, 0, 15).getMonth() == 0", 1},
                      ExpressionCase{"new Date(\"2024-01-15T00:00:00Z\").getTime() == "
                                     "Date.UTC(2024, 0, 15)",
                                     1},
                      ExpressionCase{"new Date() instanceof Date", 1},
                      ExpressionCase{"typeof Date() == \"string\"", 1},
                      ExpressionCase{"Date.now() > 0 && Date.parse(\"2024-01-15\") > 0", 1},
                      ExpressionCase{"new Date(new Date(5)).getTime()", 5}));

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters and digits.
struct StatementCase {
    const char* name;
    const char* script;
    const char* expected;
};

class JavaScriptStatements : public ::testing::TestWithParam<StatementCase> {};

// The four columns give rows a value of each date and time type and a null. A row passes when the
// script runs without an error and X then reads as the expected text; a script that never assigns
// X must give an empty text.
TEST_P(JavaScriptStatements, LeaveXAsExpected) {
    // The fields are year, month, day, hour, minute, second and fraction. The row that copies this
    // value expects "2024-01-15 08:05:00": zero-padded, with no fraction shown.
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 0, 0};
    auto stamp = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    // A leap day, so a conversion that miscounts February would show up in the text.
    DATE_STRUCT day{2024, 2, 29};
    auto date = ScriptColumn::Fixed("Day", SQL_C_TYPE_DATE, day);
    TIME_STRUCT clock{23, 59, 1};
    auto time = ScriptColumn::Fixed("Clock", SQL_C_TYPE_TIME, clock);
    // Arrives in the script as null itself: the row that tests it uses ===, which undefined would
    // not satisfy.
    auto null = ScriptColumn::Null("N", SQL_C_SLONG, 4);
    ScriptOutcome outcome = RunScript(VX_SCRIPT_JAVASCRIPT, GetParam().script, 0,
                                      {stamp.get(), date.get(), time.get(), null.get()});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.text, GetParam().expected);
}

// The loop row adds the even numbers up to 10: 2 + 4 + 6 + 8 + 10 = 30. The fraction row needs 1 /
// 4 to stay 0.25 on its way to text, and the null row shows a boolean arriving as the word "true".
INSTANTIATE_TEST_SUITE_P(
    Table, JavaScriptStatements,
    ::testing::Values(
        StatementCase{"Assignment", "X = 1 + 1", "2"},
        StatementCase{"Arrays", "var a = [1, 2]; a.push(3); X = a.join(\"-\")", "1-2-3"},
        StatementCase{"Concatenation", "X = \"a\" + 1", "a1"},
        StatementCase{"Loops",
                      "var s = 0; for (var i = 1; i <= 10; i++) { if (i % 2 == 0) s += i; } X = s",
                      "30"},
        StatementCase{"TimestampAsText", "X = When", "2024-01-15 08:05:00"},
        StatementCase{"DateAsText", "X = Day", "2024-02-29"},
        StatementCase{"TimeAsText", "X = Clock", "23:59:01"},
        StatementCase{"NullIsNull", "X = (N === null)", "true"},
        StatementCase{"Fraction", "X = 1 / 4", "0.25"},
        StatementCase{"UnsetIsEmpty", "var unused = 1", ""}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

// Here expected is only a part of the error text, so the engine may add more around it. The
// expression field goes to RunScript as its mode: 1 for an expression, 0 for statements.
struct ErrorCase {
    const char* name;
    const char* script;
    int expression;
    const char* expected;
};

class JavaScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JavaScriptErrors, FailWithTheThrownText) {
    ScriptOutcome outcome =
        RunScript(VX_SCRIPT_JAVASCRIPT, GetParam().script, GetParam().expression);
    ASSERT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find(GetParam().expected), std::string::npos) << outcome.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JavaScriptErrors,
    ::testing::Values(ErrorCase{"EmptyAssignment", "X = ", 0, "SyntaxError"},
                      ErrorCase{"SyntaxErrorLine", "X = 1;\nY = ;", 0, "line 2"},
                      ErrorCase{"Unbalanced", "X = (1", 0, "SyntaxError"},
                      ErrorCase{"UnknownName", "X = missingFunction()", 0, "ReferenceError"},
                      ErrorCase{"Thrown", "throw new Error(\"boom\")", 0, "boom"},
                      ErrorCase{"ThrownText", "throw \"plain\"", 0, "plain"},
                      ErrorCase{"NoModules", "require(\"fs\")", 0, "ReferenceError"},
                      ErrorCase{"ExpressionSyntax", "1 +", 1, "SyntaxError"},
                      // A throwing toString runs while reading back, and fails it.
                      ErrorCase{"ThrowingToString",
                                "X = { toString: function() { throw new Error(\"late\"); } }", 0,
                                "late"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Passing the engine to RunScript makes the run use the limits set on it. The 300 ms must run out
// while the script is almost constantly inside date functions, many of which need the local time
// zone.
TEST(JavaScriptLimits, ALoopOverDatesEndsAndLeavesTheClockUsable) {
    CVXScript engine;
    engine.SetScriptLimits(10'000'000, 300, 64L * 1024 * 1024);
    ScriptOutcome outcome = RunScript(VX_SCRIPT_JAVASCRIPT,
                                      "for (;;) { new Date().getHours(); new Date().toString(); "
                                      "Date.now(); new Date(2024, 1, 1).getTimezoneOffset(); }",
                                      0, {}, &engine);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find("time limit of 300 ms"), std::string::npos) << outcome.error;
    // A time-zone lock left held would hang this.
    std::time_t now = std::time(nullptr);
    // Goes to local time and back through the C library. mktime returns -1 on failure and the
    // present is well past 1970, so a result of 0 or more means that it worked.
    std::tm local{};
    EXPECT_NE(localtime_r(&now, &local), nullptr);
    EXPECT_GE(std::mktime(&local), 0);
}

// Each script makes a built-in date function call back into script code: the constructor and
// setTime convert their argument through valueOf, and toJSON calls toISOString. The endless loop
// therefore runs beneath a date function, and the time limit must still reach it there.
TEST(JavaScriptLimits, ScriptCodeThatADateFunctionCallsStillEnds) {
    for (const char* script :
         {"new Date({ valueOf: function () { for (;;) {} } })",
          "new Date(0).setTime({ valueOf: function () { for (;;) {} } })",
          "Date.prototype.toJSON.call({ toISOString: function () { for (;;) {} } })"}) {
        // A new engine for each script, so that a run stopped by the limit can't influence the
        // next one.
        CVXScript engine;
        engine.SetScriptLimits(10'000'000, 300, 64L * 1024 * 1024);
        ScriptOutcome outcome = RunScript(VX_SCRIPT_JAVASCRIPT, script, 0, {}, &engine);
        EXPECT_EQ(outcome.rc, -1) << script;
        EXPECT_NE(outcome.error.find("time limit of 300 ms"), std::string::npos)
            << script << ": " << outcome.error;
    }
}

// The time limit must work even when the thread that runs the script has every blockable signal
// masked. The mask belongs to the worker alone, so the thread running the tests keeps its own.
TEST(JavaScriptLimits, AThreadThatBlocksSignalsIsStillStopped) {
    ScriptOutcome outcome;
    std::thread worker([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        CVXScript engine;
        engine.SetScriptLimits(10'000'000, 300, 64L * 1024 * 1024);
        outcome = RunScript(VX_SCRIPT_JAVASCRIPT, "while (true) {}", 0, {}, &engine);
    });
    // The worker writes outcome, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_NE(outcome.error.find("time limit of 300 ms"), std::string::npos) << outcome.error;
}

} // namespace

// The engine's operations in both languages: variables by C type, arrays,
// limits, the generated assignments of the actions, and misuse.
#include "AwkwardValues.h"
#include "DateTimeText.h"
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The result becomes part of a GoogleTest test name, which must be made of ASCII letters, digits
// and underscores. A value other than VX_SCRIPT_VBSCRIPT comes out as "JavaScript".
const char* LanguageName(VXScriptType language) {
    return language == VX_SCRIPT_VBSCRIPT ? "VBScript" : "JavaScript";
}

// GoogleTest builds a new fixture object for each test and each language, so no variable or limit
// set on m_engine reaches another test. Nothing here opens a session by itself: a test calls
// Start() first, or SetScriptLimits and then Start(). Set, Statements and Get work only after
// that.
class ScriptEngine : public ::testing::TestWithParam<VXScriptType> {
protected:
    VXScriptType Language() const { return GetParam(); }
    bool IsVB() const { return GetParam() == VX_SCRIPT_VBSCRIPT; }
    // The same statement in both languages' spelling.
    const char* Pick(const char* vb, const char* js) const { return IsVB() ? vb : js; }

    // Creating the engine has to come before starting the session; the reverse order is refused,
    // as MisuseFailsWithAText shows. A failed ASSERT in these void helpers leaves only the helper,
    // so the test body records the failure and still goes on to its next statement.
    void Start() {
        ASSERT_EQ(m_engine.CreateScriptEngine(Language()), 0) << Text();
        ASSERT_EQ(m_engine.StartScriptSession(), 0) << Text();
    }
    void Set(ScriptColumn& column) {
        // The last argument 1 lets the engine define a variable it does not know yet. With 0 the
        // call replaces an existing variable and fails if there is none.
        ASSERT_EQ(m_engine.SetScriptVariable(&column.info, 1), 0) << Text();
    }
    void Statements(const char* script) {
        int result = 0;
        // The argument 0 runs the text as statements. With 1 the text is an expression whose value
        // lands in result, as in the "1 + 1" check further down. The result has no use here and is
        // dropped.
        ASSERT_EQ(m_engine.EvaluateScript(script, 0, result), 0) << Text();
    }
    // Returns the code instead of asserting on it, because several tests expect -1, and because an
    // ASSERT in the test body stops the whole test.
    int Get(ScriptColumn& column) { return m_engine.GetScriptVariable(&column.info); }
    std::string Text() { return m_engine.GetNativeErrorText().GetString(); }

    CVXScript m_engine;
};

INSTANTIATE_TEST_SUITE_P(Languages, ScriptEngine,
                         ::testing::Values(VX_SCRIPT_VBSCRIPT, VX_SCRIPT_JAVASCRIPT),
                         [](const ::testing::TestParamInfo<VXScriptType>& info) {
                             return LanguageName(info.param);
                         });

TEST_P(ScriptEngine, TextIsCutToTheBufferWithItsNul) {
    Start();
    // A buffer of 8 bytes leaves room for seven characters and the NUL. Of the ten digits
    // "0123456" is stored and the indicator says 7, while GetLastTextLength still gives the full
    // 10. A caller can tell a cut text by comparing the two.
    auto t = ScriptColumn::Text("T", "", 8);
    Set(*t);
    Statements("T = \"0123456789\"");
    ASSERT_EQ(Get(*t), 0) << Text();
    EXPECT_EQ(t->TextValue(), "0123456");
    EXPECT_EQ(t->indicator, 7);
    EXPECT_EQ(t->buffer[7], '\0');
    EXPECT_EQ(m_engine.GetLastTextLength(), 10);
}

TEST_P(ScriptEngine, TextReadsOnlyItsIndicatorsBytes) {
    Start();
    auto t = ScriptColumn::Text("T", "abcdef", 16);
    // The buffer still holds "abcdef" with its NUL, but the indicator now limits the value to
    // "abc". The bar the script appends shows exactly where the engine stopped reading.
    t->indicator = 3;
    Set(*t);
    Statements("X = T + \"|\"");
    // X was never handed to the engine. A variable that the script itself creates can be read
    // through a column made afterwards.
    auto x = ScriptColumn::Text("X", "", 32);
    ASSERT_EQ(Get(*x), 0) << Text();
    EXPECT_EQ(x->TextValue(), "abc|");
}

TEST_P(ScriptEngine, NumbersConvertByCType) {
    Start();
    auto n = ScriptColumn::Fixed<std::int32_t>("N", SQL_C_SLONG, 41);
    auto d = ScriptColumn::Fixed<double>("D", SQL_C_DOUBLE, 1.0);
    auto f = ScriptColumn::Fixed<float>("F", SQL_C_FLOAT, 2.5f);
    auto s = ScriptColumn::Fixed<std::int16_t>("S", SQL_C_SSHORT, 7);
    auto b = ScriptColumn::Fixed<unsigned char>("B", SQL_C_BIT, 0);
    for (auto* column : {n.get(), d.get(), f.get(), s.get(), b.get()}) {
        Set(*column);
    }
    // The values are picked so that exact comparison works: 1.0 / 4 and 2.5 * 2 have exact binary
    // forms. S goes from 7 to -3 to cover the sign. True must come back as 1 in a bit column in
    // both languages, although VBScript's True is -1 as a number.
    Statements(Pick("N = N + 1: D = D / 4: F = F * 2: S = S - 10: B = True",
                    "N = N + 1; D = D / 4; F = F * 2; S = S - 10; B = true"));
    for (auto* column : {n.get(), d.get(), f.get(), s.get(), b.get()}) {
        ASSERT_EQ(Get(*column), 0) << Text();
    }
    EXPECT_EQ(n->As<std::int32_t>(), 42);
    EXPECT_EQ(d->As<double>(), 0.25);
    EXPECT_EQ(f->As<float>(), 5.0f);
    EXPECT_EQ(s->As<std::int16_t>(), -3);
    EXPECT_EQ(b->As<unsigned char>(), 1);
}

TEST_P(ScriptEngine, ANumberThatDoesNotFitFailsTheRead) {
    Start();
    auto s = ScriptColumn::Fixed<std::int16_t>("S", SQL_C_SSHORT, 1);
    Set(*s);
    // 40000 is above 32767, the largest 16-bit signed value. The assignment itself succeeds, since
    // a script variable has no column type; the read is what fails. It must leave the old 1 in the
    // column instead of a wrapped number.
    Statements("S = 40000");
    EXPECT_EQ(Get(*s), -1);
    EXPECT_NE(Text().find("Variable <S>"), std::string::npos) << Text();
    EXPECT_EQ(s->As<std::int16_t>(), 1);
}

TEST_P(ScriptEngine, TextIntoANumberColumnIsParsedOrRefused) {
    Start();
    auto n = ScriptColumn::Fixed<std::int32_t>("N", SQL_C_SLONG, 0);
    Set(*n);
    Statements("N = \"17\"");
    ASSERT_EQ(Get(*n), 0) << Text();
    EXPECT_EQ(n->As<std::int32_t>(), 17);
    // The same variable is assigned again in the same session, so one test covers both outcomes:
    // "17" converts to 17, and a text without a numeric reading gives -1.
    Statements("N = \"seventeen\"");
    EXPECT_EQ(Get(*n), -1);
}

TEST_P(ScriptEngine, DatesGoInAndComeBack) {
    Start();
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 0, 0};
    auto w = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    DATE_STRUCT day{2024, 2, 28};
    auto d = ScriptColumn::Fixed("Day", SQL_C_TYPE_DATE, day);
    Set(*w);
    Set(*d);
    // VBScript can do date arithmetic, so adding 1 moves the 15th to the 16th and keeps 08:05. The
    // JavaScript branch assigns date texts instead, which the read has to parse into the same
    // structures.
    Statements(Pick("When = When + 1: Day = #2024-03-01#",
                    "When = \"2024-01-16 08:05:00\"; Day = \"2024-03-01\""));
    ASSERT_EQ(Get(*w), 0) << Text();
    ASSERT_EQ(Get(*d), 0) << Text();
    TIMESTAMP_STRUCT back = w->As<TIMESTAMP_STRUCT>();
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.day, 16);
    EXPECT_EQ(back.hour, 8);
    EXPECT_EQ(back.minute, 5);
    DATE_STRUCT backDay = d->As<DATE_STRUCT>();
    EXPECT_EQ(backDay.month, 3);
    EXPECT_EQ(backDay.day, 1);
}

// A variable the script leaves alone reads back without touching its column,
// so nothing of the value is lost, not even what the language cannot hold.
TEST_P(ScriptEngine, UnchangedVariablesLeaveTheirColumnsAsTheyWere) {
    Start();
    // The fraction counts billionths of a second, so 123456789 is finer than the milliseconds a
    // script date keeps. Had the read written the value back, the last six digits would be gone.
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 7, 123456789};
    auto w = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    auto r = ScriptColumn::Fixed<double>("Ratio", SQL_C_DOUBLE, 0.1);
    auto t = ScriptColumn::Text("Title", "old");
    // VX_NTS means that the text ends at its NUL. A read that stored the text again would put the
    // length 3 here, so the unchanged indicator proves that nothing was written.
    t->indicator = VX_NTS;
    for (ScriptColumn* column : {w.get(), r.get(), t.get()}) {
        Set(*column);
    }
    const std::vector<char> before = w->buffer;
    // The script reads When without assigning it. Being used in an expression must not count as a
    // change.
    Statements(Pick("Other = When", "Other = When;"));
    for (ScriptColumn* column : {w.get(), r.get(), t.get()}) {
        ASSERT_EQ(Get(*column), 0) << Text();
    }
    EXPECT_EQ(w->buffer, before);
    EXPECT_EQ(w->As<TIMESTAMP_STRUCT>().fraction, 123456789u);
    EXPECT_EQ(r->As<double>(), 0.1);
    EXPECT_EQ(t->indicator, VX_NTS) << "the indicator too is left as it was";
    // The length is reported even when the column is left alone. The value 3 is that of "old",
    // because Title is the last column read in the loop above; another order would change what
    // this checks.
    EXPECT_EQ(m_engine.GetLastTextLength(), 3);
}

// The same for every awkward text and time: untouched, they keep each byte.
TEST_P(ScriptEngine, UntouchedAwkwardValuesKeepEveryByte) {
    Start();
    std::vector<std::unique_ptr<ScriptColumn>> columns;
    for (const tvxtest::AwkwardValue& value : tvxtest::AwkwardValues()) {
        // Named by the number of columns kept so far, not by the position in the list, so skipped
        // kinds leave no gap: V0, V1, V2 and so on match the indexes in the vector.
        const std::string name = "V" + std::to_string(columns.size());
        if (value.kind == "text") {
            columns.push_back(ScriptColumn::Text(name.c_str(), value.value));
        } else if (value.kind == "datetime") {
            TIMESTAMP_STRUCT stamp{};
            // Stops the test if a listed time cannot be read, so that a zeroed stamp is not tested
            // in its place.
            ASSERT_TRUE(ReadDateTimeText(value.value, VXDateTimeForm::Timestamp, stamp))
                << value.value;
            columns.push_back(ScriptColumn::Fixed(name.c_str(), SQL_C_TYPE_TIMESTAMP, stamp));
        } else {
            continue;
        }
        Set(*columns.back());
    }
    // The copies are taken after all the Set calls and before the run. The comparison therefore
    // covers the script and the reads, not what Set may do to a column.
    std::vector<std::vector<char>> before;
    std::vector<std::int32_t> indicators;
    for (const auto& column : columns) {
        before.push_back(column->buffer);
        indicators.push_back(column->indicator);
    }
    Statements(Pick("Other = 1", "Other = 1;"));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ASSERT_EQ(Get(*columns[i]), 0) << Text();
        EXPECT_EQ(columns[i]->buffer, before[i]) << i;
        EXPECT_EQ(columns[i]->indicator, indicators[i]) << i;
    }
}

// A timestamp the script gives keeps the engine's milliseconds.
TEST_P(ScriptEngine, AssignedTimestampsKeepMilliseconds) {
    Start();
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 7, 123456789};
    auto w = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    auto made = ScriptColumn::Null("Made", SQL_C_TYPE_TIMESTAMP, sizeof(TIMESTAMP_STRUCT));
    auto text = ScriptColumn::Text("Shown", "");
    for (ScriptColumn* column : {w.get(), made.get(), text.get()}) {
        Set(*column);
    }
    // In VBScript the order matters: Made takes When - 1 while When is still the 15th, which gives
    // the 14th, and only then does When move to the 16th. JavaScript counts months from 0, so new
    // Date(2024, 0, 16) is in January. Its Shown value is the 5 milliseconds left after % 1000,
    // where VBScript shows the seconds, 7.
    Statements(Pick("Made = When - 1: When = When + 1: Shown = CStr(Second(When))",
                    "When = new Date(2024, 0, 16, 8, 5, 7, 123); Made = \"2024-01-14 "
                    "08:05:07.250\"; Shown = \"\" + new Date(2024, 0, 1, 0, 0, 0, 5).getTime() % "
                    "1000;"));
    for (ScriptColumn* column : {w.get(), made.get(), text.get()}) {
        ASSERT_EQ(Get(*column), 0) << Text();
    }
    const TIMESTAMP_STRUCT back = w->As<TIMESTAMP_STRUCT>();
    EXPECT_EQ(back.day, 16);
    EXPECT_EQ(back.second, 7);
    // Once assigned, the value comes from the script: 123456789 becomes 123000000, unlike the
    // untouched timestamp in the earlier test.
    EXPECT_EQ(back.fraction, 123000000u);
    const TIMESTAMP_STRUCT other = made->As<TIMESTAMP_STRUCT>();
    EXPECT_EQ(other.day, 14);
    // VBScript's Made is derived from When and so carries its 123 milliseconds. JavaScript's comes
    // from the text ending in .250.
    EXPECT_EQ(other.fraction, IsVB() ? 123000000u : 250000000u);
    EXPECT_EQ(text->TextValue(), IsVB() ? "7" : "5");
}

// JavaScript sees a timestamp's milliseconds in its text.
TEST(JavaScriptDates, TimestampTextsShowMilliseconds) {
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 7, 123456789};
    auto w = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    ScriptOutcome outcome = RunScript(VX_SCRIPT_JAVASCRIPT, "X = When", 0, {w.get()});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.text, "2024-01-15 08:05:07.123");
}

TEST_P(ScriptEngine, ATextThatIsNoDateFailsADateRead) {
    Start();
    TIMESTAMP_STRUCT when{2024, 1, 15, 8, 5, 0, 0};
    auto w = ScriptColumn::Fixed("When", SQL_C_TYPE_TIMESTAMP, when);
    Set(*w);
    // Storing the text is allowed; the failure comes only when the value is read into a timestamp
    // column.
    Statements("When = \"soon\"");
    EXPECT_EQ(Get(*w), -1);
}

TEST_P(ScriptEngine, NullGoesInAndComesBack) {
    Start();
    auto n = ScriptColumn::Null("N", SQL_C_SLONG, 4);
    // Starts with a value, so the null has to replace both the text and the indicator to pass.
    auto t = ScriptColumn::Text("T", "set", 16);
    Set(*n);
    Set(*t);
    // Both tests are strict: IsNull is false for an unassigned VBScript variable, and === null is
    // false for undefined. T changes only if N really arrived as null.
    Statements(Pick("If IsNull(N) Then T = Null", "if (N === null) T = null"));
    ASSERT_EQ(Get(*t), 0) << Text();
    EXPECT_EQ(t->indicator, VX_NULL_DATA);
    EXPECT_EQ(t->TextValue(), "");
}

TEST_P(ScriptEngine, AnUnsetVariableReadsAsZero) {
    // As VX_DELETE: a 32-bit integer the script may or may not assign.
    Start();
    Statements(Pick("X = 1", "X = 1"));
    // Starts at 99, so the 0 read back shows that the engine wrote to the column. An unset
    // variable differs here from an unchanged one, whose column is left alone.
    auto del = ScriptColumn::Fixed<std::int32_t>("VX_DELETE", SQL_C_SLONG, 99);
    del->info.m_sqlType = 4;
    ASSERT_EQ(Get(*del), 0) << Text();
    EXPECT_EQ(del->As<std::int32_t>(), 0);
    auto text = ScriptColumn::Text("Nowhere", "old", 8);
    ASSERT_EQ(Get(*text), 0) << Text();
    EXPECT_EQ(text->TextValue(), "");
    // An unset text is empty with length 0, not VX_NULL_DATA. Null comes back only when the script
    // assigns it.
    EXPECT_EQ(text->indicator, 0);
}

TEST_P(ScriptEngine, AnAssignedDeleteFlagReadsBack) {
    Start();
    Statements("VX_DELETE = 1");
    auto del = ScriptColumn::Fixed<std::int32_t>("VX_DELETE", SQL_C_SLONG, 0);
    ASSERT_EQ(Get(*del), 0) << Text();
    EXPECT_EQ(del->As<std::int32_t>(), 1);
    Statements(Pick("VX_DELETE = True", "VX_DELETE = true"));
    ASSERT_EQ(Get(*del), 0) << Text();
    // VBScript's True converts to -1 and JavaScript's true to 1. Code that reads this flag as an
    // integer should test for nonzero, not for 1.
    EXPECT_EQ(del->As<std::int32_t>(), IsVB() ? -1 : 1);
}

TEST_P(ScriptEngine, TheScriptNameWinsOverTheName) {
    Start();
    auto field = ScriptColumn::Text("Due-Date", "2024", 16);
    // In a script Due-Date would mean Due minus Date, so the field needs a name that is a valid
    // identifier. Set and Get must both use this name, or the changed text would not find its way
    // back.
    field->info.m_scriptName = "DueDate";
    Set(*field);
    Statements("DueDate = DueDate + \"!\"");
    ASSERT_EQ(Get(*field), 0) << Text();
    EXPECT_EQ(field->TextValue(), "2024!");
}

TEST_P(ScriptEngine, UnsupportedCTypeIsRefused) {
    Start();
    auto binary = ScriptColumn::Fixed<std::int32_t>("Bin", SQL_C_BINARY, 1);
    // Calls the engine directly, because Set() would report the expected -1 as a failure. The
    // message gives the type by its number; SQL_C_BINARY is -2.
    EXPECT_EQ(m_engine.SetScriptVariable(&binary->info, 1), -1);
    EXPECT_NE(Text().find("C type -2 is not supported"), std::string::npos) << Text();
}

TEST_P(ScriptEngine, ReplacingNeedsAnExistingVariable) {
    Start();
    auto t = ScriptColumn::Text("T", "x", 8);
    EXPECT_EQ(m_engine.SetScriptVariable(&t->info, 0), -1);
    EXPECT_NE(Text().find("not defined"), std::string::npos) << Text();
    Set(*t);
    EXPECT_EQ(m_engine.SetScriptVariable(&t->info, 0), 0) << Text();
}

TEST_P(ScriptEngine, AttachmentArraysRoundTrip) {
    Start();
    CStringArray paths;
    paths.Add("a\\x.txt");
    paths.Add("b.txt");
    CWordArray types;
    types.Add(0);
    types.Add(1);
    ASSERT_EQ(m_engine.SetScriptStringArrayVariable("VX_Attachments", paths, 1), 0) << Text();
    ASSERT_EQ(m_engine.SetScriptWordArrayVariable("VX_AttachmentType", types, 1), 0) << Text();
    // ReDim Preserve takes the upper bound, so 2 means three elements, with the first two kept.
    // JavaScript's push gives the same length. The JavaScript path needs four backslashes here:
    // C++ halves them, and the script's own string literal halves them again.
    Statements(Pick("ReDim Preserve VX_Attachments(2): VX_Attachments(2) = \"dir\\file\"\n"
                    "ReDim Preserve VX_AttachmentType(2): VX_AttachmentType(2) = 1\n"
                    "VX_Attachments(0) = UCase(VX_Attachments(0))",
                    "VX_Attachments.push(\"dir\\\\file\"); VX_AttachmentType.push(1);"
                    "VX_Attachments[0] = VX_Attachments[0].toUpperCase()"));
    CStringArray pathsBack;
    CWordArray typesBack;
    // A leftover entry shows that reading replaces the array's content. If it only appended, the
    // size would be 4 instead of 3.
    pathsBack.Add("stale");
    ASSERT_EQ(m_engine.GetScriptStringArrayVariable("VX_Attachments", pathsBack), 0) << Text();
    ASSERT_EQ(m_engine.GetScriptWordArrayVariable("VX_AttachmentType", typesBack), 0) << Text();
    ASSERT_EQ(pathsBack.GetSize(), 3);
    EXPECT_EQ(pathsBack[0], "A\\X.TXT");
    EXPECT_EQ(pathsBack[2], "dir\\file");
    ASSERT_EQ(typesBack.GetSize(), 3);
    EXPECT_EQ(typesBack[1], 1);
    EXPECT_EQ(typesBack[2], 1);
}

TEST_P(ScriptEngine, AnEmptiedArrayReadsEmpty) {
    Start();
    CStringArray paths;
    paths.Add("a.txt");
    ASSERT_EQ(m_engine.SetScriptStringArrayVariable("VX_Attachments", paths, 1), 0) << Text();
    // An upper bound of -1 leaves a VBScript array without elements, the counterpart of [].
    Statements(Pick("ReDim VX_Attachments(-1)", "VX_Attachments = []"));
    CStringArray back;
    back.Add("stale");
    ASSERT_EQ(m_engine.GetScriptStringArrayVariable("VX_Attachments", back), 0) << Text();
    EXPECT_EQ(back.GetSize(), 0);
    // A name the script never had reads as an empty array too.
    ASSERT_EQ(m_engine.GetScriptStringArrayVariable("Nothing_Here", back), 0) << Text();
    EXPECT_EQ(back.GetSize(), 0);
}

TEST_P(ScriptEngine, ArraysThatCannotComeBackFail) {
    Start();
    CWordArray types;
    types.Add(0);
    ASSERT_EQ(m_engine.SetScriptWordArrayVariable("VX_AttachmentType", types, 1), 0) << Text();
    // 70000 does not fit a 16-bit word, and Flat is a plain text. Both assignments run without
    // error and each fails only on its read. A name that exists but holds no array is an error,
    // while an unknown name reads as empty.
    Statements(Pick("VX_AttachmentType(0) = 70000: Flat = \"x\"",
                    "VX_AttachmentType[0] = 70000; Flat = \"x\""));
    CWordArray back;
    EXPECT_EQ(m_engine.GetScriptWordArrayVariable("VX_AttachmentType", back), -1);
    EXPECT_NE(Text().find("65535"), std::string::npos) << Text();
    CStringArray flat;
    EXPECT_EQ(m_engine.GetScriptStringArrayVariable("Flat", flat), -1);
    EXPECT_NE(Text().find("not an array"), std::string::npos) << Text();
}

TEST_P(ScriptEngine, NothingSurvivesARun) {
    Start();
    Statements("Leftover = 5");
    ASSERT_EQ(m_engine.EndScriptSession(), 0);
    ASSERT_EQ(m_engine.DestroyScriptEngine(), 0);
    // The same object can be started again after EndScriptSession and DestroyScriptEngine.
    // Leftover then reads as an unset variable does, with an empty text.
    Start();
    auto left = ScriptColumn::Text("Leftover", "", 8);
    ASSERT_EQ(Get(*left), 0) << Text();
    EXPECT_EQ(left->TextValue(), "");
}

TEST_P(ScriptEngine, ALoopingScriptFailsTheRun) {
    // The arguments are steps, milliseconds and bytes, set before the engine is created. VBScript
    // gets a long time limit so that its step limit is reached first; JavaScript is stopped by the
    // 300 ms.
    m_engine.SetScriptLimits(200000, IsVB() ? 60000 : 300, 64L * 1024 * 1024);
    Start();
    int result = 0;
    // Setting i back to 1 inside the loop means that Next only ever brings it to 2, which is still
    // within the range, so the loop never ends.
    const char* endless = Pick("For i = 1 To 2\n  i = 1\nNext", "while (true) {}");
    EXPECT_EQ(m_engine.EvaluateScript(endless, 0, result), -1);
    EXPECT_NE(Text().find(IsVB() ? "exceeded its limit of 200000 steps" : "time limit of 300 ms"),
              std::string::npos)
        << Text();
    // The engine is usable for the next run.
    ASSERT_EQ(m_engine.DestroyScriptEngine(), 0);
    Start();
    ASSERT_EQ(m_engine.EvaluateScript("1 + 1", 1, result), 0) << Text();
    EXPECT_EQ(result, 2);
}

TEST_P(ScriptEngine, CatchingTheLimitDoesNotEscapeIt) {
    // Ten million steps are meant to leave the 300 ms as the limit that ends the run in both
    // languages. In JavaScript the inner loop sits in a try whose catch does nothing, inside
    // another endless loop, so a limit raised as an ordinary exception would be swallowed and the
    // script would go on.
    m_engine.SetScriptLimits(10'000'000, 300, 64L * 1024 * 1024);
    Start();
    int result = 0;
    // VBScript has no error handling; a step-0 loop runs into the time limit.
    const char* endless =
        Pick("For i = 1 To 2 Step 0\nNext", "for (;;) { try { while (true) {} } catch (e) {} }");
    EXPECT_EQ(m_engine.EvaluateScript(endless, 0, result), -1);
    EXPECT_NE(Text().find("time limit of 300 ms"), std::string::npos) << Text();
}

TEST_P(ScriptEngine, AGrowingTextFailsTheRun) {
    m_engine.SetScriptLimits(10'000'000, 5000, 4L * 1024 * 1024);
    Start();
    int result = 0;
    // The text doubles on each pass: 22 doublings of one character give 4,194,304, already the
    // whole 4 MB allowance, long before VBScript's 40 passes are done. The check asks only for
    // some error text, since it does not fix which limit is reported.
    const char* growing =
        Pick("s = \"x\"\nFor i = 1 To 40\n  s = s & s\nNext", "var s = \"x\"; for (;;) s = s + s;");
    EXPECT_EQ(m_engine.EvaluateScript(growing, 0, result), -1);
    EXPECT_FALSE(Text().empty());
}

TEST_P(ScriptEngine, MisuseFailsWithAText) {
    // A separate engine that Start() has not touched, because the calls below depend on each exact
    // state: not created, created without a session, session open, session ended, destroyed.
    CVXScript fresh;
    int result = 0;
    EXPECT_EQ(fresh.StartScriptSession(), -1);
    EXPECT_FALSE(fresh.GetNativeErrorText().IsEmpty());
    EXPECT_EQ(fresh.EvaluateScript("1", 1, result), -1);
    EXPECT_EQ(fresh.CreateScriptEngine(Language()), 0);
    // A successful call clears the text of the failure before it, so the error text belongs to the
    // latest call.
    EXPECT_TRUE(fresh.GetNativeErrorText().IsEmpty());
    EXPECT_EQ(fresh.EvaluateScript("1", 1, result), -1); // no session yet
    EXPECT_EQ(fresh.StartScriptSession(), 0);
    EXPECT_EQ(fresh.SetScriptVariable(nullptr, 1), -1);
    EXPECT_EQ(fresh.GetScriptVariable(nullptr), -1);
    EXPECT_EQ(fresh.EndScriptSession(), 0);
    EXPECT_EQ(fresh.EndScriptSession(), -1);
    EXPECT_EQ(fresh.DestroyScriptEngine(), 0);
    // Destroying twice is allowed, while ending a session twice is an error. Cleanup code can call
    // DestroyScriptEngine without tracking whether it already ran.
    EXPECT_EQ(fresh.DestroyScriptEngine(), 0);
}

TEST(ScriptEngineLanguage, AnUnknownLanguageIsRefused) {
    CVXScript engine;
    EXPECT_EQ(engine.CreateScriptEngine(static_cast<VXScriptType>(7)), -1);
    // CString's Find returns -1 when nothing matches, so anything else means that the message
    // names the value 7.
    EXPECT_NE(engine.GetNativeErrorText().Find("Unknown script language 7"), -1);
}

// The assignments the actions generate ("VXMailTo = " + expression and the
// like) read the same in both languages and give the same value.
struct AssignmentCase {
    const char* variable;
    // Script source, not a value: it is pasted after " = ", so a literal text brings its own
    // quotes and a bare name refers to a column. An empty string leaves an assignment without a
    // right side.
    const char* expression;
    const char* expected; // nullptr: the run must fail
};

// Each of the 12 rows in the table runs once per language, which makes 24 tests. A row therefore
// has to be written in syntax that both languages accept.
class GeneratedAssignment
    : public ::testing::TestWithParam<std::tuple<VXScriptType, AssignmentCase>> {};

TEST_P(GeneratedAssignment, GivesTheSameValueInBothLanguages) {
    auto [language, row] = GetParam();
    // These four columns are defined for every row, whether its expression uses them or not. The
    // row's own variable joins them, so the assignment overwrites a variable that already exists.
    auto owner = ScriptColumn::Text("Owner", "bob@example.com");
    auto title = ScriptColumn::Text("Title", "Quarterly report");
    auto path = ScriptColumn::Text("Path", "C:\\files\\report.txt");
    auto priority = ScriptColumn::Fixed<std::int32_t>("Priority", SQL_C_SLONG, 3);
    // The variable as the actions make it: 1,024 bytes of text, input.
    auto variable = ScriptColumn::Text(row.variable, "", 1024);
    variable->info.m_sqlType = 12;
    variable->info.m_dataDirection = VX_INOUT_INPUT;
    std::string script = std::string(row.variable) + " = " + row.expression;

    CVXScript engine;
    ASSERT_EQ(engine.CreateScriptEngine(language), 0);
    ASSERT_EQ(engine.StartScriptSession(), 0);
    for (auto* column : {owner.get(), title.get(), path.get(), priority.get(), variable.get()}) {
        ASSERT_EQ(engine.SetScriptVariable(&column->info, 1), 0)
            << engine.GetNativeErrorText().GetString();
    }
    int result = 0;
    int rc = engine.EvaluateScript(script.c_str(), 0, result);
    // A row that must fail ends here: the syntax error has to show up as -1 from the run with a
    // text, and there is no value to read.
    if (row.expected == nullptr) {
        EXPECT_EQ(rc, -1) << script;
        EXPECT_FALSE(engine.GetNativeErrorText().IsEmpty());
        return;
    }
    ASSERT_EQ(rc, 0) << script << ": " << engine.GetNativeErrorText().GetString();
    ASSERT_EQ(engine.GetScriptVariable(&variable->info), 0);
    // Numbers must turn into the same text in both languages: Priority gives "3", and (3 + 1) * 2
    // gives "8" without a decimal part.
    EXPECT_EQ(variable->TextValue(), row.expected) << script;
    EXPECT_EQ(engine.EndScriptSession(), 0);
    EXPECT_EQ(engine.DestroyScriptEngine(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GeneratedAssignment,
    ::testing::Combine(
        ::testing::Values(VX_SCRIPT_VBSCRIPT, VX_SCRIPT_JAVASCRIPT),
        ::testing::Values(AssignmentCase{"VXMailTo", "\"a@example.com\"", "a@example.com"},
                          AssignmentCase{"VXMailTo", "Owner", "bob@example.com"},
                          AssignmentCase{"VXMailCC", "Owner", "bob@example.com"},
                          AssignmentCase{"VXMailSubject", "Title", "Quarterly report"},
                          AssignmentCase{"VXMailBody", "Priority", "3"},
                          AssignmentCase{"VXAttachPath", "Path", "C:\\files\\report.txt"},
                          AssignmentCase{"VXAttachName", "\"report.txt\"", "report.txt"},
                          AssignmentCase{"Field0", "Priority * 2", "6"},
                          AssignmentCase{"Field1", "(Priority + 1) * 2", "8"},
                          AssignmentCase{"VXMailTo", "", nullptr},
                          AssignmentCase{"VXMailTo", "Owner Owner", nullptr},
                          AssignmentCase{"Field0", "(Priority", nullptr})),
    [](const ::testing::TestParamInfo<std::tuple<VXScriptType, AssignmentCase>>& info) {
        // Rows share variable names, VXMailTo for one, so the index is what keeps the test names
        // unique.
        return std::string(LanguageName(std::get<0>(info.param))) + "_" +
               std::to_string(info.index);
    });

} // namespace

namespace {

// Texts are native (Windows-1252) on both sides of the engine: a script sees
// the letters a user wrote, its case mapping covers them, and what it makes
// that the native set cannot hold is refused with the variable's name.
TEST_P(ScriptEngine, NativeTextCrossesTheEngineByItsLetters) {
    Start();
    auto title = ScriptColumn::Text("Title", "Caf\xE9 cr\xE8me \x80 \x96");
    auto upper = ScriptColumn::Text("Upper", "");
    auto length = ScriptColumn::Fixed<std::int32_t>("Length", SQL_C_SLONG, 0);
    for (ScriptColumn* column : {title.get(), upper.get(), length.get()}) {
        Set(*column);
    }
    // The script source itself contains the byte C4, so the engine has to convert the script text
    // as well as the variables. Upper-casing turns E9 into C9 and E8 into C8, while 80 and 96, the
    // euro sign and a dash, have no case and stay.
    Statements(Pick("Upper = UCase(Title) & \" \xC4\": Length = Len(Title)",
                    "Upper = Title.toUpperCase() + ' \xC4'; Length = Title.length;"));
    ASSERT_EQ(Get(*upper), 0) << Text();
    EXPECT_EQ(upper->TextValue(), "CAF\xC9 CR\xC8ME \x80 \x96 \xC4");
    ASSERT_EQ(Get(*length), 0) << Text();
    EXPECT_EQ(length->As<std::int32_t>(), 14); // letters, not bytes
}

// VBScript texts are native throughout (Chr gives Windows-1252 only); a
// JavaScript text can hold more.
TEST(JavaScriptEngine, ScriptTextTheNativeSetCannotHoldIsRefused) {
    CVXScript engine;
    ASSERT_EQ(engine.CreateScriptEngine(VX_SCRIPT_JAVASCRIPT), 0);
    ASSERT_EQ(engine.StartScriptSession(), 0);
    auto out = ScriptColumn::Text("Out", "");
    ASSERT_EQ(engine.SetScriptVariable(&out->info, 1), 0);
    int result = 0;
    // Character 945 is the Greek alpha, which Windows-1252 lacks. The run still succeeds, because
    // the text is legal inside JavaScript; the refusal comes when it has to be stored in the
    // column.
    ASSERT_EQ(engine.EvaluateScript("Out = 'x' + String.fromCharCode(945);", 0, result), 0);
    EXPECT_NE(engine.GetScriptVariable(&out->info), 0);
    const std::string text = engine.GetNativeErrorText().GetString();
    EXPECT_NE(text.find("Out holds characters that Windows-1252 cannot hold"), std::string::npos)
        << text;
}

} // namespace

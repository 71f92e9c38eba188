/*
 * Runs formula texts through the evaluator against notes built in memory and compares the rendered
 * value, or "error" and the status number, with an expected string. The table-driven suites share
 * one fixture note, built anew for each case, so the values in SetUp and the expected strings have
 * to be changed together. The single tests after them build their own notes, because they change
 * the date order, separators or time zone, write to fields, or look at the match and modified
 * results that Eval leaves in the fixture.
 */
#include <gtest/gtest.h>

#include "FormulaTestSupport.h"
#include "QzItemCodec.h"
#include "QzPlainText.h"

namespace {

// One formula and its rendered result: texts in quotes, numbers bare, date-times in brackets, list
// elements joined with semicolons. A failing formula is expected as "error" and the decimal
// status.
struct EvalCase {
    const char* formula;
    const char* expected;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its formula instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EvalCase& c) {
    return out << c.formula;
}

// A page with items of every kind the engine reads.
class FormulaEvalTest : public FormulaSettingsTest, public testing::WithParamInterface<EvalCase> {
protected:
    // The base class is set up first: SetText reads dates by the current international settings,
    // so whatever the base does to them has to be in place before the dates below are parsed.
    void SetUp() override {
        FormulaSettingsTest::SetUp();
        m_note.SetNoteID(0x1F6);
        UNIVERSALNOTEID_tag id;
        // The text form puts the second word of each half first: File 1, 2 and Note 3, 4 read as
        // 00000002 00000001 00000004 00000003. The expected ids in the suites and the text in
        // h_Ancestry repeat this and must follow a change here.
        id.File[0] = 1;
        id.File[1] = 2;
        id.Note[0] = 3;
        id.Note[1] = 4;
        m_note.SetUniversalID(id);
        QzDatetime created;
        created.SetText("01/02/2024 10:11:12");
        m_note.SetCreated(created.GetTimeDate());
        QzDatetime modified;
        // The fraction is there on purpose: @Text drops it, so the text converted back equals
        // 05:06:07 but not 05:06:07.890, while @Modified itself still equals 05:06:07.89.
        modified.SetText("03/04/2024 05:06:07.89");
        m_note.SetModified(modified.GetTimeDate());
        m_note.SetAuthor("Ann Author");
        m_note.AddText("Form", "Page");
        m_note.AddText("Subject", "Quarterly report");
        m_note.AddNumber("Amount", 150);
        m_note.AddNumber("Count", 3);
        // The three texts differ in length and share no first letters, so a mixed-up element shows
        // in results such as 3;5;4 for @Length.
        m_note.AddText("Tags", QzText(std::vector<std::string>{"red", "green", "blue"}));
        m_note.AddNumbers("Scores", [] {
            QzNumbers n;
            n.Append(1);
            n.Append(2);
            n.Append(3);
            return n;
        }());
        QzDatetime due;
        // No time part: the cases rely on this for comparisons by date alone and for @Hour giving
        // -1.
        due.SetText("03/15/2024");
        m_note.AddDatetimes("Due", QzDatetimes(due));
        m_note.AddText("Empty", "");
        m_note.AddText("h_Ancestry", "A1~00000002000000010000000400000003");
        m_note.AddText("Computed_Key", "");
        std::string refs;
        // The note refers to its own id, which lets a case compare $REF with @DocumentUniqueID and
        // expect 1.
        QzItemCodec::EncodeNoteRefs({QzUniversalID(id)}, refs);
        m_note.AddItem("$REF", QZ_TYPE_NOTEREF_LIST, refs);
    }

    QzFormulaMemoryNote m_note;
};

// GoogleTest makes a new fixture object for each parameter, so what one formula does to m_note
// cannot reach the next case.
TEST_P(FormulaEvalTest, Gives) {
    EXPECT_EQ(Eval(GetParam().formula, m_note), GetParam().expected);
}

// The numbers are spelled out because the cases compare rendered text; they have to stay equal to
// the statuses named beside them.
constexpr const char* kTypeError = "error 15883";   // QZ_ERR_FORMULA_TYPE
constexpr const char* kBadArgument = "error 15896"; // QZ_ERR_INVALID_ARG

// Names are found whatever their case, and a missing field reads as one empty text. An assignment
// without FIELD makes a variable that hides the field of that name, so Form gives "Other"
// afterwards. DEFAULT takes effect just where the field is missing: Missing becomes "d" while Form
// stays "Page".
INSTANTIATE_TEST_SUITE_P(
    Fields, FormulaEvalTest,
    testing::Values(EvalCase{"Form", "\"Page\""}, EvalCase{"form", "\"Page\""},
                    EvalCase{"Missing", "\"\""}, EvalCase{"Amount", "150"},
                    EvalCase{"Tags", "\"red\";\"green\";\"blue\""}, EvalCase{"Scores", "1;2;3"},
                    EvalCase{"Due", "[03/15/2024]"},
                    EvalCase{"$REF", "00000002000000010000000400000003"},
                    EvalCase{"@GetField(\"Subject\")", "\"Quarterly report\""},
                    EvalCase{"@IsAvailable(Subject)", "1"}, EvalCase{"@IsAvailable(subject)", "1"},
                    EvalCase{"@IsAvailable($Conflict)", "0"},
                    EvalCase{"@IsUnavailable($Conflict)", "1"},
                    EvalCase{"x := Subject; x + \"!\"", "\"Quarterly report!\""},
                    EvalCase{"Form := \"Other\"; Form", "\"Other\""},
                    EvalCase{"DEFAULT Missing := \"d\"; Missing", "\"d\""},
                    EvalCase{"DEFAULT Form := \"d\"; Form", "\"Page\""},
                    EvalCase{"REM \"comment\"; Count", "3"}));

// Pairing example: Scores * (2 : 3) is 1*2, 2*3, 3*3, so 2;6;9. The colon binds tighter than a
// leading minus, hence -1 : 2 gives -1;-2. With equal precedence, 1 | 0 & 0 is (1 | 0) & 0, so 0;
// it would be 1 if & went first. A false left side settles &, so 0 & Subject gives 0 although
// Subject & 1 is a type error. The value of the last statement is the result even after SELECT.
INSTANTIATE_TEST_SUITE_P(
    Operators, FormulaEvalTest,
    testing::Values(
        // Element by element; the shorter list repeats its last element.
        EvalCase{"Scores + 10", "11;12;13"}, EvalCase{"Scores * (2 : 3)", "2;6;9"},
        EvalCase{"Tags + \"-\" + (\"a\" : \"b\")", "\"red-a\";\"green-b\";\"blue-b\""},
        EvalCase{"7 / 2", "3.5"}, EvalCase{"-Scores", "-1;-2;-3"}, EvalCase{"-1 : 2", "-1;-2"},
        EvalCase{"1 : -2", "1;-2"}, EvalCase{"2 * 3 + 4 * 5 - 6 / 3", "24"},
        EvalCase{"1 / 0", kBadArgument}, EvalCase{"Subject + 1", kTypeError},
        EvalCase{"Subject * \"x\"", kTypeError}, EvalCase{"1 : \"a\"", kTypeError},
        // Comparisons hold when any pair holds; != is the negation of =.
        EvalCase{"Tags = \"green\"", "1"}, EvalCase{"Tags = \"GREEN\"", "0"},
        EvalCase{"Tags != \"green\"", "0"}, EvalCase{"Tags <> \"pink\"", "1"},
        EvalCase{"Scores > 2", "1"}, EvalCase{"Scores > 3", "0"}, EvalCase{"Scores <= 1", "1"},
        EvalCase{"\"abc\" < \"abd\"", "1"}, EvalCase{"Missing = \"\"", "1"},
        EvalCase{"Missing != \"\"", "0"}, EvalCase{"Amount = \"150\"", kTypeError},
        EvalCase{"Amount >= 150", "1"}, EvalCase{"Amount = 1.5E2", "1"},
        EvalCase{"Amount = 1.5e+2 & 1e-07 * 1e7 = 1", "1"},
        // Ids compare with texts through their text form.
        EvalCase{"@DocumentUniqueID = \"00000002000000010000000400000003\"", "1"},
        EvalCase{"$REF = @DocumentUniqueID", "1"},
        // Dates: without a time part only the dates count.
        EvalCase{"Due = [03/15/2024 23:59:59]", "1"}, EvalCase{"Due < [03/16/2024]", "1"},
        EvalCase{"[10:00:00] < [03/15/2024 11:00:00]", "1"},
        EvalCase{"[03/15/2024 10:00:00] + 90", "[03/15/2024 10:01:30]"},
        EvalCase{"[03/15/2024 10:00:00] - [03/14/2024 10:00:00]", "86400"},
        // & and | have one precedence, left to right; ! takes the next term.
        EvalCase{"1 | 0 & 0", "0"}, EvalCase{"0 & 0 | 1", "1"},
        EvalCase{"!@IsAvailable($Conflict) & 0", "0"}, EvalCase{"!0 | 0", "1"},
        EvalCase{"!Amount = 150", "0"}, EvalCase{"Subject & 1", kTypeError},
        EvalCase{"0 & Subject", "0"},
        // + binds tighter than =.
        EvalCase{"h_Ancestry = \"A1~\" + @Text(@DocumentUniqueID)", "1"},
        EvalCase{"SELECT Amount > 100; \"x\"", "\"x\""}));

// Backslashes are escaped twice, once for C++ and once for the formula, so the four in the
// @Explode case stand for one separator. There @Subset takes the path from @DbName, @Explode cuts
// it at the backslashes and the outer @Subset keeps the last piece, "main.qdb". Without a
// separator argument @Explode cuts at commas, semicolons and spaces and drops empty pieces; a true
// third argument keeps them. A count beyond the list gives the whole list, but 0 is an error.
INSTANTIATE_TEST_SUITE_P(
    Required, FormulaEvalTest,
    testing::Values(
        EvalCase{"@Text(@DocumentUniqueID)", "\"00000002000000010000000400000003\""},
        EvalCase{"@Text(2.5)", "\"2.5\""}, EvalCase{"@Text(Scores)", "\"1\";\"2\";\"3\""},
        EvalCase{"@Text(@Modified)", "\"03/04/2024 05:06:07\""},
        EvalCase{"@TextToTime(@Text(@Modified)) = [03/04/2024 05:06:07.]", "1"},
        EvalCase{"@TextToTime(@Text(@Modified)) = [03/04/2024 05:06:07.890]", "0"},
        EvalCase{"@Modified = [03/04/2024 05:06:07.89]", "1"},
        EvalCase{"@Created", "[01/02/2024 10:11:12]"},
        EvalCase{"@TextToTime(\"not a date\")", "error 15884"},
        EvalCase{"@GetField(\"Computed_Key\")+@Text(@DocumentUniqueID)",
                 "\"00000002000000010000000400000003\""},
        EvalCase{"@DbName", "\"Local/Tessaly\";\"tessaly\\alpha\\main.qdb\""},
        EvalCase{"@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)", "\"main.qdb\""},
        EvalCase{"@DBTitle", "\"Alpha Place\""}, EvalCase{"@dbtitle = \"Alpha Place\"", "1"},
        EvalCase{"@NoteID", "\"NT000001F6\""}, EvalCase{"@NoteID=\"NT000001F6\"", "1"},
        EvalCase{"@Subset(Tags; 2)", "\"red\";\"green\""},
        EvalCase{"@Subset(Tags; -1)", "\"blue\""},
        EvalCase{"@Subset(Tags; 9)", "\"red\";\"green\";\"blue\""},
        EvalCase{"@Subset(Tags; 0)", kBadArgument},
        EvalCase{"@Explode(\"a,b;;c d\")", "\"a\";\"b\";\"c\";\"d\""},
        EvalCase{"@Explode(\"a--b\"; \"-\"; @True)", "\"a\";\"\";\"b\""},
        EvalCase{"@Explode(\"x,y\" : \"z\"; \",\")", "\"x\";\"y\";\"z\""}, EvalCase{"@True", "1"},
        EvalCase{"@False", "0"}, EvalCase{"@Yes", "1"}, EvalCase{"@No", "0"},
        EvalCase{"@AllDescendants", "0"}, EvalCase{"(h_SystemName=\"\") &(DocType=\"1\")", "0"}));

// A number in @Middle is how many characters to skip: 2 and 3 on "Quarterly report" skip "Qu" and
// give "art". A negative count takes the characters before that point, so 5 and -2 give "rt". A
// text argument is searched for instead, and the result starts behind it. Texts shorter than the
// requested length come back whole, and a word number past the end gives an empty text. An empty
// search text in @ReplaceSubstring changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormulaEvalTest,
    testing::Values(EvalCase{"@Contains(Subject; \"report\")", "1"},
                    EvalCase{"@Contains(Subject; \"Report\")", "0"},
                    EvalCase{"@Contains(Tags; \"xx\" : \"ee\")", "1"},
                    EvalCase{"@Begins(Subject; \"Quart\")", "1"},
                    EvalCase{"@Ends(Subject; \"port\")", "1"},
                    EvalCase{"@Ends(Subject; \"Quart\")", "0"},
                    EvalCase{"@Contains(Amount; \"1\")", kTypeError},
                    EvalCase{"@Left(Subject; 5)", "\"Quart\""},
                    EvalCase{"@Left(Subject; \"ly\")", "\"Quarter\""},
                    EvalCase{"@Left(Subject; 99)", "\"Quarterly report\""},
                    EvalCase{"@Right(Subject; 3)", "\"ort\""},
                    EvalCase{"@Right(Subject; \"ly \")", "\"report\""},
                    EvalCase{"@Left(Tags; 2)", "\"re\";\"gr\";\"bl\""},
                    EvalCase{"@Middle(Subject; 2; 3)", "\"art\""},
                    EvalCase{"@Middle(Subject; \"Quarterly \"; 3)", "\"rep\""},
                    EvalCase{"@Middle(\"a[b]c\"; \"[\"; \"]\")", "\"b\""},
                    EvalCase{"@Middle(Subject; 5; -2)", "\"rt\""},
                    EvalCase{"@Length(Tags)", "3;5;4"},
                    EvalCase{"@Trim(\"  a   b  \" : \"\" : \" c\")", "\"a b\";\"c\""},
                    EvalCase{"@UpperCase(Subject)", "\"QUARTERLY REPORT\""},
                    EvalCase{"@LowerCase(\"AbC\")", "\"abc\""},
                    EvalCase{"@ProperCase(\"hello wORLD o'neil\")", "\"Hello World O'neil\""},
                    EvalCase{"@ReplaceSubstring(Subject; \"r\" : \"o\"; \"R\" : \"0\")",
                             "\"QuaRteRly Rep0Rt\""},
                    EvalCase{"@ReplaceSubstring(\"aaa\"; \"\"; \"b\")", "\"aaa\""},
                    EvalCase{"@Word(\"a,b,c\"; \",\"; 2)", "\"b\""},
                    EvalCase{"@Word(\"a,b,c\"; \",\"; -1)", "\"c\""},
                    EvalCase{"@Word(\"a,b,c\"; \",\"; 5)", "\"\""}));

// Windows-1252 letters beyond ASCII change case too.
INSTANTIATE_TEST_SUITE_P(NativeLetters, FormulaEvalTest,
                         testing::Values(EvalCase{"@UpperCase(\"\xE9t\xE9 \xE0 l'\x9Cil stra\xDF"
                                                  "e\")",
                                                  "\"\xC9T\xC9 \xC0 L'\x8CIL STRA\xDF"
                                                  "E\""},
                                         EvalCase{"@LowerCase(\"\xC4RGER \x8A\x9F\")",
                                                  "\"\xE4rger \x9A\xFF\""},
                                         EvalCase{"@ProperCase(\"\xE9T\xC9 \xE0 l'\x8CIL\")",
                                                  "\"\xC9t\xE9 \xC0 L'\x9Cil\""}));

// @Elements gives 0 for a missing field although such a field reads as one empty text. Positions
// from @Member count from 1, with 0 for not found. @IsMember needs every element to be in the
// list, and @IsNotMember needs none of them to be. In the @Replace case "green" pairs with
// "GREEN", while "blue" has no partner in the shorter replacement list and becomes an empty text.
INSTANTIATE_TEST_SUITE_P(
    Lists, FormulaEvalTest,
    testing::Values(EvalCase{"@Elements(Tags)", "3"}, EvalCase{"@Elements(Missing)", "0"},
                    EvalCase{"@Elements(Scores)", "3"}, EvalCase{"@Member(\"green\"; Tags)", "2"},
                    EvalCase{"@Member(\"pink\"; Tags)", "0"},
                    EvalCase{"@IsMember(\"red\" : \"blue\"; Tags)", "1"},
                    EvalCase{"@IsMember(\"red\" : \"pink\"; Tags)", "0"},
                    EvalCase{"@IsNotMember(\"pink\"; Tags)", "1"},
                    EvalCase{"@IsNotMember(\"pink\" : \"red\"; Tags)", "0"},
                    EvalCase{"@Implode(Tags; \", \")", "\"red, green, blue\""},
                    EvalCase{"@Implode(Tags)", "\"red green blue\""},
                    EvalCase{"@Unique(\"a\" : \"b\" : \"a\" : \"c\" : \"b\")", "\"a\";\"b\";\"c\""},
                    EvalCase{"@Unique(1 : 1 : 2)", "1;2"},
                    EvalCase{"@Replace(Tags; \"green\" : \"blue\"; \"GREEN\")",
                             "\"red\";\"GREEN\";\"\""},
                    EvalCase{"@IsMember(1; Tags)", kTypeError}));

// One argument to @Min or @Max reduces the list to a single number, several are compared pair by
// pair: 1;2;3 against 2 gives 1;2;2. @Integer cuts towards zero, so -2.9 becomes -2. @Sum adds
// across its arguments: 1+2+3+10+4+5 is 25. @If must leave the branches it does not take
// unevaluated, or Subject + 1 would turn "ok" into a type error.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndTypes, FormulaEvalTest,
    testing::Values(
        EvalCase{"@TextToNumber(\" 2.500000 \")", "2.5"},
        EvalCase{"@TextToNumber(\"x\")", "error 15885"}, EvalCase{"@IsNumber(Amount)", "1"},
        EvalCase{"@IsNumber(Subject)", "0"}, EvalCase{"@IsText(Subject)", "1"},
        EvalCase{"@IsTime(Due)", "1"}, EvalCase{"@IsTime(Subject)", "0"},
        EvalCase{"@Abs(-3 : 4)", "3;4"}, EvalCase{"@Integer(2.9 : -2.9)", "2;-2"},
        EvalCase{"@Round(2.5)", "3"}, EvalCase{"@Round(1234; 100)", "1200"},
        EvalCase{"@Min(Scores)", "1"}, EvalCase{"@Max(Scores)", "3"},
        EvalCase{"@Min(Scores; 2)", "1;2;2"}, EvalCase{"@Max(1 : 5; 3 : 4)", "3;5"},
        EvalCase{"@Sum(Scores; 10; 4 : 5)", "25"}, EvalCase{"@Sum(Subject)", kTypeError},
        EvalCase{"@If(Amount > 100; \"big\"; \"small\")", "\"big\""},
        EvalCase{"@If(0; 1; 0; 2; 3)", "3"}, EvalCase{"@If(0; Subject + 1; \"ok\")", "\"ok\""},
        EvalCase{"@If(Subject; 1; 2)", kTypeError}, EvalCase{"@All", "1"},
        EvalCase{"@Success", "1"}, EvalCase{"@Failure(\"no\")", "\"no\""},
        EvalCase{"@UserName", "\"Ann Author\""}, EvalCase{"@Author", "\"Ann Author\""},
        EvalCase{"@IsResponseDoc", "0"}));

// @Now and @Today are expected as fixed values, so these cases do not depend on the day they run.
// @Adjust moves months before days: 01/02 plus one month is 02/02, and 30 days later, in a leap
// year, is 03/03; days first would end on 03/01. @Weekday counts from Sunday as 1. A year written
// with four digits is taken as it stands, so 0024 is the year 24.
INSTANTIATE_TEST_SUITE_P(
    Dates, FormulaEvalTest,
    testing::Values(EvalCase{"@Now", "[03/15/2024 10:20:30]"}, EvalCase{"@Today", "[03/15/2024]"},
                    EvalCase{"@Date(2024; 2; 29)", "[02/29/2024]"},
                    EvalCase{"@Date(2023; 2; 29)", kBadArgument},
                    EvalCase{"@Date(2024; 1; 2; 3; 4; 5)", "[01/02/2024 03:04:05]"},
                    EvalCase{"@Date(@Created)", "[01/02/2024]"},
                    EvalCase{"@Year(@Created)", "2024"}, EvalCase{"@Month(@Created)", "1"},
                    EvalCase{"@Day(@Created)", "2"}, EvalCase{"@Hour(@Created)", "10"},
                    EvalCase{"@Minute(@Created)", "11"}, EvalCase{"@Second(@Created)", "12"},
                    EvalCase{"@Hour(Due)", "-1"}, EvalCase{"@Weekday([03/17/2024])", "1"},
                    EvalCase{"@Weekday(@Created)", "3"},
                    EvalCase{"@Adjust(@Created; 0; 1; 30; 0; 0; 0)", "[03/03/2024 10:11:12]"},
                    EvalCase{"@Year(Subject)", kTypeError},
                    // Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999.
                    EvalCase{"[3/5/24]", "[03/05/2024]"}, EvalCase{"@Year([1/2/50])", "1950"},
                    EvalCase{"@TextToTime(\"3/5/24 10:00\")", "[03/05/2024 10:00:00]"},
                    EvalCase{"@Year(@TextToTime(\"12/31/49\"))", "2049"},
                    EvalCase{"@Year([3/5/0024])", "24"}));

// Differences: instants between full values; whole days when one side has
// no time (the other's date read in the client's zone); times of day when one
// side has no date; a date against a time has nothing in common.
INSTANTIATE_TEST_SUITE_P(
    DateDifferences, FormulaEvalTest,
    testing::Values(EvalCase{"@Today - [03/01/2024]", "1.2096e+06"},
                    EvalCase{"Due - [03/16/2024]", "-86400"}, EvalCase{"@Today - Due", "0"},
                    EvalCase{"(@Today - @Created) / 86400", "73"},
                    EvalCase{"[03/15/2024 23:59:59] - Due", "0"},
                    EvalCase{"(@Today - @Created) / 86400 > 30", "1"},
                    EvalCase{"[10:00:00] - [03/15/2024 09:30:00]", "1800"},
                    EvalCase{"[10:00:00] - [09:59:30]", "30"},
                    EvalCase{"Due - [10:00:00]", kTypeError},
                    EvalCase{"Due : [03/10/2024] - [03/14/2024]", "86400;-345600"}));

TEST_F(FormulaSettingsTest, DateConstantsFollowTheInternationalSettings) {
    QzInternational settings = QzInternational::Current();
    // Current() is changed here as a local object; the new order counts for parsing and rendering
    // once SetCurrent has stored it, which is why the date text below is set afterwards.
    settings.SetDateOrder(QzInternational::OrderYMD);
    QzInternational::SetCurrent(settings);
    QzFormulaMemoryNote note;
    QzDatetime modified;
    ASSERT_EQ(modified.SetText("2024-03-04 05:06:07"), 0u);
    note.SetModified(modified.GetTimeDate());
    // The driver's converted text, with the decimal separator and nothing after it.
    EXPECT_EQ(Eval("@TextToTime(@Text(@Modified)) = [2024-03-04 05:06:07.]", note), "1");
    EXPECT_EQ(Eval("@Text(@Modified)", note), "\"2024-03-04 05:06:07\"");
    settings.SetDateOrder(QzInternational::OrderDMY);
    QzInternational::SetCurrent(settings);
    EXPECT_EQ(Eval("@Text(@Modified)", note), "\"04/03/2024 05:06:07\"");
    // The same digits now mean 4 March, day first. The constant has no time part, so the 05:06:07
    // of @Modified does not matter.
    EXPECT_EQ(Eval("[04/03/2024] = @Modified", note), "1");
}

TEST_F(FormulaSettingsTest, PartsOfTimesAreReadInTheClientsZone) {
    QzTimeZone zone;
    // A POSIX zone rule: one hour ahead of UTC, two in summer time, which runs from the last
    // Sunday of March to the last Sunday of October.
    ASSERT_EQ(QzTimeZone::Parse("CET-1CEST,M3.5.0,M10.5.0/3", zone), 0u);
    QzInternational settings = QzInternational::Current();
    settings.SetZone(zone);
    settings.SetDateOrder(QzInternational::OrderDMY);
    // Both separators differ from the ones used in the other tests, so a date or fraction written
    // with a fixed character would fail here.
    ASSERT_EQ(settings.SetDateSeparator("."), 0u);
    ASSERT_EQ(settings.SetDecimalSeparator(","), 0u);
    QzInternational::SetCurrent(settings);
    // Written at 23:30 UTC on 4 March 2024 by a writer in UTC: 00:30 on the
    // 5th in the client's zone.
    QzTimeDate written;
    written.Day = QzDaysFromCivil(2024, 3, 4);
    // Hundredths of a second since midnight: 23:30 is 84,600 seconds, so 8,460,000.
    written.Hundredths = (23 * 3600 + 30 * 60) * 100;
    QzFormulaMemoryNote note;
    note.SetModified(written);
    // 23:30 UTC plus one hour passes midnight, so day and hour must both come from the converted
    // time: 5 and 0, not 4 and 23.
    EXPECT_EQ(Eval("@Day(@Modified) : @Hour(@Modified)", note), "5;0");
    EXPECT_EQ(Eval("@Modified = [05.03.2024]", note), "1");
    EXPECT_EQ(Eval("@Date(@Modified) = [05.03.2024]", note), "1");
    EXPECT_EQ(Eval("@Text(@Modified)", note), "\"05.03.2024 00:30:00\"");
    EXPECT_EQ(Eval("@TextToTime(@Text(@Modified)) = [05.03.2024 00:30:00,]", note), "1");
    // These are the UTC digits, but a constant is read in the client's zone, where 23:30 on the
    // 4th is an hour before the stored instant.
    EXPECT_EQ(Eval("@Modified = [04.03.2024 23:30:00]", note), "0");
    // A date minus a full value counts the dates as the client's zone reads them.
    EXPECT_EQ(Eval("[05.03.2024] - @Modified", note), "0");
    EXPECT_EQ(Eval("[06.03.2024] - @Modified", note), "86400");
    // Whole days, also over the short day of the spring change.
    EXPECT_EQ(Eval("[01.04.2024] - [30.03.2024]", note), "172800");
    // Two full values are subtracted as instants: the two days between the noons lose the skipped
    // hour, so 47 * 3600 = 169,200 seconds.
    EXPECT_EQ(Eval("[01.04.2024 12:00:00] - [30.03.2024 12:00:00]", note), "169200");
}

// In a zone with summer time, days keep the client's wall clock, seconds
// and hours move the instant; a value another writer stored with its own
// offset is adjusted on the client's wall clock.
TEST_F(FormulaSettingsTest, AdjustAcrossSummerTimeKeepsTheWallClock) {
    QzTimeZone zone;
    // Loaded by name, so the real change dates of 2024 apply: forward on 31 March at 02:00, back
    // on 27 October at 03:00.
    ASSERT_EQ(QzTimeZone::Load("Europe/Berlin", zone), 0u);
    QzInternational settings = QzInternational::Current();
    settings.SetZone(zone);
    QzInternational::SetCurrent(settings);
    QzTimeDate written; // 2024-03-30 11:00 UTC by a writer in UTC: 12:00 in Berlin
    written.Day = QzDaysFromCivil(2024, 3, 30);
    // One hour is 360,000 hundredths of a second.
    written.Hundredths = 11 * 360000;
    QzFormulaMemoryNote note;
    note.SetModified(written);
    // A day added to noon on 30 March gives noon again although just 23 hours pass; 24 hours or
    // 86,400 seconds give 13:00. Backwards, noon on the 31st is 10:00 UTC, and a day of seconds
    // earlier is 11:00 on the 30th. In autumn 02:30 occurs twice: the first one is 7,200 seconds
    // after 00:30, the second would be 10,800.
    const std::pair<const char*, const char*> cases[] = {
        {"@Adjust([03/30/2024 12:00:00]; 0; 0; 1; 0; 0; 0)", "[03/31/2024 12:00:00]"},
        {"@Adjust([03/30/2024 12:00:00]; 0; 0; 0; 24; 0; 0)", "[03/31/2024 13:00:00]"},
        {"@Adjust([02/29/2024 12:00:00]; 0; 1; 0; 0; 0; 0)", "[03/29/2024 12:00:00]"},
        {"@Adjust([10/26/2024 12:00:00]; 0; 0; 1; 0; 0; 0)", "[10/27/2024 12:00:00]"},
        {"[03/30/2024 12:00:00] + 86400", "[03/31/2024 13:00:00]"},
        {"[03/31/2024 12:00:00] - 86400", "[03/30/2024 11:00:00]"},
        {"@Adjust(@Modified; 0; 0; 1; 0; 0; 0)", "[03/31/2024 12:00:00]"},
        {"@Hour(@Adjust(@Modified; 0; 0; 1; 0; 0; 0))", "12"},
        // The hour the spring day skips moves forward; the repeated hour
        // of autumn is its first (summer-time) instant.
        {"@Adjust([03/30/2024 02:30:00]; 0; 0; 1; 0; 0; 0)", "[03/31/2024 03:30:00]"},
        {"[03/31/2024 02:30:00]", "[03/31/2024 03:30:00]"},
        {"[10/27/2024 02:30:00] - [10/27/2024 00:30:00]", "7200"},
        {"@Adjust([03/30/2024]; 0; 0; 1; 0; 0; 0)", "[03/31/2024]"},
    };
    for (const auto& [formula, expected] : cases) {
        // The formula is added to the message because the rows share this one line.
        EXPECT_EQ(Eval(formula, note), expected) << formula;
    }
}

TEST_F(FormulaSettingsTest, RichTextReadsAsPlainTextAndAttachmentsAsEmpty) {
    QzFormulaMemoryNote note;
    // The empty line at the end closes the header; the HTML follows it as the body.
    const std::string header = "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\n"
                               "Content-Type: text/html; charset=ISO-8859-1\r\n\r\n";
    note.AddItem("PageBody", QZ_TYPE_MIME_PART,
                 QzPlainText::MakeMimePart(header, "<p>Hello <b>world</b></p>"));
    std::string composite;
    // Two separate texts go in, and the field is expected to read as one element with a line break
    // between them, not as a list of two.
    ASSERT_EQ(QzItemCodec::EncodeComposite({"first", "second"}, composite), 0u);
    note.AddItem("Body", QZ_TYPE_COMPOSITE, composite);
    QzObjectInfo file;
    file.name = "pic.GIF";
    std::string object;
    ASSERT_EQ(QzItemCodec::EncodeObject(file, object), 0u);
    note.AddItem("$FILE", QZ_TYPE_OBJECT, object);
    // The length is passed explicitly because the second byte is zero and would otherwise end the
    // string.
    note.AddItem("Broken", QZ_TYPE_NUMBER_LIST, std::string("\x05\x00", 2));
    // The words stand on both sides of a bold tag, so the match holds just when the markup is
    // removed without leaving anything in between.
    EXPECT_EQ(Eval("@Contains(PageBody; \"Hello world\")", note), "1");
    EXPECT_EQ(Eval("Body", note), "\"first\nsecond\"");
    EXPECT_EQ(Eval("$FILE", note), "\"\"");
    // Damaged item bytes are a run-time error, not a crash or a guess.
    EXPECT_EQ(Eval("Broken", note), "error " + std::to_string(QZ_ERR_STORAGE));
}

TEST_F(FormulaSettingsTest, FieldAssignmentsChangeOnlyTheNoteInMemory) {
    QzFormulaMemoryNote note;
    note.AddText("Status", "Open");
    // The closing empty text is the last statement and therefore the result, whatever @SetField
    // itself gives.
    EXPECT_EQ(Eval("@SetField(\"Status\"; \"Done\");\"\"", note), "\"\"");
    EXPECT_TRUE(m_modified);
    EXPECT_EQ(Eval("Status", note), "\"Done\"");
    // The flag describes the latest evaluation: a formula that just reads a field clears it again,
    // although the note still holds the earlier change.
    EXPECT_FALSE(m_modified);
    // The field is written at once, so the next statement of the same formula reads the new list:
    // 2 and 3 plus 1 give 3;4.
    EXPECT_EQ(Eval("FIELD Count := 2 : 3; Count + 1", note), "3;4");
    EXPECT_TRUE(m_modified);
    // Two items show that Status was replaced and not added a second time; Count is the other one.
    ASSERT_EQ(note.GetItems().size(), 2u);
    note.SetWritable(false);
    // A note that refuses the write makes the formula fail with a status; the assignment is not
    // silently dropped.
    EXPECT_EQ(Eval("FIELD Count := 1", note), kBadArgument);
}

TEST_F(FormulaSettingsTest, MatchFollowsSelectOrTheLastValue) {
    QzFormulaMemoryNote note;
    note.AddNumber("Amount", 5);
    // Value and match are made to disagree: 5 > 1 selects the note although the last value is 0,
    // and the next formula does the reverse.
    Eval("SELECT Amount > 1; 0", note);
    EXPECT_TRUE(m_matches);
    Eval("SELECT Amount > 9; 1", note);
    EXPECT_FALSE(m_matches);
    // Without SELECT the last value decides, here the 1 from the comparison.
    Eval("Amount > 1", note);
    EXPECT_TRUE(m_matches);
    // A text value does not match, and is not an error either.
    EXPECT_EQ(Eval("\"yes\"", note), "\"yes\"");
    EXPECT_FALSE(m_matches);
    // SELECT requires a number, so the same text that merely did not match as a last value is an
    // error here, and the note stays unselected.
    EXPECT_EQ(Eval("SELECT \"yes\"", note), kTypeError);
    EXPECT_FALSE(m_matches);
}

TEST_F(FormulaSettingsTest, NoProgramIsAStatus) {
    QzFormulaMemoryNote note;
    QzFormulaEvaluator evaluator(nullptr);
    QzFormulaContext context;
    EXPECT_EQ(evaluator.Evaluate(note, context), QZ_ERR_INVALID_ARG);
    EXPECT_FALSE(evaluator.Matches());
    // The value is still usable after the failure: a new QzFormulaValue holds one empty text.
    EXPECT_EQ(Render(evaluator.GetValue()), "\"\"");
}

TEST_F(FormulaSettingsTest, AllDescendantsIsTheParentsSelection) {
    QzFormulaMemoryNote note;
    // The third argument of Eval supplies the answer for @AllDescendants; during a search that
    // answer is the decision already made for the note's parent.
    EXPECT_EQ(Eval("@AllDescendants", note, true), "1");
    EXPECT_EQ(Eval("@AllDescendants", note, false), "0");
}

TEST_F(FormulaSettingsTest, ThrowAllErrorsSwitchDoesNotLeakExceptions) {
    // The switch is turned on before the failing formulas run, so each of them has to come back as
    // the usual status and not as an exception leaving Eval.
    QzSetThrowAllErrorsGlobal(1);
    QzFormulaMemoryNote note;
    EXPECT_EQ(Eval("@Date(2023; 2; 29)", note), kBadArgument);
    // Five years after 9999 is outside the range of dates, which has to be reported as a bad
    // argument.
    EXPECT_EQ(Eval("@Adjust([01/01/9999]; 5; 0; 0; 0; 0; 0)", note), kBadArgument);
    EXPECT_EQ(Eval("@TextToTime(\"x\")", note), "error 15884");
    EXPECT_EQ(Eval("@TextToNumber(\"x\")", note), "error 15885");
    // `a` is neither a variable nor a field of this empty note, so it reads as an empty text,
    // which cannot be compared with a date.
    EXPECT_EQ(Eval("a = [01/02/2024]", note), kTypeError);
}

TEST_F(FormulaSettingsTest, LimitsGiveErrorsNotHangs) {
    QzFormulaMemoryNote note;
    // Lists double with each statement until the element limit stops them.
    std::string doubling = "a := \"x\"";
    // Twenty doublings would make 1,048,576 elements, so the expected error depends on the element
    // limit being lower than that.
    for (int i = 0; i < 20; ++i) {
        doubling += "; a := a : a";
    }
    EXPECT_EQ(Eval(doubling, note), kBadArgument);
    std::string growing = "a := \"xxxxxxxxxxxxxxxx\"";
    // Here the list stays at one element and the text doubles. Thirty rounds would make it
    // 1,073,741,824 times as long, so a limit on text size has to end it before that memory is
    // needed.
    for (int i = 0; i < 30; ++i) {
        growing += "; a := a + a";
    }
    EXPECT_EQ(Eval(growing, note), kBadArgument);
    // The replacement multiplies the two lengths but stays within the limits. Its value is
    // discarded, and the last statement gives "a": an empty separator leaves a one-letter text as
    // it is.
    EXPECT_EQ(Eval("@ReplaceSubstring(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"; "
                   "\"a\"; \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"); "
                   "@Implode(@Explode(\"a\"; \"\"); \"\")",
                   note),
              "\"a\"");
    // Many steps: a long list compared many times.
    std::string steps = "a := @Explode(@Implode(@Text(1:2:3:4:5:6:7:8:9:10); \",\") + \",\"; \"\")";
    // rfind with position 0 looks at the start of the text alone and gives 0 when it begins with
    // "error", so this expects the formula to succeed without fixing its value.
    EXPECT_NE(Eval(steps, note).rfind("error", 0), 0u);
}

} // namespace

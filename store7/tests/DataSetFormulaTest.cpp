// Formulas evaluated on the page the fetch made current, through the
// client's procedural interface: truth, text results into a field, the
// error texts, the raw note handles and the throw-all-errors switch.

#include <gtest/gtest.h>

#include <string>

#include "DataSetFixture.h"
#include "QzStatus.h"

namespace {

constexpr const char* kPrefix = "[Tessaly, RecordSet][Tessaly] ";

class DataSetFormulaTest : public DataSetFixture {
protected:
    // A data set over the minutes of the Documents folder, on its first page.
    CVzDataSet* OnFirstMinutes() {
        OpenDemo();
        CVzForm* form = Form("Meeting Minutes");
        // The folder is set before the fields are built because the collection depends on it: with
        // a response list as parent, the same form also gets key columns, as DemoPlaceTest checks.
        form->ParentFolder = Folder("Documents");
        EXPECT_EQ(form->BuildFieldCollection(), 1);
        CVzDataSet* dataSet = DataSet("Meeting Minutes", "Documents");
        // Narrows the query to the page named Kick-off meeting, so formulas on h_Name have a known
        // answer. The fetch then makes that page current, which evaluation needs.
        dataSet->FilterFormula = "h_Name = \"Kick-off meeting\"";
        EXPECT_EQ(dataSet->Query(0, ""), 1);
        FieldList fields;
        fields.Add("h_Name", "h_Subject");
        EXPECT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
        return dataSet;
    }

    // Call OnFirstMinutes first: it opens the place and builds the form's fields. A failed lookup
    // only records a failure, so the result can still be null.
    CVzField* FormField(const char* displayName) {
        CVzField* field = nullptr;
        EXPECT_EQ(Form("Meeting Minutes")->GetField(displayName, field), 1);
        return field;
    }
};

struct TruthCase {
    const char* formula;
    long result;
    bool truth;
};

class TruthTest : public DataSetFormulaTest, public ::testing::WithParamInterface<TruthCase> {};

// Whatever mode the caller is in, the evaluation gives it back: a caller
// that relies on returned statuses must not find them thrown afterwards.
TEST_P(TruthTest, TwoArgumentFormKeepsTheCallersMode) {
    CVzDataSet* dataSet = OnFirstMinutes();
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        QzSetThrowAllErrorsGlobal(mode);
        int truth = 5;
        EXPECT_EQ(dataSet->EvaluateFormula(GetParam().formula, truth), GetParam().result);
        EXPECT_EQ(truth != 0, GetParam().truth);
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), mode);
        if (GetParam().result == -1) {
            EXPECT_EQ(Text(dataSet->GetErrorMessage()).rfind(kPrefix, 0), 0u);
        }
    }
}

// The return value says whether the formula ran, not what it found: @False gives 1 with truth 0,
// while an unfinished formula or an unknown function gives -1 with truth 0.
INSTANTIATE_TEST_SUITE_P(Formulas, TruthTest,
                         ::testing::Values(TruthCase{"@True", 1, true},
                                           TruthCase{"@False", 1, false},
                                           TruthCase{"h_Name = \"Kick-off meeting\"", 1, true},
                                           TruthCase{"h_Name = \"Weekly meeting\"", 1, false},
                                           TruthCase{"h_Name = (", -1, false},
                                           TruthCase{"@NoSuchFunction(1)", -1, false}));

// The compiled formula is replaced on every call and freed with the data
// set: LeakSanitizer would report a lost handle.
TEST_F(DataSetFormulaTest, CompiledFormulaIsKeptAndReplaced) {
    CVzDataSet* dataSet = OnFirstMinutes();
    int truth = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dataSet->EvaluateFormula("@True", truth), 1);
    }
    EXPECT_EQ(dataSet->EvaluateFormula("(", truth), -1);
    EXPECT_EQ(dataSet->EvaluateFormula("@False", truth), 1);
}

TEST_F(DataSetFormulaTest, NoCurrentPageGivesTwo) {
    OpenDemo();
    // Neither Query nor FetchNextItem runs here, so the data set has no page; that is answered
    // with 2, apart from the -1 of a bad formula.
    CVzDataSet* dataSet = DataSet("Meeting Minutes", "Documents");
    int truth = 0;
    EXPECT_EQ(dataSet->EvaluateFormula("@True", truth), 2);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 0);
}

// A text list of several entries: the first text starts after all the
// entries' lengths.
struct TextResultCase {
    const char* formula;
    const char* expected; // TextValue afterwards
};

class TextResultTest : public DataSetFormulaTest,
                       public ::testing::WithParamInterface<TextResultCase> {};

TEST_P(TextResultTest, FirstTextGoesToTheNamedField) {
    CVzDataSet* dataSet = OnFirstMinutes();
    CVzField* field = FormField("Attendees");
    ASSERT_NE(field, nullptr);
    field->TextValue.SetText("before");
    int length = 0;
    int second = 42;
    char name[] = "Attendees";
    EXPECT_EQ(dataSet->EvaluateFormula(GetParam().formula, length, second, name), 1)
        << Text(dataSet->GetErrorMessage());
    EXPECT_EQ(field->TextValue.str(), GetParam().expected);
    EXPECT_GT(length, 0);
    EXPECT_EQ(second, 42);
}

// The list of three stores only its first entry. An empty first entry still overwrites the marker,
// so the field ends up empty, not with x. A number or a time is not text and leaves the marker
// "before" in place.
INSTANTIATE_TEST_SUITE_P(
    Results, TextResultTest,
    ::testing::Values(TextResultCase{"\"one\"", "one"},
                      TextResultCase{"\"first\" : \"second\" : \"third\"", "first"},
                      TextResultCase{"h_Name", "Kick-off meeting"},
                      TextResultCase{"\"\" : \"x\"", ""}, TextResultCase{"1 + 2", "before"},
                      TextResultCase{"@Now", "before"}));

TEST_F(DataSetFormulaTest, FourArgumentFailures) {
    CVzDataSet* dataSet = OnFirstMinutes();
    int length = 0;
    int second = 0;
    // An unknown field name returns -1 but writes no message, so the earlier text survives. A
    // caller cannot take the message as the cause of every -1.
    dataSet->SetErrorMessage("earlier");
    char unknown[] = "No such column";
    EXPECT_EQ(dataSet->EvaluateFormula("\"x\"", length, second, unknown), -1);
    EXPECT_EQ(Text(dataSet->GetErrorMessage()), "earlier");

    CVzField* field = FormField("Attendees");
    field->TextValue.SetText("before");
    char name[] = "Attendees";
    EXPECT_EQ(dataSet->EvaluateFormula("h_Name = (", length, second, name), -1);
    const std::string text = Text(dataSet->GetErrorMessage());
    EXPECT_EQ(text.rfind(kPrefix, 0), 0u);
    EXPECT_NE(text.find("Formula h_Name = ("), std::string::npos) << text;
    EXPECT_EQ(field->TextValue.str(), "before");
}

// The status text and the formula that caused it are two sentences of one
// message, as the place's other status messages join theirs.
TEST_F(DataSetFormulaTest, CompileErrorTextSeparatesTheStatusFromTheFormula) {
    CVzDataSet* dataSet = OnFirstMinutes();
    struct Case {
        const char* formula;
        const char* text;
    };
    const Case cases[] = {
        {"@Attachments", "Unknown @function. Formula @Attachments"},
        {"h_Name = (", "Formula syntax error. Formula h_Name = ("},
        {"\"open", "Unterminated constant in formula. Formula \"open"},
    };
    char name[] = "Attendees";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        int length = 0;
        int second = 0;
        EXPECT_EQ(dataSet->EvaluateFormula(c.formula, length, second, name), -1);
        EXPECT_EQ(Text(dataSet->GetErrorMessage()), std::string(kPrefix) + c.text);
    }
    // However long the formula, the message stays within 1024 bytes after
    // the prefix, the separator counted.
    const std::string longFormula = "@Attachments" + std::string(2000, ' ');
    int length = 0;
    int second = 0;
    EXPECT_EQ(dataSet->EvaluateFormula(longFormula.c_str(), length, second, name), -1);
    const std::string text = Text(dataSet->GetErrorMessage());
    EXPECT_EQ(text.size(), std::string(kPrefix).size() + 1024);
    EXPECT_EQ(text.rfind(std::string(kPrefix) + "Unknown @function. Formula @Attachments", 0), 0u);
}

TEST_F(DataSetFormulaTest, RuleFormulaAnswersOne) {
    CVzDataSet* dataSet = OnFirstMinutes();
    int result = 0;
    // Answers 1 even for text that is no valid formula, so this 1 does not show that the rule was
    // compiled or holds.
    EXPECT_EQ(dataSet->EvaluateRuleFormula("anything (", result), 1);
}

TEST_F(DataSetFormulaTest, ClosedNoteHandleIsCleared) {
    CVzDataSet* dataSet = OnFirstMinutes();
    void* note = nullptr;
    ASSERT_EQ(dataSet->OpenCurrentVzNote(note), 1);
    EXPECT_NE(note, nullptr);
    // Takes the handle by reference and sets it to null, so the second close below gets a null
    // handle and still answers 1.
    EXPECT_EQ(dataSet->CloseCurrentVzNote(note), 1);
    EXPECT_EQ(note, nullptr);
    EXPECT_EQ(dataSet->CloseCurrentVzNote(note), 1);
}

// Members live in the contacts database: their notes open there.
TEST_F(DataSetFormulaTest, MemberRowsAreEvaluatedInTheContactsDatabase) {
    OpenDemo();
    CVzDataSet* dataSet = DataSet("Members", "TessalyACL");
    ASSERT_EQ(dataSet->Query(0, ""), 1);
    FieldList fields;
    CVzField* name = fields.Add("h_Name", "h_TextInput");
    ASSERT_EQ(dataSet->FetchNextItem(0, fields.Array()), 1);
    ASSERT_EQ(name->TextValue.str(), "Ann Lee");
    int truth = 0;
    // The two conditions tie the result to the row just fetched: the opened note must carry her
    // name and be a member.
    EXPECT_EQ(dataSet->EvaluateFormula("h_Name = \"Ann Lee\" & h_Type = \"h_Member\"", truth), 1);
    EXPECT_NE(truth, 0);
}

} // namespace

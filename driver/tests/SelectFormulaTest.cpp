// Selection formulas: virtual filters and document kinds, search values and
// parsed conditions, and values that must stay formula constants.

#include <string>
#include <vector>

#include "ConvertDateText.h"
#include "IVzDataSet.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"
#include "StringArray.h"

namespace {

// Builds a small place for each test, puts restrictions on statements over its tables and compares
// what ConstructSearchPredicate makes of them: the formula text, the response flag with its wanted
// document type, and the native error text. A restriction arrives as a filter text with a document
// kind, as search values on columns, or as SQL text with parameter values, and must be set before
// the predicate is constructed. The formula is read from the statement or from the data set that
// receives it. Table-driven cases take a new statement each, since one run can change what the
// next one does.
class SelectFormulaTest : public SelectFixture {
protected:
    // The base fixture must be ready before Build, and the place must exist before Open can find
    // it. A fatal failure in here makes GoogleTest skip the test body, so the tests use m_minutes
    // without a null check of their own.
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    // A failed lookup is reported with the column but does not stop the test, because the ASSERT
    // macros need a function that returns void. The caller then goes on with whatever the name
    // holds.
    CString Internal(CVXTableVz* table, const char* column) {
        CString name;
        EXPECT_EQ(table->GetFieldInternalName(column, name), 0) << column;
        return name;
    }

    IVzDataSet* DataSet(CVXAccessDefVz* statement) {
        IVzDataSet* dataSet = nullptr;
        EXPECT_EQ(statement->GetVzDataSet(dataSet), 0);
        return dataSet;
    }

    CVXTableVz* m_minutes = nullptr;
};

TEST_F(SelectFormulaTest, VirtualFiltersAndDocumentKinds) {
    struct Case {
        const char* name;
        const char* filter;
        unsigned short kind;
        long result;
        const char* formula; // null: nothing handed over
        int responseFlag;
        const char* wanted;
    };
    const std::string base = "(h_SystemName=\"\")";
    // A leading keyword leaves the filter together with the one & behind it, and the rest stays
    // whole: "@IsMainTopic & a = 1 & b = 2" gives the base term, then "& (a = 1 & b = 2)", with
    // flag 1 and type "0". @FetchVzInternalPages also drops the base term, so alone it leaves an
    // empty formula. A keyword behind other text is refused with -1.
    const Case cases[] = {
        {"nothing restricts", "", 0, 0, "(h_SystemName=\"\")", 0, ""},
        {"kind main topics", "", 2, 0, "(h_SystemName=\"\")", 1, "0"},
        {"kind any response", "", 12, 0, "(h_SystemName=\"\")", 0, ""},
        {"kind responses", "", 4, 0, "(h_SystemName=\"\")", 1, "1"},
        {"response to response before response", "@IsResponseToResponse", 0, 0,
         "(h_SystemName=\"\")", 1, "2"},
        {"keyword after text", "x = 1 & @IsMainTopic", 0, -1, nullptr, 1, "0"},
        {"only the leading and", "@IsMainTopic & a = 1 & b = 2", 0, 0,
         "(h_SystemName=\"\")& (a = 1 & b = 2)", 1, "0"},
        {"internal pages without and", "@FetchVzInternalPages a = 1", 0, -1, nullptr, 0, ""},
        {"internal pages", "@FetchVzInternalPages & a = 1", 0, 0, "(a = 1)", 0, ""},
        {"main topic without and", "@IsMainTopic a = 1", 0, 0, "(h_SystemName=\"\")& (a = 1)", 1,
         "0"},
        {"combined keywords", "@IsMainTopic & @FetchVzInternalPages & a = 1", 0, 0, "(a = 1)", 1,
         "0"},
        {"keywords are case-sensitive", "@ismaintopic & a = 1", 0, 0,
         "(h_SystemName=\"\")& (@ismaintopic & a = 1)", 0, ""},
        {"keyword wins over kind", "@IsMainTopic", 8, 0, "(h_SystemName=\"\")", 1, "0"},
        {"internal pages alone", "@FetchVzInternalPages", 0, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Select(m_minutes);
        statement->SetFilterText(c.filter);
        statement->SetDocumentKind(c.kind);
        IVzDataSet* dataSet = DataSet(statement);
        ASSERT_NE(dataSet, nullptr);
        // The marker shows whether ConstructSearchPredicate wrote a formula at all; an empty
        // string could not, because an empty formula is a valid result here.
        dataSet->FilterFormula = "untouched";
        EXPECT_EQ(statement->ConstructSearchPredicate(), c.result);
        // The flag and the type are compared before the refused cases leave the loop, because they
        // are set even then: "x = 1 & @IsMainTopic" returns -1 with flag 1 and type "0".
        EXPECT_EQ(statement->GetResponseFlag(), c.responseFlag);
        EXPECT_STREQ(statement->GetWantedDocType(), c.wanted);
        if (c.formula == nullptr) {
            EXPECT_STREQ(dataSet->FilterFormula, "untouched");
            continue;
        }
        EXPECT_STREQ(dataSet->FilterFormula, c.formula);
        EXPECT_EQ(dataSet->m_responseFlag, c.responseFlag);
        // Only an empty formula clears the first byte, as in the case "internal pages alone"; the
        // base term by itself already sets it.
        EXPECT_EQ(dataSet->GetEvalPredicateFlag()[0], std::string(c.formula).empty() ? 0 : 1);
    }
}

TEST_F(SelectFormulaTest, KeywordRestrictsOnlyTheFirstExecution) {
    CVXAccessDefVz* statement = Select(m_minutes);
    statement->SetFilterText("@IsMainTopic & a = 1");
    ASSERT_EQ(statement->ConstructSearchPredicate(), 0);
    EXPECT_EQ(statement->GetResponseFlag(), 1);
    // The same statement runs again without a new filter text. It now acts as if the text were
    // just "a = 1": the formula still carries that condition, but the main topic restriction is
    // gone. A caller that wants the keyword again has to set the filter text again.
    ASSERT_EQ(statement->ConstructSearchPredicate(), 0);
    EXPECT_EQ(statement->GetResponseFlag(), 0);
    EXPECT_STREQ(statement->GetSelectionFormula(), "(h_SystemName=\"\")& (a = 1)");
}

TEST_F(SelectFormulaTest, WorkedExampleWithSearchValueAndFilter) {
    CVXAccessDefVz* statement = Select(m_minutes);
    Search(statement, m_minutes, "Status", "abc");
    statement->SetFilterText("@IsMainTopic & Status = \"x\"");
    ASSERT_EQ(statement->ConstructSearchPredicate(), 0);
    // The order is fixed: base term, search value, then what the keyword left of the filter. The
    // search value uses the internal item name, while the filter text keeps the name Status as it
    // was written.
    EXPECT_EQ(std::string(statement->GetSelectionFormula()),
              "(h_SystemName=\"\") &(" + std::string(Internal(m_minutes, "Status")) +
                  "=\"abc\")& (Status = \"x\")");
    EXPECT_EQ(statement->GetResponseFlag(), 1);
    EXPECT_STREQ(statement->GetWantedDocType(), "0");
}

TEST_F(SelectFormulaTest, SearchValuesBecomeFormulaConstants) {
    CVXTableVz* discussion = Table("Discussion.Page");
    ASSERT_NE(discussion, nullptr);
    // The item names are asked of the table, so the expected terms hold whatever name a column is
    // stored under.
    const std::string status(Internal(m_minutes, "Status"));
    const std::string duration(Internal(m_minutes, "Duration"));
    const std::string date(Internal(m_minutes, "Meeting Date"));
    struct Case {
        const char* name;
        CVXTableVz* table;
        const char* column;
        const char* value;
        std::string term; // after the base term
    };
    const Case cases[] = {
        {"document id", m_minutes, "UNID", "0123456789ABCDEF0123456789ABCDEF",
         " &(@Text(@DocumentUniqueID)=\"0123456789ABCDEF0123456789ABCDEF\")"},
        {"key with its id alternative", discussion, "Computed_Key", "K1",
         " &(Computed_Key=\"K1\" | @Text(@DocumentUniqueID)=\"K1\")"},
        {"number printed again", m_minutes, "Duration", "2.5", " &(" + duration + "= 2.5 )"},
        {"quote and backslash escaped", m_minutes, "Status", "a\" | @True | \"\\",
         " &(" + status + "=\"a\\\" | @True | \\\"\\\\\")"},
        {"null compares with the empty text", m_minutes, "Status", nullptr,
         " &(" + status + "=\"\")"},
        {"timestamp in the client's order", m_minutes, "Meeting Date", "2004-03-15 14:30:45",
         " &(" + date + "=[" +
             std::string(ConvertDateTextToLocalFormat("2004-03-15 14:30:45", 11)) + "])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Select(c.table);
        Search(statement, c.table, c.column, c.value);
        ASSERT_EQ(statement->ConstructSearchPredicate(), 0)
            << static_cast<const char*>(statement->GetNativeErrorText());
        EXPECT_EQ(std::string(statement->GetSelectionFormula()), "(h_SystemName=\"\")" + c.term);
    }
}

TEST_F(SelectFormulaTest, RefusedValuesHandNothingOver) {
    struct Case {
        const char* name;
        const char* column;
        const char* value;
        short sqlType;
        const char* text;
    };
    // Numbers and dates stand in a formula without quotes, so escaping cannot hold them. Pasted in
    // as it is, "1 ) | @True | (1" would close the parenthesis and give a condition that is true
    // for every page; the value must therefore parse as a whole or be refused.
    const Case cases[] = {
        {"column the form lacks", "Nope", "x", 12,
         "[Tessaly/Vantry, AccessDef]Field <Nope> in Form <Documents.Minutes> not found"},
        {"formula text as a number", "Duration", "1 ) | @True | (1", 0,
         "[Tessaly/Vantry, AccessDef]Field <Duration> in Form <Documents.Minutes>: the value is "
         "not a number"},
        {"formula text as a date", "Meeting Date", "2004\"] | @True", 0,
         "[Tessaly/Vantry, AccessDef]Field <Meeting Date> in Form <Documents.Minutes>: the value "
         "is not a timestamp"},
        {"a type that cannot select", "Body", "x", 0,
         "[Tessaly/Vantry, AccessDef]Field <Body> in Form <Documents.Minutes>: values of this "
         "type cannot select pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Select(m_minutes);
        Search(statement, m_minutes, c.column, c.value, c.sqlType);
        IVzDataSet* dataSet = DataSet(statement);
        // Set before the predicate is constructed, so that a half-built formula reaching the data
        // set would show below.
        dataSet->FilterFormula = "untouched";
        EXPECT_EQ(statement->ConstructSearchPredicate(), -1);
        EXPECT_STREQ(statement->GetNativeErrorText(), c.text);
        EXPECT_STREQ(dataSet->FilterFormula, "untouched");
        // The select fails as a whole: nothing is queried.
        EXPECT_EQ(statement->ExecuteSQL(), -1);
    }
}

TEST_F(SelectFormulaTest, FormsWithoutBaseTermStartWithoutAnd) {
    CVXTableVz* members = Table("TessalyACL.Members");
    ASSERT_NE(members, nullptr);
    CVXAccessDefVz* statement = Select(members);
    ASSERT_EQ(statement->ConstructSearchPredicate(), 0);
    EXPECT_STREQ(statement->GetSelectionFormula(), "");
    // With no base term and no search value there is nothing to evaluate, so the flag byte stays
    // 0.
    EXPECT_EQ(DataSet(statement)->GetEvalPredicateFlag()[0], 0);

    // A new statement, so that the first run cannot influence this one. Its term comes first in
    // the formula and must not start with the " &" that follows a base term.
    statement = Select(members);
    Search(statement, members, "UserName", "Ann");
    ASSERT_EQ(statement->ConstructSearchPredicate(), 0);
    EXPECT_STREQ(statement->GetSelectionFormula(), "(h_Name=\"Ann\")");
}

TEST_F(SelectFormulaTest, ParsedConditions) {
    CVXTableVz* discussion = Table("Discussion.Page");
    ASSERT_NE(discussion, nullptr);
    const std::string status(Internal(m_minutes, "Status"));
    const std::string duration(Internal(m_minutes, "Duration"));
    struct Case {
        const char* name;
        CVXTableVz* table;
        const char* where;
        std::vector<const char*> parameters;
        long result;
        // Holds the expected native error text instead when result is not 0.
        std::string condition; // after "(h_SystemName="") & "
    };
    // A parsed condition spaces its terms differently from a search value: the parameter "2.50"
    // gives "=2.5 )", where a search value gives "= 2.5 )". The unknown column is reported by its
    // place in the whole SQL text, counted from 1: "SELECT * FROM t WHERE " has 22 characters, so
    // Nope starts at 23.
    const Case cases[] = {
        {"key parameter",
         discussion,
         "Computed_Key = ?",
         {"K1"},
         0,
         "(Computed_Key=\"K1\"  | @Text(@DocumentUniqueID)=\"K1\")"},
        {"is null", m_minutes, "Status IS NULL", {}, 0, "(" + status + "= \"\" )"},
        {"text literal escaped",
         m_minutes,
         "Status = 'a\"b'",
         {},
         0,
         "(" + status + "=\"a\\\"b\" )"},
        {"and of two",
         m_minutes,
         "Status = ? AND Duration > 5",
         {"open"},
         0,
         "((" + status + "=\"open\" )&(" + duration + ">5 ))"},
        {"number parameter printed again",
         m_minutes,
         "Duration = ?",
         {"2.50"},
         0,
         "(" + duration + "=2.5 )"},
        {"number parameter with formula text",
         m_minutes,
         "Duration = ?",
         {"1 | @True"},
         -1,
         "[Tessaly/Vantry, AccessDef]Field <Duration> in Form <Documents.Minutes>: the value is "
         "not a number"},
        {"column the table lacks",
         m_minutes,
         "Nope = 1",
         {},
         VX_NATIVE_ERROR,
         "[Tessaly/Vantry, AccessDef]Column <Nope> at position 23 is not a column of table "
         "<Documents.Minutes>"},
        {"document id", m_minutes, "UNID = ?", {"0123"}, 0, "(@Text(@DocumentUniqueID)=\"0123\" )"},
        {"modified time",
         m_minutes,
         "$Modified > {ts '2004-01-01 10:00:00'}",
         {},
         0,
         "(@TextToTime(@Text(@Modified))>[" +
             std::string(ConvertDateTextToLocalFormat("2004-01-01 10:00:00", 11)) + "] )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXAccessDefVz* statement = Select(c.table);
        // The name t matches no table of the place; the table given to Select decides which
        // columns are known.
        statement->SetSQLText((std::string("SELECT * FROM t WHERE ") + c.where).c_str());
        CStringArray parameters;
        for (const char* p : c.parameters) {
            // The values must come in the order of the question marks; a case without any sets an
            // empty array.
            parameters.Add(p);
        }
        statement->SetParameterValues(parameters);
        EXPECT_EQ(statement->ConstructSearchPredicate(), c.result)
            << static_cast<const char*>(statement->GetNativeErrorText());
        if (c.result == 0) {
            EXPECT_EQ(std::string(statement->GetSelectionFormula()),
                      "(h_SystemName=\"\") & " + c.condition);
        } else {
            EXPECT_EQ(std::string(statement->GetNativeErrorText()), c.condition);
        }
    }
}

} // namespace

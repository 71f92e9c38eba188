/*
 * Checks CVXPredicateParser, which turns the WHERE clause of an SQL text into a tree of CVXNode
 * and a list of column references. Two tables drive most of it: accepted statements, whose tree
 * and references are written out as short strings and compared, and refused ones with their exact
 * position and message. A walk over each accepted tree then confirms that the references stand in
 * the order in which the column nodes are met. Single tests cover very long and deeply nested
 * conditions, taking the tree out of the parser, using a parser again, node positions and operator
 * strings.
 */
#include "PredicateParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The tree as an S-expression: (op left right), columns bare, ? for parameters,
// literals as their value text, NULL for the IS NULL literal.
std::string Shape(const CVXNode* node) {
    // A statement without a WHERE clause parses successfully and has no tree; the table expects
    // "-" for it.
    if (node == nullptr) {
        return "-";
    }
    std::string text = node->GetValueText().GetString();
    switch (node->GetNodeType()) {
    case VX_NODE_OPERATOR:
        // Prints the operator as the node gives it, not as the SQL wrote it: AND appears as &, OR
        // as |, and <> as !=.
        return "(" + std::string(node->GetOperatorString().GetString()) + " " +
               Shape(node->GetLeftOperand()) + " " + Shape(node->GetRightOperand()) + ")";
    case VX_NODE_COLUMN:
        return text;
    case VX_NODE_PARAMETER:
        return "?";
    case VX_NODE_STRING:
        // The value text keeps its outer single quotes while doubled quotes inside are reduced to
        // one: 'O''Brien' in the SQL prints as str:'O'Brien'.
        return "str:" + text;
    case VX_NODE_FLOAT:
        return "float:" + text;
    case VX_NODE_INTEGER:
        // IS NULL is stored as an integer node and differs from a number only by its node value. A
        // number in the SQL must not be taken for it, which is what the row with a = 265 checks.
        return node->GetNodeValue() == VX_NODE_VALUE_NULL ? "NULL" : "int:" + text;
    case VX_NODE_DATETIME:
        // Date, time and timestamp share this node type; which of the three it was shows only in
        // the kind of the column reference.
        return "dt:" + text;
    }
    // Reached only by a node type without a case above. The word occurs in no expected shape, so
    // the comparison fails visibly.
    return "bad";
}

// Short names for the expected strings in the table. They tell the three date and time kinds
// apart, which the tree's shape does not.
std::string KindName(VXValueKind kind) {
    switch (kind) {
    case VX_VALUE_PARAMETER:
        return "param";
    case VX_VALUE_STRING:
        return "string";
    case VX_VALUE_INTEGER:
        return "integer";
    case VX_VALUE_FLOAT:
        return "float";
    case VX_VALUE_DATE:
        return "date";
    case VX_VALUE_TIME:
        return "time";
    case VX_VALUE_TIMESTAMP:
        return "timestamp";
    case VX_VALUE_NULL:
        return "null";
    }
    // As in Shape, a kind without a case gives a word that no row expects.
    return "bad";
}

// "name=kind[index]:text" per reference, joined by " ; ".
std::string References(const std::vector<VXColumnReference>& references) {
    std::string text;
    for (const VXColumnReference& reference : references) {
        if (!text.empty()) {
            text += " ; ";
        }
        text +=
            std::string(reference.m_columnName.GetString()) + "=" + KindName(reference.m_valueKind);
        // The index is printed for parameters only, so the table makes no statement about its
        // value for other kinds.
        if (reference.m_valueKind == VX_VALUE_PARAMETER) {
            text += "[" + std::to_string(reference.m_parameterIndex) + "]";
        }
        // Parameters and NULL are expected without a value text. An empty SQL string still prints,
        // because its text is the two quotes: Name=string:''.
        if (!reference.m_valueText.IsEmpty()) {
            text += ":" + std::string(reference.m_valueText.GetString());
        }
    }
    return text;
}

// Walks the tree the way the driver writes it: every column node takes the next
// search field, every value node the one of the column before it. Each column
// node must be the reference at its index and its value the operand to its right.
void ExpectWalkPairsReferences(const CVXNode* node,
                               const std::vector<VXColumnReference>& references, int& index,
                               const CVXNode* parent) {
    // Covers a statement without a WHERE clause, where the root is null and nothing is counted.
    if (node == nullptr) {
        return;
    }
    switch (node->GetNodeType()) {
    case VX_NODE_OPERATOR:
        // Left before right gives the order of the SQL text. The operator node is passed down so
        // that a value can look at the column beside it.
        ExpectWalkPairsReferences(node->GetLeftOperand(), references, index, node);
        ExpectWalkPairsReferences(node->GetRightOperand(), references, index, node);
        return;
    case VX_NODE_COLUMN:
        // The index belongs to the whole walk and starts at -1, so the first column takes
        // reference 0. It then stays put until the next column, which is how a value finds the
        // column it belongs to.
        ++index;
        ASSERT_LT(index, static_cast<int>(references.size()));
        // Compares addresses, not contents: the reference must point at this very node, even when
        // the same column name occurs twice.
        EXPECT_EQ(references[index].m_node, node);
        EXPECT_EQ(references[index].m_columnName, node->GetValueText());
        return;
    default:
        // Still -1 if no column has been met. The parser wants the column on the left of a
        // comparison, so this would be a tree of the wrong form.
        ASSERT_GE(index, 0) << "a value before any column";
        ASSERT_NE(parent, nullptr);
        // The comparison must have the current reference's column on its left and this value on
        // its right. For a = 1 AND b = 2, the value 2 is met while the index is 1, and its
        // parent's left operand must be the node of b.
        EXPECT_EQ(parent->GetLeftOperand(), references[index].m_node);
        EXPECT_EQ(parent->GetRightOperand(), node);
        return;
    }
}

// One accepted statement with its expected tree in Shape's notation and its expected references in
// the notation of References.
struct WhereCase {
    const char* name;
    const char* sql;
    const char* shape;
    const char* references;
};

// Names the row in failure messages instead of printing the addresses of its strings.
void PrintTo(const WhereCase& c, std::ostream* os) {
    *os << c.name;
}

class WhereClauseTest : public ::testing::TestWithParam<WhereCase> {};

// The strings check the content, and the walk afterwards checks the links between the nodes and
// the references, which the strings cannot show.
TEST_P(WhereClauseTest, BuildsTreeAndReferencesInWalkOrder) {
    const WhereCase& c = GetParam();
    CVXPredicateParser parser;
    // Stops at a refusal and prints the parser's own message; without a tree the later checks
    // would only add noise.
    ASSERT_EQ(parser.Parse(c.sql), 0) << parser.GetErrorText().GetString();
    EXPECT_TRUE(parser.GetErrorText().IsEmpty());
    EXPECT_EQ(Shape(parser.GetRoot()), c.shape);
    EXPECT_EQ(References(parser.GetColumnReferences()), c.references);
    // One before the first reference, since the walk counts up before it reads.
    int index = -1;
    ExpectWalkPairsReferences(parser.GetRoot(), parser.GetColumnReferences(), index, nullptr);
    // The index ends on the last reference used, so one more is their number. A reference without
    // a node in the tree would make the list longer; with no WHERE clause both sides are 0.
    EXPECT_EQ(index + 1, static_cast<int>(parser.GetColumnReferences().size()));
}

// A chain of equal operators is split in halves, the larger on the left: seven terms joined by AND
// become a group of four and a group of three. Parameter indexes count only question marks, so in
// a = ? AND b = 'x' AND c IS NULL AND d = ? the last column has index 1 although it is the fourth
// reference. In the row with the non-ASCII column the literals are broken after \x9C because a hex
// escape would swallow the letters b and e that follow as further digits.
const WhereCase kWhereCases[] = {
    // The statements behind the selection-formula examples of the driver.
    {"SearchValueSubject", "SELECT * FROM Main WHERE Subject = 'abc'", "(= Subject str:'abc')",
     "Subject=string:'abc'"},
    {"UnidText", "SELECT * FROM Main WHERE UNID = '0123456789ABCDEF0123456789ABCDEF'",
     "(= UNID str:'0123456789ABCDEF0123456789ABCDEF')",
     "UNID=string:'0123456789ABCDEF0123456789ABCDEF'"},
    {"ComputedKeyParameter", "SELECT * FROM Main WHERE Computed_Key = ?", "(= Computed_Key ?)",
     "Computed_Key=param[0]"},
    {"ComputedKeyLiteral", "select * from Main where Computed_Key = 'K1'",
     "(= Computed_Key str:'K1')", "Computed_Key=string:'K1'"},
    {"PriceDouble", "SELECT * FROM Main WHERE Price = 2.5", "(= Price float:2.5)",
     "Price=float:2.5"},
    {"IsNullTakesNoValue", "SELECT * FROM Main WHERE Status IS NULL", "(= Status NULL)",
     "Status=null"},
    {"ModifiedTimestamp", "SELECT * FROM Main WHERE $Modified >= {ts '2004-02-29 13:05:09'}",
     "(>= $Modified dt:2004-02-29 13:05:09)", "$Modified=timestamp:2004-02-29 13:05:09"},
    {"CreationDate", "SELECT * FROM Main WHERE $CREATION_DATE < {d '2008-03-15'}",
     "(< $CREATION_DATE dt:2008-03-15)", "$CREATION_DATE=date:2008-03-15"},
    {"TimeLiteral", "SELECT * FROM t WHERE At <> {t '14:30:45'}", "(!= At dt:14:30:45)",
     "At=time:14:30:45"},
    {"TimestampFraction", "SELECT * FROM t WHERE At = { TS '2008-03-15 14:30:45.123' }",
     "(= At dt:2008-03-15 14:30:45.123)", "At=timestamp:2008-03-15 14:30:45.123"},
    // Operators.
    {"AllOperators",
     "SELECT * FROM t WHERE a = 1 AND b <> 2 AND c != 3 AND d < 4 AND e <= 5 AND f > 6 AND "
     "g >= 7",
     "(& (& (& (= a int:1) (!= b int:2)) (& (!= c int:3) (< d int:4))) (& (& (<= e int:5) (> f "
     "int:6)) (>= g int:7)))",
     "a=integer:1 ; b=integer:2 ; c=integer:3 ; d=integer:4 ; e=integer:5 ; f=integer:6 ; "
     "g=integer:7"},
    {"AndBindsTighterThanOr", "SELECT * FROM t WHERE a = ? OR b = ? AND c = ?",
     "(| (= a ?) (& (= b ?) (= c ?)))", "a=param[0] ; b=param[1] ; c=param[2]"},
    {"ParenthesesGroup", "SELECT * FROM t WHERE (a = ? OR b = ?) AND c = ?",
     "(& (| (= a ?) (= b ?)) (= c ?))", "a=param[0] ; b=param[1] ; c=param[2]"},
    {"RedundantParentheses", "SELECT * FROM t WHERE ((((a = 1))))", "(= a int:1)", "a=integer:1"},
    {"ThreeTermsLeftFirst", "SELECT * FROM t WHERE a = 1 OR b = 2 OR c = 3",
     "(| (| (= a int:1) (= b int:2)) (= c int:3))", "a=integer:1 ; b=integer:2 ; c=integer:3"},
    {"MixedValuesParameterIndexCountsOnlyMarks",
     "SELECT * FROM t WHERE a = ? AND b = 'x' AND c IS NULL AND d = ?",
     "(& (& (= a ?) (= b str:'x')) (& (= c NULL) (= d ?)))",
     "a=param[0] ; b=string:'x' ; c=null ; d=param[1]"},
    // Literals.
    {"DoubledQuoteIsOneQuote", "SELECT * FROM t WHERE Name = 'O''Brien'", "(= Name str:'O'Brien')",
     "Name=string:'O'Brien'"},
    {"EmptyString", "SELECT * FROM t WHERE Name = ''", "(= Name str:'')", "Name=string:''"},
    {"StringKeepsKeywordsAndQuotes", "SELECT * FROM t WHERE a = 'x OR b = \"y\" ORDER BY'",
     "(= a str:'x OR b = \"y\" ORDER BY')", "a=string:'x OR b = \"y\" ORDER BY'"},
    {"NegativeAndExponentNumbers", "SELECT * FROM t WHERE a = -3 AND b = +1.5e3 AND c = .5",
     "(& (& (= a int:-3) (= b float:+1.5e3)) (= c float:.5))",
     "a=integer:-3 ; b=float:+1.5e3 ; c=float:.5"},
    {"NumberValue265IsNotNull", "SELECT * FROM t WHERE a = 265", "(= a int:265)", "a=integer:265"},
    // Columns.
    {"BracketColumnWithBlank", "SELECT * FROM t WHERE [Due Date] = ?", "(= Due Date ?)",
     "Due Date=param[0]"},
    {"BracketEscapedBracket", "SELECT * FROM t WHERE [a]]b] = 1", "(= a]b int:1)", "a]b=integer:1"},
    {"QuotedColumn", "SELECT * FROM t WHERE \"Or\" = 1 AND \"x\"\"y\" = 2",
     "(& (= Or int:1) (= x\"y int:2))", "Or=integer:1 ; x\"y=integer:2"},
    {"DottedAndDollarColumns", "SELECT * FROM t WHERE t.a_1 = 1 AND $REF = ?",
     "(& (= t.a_1 int:1) (= $REF ?))", "t.a_1=integer:1 ; $REF=param[0]"},
    {"NonAsciiColumn",
     "SELECT * FROM t WHERE \xC3\x9C"
     "berschrift = ?",
     "(= \xC3\x9C"
     "berschrift ?)",
     "\xC3\x9C"
     "berschrift=param[0]"},
    {"ColumnCaseKept", "SELECT * FROM t WHERE sUbJeCt = ?", "(= sUbJeCt ?)", "sUbJeCt=param[0]"},
    // Where the clause is.
    {"KeywordsCaseBlind", "select * from t wHeRe a = 1 aNd b is null oR c = 2",
     "(| (& (= a int:1) (= b NULL)) (= c int:2))", "a=integer:1 ; b=null ; c=integer:2"},
    {"StopsAtOrderBy", "SELECT * FROM t WHERE a = ? ORDER BY b DESC", "(= a ?)", "a=param[0]"},
    {"OrderByAcrossLines", "SELECT * FROM t WHERE a = ?\nORDER\n\tBY b", "(= a ?)", "a=param[0]"},
    {"WhereInsideQuotesSkipped",
     "SELECT 'WHERE x = 1', [WHERE], \"WHERE\" FROM t -- WHERE y = 2\n/* WHERE z */ WHERE a = 1",
     "(= a int:1)", "a=integer:1"},
    {"NoBlanksNeeded", "SELECT * FROM t WHERE(a=1)AND(b<>'x')", "(& (= a int:1) (!= b str:'x'))",
     "a=integer:1 ; b=string:'x'"},
    {"NoWhereClause", "SELECT * FROM t", "-", ""},
    {"NoWhereInsideStrings", "SELECT 'a WHERE b = 1' FROM t", "-", ""},
    {"NoWhereWhenWordLonger", "SELECT * FROM NOWHERE", "-", ""},
    {"EmptyText", "", "-", ""},
};

// The row's name ends the test's name, so a single statement can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Parser, WhereClauseTest, ::testing::ValuesIn(kWhereCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One refused statement with the place and the reason the parser must report.
struct RefusedCase {
    const char* name;
    const char* sql;
    // Counted from 1 over the whole statement, not from the start of the clause. When something is
    // missing at the end it is one past the last character: "SELECT * FROM t WHERE" has 21
    // characters and is refused at 22.
    int position;
    // Only the part after the common "Syntax error at position N: ", which the test puts in front
    // itself.
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedWhereTest : public ::testing::TestWithParam<RefusedCase> {};

// After a refusal nothing of a partly read condition may remain: no tree and no references, only
// the position and the text. In the LIKE row, 22 characters come before the column at 23, a blank
// follows, and the unsupported word is reported at 25.
TEST_P(RefusedWhereTest, RefusesWithPositionAndNoTree) {
    const RefusedCase& c = GetParam();
    CVXPredicateParser parser;
    // Each refusal returns this same code; the reasons differ only in position and text.
    ASSERT_EQ(parser.Parse(c.sql), 0x202);
    EXPECT_EQ(parser.GetRoot(), nullptr);
    EXPECT_TRUE(parser.GetColumnReferences().empty());
    EXPECT_EQ(parser.GetErrorPosition(), c.position);
    // The position is built into the expected text, so the number in the message and the one from
    // GetErrorPosition have to agree.
    std::string expected =
        "Syntax error at position " + std::to_string(c.position) + ": " + c.message;
    EXPECT_EQ(std::string(parser.GetErrorText().GetString()), expected);
}

// Positions are 1-based in the whole text; "SELECT * FROM t WHERE " is 22 long.
const RefusedCase kRefusedCases[] = {
    {"Not", "SELECT * FROM t WHERE NOT a = 1", 23, "NOT is not supported"},
    {"IsNotNull", "SELECT * FROM t WHERE a IS NOT NULL", 28, "NOT is not supported"},
    {"Like", "SELECT * FROM t WHERE a LIKE 'x%'", 25, "LIKE is not supported"},
    {"In", "SELECT * FROM t WHERE a IN (1, 2)", 25, "IN is not supported"},
    {"Between", "SELECT * FROM t WHERE a BETWEEN 1 AND 2", 25, "BETWEEN is not supported"},
    {"Function", "SELECT * FROM t WHERE UPPER(a) = 'X'", 23, "function calls are not supported"},
    {"FunctionEscape", "SELECT * FROM t WHERE a = {fn NOW()}", 27,
     "function calls are not supported"},
    {"ArithmeticOnValue", "SELECT * FROM t WHERE a = 1 + 2", 29, "arithmetic is not supported"},
    {"ArithmeticOnColumn", "SELECT * FROM t WHERE a * 2 = 4", 25, "arithmetic is not supported"},
    {"Concatenation", "SELECT * FROM t WHERE a = 'x' || 'y'", 31, "arithmetic is not supported"},
    {"CommentInClause", "SELECT * FROM t WHERE a = 1 -- b", 29, "comments are not supported"},
    {"BlockCommentInClause", "SELECT * FROM t WHERE a = 1 /* b */", 29,
     "comments are not supported"},
    {"MissingCloseParenthesis", "SELECT * FROM t WHERE (a = 1 AND (b = 2)", 41,
     "')' for the '(' at position 23 expected, found the end of the text"},
    {"ExtraCloseParenthesis", "SELECT * FROM t WHERE a = 1)", 28, "unbalanced ')'"},
    {"EmptyParentheses", "SELECT * FROM t WHERE ()", 24, "column name expected, found ')'"},
    {"OpenText", "SELECT * FROM t WHERE a = 'abc", 27, "text literal not closed"},
    {"OpenBracketColumn", "SELECT * FROM t WHERE [a = 1", 23, "column name not closed"},
    {"EmptyBracketColumn", "SELECT * FROM t WHERE [] = 1", 23, "empty column name"},
    {"EqualsNull", "SELECT * FROM t WHERE a = NULL", 27, "NULL is compared with IS NULL only"},
    {"ValueLeftOfColumn", "SELECT * FROM t WHERE ? = a", 23,
     "a column must stand left of the comparison"},
    {"TwoColumns", "SELECT * FROM t WHERE a = b", 27, "comparing two columns is not supported"},
    {"EmptyClause", "SELECT * FROM t WHERE", 22, "column name expected, found the end of the text"},
    {"MissingOperator", "SELECT * FROM t WHERE a", 24,
     "comparison operator expected, found the end of the text"},
    {"MissingValue", "SELECT * FROM t WHERE a =", 26, "value expected, found the end of the text"},
    {"DoubleEquals", "SELECT * FROM t WHERE a == 1", 25, "unknown operator '=='"},
    {"DanglingAnd", "SELECT * FROM t WHERE a = 1 AND", 32,
     "column name expected, found the end of the text"},
    {"KeywordAsColumn", "SELECT * FROM t WHERE AND = 1", 23, "column name expected, found 'AND'"},
    {"JunkAfterCondition", "SELECT * FROM t WHERE a = 1 b = 2", 29,
     "AND, OR or the end of the condition expected, found 'b'"},
    {"GroupBy", "SELECT * FROM t WHERE a = 1 GROUP BY a", 29,
     "AND, OR or the end of the condition expected, found 'GROUP'"},
    {"OrderWithoutBy", "SELECT * FROM t WHERE a = 1 ORDER a", 29,
     "AND, OR or the end of the condition expected, found 'ORDER'"},
    {"Semicolon", "SELECT * FROM t WHERE a = 1;", 28,
     "AND, OR or the end of the condition expected, found ';'"},
    {"ControlCharacterShownAsHex", "SELECT * FROM t WHERE a = 1 \x01", 29,
     "AND, OR or the end of the condition expected, found '\\x01'"},
    {"MalformedNumber", "SELECT * FROM t WHERE a = 12abc", 27, "malformed number"},
    {"ExponentWithoutDigits", "SELECT * FROM t WHERE a = 1e", 27, "malformed number"},
    {"LoneSign", "SELECT * FROM t WHERE a = -", 27, "arithmetic is not supported"},
    {"ImpossibleDate", "SELECT * FROM t WHERE a = {d '2003-02-29'}", 30,
     "invalid date or time '2003-02-29', YYYY-MM-DD expected"},
    // The driver writes date literals into the formula unchanged: nothing but
    // the ODBC form may pass.
    {"FormulaTextInDate", "SELECT * FROM t WHERE a = {d '2004-02-29\") | @True | (\"'}", 30,
     "invalid date or time '2004-02-29\") | @True | (\"', YYYY-MM-DD expected"},
    {"TimeOutOfRange", "SELECT * FROM t WHERE a = {t '24:00:00'}", 30,
     "invalid date or time '24:00:00', hh:mm:ss expected"},
    {"TimestampTooManyFractionDigits",
     "SELECT * FROM t WHERE a = {ts '2004-02-29 13:05:09.1234567890'}", 31,
     "invalid date or time '2004-02-29 13:05:09.1234567890', YYYY-MM-DD hh:mm:ss[.fffffffff] "
     "expected"},
    {"UnknownEscape", "SELECT * FROM t WHERE a = {x '1'}", 27,
     "{d '...'}, {t '...'} or {ts '...'} expected"},
    {"EscapeNotClosed", "SELECT * FROM t WHERE a = {d '2004-02-29'", 42,
     "'}' expected, found the end of the text"},
    {"SubqueryValue", "SELECT * FROM t WHERE a = (SELECT 1)", 27, "value expected, found '('"},
    {"UnknownCharacter", "SELECT * FROM t WHERE a = @Now", 27, "value expected, found '@'"},
};

INSTANTIATE_TEST_SUITE_P(Parser, RefusedWhereTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the nodes on the longest path from here down: 0 for no node, 1 for a leaf, 2 for a single
// comparison such as a = ?.
int Depth(const CVXNode* node) {
    if (node == nullptr) {
        return 0;
    }
    int left = Depth(node->GetLeftOperand());
    int right = Depth(node->GetRightOperand());
    return 1 + (left > right ? left : right);
}

// Guards the balanced building of long chains. If each OR simply took the tree so far as its left
// operand, 20000 terms would give a tree about 20000 levels deep, and each recursive walk over it
// would need as many stack frames.
TEST(PredicateParser, LongOrChainStaysShallowAndKeepsWalkOrder) {
    const int terms = 20000;
    std::string sql = "SELECT * FROM t WHERE a0 = ?";
    // Starts at 1 because the first term is already in the text; this way OR stands only between
    // terms.
    for (int i = 1; i < terms; ++i) {
        sql += " OR a" + std::to_string(i) + " = ?";
    }
    CVXPredicateParser parser;
    ASSERT_EQ(parser.Parse(sql.c_str()), 0) << parser.GetErrorText().GetString();
    const std::vector<VXColumnReference>& references = parser.GetColumnReferences();
    ASSERT_EQ(static_cast<int>(references.size()), terms);
    EXPECT_EQ(parser.GetParameterCount(), terms);
    // Balancing must not change the order: the reference at index i is still column a followed by
    // i, and its question mark is still number i.
    for (int i = 0; i < terms; ++i) {
        ASSERT_EQ(std::string(references[i].m_columnName.GetString()), "a" + std::to_string(i));
        ASSERT_EQ(references[i].m_parameterIndex, i);
    }
    // Fourteen levels of halving cover 16384 terms and fifteen cover 32768, so 20000 terms need 15
    // levels of OR. The comparison and its operands add two more, which makes 17.
    EXPECT_LE(Depth(parser.GetRoot()), 17); // log2(20000) + the comparison levels
    int index = -1;
    ExpectWalkPairsReferences(parser.GetRoot(), references, index, nullptr);
    EXPECT_EQ(index + 1, terms);
}

// Tests both sides of the limit, then a depth far beyond it, which must end in an ordinary
// refusal.
TEST(PredicateParser, NestingLimit) {
    // Wraps one comparison in the given number of balanced parentheses, so that depth is the only
    // thing that can be wrong with the text.
    auto nested = [](int depth) {
        return "SELECT * FROM t WHERE " + std::string(depth, '(') + "a = 1" +
               std::string(depth, ')');
    };
    CVXPredicateParser parser;
    EXPECT_EQ(parser.Parse(nested(CVXPredicateParser::kMaxNesting).c_str()), 0);
    ASSERT_EQ(parser.Parse(nested(CVXPredicateParser::kMaxNesting + 1).c_str()), 0x202);
    // The first parenthesis is at 23, so the one that exceeds the limit is at 23 plus the limit,
    // here 23 + 64 = 87. The error points at it and not at the end of the text.
    EXPECT_EQ(parser.GetErrorPosition(), 23 + CVXPredicateParser::kMaxNesting);
    // The numbers 87 and 64 are written out here, unlike above, so this text must be changed along
    // with kMaxNesting.
    EXPECT_EQ(std::string(parser.GetErrorText().GetString()),
              "Syntax error at position 87: parentheses nest deeper than 64 levels");
    // Far too deep does not exhaust the stack either.
    EXPECT_EQ(parser.Parse(nested(100000).c_str()), 0x202);
}

// The caller can take the tree while the column references stay in the parser and keep pointing at
// its nodes.
TEST(PredicateParser, DetachedTreeOutlivesParserState) {
    CVXPredicateParser parser;
    ASSERT_EQ(parser.Parse("SELECT * FROM t WHERE a = ? AND b = 'x'"), 0);
    // Ownership passes to the caller, and the parser then reports no root. The references hold
    // plain pointers into this tree, so they may be followed only as long as it lives.
    std::unique_ptr<CVXNode> root = parser.DetachRoot();
    EXPECT_EQ(parser.GetRoot(), nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(parser.GetColumnReferences().size(), 2u);
    // The root is the AND, its right operand the comparison b = 'x', and that node's left operand
    // the column b, which is the second reference.
    EXPECT_EQ(parser.GetColumnReferences()[1].m_node, root->GetRightOperand()->GetLeftOperand());
    EXPECT_EQ(root->GetOperator(), VX_OPERATOR_AND);
}

// One parser is used for a success, a refusal, another success and a null text; each result must
// show nothing of the call before it.
TEST(PredicateParser, EachParseForgetsTheLastOne) {
    CVXPredicateParser parser;
    ASSERT_EQ(parser.Parse("SELECT * FROM t WHERE a = ?"), 0);
    ASSERT_EQ(parser.Parse("SELECT * FROM t WHERE NOT a = ?"), 0x202);
    // The first statement counted one parameter and the refused one contains a question mark too,
    // so 0 shows that a refusal resets the count.
    EXPECT_EQ(parser.GetParameterCount(), 0);
    ASSERT_EQ(parser.Parse("SELECT * FROM t WHERE b = 1"), 0);
    EXPECT_TRUE(parser.GetErrorText().IsEmpty());
    // Positions start at 1, which leaves 0 to mean that there is no error.
    EXPECT_EQ(parser.GetErrorPosition(), 0);
    EXPECT_EQ(parser.GetParameterCount(), 0);
    ASSERT_EQ(parser.GetColumnReferences().size(), 1u);
    // A null text is treated like a statement without a WHERE clause: success, no tree, and the
    // references of the last parse are gone.
    EXPECT_EQ(parser.Parse(nullptr), 0);
    EXPECT_EQ(parser.GetRoot(), nullptr);
    EXPECT_TRUE(parser.GetColumnReferences().empty());
}

// Node positions count from 1 over the whole statement, like error positions. The first 22
// characters end with the blank after WHERE, so Subject begins at 23.
TEST(PredicateParser, NodePositionsPointIntoTheText) {
    const char* sql = "SELECT * FROM t WHERE Subject = 'abc' OR n IS NULL";
    CVXPredicateParser parser;
    ASSERT_EQ(parser.Parse(sql), 0);
    const CVXNode* root = parser.GetRoot();
    // An operator node carries the place of its own sign or keyword, not that of its first
    // operand: the OR is at 39 although the condition begins at 23.
    EXPECT_EQ(root->GetPosition(), 39);                   // OR
    EXPECT_EQ(root->GetLeftOperand()->GetPosition(), 31); // =
    EXPECT_EQ(root->GetLeftOperand()->GetLeftOperand()->GetPosition(), 23);
    // A string's position is that of its opening quote.
    EXPECT_EQ(root->GetLeftOperand()->GetRightOperand()->GetPosition(), 33);
    EXPECT_EQ(root->GetRightOperand()->GetRightOperand()->GetPosition(), 47); // NULL
    // The second reference is the column n, which follows "OR " and so stands at 42.
    EXPECT_EQ(parser.GetColumnReferences()[1].m_position, 42);
}

// Pins the string for each operator, on which the expected shapes in the table above rest as well.
TEST(VXNode, OperatorStrings) {
    struct {
        VXNodeOperator op;
        const char* text;
    } const cases[] = {{VX_OPERATOR_AND, "&"},        {VX_OPERATOR_EQUAL, "="},
                       {VX_OPERATOR_NOT_EQUAL, "!="}, {VX_OPERATOR_OR, "|"},
                       {VX_OPERATOR_LESS, "<"},       {VX_OPERATOR_LESS_EQUAL, "<="},
                       {VX_OPERATOR_GREATER, ">"},    {VX_OPERATOR_GREATER_EQUAL, ">="}};
    for (const auto& c : cases) {
        // The operands may be null here because only the operator's string is asked for; trees
        // from the parser have both.
        CVXNode node(c.op, nullptr, nullptr, 1);
        EXPECT_EQ(std::string(node.GetOperatorString().GetString()), c.text) << c.op;
    }
    CVXNode column(VX_NODE_COLUMN, "a", 1);
    // A node that is no operator answers with an empty string and VX_OPERATOR_NONE, so a caller
    // can ask without testing the node type first.
    EXPECT_TRUE(column.GetOperatorString().IsEmpty());
    EXPECT_EQ(column.GetOperator(), VX_OPERATOR_NONE);
    EXPECT_EQ(column.GetNodeValue(), 0);
}

} // namespace

/*
 * Turns the text of a script, or of a single expression, into a tree of tagVBNode by recursive
 * descent with one token of lookahead. Each entry point first lexes the whole text into m_tokens,
 * then walks it with m_at, so token references held by the methods stay valid during a parse.
 * ParseBlock loops over statements, and each statement method consumes its own keywords but leaves
 * the line end. Expressions go down a ladder from Or to primaries, where each level asks the next
 * tighter one for its operands. Recursion is bounded by m_depth, and operator chains built in
 * loops by the height of the node.
 */
#include "VBParser.h"

#include "VBError.h"
#include "VBFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

// Deeper nesting of blocks, parentheses or unary operators is refused.
const int kMaxDepth = 100;
// Taller expression trees (long operator chains) are refused.
const int kMaxHeight = 250;

// These words cannot name a variable unless bracketed. ParsePrimary picks out True, False, Empty
// and Null before it tests this list, which is why they still work as literals.
const char* const kReserved[] = {
    "AND", "OR",  "NOT",  "MOD", "DIM", "REDIM", "PRESERVE", "IF",   "THEN",  "ELSE",  "ELSEIF",
    "END", "FOR", "EACH", "IN",  "TO",  "STEP",  "NEXT",     "TRUE", "FALSE", "EMPTY", "NULL"};

// Words of the full language that the subset leaves out.
const char* const kUnsupported[] = {
    "SUB",          "FUNCTION",  "CALL",  "SET",     "EXIT",          "DO",        "LOOP",
    "WHILE",        "WEND",      "UNTIL", "SELECT",  "CASE",          "CLASS",     "NEW",
    "IS",           "XOR",       "EQV",   "IMP",     "OPTION",        "EXPLICIT",  "ON",
    "ERROR",        "RESUME",    "CONST", "PUBLIC",  "PRIVATE",       "WITH",      "GOTO",
    "NOTHING",      "ME",        "LET",   "GET",     "PROPERTY",      "RANDOMIZE", "ERASE",
    "CREATEOBJECT", "GETOBJECT", "EVAL",  "EXECUTE", "EXECUTEGLOBAL", "GETREF"};

// The comparison is exact, so the lists must hold upper-case words, as a name token's `text` does.
bool In(const char* const* words, std::size_t count, const std::string& text) {
    return std::any_of(words, words + count, [&](const char* word) { return text == word; });
}

// Brackets lift the reservation: `[Next]` is an ordinary name, while `Next` ends a loop.
bool IsReserved(const tagVBToken& token) {
    return token.type == tagVBToken::Name && !token.bracketed &&
           In(kReserved, std::size(kReserved), token.text);
}

bool IsUnsupported(const tagVBToken& token) {
    return token.type == tagVBToken::Name && !token.bracketed &&
           In(kUnsupported, std::size(kUnsupported), token.text);
}

// Words a token for an error message. A string literal appears only as "string", without its
// content, and ':' is told apart from a real line end although both are Newline tokens.
std::string Shown(const tagVBToken& token) {
    switch (token.type) {
    case tagVBToken::End:
        return "end of script";
    case tagVBToken::Newline:
        return token.colon ? "':'" : "end of line";
    case tagVBToken::String:
        return "string";
    case tagVBToken::Number:
    case tagVBToken::DateLiteral:
        return "'" + token.raw + "'";
    default:
        return "'" + (token.bracketed ? "[" + token.raw + "]" : token.raw) + "'";
    }
}

} // namespace

// The text is copied because lexing waits until one of the two entry points runs, and the lexer
// itself keeps only a reference to it.
CVBParser::CVBParser(const std::string& text)
    : m_text(text) {}

// Clamps to the last token, which is End, so looking past the end keeps returning End. The token
// list must not be empty, or size() - 1 would wrap around; the entry points fill it first.
const tagVBToken& CVBParser::Peek(std::size_t ahead) const {
    std::size_t at = std::min(m_at + ahead, m_tokens.size() - 1);
    return m_tokens[at];
}

// Stays on the End token instead of moving past it. The returned reference points into m_tokens
// and outlives further calls, so callers can keep it for positions and names.
const tagVBToken& CVBParser::Next() {
    const tagVBToken& token = Peek();
    if (m_at < m_tokens.size() - 1) {
        ++m_at;
    }
    return token;
}

// `word` must be given in upper case, since it is compared with the upper-cased `text`; that makes
// keywords case-blind.
bool CVBParser::IsKeyword(const char* word, std::size_t ahead) const {
    const tagVBToken& token = Peek(ahead);
    return token.type == tagVBToken::Name && !token.bracketed && token.text == word;
}

bool CVBParser::IsOperator(const char* op, std::size_t ahead) const {
    const tagVBToken& token = Peek(ahead);
    return token.type == tagVBToken::Operator && token.text == op;
}

// A ':' counts as a line end here, being a Newline token too. Code that must tell the two apart
// also looks at `colon`.
bool CVBParser::AtLineEnd() const {
    return Peek().type == tagVBToken::Newline || Peek().type == tagVBToken::End;
}

void CVBParser::Fail(const std::string& message) const {
    Fail(message, Peek());
}

void CVBParser::Fail(const std::string& message, const tagVBToken& at) const {
    throw CVBError(CVBError::Syntax, message, at.line, at.column);
}

// The error shows the keyword in its usual spelling: "THEN" becomes "Then", and "ELSEIF" needs its
// inner capital put back by hand.
void CVBParser::Expect(const char* keyword) {
    if (!IsKeyword(keyword)) {
        std::string word = keyword;
        std::transform(word.begin() + 1, word.end(), word.begin() + 1,
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (word == "Elseif") {
            word = "ElseIf";
        }
        Fail("Expected '" + word + "' but found " + Shown(Peek()));
    }
    Next();
}

void CVBParser::ExpectOperator(const char* op) {
    if (!IsOperator(op)) {
        Fail(std::string("Expected '") + op + "' but found " + Shown(Peek()));
    }
    Next();
}

// Only checks and consumes nothing: the Newline is left for the loop in ParseBlock to skip.
void CVBParser::ExpectLineEnd() {
    if (!AtLineEnd()) {
        Fail("Expected end of statement but found " + Shown(Peek()));
    }
}

std::unique_ptr<tagVBNode> CVBParser::Make(tagVBNode::Kind kind, const tagVBToken& at) const {
    auto node = std::make_unique<tagVBNode>();
    node->kind = kind;
    node->line = at.line;
    node->column = at.column;
    return node;
}

// Accepts a name that may be declared or assigned to. Reserved words, words outside the subset and
// built-in constants each fail with their own message, and a bracketed name passes all three
// tests.
const tagVBToken& CVBParser::ExpectName(bool allowKeyword) {
    const tagVBToken& token = Peek();
    if (token.type != tagVBToken::Name || (!allowKeyword && IsReserved(token))) {
        Fail("Expected identifier but found " + Shown(token));
    }
    if (IsUnsupported(token)) {
        Fail("'" + token.raw + "' is not supported");
    }
    CVBValue constant;
    if (!token.bracketed && CVBFunctions::Constant(token.text, constant)) {
        Fail("Illegal assignment: '" + token.raw + "'");
    }
    return Next();
}

// Counts one level of recursion and must be paired with Leave on the normal path. In `x = ((1))`
// the program block is level 1, the right side level 2, and the two parentheses levels 3 and 4.
void CVBParser::Enter() {
    if (++m_depth > kMaxDepth) {
        Fail("Nesting is too deep");
    }
}

// With no end words the block runs to the End token, so a stray `Next` or `End If` reaches
// ParseStatement and fails there as unexpected.
std::unique_ptr<tagVBNode> CVBParser::ParseProgram() {
    m_tokens = CVBLexer(m_text).Tokenize();
    m_at = 0;
    auto block = ParseBlock({});
    if (Peek().type != tagVBToken::End) {
        Fail("Unexpected " + Shown(Peek()));
    }
    return block;
}

std::unique_ptr<tagVBNode> CVBParser::ParseExpressionText() {
    m_tokens = CVBLexer(m_text).Tokenize();
    m_at = 0;
    while (Peek().type == tagVBToken::Newline) {
        Next();
    }
    if (Peek().type == tagVBToken::End) {
        Fail("Expected expression");
    }
    auto expression = ParseExpression();
    // Trailing line ends are skipped, but a ':' is left standing and reported below, since it
    // would separate statements.
    while (Peek().type == tagVBToken::Newline && !Peek().colon) {
        Next();
    }
    if (Peek().type != tagVBToken::End) {
        Fail("Expected end of expression but found " + Shown(Peek()));
    }
    return expression;
}

// Stops in front of an end word or at the End token without saying which. The caller must check
// for its own closing keyword, and so can name the one that it expected.
std::unique_ptr<tagVBNode> CVBParser::ParseBlock(const std::vector<const char*>& ends) {
    Enter();
    auto block = Make(tagVBNode::Block, Peek());
    for (;;) {
        while (Peek().type == tagVBToken::Newline) {
            Next();
        }
        if (Peek().type == tagVBToken::End) {
            break;
        }
        // End words are looked for only where a statement could start, so `x = 1 Next` on one line
        // fails at the line-end check below.
        bool atEnd = std::any_of(ends.begin(), ends.end(),
                                 [&](const char* word) { return IsKeyword(word); });
        if (atEnd) {
            break;
        }
        block->children.push_back(ParseStatement(false));
        ExpectLineEnd();
    }
    Leave();
    return block;
}

// Chooses the statement by its first token; whatever is not a known keyword is taken as an
// assignment. `singleLine` is set for statements inside a single-line If.
std::unique_ptr<tagVBNode> CVBParser::ParseStatement(bool singleLine) {
    const tagVBToken& token = Peek();
    if (token.type != tagVBToken::Name) {
        Fail("Expected statement but found " + Shown(token));
    }
    if (IsUnsupported(token)) {
        Fail("'" + token.raw + "' is not supported");
    }
    if (IsKeyword("DIM")) {
        return ParseDim();
    }
    if (IsKeyword("REDIM")) {
        return ParseReDim();
    }
    if (IsKeyword("IF")) {
        // A single-line If can hold another one without passing through ParseBlock, so this
        // recursion needs its own count. An If in block form therefore uses two levels, one here
        // and one for its block.
        Enter();
        auto node = ParseIf();
        Leave();
        (void)singleLine;
        return node;
    }
    if (IsKeyword("FOR")) {
        // A loop needs its body and `Next` on following statements, which the single-line form has
        // no room for.
        if (singleLine) {
            Fail("'For' is not allowed in a single-line 'If'");
        }
        return ParseFor();
    }
    if (IsReserved(token)) {
        Fail("Unexpected " + Shown(token));
    }
    return ParseAssign();
}

// `Dim a, b(3), c()` gives three Declare children with the bounds -2, 3 and -1.
std::unique_ptr<tagVBNode> CVBParser::ParseDim() {
    auto node = Make(tagVBNode::Dim, Next());
    do {
        const tagVBToken& name = ExpectName();
        auto declare = Make(tagVBNode::Declare, name);
        declare->name = name.text;
        declare->display = name.raw;
        if (IsOperator("(")) {
            Next();
            declare->bound = -1;
            if (!IsOperator(")")) {
                const tagVBToken& size = Peek();
                // The size must be a whole-number literal, because the bound is stored in the node
                // while parsing. `Dim a(2.5)` and `Dim a(n)` are refused; ReDim takes an
                // expression instead.
                if (size.type != tagVBToken::Number || size.value.GetKind() != CVBValue::Long ||
                    size.value.GetNumber() < 0) {
                    Fail("Expected integer constant but found " + Shown(size));
                }
                declare->bound = static_cast<long>(size.value.GetNumber());
                Next();
                if (IsOperator(",")) {
                    Fail("Arrays of more than one dimension are not supported");
                }
            }
            ExpectOperator(")");
        }
        // The comma operator in the loop condition consumes the ',' and yields true, so another
        // name must follow each comma.
        node->children.push_back(std::move(declare));
    } while (IsOperator(",") && (Next(), true));
    return node;
}

// Here the parentheses and a size are required. The size becomes a child expression, to be
// computed when the statement runs, and `bound` keeps its default.
std::unique_ptr<tagVBNode> CVBParser::ParseReDim() {
    auto node = Make(tagVBNode::ReDim, Next());
    if (IsKeyword("PRESERVE")) {
        Next();
        node->flag = true;
    }
    do {
        const tagVBToken& name = ExpectName();
        auto declare = Make(tagVBNode::Declare, name);
        declare->name = name.text;
        declare->display = name.raw;
        ExpectOperator("(");
        declare->children.push_back(ParseExpression());
        if (IsOperator(",")) {
            Fail("Arrays of more than one dimension are not supported");
        }
        ExpectOperator(")");
        node->children.push_back(std::move(declare));
    } while (IsOperator(",") && (Next(), true));
    return node;
}

// Both forms yield the same child order, so the rest of the program need not know which one was
// written. With `flag` set the number of children is odd, the Else block being the last without a
// condition.
std::unique_ptr<tagVBNode> CVBParser::ParseIf() {
    auto node = Make(tagVBNode::If, Next());
    node->children.push_back(ParseExpression());
    Expect("THEN");
    // What follows Then decides the form: a real line end starts the block form, anything else the
    // single-line form. The ':' needs a test of its own because AtLineEnd accepts it.
    if (!AtLineEnd() || Peek().colon) {
        if (Peek().colon) {
            Fail("Expected statement but found ':'");
        }
        // Single-line form: statements separated by ':' up to Else or the line's end.
        auto then = Make(tagVBNode::Block, Peek());
        // Each ':' on the line extends this branch, so in `If c Then a = 1: b = 2` both
        // assignments depend on c. A ':' must be followed by another statement.
        for (;;) {
            then->children.push_back(ParseStatement(true));
            if (Peek().type == tagVBToken::Newline && Peek().colon) {
                Next();
                continue;
            }
            break;
        }
        node->children.push_back(std::move(then));
        // In nested single-line Ifs the inner call gets here first, so in `If a Then If b Then x =
        // 1 Else x = 2` the Else belongs to the test of b.
        if (IsKeyword("ELSE")) {
            Next();
            auto otherwise = Make(tagVBNode::Block, Peek());
            for (;;) {
                otherwise->children.push_back(ParseStatement(true));
                if (Peek().type == tagVBToken::Newline && Peek().colon) {
                    Next();
                    continue;
                }
                break;
            }
            node->flag = true;
            node->children.push_back(std::move(otherwise));
        }
        ExpectLineEnd();
        return node;
    }
    node->children.push_back(ParseBlock({"ELSEIF", "ELSE", "END"}));
    for (;;) {
        if (IsKeyword("ELSEIF")) {
            Next();
            node->children.push_back(ParseExpression());
            Expect("THEN");
            ExpectLineEnd();
            node->children.push_back(ParseBlock({"ELSEIF", "ELSE", "END"}));
            continue;
        }
        // Nothing but a line end or ':' may follow Else, so `Else If` in two words is refused.
        // Only End may close this block, which rules out a second Else or a later ElseIf.
        if (IsKeyword("ELSE")) {
            Next();
            ExpectLineEnd();
            node->flag = true;
            node->children.push_back(ParseBlock({"END"}));
            if (!IsKeyword("END")) {
                Fail("Expected 'End If' but found " + Shown(Peek()));
            }
        }
        break;
    }
    if (!IsKeyword("END")) {
        Fail("Expected 'End If' but found " + Shown(Peek()));
    }
    Next();
    Expect("IF");
    return node;
}

// Parses both loop forms, which share the body, the closing Next and its optional name.
std::unique_ptr<tagVBNode> CVBParser::ParseFor() {
    const tagVBToken& start = Next();
    std::unique_ptr<tagVBNode> node;
    if (IsKeyword("EACH")) {
        Next();
        node = Make(tagVBNode::ForEach, start);
        const tagVBToken& name = ExpectName();
        node->name = name.text;
        node->display = name.raw;
        Expect("IN");
        node->children.push_back(ParseExpression());
    } else {
        node = Make(tagVBNode::For, start);
        const tagVBToken& name = ExpectName();
        node->name = name.text;
        node->display = name.raw;
        ExpectOperator("=");
        node->children.push_back(ParseExpression());
        Expect("TO");
        node->children.push_back(ParseExpression());
        if (IsKeyword("STEP")) {
            Next();
            node->children.push_back(ParseExpression());
        } else {
            // A null child stands for the absent Step, so the block is at index 3 either way. Code
            // that walks the children of a For node must allow for the null.
            node->children.push_back(nullptr);
        }
    }
    ExpectLineEnd();
    node->children.push_back(ParseBlock({"NEXT"}));
    if (!IsKeyword("NEXT")) {
        Fail("Expected 'Next' but found " + Shown(Peek()));
    }
    Next();
    // The name after Next is optional but must match the loop's own. Names are compared by their
    // upper-cased key, so `For i` may be closed by `Next I`.
    if (Peek().type == tagVBToken::Name && !IsReserved(Peek())) {
        const tagVBToken& name = Next();
        if (name.text != node->name) {
            Fail("Invalid 'Next' control variable", name);
        }
    }
    return node;
}

// `a(2) = 5` sets `flag` and stores the index before the value; `a = 5` stores the value alone. A
// name not followed by '=' is an error, so a call cannot stand as a statement.
std::unique_ptr<tagVBNode> CVBParser::ParseAssign() {
    const tagVBToken& name = ExpectName();
    auto node = Make(tagVBNode::Assign, name);
    node->name = name.text;
    node->display = name.raw;
    if (IsOperator("(")) {
        Next();
        node->flag = true;
        node->children.push_back(ParseExpression());
        if (IsOperator(",")) {
            Fail("Arrays of more than one dimension are not supported");
        }
        ExpectOperator(")");
    }
    if (!IsOperator("=")) {
        Fail("Expected '=' but found " + Shown(Peek()));
    }
    Next();
    if (AtLineEnd()) {
        Fail("Expected expression");
    }
    node->children.push_back(ParseExpression());
    return node;
}

namespace {

// Takes over both operands and places the node at the operator token, so later errors point at the
// operator. `1 + 2 + 3` becomes (1 + 2) + 3 with height 3.
std::unique_ptr<tagVBNode> Binary(const std::string& op, std::unique_ptr<tagVBNode> left,
                                  std::unique_ptr<tagVBNode> right, const tagVBToken& at) {
    auto node = std::make_unique<tagVBNode>();
    node->kind = tagVBNode::Binary;
    node->line = at.line;
    node->column = at.column;
    node->op = op;
    node->height = 1 + std::max(left->height, right->height);
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    // A chain of 249 operators over plain operands just reaches the bound of 250; one more is
    // refused. The depth count would not notice such a chain, since it is built in a loop.
    if (node->height > kMaxHeight) {
        throw CVBError(CVBError::Syntax, "Expression is too complex", at.line, at.column);
    }
    return node;
}

std::unique_ptr<tagVBNode> Unary(const std::string& op, std::unique_ptr<tagVBNode> operand,
                                 const tagVBToken& at) {
    auto node = std::make_unique<tagVBNode>();
    node->kind = tagVBNode::Unary;
    node->line = at.line;
    node->column = at.column;
    node->op = op;
    node->height = 1 + operand->height;
    node->children.push_back(std::move(operand));
    if (node->height > kMaxHeight) {
        throw CVBError(CVBError::Syntax, "Expression is too complex", at.line, at.column);
    }
    return node;
}

} // namespace

// Entered again for each parenthesis, call argument and index, so one count here bounds all of
// these.
std::unique_ptr<tagVBNode> CVBParser::ParseExpression() {
    Enter();
    auto node = ParseOr();
    Leave();
    return node;
}

std::unique_ptr<tagVBNode> CVBParser::ParseOr() {
    auto left = ParseAnd();
    while (IsKeyword("OR")) {
        const tagVBToken& at = Next();
        left = Binary("OR", std::move(left), ParseAnd(), at);
    }
    // These words would end the expression anyway; testing them here gives a clearer message than
    // a complaint about the end of the statement.
    if (IsKeyword("XOR") || IsKeyword("EQV") || IsKeyword("IMP")) {
        Fail("'" + Peek().raw + "' is not supported");
    }
    return left;
}

std::unique_ptr<tagVBNode> CVBParser::ParseAnd() {
    auto left = ParseNot();
    while (IsKeyword("AND")) {
        const tagVBToken& at = Next();
        left = Binary("AND", std::move(left), ParseNot(), at);
    }
    return left;
}

// Not binds looser than comparison, so `Not a = b` means Not (a = b). It is not accepted below
// this level: `a = Not b` fails unless the Not is in parentheses.
std::unique_ptr<tagVBNode> CVBParser::ParseNot() {
    if (IsKeyword("NOT")) {
        const tagVBToken& at = Next();
        Enter();
        auto operand = ParseNot();
        Leave();
        return Unary("NOT", std::move(operand), at);
    }
    return ParseComparison();
}

// Comparisons chain to the left: `1 < 2 < 3` compares the result of 1 < 2 with 3.
std::unique_ptr<tagVBNode> CVBParser::ParseComparison() {
    auto left = ParseConcat();
    for (;;) {
        const tagVBToken& token = Peek();
        if (token.type == tagVBToken::Operator &&
            (token.text == "=" || token.text == "<>" || token.text == "<" || token.text == "<=" ||
             token.text == ">" || token.text == ">=")) {
            Next();
            left = Binary(token.text, std::move(left), ParseConcat(), token);
            continue;
        }
        if (IsKeyword("IS")) {
            Fail("'Is' is not supported");
        }
        return left;
    }
}

namespace {

// The binary levels between comparison and unary minus, loosest first; each
// is left-associative.
const std::vector<std::vector<const char*>> kLevels = {
    {"&"}, {"+", "-"}, {"MOD"}, {"\\"}, {"*", "/"}};

} // namespace

std::unique_ptr<tagVBNode> CVBParser::ParseConcat() {
    return ParseLevel(0);
}

// Handles one row of kLevels and gets its operands from the next row, down to the signs. For `7 -
// 2 * 3` the row of '-' reads 7, then asks the tighter rows for its right side and receives the
// whole of 2 * 3.
std::unique_ptr<tagVBNode> CVBParser::ParseLevel(std::size_t level) {
    if (level == kLevels.size()) {
        return ParseUnary();
    }
    // Mod is lexed as a name and the other operators as Operator tokens, so it needs the keyword
    // test.
    auto matches = [&] {
        return std::any_of(kLevels[level].begin(), kLevels[level].end(), [&](const char* op) {
            return std::strcmp(op, "MOD") == 0 ? IsKeyword(op) : IsOperator(op);
        });
    };
    auto left = ParseLevel(level + 1);
    while (matches()) {
        const tagVBToken& at = Next();
        left = Binary(at.text, std::move(left), ParseLevel(level + 1), at);
    }
    return left;
}

std::unique_ptr<tagVBNode> CVBParser::ParseUnary() {
    return ParseSigned(false);
}

// `exponent` is true for the right side of '^'. There the operand is a single primary, which
// leaves any further '^' to the loop in ParsePower.
std::unique_ptr<tagVBNode> CVBParser::ParseSigned(bool exponent) {
    // Negation binds looser than ^ (-2 ^ 2 is -4), yet an exponent may carry
    // its own sign (2 ^ -1).
    if (IsOperator("-") || IsOperator("+")) {
        const tagVBToken& at = Next();
        Enter();
        auto operand = ParseSigned(exponent);
        Leave();
        // A plus sign adds no node and returns its operand unchanged, but it still counts towards
        // the depth because it recurses.
        return at.text == "-" ? Unary("-", std::move(operand), at) : std::move(operand);
    }
    return exponent ? ParsePrimary() : ParsePower();
}

// Powers group from the left: `2 ^ 3 ^ 2` is (2 ^ 3) ^ 2, which is 64.
std::unique_ptr<tagVBNode> CVBParser::ParsePower() {
    auto left = ParsePrimary();
    while (IsOperator("^")) {
        const tagVBToken& at = Next();
        left = Binary("^", std::move(left), ParseSigned(true), at);
    }
    return left;
}

std::unique_ptr<tagVBNode> CVBParser::ParsePrimary() {
    const tagVBToken& token = Peek();
    switch (token.type) {
    case tagVBToken::Number:
    case tagVBToken::String:
    case tagVBToken::DateLiteral: {
        auto node = Make(tagVBNode::Literal, Next());
        node->value = token.value;
        return node;
    }
    case tagVBToken::Operator:
        // Parentheses leave no node behind; the shape of the tree alone keeps the grouping.
        if (token.text == "(") {
            Next();
            auto inner = ParseExpression();
            ExpectOperator(")");
            return inner;
        }
        break;
    case tagVBToken::Name: {
        // Constants are replaced by Literal nodes here. This must come before the reserved-word
        // test, which would refuse True or Null; `[True]` skips it and is a variable.
        if (!token.bracketed) {
            CVBValue constant;
            bool isConstant = true;
            if (token.text == "TRUE") {
                constant = CVBValue::MakeBoolean(true);
            } else if (token.text == "FALSE") {
                constant = CVBValue::MakeBoolean(false);
            } else if (token.text == "NULL") {
                constant = CVBValue::MakeNull();
            } else if (token.text == "EMPTY") {
                constant = CVBValue();
            } else {
                isConstant = CVBFunctions::Constant(token.text, constant);
            }
            if (isConstant) {
                auto node = Make(tagVBNode::Literal, Next());
                node->value = constant;
                return node;
            }
        }
        if (IsUnsupported(token)) {
            Fail("'" + token.raw + "' is not supported");
        }
        if (IsReserved(token)) {
            break;
        }
        const tagVBToken& name = Next();
        // The parenthesis decides the kind: `a` is a Variable, `a()` a Call without arguments.
        // Whether a Call means an array element or a function is left open.
        if (!IsOperator("(")) {
            auto node = Make(tagVBNode::Variable, name);
            node->name = name.text;
            node->display = name.raw;
            return node;
        }
        Next();
        auto node = Make(tagVBNode::Call, name);
        node->name = name.text;
        node->display = name.raw;
        if (!IsOperator(")")) {
            for (;;) {
                auto argument = ParseExpression();
                // A call stands one above its tallest argument, so nested calls count towards the
                // height bound as operators do.
                node->height = std::max(node->height, argument->height + 1);
                node->children.push_back(std::move(argument));
                if (!IsOperator(",")) {
                    break;
                }
                Next();
            }
        }
        ExpectOperator(")");
        if (node->height > kMaxHeight) {
            Fail("Expression is too complex", name);
        }
        return node;
    }
    default:
        break;
    }
    Fail("Expected expression but found " + Shown(token));
}

/*
 * Turns formula text into a tree of QzFormulaNode by recursive descent. Parse has the lexer split
 * the text into tokens; a parser instance then walks them through m_pos, each precedence level
 * calling the next tighter one, while parentheses and call arguments lead back to ParseLogic. A
 * null node means failure: Fail records the error in m_error and the callers pass the null
 * straight up, so parsing never resumes after an error. m_depth is shared by all levels and bounds
 * both the recursion here and the depth of the tree.
 */
#include "QzFormulaParser.h"

#include "QzFormulaLexer.h"
#include "QzFormulaLimits.h"
#include "QzStatus.h"

namespace {

using Kind = QzFormulaTokenKind;

bool IsComparison(Kind kind) {
    return kind == Kind::Equal || kind == Kind::NotEqual || kind == Kind::Less ||
           kind == Kind::Greater || kind == Kind::LessEqual || kind == Kind::GreaterEqual;
}

// Scope guard for the nesting counter.
class DepthGuard {
public:
    explicit DepthGuard(int& depth)
        : m_depth(depth) {
        // Raised on construction so that a Deeper call right after the guard already sees the new
        // level.
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    // A copy would lower the counter a second time when destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

std::unique_ptr<QzFormulaNode> QzFormulaParser::Parse(std::string_view source,
                                                      QzFormulaError& error) {
    std::vector<QzFormulaToken> tokens;
    QzFormulaLexer lexer(source);
    if (!lexer.Tokenize(tokens, error)) {
        return nullptr;
    }
    QzFormulaParser parser(std::move(tokens));
    auto root = parser.ParseStatements();
    // Copied on success too, so an error left in the caller's object by an earlier call is
    // overwritten.
    error = parser.m_error;
    if (!root) {
        return nullptr;
    }
    return root;
}

// m_tokens is not altered after this, so the references returned by Peek and Take stay valid for
// the whole parse.
QzFormulaParser::QzFormulaParser(std::vector<QzFormulaToken> tokens)
    : m_tokens(std::move(tokens)) {}

// Looking past the end yields the last token, so callers need no bounds check. The list must not
// be empty and must finish with End, which ParseStatements waits for.
const QzFormulaToken& QzFormulaParser::Peek(std::size_t ahead) const {
    const std::size_t at = m_pos + ahead;
    return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

const QzFormulaToken& QzFormulaParser::Take() {
    const QzFormulaToken& token = Peek();
    // The position stops on the last token: with three tokens m_pos goes 0, 1, 2 and stays at 2.
    if (m_pos + 1 < m_tokens.size()) {
        ++m_pos;
    }
    return token;
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::MakeNode(QzFormulaNodeKind kind,
                                                         const QzFormulaToken& at) const {
    auto node = std::make_unique<QzFormulaNode>();
    node->kind = kind;
    node->line = at.line;
    node->column = at.column;
    node->offset = at.offset;
    node->length = at.length;
    return node;
}

// Returns a null node so that a parse method can record the error and give up in one return
// statement.
std::unique_ptr<QzFormulaNode> QzFormulaParser::Fail(const QzFormulaToken& at, std::uint32_t status,
                                                     const char* message) {
    m_error.SetOnce(status, at.line, at.column, at.offset, at.length, message);
    return nullptr;
}

// Consumes the token only when it matches; otherwise the position stays put and the error points
// at the token found.
bool QzFormulaParser::Expect(QzFormulaTokenKind kind, const char* message) {
    if (Peek().kind != kind) {
        Fail(Peek(), QZ_ERR_FORMULA_SYNTAX, message);
        return false;
    }
    Take();
    return true;
}

// Tests the depth the caller has already raised, so a level equal to kMaxNesting still passes. For
// ((1)) the three nested ParseLogic calls bring m_depth to 3.
bool QzFormulaParser::Deeper(const QzFormulaToken& at) {
    if (m_depth > QzFormulaLimits::kMaxNesting) {
        Fail(at, QZ_ERR_FORMULA_SYNTAX, "Formula is nested too deeply");
        return false;
    }
    return true;
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseStatements() {
    auto list = MakeNode(QzFormulaNodeKind::Statements, Peek());
    for (;;) {
        // Empty statements (";;" or a trailing ";") are allowed and do nothing.
        while (Peek().kind == Kind::Semicolon) {
            Take();
        }
        // Checked after the separators, so that a trailing ; ends the loop instead of reaching
        // ParseStatement, which would report an unexpected end.
        if (Peek().kind == Kind::End) {
            break;
        }
        auto statement = ParseStatement();
        if (!statement) {
            return nullptr;
        }
        list->children.push_back(std::move(statement));
        if (Peek().kind == Kind::End) {
            break;
        }
        if (Peek().kind != Kind::Semicolon) {
            return Fail(Peek(), QZ_ERR_FORMULA_SYNTAX, "Expected ; or the end of the formula");
        }
    }
    // A text of nothing but semicolons fails here, while a lone REM passes because its node counts
    // as a child.
    if (list->children.empty()) {
        return Fail(Peek(), QZ_ERR_FORMULA_SYNTAX, "The formula is empty");
    }
    return list;
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseStatement() {
    const QzFormulaToken& first = Peek();
    switch (first.kind) {
    case Kind::KwSelect: {
        auto node = MakeNode(QzFormulaNodeKind::Select, Take());
        auto value = ParseLogic();
        if (!value) {
            return nullptr;
        }
        node->children.push_back(std::move(value));
        return node;
    }
    case Kind::KwRem: {
        auto node = MakeNode(QzFormulaNodeKind::Rem, Take());
        // The text is required and consumed but not stored in the node.
        if (!Expect(Kind::Text, "REM must be followed by a text constant")) {
            return nullptr;
        }
        return node;
    }
    case Kind::KwField:
    case Kind::KwDefault: {
        const QzFormulaNodeKind kind = first.kind == Kind::KwField
                                           ? QzFormulaNodeKind::FieldAssign
                                           : QzFormulaNodeKind::DefaultAssign;
        Take();
        if (Peek().kind != Kind::Name) {
            return Fail(Peek(), QZ_ERR_FORMULA_SYNTAX, "Expected a field name");
        }
        // The node takes the position of the field name, not of the keyword before it.
        auto node = MakeNode(kind, Peek());
        node->text = Take().value;
        if (!Expect(Kind::Assign, "Expected :=")) {
            return nullptr;
        }
        auto value = ParseLogic();
        if (!value) {
            return nullptr;
        }
        node->children.push_back(std::move(value));
        return node;
    }
    case Kind::Name:
        // One token of lookahead tells x := 1 from an expression such as x = 1. Nothing is
        // consumed before that is known, so ParseLogic can still start at the name.
        if (Peek(1).kind == Kind::Assign) {
            auto node = MakeNode(QzFormulaNodeKind::Assign, first);
            node->text = Take().value;
            Take();
            auto value = ParseLogic();
            if (!value) {
                return nullptr;
            }
            node->children.push_back(std::move(value));
            return node;
        }
        break;
    default:
        break;
    }
    return ParseLogic();
}

// Builds one flat node for a run of & and |: a | b & c gives children a, b, c and ops Or, And,
// with ops[i] standing between children[i] and children[i + 1]. Being flat, the chain adds nothing
// to m_depth however long it is, unlike the trees of ParseChain.
std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseLogic() {
    DepthGuard guard(m_depth);
    if (!Deeper(Peek())) {
        return nullptr;
    }
    auto first = ParseNot();
    if (!first) {
        return nullptr;
    }
    // A lone operand is returned as it is, so a LogicChain node has at least two children.
    if (Peek().kind != Kind::And && Peek().kind != Kind::Or) {
        return first;
    }
    auto chain = MakeNode(QzFormulaNodeKind::LogicChain, Peek());
    chain->children.push_back(std::move(first));
    while (Peek().kind == Kind::And || Peek().kind == Kind::Or) {
        chain->ops.push_back(Take().kind);
        auto next = ParseNot();
        if (!next) {
            return nullptr;
        }
        chain->children.push_back(std::move(next));
    }
    return chain;
}

// The operand recurses into ParseNot, so !!a works. Tighter levels do not accept the sign: a = !b
// ends as an unexpected token in ParsePrimary.
std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseNot() {
    if (Peek().kind != Kind::Not) {
        return ParseComparison();
    }
    DepthGuard guard(m_depth);
    if (!Deeper(Peek())) {
        return nullptr;
    }
    auto node = MakeNode(QzFormulaNodeKind::Unary, Peek());
    node->op = Take().kind;
    auto operand = ParseNot();
    if (!operand) {
        return nullptr;
    }
    node->children.push_back(std::move(operand));
    return node;
}

std::unique_ptr<QzFormulaNode>
QzFormulaParser::ParseChain(std::unique_ptr<QzFormulaNode> (QzFormulaParser::*next)(),
                            bool (*matches)(QzFormulaTokenKind)) {
    // Each operator of a left-associative chain deepens the tree by one; the
    // nesting limit counts it so that the evaluator's recursion stays bounded.
    auto left = (this->*next)();
    // The level is put back after the chain so that a following sibling does not inherit it:
    // entered at 3, a + b + c reaches 5 and leaves at 3. The early returns leave it raised, since
    // a null ends the whole parse.
    const int saved = m_depth;
    while (left && matches(Peek().kind)) {
        ++m_depth;
        if (!Deeper(Peek())) {
            return nullptr;
        }
        auto node = MakeNode(QzFormulaNodeKind::Binary, Peek());
        node->op = Take().kind;
        auto right = (this->*next)();
        if (!right) {
            return nullptr;
        }
        // The tree built so far becomes the left child, so 8 - 3 - 2 groups as (8 - 3) - 2.
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        left = std::move(node);
    }
    m_depth = saved;
    return left;
}

// Comparisons chain like the other operators: a = b = c compares the result of a = b with c.
std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseComparison() {
    return ParseChain(&QzFormulaParser::ParseAdditive, IsComparison);
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseAdditive() {
    return ParseChain(&QzFormulaParser::ParseMultiplicative,
                      [](Kind kind) { return kind == Kind::Plus || kind == Kind::Minus; });
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseMultiplicative() {
    return ParseChain(&QzFormulaParser::ParseUnary,
                      [](Kind kind) { return kind == Kind::Star || kind == Kind::Slash; });
}

// The operand is a whole list, so -1 : 2 becomes a minus over the list of 1 and 2. Signs may
// repeat, each costing one nesting level.
std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseUnary() {
    if (Peek().kind != Kind::Plus && Peek().kind != Kind::Minus) {
        return ParseList();
    }
    DepthGuard guard(m_depth);
    if (!Deeper(Peek())) {
        return nullptr;
    }
    auto node = MakeNode(QzFormulaNodeKind::Unary, Peek());
    node->op = Take().kind;
    auto operand = ParseUnary();
    if (!operand) {
        return nullptr;
    }
    node->children.push_back(std::move(operand));
    return node;
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseList() {
    return ParseChain(&QzFormulaParser::ParseListElement,
                      [](Kind kind) { return kind == Kind::Colon; });
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseListElement() {
    // "-1 : 2" negates the list (prefix signs bind looser than ":"), but a
    // sign right after ":" can only belong to the element: "1 : -2".
    if (Peek().kind != Kind::Minus && Peek().kind != Kind::Plus) {
        return ParsePrimary();
    }
    // The test for 0 comes first because m_pos - 1 would wrap around there.
    if (m_pos == 0 || m_tokens[m_pos - 1].kind != Kind::Colon) {
        return ParsePrimary();
    }
    DepthGuard guard(m_depth);
    if (!Deeper(Peek())) {
        return nullptr;
    }
    auto node = MakeNode(QzFormulaNodeKind::Unary, Peek());
    node->op = Take().kind;
    auto operand = ParseListElement();
    if (!operand) {
        return nullptr;
    }
    node->children.push_back(std::move(operand));
    return node;
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParsePrimary() {
    const QzFormulaToken& token = Peek();
    switch (token.kind) {
    case Kind::Text: {
        auto node = MakeNode(QzFormulaNodeKind::TextConst, token);
        node->text = Take().value;
        return node;
    }
    case Kind::Number: {
        auto node = MakeNode(QzFormulaNodeKind::NumberConst, token);
        node->number = Take().number;
        return node;
    }
    case Kind::DateTime: {
        auto node = MakeNode(QzFormulaNodeKind::DateTimeConst, token);
        // The constant stays text in the tree; it is not converted to a date here.
        node->text = Take().value;
        return node;
    }
    case Kind::Name: {
        auto node = MakeNode(QzFormulaNodeKind::Name, token);
        node->text = Take().value;
        return node;
    }
    case Kind::Function:
        return ParseCall();
    case Kind::LeftParen: {
        Take();
        auto inner = ParseLogic();
        if (!inner) {
            return nullptr;
        }
        if (!Expect(Kind::RightParen, "Expected )")) {
            return nullptr;
        }
        // Parentheses leave no node of their own; the shape of the tree keeps the grouping.
        return inner;
    }
    case Kind::End:
        return Fail(token, QZ_ERR_FORMULA_SYNTAX, "Unexpected end of the formula");
    default:
        return Fail(token, QZ_ERR_FORMULA_SYNTAX, "Unexpected token");
    }
}

std::unique_ptr<QzFormulaNode> QzFormulaParser::ParseCall() {
    const QzFormulaToken& name = Peek();
    const QzFormulaFunctionInfo* info = QzFindFormulaFunction(name.value);
    if (!info) {
        return Fail(name, QZ_ERR_UNKNOWN_FUNCTION, "Unknown @function");
    }
    auto node = MakeNode(QzFormulaNodeKind::Call, Take());
    node->text = name.value;
    node->function = info;
    // A function that takes no arguments leaves the ( unconsumed for the caller to reject. Other
    // functions may omit the parentheses, and the count check below then judges zero arguments.
    if (Peek().kind == Kind::LeftParen && info->maxArgs > 0) {
        DepthGuard guard(m_depth);
        if (!Deeper(Peek())) {
            return nullptr;
        }
        Take();
        // An argument must follow the ( and each ;, so @F() and @F(1;) are syntax errors rather
        // than wrong counts.
        for (;;) {
            // Here each argument must be a bare name: it becomes a Name node without passing
            // through ParseLogic, and only ; or ) may follow it.
            if (info->fieldNameArgument) {
                if (Peek().kind != Kind::Name) {
                    return Fail(Peek(), QZ_ERR_FORMULA_SYNTAX, "Expected a field name");
                }
                auto field = MakeNode(QzFormulaNodeKind::Name, Peek());
                field->text = Take().value;
                node->children.push_back(std::move(field));
            } else {
                auto argument = ParseLogic();
                if (!argument) {
                    return nullptr;
                }
                node->children.push_back(std::move(argument));
            }
            if (Peek().kind == Kind::Semicolon) {
                Take();
                continue;
            }
            if (!Expect(Kind::RightParen, "Expected ; or )")) {
                return nullptr;
            }
            break;
        }
    }
    // Checked once the arguments are read, so a syntax error inside them is reported first.
    if (!QzFormulaArgumentCountFits(*info, node->children.size())) {
        return Fail(name, QZ_ERR_ARG_COUNT, "Wrong number of arguments");
    }
    return node;
}

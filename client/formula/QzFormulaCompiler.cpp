/*
 * Compiles formula source into a tree of QzFormulaOp, each op carrying the function that evaluates
 * it, its operands and, where it may have to build a value, a register number. The parsed tree is
 * walked once in statement order, while m_variables and m_defaults record what a name means at
 * that point, so the walk order decides whether a name reads a variable or a field. A failure
 * anywhere ends the walk, and null travels up through the recursion. Once the root is in place,
 * FindItemTexts derives from the selection the item texts that a matching note must hold.
 */
#include "QzFormulaCompiler.h"

#include "QzDatetime.h"
#include "QzFormulaNames.h"
#include "QzFormulaParser.h"
#include "QzStatusException.h"

namespace {

using Choices = std::vector<QzItemTextChoice>;

// Choices beyond this many, or of more terms, are not worth an index look-up.
constexpr std::size_t kMaxChoices = 16;
constexpr std::size_t kMaxTerms = 16;

// A field as stored: not a variable, and no DEFAULT standing in for it.
bool ReadsItem(const QzFormulaOp& op) {
    // The evaluation function doubles as the op's kind in these helpers. A slot of 0 or more on a
    // Field op is its DEFAULT's, and then a note without the item could match as well.
    return op.eval == QzFormulaCore::Field && op.slot < 0;
}

// A list such as "A" : "B" compiles to a Concatenate op, not a Constant, so comparing an item with
// it yields no choices.
bool IsOneText(const QzFormulaOp& op) {
    return op.eval == QzFormulaCore::Constant && op.constant.GetType() == QzFormulaValue::Text &&
           op.constant.Count() == 1;
}

// What holds wherever `op` is true, into `choices`: false when nothing known.
// "item = text" (either way round) holds where the item has that text among
// its values; "a & b" where both hold, "a | b" where either does; & and | run
// left to right.
bool ChoicesOf(const QzFormulaOp& op, Choices& choices) {
    // `choices` is a list of needs that must all be met; each need is a list of terms of which one
    // is enough. Whenever the result is false the list is left empty, and the & step below relies
    // on that when it appends.
    choices.clear();
    if (op.eval == QzFormulaCore::Compare && op.op == QzFormulaTokenKind::Equal) {
        const QzFormulaOp& a = *op.args[0];
        const QzFormulaOp& b = *op.args[1];
        const QzFormulaOp* item = ReadsItem(a) && IsOneText(b)   ? &a
                                  : ReadsItem(b) && IsOneText(a) ? &b
                                                                 : nullptr;
        if (item == nullptr) {
            return false;
        }
        const QzFormulaOp& text = item == &a ? b : a;
        choices.push_back({QzItemText{item->name, text.constant.Texts()[0]}});
        return true;
    }
    if (op.eval != QzFormulaCore::Logic) {
        return false;
    }
    // Worked through for F = "A" | F = "B" & T = "C": the first operand gives the need (F is A),
    // the | turns it into (F is A or B), and the & appends (T is C), which makes two needs.
    bool known = ChoicesOf(*op.args[0], choices);
    Choices next;
    for (std::size_t i = 0; i < op.ops.size(); ++i) {
        const bool nextKnown = ChoicesOf(*op.args[i + 1], next);
        if (op.ops[i] == QzFormulaTokenKind::And) {
            // Both hold: what each side needs is needed.
            for (std::size_t n = 0; nextKnown && n < next.size(); ++n) {
                // Leaving out a need past the limit only weakens the result: a matching note still
                // meets those that were kept.
                if (choices.size() < kMaxChoices) {
                    choices.push_back(std::move(next[n]));
                }
            }
            // One known side is enough for &. With an unknown left side `choices` was empty and
            // now holds just the right side's needs.
            known = known || nextKnown;
            continue;
        }
        // One of them holds: each need of one side or one of the other's.
        known = known && nextKnown && choices.size() * next.size() <= kMaxChoices;
        // "a & b | c" becomes (a or c) and (b or c), two needs from two times one. An unknown side
        // spoils the whole |, since a note may match through that side alone.
        Choices either;
        for (std::size_t c = 0; known && c < choices.size(); ++c) {
            for (const QzItemTextChoice& other : next) {
                either.push_back(choices[c]);
                either.back().insert(either.back().end(), other.begin(), other.end());
                known = either.back().size() <= kMaxTerms;
            }
        }
        if (!known) {
            either.clear();
        }
        choices = std::move(either);
    }
    return known;
}

} // namespace

// Returns null with `error` taken from the parser or from the compiler's own m_error. The parsed
// tree is local and goes away on return, so the program may not refer to its nodes.
std::shared_ptr<const QzFormulaProgram> QzFormulaCompiler::Compile(std::string_view source,
                                                                   QzFormulaError& error) {
    auto tree = QzFormulaParser::Parse(source, error);
    if (!tree) {
        return nullptr;
    }
    std::shared_ptr<QzFormulaProgram> program(new QzFormulaProgram());
    // Copied, because `source` is a view of the caller's text, which the program may outlive.
    program->m_source = std::string(source);
    QzFormulaCompiler compiler(*program);
    auto root = compiler.CompileNode(*tree);
    if (!root) {
        error = compiler.m_error;
        return nullptr;
    }
    program->m_root = std::move(root);
    // Read after the walk, when all slots have been given out; DEFAULT values are counted too.
    program->m_variables = compiler.m_slots.size();
    // Depends on m_root, m_hasSelect and m_changesItems, so it comes last.
    compiler.FindItemTexts();
    return program;
}

void QzFormulaCompiler::FindItemTexts() {
    const QzFormulaOp& root = *m_program.m_root;
    // A formula that changes items can make its own selection true, so the values stored
    // beforehand would prove nothing about a match.
    if (m_changesItems || root.eval != QzFormulaCore::Statements) {
        return;
    }
    // The selection is the last SELECT's, else the last statement's value.
    const QzFormulaOp* selection = nullptr;
    // Must agree with QzFormulaEvaluator::Matches: in "SELECT a; SELECT b" only b counts, even if
    // other statements follow it.
    for (const auto& statement : root.args) {
        if (statement->eval == QzFormulaCore::Select) {
            selection = statement->args[0].get();
        } else if (!m_program.m_hasSelect && statement->eval != QzFormulaCore::Rem) {
            // This may be an assignment; ChoicesOf then finds nothing and the program gets no item
            // texts.
            selection = statement.get();
        }
    }
    Choices choices;
    if (selection != nullptr && ChoicesOf(*selection, choices)) {
        m_program.m_itemTexts = std::move(choices);
    }
}

bool QzFormulaCompiler::Fail(const QzFormulaNode& node, QzStatus status, const char* message) {
    m_error.SetOnce(status, node.line, node.column, node.offset, node.length, message);
    return false;
}

// Gives a name the same slot each time, even after FIELD has removed it from m_variables: in "x :=
// 1; FIELD x := 2; x := 3" both assignments to x share slot 0.
int QzFormulaCompiler::Slot(const std::string& upperName) {
    const auto found = m_slots.find(upperName);
    if (found != m_slots.end()) {
        return found->second;
    }
    const int slot = static_cast<int>(m_slots.size());
    m_slots.emplace(upperName, slot);
    return slot;
}

// Registers are numbered in the order ops are made, the parent before its operands: in "a + b" the
// sum gets 0, a gets 1 and b gets 2. No two ops share one, so an op can write its result while
// still reading its operands. Ops that hand on an existing value need none.
std::unique_ptr<QzFormulaOp> QzFormulaCompiler::MakeOp(const QzFormulaNode& node,
                                                       QzFormulaEvalFn eval, bool needsRegister) {
    auto op = std::make_unique<QzFormulaOp>();
    op->eval = eval;
    op->offset = node.offset;
    op->length = node.length;
    op->op = node.op;
    op->ops = node.ops;
    op->function = node.function;
    if (needsRegister) {
        op->reg = static_cast<int>(m_program.m_registers++);
    }
    return op;
}

// Null means failure. Kinds that return inside the switch deal with their children themselves;
// those that break have them compiled in order by the loop at the end.
std::unique_ptr<QzFormulaOp> QzFormulaCompiler::CompileNode(const QzFormulaNode& node) {
    using Kind = QzFormulaNodeKind;
    using Tok = QzFormulaTokenKind;
    std::unique_ptr<QzFormulaOp> op;
    switch (node.kind) {
    case Kind::TextConst:
        op = MakeOp(node, QzFormulaCore::Constant, false);
        op->constant.SetText(node.text);
        return op;
    case Kind::NumberConst:
        op = MakeOp(node, QzFormulaCore::Constant, false);
        op->constant.SetNumber(node.number);
        return op;
    case Kind::DateTimeConst: {
        op = MakeOp(node, QzFormulaCore::Constant, false);
        QzDatetime time;
        QzStatus status = QZ_ERR_BAD_DATETIME;
        const std::string text = QzFormulaTrim(node.text);
        try {
            status = text.empty() ? QZ_ERR_BAD_DATETIME : time.SetText(text.c_str());
        } catch (const QzStatusException& thrown) {
            status = thrown.status();
        }
        // Whatever the nonzero status was, the caller gets QZ_ERR_BAD_DATETIME at the constant's
        // position.
        if (status != 0) {
            Fail(node, QZ_ERR_BAD_DATETIME, "Date-time constant cannot be read");
            return nullptr;
        }
        op->constant.SetTime(time);
        return op;
    }
    case Kind::Name: {
        const std::string upper = QzFormulaUpper(node.text);
        const auto variable = m_variables.find(upper);
        if (variable != m_variables.end()) {
            // Needs a register although the value lives in a slot: when the variable is not set at
            // run time, Variable reads the field into that register.
            op = MakeOp(node, QzFormulaCore::Variable, true);
            op->slot = variable->second;
        } else {
            op = MakeOp(node, QzFormulaCore::Field, true);
            const auto fallback = m_defaults.find(upper);
            // The -1 tells Field, and ReadsItem above, that no DEFAULT precedes this use of the
            // name.
            op->slot = fallback != m_defaults.end() ? fallback->second : -1;
        }
        op->name = node.text;
        return op;
    }
    case Kind::Call: {
        const bool fieldName = node.function->fieldNameArgument;
        op = MakeOp(node, QzFormulaFunctionEval(node.function->id), true);
        op->name = node.text;
        if (node.function->id == QzFormulaFunctionId::AllDescendants) {
            m_program.m_usesAllDescendants = true;
        }
        // Set even if the call stands in an operand that may be skipped at run time, because the
        // compiler cannot tell.
        m_changesItems = m_changesItems || node.function->id == QzFormulaFunctionId::SetField;
        for (const auto& child : node.children) {
            if (fieldName) {
                // Not evaluated: the function asks the note about the name.
                auto field = MakeOp(*child, QzFormulaCore::Constant, false);
                field->name = child->text;
                field->constant.SetText(child->text);
                op->args.push_back(std::move(field));
                continue;
            }
            auto argument = CompileNode(*child);
            if (!argument) {
                return nullptr;
            }
            op->args.push_back(std::move(argument));
        }
        return op;
    }
    case Kind::Unary: {
        op = MakeOp(node, QzFormulaCore::Prefix, true);
        break;
    }
    case Kind::Binary:
        if (node.op == Tok::Colon) {
            op = MakeOp(node, QzFormulaCore::Concatenate, true);
        } else if (node.op == Tok::Plus || node.op == Tok::Minus || node.op == Tok::Star ||
                   node.op == Tok::Slash) {
            op = MakeOp(node, QzFormulaCore::Arithmetic, true);
        } else {
            // Operators other than : + - * / are taken for comparisons.
            op = MakeOp(node, QzFormulaCore::Compare, true);
        }
        break;
    case Kind::LogicChain:
        op = MakeOp(node, QzFormulaCore::Logic, true);
        break;
    case Kind::Statements:
        op = MakeOp(node, QzFormulaCore::Statements, false);
        break;
    case Kind::Select:
        m_program.m_hasSelect = true;
        op = MakeOp(node, QzFormulaCore::Select, false);
        break;
    case Kind::Rem:
        return MakeOp(node, QzFormulaCore::Rem, false);
    case Kind::Assign:
    case Kind::FieldAssign:
    case Kind::DefaultAssign: {
        // The value is compiled first: in "x := x + 1" the right-hand x is
        // still the field.
        auto value = CompileNode(*node.children[0]);
        if (!value) {
            return nullptr;
        }
        const std::string upper = QzFormulaUpper(node.text);
        QzFormulaEvalFn eval = node.kind == Kind::Assign        ? QzFormulaCore::Assign
                               : node.kind == Kind::FieldAssign ? QzFormulaCore::FieldAssign
                                                                : QzFormulaCore::DefaultAssign;
        op = MakeOp(node, eval, false);
        op->name = node.text;
        op->args.push_back(std::move(value));
        if (node.kind == Kind::Assign) {
            op->slot = Slot(upper);
            m_variables[upper] = op->slot;
        } else if (node.kind == Kind::FieldAssign) {
            // From here on the name reads the changed field again.
            m_variables.erase(upper);
            m_changesItems = true;
        } else {
            // The prefix keeps the default's slot apart from that of a variable of the same name,
            // so "DEFAULT x := 1; x := 2" uses two slots.
            op->slot = Slot("DEFAULT " + upper);
            m_defaults[upper] = op->slot;
        }
        return op;
    }
    }
    for (const auto& child : node.children) {
        auto compiled = CompileNode(*child);
        if (!compiled) {
            return nullptr;
        }
        op->args.push_back(std::move(compiled));
    }
    return op;
}

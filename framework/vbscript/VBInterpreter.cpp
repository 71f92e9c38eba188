#include "VBInterpreter.h"

#include "VBError.h"
#include "VBFunctions.h"
#include "VBParser.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Elements one array may have.
const long kMaxElements = 1'000'000;
// Bytes one text may have, also under a larger memory limit.
const std::size_t kMaxText = 16u * 1024 * 1024;

// Names from the host are folded here because the map is searched by exact key. The lexer folds
// names with the same bytewise toupper, and the two must stay alike or host variables would not be
// found by scripts.
std::string Key(const std::string& name) {
    std::string key = name;
    for (char& ch : key) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return key;
}

// Throws without a position; the innermost Execute or Eval adds it. Being [[noreturn]], it can end
// a function that returns a value.
[[noreturn]] void Runtime(const std::string& message) {
    throw CVBError(CVBError::Runtime, message);
}

// Empty counts as whole here, so Empty + 1 is worked out in integers and does not turn into a
// Double.
bool IsWhole(const CVBValue& v) {
    return v.GetKind() == CVBValue::Long || v.GetKind() == CVBValue::Boolean ||
           v.GetKind() == CVBValue::Empty;
}

// An integer result outside 32 bits widens to a Double instead of failing: 2147483647 + 1 gives
// the Double 2147483648.
CVBValue WholeOrDouble(long long value) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return CVBValue::MakeLong(static_cast<std::int32_t>(value));
    }
    return CVBValue::MakeDouble(static_cast<double>(value));
}

// Rejects infinity and NaN, so 1e308 * 10 raises Overflow rather than leaving a value that is not
// finite in a variable.
CVBValue Checked(double value) {
    if (!std::isfinite(value)) {
        Runtime("Overflow");
    }
    return CVBValue::MakeDouble(value);
}

// Returns -1, 0 or 1. Null must be dealt with by the caller, as EvalBinary does before it gets
// here; there is no case for it below.
int Compare(const CVBValue& a, const CVBValue& b) {
    if (a.GetKind() == CVBValue::Array || b.GetKind() == CVBValue::Array) {
        Runtime("Type mismatch");
    }
    bool aText = a.GetKind() == CVBValue::String;
    bool bText = b.GetKind() == CVBValue::String;
    if (aText || bText) {
        // Two texts compare byte by byte and case-sensitively, with Empty standing for "". So "10"
        // is less than "9", while "10" against the number 9 is compared as 10 > 9 further down.
        if ((aText && bText) || (aText && b.GetKind() == CVBValue::Empty) ||
            (bText && a.GetKind() == CVBValue::Empty)) {
            const std::string& left = aText ? a.GetString() : std::string();
            const std::string& right = bText ? b.GetString() : std::string();
            int c = left.compare(right);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // A number against a text: numerically when the text is a number,
        // else the number is less than the text.
        double number = 0;
        const CVBValue& text = aText ? a : b;
        if (!CVBValue::ParseNumber(text.GetString(), number)) {
            return aText ? 1 : -1;
        }
        double left = aText ? number : a.ToDouble();
        double right = aText ? b.ToDouble() : number;
        return left < right ? -1 : left > right ? 1 : 0;
    }
    double left = a.ToDouble();
    double right = b.ToDouble();
    return left < right ? -1 : left > right ? 1 : 0;
}

} // namespace

// The text limit is the smaller of kMaxText and the memory limit. A zero or negative memory limit
// is raised to 1 first, since the cast to size_t would turn a negative one into a huge number.
CVBInterpreter::CVBInterpreter(long stepLimit, long timeLimitMs, long memoryLimit)
    : m_stepLimit(stepLimit)
    , m_timeLimitMs(timeLimitMs)
    , m_memoryLimit(memoryLimit)
    , m_maxText(std::min<std::size_t>(kMaxText,
                                      static_cast<std::size_t>(std::max<long>(memoryLimit, 1)))) {}

// m_liveBytes is left alone, because variables set by the host or by an earlier run still take up
// memory.
void CVBInterpreter::Start() {
    m_steps = 0;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
}

// Start comes after parsing, so the time limit covers only the execution, and a syntax error is
// thrown before any statement has run.
void CVBInterpreter::Run(const std::string& text) {
    CVBParser parser(text);
    auto program = parser.ParseProgram();
    Start();
    Execute(*program);
}

CVBValue CVBInterpreter::Evaluate(const std::string& text) {
    CVBParser parser(text);
    auto expression = parser.ParseExpressionText();
    Start();
    return Eval(*expression);
}

void CVBInterpreter::SetVariable(const std::string& name, CVBValue value) {
    Store(Key(name), std::move(value));
}

const CVBValue* CVBInterpreter::FindVariable(const std::string& name) const {
    auto found = m_variables.find(Key(name));
    return found == m_variables.end() ? nullptr : &found->second;
}

void CVBInterpreter::Clear() {
    m_variables.clear();
    m_liveBytes = 0;
}

// Adds to the count before testing it, so exactly m_stepLimit steps are allowed and the next one
// fails.
void CVBInterpreter::Step(long count) {
    m_steps += count;
    if (m_steps > m_stepLimit) {
        throw CVBError(CVBError::Limit, "The script exceeded its limit of " +
                                            std::to_string(m_stepLimit) + " steps");
    }
    // The clock is read only when the count passes a multiple of 1024, to keep single steps cheap.
    // The low ten bits are below count just when that happened: 1020 + 10 = 1030 leaves 6, which
    // is below 10, so the time is checked.
    if ((m_steps & 1023) < count && std::chrono::steady_clock::now() > m_deadline) {
        throw CVBError(CVBError::Limit, "The script exceeded its time limit of " +
                                            std::to_string(m_timeLimitMs) + " ms");
    }
}

tagVBRoom CVBInterpreter::Room() const {
    return tagVBRoom{m_maxText, m_memoryLimit - m_liveBytes, m_memoryLimit};
}

void CVBInterpreter::Require(long long bytes) const {
    Room().Check(bytes);
}

void CVBInterpreter::Account(long long delta) {
    if (delta > 0) {
        Require(delta);
    }
    m_liveBytes += delta;
}

void CVBInterpreter::CHeld::Add(const CVBValue& value) {
    const auto bytes = static_cast<long long>(value.Footprint());
    m_owner.Account(bytes);
    m_bytes += bytes;
}

void CVBInterpreter::CheckElements(long count, const tagVBNode& at) const {
    // Checked before the elements are made, so that a refused array is never
    // allocated.
    long long bytes = static_cast<long long>(count) * static_cast<long long>(sizeof(CVBValue));
    if (count > kMaxElements || m_liveBytes + bytes > m_memoryLimit) {
        throw CVBError(CVBError::Limit, "Out of memory: too many array elements", at.line,
                       at.column);
    }
}

// The key must already be upper-cased. Account runs before the map is touched, so a value that
// breaks the memory limit is never stored.
void CVBInterpreter::Store(const std::string& key, CVBValue value) {
    auto found = m_variables.find(key);
    long long before =
        found == m_variables.end() ? 0 : static_cast<long long>(found->second.Footprint());
    long long after =
        static_cast<long long>(value.Footprint()) + static_cast<long long>(key.size());
    if (found == m_variables.end()) {
        Account(after);
        m_variables.emplace(key, std::move(value));
        return;
    }
    // The name was charged when the variable was made, so its size is taken out again here. With a
    // 3-byte name, a first value of 16 bytes charges 19, and replacing it with one of 40 charges
    // 24.
    Account(after - before - static_cast<long long>(key.size()));
    found->second = std::move(value);
}

void CVBInterpreter::Execute(const tagVBNode& node) {
    try {
        ExecuteStatement(node);
    } catch (CVBError& error) {
        if (error.GetLine() == 0) {
            error.SetPosition(node.line, node.column);
        }
        throw;
    }
}

void CVBInterpreter::ExecuteStatement(const tagVBNode& node) {
    Step();
    switch (node.kind) {
    case tagVBNode::Block:
        for (const auto& statement : node.children) {
            Execute(*statement);
        }
        return;
    case tagVBNode::Dim:
        ExecuteDim(node);
        return;
    case tagVBNode::ReDim:
        ExecuteReDim(node);
        return;
    case tagVBNode::Assign:
        ExecuteAssign(node);
        return;
    case tagVBNode::If: {
        // The children are pairs of condition and block, followed by a lone Else block when flag
        // is set. Five children with the flag make two pairs and an Else at index 4. Later
        // conditions are not evaluated once one holds.
        std::size_t count = node.children.size();
        std::size_t pairs = node.flag ? count - 1 : count;
        for (std::size_t i = 0; i < pairs; i += 2) {
            if (Condition(Eval(*node.children[i]))) {
                Execute(*node.children[i + 1]);
                return;
            }
        }
        if (node.flag) {
            Execute(*node.children.back());
        }
        return;
    }
    case tagVBNode::For:
        ExecuteFor(node);
        return;
    case tagVBNode::ForEach:
        ExecuteForEach(node);
        return;
    default:
        Runtime("Expected statement");
    }
}

void CVBInterpreter::ExecuteFor(const tagVBNode& node) {
    CHeld held(*this);
    CVBValue start = Eval(*node.children[0]);
    held.Add(start);
    CVBValue end = Eval(*node.children[1]);
    held.Add(end);
    CVBValue step = node.children[2] ? Eval(*node.children[2]) : CVBValue::MakeLong(1);
    held.Add(step);
    double last = end.ToDouble();
    double increment = step.ToDouble();
    start.ToDouble();
    Store(node.name, start);
    for (;;) {
        Step();
        auto found = m_variables.find(node.name);
        const CVBValue* current = found == m_variables.end() ? nullptr : &found->second;
        double value = current ? current->ToDouble() : 0;
        if (increment >= 0 ? value > last : value < last) {
            return;
        }
        Execute(*node.children[3]);
        found = m_variables.find(node.name);
        Store(node.name,
              EvalBinary("+", found == m_variables.end() ? CVBValue() : found->second, step));
    }
}

void CVBInterpreter::ExecuteForEach(const tagVBNode& node) {
    CHeld held(*this);
    CVBValue collection = Eval(*node.children[0]);
    held.Add(collection);
    if (collection.GetKind() != CVBValue::Array) {
        Runtime("Object not a collection");
    }
    for (const CVBValue& element : collection.GetArray()) {
        Step();
        Store(node.name, element);
        Execute(*node.children[1]);
    }
}

void CVBInterpreter::ExecuteDim(const tagVBNode& node) {
    for (const auto& declare : node.children) {
        // Any existing variable counts, including one set by the host or left from an earlier run.
        if (m_variables.count(declare->name)) {
            throw CVBError(CVBError::Runtime, "Name redefined: '" + declare->display + "'",
                           declare->line, declare->column);
        }
        // A bound of -2 marks a plain variable, which starts as Empty. Other bounds make an array.
        if (declare->bound == -2) {
            Store(declare->name, CVBValue());
            continue;
        }
        // The bound is the highest index, so a bound of 3 makes the four elements 0 to 3. The
        // check and the steps come before the vector is built.
        CheckElements(declare->bound + 1, *declare);
        Step(declare->bound + 1);
        Store(declare->name, CVBValue::MakeArray(std::vector<CVBValue>(
                                 static_cast<std::size_t>(declare->bound + 1))));
    }
}

void CVBInterpreter::ExecuteReDim(const tagVBNode& node) {
    for (const auto& declare : node.children) {
        std::int32_t bound = Eval(*declare->children[0]).ToLong();
        if (bound < -1) {
            throw CVBError(CVBError::Runtime, "Subscript out of range", declare->line,
                           declare->column);
        }
        std::size_t size = static_cast<std::size_t>(bound) + 1;
        auto found = m_variables.find(declare->name);
        if (node.flag && found != m_variables.end() && found->second.GetKind() == CVBValue::Array) {
            // Preserve: in place, so that the elements are never there twice.
            std::vector<CVBValue>& elements = found->second.GetArray();
            const long added = static_cast<long>(size) - static_cast<long>(elements.size());
            CheckElements(std::max(added, 0L), *declare);
            Step(static_cast<long>(size));
            const auto before = static_cast<long long>(found->second.Footprint());
            elements.resize(size);
            Account(static_cast<long long>(found->second.Footprint()) - before);
            continue;
        }
        CheckElements(static_cast<long>(size), *declare);
        Step(static_cast<long>(size));
        Store(declare->name, CVBValue::MakeArray(std::vector<CVBValue>(size)));
    }
}

void CVBInterpreter::ExecuteAssign(const tagVBNode& node) {
    auto found = m_variables.find(node.name);
    // A built-in name can be assigned only when a variable of that name exists already, through
    // Dim or the host. From then on the variable hides the function in lookups.
    if (found == m_variables.end() && CVBFunctions::IsFunction(node.name)) {
        Runtime("Illegal assignment: '" + node.display + "'");
    }
    if (!node.flag) {
        CVBValue value = Eval(*node.children[0]);
        Store(node.name, std::move(value));
        return;
    }
    std::int32_t index = Eval(*node.children[0]).ToLong();
    CVBValue value = Eval(*node.children[1]);
    // Counted as the element below: the check comes before the old one goes.
    found = m_variables.find(node.name);
    if (found == m_variables.end() || found->second.GetKind() != CVBValue::Array) {
        Runtime("Type mismatch: '" + node.display + "'");
    }
    std::vector<CVBValue>& elements = found->second.GetArray();
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) {
        Runtime("Subscript out of range");
    }
    CVBValue& element = elements[static_cast<std::size_t>(index)];
    // Store is bypassed to avoid copying the whole array for one element, so the change in size
    // has to be reported here, before the old element is overwritten.
    Account(static_cast<long long>(value.Footprint()) -
            static_cast<long long>(element.Footprint()));
    element = std::move(value);
}

// Null counts as false, so If Null Then goes on to the next condition or to Else.
bool CVBInterpreter::Condition(const CVBValue& value) {
    if (value.GetKind() == CVBValue::Null) {
        return false;
    }
    return value.ToBoolean();
}

CVBValue CVBInterpreter::Eval(const tagVBNode& node) {
    try {
        return EvalNode(node);
    } catch (CVBError& error) {
        if (error.GetLine() == 0) {
            error.SetPosition(node.line, node.column);
        }
        throw;
    }
}

CVBValue CVBInterpreter::EvalNode(const tagVBNode& node) {
    Step();
    switch (node.kind) {
    case tagVBNode::Literal:
        Require(static_cast<long long>(node.value.Footprint()));
        return node.value;
    case tagVBNode::Variable: {
        auto found = m_variables.find(node.name);
        if (found != m_variables.end()) {
            if (found->second.GetKind() == CVBValue::Array) {
                Step(static_cast<long>(found->second.GetArray().size()));
            }
            // A read is a copy: it must fit beside what is live.
            Require(static_cast<long long>(found->second.Footprint()));
            return found->second;
        }
        if (CVBFunctions::IsFunction(node.name)) {
            return CVBFunctions::Call(node.name, node.display, {}, Room());
        }
        // A name nobody made is a mistake (a misspelt field), never Empty.
        Runtime("Variable is undefined: '" + node.display + "'");
    }
    case tagVBNode::Call:
        return EvalCall(node);
    case tagVBNode::Unary: {
        CVBValue operand = Eval(*node.children[0]);
        if (operand.GetKind() == CVBValue::Null) {
            return operand;
        }
        if (node.op == "NOT") {
            if (operand.GetKind() == CVBValue::Boolean) {
                return CVBValue::MakeBoolean(!operand.GetBoolean());
            }
            return CVBValue::MakeLong(~operand.ToLong());
        }
        switch (operand.GetKind()) {
        case CVBValue::Empty:
            return CVBValue::MakeLong(0);
        case CVBValue::Long:
        case CVBValue::Boolean:
            return WholeOrDouble(-static_cast<long long>(operand.GetNumber()));
        case CVBValue::Date:
            return CVBValue::MakeDate(-operand.GetNumber());
        default:
            return CVBValue::MakeDouble(-operand.ToDouble());
        }
    }
    case tagVBNode::Binary: {
        CHeld held(*this);
        CVBValue left = Eval(*node.children[0]);
        held.Add(left);
        CVBValue right = Eval(*node.children[1]);
        held.Add(right);
        return EvalBinary(node.op, left, right);
    }
    default:
        Runtime("Expected expression");
    }
}

CVBValue CVBInterpreter::EvalCall(const tagVBNode& node) {
    auto found = m_variables.find(node.name);
    if (found != m_variables.end()) {
        if (found->second.GetKind() != CVBValue::Array) {
            Runtime("Type mismatch: '" + node.display + "'");
        }
        if (node.children.size() != 1) {
            Runtime("Subscript out of range");
        }
        std::int32_t index = Eval(*node.children[0]).ToLong();
        // Look again: the index expression cannot add variables, but stay safe.
        found = m_variables.find(node.name);
        const std::vector<CVBValue>& elements = found->second.GetArray();
        if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) {
            Runtime("Subscript out of range");
        }
        const CVBValue& element = elements[static_cast<std::size_t>(index)];
        Require(static_cast<long long>(element.Footprint()));
        return element;
    }
    // The count first: no argument is evaluated for a call that cannot run.
    CVBFunctions::CheckArguments(node.name, node.display, node.children.size());
    CHeld held(*this);
    std::vector<CVBValue> arguments;
    arguments.reserve(node.children.size());
    for (const auto& argument : node.children) {
        arguments.push_back(Eval(*argument));
        held.Add(arguments.back());
    }
    return CVBFunctions::Call(node.name, node.display, arguments, Room());
}

CVBValue CVBInterpreter::EvalBinary(const std::string& op, const CVBValue& a, const CVBValue& b) {
    CVBValue::Kind ka = a.GetKind();
    CVBValue::Kind kb = b.GetKind();
    bool anyNull = ka == CVBValue::Null || kb == CVBValue::Null;
    if (op == "&") {
        if (ka == CVBValue::Null && kb == CVBValue::Null) {
            return a;
        }
        // Null joins as the empty text.
        std::string scratch[2];
        const std::string& left = ka == CVBValue::Null ? scratch[0] : a.TextOf(scratch[0]);
        const std::string& right = kb == CVBValue::Null ? scratch[1] : b.TextOf(scratch[1]);
        Room().CheckText(left.size() + right.size());
        Step(static_cast<long>((left.size() + right.size()) / 4096));
        return CVBValue::MakeString(left + right);
    }
    if (op == "AND" || op == "OR") {
        bool isAnd = op == "AND";
        if (anyNull) {
            const CVBValue& other = ka == CVBValue::Null ? b : a;
            if (other.GetKind() != CVBValue::Null) {
                bool truth = other.ToBoolean();
                if (isAnd && !truth) {
                    return CVBValue::MakeBoolean(false);
                }
                if (!isAnd && truth) {
                    return CVBValue::MakeBoolean(true);
                }
            }
            return CVBValue::MakeNull();
        }
        if (ka == CVBValue::Boolean && kb == CVBValue::Boolean) {
            return CVBValue::MakeBoolean(isAnd ? a.GetBoolean() && b.GetBoolean()
                                               : a.GetBoolean() || b.GetBoolean());
        }
        std::int32_t left = a.ToLong();
        std::int32_t right = b.ToLong();
        return CVBValue::MakeLong(isAnd ? (left & right) : (left | right));
    }
    if (anyNull) {
        if (ka == CVBValue::Array || kb == CVBValue::Array) {
            Runtime("Type mismatch");
        }
        return CVBValue::MakeNull();
    }
    if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=") {
        int c = Compare(a, b);
        bool holds = op == "="    ? c == 0
                     : op == "<>" ? c != 0
                     : op == "<"  ? c < 0
                     : op == "<=" ? c <= 0
                     : op == ">"  ? c > 0
                                  : c >= 0;
        return CVBValue::MakeBoolean(holds);
    }
    if (op == "+" && ka == CVBValue::String && (kb == CVBValue::String || kb == CVBValue::Empty)) {
        Room().CheckText(a.GetString().size() + b.GetString().size());
        return CVBValue::MakeString(a.GetString() + b.GetString());
    }
    if (op == "+" && ka == CVBValue::Empty && kb == CVBValue::String) {
        Room().CheckText(b.GetString().size());
        return b;
    }
    if (op == "+" || op == "-") {
        bool add = op == "+";
        bool dateA = ka == CVBValue::Date;
        bool dateB = kb == CVBValue::Date;
        if (!add && dateA && dateB) {
            return Checked(a.GetNumber() - b.GetNumber());
        }
        if (dateA || dateB) {
            double left = a.ToDouble();
            double right = b.ToDouble();
            return CVBValue::MakeDate(add ? left + right : left - right);
        }
        if (IsWhole(a) && IsWhole(b)) {
            long long left = static_cast<long long>(a.ToDouble());
            long long right = static_cast<long long>(b.ToDouble());
            return WholeOrDouble(add ? left + right : left - right);
        }
        double left = a.ToDouble();
        double right = b.ToDouble();
        return Checked(add ? left + right : left - right);
    }
    if (op == "*") {
        if (IsWhole(a) && IsWhole(b)) {
            return WholeOrDouble(static_cast<long long>(a.ToDouble()) *
                                 static_cast<long long>(b.ToDouble()));
        }
        return Checked(a.ToDouble() * b.ToDouble());
    }
    if (op == "/") {
        double left = a.ToDouble();
        double right = b.ToDouble();
        if (right == 0) {
            Runtime("Division by zero");
        }
        return Checked(left / right);
    }
    if (op == "\\" || op == "MOD") {
        long long left = a.ToLong();
        long long right = b.ToLong();
        if (right == 0) {
            Runtime("Division by zero");
        }
        return WholeOrDouble(op == "MOD" ? left % right : left / right);
    }
    if (op == "^") {
        double result = std::pow(a.ToDouble(), b.ToDouble());
        if (std::isnan(result)) {
            Runtime("Invalid procedure call or argument");
        }
        return Checked(result);
    }
    Runtime("Unknown operator " + op);
}

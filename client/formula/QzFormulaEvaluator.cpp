/*
 * Evaluates a compiled op tree against one note at a time. An op's function gets its operands
 * through QzFormulaArg, then builds its result in its own register or hands on a pointer to an
 * existing value; null stands for a failure or for a REM. The state of a run lives in the
 * QzFormulaFrame: registers, variables, the step and byte counts, the first error and what SELECT
 * decided. Evaluate resets the frame, runs the root op and turns exceptions into a status.
 * GetValue, Matches and NoteModified then read what that run left behind, so they belong after it.
 */
#include "QzFormulaEvaluator.h"

#include <algorithm>
#include <new>

#include "QzFormulaLimits.h"
#include "QzFormulaOp.h"
#include "QzStatusException.h"

const char* const kQzFormulaTypeMessage = "Incorrect data type for operator or @function";

namespace {

using Tok = QzFormulaTokenKind;
using Type = QzFormulaValue::Type;

// Lets a shorter list repeat its last element: 1:2:3 + 10:20 pairs up as 1+10, 2+20, 3+20 and
// gives 11:22:23. `count` must not be 0, or count - 1 wraps around; QzFormulaOperands refuses
// empty lists for that reason.
std::size_t Pick(std::size_t i, std::size_t count) {
    return i < count ? i : count - 1;
}

// What two date-times have in common, the ground on which they compare and
// subtract: both instants (hundredths); else, when one lacks its time, both
// dates (day numbers); else, when one lacks its date, both times of day
// (hundredths). Parts of full values are read in the client's zone, as the
// bracketed constants and @Text are. None for an empty value, or a date
// against a time.
enum class Common { None, Instant, Day, TimeOfDay };

// `a` and `b` are set unless the result is None. A full value against a plain date is reduced to
// its local day: 23:30 UTC on 1 March, seen from a zone one hour ahead, falls on 2 March and
// equals that date.
Common CommonPart(QzFormulaFrame& frame, const QzDatetime& first, const QzDatetime& second,
                  std::int64_t& a, std::int64_t& b) {
    if (first.IsEmpty() || second.IsEmpty()) {
        return Common::None;
    }
    if (first.HasDate() && first.HasTime() && second.HasDate() && second.HasTime()) {
        a = first.GetUtcHundredths();
        b = second.GetUtcHundredths();
        return Common::Instant;
    }
    const QzDatetime x = QzFormulaLocal(frame, first);
    const QzDatetime y = QzFormulaLocal(frame, second);
    if (x.HasDate() && y.HasDate()) {
        auto day = [](const QzDatetime& t) {
            int month = 0, dayOfMonth = 0, year = 0;
            t.GetDate(&month, &dayOfMonth, &year);
            return static_cast<std::int64_t>(QzDaysFromCivil(year, month, dayOfMonth));
        };
        a = day(x);
        b = day(y);
        return Common::Day;
    }
    if (x.HasTime() && y.HasTime()) {
        auto timeOfDay = [](const QzDatetime& t) {
            int hour = 0, minute = 0, second = 0, hundredths = 0;
            t.GetTime(&hour, &minute, &second, &hundredths);
            // In hundredths, so 01:02:03.04 gives 372304.
            return ((hour * 60LL + minute) * 60 + second) * 100 + hundredths;
        };
        a = timeOfDay(x);
        b = timeOfDay(y);
        return Common::TimeOfDay;
    }
    return Common::None;
}

// -1, 0, 1 on the common part; empty values first.
int CompareTimes(QzFormulaFrame& frame, const QzDatetime& first, const QzDatetime& second) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Without a common part, QzDatetime's own order decides, so a comparison still has an answer
    // where TimeDifference has none.
    if (CommonPart(frame, first, second, a, b) == Common::None) {
        return first.Compare(second);
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

// Seconds from `second` to `first` on their common part: whole days (of
// 86,400 seconds) between dates; false when they have none.
bool TimeDifference(QzFormulaFrame& frame, const QzDatetime& first, const QzDatetime& second,
                    double& seconds) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    // A date on either side drops the other's time of day: 3 March 10:00 minus 1 March is two
    // days, 172,800 seconds. Instants and times of day both come in hundredths and share the
    // default case.
    switch (CommonPart(frame, first, second, a, b)) {
    case Common::None:
        return false;
    case Common::Day:
        seconds = static_cast<double>(a - b) * 86400.0;
        return true;
    default:
        seconds = static_cast<double>(a - b) / 100.0;
        return true;
    }
}

} // namespace

// Evaluates the left operand before the right and stops at the first failure. On true, both
// pointers are set and both lists have at least one element, which Pick needs.
bool QzFormulaOperands(const QzFormulaOp& op, QzFormulaFrame& frame, const QzFormulaValue*& a,
                       const QzFormulaValue*& b) {
    a = QzFormulaArg(op, frame, 0);
    if (!a) {
        return false;
    }
    b = QzFormulaArg(op, frame, 1);
    if (!b) {
        return false;
    }
    if (a->Count() == 0 || b->Count() == 0) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "A list has no elements");
        return false;
    }
    return true;
}

namespace {

// string::compare promises only the sign of its result, not its size.
int Sign(int c) {
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// NotEqual is answered as if it were Equal; Compare turns the final answer round. Negating pair by
// pair would make 1:2 != 1:3 true because of its second pair.
bool Holds(Tok op, int c) {
    switch (op) {
    case Tok::Equal:
    case Tok::NotEqual:
        return c == 0;
    case Tok::Less:
        return c < 0;
    case Tok::Greater:
        return c > 0;
    case Tok::LessEqual:
        return c <= 0;
    case Tok::GreaterEqual:
        return c >= 0;
    default:
        return false;
    }
}

// Goes by the text form, as the comparison of an id with a text does, so the two agree.
int CompareUnids(const UNIVERSALNOTEID_tag& a, const UNIVERSALNOTEID_tag& b) {
    const QzUniversalID x(a);
    const QzUniversalID y(b);
    return Sign(x.GetText().compare(y.GetText()));
}

// The truth of a value in a logical position; nullptr-style failure via ok.
bool Truth(const QzFormulaValue& value, QzFormulaFrame& frame, bool& ok) {
    // Texts, times and ids have no truth value and fail the formula instead of counting as false.
    if (value.GetType() != Type::Number) {
        ok = false;
        QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
        return false;
    }
    ok = true;
    return value.IsNumberTrue();
}

QzFormulaValue& SetBool(QzFormulaValue& out, bool on) {
    out.SetNumber(on ? 1 : 0);
    return out;
}

} // namespace

const QzInternational& QzFormulaFrame::Settings() {
    // Fetched on first use and kept for the rest of the run; Evaluate clears the flag, so the next
    // run sees changed settings.
    if (!haveSettings) {
        settings = QzInternational::Current();
        haveSettings = true;
    }
    return settings;
}

const QzDatetime& QzFormulaFrame::Now() {
    // Read once per run, so that all uses of the current time within one evaluation agree.
    if (!haveNow) {
        now = QzDatetime::Now();
        haveNow = true;
    }
    return now;
}

QzDatetime QzFormulaLocal(QzFormulaFrame& frame, const QzDatetime& time) {
    QzDatetime local = time;
    // A date or a time alone names no instant, so there is nothing to convert and it stays as it
    // is.
    if (local.HasDate() && local.HasTime()) {
        local.AdjustToTimeZone(frame.Settings());
    }
    return local;
}

const QzFormulaValue* QzFormulaFail(QzFormulaFrame& frame, QzStatus status,
                                    const std::string& message) {
    // The first error wins; failures reported on the way up do not replace it. `status` must not
    // be 0, since 0 in the frame means that nothing has failed. The null result lets callers fail
    // and return in one statement.
    if (frame.status == 0) {
        frame.status = status;
        frame.message = message;
    }
    return nullptr;
}

bool QzFormulaStep(QzFormulaFrame& frame, std::size_t units) {
    // The count runs over the whole evaluation, not per op. The operators here charge one unit per
    // element before they build their result, so an oversized list is stopped before the work is
    // done.
    frame.steps += units;
    if (frame.steps > QzFormulaLimits::kMaxSteps) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "The formula needs too many steps");
        return false;
    }
    return true;
}

bool QzFormulaCharge(QzFormulaFrame& frame, const QzFormulaValue& value) {
    std::uint64_t bytes = 0;
    // The size of the string object is added to each text's length, so a long list of very short
    // texts still counts. The sum only grows during a run: nothing is given back when a value is
    // replaced.
    for (const std::string& text : value.Texts()) {
        bytes += text.size() + sizeof(std::string);
    }
    frame.bytes += bytes;
    if (frame.bytes > QzFormulaLimits::kMaxEvaluationBytes) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "The formula makes too much text");
        return false;
    }
    return true;
}

namespace QzFormulaCore {

const QzFormulaValue* Constant(const QzFormulaOp& op, QzFormulaFrame& frame) {
    (void)frame;
    // Points into the program itself, which evaluators may share; the value is not copied.
    return &op.constant;
}

const QzFormulaValue* Variable(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const auto slot = static_cast<std::size_t>(op.slot);
    if (frame.varSet[slot]) {
        return &frame.vars[slot];
    }
    // The slot is not set in this run, so Field gets past its own check of the same slot and
    // returns what it read from the note.
    return Field(op, frame);
}

const QzFormulaValue* Field(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    const int found = QzFormulaReadField(frame, op.name, out);
    if (found < 0) {
        return nullptr;
    }
    // Below 0 the read failed, and 0 means the note has no such item. An existing item therefore
    // wins over a DEFAULT, and the DEFAULT counts only once its statement has run.
    if (found == 0 && op.slot >= 0) {
        const auto slot = static_cast<std::size_t>(op.slot);
        if (frame.varSet[slot]) {
            return &frame.vars[slot];
        }
    }
    return &out;
}

// Prefix -, + and !, element by element on numbers.
const QzFormulaValue* Prefix(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = QzFormulaArg(op, frame, 0);
    if (!a) {
        return nullptr;
    }
    if (a->GetType() != Type::Number) {
        return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
    }
    if (!QzFormulaStep(frame, a->Count())) {
        return nullptr;
    }
    QzFormulaValue& out = frame.Reg(op);
    // An empty list passes through as an empty list, as there is no second operand to pair it
    // with.
    const std::size_t n = a->Count();
    out.Reset(Type::Number, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a->Numbers()[i];
        out.Numbers()[i] = op.op == Tok::Not ? (x == 0 ? 1 : 0) : op.op == Tok::Minus ? -x : x;
    }
    return &out;
}

// The result is as long as the longer operand. Number with number takes all four operators, text
// with text only +, time with time only -, and time with number + or -; other pairings are a type
// error.
const QzFormulaValue* Arithmetic(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = nullptr;
    const QzFormulaValue* b = nullptr;
    if (!QzFormulaOperands(op, frame, a, b)) {
        return nullptr;
    }
    const std::size_t na = a->Count();
    const std::size_t nb = b->Count();
    const std::size_t n = std::max(na, nb);
    if (!QzFormulaStep(frame, n)) {
        return nullptr;
    }
    QzFormulaValue& out = frame.Reg(op);
    const Type ta = a->GetType();
    const Type tb = b->GetType();
    if (ta == Type::Number && tb == Type::Number) {
        out.Reset(Type::Number, n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = a->Numbers()[Pick(i, na)];
            const double y = b->Numbers()[Pick(i, nb)];
            double r = 0;
            switch (op.op) {
            case Tok::Plus:
                r = x + y;
                break;
            case Tok::Minus:
                r = x - y;
                break;
            case Tok::Star:
                r = x * y;
                break;
            default:
                // Only the slash is left here. One zero divisor fails the whole list: 10:20 / 2:0
                // gives no result, not even for the first pair.
                if (y == 0) {
                    return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "Division by zero");
                }
                r = x / y;
                break;
            }
            out.Numbers()[i] = r;
        }
        return &out;
    }
    if (ta == Type::Text && tb == Type::Text && op.op == Tok::Plus) {
        // The lengths are added up first, so a result past either limit is refused before any text
        // is copied. "a":"b" + "-x" counts 3 and 3 and gives "a-x":"b-x".
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t length =
                a->Texts()[Pick(i, na)].size() + b->Texts()[Pick(i, nb)].size();
            total += length;
            if (length > QzFormulaLimits::kMaxTextLength ||
                total > QzFormulaLimits::kMaxValueBytes) {
                return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "Text is too long");
            }
        }
        out.Reset(Type::Text, n);
        for (std::size_t i = 0; i < n; ++i) {
            std::string& r = out.Texts()[i];
            r.assign(a->Texts()[Pick(i, na)]);
            r.append(b->Texts()[Pick(i, nb)]);
        }
        return &out;
    }
    if (ta == Type::Time && tb == Type::Time && op.op == Tok::Minus) {
        out.Reset(Type::Number, n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!TimeDifference(frame, a->Times()[Pick(i, na)], b->Times()[Pick(i, nb)],
                                out.Numbers()[i])) {
                return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
            }
        }
        return &out;
    }
    // A sum may have the time on either side; a difference needs it on the left, as a number minus
    // a time has no meaning.
    const bool timePlus = op.op == Tok::Plus && ((ta == Type::Time && tb == Type::Number) ||
                                                 (ta == Type::Number && tb == Type::Time));
    const bool timeMinus = op.op == Tok::Minus && ta == Type::Time && tb == Type::Number;
    if (timePlus || timeMinus) {
        const QzFormulaValue* time = ta == Type::Time ? a : b;
        const QzFormulaValue* seconds = ta == Type::Time ? b : a;
        const std::size_t nt = time->Count();
        const std::size_t ns = seconds->Count();
        out.Reset(Type::Time, n);
        for (std::size_t i = 0; i < n; ++i) {
            QzDatetime value = time->Times()[Pick(i, nt)];
            double delta = seconds->Numbers()[Pick(i, ns)];
            if (timeMinus) {
                delta = -delta;
            }
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused too. The limit also keeps the conversion to long long defined.
            if (!(delta > -3.2e11 && delta < 3.2e11) || value.IsEmpty()) {
                return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "Date-time out of range");
            }
            // Whole days and the remaining seconds, so that int parts never
            // overflow; a full value's instant moves by them (as hours), a
            // date's by whole days.
            const long long whole = static_cast<long long>(delta);
            const long long days = whole / 86400;
            const long long rest = whole % 86400;
            const bool full = value.HasDate() && value.HasTime();
            if (days > 4000000 || days < -4000000 ||
                value.Adjust(0, 0, full ? 0 : static_cast<int>(days),
                             full ? static_cast<int>(days * 24) : 0, 0,
                             static_cast<int>(rest)) != 0) {
                return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "Date-time out of range");
            }
            out.Times()[i] = value;
        }
        return &out;
    }
    return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
}

// True as soon as one pair satisfies the operator. Elements are paired by position, not each with
// all others: 1:2 = 2:1 is false, while 1:2:3 = 3 is true because the single 3 is repeated.
const QzFormulaValue* Compare(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = nullptr;
    const QzFormulaValue* b = nullptr;
    if (!QzFormulaOperands(op, frame, a, b)) {
        return nullptr;
    }
    const std::size_t na = a->Count();
    const std::size_t nb = b->Count();
    const std::size_t n = std::max(na, nb);
    if (!QzFormulaStep(frame, n)) {
        return nullptr;
    }
    const Type ta = a->GetType();
    const Type tb = b->GetType();
    bool any = false;
    if (ta == Type::Text && tb == Type::Text) {
        for (std::size_t i = 0; i < n && !any; ++i) {
            const std::string& x = a->Texts()[Pick(i, na)];
            const std::string& y = b->Texts()[Pick(i, nb)];
            if (op.op == Tok::Equal || op.op == Tok::NotEqual) {
                // Exact, so case matters. The index conditions that the compiler derives from
                // "item = text" stand for this test.
                any = x == y;
            } else {
                any = Holds(op.op, Sign(x.compare(y)));
            }
        }
    } else if (ta == Type::Number && tb == Type::Number) {
        for (std::size_t i = 0; i < n && !any; ++i) {
            const double x = a->Numbers()[Pick(i, na)];
            const double y = b->Numbers()[Pick(i, nb)];
            any = Holds(op.op, x < y ? -1 : x > y ? 1 : 0);
        }
    } else if (ta == Type::Time && tb == Type::Time) {
        for (std::size_t i = 0; i < n && !any; ++i) {
            any =
                Holds(op.op, CompareTimes(frame, a->Times()[Pick(i, na)], b->Times()[Pick(i, nb)]));
        }
    } else if (ta == Type::Unid && tb == Type::Unid) {
        for (std::size_t i = 0; i < n && !any; ++i) {
            any = Holds(op.op, CompareUnids(a->Unids()[Pick(i, na)], b->Unids()[Pick(i, nb)]));
        }
    } else if ((ta == Type::Unid && tb == Type::Text) || (ta == Type::Text && tb == Type::Unid)) {
        // An id compares with a text through its one text form.
        for (std::size_t i = 0; i < n && !any; ++i) {
            const std::string x = a->ElementText(Pick(i, na));
            const std::string y = b->ElementText(Pick(i, nb));
            any = Holds(op.op, Sign(x.compare(y)));
        }
    } else {
        return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
    }
    if (op.op == Tok::NotEqual) {
        // Makes != the exact opposite of =, true when no pair is equal: 1:2 != 1:3 is false, since
        // the first pair is equal.
        any = !any;
    }
    return &SetBool(frame.Reg(op), any);
}

const QzFormulaValue* Concatenate(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = nullptr;
    const QzFormulaValue* b = nullptr;
    if (!QzFormulaOperands(op, frame, a, b)) {
        return nullptr;
    }
    // Nothing is converted here: 1 : "a" is a type error.
    if (a->GetType() != b->GetType()) {
        return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
    }
    const std::size_t na = a->Count();
    const std::size_t nb = b->Count();
    // Checked before the register is resized, so a refused list costs no memory.
    if (na + nb > QzFormulaLimits::kMaxListElements) {
        return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "List is too long");
    }
    if (!QzFormulaStep(frame, na + nb)) {
        return nullptr;
    }
    QzFormulaValue& out = frame.Reg(op);
    switch (a->GetType()) {
    case Type::Text: {
        std::size_t total = 0;
        for (const auto& t : a->Texts()) {
            total += t.size();
        }
        for (const auto& t : b->Texts()) {
            total += t.size();
        }
        if (total > QzFormulaLimits::kMaxValueBytes) {
            return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "List is too long");
        }
        out.Reset(Type::Text, na + nb);
        std::copy(a->Texts().begin(), a->Texts().end(), out.Texts().begin());
        // The right list starts at index na, directly after the left one; order and duplicates are
        // kept.
        std::copy(b->Texts().begin(), b->Texts().end(), out.Texts().begin() + na);
        break;
    }
    case Type::Number:
        out.Reset(Type::Number, na + nb);
        std::copy(a->Numbers().begin(), a->Numbers().end(), out.Numbers().begin());
        std::copy(b->Numbers().begin(), b->Numbers().end(), out.Numbers().begin() + na);
        break;
    case Type::Time:
        out.Reset(Type::Time, na + nb);
        std::copy(a->Times().begin(), a->Times().end(), out.Times().begin());
        std::copy(b->Times().begin(), b->Times().end(), out.Times().begin() + na);
        break;
    case Type::Unid:
        out.Reset(Type::Unid, na + nb);
        std::copy(a->Unids().begin(), a->Unids().end(), out.Unids().begin());
        std::copy(b->Unids().begin(), b->Unids().end(), out.Unids().begin() + na);
        break;
    }
    return &out;
}

const QzFormulaValue* Logic(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // & and | share one precedence and run left to right; an operand whose
    // result cannot change the answer is not evaluated.
    const QzFormulaValue* first = QzFormulaArg(op, frame, 0);
    if (!first) {
        return nullptr;
    }
    bool ok = true;
    bool acc = Truth(*first, frame, ok);
    if (!ok) {
        return nullptr;
    }
    for (std::size_t i = 0; i < op.ops.size(); ++i) {
        const bool isAnd = op.ops[i] == Tok::And;
        // Skips x in "false & x" and "true | x", so an error or a wrong type in x goes unnoticed.
        // It goes on instead of stopping because a later operator can still change the answer: 0 &
        // x | y skips x but evaluates y.
        if (isAnd != acc) {
            continue;
        }
        const QzFormulaValue* next = QzFormulaArg(op, frame, i + 1);
        if (!next) {
            return nullptr;
        }
        // The earlier result can be dropped: "true & x" and "false | x" are both just x.
        acc = Truth(*next, frame, ok);
        if (!ok) {
            return nullptr;
        }
    }
    return &SetBool(frame.Reg(op), acc);
}

const QzFormulaValue* Statements(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* last = nullptr;
    for (std::size_t i = 0; i < op.args.size(); ++i) {
        if (!QzFormulaStep(frame, 1)) {
            return nullptr;
        }
        const QzFormulaValue* value = QzFormulaArg(op, frame, i);
        if (!value) {
            // A null alone is ambiguous; the frame's status separates a failure from a statement
            // without a value.
            if (frame.status != 0) {
                return nullptr;
            }
            continue; // REM has no value
        }
        last = value;
    }
    // With REM statements only, a value is still returned, because Evaluate treats null as a
    // failure.
    if (!last) {
        frame.lastCopy.SetText("");
        return &frame.lastCopy;
    }
    return last;
}

// Evaluates the operand into the op's variable slot; null when the operand failed.
QzFormulaValue* StoreVariable(const QzFormulaOp& op, QzFormulaFrame& frame,
                              const QzFormulaValue*& value) {
    value = QzFormulaArg(op, frame, 0);
    if (!value) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(op.slot);
    // In "x := x" with x already set, the operand is the slot itself and needs no copy. Otherwise
    // the value is copied, so that after "y := x" a new value for x leaves y alone.
    if (value != &frame.vars[slot]) {
        frame.vars[slot] = *value;
    }
    // Marked after the operand has succeeded, so a failed assignment never makes the slot
    // readable.
    frame.varSet[slot] = 1;
    return &frame.vars[slot];
}

const QzFormulaValue* Assign(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = nullptr;
    return StoreVariable(op, frame, value);
}

const QzFormulaValue* FieldAssign(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = QzFormulaArg(op, frame, 0);
    // The note is changed at once, so later reads of the field in the same run go to the changed
    // note.
    if (!value || !QzFormulaWriteField(frame, op.name, *value)) {
        return nullptr;
    }
    return value;
}

const QzFormulaValue* DefaultAssign(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = nullptr;
    // The value is worked out and stored even when the note has the item; Field decides at each
    // read which of the two to use.
    return StoreVariable(op, frame, value) ? value : nullptr;
}

const QzFormulaValue* Select(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = QzFormulaArg(op, frame, 0);
    if (!value) {
        return nullptr;
    }
    bool ok = true;
    const bool truth = Truth(*value, frame, ok);
    if (!ok) {
        return nullptr;
    }
    // Recorded only once the truth is known. It does not end the run, and a later SELECT
    // overwrites it.
    frame.selectSeen = true;
    frame.selectValue = truth;
    return value;
}

const QzFormulaValue* Rem(const QzFormulaOp& op, QzFormulaFrame& frame) {
    (void)op;
    (void)frame;
    // Leaves the status at 0, by which Statements tells this null from a failure.
    return nullptr;
}

} // namespace QzFormulaCore

QzFormulaEvaluator::QzFormulaEvaluator(std::shared_ptr<const QzFormulaProgram> program)
    : m_program(std::move(program))
    , m_frame(std::make_unique<QzFormulaFrame>()) {
    // Sizes the frame once for the program, so evaluating many notes reuses the same registers and
    // variables. A null program is accepted here and reported by Evaluate. As there is just one
    // frame, an evaluator can serve one run at a time.
    if (m_program) {
        m_frame->regs.resize(m_program->RegisterCount());
        m_frame->vars.resize(m_program->VariableCount());
        m_frame->varSet.assign(m_program->VariableCount(), 0);
    }
}

QzFormulaEvaluator::~QzFormulaEvaluator() = default;

QzStatus QzFormulaEvaluator::Evaluate(IQzFormulaNote& note, const QzFormulaContext& context) {
    QzFormulaFrame& frame = *m_frame;
    if (!m_program) {
        frame.status = QZ_ERR_INVALID_ARG;
        frame.message = "No compiled formula to evaluate";
        frame.last = nullptr;
        return frame.status;
    }
    // Only pointers are kept, so the note and the context must live until the run ends.
    frame.note = &note;
    frame.context = &context;
    frame.steps = 0;
    frame.bytes = 0;
    frame.status = 0;
    frame.message.clear();
    frame.selectSeen = false;
    frame.selectValue = false;
    frame.modified = false;
    frame.haveSettings = false;
    frame.haveNow = false;
    frame.last = nullptr;
    // Old variable values may stay in `vars`, since nothing reads a slot whose flag is 0. Without
    // this step a variable could carry over from the previous note.
    std::fill(frame.varSet.begin(), frame.varSet.end(), 0);
    const QzFormulaOp& root = m_program->Root();
    // Exceptions become a status here, so callers have one way to learn of a failure. An error the
    // frame already holds is kept.
    try {
        frame.last = root.eval(root, frame);
    } catch (const QzStatusException& thrown) {
        // A value call of the client threw because the switch is on.
        QzFormulaFail(frame, thrown.status() ? thrown.status() : QZ_ERR_INVALID_ARG,
                      "The formula failed");
    } catch (const std::bad_alloc&) {
        QzFormulaFail(frame, QZ_ERR_NO_MEMORY, "Out of memory");
    } catch (...) {
        QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "The formula failed");
    }
    if (frame.status != 0 || !frame.last) {
        if (frame.status == 0) {
            QzFormulaFail(frame, QZ_ERR_INVALID_ARG, "The formula has no value");
        }
        // Replaces whatever the run had produced, so GetValue never returns a half-finished
        // result. Changes already made to the note are not undone.
        frame.lastCopy.SetText("");
        frame.last = &frame.lastCopy;
        return frame.status;
    }
    return 0;
}

const QzFormulaValue& QzFormulaEvaluator::GetValue() const {
    // The reference may point into a register, a variable, the program or lastCopy, so it holds
    // until the next Evaluate or the end of the evaluator.
    return m_frame->last ? *m_frame->last : m_frame->lastCopy;
}

bool QzFormulaEvaluator::Matches() const {
    const QzFormulaFrame& frame = *m_frame;
    if (frame.status != 0) {
        return false;
    }
    // A SELECT outranks the last value: "SELECT 1; 0" matches although the formula's value is 0.
    if (frame.selectSeen) {
        return frame.selectValue;
    }
    return frame.last && frame.last->IsNumberTrue();
}

bool QzFormulaEvaluator::NoteModified() const {
    // Can be true after a failure as well, when a field was written before the error occurred.
    return m_frame->modified;
}

const std::string& QzFormulaEvaluator::GetErrorMessage() const {
    return m_frame->message;
}

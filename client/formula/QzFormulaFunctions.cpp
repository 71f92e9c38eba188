/*
 * Implements the @functions of the formula language: a name table for lookup, an argument-count
 * check, and a switch from function id to the routine that computes it. A routine receives its op
 * and the frame, evaluates arguments on demand through QzFormulaArg or ArgOf, and then either
 * fills the op's own register or passes on the value of an argument. A null pointer means the
 * evaluation has failed, so callers hand it up at once and leave the recorded status alone.
 * Routines index op.args without checking its size, so a call has to satisfy
 * QzFormulaArgumentCountFits before it is run. The frame is the shared state: registers, note,
 * context, settings and the step budget that list and text loops draw on.
 */
#include "QzFormulaFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CharacterSet.h"
#include "QzFormulaLimits.h"
#include "QzFormulaOp.h"
#include "QzNumber.h"

namespace {

using Id = QzFormulaFunctionId;
using Type = QzFormulaValue::Type;
// Marks an open upper bound in the table, as for @If and @Sum. QzFormulaArgumentCountFits compares
// maxArgs with it before treating maxArgs as a real limit.
constexpr std::uint8_t kAny = QzFormulaFunctionInfo::kAnyCount;

// In alphabetical order; looked up without regard to case.
const QzFormulaFunctionInfo kFunctions[] = {
    {"Abs", Id::Abs, 1, 1, false},
    {"Adjust", Id::Adjust, 7, 7, false},
    {"All", Id::All, 0, 0, false},
    {"AllDescendants", Id::AllDescendants, 0, 0, false},
    {"Author", Id::Author, 0, 0, false},
    {"Begins", Id::Begins, 2, 2, false},
    {"Contains", Id::Contains, 2, 2, false},
    {"Created", Id::Created, 0, 0, false},
    {"Date", Id::Date, 1, 6, false},
    {"Day", Id::Day, 1, 1, false},
    {"DbName", Id::DbName, 0, 0, false},
    {"DbTitle", Id::DbTitle, 0, 0, false},
    {"DocumentUniqueID", Id::DocumentUniqueID, 0, 0, false},
    {"Elements", Id::Elements, 1, 1, false},
    {"Ends", Id::Ends, 2, 2, false},
    {"Explode", Id::Explode, 1, 4, false},
    {"Failure", Id::Failure, 1, 1, false},
    {"False", Id::False, 0, 0, false},
    {"GetField", Id::GetField, 1, 1, false},
    {"Hour", Id::Hour, 1, 1, false},
    {"If", Id::If, 3, kAny, false},
    {"Implode", Id::Implode, 1, 2, false},
    {"Integer", Id::Integer, 1, 1, false},
    {"IsAvailable", Id::IsAvailable, 1, 1, true},
    {"IsMember", Id::IsMember, 2, 2, false},
    {"IsNotMember", Id::IsNotMember, 2, 2, false},
    {"IsNumber", Id::IsNumber, 1, 1, false},
    {"IsResponseDoc", Id::IsResponseDoc, 0, 0, false},
    {"IsText", Id::IsText, 1, 1, false},
    {"IsTime", Id::IsTime, 1, 1, false},
    {"IsUnavailable", Id::IsUnavailable, 1, 1, true},
    {"Left", Id::Left, 2, 2, false},
    {"Length", Id::Length, 1, 1, false},
    {"LowerCase", Id::LowerCase, 1, 1, false},
    {"Max", Id::Max, 1, 2, false},
    {"Member", Id::Member, 2, 2, false},
    {"Middle", Id::Middle, 3, 3, false},
    {"Min", Id::Min, 1, 2, false},
    {"Minute", Id::Minute, 1, 1, false},
    {"Modified", Id::Modified, 0, 0, false},
    {"Month", Id::Month, 1, 1, false},
    {"No", Id::No, 0, 0, false},
    {"NoteID", Id::NoteID, 0, 0, false},
    {"Now", Id::Now, 0, 0, false},
    {"ProperCase", Id::ProperCase, 1, 1, false},
    {"Replace", Id::Replace, 3, 3, false},
    {"ReplaceSubstring", Id::ReplaceSubstring, 3, 3, false},
    {"Right", Id::Right, 2, 2, false},
    {"Round", Id::Round, 1, 2, false},
    {"Second", Id::Second, 1, 1, false},
    {"SetField", Id::SetField, 2, 2, false},
    {"Subset", Id::Subset, 2, 2, false},
    {"Success", Id::Success, 0, 0, false},
    {"Sum", Id::Sum, 1, kAny, false},
    {"Text", Id::Text, 1, 1, false},
    {"TextToNumber", Id::TextToNumber, 1, 1, false},
    {"TextToTime", Id::TextToTime, 1, 1, false},
    {"Today", Id::Today, 0, 0, false},
    {"Trim", Id::Trim, 1, 1, false},
    {"True", Id::True, 0, 0, false},
    {"Unique", Id::Unique, 1, 1, false},
    {"UpperCase", Id::UpperCase, 1, 1, false},
    {"UserName", Id::UserName, 0, 0, false},
    {"Weekday", Id::Weekday, 1, 1, false},
    {"Word", Id::Word, 3, 3, false},
    {"Year", Id::Year, 1, 1, false},
    {"Yes", Id::Yes, 0, 0, false},
};

// Lets a shorter list be paired with a longer one by repeating its last element: with count 3,
// index 1 stays 1 and index 5 becomes 2. The count must be at least 1, because count - 1 wraps
// around for 0.
std::size_t Pick(std::size_t i, std::size_t count) {
    return i < count ? i : count - 1;
}

// Texts are Windows-1252: every letter of it has its case changed.
char Upper(char c) {
    // The cast to unsigned char matters where char is signed: a byte such as 0xE9 would otherwise
    // reach the lookup as a negative number instead of 233.
    return static_cast<char>(Cp1252ToUpper(static_cast<unsigned char>(c)));
}
char Lower(char c) {
    return static_cast<char>(Cp1252ToLower(static_cast<unsigned char>(c)));
}
// Sharp s has no upper-case form but is a letter all the same.
bool IsLetter(char c) {
    // A letter is recognised by having two different case forms, which is why the one exception
    // has to be named by its code. Without it @ProperCase would see a word break after the sharp s
    // and capitalise the letter that follows.
    return Upper(c) != Lower(c) || static_cast<unsigned char>(c) == 0xDF;
}

// The shared answer for an argument of the wrong type. Functions return its result directly, while
// bool helpers call it for its effect on the frame and then return false.
const QzFormulaValue* TypeError(QzFormulaFrame& frame) {
    return QzFormulaFail(frame, QZ_ERR_FORMULA_TYPE, kQzFormulaTypeMessage);
}

// Records an argument error whose value, rather than type, is unacceptable. As with TypeError, the
// caller must stop right after it.
const QzFormulaValue* BadArgument(QzFormulaFrame& frame, const char* message) {
    return QzFormulaFail(frame, QZ_ERR_INVALID_ARG, message);
}

// Sets the op's register to a one-element number. Truth values go through here too, as 1 and 0,
// since conditions in this language are numbers.
const QzFormulaValue* Number(const QzFormulaOp& op, QzFormulaFrame& frame, double value) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetNumber(value);
    return &out;
}

// Sets the op's register to a one-element text. The value is taken as a view, so its characters
// must stay alive until SetText returns; a temporary string in the call expression does.
const QzFormulaValue* Text(const QzFormulaOp& op, QzFormulaFrame& frame, std::string_view value) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetText(value);
    return &out;
}

// Evaluates argument i and checks its type.
const QzFormulaValue* ArgOf(const QzFormulaOp& op, QzFormulaFrame& frame, std::size_t i,
                            Type type) {
    // This is where the argument runs, including any side effect such as a nested @SetField.
    // Calling ArgOf twice for one index would therefore evaluate it twice.
    const QzFormulaValue* value = QzFormulaArg(op, frame, i);
    if (!value) {
        return nullptr;
    }
    if (value->GetType() != type) {
        return TypeError(frame);
    }
    // Callers read element 0 straight after this call, so an empty list has to be turned away
    // here.
    if (value->Count() == 0) {
        return BadArgument(frame, "A list has no elements");
    }
    // Charges one step per element up front, so a plain loop over the value needs no charge of its
    // own. Work that also grows with text length is charged separately by the callers.
    if (!QzFormulaStep(frame, value->Count())) {
        return nullptr;
    }
    return value;
}

// The first element of a number argument, as an integer in a sane range.
bool IntArg(const QzFormulaOp& op, QzFormulaFrame& frame, std::size_t i, long long& out) {
    // Only the first element counts; further elements are evaluated but ignored.
    const QzFormulaValue* value = ArgOf(op, frame, i, Type::Number);
    if (!value) {
        return false;
    }
    const double number = value->Numbers()[0];
    // The finite test covers NaN, which would pass both comparisons. The bound of 1e9 also keeps
    // the result inside a 32-bit int, which PartArg relies on when it narrows the value.
    if (!std::isfinite(number) || number > 1e9 || number < -1e9) {
        BadArgument(frame, "Number out of range");
        return false;
    }
    // The fraction is cut toward zero: 2.9 becomes 2 and -2.9 becomes -2. A count of 0.5 thus
    // arrives as 0, which @Subset refuses.
    out = static_cast<long long>(number);
    return true;
}

// Lists of at most the limit, texts of at most the limit.
bool TextFits(QzFormulaFrame& frame, std::size_t length) {
    // A length equal to the limit is still accepted. On false the error is already recorded, so
    // the caller only has to return.
    if (length > QzFormulaLimits::kMaxTextLength) {
        BadArgument(frame, "Text is too long");
        return false;
    }
    return true;
}

bool ListFits(QzFormulaFrame& frame, std::size_t count) {
    // Meant to be asked with the size the list is about to have, before the element is added, so
    // that the list never grows past the limit.
    if (count > QzFormulaLimits::kMaxListElements) {
        BadArgument(frame, "List is too long");
        return false;
    }
    return true;
}

// Makes an empty result list the one-element list "" (a value always has an
// element).
void NotEmpty(QzFormulaValue& out) {
    // Used by functions that may drop every element, such as @Explode and @Trim. Other code reads
    // element 0 without asking for the count, so an empty list must not leave here.
    if (out.Count() == 0) {
        out.SetText("");
    }
}

// Compares one element of each list. The type is taken from `a` alone, so the caller must have
// made sure that `b` has the same type and that both indexes are in range. Text comparison is
// exact, so "Abc" and "abc" differ.
bool SameElement(const QzFormulaValue& a, std::size_t i, const QzFormulaValue& b, std::size_t j) {
    switch (a.GetType()) {
    case Type::Text:
        return a.Texts()[i] == b.Texts()[j];
    case Type::Number:
        return a.Numbers()[i] == b.Numbers()[j];
    case Type::Time:
        return a.Times()[i].Compare(b.Times()[j]) == 0;
    case Type::Unid:
        // Both sides are wrapped in QzUniversalID so that its equality operator decides.
        return QzUniversalID(a.Unids()[i]) == QzUniversalID(b.Unids()[j]);
    }
    return false;
}

// Linear search for element j of `value`. The cost is the length of `list` per call, which is why
// TwoLists charges the product of both lengths before the membership functions use it.
bool Contains(const QzFormulaValue& list, const QzFormulaValue& value, std::size_t j) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (SameElement(list, i, value, j)) {
            return true;
        }
    }
    return false;
}

// ---- the required set ---------------------------------------------------

const QzFormulaValue* FnAllDescendants(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, frame.context->parentSelected ? 1 : 0);
}

// The result has the type Unid, not Text: @IsText answers 0 for it, and functions that insist on
// text need it wrapped in @Text first.
const QzFormulaValue* FnDocumentUniqueID(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetUnid(frame.note->GetUniversalID());
    return &out;
}

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. Trailing
// zeros are dropped, and very large or small values switch to exponent form: 1e15 gives "1e+15".
// The decimal mark follows the C locale, not the frame's settings.
std::string NumberText(double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
    return buffer;
}

// Converts element by element, so a list of three numbers becomes a list of three texts.
const QzFormulaValue* FnText(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = QzFormulaArg(op, frame, 0);
    if (!value) {
        return nullptr;
    }
    const std::size_t n = value->Count();
    if (!QzFormulaStep(frame, n)) {
        return nullptr;
    }
    // Text needs no conversion, so the argument's own value is passed on and the op's register
    // stays untouched.
    if (value->GetType() == Type::Text) {
        return value;
    }
    QzFormulaValue& out = frame.Reg(op);
    // The texts are collected aside because Reset gives the register a new type and size; by then
    // the argument has been read completely.
    std::vector<std::string> texts(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (value->GetType()) {
        case Type::Number:
            texts[i] = NumberText(value->Numbers()[i]);
            break;
        case Type::Time: {
            // Local text to whole seconds, as @TextToTime reads it back.
            texts[i] = QzFormulaLocal(frame, value->Times()[i]).GetText(frame.Settings());
            break;
        }
        case Type::Unid:
            texts[i] = value->ElementText(i);
            break;
        // Cannot be reached, since text returned earlier; it is listed so that the switch names
        // each type.
        case Type::Text:
            break;
        }
    }
    out.Reset(Type::Text, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.Texts()[i].swap(texts[i]);
    }
    return &out;
}

// Times are passed through unchanged, text is parsed with the frame's settings, and other types
// are a type error. One unreadable element fails the whole call, so there is no partly converted
// list.
const QzFormulaValue* FnTextToTime(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = QzFormulaArg(op, frame, 0);
    if (!value) {
        return nullptr;
    }
    if (value->GetType() == Type::Time) {
        return value;
    }
    if (value->GetType() != Type::Text) {
        return TypeError(frame);
    }
    const std::size_t n = value->Count();
    if (!QzFormulaStep(frame, n)) {
        return nullptr;
    }
    std::vector<QzDatetime> times(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string text = QzFormulaTrim(value->Texts()[i]);
        // Blank text is refused before parsing. A missing field reads as one empty text, so
        // applying @TextToTime to it ends the evaluation with a date-time error.
        if (text.empty() || times[i].SetText(text.c_str(), frame.Settings()) != 0) {
            return QzFormulaFail(frame, QZ_ERR_BAD_DATETIME, "Text cannot be read as a date-time");
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Time, n);
    // The register is filled only after each element has parsed, so a failure leaves it as it was.
    std::copy(times.begin(), times.end(), out.Times().begin());
    return &out;
}

const QzFormulaValue* FnCreated(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetTime(QzDatetime(frame.note->GetCreated()));
    return &out;
}

const QzFormulaValue* FnModified(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetTime(QzDatetime(frame.note->GetModified()));
    return &out;
}

// Reads a field whose name is computed at run time. Only the first element of the name list is
// used.
const QzFormulaValue* FnGetField(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* name = ArgOf(op, frame, 0, Type::Text);
    if (!name) {
        return nullptr;
    }
    // The name is copied before the register is touched, so writing the result cannot disturb it.
    const std::string field = name->Texts()[0];
    QzFormulaValue& out = frame.Reg(op);
    // A negative answer is the only failure; the other answers leave a usable value in `out`.
    if (QzFormulaReadField(frame, field, out) < 0) {
        return nullptr;
    }
    return &out;
}

// Takes the field name from the argument's node instead of evaluating it, because the value of a
// missing field could not be told from that of an existing empty one. The argument must therefore
// be a plain field name. Type, data and length are required by FindItem but not used.
bool HasItem(const QzFormulaOp& op, QzFormulaFrame& frame) {
    WORD type = 0;
    const BYTE* data = nullptr;
    std::size_t length = 0;
    return frame.note->FindItem(op.args[0]->name, type, data, length);
}

const QzFormulaValue* FnIsAvailable(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, HasItem(op, frame) ? 1 : 0);
}

// The exact opposite of @IsAvailable, built on the same lookup, so the two cannot disagree about a
// note.
const QzFormulaValue* FnIsUnavailable(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, HasItem(op, frame) ? 0 : 1);
}

// Gives a two-element list, server first and file path second. Both elements exist even without a
// database, so taking either one with @Subset works the same way in both cases.
const QzFormulaValue* FnDbName(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Text, 2);
    const IQzFormulaDatabase* database = frame.context->database;
    out.Texts()[0] = database ? database->GetServer() : std::string();
    out.Texts()[1] = database ? database->GetFilePath() : std::string();
    return &out;
}

const QzFormulaValue* FnDbTitle(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const IQzFormulaDatabase* database = frame.context->database;
    // Both branches yield a string that lives until the end of the full expression, long enough
    // for Text to store it.
    return Text(op, frame, database ? database->GetTitle() : std::string());
}

// Element i of `from` into element j of `out` (of the same type).
void CopyElement(const QzFormulaValue& from, std::size_t i, QzFormulaValue& out, std::size_t j) {
    // Neither resizes nor checks types: `out` must already have been Reset to the type of `from`
    // with more than j elements.
    switch (from.GetType()) {
    case Type::Text:
        out.Texts()[j] = from.Texts()[i];
        break;
    case Type::Number:
        out.Numbers()[j] = from.Numbers()[i];
        break;
    case Type::Time:
        out.Times()[j] = from.Times()[i];
        break;
    case Type::Unid:
        out.Unids()[j] = from.Unids()[i];
        break;
    }
}

// Copies elements [first, first + count) of `from` into `out`.
void CopyRange(const QzFormulaValue& from, std::size_t first, std::size_t count,
               QzFormulaValue& out) {
    // Reset comes before the first read of `from`, so `from` and `out` must be different objects.
    // The caller must also keep first + count within the source.
    out.Reset(from.GetType(), count);
    for (std::size_t i = 0; i < count; ++i) {
        CopyElement(from, first + i, out, i);
    }
}

// A positive count takes elements from the front, a negative one from the back, in both cases in
// their original order.
const QzFormulaValue* FnSubset(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* list = QzFormulaArg(op, frame, 0);
    if (!list) {
        return nullptr;
    }
    long long n = 0;
    if (!IntArg(op, frame, 1, n)) {
        return nullptr;
    }
    // Zero is an error rather than an empty result, since a value cannot be an empty list.
    if (n == 0) {
        return BadArgument(frame, "@Subset needs a count other than 0");
    }
    const std::size_t count = list->Count();
    if (!QzFormulaStep(frame, count)) {
        return nullptr;
    }
    // The count is clamped to the list length, so asking for 10 of 3 elements gives all 3. IntArg
    // has already bounded n, so taking its absolute value cannot overflow.
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(std::llabs(n), count));
    QzFormulaValue& out = frame.Reg(op);
    // For a list of five and n = -2, want is 2 and copying starts at 5 - 2 = 3, which gives the
    // last two elements.
    CopyRange(*list, n > 0 ? 0 : count - want, want, out);
    return &out;
}

// Splits each element of the text list and puts all the pieces into one flat list. The optional
// arguments are separators, whether empty pieces are kept, and whether line ends also separate.
const QzFormulaValue* FnExplode(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    // Each character of this string separates by itself; it is not one multi-character separator.
    // A given argument replaces the default set, and only its first element is used.
    std::string separators = " ,;";
    bool keepEmpty = false;
    bool newlines = true;
    if (op.args.size() > 1) {
        const QzFormulaValue* given = ArgOf(op, frame, 1, Type::Text);
        if (!given) {
            return nullptr;
        }
        separators = given->Texts()[0];
    }
    if (op.args.size() > 2) {
        const QzFormulaValue* flag = ArgOf(op, frame, 2, Type::Number);
        if (!flag) {
            return nullptr;
        }
        keepEmpty = flag->IsNumberTrue();
    }
    if (op.args.size() > 3) {
        const QzFormulaValue* flag = ArgOf(op, frame, 3, Type::Number);
        if (!flag) {
            return nullptr;
        }
        newlines = flag->IsNumberTrue();
    }
    // Added after the separator argument has been read, so a custom set still splits at line ends
    // unless the fourth argument is 0.
    if (newlines) {
        separators += "\r\n";
    }
    std::vector<std::string> pieces;
    for (const std::string& element : text->Texts()) {
        if (!QzFormulaStep(frame, 1 + element.size() / 16)) {
            return nullptr;
        }
        std::size_t start = 0;
        // The loop runs one position past the text, so that the end closes the last piece just as
        // a separator would. The size test comes first in the condition below and keeps that extra
        // round from searching for a character.
        for (std::size_t i = 0; i <= element.size(); ++i) {
            if (i < element.size() && separators.find(element[i]) == std::string::npos) {
                continue;
            }
            // Two separators in a row leave i equal to start. With separator ",", the text "a,,b"
            // gives "a" and "b", or "a", "" and "b" when empty pieces are kept.
            if (i > start || keepEmpty) {
                if (!ListFits(frame, pieces.size() + 1)) {
                    return nullptr;
                }
                pieces.push_back(element.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Text, pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out.Texts()[i].swap(pieces[i]);
    }
    // An empty text, or one made only of separators, can leave no pieces at all.
    NotEmpty(out);
    return &out;
}

// Eight upper-case hexadecimal digits padded with zeros: note ID 2310 becomes "NT00000906". Ten
// characters and the terminator fit the buffer.
const QzFormulaValue* FnNoteID(const QzFormulaOp& op, QzFormulaFrame& frame) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "NT%08X", static_cast<unsigned>(frame.note->GetNoteID()));
    return Text(op, frame, buffer);
}

// Serves each function that is constantly true: @All, @Success, @True and @Yes. SELECT @All
// matches every note because a nonzero number is true.
const QzFormulaValue* FnOne(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, 1);
}

const QzFormulaValue* FnZero(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, 0);
}

// ---- the common set -----------------------------------------------------

const QzFormulaValue* FnIf(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // Conditions in order; only the chosen value is evaluated.
    const std::size_t last = op.args.size() - 1;
    // The argument count is odd, so conditions sit at even indexes and `last` is the else value.
    // With five arguments, 0 and 2 are conditions, 1 and 3 their values, and 4 the default.
    for (std::size_t i = 0; i < last; i += 2) {
        const QzFormulaValue* condition = QzFormulaArg(op, frame, i);
        if (!condition) {
            return nullptr;
        }
        // Text or time as a condition is an error, not false, so a missing field used as a
        // condition ends the evaluation.
        if (condition->GetType() != Type::Number) {
            return TypeError(frame);
        }
        if (condition->IsNumberTrue()) {
            // The branches not taken are never evaluated, so a @SetField or an error inside them
            // has no effect. The result may have a different type depending on the branch.
            return QzFormulaArg(op, frame, i + 1);
        }
    }
    return QzFormulaArg(op, frame, last);
}

enum class Match { Contains, Begins, Ends };

// True as soon as one text of the first list matches one part of the second. Matching is
// case-sensitive, and an empty part matches everything in all three modes.
const QzFormulaValue* TextMatch(const QzFormulaOp& op, QzFormulaFrame& frame, Match how) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    const QzFormulaValue* part = ArgOf(op, frame, 1, Type::Text);
    if (!part) {
        return nullptr;
    }
    bool any = false;
    for (const std::string& t : text->Texts()) {
        // The charge covers one text against all parts and grows with the text's length: four
        // parts and a text of 640 characters cost 4 * 11 = 44 steps.
        if (!QzFormulaStep(frame, part->Count() * (1 + t.size() / 64))) {
            return nullptr;
        }
        for (const std::string& p : part->Texts()) {
            if (how == Match::Contains) {
                any = t.find(p) != std::string::npos;
            } else if (how == Match::Begins) {
                // compare cuts the range at the end of the text, so a part longer than the text
                // simply compares unequal.
                any = t.compare(0, p.size(), p) == 0;
            } else {
                // The size test has to come first: with a part longer than the text the
                // subtraction would wrap and compare would throw.
                any = t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
            }
            if (any) {
                return Number(op, frame, 1);
            }
        }
    }
    return Number(op, frame, 0);
}

const QzFormulaValue* FnContains(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TextMatch(op, frame, Match::Contains);
}

const QzFormulaValue* FnBegins(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TextMatch(op, frame, Match::Begins);
}

const QzFormulaValue* FnEnds(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TextMatch(op, frame, Match::Ends);
}

// Applies `piece` to each element of a text argument 0; the other arguments
// are read once before.
template <typename Piece>
const QzFormulaValue* MapTexts(const QzFormulaOp& op, QzFormulaFrame& frame,
                               const QzFormulaValue& text, Piece piece) {
    // Results are gathered here and moved into the register only after the last call of `piece`.
    // The text, and whatever the callback refers to, are thus still intact while they are being
    // read.
    std::vector<std::string> results(text.Count());
    for (std::size_t i = 0; i < text.Count(); ++i) {
        if (!QzFormulaStep(frame, 1 + text.Texts()[i].size() / 64)) {
            return nullptr;
        }
        // A callback that returns false must have recorded the error itself; nothing is added
        // here.
        if (!piece(text.Texts()[i], results[i])) {
            return nullptr;
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Text, results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        out.Texts()[i].swap(results[i]);
    }
    return &out;
}

// @Left and @Right: a count of characters, or the text before (after) the
// first occurrence of a text.
const QzFormulaValue* LeftRight(const QzFormulaOp& op, QzFormulaFrame& frame, bool left) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    const QzFormulaValue* how = QzFormulaArg(op, frame, 1);
    if (!how) {
        return nullptr;
    }
    if (how->GetType() == Type::Number) {
        // Negative, zero, NaN and infinite counts all become 0 and give empty text rather than an
        // error. Large counts are capped before the cast and then cut to each text's length.
        const double n = how->Numbers()[0];
        const std::size_t count =
            n <= 0 || !std::isfinite(n) ? 0 : static_cast<std::size_t>(std::min(n, 1e12));
        return MapTexts(op, frame, *text, [&](const std::string& t, std::string& r) {
            const std::size_t take = std::min(count, t.size());
            // With "abcdef" and a count of 2, the left form gives "ab" and the right form "ef".
            r = left ? t.substr(0, take) : t.substr(t.size() - take);
            return true;
        });
    }
    if (how->GetType() != Type::Text) {
        return TypeError(frame);
    }
    const std::string needle = how->Texts()[0];
    return MapTexts(op, frame, *text, [&](const std::string& t, std::string& r) {
        // With "a=b=c" and "=", the left form gives "a" and the right form "b=c", because both use
        // the first occurrence. A text without the needle gives "".
        const auto at = t.find(needle);
        if (at == std::string::npos) {
            r.clear();
        } else {
            r = left ? t.substr(0, at) : t.substr(at + needle.size());
        }
        return true;
    });
}

const QzFormulaValue* FnLeft(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return LeftRight(op, frame, true);
}

const QzFormulaValue* FnRight(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return LeftRight(op, frame, false);
}

// @Middle(text; start; count): start is a number of characters to skip or a
// text after whose first occurrence to begin; count is a number (negative:
// that many characters before the start) or a text at which to stop.
const QzFormulaValue* FnMiddle(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    const QzFormulaValue* start = QzFormulaArg(op, frame, 1);
    if (!start) {
        return nullptr;
    }
    // The type is checked before the third argument is evaluated, so a bad start prevents any side
    // effect of the count.
    if (start->GetType() != Type::Number && start->GetType() != Type::Text) {
        return TypeError(frame);
    }
    const QzFormulaValue startValue = *start;
    const QzFormulaValue* count = QzFormulaArg(op, frame, 2);
    if (!count) {
        return nullptr;
    }
    if (count->GetType() != Type::Number && count->GetType() != Type::Text) {
        return TypeError(frame);
    }
    return MapTexts(op, frame, *text, [&](const std::string& t, std::string& r) {
        std::size_t from = 0;
        // Start is worked out anew for each text, because a text marker can stand at a different
        // position in each one.
        if (startValue.GetType() == Type::Number) {
            const double n = startValue.Numbers()[0];
            from = n <= 0 || !std::isfinite(n) ? 0 : static_cast<std::size_t>(std::min(n, 1e12));
        } else {
            // A start marker that does not occur gives empty text, whereas a missing end marker
            // takes the rest of the text.
            const auto at = t.find(startValue.Texts()[0]);
            if (at == std::string::npos) {
                r.clear();
                return true;
            }
            from = at + startValue.Texts()[0].size();
        }
        // substr throws when its start lies beyond the end, so the position is clamped. Skipping
        // 10 characters of "abc" yields "".
        from = std::min(from, t.size());
        if (count->GetType() == Type::Text) {
            // The search for the end marker starts after the start marker, so both may be the
            // same. In "x[def]y" with "[" and "]", from is 2, end is 5 and the result is "def".
            const auto end = t.find(count->Texts()[0], from);
            r = end == std::string::npos ? t.substr(from) : t.substr(from, end - from);
            return true;
        }
        const double n = count->Numbers()[0];
        if (!std::isfinite(n)) {
            r.clear();
        } else if (n >= 0) {
            r = t.substr(from, static_cast<std::size_t>(std::min(n, 1e12)));
        } else {
            // A negative count reads backwards from the start but keeps the text order: for
            // "abcdef", start 4 and count -2, first is 2 and the result is "cd". Going back
            // further than the beginning stops at 0.
            const std::size_t back = static_cast<std::size_t>(std::min(-n, 1e12));
            const std::size_t first = back > from ? 0 : from - back;
            r = t.substr(first, from - first);
        }
        return true;
    });
}

// One number per element, not a total. Bytes are counted, which equals characters because the
// texts are in a single-byte character set.
const QzFormulaValue* FnLength(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    QzFormulaValue& out = frame.Reg(op);
    const std::size_t n = text->Count();
    out.Reset(Type::Number, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.Numbers()[i] = static_cast<double>(text->Texts()[i].size());
    }
    return &out;
}

const QzFormulaValue* FnTrim(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // Blanks at both ends go, inner runs become one blank, empty elements go.
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    std::vector<std::string> kept;
    for (const std::string& t : text->Texts()) {
        if (!QzFormulaStep(frame, 1 + t.size() / 64)) {
            return nullptr;
        }
        std::string r;
        bool blank = false;
        for (char c : t) {
            if (c == ' ' || c == '\t') {
                // A blank is only noted, and only once the result has some text. Leading blanks
                // therefore vanish, and trailing ones are never written because no further
                // character follows them.
                blank = !r.empty();
                continue;
            }
            // A whole run is written as one space just before the next character: "  a   b "
            // becomes "a b". A tab also comes out as a space.
            if (blank) {
                r.push_back(' ');
                blank = false;
            }
            r.push_back(c);
        }
        if (!r.empty()) {
            kept.push_back(std::move(r));
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Text, kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out.Texts()[i].swap(kept[i]);
    }
    // When each element was blank, the answer is one empty text.
    NotEmpty(out);
    return &out;
}

enum class Case { Upper, Lower, Proper };

const QzFormulaValue* ChangeCase(const QzFormulaOp& op, QzFormulaFrame& frame, Case how) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    return MapTexts(op, frame, *text, [&](const std::string& t, std::string& r) {
        r = t;
        // Reset for each element, so every text of a list starts a new word. Only the Proper mode
        // uses it.
        bool wordStart = true;
        for (char& c : r) {
            if (how == Case::Upper) {
                c = Upper(c);
            } else if (how == Case::Lower) {
                c = Lower(c);
            } else {
                const bool letter = IsLetter(c);
                c = wordStart ? Upper(c) : Lower(c);
                // Letters, digits and apostrophes continue a word; anything else ends it. So
                // "o'neil 2nd jean-luc" becomes "O'neil 2nd Jean-Luc".
                wordStart = !letter && !(c >= '0' && c <= '9') && c != '\'';
            }
        }
        return true;
    });
}

const QzFormulaValue* FnUpperCase(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return ChangeCase(op, frame, Case::Upper);
}

const QzFormulaValue* FnLowerCase(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return ChangeCase(op, frame, Case::Lower);
}

const QzFormulaValue* FnProperCase(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return ChangeCase(op, frame, Case::Proper);
}

const QzFormulaValue* FnElements(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* list = QzFormulaArg(op, frame, 0);
    if (!list) {
        return nullptr;
    }
    // A missing field (the list of one "") has no elements.
    const bool empty =
        list->GetType() == Type::Text && list->Count() == 1 && list->Texts()[0].empty();
    // A list with one empty text cannot be told from a missing field and also counts as 0; a list
    // of two empty texts counts as 2.
    return Number(op, frame, empty ? 0 : static_cast<double>(list->Count()));
}

// Evaluates two arguments of one type for the membership functions.
bool TwoLists(const QzFormulaOp& op, QzFormulaFrame& frame, const QzFormulaValue*& a,
              const QzFormulaValue*& b) {
    // Both pointers are set only when this succeeds, so callers must not use them after a false
    // answer.
    if (!QzFormulaOperands(op, frame, a, b)) {
        return false;
    }
    // SameElement depends on equal types. Looking for a number in a text list is therefore an
    // error and not a plain "not found".
    if (a->GetType() != b->GetType()) {
        TypeError(frame);
        return false;
    }
    // In the worst case each element is compared with each element of the other list: 200 against
    // 50 costs 10000 steps, charged before the search starts.
    return QzFormulaStep(frame, a->Count() * b->Count());
}

// Position of the first element of `value` in the list, counted from 1 so that 0 can mean absent.
// Looking for "b" in "a":"b":"c" gives 2. Further elements of `value` are ignored.
const QzFormulaValue* FnMember(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* value = nullptr;
    const QzFormulaValue* list = nullptr;
    if (!TwoLists(op, frame, value, list)) {
        return nullptr;
    }
    for (std::size_t i = 0; i < list->Count(); ++i) {
        if (SameElement(*list, i, *value, 0)) {
            return Number(op, frame, static_cast<double>(i + 1));
        }
    }
    return Number(op, frame, 0);
}

// True only when every element of the first list occurs in the second; the loop stops at the first
// one that does not.
const QzFormulaValue* FnIsMember(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = nullptr;
    const QzFormulaValue* b = nullptr;
    if (!TwoLists(op, frame, a, b)) {
        return nullptr;
    }
    for (std::size_t j = 0; j < a->Count(); ++j) {
        if (!Contains(*b, *a, j)) {
            return Number(op, frame, 0);
        }
    }
    return Number(op, frame, 1);
}

// True only when no element of the first list occurs in the second. This is not the negation of
// @IsMember: for "a":"x" against "a":"b" both functions answer 0.
const QzFormulaValue* FnIsNotMember(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* a = nullptr;
    const QzFormulaValue* b = nullptr;
    if (!TwoLists(op, frame, a, b)) {
        return nullptr;
    }
    for (std::size_t j = 0; j < a->Count(); ++j) {
        if (Contains(*b, *a, j)) {
            return Number(op, frame, 0);
        }
    }
    return Number(op, frame, 1);
}

const QzFormulaValue* FnImplode(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* list = ArgOf(op, frame, 0, Type::Text);
    if (!list) {
        return nullptr;
    }
    std::string separator = " ";
    if (op.args.size() > 1) {
        const QzFormulaValue* given = ArgOf(op, frame, 1, Type::Text);
        if (!given) {
            return nullptr;
        }
        separator = given->Texts()[0];
    }
    // Adds one separator per element although one fewer is written, so the sum is an upper bound.
    // For "a":"b":"c" with "-" it is 6, while the result has 5 characters.
    std::size_t total = 0;
    for (const std::string& t : list->Texts()) {
        total += t.size() + separator.size();
    }
    // Checked before memory is reserved, so an over-long result is refused without being built.
    if (!TextFits(frame, total) || !QzFormulaStep(frame, total / 64)) {
        return nullptr;
    }
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < list->Count(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += list->Texts()[i];
    }
    return Text(op, frame, joined);
}

// Keeps the first occurrence of each element and the original order. It works for each element
// type, since only SameElement does the comparing.
const QzFormulaValue* FnUnique(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* list = QzFormulaArg(op, frame, 0);
    if (!list) {
        return nullptr;
    }
    const std::size_t n = list->Count();
    // Charges for the growing search through the kept elements: 100 elements cost 10000 / 16 + 100
    // = 725 steps.
    if (!QzFormulaStep(frame, n * n / 16 + n)) {
        return nullptr;
    }
    // Holds indexes into the source rather than values, so elements are copied only once the final
    // count is known.
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < n; ++i) {
        bool seen = false;
        for (std::size_t k : keep) {
            if (SameElement(*list, k, *list, i)) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            keep.push_back(i);
        }
    }
    // The source is copied first because Reset on the register follows while elements are still to
    // be read.
    QzFormulaValue copy;
    CopyRange(*list, 0, n, copy);
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(copy.GetType(), keep.size());
    for (std::size_t i = 0; i < keep.size(); ++i) {
        CopyElement(copy, keep[i], out, i);
    }
    return &out;
}

const QzFormulaValue* FnReplace(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // Elements of the source equal to from[i] become to[i] ("" past its end).
    const QzFormulaValue* source = QzFormulaArg(op, frame, 0);
    if (!source) {
        return nullptr;
    }
    // The source is held by value: it is changed in place below and must also survive the
    // evaluation of the next two arguments.
    QzFormulaValue copy = *source;
    const QzFormulaValue* from = QzFormulaArg(op, frame, 1);
    if (!from) {
        return nullptr;
    }
    const QzFormulaValue fromCopy = *from;
    const QzFormulaValue* to = QzFormulaArg(op, frame, 2);
    if (!to) {
        return nullptr;
    }
    // All three lists must share a type, since elements of the third are written into a copy of
    // the first.
    if (copy.GetType() != fromCopy.GetType() || copy.GetType() != to->GetType()) {
        return TypeError(frame);
    }
    if (!QzFormulaStep(frame, copy.Count() * fromCopy.Count())) {
        return nullptr;
    }
    for (std::size_t i = 0; i < copy.Count(); ++i) {
        for (std::size_t k = 0; k < fromCopy.Count(); ++k) {
            // The first match decides and the search for this element ends, so a replacement is
            // not replaced again. From "a":"b" to "b":"c" turns "a" into "b", not "c".
            if (SameElement(copy, i, fromCopy, k)) {
                if (k < to->Count()) {
                    CopyElement(*to, k, copy, i);
                } else if (copy.GetType() == Type::Text) {
                    // Only text has a neutral value to fall back on; for the other types a missing
                    // replacement ends the evaluation with an error.
                    copy.Texts()[i].clear();
                } else {
                    return BadArgument(frame, "@Replace has no replacement for an element");
                }
                break;
            }
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out = copy;
    return &out;
}

const QzFormulaValue* FnReplaceSubstring(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* source = ArgOf(op, frame, 0, Type::Text);
    if (!source) {
        return nullptr;
    }
    // The source and the from-list are copied because further arguments are evaluated before they
    // are used.
    const QzFormulaValue sourceCopy = *source;
    const QzFormulaValue* from = ArgOf(op, frame, 1, Type::Text);
    if (!from) {
        return nullptr;
    }
    const QzFormulaValue fromCopy = *from;
    const QzFormulaValue* to = ArgOf(op, frame, 2, Type::Text);
    if (!to) {
        return nullptr;
    }
    return MapTexts(op, frame, sourceCopy, [&](const std::string& t, std::string& r) {
        r = t;
        // The pairs are applied one after another to the running result, unlike @Replace. From
        // "a":"b" to "b":"c" turns "a" first into "b" and then into "c".
        for (std::size_t k = 0; k < fromCopy.Count(); ++k) {
            const std::string& needle = fromCopy.Texts()[k];
            // An empty needle is found everywhere without moving `at`, so the loop below would
            // never end.
            if (needle.empty()) {
                continue;
            }
            // The last replacement serves the rest of a longer from-list.
            const std::string& with = to->Texts()[Pick(k, to->Count())];
            // Charged by the current length of r, which earlier pairs may have made longer than
            // the source.
            if (!QzFormulaStep(frame, 1 + r.size() / 64)) {
                return false;
            }
            std::string next;
            std::size_t at = 0;
            // Builds a new string while searching the old one, so inserted text is not searched
            // for the same needle. Replacing "a" by "aa" in "aba" gives "aabaa" and stops.
            for (;;) {
                const auto found = r.find(needle, at);
                if (found == std::string::npos) {
                    next.append(r, at, std::string::npos);
                    break;
                }
                next.append(r, at, found - at);
                next += with;
                at = found + needle.size();
                // Tested after each insertion, so a growing result is stopped early instead of
                // after the whole pass.
                if (!TextFits(frame, next.size())) {
                    return false;
                }
            }
            r.swap(next);
        }
        // Covers what the test in the loop cannot see: the tail appended after the last match, and
        // a source that nothing matched.
        return TextFits(frame, r.size());
    });
}

const QzFormulaValue* FnWord(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* text = ArgOf(op, frame, 0, Type::Text);
    if (!text) {
        return nullptr;
    }
    const QzFormulaValue textCopy = *text;
    const QzFormulaValue* separator = ArgOf(op, frame, 1, Type::Text);
    if (!separator) {
        return nullptr;
    }
    const std::string sep = separator->Texts()[0];
    long long n = 0;
    if (!IntArg(op, frame, 2, n)) {
        return nullptr;
    }
    return MapTexts(op, frame, textCopy, [&](const std::string& t, std::string& r) {
        std::vector<std::string> words;
        // An empty separator leaves the text as a single word. Searching for it would find a match
        // at the same place forever.
        if (sep.empty()) {
            words.push_back(t);
        } else {
            std::size_t at = 0;
            for (;;) {
                const auto found = t.find(sep, at);
                // The whole separator string divides, and neighbouring separators enclose an empty
                // word: "a--b" with "-" gives "a", "" and "b". When none is left, the length is
                // npos and the rest becomes the last word.
                words.push_back(t.substr(at, found == std::string::npos ? found : found - at));
                if (found == std::string::npos) {
                    break;
                }
                at = found + sep.size();
            }
        }
        const long long count = static_cast<long long>(words.size());
        // Words count from 1 at the front and from -1 at the back. With three words, 2 gives index
        // 1 and -1 gives index 2, while -4 gives -1, which is out of range.
        const long long index = n > 0 ? n - 1 : count + n;
        // A word number of 0 or beyond either end yields empty text, not an error.
        r = n != 0 && index >= 0 && index < count ? words[static_cast<std::size_t>(index)]
                                                  : std::string();
        return true;
    });
}

// Numbers pass through, text is parsed with the frame's settings, and other types are a type
// error. A single element that cannot be read fails the whole list.
const QzFormulaValue* FnTextToNumber(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* text = QzFormulaArg(op, frame, 0);
    if (!text) {
        return nullptr;
    }
    if (text->GetType() == Type::Number) {
        return text;
    }
    if (text->GetType() != Type::Text) {
        return TypeError(frame);
    }
    const std::size_t n = text->Count();
    std::vector<double> numbers(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Blank text is refused before the parser sees it, so a missing field gives an error and
        // not 0.
        if (text->Texts()[i].find_first_not_of(" \t") == std::string::npos ||
            QzNumber::Parse(text->Texts()[i].c_str(), frame.Settings(), numbers[i]) != 0) {
            return QzFormulaFail(frame, QZ_ERR_BAD_NUMBER, "Text cannot be read as a number");
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Number, n);
    std::copy(numbers.begin(), numbers.end(), out.Numbers().begin());
    return &out;
}

// The type belongs to the whole value, so one answer covers the list. The argument is still
// evaluated, and an error in it ends the evaluation instead of answering 0.
const QzFormulaValue* IsType(const QzFormulaOp& op, QzFormulaFrame& frame, Type type) {
    const QzFormulaValue* value = QzFormulaArg(op, frame, 0);
    if (!value) {
        return nullptr;
    }
    return Number(op, frame, value->GetType() == type ? 1 : 0);
}

const QzFormulaValue* FnIsNumber(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return IsType(op, frame, Type::Number);
}

const QzFormulaValue* FnIsText(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return IsType(op, frame, Type::Text);
}

const QzFormulaValue* FnIsTime(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return IsType(op, frame, Type::Time);
}

const QzFormulaValue* FnIsResponseDoc(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Number(op, frame, frame.note->IsResponse() ? 1 : 0);
}

const QzFormulaValue* FnNow(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzFormulaValue& out = frame.Reg(op);
    out.SetTime(frame.Now());
    return &out;
}

// Builds a new date-time from the calendar date alone, so no time part is carried over. False
// means that the source has no date or that the date could not be read or set.
bool DateOnly(const QzDatetime& from, QzDatetime& out) {
    int month = 0, day = 0, year = 0;
    if (!from.HasDate() || from.GetDate(&month, &day, &year) != 0) {
        return false;
    }
    out = QzDatetime();
    return out.SetDate(month, day, year) == 0;
}

const QzFormulaValue* FnToday(const QzFormulaOp& op, QzFormulaFrame& frame) {
    QzDatetime today;
    // Converted to local time before the time is cut off; near midnight the other order could give
    // the neighbouring day.
    if (!DateOnly(QzFormulaLocal(frame, frame.Now()), today)) {
        return BadArgument(frame, "The date cannot be read");
    }
    QzFormulaValue& out = frame.Reg(op);
    out.SetTime(today);
    return &out;
}

bool PartArg(const QzFormulaOp& op, QzFormulaFrame& frame, std::size_t i, int& out) {
    long long value = 0;
    if (!IntArg(op, frame, i, value)) {
        return false;
    }
    // IntArg has limited the value to 1e9 in size, so it fits an int.
    out = static_cast<int>(value);
    return true;
}

const QzFormulaValue* FnDate(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // With one argument the function strips the time from each date-time of a list; with three or
    // six it builds a single value from numbers.
    if (op.args.size() == 1) {
        const QzFormulaValue* times = ArgOf(op, frame, 0, Type::Time);
        if (!times) {
            return nullptr;
        }
        std::vector<QzDatetime> dates(times->Count());
        for (std::size_t i = 0; i < dates.size(); ++i) {
            // Each element is converted to local time first, so the result is the day as the
            // client sees it. A value holding only a time fails the whole call.
            if (!DateOnly(QzFormulaLocal(frame, times->Times()[i]), dates[i])) {
                return BadArgument(frame, "@Date needs a date");
            }
        }
        QzFormulaValue& out = frame.Reg(op);
        out.Reset(Type::Time, dates.size());
        std::copy(dates.begin(), dates.end(), out.Times().begin());
        return &out;
    }
    // The argument check admits at most six arguments, so the index stays inside the array.
    int parts[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < op.args.size(); ++i) {
        if (!PartArg(op, frame, i, parts[i])) {
            return nullptr;
        }
    }
    QzDatetime date;
    // Arguments come as year, month, day, while SetDate wants month, day, year; hence the order 1,
    // 2, 0. The time is set only with six arguments, so the three-argument form gives a date
    // without a time.
    if (date.SetDate(parts[1], parts[2], parts[0]) != 0 ||
        (op.args.size() == 6 && date.SetTime(parts[3], parts[4], parts[5], 0) != 0)) {
        return BadArgument(frame, "@Date has parts out of range");
    }
    QzFormulaValue& out = frame.Reg(op);
    out.SetTime(date);
    return &out;
}

enum class Part { Year, Month, Day, Hour, Minute, Second, Weekday };

const QzFormulaValue* TimePart(const QzFormulaOp& op, QzFormulaFrame& frame, Part part) {
    const QzFormulaValue* times = ArgOf(op, frame, 0, Type::Time);
    if (!times) {
        return nullptr;
    }
    const std::size_t n = times->Count();
    // An element that lacks the wanted part answers -1 and does not fail the call, so the result
    // keeps one number per input.
    std::vector<double> parts(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        // Parts are read after conversion to local time, so hour and even day can differ from
        // those of the stored value.
        const QzDatetime t = QzFormulaLocal(frame, times->Times()[i]);
        int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
        // HasDate and HasTime are asked first, so a date-only value still gives its year and
        // answers -1 for its hour.
        const bool date = t.HasDate() && t.GetDate(&month, &day, &year) == 0;
        const bool time = t.HasTime() && t.GetTime(&hour, &minute, &second, &hundredths) == 0;
        switch (part) {
        case Part::Year:
            parts[i] = date ? year : -1;
            break;
        case Part::Month:
            parts[i] = date ? month : -1;
            break;
        case Part::Day:
            parts[i] = date ? day : -1;
            break;
        case Part::Hour:
            parts[i] = time ? hour : -1;
            break;
        case Part::Minute:
            parts[i] = time ? minute : -1;
            break;
        case Part::Second:
            parts[i] = time ? second : -1;
            break;
        case Part::Weekday:
            // Moves GetWeekday's numbering up by one.
            parts[i] = date ? t.GetWeekday() + 1 : -1;
            break;
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Number, n);
    std::copy(parts.begin(), parts.end(), out.Numbers().begin());
    return &out;
}

const QzFormulaValue* FnYear(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Year);
}
const QzFormulaValue* FnMonth(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Month);
}
const QzFormulaValue* FnDay(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Day);
}
const QzFormulaValue* FnHour(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Hour);
}
const QzFormulaValue* FnMinute(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Minute);
}
const QzFormulaValue* FnSecond(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Second);
}
const QzFormulaValue* FnWeekday(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return TimePart(op, frame, Part::Weekday);
}

const QzFormulaValue* FnAdjust(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* times = ArgOf(op, frame, 0, Type::Time);
    if (!times) {
        return nullptr;
    }
    // Held by value because six more arguments are evaluated before the times are used.
    const QzFormulaValue copy = *times;
    int parts[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        // Argument 0 is the time list, so the six amounts are arguments 1 to 6.
        if (!PartArg(op, frame, i + 1, parts[i])) {
            return nullptr;
        }
    }
    QzFormulaValue& out = frame.Reg(op);
    out = copy;
    for (QzDatetime& t : out.Times()) {
        t = QzFormulaLocal(frame, t); // the wall clock kept is the client's
        // The amounts are applied together in one call, in the order in which the formula gives
        // them. A failure partway leaves earlier elements of the register already moved, but the
        // caller gets an error and no value.
        if (t.Adjust(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]) != 0) {
            return BadArgument(frame, "@Adjust leaves the range of dates");
        }
    }
    return &out;
}

const QzFormulaValue* FnUserName(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Text(op, frame, frame.context->userName);
}

const QzFormulaValue* FnAuthor(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return Text(op, frame, frame.note->GetAuthor());
}

// Applies fn to each element of number argument 0. The input is copied first because the register
// is resized before the numbers are read.
template <typename Fn>
const QzFormulaValue* MapNumbers(const QzFormulaOp& op, QzFormulaFrame& frame, Fn fn) {
    const QzFormulaValue* numbers = ArgOf(op, frame, 0, Type::Number);
    if (!numbers) {
        return nullptr;
    }
    const QzFormulaValue copy = *numbers;
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Number, copy.Count());
    for (std::size_t i = 0; i < copy.Count(); ++i) {
        out.Numbers()[i] = fn(copy.Numbers()[i]);
    }
    return &out;
}

const QzFormulaValue* FnAbs(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return MapNumbers(op, frame, [](double x) { return std::fabs(x); });
}

const QzFormulaValue* FnInteger(const QzFormulaOp& op, QzFormulaFrame& frame) {
    // Cuts toward zero, so -2.7 becomes -2 and not -3.
    return MapNumbers(op, frame, [](double x) { return std::trunc(x); });
}

const QzFormulaValue* FnRound(const QzFormulaOp& op, QzFormulaFrame& frame) {
    double factor = 1;
    if (op.args.size() > 1) {
        const QzFormulaValue* given = ArgOf(op, frame, 1, Type::Number);
        if (!given) {
            return nullptr;
        }
        factor = given->Numbers()[0];
        // The factor is a divisor below, so zero and non-finite values are refused here.
        if (factor == 0 || !std::isfinite(factor)) {
            return BadArgument(frame, "@Round needs a factor other than 0");
        }
    }
    // Rounds to the nearest multiple of the factor, halves away from zero. For 17 and 5 that is 17
    // / 5 = 3.4, rounded to 3, times 5 = 15.
    return MapNumbers(op, frame, [factor](double x) { return std::round(x / factor) * factor; });
}

const QzFormulaValue* MinMax(const QzFormulaOp& op, QzFormulaFrame& frame, bool max) {
    const QzFormulaValue* a = ArgOf(op, frame, 0, Type::Number);
    if (!a) {
        return nullptr;
    }
    auto pick = [max](double x, double y) { return max ? std::max(x, y) : std::min(x, y); };
    // One argument reduces a list to a single number; two arguments compare pair by pair and give
    // a list. Starting from element 0 needs a non-empty list, which ArgOf has ensured.
    if (op.args.size() == 1) {
        double best = a->Numbers()[0];
        for (double x : a->Numbers()) {
            best = pick(best, x);
        }
        return Number(op, frame, best);
    }
    // Copied because the second argument is evaluated before the first is used.
    const QzFormulaValue first = *a;
    const QzFormulaValue* b = ArgOf(op, frame, 1, Type::Number);
    if (!b) {
        return nullptr;
    }
    const std::size_t na = first.Count();
    const std::size_t nb = b->Count();
    const std::size_t n = std::max(na, nb);
    QzFormulaValue& out = frame.Reg(op);
    out.Reset(Type::Number, n);
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter list repeats its last element: the maximum of 1:5:3 and 2 is 2:5:3.
        out.Numbers()[i] = pick(first.Numbers()[Pick(i, na)], b->Numbers()[Pick(i, nb)]);
    }
    return &out;
}

const QzFormulaValue* FnMin(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return MinMax(op, frame, false);
}

const QzFormulaValue* FnMax(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return MinMax(op, frame, true);
}

// Adds up all elements of all arguments into one number. A single argument that is not a number
// ends the call with a type error.
const QzFormulaValue* FnSum(const QzFormulaOp& op, QzFormulaFrame& frame) {
    double sum = 0;
    for (std::size_t i = 0; i < op.args.size(); ++i) {
        const QzFormulaValue* numbers = ArgOf(op, frame, i, Type::Number);
        if (!numbers) {
            return nullptr;
        }
        for (double x : numbers->Numbers()) {
            sum += x;
        }
    }
    return Number(op, frame, sum);
}

const QzFormulaValue* FnSetField(const QzFormulaOp& op, QzFormulaFrame& frame) {
    const QzFormulaValue* name = ArgOf(op, frame, 0, Type::Text);
    if (!name) {
        return nullptr;
    }
    // The name is copied before the value is evaluated, since that evaluation may itself run
    // further functions.
    const std::string field = name->Texts()[0];
    const QzFormulaValue* value = QzFormulaArg(op, frame, 1);
    // Evaluation and writing share one exit: a null value means its error is already recorded, and
    // in that case the note is not written.
    if (!value || !QzFormulaWriteField(frame, field, *value)) {
        return nullptr;
    }
    // The call yields the value it stored, so it can be used inside a larger expression.
    return value;
}

// Passes the message text on as an ordinary value and does not end the evaluation. A caller can
// tell it from success by its type, since @Success yields the number 1.
const QzFormulaValue* FnFailure(const QzFormulaOp& op, QzFormulaFrame& frame) {
    return ArgOf(op, frame, 0, Type::Text);
}

} // namespace

// A plain scan that depends on QzFormulaSameName and not on the order of the table. The pointer
// refers to static data and stays valid, so it can be kept; an unknown name gives null.
const QzFormulaFunctionInfo* QzFindFormulaFunction(std::string_view name) {
    for (const auto& info : kFunctions) {
        if (QzFormulaSameName(info.name, name)) {
            return &info;
        }
    }
    return nullptr;
}

// The table's bounds alone cannot express which counts are valid in between, so two functions get
// an extra rule.
bool QzFormulaArgumentCountFits(const QzFormulaFunctionInfo& info, std::size_t count) {
    if (count < info.minArgs || (info.maxArgs != kAny && count > info.maxArgs)) {
        return false;
    }
    if (info.id == Id::If) {
        // Pairs of condition and value plus one else value make an odd count. FnIf depends on
        // this: with four arguments its last condition would have no value of its own.
        return count % 2 == 1;
    }
    if (info.id == Id::Date) {
        // One date-time, a date in three parts, or date and time in six. Other counts would leave
        // FnDate with a half-given date or time.
        return count == 1 || count == 3 || count == 6;
    }
    return true;
}

// Maps an id to its routine; several ids may share one. A new function needs a row in kFunctions
// and a case here. The switch has no default, so compilers that check enum switches can point out
// a forgotten id.
QzFormulaEvalFn QzFormulaFunctionEval(QzFormulaFunctionId id) {
    switch (id) {
    case Id::Abs:
        return FnAbs;
    case Id::Adjust:
        return FnAdjust;
    case Id::All:
        return FnOne;
    case Id::AllDescendants:
        return FnAllDescendants;
    case Id::Author:
        return FnAuthor;
    case Id::Begins:
        return FnBegins;
    case Id::Contains:
        return FnContains;
    case Id::Created:
        return FnCreated;
    case Id::Date:
        return FnDate;
    case Id::Day:
        return FnDay;
    case Id::DbName:
        return FnDbName;
    case Id::DbTitle:
        return FnDbTitle;
    case Id::DocumentUniqueID:
        return FnDocumentUniqueID;
    case Id::Elements:
        return FnElements;
    case Id::Ends:
        return FnEnds;
    case Id::Explode:
        return FnExplode;
    case Id::Failure:
        return FnFailure;
    case Id::False:
        return FnZero;
    case Id::GetField:
        return FnGetField;
    case Id::Hour:
        return FnHour;
    case Id::If:
        return FnIf;
    case Id::Implode:
        return FnImplode;
    case Id::Integer:
        return FnInteger;
    case Id::IsAvailable:
        return FnIsAvailable;
    case Id::IsMember:
        return FnIsMember;
    case Id::IsNotMember:
        return FnIsNotMember;
    case Id::IsNumber:
        return FnIsNumber;
    case Id::IsResponseDoc:
        return FnIsResponseDoc;
    case Id::IsText:
        return FnIsText;
    case Id::IsTime:
        return FnIsTime;
    case Id::IsUnavailable:
        return FnIsUnavailable;
    case Id::Left:
        return FnLeft;
    case Id::Length:
        return FnLength;
    case Id::LowerCase:
        return FnLowerCase;
    case Id::Max:
        return FnMax;
    case Id::Member:
        return FnMember;
    case Id::Middle:
        return FnMiddle;
    case Id::Min:
        return FnMin;
    case Id::Minute:
        return FnMinute;
    case Id::Modified:
        return FnModified;
    case Id::Month:
        return FnMonth;
    case Id::No:
        return FnZero;
    case Id::NoteID:
        return FnNoteID;
    case Id::Now:
        return FnNow;
    case Id::ProperCase:
        return FnProperCase;
    case Id::Replace:
        return FnReplace;
    case Id::ReplaceSubstring:
        return FnReplaceSubstring;
    case Id::Right:
        return FnRight;
    case Id::Round:
        return FnRound;
    case Id::Second:
        return FnSecond;
    case Id::SetField:
        return FnSetField;
    case Id::Subset:
        return FnSubset;
    case Id::Success:
        return FnOne;
    case Id::Sum:
        return FnSum;
    case Id::Text:
        return FnText;
    case Id::TextToNumber:
        return FnTextToNumber;
    case Id::TextToTime:
        return FnTextToTime;
    case Id::Today:
        return FnToday;
    case Id::Trim:
        return FnTrim;
    case Id::True:
        return FnOne;
    case Id::Unique:
        return FnUnique;
    case Id::UpperCase:
        return FnUpperCase;
    case Id::UserName:
        return FnUserName;
    case Id::Weekday:
        return FnWeekday;
    case Id::Word:
        return FnWord;
    case Id::Year:
        return FnYear;
    case Id::Yes:
        return FnOne;
    }
    // Reached only by an id without a case; such a function evaluates to 0, which counts as false,
    // instead of giving a null function pointer.
    return FnZero;
}

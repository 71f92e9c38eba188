#pragma once

// Private to the engine: the closure tree of a compiled program and the frame
// an evaluation runs in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IQzFormulaNote.h"
#include "QzFormulaEvaluator.h"
#include "QzFormulaFunctions.h"
#include "QzFormulaNames.h"
#include "QzFormulaToken.h"
#include "QzFormulaValue.h"
#include "QzInternational.h"
#include "QzStatus.h"

struct QzFormulaFrame;
struct QzFormulaOp;

// Evaluates one node: a pointer to its value (its register, its constant or a
// variable), or nullptr after setting the frame's error.
using QzFormulaEvalFn = const QzFormulaValue* (*)(const QzFormulaOp& op, QzFormulaFrame& frame);

struct QzFormulaOp {
    QzFormulaEvalFn eval = nullptr;
    std::vector<std::unique_ptr<QzFormulaOp>> args;
    QzFormulaValue constant;
    std::string name; // field or variable name, function name
    int reg = -1;     // result register
    int slot = -1;    // variable slot (also a DEFAULT's fallback for a field)
    QzFormulaTokenKind op = QzFormulaTokenKind::End;
    std::vector<QzFormulaTokenKind> ops;
    const QzFormulaFunctionInfo* function = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct QzFormulaFrame {
    IQzFormulaNote* note = nullptr;
    const QzFormulaContext* context = nullptr;
    std::vector<QzFormulaValue> regs;
    std::vector<QzFormulaValue> vars;
    std::vector<char> varSet;
    std::uint64_t steps = 0;
    std::uint64_t bytes = 0;
    QzStatus status = 0;
    std::string message;
    bool selectSeen = false;
    bool selectValue = false;
    bool modified = false;
    const QzFormulaValue* last = nullptr;
    QzFormulaValue lastCopy;

    // Read on first use in each evaluation.
    bool haveSettings = false;
    QzInternational settings;
    bool haveNow = false;
    QzDatetime now;

    QzFormulaValue& Reg(const QzFormulaOp& op) { return regs[static_cast<std::size_t>(op.reg)]; }
    const QzInternational& Settings();
    const QzDatetime& Now();
};

// A full date-time shown in the client's zone (others unchanged): the zone in
// which parts of values are read and compared.
QzDatetime QzFormulaLocal(QzFormulaFrame& frame, const QzDatetime& time);

// Sets the frame's error (the first one wins) and answers nullptr.
const QzFormulaValue* QzFormulaFail(QzFormulaFrame& frame, QzStatus status,
                                    const std::string& message);
// Counts `units` evaluation steps; false (error set) past the limit.
bool QzFormulaStep(QzFormulaFrame& frame, std::size_t units);
// Evaluates argument i of `op`.
inline const QzFormulaValue* QzFormulaArg(const QzFormulaOp& op, QzFormulaFrame& frame,
                                          std::size_t i) {
    const QzFormulaOp& arg = *op.args[i];
    return arg.eval(arg, frame);
}

// Evaluates arguments 0 and 1. Every value has at least one element; an
// empty one would make the repetition rule read before the list, so it is
// refused here rather than trusted. False with the error set.
bool QzFormulaOperands(const QzFormulaOp& op, QzFormulaFrame& frame, const QzFormulaValue*& a,
                       const QzFormulaValue*& b);

// Reads the first item of `name` into `out` as a field reference gives it; a
// missing item is the one-element text list "". 1 found, 0 missing, -1 (error
// set) when the item's bytes cannot be read.
int QzFormulaReadField(QzFormulaFrame& frame, std::string_view name, QzFormulaValue& out);
// Writes `value` into the note's item `name` (FIELD, @SetField).
bool QzFormulaWriteField(QzFormulaFrame& frame, std::string_view name, const QzFormulaValue& value);

// The evaluation function of an @function.
QzFormulaEvalFn QzFormulaFunctionEval(QzFormulaFunctionId id);

// Common messages.
extern const char* const kQzFormulaTypeMessage;

// Evaluation functions of the language's own nodes (QzFormulaEvaluator.cpp).
namespace QzFormulaCore {
const QzFormulaValue* Constant(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Variable(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Field(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Prefix(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Arithmetic(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Compare(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Concatenate(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Logic(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Statements(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Assign(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* FieldAssign(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* DefaultAssign(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Select(const QzFormulaOp& op, QzFormulaFrame& frame);
const QzFormulaValue* Rem(const QzFormulaOp& op, QzFormulaFrame& frame);
} // namespace QzFormulaCore

#pragma once

#include <memory>
#include <string>

#include "IQzFormulaNote.h"
#include "QzFormulaProgram.h"
#include "QzFormulaValue.h"
#include "QzStatus.h"

struct QzFormulaFrame;

// What an evaluation may read besides the note.
struct QzFormulaContext {
    const IQzFormulaDatabase* database = nullptr; // null: @DbName and @DbTitle give ""
    std::string userName;                         // @UserName
    // @AllDescendants: true in a search or view selection when the note is a
    // response whose parent the same formula selected; false otherwise.
    bool parentSelected = false;
};

// Evaluates one compiled program against notes, one at a time. Keeps its
// registers and variables between evaluations, so evaluating many notes with
// one evaluator allocates nothing once warm. Not thread-safe; use one
// evaluator per thread (they may share the program).
//
// Run-time errors (wrong type, bad argument, a limit exceeded) end the
// evaluation with a status and a message; they never throw.
class QzFormulaEvaluator {
public:
    // A null program makes every Evaluate answer QZ_ERR_INVALID_ARG.
    explicit QzFormulaEvaluator(std::shared_ptr<const QzFormulaProgram> program);
    ~QzFormulaEvaluator();
    QzFormulaEvaluator(const QzFormulaEvaluator&) = delete;
    QzFormulaEvaluator& operator=(const QzFormulaEvaluator&) = delete;

    // 0 with the answers below set, or a formula status (QZ_ERR_FORMULA_TYPE,
    // QZ_ERR_INVALID_ARG, ...) with GetErrorMessage() set. FIELD and
    // @SetField change `note` through IQzFormulaNote::SetItem only.
    QzStatus Evaluate(IQzFormulaNote& note, const QzFormulaContext& context);

    // The value of the last statement.
    const QzFormulaValue& GetValue() const;
    // Whether the note matches: the truth of the last SELECT when the
    // formula has one, else the truth of the last statement's value (a
    // number whose first element is not 0; any other type does not match).
    bool Matches() const;
    // True when FIELD or @SetField changed the note.
    bool NoteModified() const;
    const std::string& GetErrorMessage() const;

    const std::shared_ptr<const QzFormulaProgram>& GetProgram() const { return m_program; }

private:
    std::shared_ptr<const QzFormulaProgram> m_program;
    std::unique_ptr<QzFormulaFrame> m_frame;
};

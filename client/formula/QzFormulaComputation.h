#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IQzFormulaNote.h"
#include "QzFormulaEvaluator.h"
#include "QzStatus.h"
#include "WinTypes.h"

// One computation over single notes, as the procedural interface's compute
// start / evaluate / stop run it: started on a compiled-formula block, then
// evaluated against any number of notes. @AllDescendants is false here.
class QzFormulaComputation {
public:
    QzFormulaComputation() = default;

    // 0, or the block's status (QZ_ERR_INVALID_ARG for bytes that are not a
    // block, a compile status for a source that does not compile).
    QzStatus Start(const BYTE* block, std::size_t length);
    bool IsStarted() const { return m_evaluator != nullptr; }

    // Evaluates the formula on `note`. With `result` the value is encoded as
    // QzFormulaValue::EncodeResult does (its type word first; texts as a 0x501
    // list). 0, or the run-time status with GetErrorMessage() set; `matches`
    // and `modified` are set in both cases (false on failure, modified as far
    // as the formula got).
    QzStatus Evaluate(IQzFormulaNote& note, const QzFormulaContext& context,
                      std::vector<BYTE>* result, bool& matches, bool& modified);

    const std::string& GetErrorMessage() const { return m_message; }

private:
    std::unique_ptr<QzFormulaEvaluator> m_evaluator;
    std::string m_message;
};

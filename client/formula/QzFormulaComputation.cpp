/*
 * Runs one compiled-formula block against single notes: Start turns the block into an evaluator,
 * and Evaluate reuses it for note after note. The error text of the latest call is kept here.
 */
#include "QzFormulaComputation.h"

#include "QzFormulaBlock.h"

QzStatus QzFormulaComputation::Start(const BYTE* block, std::size_t length) {
    // Dropped first, so a failed Start leaves the computation not started instead of running the
    // old formula.
    m_evaluator.reset();
    std::shared_ptr<const QzFormulaProgram> program;
    QzFormulaError error;
    const QzStatus status = QzFormulaBlock::GetProgram(block, length, program, error);
    if (status != 0) {
        m_message = error.message;
        return status;
    }
    m_evaluator = std::make_unique<QzFormulaEvaluator>(program);
    m_message.clear();
    return 0;
}

QzStatus QzFormulaComputation::Evaluate(IQzFormulaNote& note, const QzFormulaContext& context,
                                        std::vector<BYTE>* result, bool& matches, bool& modified) {
    matches = false;
    modified = false;
    if (!m_evaluator) {
        m_message = "The computation was not started";
        return QZ_ERR_INVALID_HANDLE;
    }
    // A copy, because the caller's context is const and parentSelected must be off for a lone
    // note.
    QzFormulaContext single = context;
    single.parentSelected = false;
    const QzStatus status = m_evaluator->Evaluate(note, single);
    // Read before the status check: a formula may change the note and fail afterwards.
    modified = m_evaluator->NoteModified();
    if (status != 0) {
        m_message = m_evaluator->GetErrorMessage();
        return status;
    }
    matches = m_evaluator->Matches();
    if (result) {
        m_evaluator->GetValue().EncodeResult(*result);
    }
    m_message.clear();
    return 0;
}

/*
 * Hands formula compilation over to QzFormulaCompiler.
 */
#include "QzFormulaProgram.h"

#include "QzFormulaCompiler.h"
#include "QzFormulaOp.h"

QzFormulaProgram::QzFormulaProgram() = default;

// Defined where QzFormulaOp is complete, because the unique_ptr in m_root must delete it.
QzFormulaProgram::~QzFormulaProgram() = default;

std::shared_ptr<const QzFormulaProgram> QzFormulaProgram::Compile(std::string_view source,
                                                                  QzFormulaError& error) {
    return QzFormulaCompiler::Compile(source, error);
}

#pragma once

#include <map>
#include <memory>
#include <string>

#include "QzFormulaNode.h"
#include "QzFormulaOp.h"
#include "QzFormulaProgram.h"

// Turns a parsed tree into a program's closure tree: resolves names to
// variables or fields in statement order, reads date-time constants, picks
// each node's evaluation function and gives it a register.
class QzFormulaCompiler {
public:
    static std::shared_ptr<const QzFormulaProgram> Compile(std::string_view source,
                                                           QzFormulaError& error);

private:
    explicit QzFormulaCompiler(QzFormulaProgram& program)
        : m_program(program) {}

    std::unique_ptr<QzFormulaOp> CompileNode(const QzFormulaNode& node);
    std::unique_ptr<QzFormulaOp> MakeOp(const QzFormulaNode& node, QzFormulaEvalFn eval,
                                        bool needsRegister);
    int Slot(const std::string& upperName);
    // The program's item texts (QzFormulaProgram::GetItemTexts) from its root.
    void FindItemTexts();
    bool Fail(const QzFormulaNode& node, QzStatus status, const char* message);

    QzFormulaProgram& m_program;
    std::map<std::string, int> m_variables; // upper-cased name -> slot
    std::map<std::string, int> m_defaults;  // DEFAULT names -> slot
    std::map<std::string, int> m_slots;     // every slot given out
    QzFormulaError m_error;
    bool m_changesItems = false; // FIELD or @SetField occurs
};

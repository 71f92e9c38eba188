#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QzFormulaToken.h"
#include "QzItemText.h"

struct QzFormulaOp;

// A compiled formula: the parsed text turned into a tree of closures (each
// node holds the function that evaluates it and the register it writes), ready
// to be evaluated any number of times by QzFormulaEvaluator. Immutable once
// compiled, so one program may be shared by several evaluators and threads.
class QzFormulaProgram {
public:
    // Compiles `source`; nullptr with `error` (status and the position of the
    // offending token) when it does not compile. Bracketed date-time
    // constants are read under the current international settings.
    static std::shared_ptr<const QzFormulaProgram> Compile(std::string_view source,
                                                           QzFormulaError& error);

    ~QzFormulaProgram();
    QzFormulaProgram(const QzFormulaProgram&) = delete;
    QzFormulaProgram& operator=(const QzFormulaProgram&) = delete;

    const std::string& GetSource() const { return m_source; }
    // True when @AllDescendants occurs: a search must then evaluate parents
    // before their responses.
    bool UsesAllDescendants() const { return m_usesAllDescendants; }
    bool HasSelect() const { return m_hasSelect; }
    // What every note the formula selects meets: one term of each choice
    // (QzStore::ForEachCandidate), read from its top-level `item = "text"`
    // comparisons. Empty when it has none, or when it changes items (FIELD,
    // @SetField) and so may not read what is stored.
    const std::vector<QzItemTextChoice>& GetItemTexts() const { return m_itemTexts; }
    std::size_t RegisterCount() const { return m_registers; }
    std::size_t VariableCount() const { return m_variables; }
    const QzFormulaOp& Root() const { return *m_root; }

private:
    QzFormulaProgram();
    friend class QzFormulaCompiler;

    std::string m_source;
    std::unique_ptr<QzFormulaOp> m_root;
    std::size_t m_registers = 0;
    std::size_t m_variables = 0;
    bool m_usesAllDescendants = false;
    bool m_hasSelect = false;
    std::vector<QzItemTextChoice> m_itemTexts;
};

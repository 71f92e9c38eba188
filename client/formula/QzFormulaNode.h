#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QzFormulaFunctions.h"
#include "QzFormulaToken.h"

// The parsed form of a formula: a small tree that the compiler turns into
// closures. Each node keeps the position of the token it was made from.
enum class QzFormulaNodeKind : std::uint8_t {
    Statements,    // children: the statements in order
    TextConst,     // text
    NumberConst,   // number
    DateTimeConst, // text: the bracketed text, read when compiled
    Name,          // text: a variable or field name
    Call,          // function; children: arguments (a field-name argument is a Name)
    Unary,         // op: Not, Minus or Plus; children[0]
    Binary,        // op; children[0], children[1]
    LogicChain,    // & and | of equal precedence, left to right; ops[i] joins
                   // children[i] and children[i + 1]
    Assign,        // text := children[0] (temporary variable)
    FieldAssign,   // FIELD text := children[0]
    DefaultAssign, // DEFAULT text := children[0]
    Select,        // SELECT children[0]
    Rem,           // REM "..." (no effect)
};

struct QzFormulaNode {
    QzFormulaNodeKind kind = QzFormulaNodeKind::Statements;
    QzFormulaTokenKind op = QzFormulaTokenKind::End;
    std::string text;
    double number = 0;
    const QzFormulaFunctionInfo* function = nullptr;
    std::vector<std::unique_ptr<QzFormulaNode>> children;
    std::vector<QzFormulaTokenKind> ops;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

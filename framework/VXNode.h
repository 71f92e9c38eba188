#pragma once

#include <memory>

#include "String.h"

// Node types of a parsed WHERE condition.
enum VXNodeType {
    VX_NODE_OPERATOR = 1,  // binary operator: left and right operand
    VX_NODE_COLUMN = 2,    // column reference; value text = column name
    VX_NODE_PARAMETER = 3, // '?'
    VX_NODE_STRING = 4,    // 'text'; value text keeps the outer quotes, '' made one '
    VX_NODE_FLOAT = 5,     // number with a fraction or an exponent, text as written
    VX_NODE_INTEGER = 6,   // whole number, text as written; node value 0x109 for IS NULL
    VX_NODE_DATETIME = 7,  // {d '...'}, {t '...'}, {ts '...'}; value text = the quoted part
};

// Operator codes of VX_NODE_OPERATOR nodes. The first four are the codes the
// driver writes itself; the others it writes through GetOperatorString().
enum VXNodeOperator {
    VX_OPERATOR_NONE = 0,
    VX_OPERATOR_AND = 0x101,
    VX_OPERATOR_EQUAL = 0x105,
    VX_OPERATOR_NOT_EQUAL = 0x106,
    VX_OPERATOR_OR = 0x10a,
    VX_OPERATOR_LESS = 0x111,
    VX_OPERATOR_LESS_EQUAL = 0x112,
    VX_OPERATOR_GREATER = 0x113,
    VX_OPERATOR_GREATER_EQUAL = 0x114,
};

// Node value of the whole-number literal that stands for NULL in `col IS NULL`.
// Only that node carries it; an ordinary number literal has node value 0, so a
// written 265 is never taken for NULL.
constexpr long VX_NODE_VALUE_NULL = 0x109;

// One node of a predicate tree.
//
// Ownership: an operator node owns its two operands; deleting the root deletes
// the tree. Pointers handed out by GetLeftOperand()/GetRightOperand() stay valid
// as long as the root lives.
class CVXNode {
public:
    CVXNode(VXNodeType type, CString valueText, int position);
    // An operator node over two operands; takes both.
    CVXNode(VXNodeOperator op, std::unique_ptr<CVXNode> left, std::unique_ptr<CVXNode> right,
            int position);
    virtual ~CVXNode();

    CVXNode(const CVXNode&) = delete;
    CVXNode& operator=(const CVXNode&) = delete;

    VXNodeType GetNodeType() const { return m_type; }
    // VX_OPERATOR_NONE for nodes that are not operators.
    VXNodeOperator GetOperator() const { return m_operator; }
    // Null for nodes that are not operators.
    CVXNode* GetLeftOperand() const { return m_left.get(); }
    CVXNode* GetRightOperand() const { return m_right.get(); }
    // VX_NODE_VALUE_NULL for the IS NULL literal, else 0.
    long GetNodeValue() const { return m_nodeValue; }
    void SetNodeValue(long value) { m_nodeValue = value; }
    // Column name, literal text or parameter mark; empty for operators.
    const CString& GetValueText() const { return m_valueText; }
    // 1-based character position of the node's first character in the SQL text.
    int GetPosition() const { return m_position; }

    // The operator's text in the formula language ("&", "=", "!=", "|", "<",
    // "<=", ">", ">="); empty for nodes that are not operators.
    CString GetOperatorString() const;

private:
    VXNodeType m_type;
    VXNodeOperator m_operator = VX_OPERATOR_NONE;
    std::unique_ptr<CVXNode> m_left;  // owned
    std::unique_ptr<CVXNode> m_right; // owned
    long m_nodeValue = 0;
    CString m_valueText;
    int m_position;
};

/*
 * Builds the nodes of a predicate tree and gives operators their formula text. Leaves keep
 * VX_OPERATOR_NONE and null operands, while operator nodes take over both operands and leave the
 * value text empty.
 */
#include "VXNode.h"

#include <utility>

CVXNode::CVXNode(VXNodeType type, CString valueText, int position)
    : m_type(type)
    , m_valueText(std::move(valueText))
    , m_position(position) {}

CVXNode::CVXNode(VXNodeOperator op, std::unique_ptr<CVXNode> left, std::unique_ptr<CVXNode> right,
                 int position)
    : m_type(VX_NODE_OPERATOR)
    , m_operator(op)
    , m_left(std::move(left))
    , m_right(std::move(right))
    , m_position(position) {}

CVXNode::~CVXNode() = default;

CString CVXNode::GetOperatorString() const {
    switch (m_operator) {
    case VX_OPERATOR_AND:
        return "&";
    case VX_OPERATOR_EQUAL:
        return "=";
    case VX_OPERATOR_NOT_EQUAL:
        return "!=";
    case VX_OPERATOR_OR:
        return "|";
    case VX_OPERATOR_LESS:
        return "<";
    case VX_OPERATOR_LESS_EQUAL:
        return "<=";
    case VX_OPERATOR_GREATER:
        return ">";
    case VX_OPERATOR_GREATER_EQUAL:
        return ">=";
    // With no default label, a compiler that checks enum switches can report a new operator that
    // lacks a text.
    case VX_OPERATOR_NONE:
        break;
    }
    return CString();
}

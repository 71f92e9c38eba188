// Feeds arbitrary texts to the WHERE parser and checks what its callers rely on:
// a result of 0 or VX_NATIVE_ERROR, a positioned error text with no tree on
// refusal, and one column reference per column node in walk order on success.
#include "PredicateParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void Walk(const CVXNode* node, const std::vector<VXColumnReference>& references, size_t& index,
          int depth) {
    Check(depth < 4096);
    if (node == nullptr) {
        return;
    }
    if (node->GetNodeType() == VX_NODE_OPERATOR) {
        Check(node->GetLeftOperand() != nullptr && node->GetRightOperand() != nullptr);
        Check(!node->GetOperatorString().IsEmpty());
        Walk(node->GetLeftOperand(), references, index, depth + 1);
        Walk(node->GetRightOperand(), references, index, depth + 1);
        return;
    }
    if (node->GetNodeType() == VX_NODE_COLUMN) {
        Check(index < references.size() && references[index].m_node == node);
        ++index;
    }
}

void ParseOne(const std::string& text) {
    CVXPredicateParser parser;
    long result = parser.Parse(text.c_str());
    if (result != 0) {
        Check(result == VX_NATIVE_ERROR);
        Check(parser.GetRoot() == nullptr && parser.GetColumnReferences().empty());
        Check(!parser.GetErrorText().IsEmpty());
        Check(parser.GetErrorPosition() >= 0 &&
              parser.GetErrorPosition() <= static_cast<int>(text.size()) + 1);
        return;
    }
    size_t index = 0;
    Walk(parser.GetRoot(), parser.GetColumnReferences(), index, 0);
    Check(index == parser.GetColumnReferences().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ParseOne(text);
    ParseOne("SELECT * FROM t WHERE " + text);
    return 0;
}

#pragma once

#include "VBValue.h"

#include <memory>
#include <string>
#include <vector>

// A node of a parsed VBScript text, statement or expression. What the
// children mean depends on the kind:
//   Block      children: statements
//   Dim        children: Declare nodes (bound -2 scalar, -1 dynamic array, n
//              an array 0..n)
//   ReDim      flag: Preserve; children: Declare nodes, each with its bound
//              expression as its only child
//   Assign     name; children: [value] or, flag set, [index, value]
//   If         children: condition, block, condition, block, ...; flag: the
//              last child is the Else block
//   For        name; children: start, end, step (or null), block
//   ForEach    name; children: collection, block
//   Literal    value
//   Variable   name (a name without parentheses)
//   Call       name; children: arguments (an array index or a function call)
//   Unary      op ("-", "NOT"); children: operand
//   Binary     op; children: left, right
struct tagVBNode {
    enum Kind {
        Block,
        Dim,
        ReDim,
        Declare,
        Assign,
        If,
        For,
        ForEach,
        Literal,
        Variable,
        Call,
        Unary,
        Binary
    };

    Kind kind{Block};
    int line{0};
    int column{0};
    std::string name;    // upper-cased key
    std::string display; // as written, for messages
    std::string op;
    bool flag{false};
    long bound{-2};
    int height{1}; // of the expression tree below, for the nesting bound
    CVBValue value;
    std::vector<std::unique_ptr<tagVBNode>> children;
};

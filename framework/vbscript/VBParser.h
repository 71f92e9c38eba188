#pragma once

#include "VBLexer.h"
#include "VBNode.h"

#include <memory>
#include <string>
#include <vector>

// Parses the VBScript subset into nodes:
//   statements  Dim a, b(3), c()   ReDim [Preserve] a(n)   name = expr
//               name(i) = expr     If ... Then / ElseIf / Else / End If, and
//               the single-line If c Then s1: s2 Else s3   For v = a To b
//               [Step s] ... Next [v]   For Each v In array ... Next [v]
//   operators   ^, unary -, * /, \, Mod, + -, &, = <> < <= > >=, Not, And,
//               Or (loosest last)
//   literals    "text" with "" inside, numbers (1, 2.5, 1E3), True, False,
//               Empty, Null, #YYYY-MM-DD#, #M/D/YYYY#, times h:mm[:ss] [AM|PM]
//   names       case-blind; [bracketed names] may hold blanks
//   lines       ' and Rem comments, ':' separators, " _" continuations
// Arrays have one dimension. Everything outside the subset (procedures,
// objects and '.', other loops, Set, Exit, Option, CreateObject, Eval ...) is
// a syntax error at the token where it starts. Nesting deeper than a fixed
// bound is refused too, so that neither parsing nor running can exhaust the
// stack.
class CVBParser {
public:
    explicit CVBParser(const std::string& text);

    // Statements: a Block. Throws CVBError.
    std::unique_ptr<tagVBNode> ParseProgram();
    // One expression and nothing else (blank lines aside). Throws CVBError.
    std::unique_ptr<tagVBNode> ParseExpressionText();

private:
    const tagVBToken& Peek(std::size_t ahead = 0) const;
    const tagVBToken& Next();
    bool IsKeyword(const char* word, std::size_t ahead = 0) const;
    bool IsOperator(const char* op, std::size_t ahead = 0) const;
    bool AtLineEnd() const;
    void Expect(const char* keyword);
    void ExpectOperator(const char* op);
    void ExpectLineEnd();
    [[noreturn]] void Fail(const std::string& message) const;
    [[noreturn]] void Fail(const std::string& message, const tagVBToken& at) const;
    std::unique_ptr<tagVBNode> Make(tagVBNode::Kind kind, const tagVBToken& at) const;
    const tagVBToken& ExpectName(bool allowKeyword = false);
    void Enter();
    void Leave() { --m_depth; }

    // Statements up to one of the `ends` keywords (not consumed).
    std::unique_ptr<tagVBNode> ParseBlock(const std::vector<const char*>& ends);
    std::unique_ptr<tagVBNode> ParseStatement(bool singleLine);
    std::unique_ptr<tagVBNode> ParseDim();
    std::unique_ptr<tagVBNode> ParseReDim();
    std::unique_ptr<tagVBNode> ParseIf();
    std::unique_ptr<tagVBNode> ParseFor();
    std::unique_ptr<tagVBNode> ParseAssign();

    std::unique_ptr<tagVBNode> ParseExpression();
    std::unique_ptr<tagVBNode> ParseOr();
    std::unique_ptr<tagVBNode> ParseAnd();
    std::unique_ptr<tagVBNode> ParseNot();
    std::unique_ptr<tagVBNode> ParseComparison();
    std::unique_ptr<tagVBNode> ParseConcat();
    // & then + - then Mod then \ then * /; past the last, unary minus.
    std::unique_ptr<tagVBNode> ParseLevel(std::size_t level);
    std::unique_ptr<tagVBNode> ParseUnary();
    std::unique_ptr<tagVBNode> ParseSigned(bool exponent);
    std::unique_ptr<tagVBNode> ParsePower();
    std::unique_ptr<tagVBNode> ParsePrimary();

    std::string m_text;
    std::vector<tagVBToken> m_tokens;
    std::size_t m_at{0};
    int m_depth{0};
};

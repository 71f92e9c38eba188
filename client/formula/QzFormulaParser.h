#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "QzFormulaNode.h"
#include "QzFormulaToken.h"

// Recursive-descent parser of the formula language. Precedence, loosest first:
//
//   ;                      statement separator (also between arguments)
//   :=                     assignment (a statement: name := expr, FIELD, DEFAULT)
//   &  |                   equal precedence, evaluated left to right:
//                          a | b & c  is  (a | b) & c
//   !                      prefix, applies to the comparison that follows:
//                          !a = b & c  is  (!(a = b)) & c
//   =  !=  <>  <  >  <=  >=
//   +  -
//   *  /
//   +  -                   prefix
//   :                      list concatenation
//   constants, names, @functions, ( expr )
//
// So "h_Ancestry = "A~" + @Text(@DocumentUniqueID)" compares with the sum and
// "!@IsAvailable($Conflict) & x" negates only the @IsAvailable call.
class QzFormulaParser {
public:
    // Parses `source`; on failure nullptr with `error` at the offending token.
    static std::unique_ptr<QzFormulaNode> Parse(std::string_view source, QzFormulaError& error);

private:
    explicit QzFormulaParser(std::vector<QzFormulaToken> tokens);

    std::unique_ptr<QzFormulaNode> ParseStatements();
    std::unique_ptr<QzFormulaNode> ParseStatement();
    std::unique_ptr<QzFormulaNode> ParseLogic();
    std::unique_ptr<QzFormulaNode> ParseNot();
    std::unique_ptr<QzFormulaNode> ParseComparison();
    std::unique_ptr<QzFormulaNode> ParseAdditive();
    std::unique_ptr<QzFormulaNode> ParseMultiplicative();
    std::unique_ptr<QzFormulaNode> ParseUnary();
    std::unique_ptr<QzFormulaNode> ParseList();
    std::unique_ptr<QzFormulaNode> ParseListElement();
    std::unique_ptr<QzFormulaNode>
    ParseChain(std::unique_ptr<QzFormulaNode> (QzFormulaParser::*next)(),
               bool (*matches)(QzFormulaTokenKind));
    std::unique_ptr<QzFormulaNode> ParsePrimary();
    std::unique_ptr<QzFormulaNode> ParseCall();

    const QzFormulaToken& Peek(std::size_t ahead = 0) const;
    const QzFormulaToken& Take();
    bool Expect(QzFormulaTokenKind kind, const char* message);
    std::unique_ptr<QzFormulaNode> MakeNode(QzFormulaNodeKind kind, const QzFormulaToken& at) const;
    std::unique_ptr<QzFormulaNode> Fail(const QzFormulaToken& at, std::uint32_t status,
                                        const char* message);
    bool Deeper(const QzFormulaToken& at);

    std::vector<QzFormulaToken> m_tokens;
    std::size_t m_pos = 0;
    int m_depth = 0;
    QzFormulaError m_error;
};

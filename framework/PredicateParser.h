#pragma once

#include <memory>
#include <vector>

#include "String.h"
#include "VXCodes.h"
#include "VXNode.h"

// What stands on the value side of a column reference.
enum VXValueKind {
    VX_VALUE_PARAMETER = 1, // '?': the next parameter value
    VX_VALUE_STRING,        // 'text': value text with its outer quotes, '' made one '
    VX_VALUE_INTEGER,       // whole number as written
    VX_VALUE_FLOAT,         // number with a fraction or an exponent, as written
    VX_VALUE_DATE,          // {d 'YYYY-MM-DD'}: value text YYYY-MM-DD
    VX_VALUE_TIME,          // {t 'hh:mm:ss'}: value text hh:mm:ss
    VX_VALUE_TIMESTAMP,     // {ts 'YYYY-MM-DD hh:mm:ss[.f...]'}: value text as quoted
    VX_VALUE_NULL,          // IS NULL: empty value text
};

// One column reference of a parsed condition, in walk order (left before right).
struct VXColumnReference {
    CString m_columnName; // as written, without [ ] or " " delimiters
    VXValueKind m_valueKind;
    CString m_valueText;   // see VXValueKind; empty for parameters and NULL
    int m_parameterIndex;  // 0-based among the '?' of the text; -1 for literals
    int m_position;        // 1-based position of the column name in the SQL text
    const CVXNode* m_node; // the column node in the tree; not owned
};

// Parses the WHERE clause of an SQL text into a predicate tree of CVXNode.
//
// Grammar (keywords case-blind):
//   or     := and ("OR" and)*
//   and    := cmp ("AND" cmp)*
//   cmp    := column op value | column "IS" "NULL" | "(" or ")"
//   op     := = <> != < <= > >=
//   value  := ? | 'text' ('' is a quote) | number | {d '...'} | {t '...'} | {ts '...'}
//   column := identifier of letters, digits, _ $ . (not starting with a digit),
//             or [ ... ] (]] is a ]) or " ... " ("" is a ")
// The clause runs from the keyword WHERE (outside quotes and comments) up to
// ORDER BY or the end. Everything else (NOT, LIKE, IN, BETWEEN, functions,
// arithmetic, comments in the clause, unbalanced parentheses) is refused with
// an error text naming the 1-based position.
//
// Chains of AND / OR are built as balanced trees, so the tree depth grows with
// the log of the number of terms; parentheses may nest up to kMaxNesting deep.
//
// Ownership: the parser owns the tree until DetachRoot(); the column references
// point into the tree and stay valid as long as the tree lives.
class CVXPredicateParser {
public:
    static constexpr int kMaxNesting = 64;

    CVXPredicateParser();
    ~CVXPredicateParser();

    CVXPredicateParser(const CVXPredicateParser&) = delete;
    CVXPredicateParser& operator=(const CVXPredicateParser&) = delete;

    // 0 when parsed (also when the text has no WHERE clause: then GetRoot() is
    // null and there are no column references); VX_NATIVE_ERROR (0x202) when refused, with
    // GetErrorText() and GetErrorPosition() set and no tree. A null text is an
    // empty text. Each call forgets the previous result.
    long Parse(const char* sqlText);

    // The root, or null when there is no condition. Owned by the parser.
    CVXNode* GetRoot() const { return m_root.get(); }
    // Hands the tree to the caller; the parser keeps the column references.
    std::unique_ptr<CVXNode> DetachRoot();

    const std::vector<VXColumnReference>& GetColumnReferences() const { return m_references; }
    int GetParameterCount() const { return m_parameterCount; }

    // "Syntax error at position %d: ..." after a refused text, else empty.
    const CString& GetErrorText() const { return m_errorText; }
    // 1-based position of the fault, 0 when there is none.
    int GetErrorPosition() const { return m_errorPosition; }

private:
    std::unique_ptr<CVXNode> m_root; // owns the tree until DetachRoot()
    std::vector<VXColumnReference> m_references;
    int m_parameterCount = 0;
    CString m_errorText;
    int m_errorPosition = 0;
};

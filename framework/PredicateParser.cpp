/*
 * Parses the WHERE condition of an SQL text into a tree of CVXNode and, alongside, a flat list of
 * its column comparisons. Parse runs a short-lived Parser over the text: Run finds WHERE, then
 * descends from OR through AND to single comparisons, which read column, operator and value in
 * that order. These steps move one shared cursor, m_at. Errors travel as a thrown ParseFailure up
 * to Parse, which turns them into a text with a position and drops partial results. The tree stays
 * with CVXPredicateParser until DetachRoot hands it over or the next Parse drops it.
 */
#include "PredicateParser.h"

#include "DateTimeText.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Longest piece of the input quoted in an error text.
constexpr size_t kQuoteLimit = 32;

// Thrown by Parser::Fail and caught in CVXPredicateParser::Parse. `offset` counts bytes from 0;
// the reported position counts from 1. It does not derive from std::exception, so it needs its own
// handler there.
struct ParseFailure {
    size_t offset;
    std::string message;
};

// Bytes from 0x80 up count as letters, so names in UTF-8 or a single-byte code page are not split.
// The tests are written out so that the process locale cannot change what a word is.
bool IsLetter(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0x80;
}

bool IsDigit(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsIdentifierStart(unsigned char ch) {
    return IsLetter(ch) || ch == '_' || ch == '$';
}

// The dot belongs to a word, so a qualified name such as t.name is read as one column name. It
// also means that "x.WHERE" is not taken for the keyword.
bool IsIdentifierPart(unsigned char ch) {
    return IsIdentifierStart(ch) || IsDigit(ch) || ch == '.';
}

bool IsBlank(unsigned char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// Only `word` is folded to upper case, so `keyword` must be given in upper case or it never
// matches a letter.
bool EqualsNoCase(std::string_view word, const char* keyword) {
    size_t length = std::strlen(keyword);
    if (word.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned char a = static_cast<unsigned char>(word[i]);
        if (a >= 'a' && a <= 'z') {
            a = static_cast<unsigned char>(a - 'a' + 'A');
        }
        if (a != static_cast<unsigned char>(keyword[i])) {
            return false;
        }
    }
    return true;
}

// Words that read as something other than a column where a column is due.
const char* const kUnsupportedWords[] = {"NOT", "LIKE", "IN", "BETWEEN", "EXISTS", "ESCAPE"};

bool IsUnsupportedWord(std::string_view word) {
    for (const char* keyword : kUnsupportedWords) {
        if (EqualsNoCase(word, keyword)) {
            return true;
        }
    }
    return false;
}

// These words cannot be bare column names. Written in brackets or double quotes they can, because
// ParseColumn does not make this test for quoted names.
bool IsReservedWord(std::string_view word) {
    return IsUnsupportedWord(word) || EqualsNoCase(word, "AND") || EqualsNoCase(word, "OR") ||
           EqualsNoCase(word, "IS") || EqualsNoCase(word, "NULL");
}

std::string Upper(std::string_view word) {
    std::string result(word);
    for (char& ch : result) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return result;
}

// `text` for an error message: printable ASCII kept, the rest as \xNN, cut.
std::string Quote(std::string_view text) {
    std::string result = "'";
    size_t count = 0;
    for (unsigned char ch : text) {
        // The limit counts bytes of the input, not of the result, where an escaped byte takes four
        // characters.
        if (count == kQuoteLimit) {
            result += "...";
            break;
        }
        if (ch >= 0x20 && ch < 0x7f) {
            result += static_cast<char>(ch);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            result += "\\x";
            // The high half of the byte comes first: 0xE9 gives E, then 9, so the text reads \xE9.
            result += kHex[ch >> 4];
            result += kHex[ch & 0xf];
        }
        ++count;
    }
    return result + "'";
}

// One parse of one text; results go straight into the parser's members.
class Parser {
public:
    // Keeps a view of the text and a reference to the list, so both must outlive the parser.
    Parser(std::string_view text, std::vector<VXColumnReference>& references)
        : m_text(text)
        , m_references(references) {}

    // Null when the text has no WHERE clause.
    std::unique_ptr<CVXNode> Run() {
        if (!FindWhere()) {
            return nullptr;
        }
        // Parsing stops at the first thing that cannot continue the condition. Only the end of the
        // text or ORDER BY is accepted there; what follows ORDER BY is not looked at.
        std::unique_ptr<CVXNode> root = ParseOr(0);
        SkipBlanks();
        if (AtEnd()) {
            return root;
        }
        if (PeekWordIs("ORDER")) {
            size_t orderAt = m_at;
            m_at += 5;
            SkipBlanks();
            if (PeekWordIs("BY")) {
                return root;
            }
            // ORDER without BY is an error, so the cursor goes back for the message to point at
            // ORDER and not at the word after it.
            m_at = orderAt;
        }
        if (Peek() == ')') {
            Fail(m_at, "unbalanced ')'");
        }
        Fail(m_at, Unexpected(m_at, "AND, OR or the end of the condition expected"));
    }

    int ParameterCount() const { return m_parameterCount; }

private:
    // Does not return, which is why callers such as ParseValue can end with it and have no return
    // statement after it.
    [[noreturn]] void Fail(size_t offset, std::string message) {
        throw ParseFailure{offset, std::move(message)};
    }

    bool AtEnd() const { return m_at >= m_text.size(); }
    // Gives 0 past the end, so looking one character ahead needs no bounds check by the caller.
    unsigned char Peek(size_t ahead = 0) const {
        size_t at = m_at + ahead;
        return at < m_text.size() ? static_cast<unsigned char>(m_text[at]) : 0;
    }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) {
            ++m_at;
        }
    }

    // The word (identifier characters) starting at `at`; empty when none.
    std::string_view WordAt(size_t at) const {
        if (at >= m_text.size() || !IsIdentifierStart(static_cast<unsigned char>(m_text[at]))) {
            return {};
        }
        size_t end = at;
        while (end < m_text.size() && IsIdentifierPart(static_cast<unsigned char>(m_text[end]))) {
            ++end;
        }
        return m_text.substr(at, end - at);
    }

    // Compares the whole word at the cursor, so ORDERS does not match ORDER.
    bool PeekWordIs(const char* keyword) const { return EqualsNoCase(WordAt(m_at), keyword); }

    // Blanks are skipped even when the keyword is not there; the cursor otherwise stays in front
    // of the word.
    bool TakeKeyword(const char* keyword) {
        SkipBlanks();
        if (PeekWordIs(keyword)) {
            m_at += std::strlen(keyword);
            return true;
        }
        return false;
    }

    // Moves past WHERE outside quotes, brackets and comments; false when there
    // is none.
    bool FindWhere() {
        while (!AtEnd()) {
            unsigned char ch = Peek();
            if (ch == '\'' || ch == '"' || ch == '[') {
                char close = ch == '[' ? ']' : static_cast<char>(ch);
                // A doubled quote needs no special case here: 'it''s' is skipped as two literals
                // standing side by side. A quote that is never closed hides the rest of the text,
                // so no WHERE is found.
                size_t end = m_text.find(close, m_at + 1);
                if (end == std::string_view::npos) {
                    return false;
                }
                m_at = end + 1;
            } else if (ch == '-' && Peek(1) == '-') {
                size_t end = m_text.find('\n', m_at);
                if (end == std::string_view::npos) {
                    return false;
                }
                m_at = end + 1;
            } else if (ch == '/' && Peek(1) == '*') {
                size_t end = m_text.find("*/", m_at + 2);
                if (end == std::string_view::npos) {
                    return false;
                }
                m_at = end + 2;
            } else if (IsIdentifierStart(ch)) {
                std::string_view word = WordAt(m_at);
                // Moves past the whole word before the comparison, so on a match the cursor
                // already stands behind WHERE, where Run starts the condition.
                m_at += word.size();
                if (EqualsNoCase(word, "WHERE")) {
                    return true;
                }
            } else if (IsDigit(ch)) {
                // A number glued to a word ("1WHERE") is no keyword.
                while (!AtEnd() && IsIdentifierPart(Peek())) {
                    ++m_at;
                }
            } else {
                ++m_at;
            }
        }
        return false;
    }

    // What stands at `at`, for an error text; `expected` when nothing special.
    std::string Unexpected(size_t at, const std::string& expected) const {
        if (at >= m_text.size()) {
            return expected + ", found the end of the text";
        }
        unsigned char ch = static_cast<unsigned char>(m_text[at]);
        unsigned char next =
            at + 1 < m_text.size() ? static_cast<unsigned char>(m_text[at + 1]) : 0;
        // Comments are tested before arithmetic because their first characters, - and /, are also
        // operators.
        if ((ch == '-' && next == '-') || (ch == '/' && next == '*')) {
            return "comments are not supported";
        }
        if (ch == '+' || ch == '-' || ch == '*' || ch == '/' || ch == '%' ||
            (ch == '|' && next == '|')) {
            return "arithmetic is not supported";
        }
        std::string_view word = WordAt(at);
        // Names the unsupported word itself, so "a LIKE 'x'" reports that LIKE is not supported
        // instead of a missing comparison operator.
        if (IsUnsupportedWord(word)) {
            return Upper(word) + " is not supported";
        }
        if (!word.empty()) {
            return expected + ", found " + Quote(word);
        }
        return expected + ", found " + Quote(m_text.substr(at, 1));
    }

    // Joins `terms` under `op` as a balanced tree; `joins[i]` is the offset of
    // the keyword before terms[i].
    std::unique_ptr<CVXNode> Balance(std::vector<std::unique_ptr<CVXNode>>& terms,
                                     const std::vector<size_t>& joins, VXNodeOperator op,
                                     size_t first, size_t last) {
        // Needs at least one term in [first, last). ParseChain meets this, as it adds a term
        // before its loop.
        if (last - first == 1) {
            return std::move(terms[first]);
        }
        // The left half gets the extra term: five terms split at 3 into terms 0 to 2 and 3 to 4,
        // joined at joins[3]. The order of the terms is kept, and the tree depth grows with the
        // logarithm of their number, so a long AND list does not make a deep tree.
        size_t middle = first + (last - first + 1) / 2;
        std::unique_ptr<CVXNode> left = Balance(terms, joins, op, first, middle);
        std::unique_ptr<CVXNode> right = Balance(terms, joins, op, middle, last);
        return std::make_unique<CVXNode>(op, std::move(left), std::move(right),
                                         Position(joins[middle]));
    }

    std::unique_ptr<CVXNode> ParseChain(int depth, const char* keyword, VXNodeOperator op) {
        std::vector<std::unique_ptr<CVXNode>> terms;
        // The 0 is a filler that keeps the indexes of `joins` and `terms` in step. No keyword
        // stands before the first term, and Balance never reads that entry because `middle` is
        // always greater than `first`.
        std::vector<size_t> joins{0};
        // An OR chain takes whole AND chains as its terms, so AND binds tighter: a=1 OR b=2 AND
        // c=3 becomes a=1 OR (b=2 AND c=3). A chain with a single term returns that term without a
        // joining node.
        terms.push_back(op == VX_OPERATOR_OR ? ParseChain(depth, "AND", VX_OPERATOR_AND)
                                             : ParseComparison(depth));
        for (;;) {
            SkipBlanks();
            size_t join = m_at;
            if (!TakeKeyword(keyword)) {
                break;
            }
            joins.push_back(join);
            terms.push_back(op == VX_OPERATOR_OR ? ParseChain(depth, "AND", VX_OPERATOR_AND)
                                                 : ParseComparison(depth));
        }
        return Balance(terms, joins, op, 0, terms.size());
    }

    std::unique_ptr<CVXNode> ParseOr(int depth) { return ParseChain(depth, "OR", VX_OPERATOR_OR); }

    std::unique_ptr<CVXNode> ParseComparison(int depth) {
        SkipBlanks();
        if (Peek() == '(' && !AtEnd()) {
            size_t open = m_at;
            // `depth` is the number of parentheses already open, so exactly kMaxNesting levels
            // pass. The limit bounds the recursion, and with it the stack that an input can use.
            if (depth >= CVXPredicateParser::kMaxNesting) {
                Fail(open, "parentheses nest deeper than " +
                               std::to_string(CVXPredicateParser::kMaxNesting) + " levels");
            }
            ++m_at;
            std::unique_ptr<CVXNode> inner = ParseOr(depth + 1);
            SkipBlanks();
            if (AtEnd() || Peek() != ')') {
                Fail(m_at, Unexpected(m_at, "')' for the '(' at position " +
                                                std::to_string(Position(open)) + " expected"));
            }
            ++m_at;
            // Parentheses leave no node of their own; the shape of the tree alone carries the
            // grouping.
            return inner;
        }
        size_t columnAt = m_at;
        CString name = ParseColumn();
        auto column = std::make_unique<CVXNode>(VX_NODE_COLUMN, name, Position(columnAt));
        // Taken before `column` is moved into the comparison below. Moving the unique_ptr does not
        // move the node, so the address stays valid for the reference entry.
        const CVXNode* columnNode = column.get();

        SkipBlanks();
        size_t opAt = m_at;
        std::unique_ptr<CVXNode> value;
        VXValueKind kind = VX_VALUE_NULL;
        VXNodeOperator op = VX_OPERATOR_EQUAL;
        int parameterIndex = -1;
        if (TakeKeyword("IS")) {
            SkipBlanks();
            size_t nullAt = m_at;
            // IS NOT NULL ends here too, with the message that NOT is not supported.
            if (!TakeKeyword("NULL")) {
                Fail(m_at, Unexpected(m_at, "NULL after IS expected"));
            }
            // IS NULL becomes an equality with an empty integer node marked as null. `op` and
            // `kind` keep the initial values set above for this case.
            value = std::make_unique<CVXNode>(VX_NODE_INTEGER, CString(), Position(nullAt));
            value->SetNodeValue(VX_NODE_VALUE_NULL);
        } else {
            op = ParseOperator();
            SkipBlanks();
            value = ParseValue(kind, parameterIndex);
        }
        // Entries are added as comparisons are read, so the list follows the order of the text
        // whatever shape Balance gives the tree. The entry only points to the column node, which
        // belongs to the tree and must not be used after the tree is deleted.
        m_references.push_back(VXColumnReference{name, kind, value->GetValueText(), parameterIndex,
                                                 Position(columnAt), columnNode});
        return std::make_unique<CVXNode>(op, std::move(column), std::move(value), Position(opAt));
    }

    CString ParseColumn() {
        size_t start = m_at;
        unsigned char ch = Peek();
        if (!AtEnd() && (ch == '[' || ch == '"')) {
            char close = ch == '[' ? ']' : '"';
            std::string name;
            ++m_at;
            for (;;) {
                if (AtEnd()) {
                    Fail(start, "column name not closed");
                }
                char c = static_cast<char>(Peek());
                ++m_at;
                if (c == close) {
                    // A doubled closing character stands for one character of the name: [a]]b]
                    // gives a]b, and the name ends at the last bracket.
                    if (Peek() == static_cast<unsigned char>(close) && !AtEnd()) {
                        name += close;
                        ++m_at;
                        continue;
                    }
                    break;
                }
                name += c;
            }
            if (name.empty()) {
                Fail(start, "empty column name");
            }
            return CString(name.data(), static_cast<int>(name.size()));
        }
        std::string_view word = WordAt(m_at);
        if (word.empty() || IsReservedWord(word)) {
            std::string message;
            // A value on the left, as in 5 = x, gets its own message because the grammar accepts a
            // column only on that side.
            if (!AtEnd() && (ch == '?' || ch == '\'' || ch == '{' || IsDigit(ch) || ch == '.')) {
                message = "a column must stand left of the comparison";
            } else {
                message = Unexpected(m_at, "column name expected");
            }
            Fail(m_at, message);
        }
        m_at += word.size();
        size_t after = m_at;
        SkipBlanks();
        // Looks past blanks, so "UPPER (x)" is reported as a function call like "UPPER(x)",
        // instead of as a missing operator.
        if (Peek() == '(' && !AtEnd()) {
            Fail(start, "function calls are not supported");
        }
        m_at = after;
        return CString(word.data(), static_cast<int>(word.size()));
    }

    VXNodeOperator ParseOperator() {
        size_t start = m_at;
        unsigned char ch = Peek();
        unsigned char next = Peek(1);
        VXNodeOperator op = VX_OPERATOR_NONE;
        size_t length = 1;
        // The two-character operators are tested before < and >; otherwise "<=" would be read as
        // "<" with a stray "=".
        if (AtEnd()) {
            op = VX_OPERATOR_NONE;
        } else if (ch == '=') {
            op = VX_OPERATOR_EQUAL;
        } else if ((ch == '<' && next == '>') || (ch == '!' && next == '=')) {
            op = VX_OPERATOR_NOT_EQUAL;
            length = 2;
        } else if (ch == '<' && next == '=') {
            op = VX_OPERATOR_LESS_EQUAL;
            length = 2;
        } else if (ch == '>' && next == '=') {
            op = VX_OPERATOR_GREATER_EQUAL;
            length = 2;
        } else if (ch == '<') {
            op = VX_OPERATOR_LESS;
        } else if (ch == '>') {
            op = VX_OPERATOR_GREATER;
        }
        if (op == VX_OPERATOR_NONE) {
            Fail(start, Unexpected(start, "comparison operator expected"));
        }
        m_at += length;
        unsigned char after = Peek();
        // Catches operators such as "=<" or "<==" that start with a valid one. The quoted text is
        // one character longer than the accepted operator, so "=<" is shown in full.
        if (!AtEnd() && (after == '=' || after == '<' || after == '>' || after == '!')) {
            Fail(start, "unknown operator " + Quote(m_text.substr(start, length + 1)));
        }
        return op;
    }

    std::unique_ptr<CVXNode> ParseValue(VXValueKind& kind, int& parameterIndex) {
        size_t start = m_at;
        unsigned char ch = Peek();
        if (AtEnd()) {
            Fail(start, Unexpected(start, "value expected"));
        }
        if (ch == '?') {
            ++m_at;
            kind = VX_VALUE_PARAMETER;
            // Parameters are numbered from 0 in the order their question marks appear, and the
            // final count is what ParameterCount returns.
            parameterIndex = m_parameterCount++;
            return std::make_unique<CVXNode>(VX_NODE_PARAMETER, CString(), Position(start));
        }
        if (ch == '\'') {
            kind = VX_VALUE_STRING;
            // The node text keeps the outer quotes, but doubled quotes inside are already single:
            // 'O''Brien' is stored as 'O'Brien'. Whoever reads it must strip just the first and
            // last character.
            std::string text = "'" + ReadQuoted(start) + "'";
            return std::make_unique<CVXNode>(VX_NODE_STRING,
                                             CString(text.data(), static_cast<int>(text.size())),
                                             Position(start));
        }
        if (ch == '{') {
            return ParseEscape(kind);
        }
        // A sign starts a number unless it is doubled. "--" falls through to Unexpected, which
        // reports a comment, and "++" is reported as arithmetic.
        if (IsDigit(ch) || ch == '.' || ((ch == '+' || ch == '-') && ch != Peek(1))) {
            return ParseNumber(kind);
        }
        std::string_view word = WordAt(start);
        // Tested before the column case, since NULL is also a word and would otherwise be reported
        // as a second column.
        if (EqualsNoCase(word, "NULL")) {
            Fail(start, "NULL is compared with IS NULL only");
        }
        if (!word.empty() || ch == '[' || ch == '"') {
            Fail(start, "comparing two columns is not supported");
        }
        Fail(start, Unexpected(start, "value expected"));
    }

    // Text between single quotes starting at `start`, '' read as one quote.
    std::string ReadQuoted(size_t start) {
        std::string text;
        // Expects the opening quote at `start` and leaves the cursor behind the closing one. An
        // unclosed literal is reported at its opening quote, not at the end of the text.
        m_at = start + 1;
        for (;;) {
            if (AtEnd()) {
                Fail(start, "text literal not closed");
            }
            char c = static_cast<char>(Peek());
            ++m_at;
            if (c == '\'') {
                if (!AtEnd() && Peek() == '\'') {
                    text += '\'';
                    ++m_at;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }

    std::unique_ptr<CVXNode> ParseNumber(VXValueKind& kind) {
        size_t start = m_at;
        if (Peek() == '+' || Peek() == '-') {
            ++m_at;
        }
        // Counts digits on both sides of the point together, so "5." and ".5" pass, while "." or a
        // lone sign fails.
        size_t digits = 0;
        bool whole = true;
        while (!AtEnd() && IsDigit(Peek())) {
            ++m_at;
            ++digits;
        }
        if (!AtEnd() && Peek() == '.') {
            whole = false;
            ++m_at;
            while (!AtEnd() && IsDigit(Peek())) {
                ++m_at;
                ++digits;
            }
        }
        if (digits == 0) {
            Fail(start, Unexpected(start, "value expected"));
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            // An exponent makes the value a float even without a point, so 1e3 is not an integer.
            whole = false;
            ++m_at;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
                ++m_at;
            }
            size_t exponentDigits = 0;
            while (!AtEnd() && IsDigit(Peek())) {
                ++m_at;
                ++exponentDigits;
            }
            if (exponentDigits == 0) {
                Fail(start, "malformed number");
            }
        }
        // A number must not run into a word or a second point: "12abc" and "1.2.3" are refused
        // here and not split into two pieces.
        if (!AtEnd() && IsIdentifierPart(Peek())) {
            Fail(start, "malformed number");
        }
        kind = whole ? VX_VALUE_INTEGER : VX_VALUE_FLOAT;
        // The text is kept as written, sign included. Nothing is converted here, so the size of
        // the number is not checked.
        std::string_view text = m_text.substr(start, m_at - start);
        return std::make_unique<CVXNode>(whole ? VX_NODE_INTEGER : VX_NODE_FLOAT,
                                         CString(text.data(), static_cast<int>(text.size())),
                                         Position(start));
    }

    std::unique_ptr<CVXNode> ParseEscape(VXValueKind& kind) {
        size_t start = m_at;
        ++m_at;
        SkipBlanks();
        std::string_view word = WordAt(m_at);
        // A word runs to the first character that cannot belong to it, so {d'2024-01-31'} without
        // a blank works as well.
        if (EqualsNoCase(word, "D")) {
            kind = VX_VALUE_DATE;
        } else if (EqualsNoCase(word, "T")) {
            kind = VX_VALUE_TIME;
        } else if (EqualsNoCase(word, "TS")) {
            kind = VX_VALUE_TIMESTAMP;
        } else if (EqualsNoCase(word, "FN")) {
            Fail(start, "function calls are not supported");
        } else {
            Fail(start, "{d '...'}, {t '...'} or {ts '...'} expected");
        }
        m_at += word.size();
        SkipBlanks();
        size_t quoteAt = m_at;
        if (AtEnd() || Peek() != '\'') {
            Fail(m_at, Unexpected(m_at, "quoted date or time expected"));
        }
        std::string text = ReadQuoted(quoteAt);
        // The driver writes these texts into formulas as they stand, so only
        // the digits and separators of the ODBC form pass.
        VXDateTimeForm dateTimeForm = kind == VX_VALUE_DATE   ? VXDateTimeForm::Date
                                      : kind == VX_VALUE_TIME ? VXDateTimeForm::Time
                                                              : VXDateTimeForm::Timestamp;
        TIMESTAMP_STRUCT parsed;
        // `parsed` serves only for this check; the node gets the text itself, without quotes or
        // braces.
        if (!ReadDateTimeText(text, dateTimeForm, parsed)) {
            static const char* const kForms[] = {"YYYY-MM-DD", "hh:mm:ss",
                                                 "YYYY-MM-DD hh:mm:ss[.fffffffff]"};
            const char* form = kForms[kind == VX_VALUE_DATE ? 0 : kind == VX_VALUE_TIME ? 1 : 2];
            Fail(quoteAt, "invalid date or time " + Quote(text) + ", " + form + " expected");
        }
        SkipBlanks();
        if (AtEnd() || Peek() != '}') {
            Fail(m_at, Unexpected(m_at, "'}' expected"));
        }
        ++m_at;
        return std::make_unique<CVXNode>(
            VX_NODE_DATETIME, CString(text.data(), static_cast<int>(text.size())), Position(start));
    }

    // Turns an offset counted from 0 into the position counted from 1 that nodes, references and
    // messages use.
    static int Position(size_t offset) { return static_cast<int>(offset) + 1; }

    std::string_view m_text;
    size_t m_at = 0;
    std::vector<VXColumnReference>& m_references;
    int m_parameterCount = 0;
};

} // namespace

CVXPredicateParser::CVXPredicateParser() = default;

CVXPredicateParser::~CVXPredicateParser() = default;

// Returns 0 or VX_NATIVE_ERROR, and each call starts by dropping the results of the one before. A
// text without WHERE is a success with a null root; a null pointer is treated like an empty text
// and ends the same way.
long CVXPredicateParser::Parse(const char* sqlText) {
    m_root.reset();
    m_references.clear();
    m_parameterCount = 0;
    m_errorText.Empty();
    m_errorPosition = 0;
    std::string_view text = sqlText != nullptr ? std::string_view(sqlText) : std::string_view();
    try {
        Parser parser(text, m_references);
        m_root = parser.Run();
        m_parameterCount = parser.ParameterCount();
        return 0;
    } catch (const ParseFailure& failure) {
        m_errorPosition = static_cast<int>(failure.offset) + 1;
        m_errorText.Format("Syntax error at position %d: %s", m_errorPosition,
                           failure.message.c_str());
    } catch (const std::bad_alloc&) {
        m_errorText = "The condition is too large to parse";
    } catch (const std::exception& error) {
        m_errorText.Format("The condition cannot be parsed: %s", error.what());
    }
    // The references must go on failure: their column pointers lead to nodes that were destroyed
    // while the exception unwound the parse.
    m_root.reset();
    m_references.clear();
    m_parameterCount = 0;
    return VX_NATIVE_ERROR;
}

// Gives the tree to the caller and leaves the parser's root null. The references still point into
// that tree, so their node pointers last only as long as the caller keeps it.
std::unique_ptr<CVXNode> CVXPredicateParser::DetachRoot() {
    return std::move(m_root);
}

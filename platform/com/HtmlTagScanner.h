#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One tag of an HTML text.
struct HtmlTag {
    enum class Kind {
        Start,
        End,
        Markup, // a comment, declaration, processing instruction, CDATA section or conditional
    };
    static constexpr size_t kNone = std::string_view::npos;

    Kind kind = Kind::Markup;
    std::string name;          // of a start or end tag, in lower case
    size_t begin = 0;          // the '<'
    size_t end = 0;            // just past the closing '>', or the end of the text
    int attributes = 0;        // of a start tag
    size_t attributeBytes = 0; // the attributes written again as ` name="value"`
    size_t cut = kNone;        // where the first attribute past the scanner's cap begins
};

// Splits HTML text into its tags in one pass, as the common parsers do: a tag
// starts with '<' and a letter ("</" and a letter for an end tag), attribute
// values in quotes may hold '>' (a quote that is never closed ends at the next
// '>'), comments run to "-->", CDATA sections to "]]>", other declarations,
// processing instructions and CDATA sections never closed to the next '>'. A '<' that starts none
// of these is text. The content of script, style and the other raw-text elements holds no tags: the
// caller skips it with SkipRawText.
//
// Ownership: the scanner borrows the text, which must outlive it.
class CHtmlTagScanner {
public:
    // Attributes past `maxAttributes` on one start tag are counted and their
    // start is kept in HtmlTag::cut.
    CHtmlTagScanner(std::string_view html, int maxAttributes);

    // The next tag: true with `tag` set, false at the end of the text.
    bool Next(HtmlTag& tag);
    // Moves past the content of the raw-text element `name` (lower case) whose
    // start tag was the last one read, up to its end tag.
    void SkipRawText(std::string_view name);

    static bool IsRawText(std::string_view name);

private:
    void ReadAttributes(HtmlTag& tag, bool count);

    std::string_view m_html;
    int m_maxAttributes;
    size_t m_pos = 0;
};

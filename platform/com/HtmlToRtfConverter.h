#pragma once

#include <string>
#include <string_view>

// What an HTML-to-RTF conversion keeps beyond text, paragraphs, line breaks,
// lists and bold, italic, underline and strike, which it always keeps.
struct HtmlToRtfOptions {
    bool PreserveFontFace = false;   // font faces into the font table
    bool PreserveFontSize = false;   // font sizes, headings' sizes
    bool PreserveFontColor = false;  // text colours into the colour table
    bool PreserveTables = false;     // tables as RTF tables, else a paragraph per cell
    bool PreserveAlignment = false;  // paragraph and cell alignment
    bool PreserveHyperlinks = false; // links as HYPERLINK fields, else their text
    bool PreserveTableWidth = false; // cell widths from the HTML, else equal widths
};

// Converts HTML text in Windows-1252 (the native character set) into an RTF 1.x
// document (\ansi\ansicpg1252; characters outside the code page as \uN).
// Images are dropped and their alt text kept; script, style and head are dropped.
// Ordered lists are numbered as their type says (1, a, A, i, I); table cells
// have borders when the table has a border; a cell spanning rows becomes a
// vertical merge. Numeric character references read as browsers read them.
//
// The HTML is parsed with libxml2's HTML parser rather than Tidy's tree: it
// builds the document in one linear pass, recovers from broken markup without
// rewriting the document, and stops at a fixed nesting depth instead of
// crashing; Tidy's repair grows quadratically on unclosed tags. The tree is
// walked without recursion, and nested HTML tables become paragraphs inside the
// outer table's cells, so the RTF never nests deeper than a few groups. No
// text is lost to RTF's table rules: a row with content between its cells is
// written as paragraphs, and cells past the 63 an RTF row holds continue its
// last cell. Link targets over 2,048 bytes are kept as text only. The parser
// checks each attribute against the element's others: an element keeps its
// first 100 attributes. Font faces and colours are looked up by hashing, so
// the work stays linear in the input.
//
// Ownership: the converter keeps nothing of the input between calls.
class CHtmlToRtfConverter {
public:
    explicit CHtmlToRtfConverter(const HtmlToRtfOptions& options = HtmlToRtfOptions());

    // true with `rtf` set; false with `rtf` empty and GetErrorText() saying why
    // (markup nested past the parser's depth bound, or a parser failure).
    bool Convert(std::string_view html, std::string& rtf);
    const std::string& GetErrorText() const { return m_errorText; }

private:
    HtmlToRtfOptions m_options;
    std::string m_errorText;
};
